// Drop-down controls, their drop list and the value picker, built from
// hand-made records over item-list streams and driven by scripted input on
// the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture.h"
#include "gui/controls.h"
#include "gui/dropdown.h"
#include "gui/screenfam.h"
#include "platform/font.h"
#include "platform/tests/golden.h"

namespace vendrika {
namespace {

using namespace fixture;

constexpr int32_t kMethods = 7, kNames = 8;

// A drop-down record (53 bytes) over the stream built-in word ref holds.
struct Drop {
  Geom g;
  int32_t kind = 14, ref = kMethods, raw = 0, enable = 1, drop = 60, bitmap = 0, label = 0, tab = 0, when = 0;
};
Bytes dropdown(const Drop& k) {
  Bytes b = body(k.kind, k.g, 53);
  b[11] = 9, b[12] = 6;
  put32(b, 13, k.ref), put32(b, 17, k.raw);
  b[21] = uint8_t(k.enable), b[22] = 10, b[23] = 2;
  put16(b, 24, k.drop);
  b[27] = 1;
  put16(b, 31, k.bitmap);
  b[33] = 7, b[34] = 9;
  put16(b, 38, k.label), put16(b, 45, k.tab);
  b[47] = 2, b[50] = 2;
  put16(b, 51, k.when);
  return b;
}

// A window with 1: a choice drop-down "Method" over five methods, 2: an
// editable drop-down "Database" over three names whose list fits its rows,
// 3: a push button after them in the tab order.
class DropDowns : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    GUIcontrolsinstall();
    GUIdropdownregister();
    src = std::make_unique<ListSources>();
    methods = src->make(kMethods, {"MEBIR", "EBIR", "Boolean", "Vector space", "Fuzzy"});
    names = src->make(kNames, {"demo", "alpha", "beta"});
    arrow = mod->resource(kHeadPictures, "dnarrow", picture(7, 4, 1));
  }
  void TearDown() override {
    unbuild();
    for (int32_t k = 1; k <= kItemKinds; ++k) GUIsetconstructor(k, nullptr);
    src.reset();
    Screens::TearDown();
  }
  void build(Drop method = {}, Drop db = {}) {
    method.g = {0, 20, 20, 150, 22};
    method.bitmap = Module::field(arrow), method.tab = 1;
    method.label = mod->caption("Method", 1);
    method.when = mod->actions(When{}.on(1, acttext(7, "chose")).end());
    db.kind = 4, db.ref = kNames, db.g = {0, 20, 120, 150, 22}, db.drop = 8;
    db.bitmap = Module::field(arrow), db.tab = 2;
    db.when = mod->actions(When{}.on(1, acttext(7, "db")).end());
    Button b;
    b.g = {0, 250, 20, 80, 24}, b.tab = 3, b.caption = mod->caption("Go");
    std::vector<std::pair<int32_t, Bytes>> c{{1, item(dropdown(method))}, {2, item(dropdown(db))},
                                             {3, item(pushbutton(b))}};
    Window w;
    w.type = 4, w.back = 10, w.g = {0, 0, 0, 400, 300};
    win = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, c)), 0, nullptr);
    ASSERT_NE(win, nullptr);
    for (tControl* o = GUIwalkobj(nullptr); o; o = GUIwalkobj(o))
      if (o->type == 14) m = static_cast<tDropDown*>(o);
      else if (o->type == 4) d = static_cast<tDropDown*>(o);
      else if (o->type == 3) go = o;
    ASSERT_TRUE(m && d && go);
    GUIwinactivate(0, 1);
    ppump();
    fake::log.clear();
  }
  // The window's objects freed; a drop-down's open list closes with them.
  void unbuild() {
    if (win) GUIdestroytree(win, false, true);
    win = nullptr;
    m = d = nullptr;
    go = nullptr;
  }
  // Desktop position of a client point of window n.
  static void todesk(int32_t n, int32_t& x, int32_t& y) {
    int32_t ox = 0, oy = 0;
    pwclienttoscreen(GUIhwnd(n), ox, oy);
    x += ox, y += oy;
  }
  void moveto(int32_t n, int32_t x, int32_t y) {
    todesk(n, x, y);
    pinputmove(x, y);
    ppump();
  }
  void button(bool down) {
    pinputbutton(0, down);
    ppump();
  }
  void click(int32_t n, int32_t x, int32_t y) {
    clockadvance(kDoubleClickMs + 1);
    moveto(n, x, y);
    button(true);
    button(false);
  }
  void clickfield(tDropDown* c) { click(c->window, c->left + 10, c->top + 5); }
  void clickbutton(tDropDown* c) { click(c->window, c->right - 5, c->top + 5); }
  tListWidget* list(tDropDown* c) { return static_cast<tListWidget*>(GUIwidget(c->DropWidget)); }
  // The middle of row r of c's open list, in the pop-up's coordinates.
  void onrow(tDropDown* c, int32_t r) {
    tListWidget* l = list(c);
    ASSERT_NE(l, nullptr);
    moveto(c->DropWindow, l->X + 10, l->Y + (r - l->TopRow) * l->RowHeight + l->RowHeight / 2);
  }
  void key(uint32_t vk, uint32_t ch = 0) {
    pinputkey(vk, true, ch);
    pinputkey(vk, false);
    ppump();
  }
  int32_t line(tStream* s) { return s[13]; }
  std::string shown(tDropDown* c) {
    tTextWidget* f = static_cast<tTextWidget*>(GUIwidget(c->widget));
    int32_t* s = GUIwidgetstream(f);
    int32_t n = 0;
    const char* t = s ? strmline(s, &n) : nullptr;
    return t ? std::string(t, size_t(n)) : std::string();
  }
  std::unique_ptr<ListSources> src;
  tStream *methods = nullptr, *names = nullptr;
  uint32_t arrow = 0;
  tScreen* win = nullptr;
  tDropDown *m = nullptr, *d = nullptr;
  tControl* go = nullptr;
};

