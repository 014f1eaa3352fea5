// The edit-field control built from hand-made records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "fixture.h"
#include "gui/editctl.h"
#include "gui/widgets.h"
#include "interp/strm.h"
#include "interp/workarea.h"
#include "platform/font.h"
#include "platform/queue.h"
#include "platform/window.h"
#include "platform/tests/golden.h"

namespace vendrika {
namespace {

using namespace fixture;

class EditCtl : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwidgetreset();
    GUIeditregister();
    stream = bind(7, "name", "hello");
  }
  void TearDown() override {
    GUIdestroytree(win, false, true);
    GUIsetconstructor(1, nullptr);
    GUIwidgetreset();
    for (tStream* t : streams) strmrelease(t);
    Screens::TearDown();
  }
  // A text variable of width 20 holding text, its stream in built-in word k.
  tStream* bind(int32_t k, const char* name, const std::string& text) {
    tArea& d = workstate().dictionary;
    int32_t e = dictappend(namecodeconst(name), 2, 6);
    int32_t t = d.fill;
    d.fill += 3;
    d.at(t) = 20, d.at(t + 1) = 20;
    d.at(e + 1) = 6;
    d.at(e + 3) = workstate().dataarea.fill;
    std::memset(workstate().dataarea.word(workstate().dataarea.fill), 0, 24);
    std::memcpy(workstate().dataarea.word(workstate().dataarea.fill), text.data(), text.size());
    workstate().dataarea.fill += 6;
    d.at(e + 5) = t, d.at(e + 6) = 0;
    tStream* s = strmopenprog(e);
    EXPECT_NE(s, nullptr);
    streams.push_back(s);
    var(k, int32_t(rtaddr(s)));
    return s;
  }
  // A window with two edit fields (numbers 1 and 2) bound to the stream.
  // A field record: number i, input mode, enable state and mask mode;
  // bound to built-in word k.
  Bytes record(int32_t i, int32_t mode, int32_t enable, int32_t mask = 1, int32_t k = 7, int32_t label = 0) {
    Bytes b = body(1, {0, 10, 10 + 30 * i, 150, 20}, 46);
    b[11] = 3, b[12] = 9, b[13] = 2;
    put32(b, 14, k);
    b[18] = uint8_t(enable);
    b[19] = 8, b[20] = 14, b[22] = 1, b[26] = 7, b[27] = 9, b[28] = uint8_t(mask);
    put16(b, 29, i);
    b[31] = 2;
    put16(b, 33, label);
    b[39] = uint8_t(mode);
    b[40] = 10, b[41] = 1, b[43] = 2;
    return item(b);
  }
  void build(int32_t mode1 = 1, int32_t enable1 = 1) {
    std::vector<std::pair<int32_t, Bytes>> controls;
    int32_t label = mod->name("&Name");
    for (int32_t i = 1; i <= 2; ++i) {
      controls.push_back({i, record(i, i == 1 ? mode1 : 1, i == 1 ? enable1 : 1, 1, 7, i == 1 ? label : 0)});
    }
    open(controls);
    f1 = static_cast<tEditCtl*>(ctl(win->child));
    f2 = static_cast<tEditCtl*>(ctl(f1->next));
    ASSERT_NE(f2, nullptr);
  }
  void open(const std::vector<std::pair<int32_t, Bytes>>& controls) {
    Window w;
    w.type = 4;
    w.g = {0, 0, 0, 400, 300};
    win = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, controls)), 0, nullptr);
    ASSERT_NE(win, nullptr);
  }
  tTextWidget* tw(tEditCtl* e) { return static_cast<tTextWidget*>(GUIwidget(e->widget)); }
  int32_t at(int32_t x, int32_t y, int32_t event) {
    wndwords.pointerx = x, wndwords.pointery = y;
    return GUIinputevent(0, event);
  }
  tStream* stream = nullptr;
  std::vector<tStream*> streams;
  tScreen* win = nullptr;
  tEditCtl *f1 = nullptr, *f2 = nullptr;
};

TEST_F(EditCtl, TabSelectsAllAndAClickPlacesTheCaret) {
  build();
  ASSERT_GE(f1->widget, 0);
  EXPECT_EQ(f1->cursor, 4);
  GUIsetfocus(f1);
  EXPECT_EQ(tw(f1)->Anchor, 0);
  EXPECT_EQ(tw(f1)->Caret, 5);
  EXPECT_EQ(tw(f1)->SelEnd, 5);
  // Tab goes on to the next field.
  wndwords.keycode = 9;
  GUIslot(f1, slKey);
  EXPECT_EQ(fw.focus, ca(f2));
  // A click into the first field: the caret at the pointer, nothing selected.
  at(f1->left + 3, f1->top + 5, evLeftDown);
  EXPECT_EQ(fw.focus, ca(f1));
  EXPECT_EQ(f1->Press, 2);
  EXPECT_EQ(tw(f1)->Caret, 0);
  EXPECT_EQ(tw(f1)->Anchor, 0);
  // A right click while the left is held runs no rightclicked action.
  EXPECT_EQ(GUIslot(f1, slTrackRightUp), 0);
  at(f1->left + 3, f1->top + 5, evLeftUp);
  EXPECT_EQ(f1->Press, 1);
}

