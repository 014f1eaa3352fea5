// Screens drawn headless and compared with checked-in images:
// VENDRIKA_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include "platform/tests/golden.h"

#include <cstdlib>

#include "compiler/lexer.h"
#include "fixture.h"
#include "gui/actions.h"
#include "gui/cmdwin.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/png.h"
#include "textui/console.h"
#include "textui/textwin.h"

namespace vendrika {
namespace {

using namespace fixture;

// Draws whole screens on the headless desktop, with pinned fonts and a hand-made look. Window 0 is
// the desk the others stand on; a test opens windows, activates them, calls settle to have them
// drawn and then compare.
class Golden : public Screens {
 protected:
  void SetUp() override {
    pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
    if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
    Screens::SetUp();
    GUIcmdreset();
    GUIwirecallouts();
    GUIinstallsessionhooks();
    std::map<int32_t, uint32_t> glyphs;
    // One colour for each glyph word, in the order of the list below, so a glyph drawn in the
    // wrong place shows in the image. The second picture of each pair has colour 1 throughout.
    const int32_t colours[] = {4, 5, 6, 3, 8, 11, 13};
    int i = 0;
    for (int32_t word : {22, 26, 28, 30, 70, 72, 77}) {
      glyphs[word] = mod->resource(kHeadPictures, "g" + std::to_string(word), picture(14, 12, colours[i++]));
      glyphs[word + 1] = mod->resource(kHeadPictures, "p" + std::to_string(word), picture(14, 12, 1));
    }
    mod->resource(kHeadPrefs, "windowsnt", look(18, glyphs));
    GUIsetlook(0);
    Window m;
    m.type = 6;  // a pop-up without title: window 0 as a plain desk
    m.frame = 1;
    m.back = 13;
    m.g = {0, 0, 0, 640, 480};
    main = GUIscreenbuild(mod->resource(kHeadScreens, "desk", screen(m, {})), 0, nullptr);
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    GUIcmdreset();
    Screens::TearDown();
    pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  }
  tScreen* open(const std::string& name, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h, bool modal = false) {
    Window win;
    win.type = type;
    win.g = {0, x, y, w, h};
    win.caption = mod->name(name);
    win.modal = modal;
    tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, name, screen(win, {})), 0, main);
    EXPECT_NE(s, nullptr);
    return s;
  }
  // Redraws the open windows numbered below 100 and then pumps what is waiting, so the image does
  // not depend on pending messages.
  void settle() {
    for (int32_t n = 0; n < 100; ++n)
      if (GUIwinobj(n)) GUIwinredraw(n);
    ppump();
  }
  void compare(const std::string& name) {
    std::string golden = std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/" + name + ".png";
    vendrika::testing::ExpectDesktopMatchesGolden(golden, name + "_actual.png", 500);
  }
  tScreen* main = nullptr;
};

TEST_F(Golden, WindowsActiveInactiveAndAModalDialog) {
  tScreen* a = open("Vendrika", 5, 20, 20, 300, 200);
  tScreen* b = open("Results", 5, 340, 20, 280, 200);
  // b becomes active and then loses that to a, so its title has to be drawn as inactive. The modal
  // dialog is opened only after both have been drawn.
  GUIwinactivate(b->window, 1);
  GUIwinactivate(a->window, 1);
  settle();
  tScreen* d = open("Confirm", 3, 120, 260, 260, 120, true);
  GUIwinactivate(d->window, 1);
  settle();
  compare("windows");
}

TEST_F(Golden, FourteenFrameStyles) {
  GUIbeginpaint(0);
  for (int32_t style = 1; style <= 14; ++style) {
    // Seven styles go to a row, in cells of 80 pixels: for style 8, 7 % 7 = 0 and 7 / 7 = 1, so it
    // starts the second row at (20, 100).
    int32_t x = 20 + ((style - 1) % 7) * 80, y = 20 + ((style - 1) / 7) * 80;
    GUIdrawframe(x, y, x + 59, y + 59, style);
  }
  GUIendpaint();
  compare("frames");
}

TEST_F(Golden, RubberBandMidDrag) {
  tScreen* a = open("Vendrika", 5, 40, 40, 300, 200);
  GUIwinactivate(a->window, 1);
  settle();
  const tWindowEntry& e = wl.entry[a->window];
  // Takes hold of the bottom right corner of the 300 x 200 window and pulls it 62 right and 52
  // down. The image is compared before the button is released, since the release ends the band.
  pinputmove(e.x + 298, e.y + 198);
  pinputbutton(0, true);
  ppump();
  pinputmove(e.x + 360, e.y + 250);
  ppump();
  ASSERT_NE(wl.bandshown, 0);
  compare("rubberband");
  pinputbutton(0, false);
  ppump();
}

TEST_F(Golden, CommandWindowWithText) {
  Window c;
  c.type = 4;
  c.g = {0, 30, 30, 420, 260};
  c.caption = mod->name("main");
  // The command screen is stored before sessionopen so that the new session can get its window; a
  // session without one would have screen 0.
  mod->resource(kHeadScreens, "scrnkalvirocmd", screen(c, {}));
  sessionopen(namecode("main", 4), 0);
  tSession* s = sessions.current;
  ASSERT_NE(s->screen, 0);
  winputs("write 6*7", 9, 0x70, 0, 0);
  winputs("        42", 10, 0x70, 0, 1);
  settle();
  compare("cmdwindow");
}

}  // namespace
}  // namespace vendrika