TEST_F(DropDowns, BuiltFromTheirRecords) {
  build();
  EXPECT_EQ(m->widget >= 0 && d->widget >= 0, true);
  EXPECT_EQ(GUIwidget(m->widget)->Kind, 5);
  EXPECT_EQ(GUIwidget(d->widget)->Kind, 6);
  // The field leaves the button's 16 pixels and one more.
  EXPECT_EQ(GUIwidget(m->widget)->Width, m->fullw - 17);
  EXPECT_NE(m->ButtonBitmap, 0u);
  EXPECT_EQ(shown(m), "MEBIR");
  EXPECT_EQ(m->DropWindow, -1);
}

// A raw data reference from a compiled file is taken only when its word
// holds a live stream: anything else gives a control without a widget,
// which opens nothing.
TEST_F(DropDowns, ARawReferenceNamingNoStreamGivesNoWidget) {
  uint32_t* word = static_cast<uint32_t*>(getmem(4));
  *word = 12345;
  Drop bad;
  bad.ref = 0, bad.raw = int32_t(rtaddr(word));
  build(bad);
  EXPECT_EQ(m->dataref, 0);
  EXPECT_EQ(m->widget, -1);
  clickfield(m);
  EXPECT_EQ(m->DropWindow, -1);
  *word = rtaddr(methods);
  Drop good = bad;
  unbuild();
  build(good);
  EXPECT_EQ(m->dataref, int32_t(rtaddr(word)));
  EXPECT_GE(m->widget, 0);
  freemem(word);
}

// The opening click chooses nothing; a second click on a row chooses it,
// runs the clicked action once and the field shows the new line; choosing
// the current row runs nothing.
TEST_F(DropDowns, AClickOpensAndASecondClickChooses) {
  build();
  clickfield(m);
  ASSERT_NE(m->DropWindow, -1);
  // A click on the field part does not draw the button pressed.
  EXPECT_EQ(m->ButtonState, 1);
  EXPECT_EQ(fw.focus, ca(m));
  EXPECT_EQ(list(m)->Kind, 7);
  EXPECT_EQ(list(m)->CurRow, 1);
  onrow(m, 3);
  EXPECT_EQ(list(m)->CurRow, 3);
  EXPECT_EQ(line(methods), 1);  // hovering moves the row, not the stream
  button(true);
  button(false);
  EXPECT_EQ(m->DropWindow, -1);
  EXPECT_EQ(line(methods), 3);
  EXPECT_EQ(shown(m), "Boolean");
  EXPECT_EQ(fake::log, (std::vector<std::string>{"0:chose"}));
  EXPECT_EQ(fw.tracking, 0u);
  // The current row again: closed, no action.
  clickbutton(m);
  ASSERT_NE(m->DropWindow, -1);
  onrow(m, 3);
  button(true);
  button(false);
  EXPECT_EQ(m->DropWindow, -1);
  EXPECT_EQ(fake::log.size(), 1u);
  // Nothing keeps tracking: a click on the push button reaches it.
  click(0, go->left + 5, go->top + 5);
  EXPECT_EQ(fw.focus, ca(go));
}

