// The screen of a framed text window with console text and two proportional
// faces, compared with a checked-in image. VENDRIKA_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include "platform/tests/golden.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/canvas.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/png.h"
#include "platform/window.h"
#include "textui/console.h"
#include "textui/textwin.h"

using namespace vendrika;

namespace {

using vendrika::testing::ExpectDesktopMatchesGolden;

const char* kGolden = VENDRIKA_SOURCE_DIR "/textui/tests/golden/framed_window.png";

// Draws the whole picture onto the desktop and frees the console again. The pixels stay on the
// desktop, which is what the caller compares.
void drawscene() {
  desktopinit(320, 200);
  GUIcanvasreset();
  GUImaincreate(0, 0, 320, 200);
  GUImainshow();
  static tConsole c;
  consoleinit(c);
  curconsole = &c;
  c.canvaswin = 0;
  consolesize(c, 320, 200);
  // A copy, because winframe moves the cursor of the window it is given.
  tTextWin all = c.consolewin;
  winframe(all);
  tTextWin w;
  // With its frame the window covers columns 1 to 31 and rows 0 to 7, so it ends at pixel 96 (8
  // rows of 12). The proportional text starts below it, at 100.
  w.left = 2, w.top = 1, w.right = 30, w.bottom = 6;
  w.frame = 2;
  w.attr = 0x1F;
  w.frameattr = 0x1E;
  winframe(w);
  winseparator(w, 3);
  winputs("Vendrika search", 15, 0x1F, 3, 1);
  winputs("Queries: 12", 11, 0x1A, 3, 2);
  // One byte a character, not UTF-8: 0xDA is 218, the corner winframe draws, and 0xDB is 219, the
  // full block.
  const char lines[] = "\xDA\xC4\xC2\xC4\xBF \xB0\xB1\xB2\xDB";
  winputs(lines, int32_t(strlen(lines)), 0x1B, 3, 4);
  GUIbeginpaint(0);
  GUIsetfont(3, 16, 0, 0);
  GUIsettextcolor(7, 10);
  GUItextout(8, 100, 300, 20, "Arial: ranked pages 1-10", 24, 1);
  GUIsetfont(11, 20, 7, 1);
  GUIsettextcolor(3, 0);
  GUItextout(8, 125, 300, 24, "Times bold italic", 17, 1);
  GUIsetfont(3, 14, 0, 2);
  GUIsettextcolor(1, 18);
  uint8_t caption[] = {9, 1, 'F', 'i', 'l', 'e', ' ', 'm', 'e', 'n'};
  GUItextbox(8, 155, 120, 20, caption, 1);
  GUIendpaint();
  consolefree(c);
  curconsole = nullptr;
}

TEST(Golden, FramedWindowWithConsoleAndProportionalText) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  // Another font file would change the glyphs, so the bold italic face must resolve to this very
  // file or the picture is not compared.
  if (!pfontcreate("Arial", 16, 0, false, false, false) ||
      pfontfile(pfontcreate("Times New Roman", 20, 700, true, false, false)).find("LiberationSerif-BoldItalic") ==
          std::string::npos) {
    GTEST_SKIP() << "the pinned font files are not installed";
  }
  drawscene();
  ExpectDesktopMatchesGolden(kGolden, "framed_window_actual.png");
  // liberation2 was left out for the drawing and is searched first again from here on.
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
}

}  // namespace