TEST_F(EditCtl, DisabledWhileFocusedLetsGoAndRefusesClicks) {
  build();
  GUIsetfocus(f1);
  ASSERT_EQ(activewidget, f1->widget);
  f1->enable = 2;
  GUIbeginpaint(0);
  GUIslot(f1, slPaint);
  GUIendpaint();
  EXPECT_EQ(f1->focusstate, 1);
  EXPECT_EQ(activewidget, -1);
  EXPECT_EQ(f1->cursor, 1);
  EXPECT_EQ(tw(f1)->Foreground, 14);
  EXPECT_EQ(tw(f1)->Background, 8);
  EXPECT_EQ(GUIslot(f1, slLeftDown), -1);
}

TEST_F(EditCtl, DisplayOnlyHasNoTabStop) {
  build(2);
  EXPECT_EQ(f1->tabstop, 1);
  EXPECT_EQ(f1->cursor, 1);
  EXPECT_EQ(GUIwidget(f1->widget)->Align, 3);
  EXPECT_EQ(GUIslot(f1, slCanFocus), -1);
  EXPECT_EQ(GUIslot(f1, slLeftDown), -1);
}

TEST_F(EditCtl, AcceleratorFocusesAndSelectsAgain) {
  build();
  GUIsetfocus(f2);
  fw.altchar = 'N';
  GUIslot(f1, slHotKey);
  EXPECT_EQ(fw.focus, ca(f1));
  tw(f1)->Anchor = -1;
  GUIslot(f1, slHotKey);
  EXPECT_EQ(tw(f1)->Anchor, 0);
  fw.altchar = 'X';
  tw(f1)->Anchor = -1;
  GUIslot(f1, slHotKey);
  EXPECT_EQ(tw(f1)->Anchor, -1);
}

// Keys and characters through the queue and the window procedure: é and €
// are typed as characters, Tab moves on, Shift+Tab comes back.
TEST_F(EditCtl, TypedThroughTheQueue) {
  build();
  wndcallouts.inputevent = [](int32_t w, int32_t e) { GUIinputevent(w, e); };
  GUIsethwndfocus(0);
  GUIsetfocus(f1);
  pinputchar(0xE9);
  pinputchar(0x80);
  ppump();
  int32_t n = 0;
  const char* t = strmline(stream, &n);
  EXPECT_EQ(std::string(t, size_t(n)), "\xE9\x80");
  pinputkey(vkTab, true, 9);
  pinputkey(vkTab, false);
  ppump();
  EXPECT_EQ(fw.focus, ca(f2));
  pinputkey(vkShift, true);
  pinputkey(vkTab, true, 9);
  pinputkey(vkTab, false);
  pinputkey(vkShift, false);
  ppump();
  EXPECT_EQ(fw.focus, ca(f1));
  EXPECT_EQ(tw(f1)->SelEnd, 2);  // arriving by key selects the whole text
}

// Focus handed back to a window's remembered field keeps the caret and
// selects nothing; arriving normally selects the whole text.
TEST_F(EditCtl, FocusHandedBackKeepsTheCaret) {
  build();
  GUIsetfocus(f1);
  tw(f1)->Caret = 2;
  GUIsetfocus(f2);
  wl.focusrestore = 2;
  GUIsetfocus(f1);
  wl.focusrestore = 1;
  EXPECT_EQ(tw(f1)->Caret, 2);
  EXPECT_EQ(tw(f1)->Anchor, -1);
  EXPECT_EQ(tw(f1)->SelEnd, 0);
  GUIsetfocus(f2);
  GUIsetfocus(f1);
  EXPECT_EQ(tw(f1)->Caret, 5);
  EXPECT_EQ(tw(f1)->Anchor, 0);
}

// Fields focused with a selection, masked, disabled and display-only
// right-aligned, each holding "Grüße €5", drawn with the pinned font.
TEST_F(EditCtl, FieldsMatchTheirGolden) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
  const std::string text = "Gr\xFC\xDF" "e \x80" "5";
  std::vector<std::pair<int32_t, Bytes>> controls;
  const int32_t modes[4][3] = {{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {2, 1, 1}};
  for (int32_t i = 0; i < 4; ++i) {
    bind(20 + i, ("g" + std::to_string(i)).c_str(), text);
    controls.push_back({i + 1, record(i + 1, modes[i][0], modes[i][1], modes[i][2], 20 + i)});
  }
  open(controls);
  GUIsetfocus(ctl(win->child));
  wndwords.keycode = 184, wndwords.shift = 2;  // Shift+Left twice: the selection shrinks to "Grüße "
  GUIslot(ctl(win->child), slKey);
  wndwords.keycode = 184;
  GUIslot(ctl(win->child), slKey);
  wndwords.shift = 1;
  GUIwinredraw(0);
  ppump();
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/editfields.png",
                                      "editfields_actual.png");
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
}

}  // namespace
}  // namespace vendrika