TEST_F(DropDowns, APressOutsideClosesWithoutChoosing) {
  build();
  clickfield(m);
  ASSERT_NE(m->DropWindow, -1);
  onrow(m, 4);
  click(0, 380, 280);
  EXPECT_EQ(m->DropWindow, -1);
  EXPECT_EQ(line(methods), 1);
  EXPECT_TRUE(fake::log.empty());
  EXPECT_EQ(fw.tracking, 0u);
}

// Keys with the list open and closed, on both kinds: what the stream's
// line becomes, whether the list stays open, the actions run and where the
// focus goes.
TEST_F(DropDowns, KeysStepChooseAndClose) {
  struct Case {
    const char* what;
    bool editable, open;
    uint32_t vk, ch;
    int32_t line;  // the stream's line after the key
    bool stillopen;
    int32_t actions;
    bool focusmoves;
  } cases[] = {
      {"Down in the open list", false, true, vkDown, 0, 2, true, 1, false},
      {"Down in the open editable list", true, true, vkDown, 0, 2, true, 1, false},
      {"Up on the first row", false, true, vkUp, 0, 1, true, 0, false},
      {"Enter in the open list", false, true, vkReturn, 13, 1, false, 0, false},
      {"Tab in the open list", false, true, vkTab, 9, 1, false, 0, true},
      {"Esc in the open list", true, true, vkEscape, 27, 1, false, 0, false},
      {"F4 closes", false, true, vkF1 + 3, 0, 1, false, 0, false},
      {"F4 opens", false, false, vkF1 + 3, 0, 1, true, 0, false},
      {"Down with the list closed", false, false, vkDown, 0, 2, false, 1, false},
      {"a typed letter with the editable list open", true, true, 'X', 'x', 1, true, 0, false},
      {"a typed letter picks the line it starts", false, false, 'F', 'f', 5, false, 1, false},
      {"a typed letter in the open list", false, true, 'V', 'v', 4, true, 1, false},
      {"Enter in the editable field", true, false, vkReturn, 13, 1, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    strmseek(methods, 0, 1);
    strmseek(names, 0, 1);
    build();
    tDropDown* t = c.editable ? d : m;
    tStream* s = c.editable ? names : methods;
    GUIsetfocus(t);
    if (c.open) GUIdropopen(t);
    ASSERT_EQ(t->DropWindow != -1, c.open);
    fake::log.clear();
    key(c.vk, c.ch);
    EXPECT_EQ(line(s), c.line);
    EXPECT_EQ(t->DropWindow != -1, c.stillopen);
    EXPECT_EQ(int32_t(fake::log.size()), c.actions);
    EXPECT_EQ(fw.focus != ca(t), c.focusmoves);
    if (!c.stillopen) {
      EXPECT_EQ(activewidget == t->widget, !c.focusmoves);
    }
    unbuild();
  }
}

// The field of the editable drop-down takes typing while its list is
// closed; Enter there runs no action.
TEST_F(DropDowns, TheEditableFieldTakesTyping) {
  build();
  GUIsetfocus(d);
  key(vkEnd);
  key('S', 's');
  EXPECT_EQ(shown(d), "demos");
  EXPECT_EQ(line(names), 1);
  EXPECT_TRUE(fake::log.empty());
}

// Alt+Down reaches the control as F4 and opens the list.
TEST_F(DropDowns, AltDownOpens) {
  build();
  GUIsetfocus(m);
  pinputkey(vkMenu, true);
  pinputkey(vkDown, true);
  pinputkey(vkDown, false);
  pinputkey(vkMenu, false);
  ppump();
  EXPECT_NE(m->DropWindow, -1);
}

// Held below the list, the pointer scrolls it a row every 150 ms, and
// stops when it comes back.
TEST_F(DropDowns, HeldBelowTheListItScrolls) {
  methods = src->make(kMethods, {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12"});
  build();
  clickfield(m);
  ASSERT_NE(m->DropWindow, -1);
  tListWidget* l = list(m);
  int32_t rows = l->PageRows;
  ASSERT_LT(rows, 12);
  onrow(m, 2);
  button(true);
  tDropList* dl = rtptr<tDropList>(m->DropList);
  EXPECT_EQ(dl->PressState, 2);
  moveto(m->DropWindow, l->X + 10, dl->bottom + 30);
  EXPECT_EQ(dl->ScrollTimer, 2);
  EXPECT_EQ(l->TopRow, 1);
  clockadvance(149);
  ppump();
  EXPECT_EQ(l->TopRow, 1);
  clockadvance(1);
  ppump();
  EXPECT_EQ(l->TopRow, 2);
  clockadvance(150);
  ppump();
  EXPECT_EQ(l->TopRow, 3);
  onrow(m, 4);
  EXPECT_EQ(dl->ScrollTimer, 1);
  clockadvance(600);
  ppump();
  EXPECT_EQ(l->TopRow, 3);
  button(false);
  EXPECT_EQ(m->DropWindow, -1);
  EXPECT_EQ(line(methods), 4);
}

// A drop height of 10 or less: the pop-up is exactly as high as the rows,
// and no higher than the room below the control on the desktop.
TEST_F(DropDowns, ASmallDropHeightTakesTheRows) {
  build();
  clickbutton(d);
  ASSERT_NE(d->DropWindow, -1);
  tListWidget* l = list(d);
  tScreen* pop = GUIwinobj(d->DropWindow);
  EXPECT_EQ(l->Height, 3 * l->RowHeight);
  EXPECT_EQ(pop->fullh, l->Height + 2 * pop->border + 1);
  EXPECT_EQ(l->PageRows, 3);
  // The editable drop-down's button pressed it; typing stays in the field.
  EXPECT_EQ(activewidget, d->widget);
  GUIdropclose(d);
  std::vector<std::string> many;
  for (int32_t i = 0; i < 200; ++i) many.push_back("name" + std::to_string(i));
  src->make(kNames, many);
  unbuild();
  build();
  clickbutton(d);
  ASSERT_NE(d->DropWindow, -1);
  tScreen* tall = GUIwinobj(d->DropWindow);
  int32_t top = 0, left = 0;
  todesk(tall->window, left, top);
  EXPECT_LE(top + tall->fullh, desktopheight());
  EXPECT_LT(list(d)->PageRows, 200);
}

// A right click while the left button is held on the control runs nothing;
// freeing the control while its list is open closes the pop-up.
TEST_F(DropDowns, RightClickHeldAndDestroyWhileOpen) {
  build();
  clickfield(m);
  m->PressState = 2;
  EXPECT_EQ(GUIslot(m, slTrackRightUp), 0);
  int32_t n = m->DropWindow;
  ASSERT_NE(GUIwinobj(n), nullptr);
  unbuild();
  EXPECT_EQ(GUIwinobj(n), nullptr);
}

// The accelerator of the label gives the control the focus.
TEST_F(DropDowns, TheAcceleratorFocuses) {
  build();
  GUIsetfocus(go);
  fw.altchar = 'M';
  EXPECT_EQ(GUIslot(m, slHotKey), -1);
  EXPECT_EQ(fw.focus, ca(m));
}

TEST_F(DropDowns, ThePickerOpensOverAStream) {
  build();
  int32_t n = GUImakepicker(rtaddr(names));
  ASSERT_GT(n, 0);
  tDropDown* p = nullptr;
  for (tControl* c = ctl(GUIwinobj(n)->child); c; c = ctl(c->next))
    for (tControl* k = c; k; k = ctl(k->child))
      if (k->type == 4) p = static_cast<tDropDown*>(k);
  ASSERT_NE(p, nullptr);
  EXPECT_GE(p->widget, 0);
  EXPECT_EQ(p->DropHeight, 100);
  EXPECT_NE(p->ButtonBitmap, 0u);
  GUIwinclose(n, 0);
  // A source that names no stream opens nothing.
  EXPECT_EQ(GUImakepicker(12345), -1);
}

// The drawn controls: a kind-4 drop-down with its button pressed, a kind-14
// drop-down with its list open, and the picker.
TEST_F(DropDowns, MatchTheirGolden) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
  build();
  d->ButtonState = 2;
  clickfield(m);
  onrow(m, 2);
  GUIwinredraw(0);
  GUIwinredraw(m->DropWindow);
  ppump();
  const std::string golden = std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/";
  testing::ExpectDesktopMatchesGolden(golden + "dropdowns.png", "dropdowns_actual.png");
  key(vkEscape, 27);
  ASSERT_GT(GUImakepicker(rtaddr(names)), 0);
  ppump();
  testing::ExpectDesktopMatchesGolden(golden + "picker.png", "picker_actual.png");
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
}

}  // namespace
}  // namespace vendrika
