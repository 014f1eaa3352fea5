// The screen intrinsic families: frames taken, names, and the operations
// that reach screens, controls, timers and the command loop.
#include "gui/screenfam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "gui/actions.h"
#include "gui/chartwin.h"
#include "gui/controls.h"
#include "gui/linelist.h"
#include "gui/listbox.h"
#include "gui/widgets.h"
#include "interp/chart.h"
#include "interp/strm.h"
#include "interp/evalexpr.h"
#include "platform/queue.h"
#include "runtime/famframe.h"
#include "store/store.h"

namespace vendrika {
namespace {

using namespace fixture;

// An argument frame in the arena: words and inline texts in frame order.
struct Frame {
  std::vector<uint8_t> bytes;
  Frame& w(int32_t v) {
    size_t at = bytes.size();
    bytes.resize(at + 4);
    putu32(bytes.data() + at, uint32_t(v));
    return *this;
  }
  Frame& t(const std::string& s) {
    w(int32_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return *this;
  }
};

class ScreenFam : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    GUIcontrolsinstall();
    famdata = rtregion{0, 0};
    fambadaddress = 0;
  }
  void TearDown() override {
    for (tScreen* s : wins) GUIdestroytree(s, false, true);
    for (uint8_t* p : frames) freemem(p);
    famdata = rtregion{0, 0};
    fambadaddress = 0;
    Screens::TearDown();
  }
  // Calls a family on a copy of the frame; the bytes it took.
  int32_t call(uint32_t (*fam)(int32_t, uint32_t), int32_t op, const Frame& f) {
    uint8_t* p = static_cast<uint8_t*>(getmem(f.bytes.size() + 16));
    if (!f.bytes.empty()) std::memcpy(p, f.bytes.data(), f.bytes.size());
    frames.push_back(p);
    return int32_t(fam(op, rtaddr(p)) - rtaddr(p));
  }
  // A screen named name with a push button named button.
  tScreen* open(const std::string& name, const std::string& button, int32_t x) {
    Button b;
    b.g = {0, 10, 10, 80, 24};
    Window w;
    w.type = 6, w.g = {0, x, 0, 200, 100};
    int32_t number = mod->name(button);
    // The first screen is window 0; later ones open over it.
    tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, name, screen(w, {{number, item(pushbutton(b))}})), 0,
                                wins.empty() ? nullptr : wins.front());
    EXPECT_NE(s, nullptr);
    if (wins.empty()) wins.push_back(s);
    return s;
  }
  int32_t* result() {
    if (!res) res = static_cast<int32_t*>(getmem(4)), frames.push_back(reinterpret_cast<uint8_t*>(res));
    *res = 12345;
    return res;
  }
  std::vector<tScreen*> wins;
  std::vector<uint8_t*> frames;
  int32_t* res = nullptr;
};

// Every operation of the four families takes exactly its frame: texts of
// n bytes count n + 5, words 4. A wrong count corrupts the value stack.
TEST_F(ScreenFam, EveryOperationTakesItsFrame) {
  const std::string text = "nomatch";
  const int32_t n = int32_t(text.size());
  struct Case {
    uint32_t (*fam)(int32_t, uint32_t);
    int32_t op;
    int32_t bytes;
  };
  std::vector<Case> cases;
  // engscreen: ops 0, 4, 6, 8, 9, 11, 12, 17 a text; 1, 2, 3, 5, 7 a word
  // and a text; 10, 14, 15 two words; 13 and 16 a text and two words.
  const int32_t screenbytes[18] = {n + 5, n + 9, n + 9, n + 9, n + 5, n + 9,  n + 5, n + 9,  n + 5,
                                   n + 5, 8,     n + 5, n + 5, n + 13, 8,    8,     n + 13, n + 5};
  for (int32_t op = 0; op < 18; ++op) cases.push_back({engscreen, op, screenbytes[op]});
  // engGUI: words per operation; 18 and 22 a text and five words, 23 a text
  // and four, 30 a word and two texts, 44 a text and a word.
  const int32_t guiwords[51] = {1, 0, 4, 1, 2, 1, 4, 8, 7, 2, 2, 1, 3, 3, 3, 2, 1, 1, -1, 6, 3, 7, -1, -1, 0, 1,
                                0, 5, 2, 3, -1, 2, 5, 1, 5, 2, 0, 0, 5, 0, 1, 2, 6, 3, -1, 1, 1, 3, 2, 2, 1};
  for (int32_t op = 0; op < 51; ++op) {
    int32_t b = guiwords[op] * 4;
    if (op == 18 || op == 22) b = n + 25;
    if (op == 23) b = n + 21;
    if (op == 30) b = 4 + 2 * (n + 5);
    if (op == 44) b = n + 9;
    cases.push_back({engGUI, op, b});
  }
  for (int32_t op = 0; op < 12; ++op) cases.push_back({engsys, op, op == 9 ? 4 : 0});
  const int32_t tipwords[4] = {0, 1, 1, 6};
  for (int32_t op = 0; op < 4; ++op) cases.push_back({engtip, op, tipwords[op] * 4});
  // Numbers out of range take nothing.
  for (auto* fam : {engscreen, engGUI, engsys, engtip})
    for (int32_t op : {-1, 51, 999}) cases.push_back({fam, op, 0});
  cases.push_back({engscreen, 18, 0});
  cases.push_back({engtip, 4, 0});

  tScreen* s = open("main", "ok", 0);
  ASSERT_NE(s, nullptr);
  for (const Case& c : cases) {
    const char* layout = c.op >= 0 && c.op < 60 ? famframelayout(c.fam == engscreen ? 194 : c.fam == engGUI ? 186
                                                                 : c.fam == engsys   ? 225
                                                                                     : 206,
                                                                 c.op)
                                                : nullptr;
    // The frame: texts as the layout has them, words 0 (77 for window
    // numbers, so no real window is destroyed or hidden).
    Frame f;
    int k = 0;
    for (const char* p = layout ? layout : ""; *p; ++p, ++k) {
      if (*p == 't') f.t(text);
      else f.w(c.fam == engGUI && (c.op == 17 || c.op == 48 || c.op == 32 || c.op == 38) ? 77 : 0);
    }
    for (int i = 0; i < 8; ++i) f.w(0);  // what lies behind the frame
    SCOPED_TRACE(std::to_string(c.op));
    EXPECT_EQ(call(c.fam, c.op, f), c.bytes);
  }
  // A frame that cannot be read is taken as nothing.
  EXPECT_EQ(engscreen(0, 0), 0u);
  EXPECT_EQ(engGUI(2, 0xFFFFFFF0u), 0xFFFFFFF0u);
  while (canvas.nesting > 0) GUIendpaint();
}

TEST_F(ScreenFam, ScreenAndControlNames) {
  tScreen* main = open("main", "ok", 0);
  tScreen* main2 = open("main2", "ok", 220);
  ASSERT_TRUE(main && main2);
  struct Case {
    const char* text;
    tScreen* screen;
  } screens[] = {
      {"main", main},      {"MAIN", main},         {"main2", main2}, {"main2 and more", main2},
      {"mainly", main},    {"main:ok", main},      {"mai", nullptr}, {"", nullptr},
      {"other", nullptr},
  };
  for (const Case& c : screens) {
    int32_t* r = result();
    EXPECT_EQ(call(engscreen, 3, Frame().w(int32_t(rtaddr(r))).t(c.text)), int32_t(std::strlen(c.text)) + 9);
    EXPECT_EQ(*r, c.screen ? c.screen->window : -1) << c.text;
  }
  // Op 0 on "main2" closes main2, not main.
  tControl* ok1 = ctl(main->child);
  tControl* ok2 = ctl(main2->child);
  struct Control {
    const char* text;
    tControl* control;
  } controls[] = {
      {"main.ok", ok1}, {"main2.ok", ok2}, {"MAIN2/OK", ok2}, {"main2ok", nullptr},
      {"main2", nullptr}, {"main.o", nullptr}, {"main.okay", nullptr},
  };
  for (const Control& c : controls) {
    ok1->enable = ok2->enable = 1;
    call(engscreen, 1, Frame().w(2).t(c.text));
    EXPECT_EQ(ok1->enable, c.control == ok1 ? 2 : 1) << c.text;
    EXPECT_EQ(ok2->enable, c.control == ok2 ? 2 : 1) << c.text;
  }
  const int32_t w2 = main2->window;
  call(engscreen, 0, Frame().t("main2"));
  EXPECT_EQ(GUIwinobj(w2), nullptr);
  EXPECT_NE(GUIwinobj(main->window), nullptr);
  EXPECT_EQ(actionswitch, 1) << "actions are held off only during the work";
}

TEST_F(ScreenFam, BusyCursorAndWidgetRefreshByName) {
  tScreen* main = open("main", "ok", 0);
  call(engscreen, 5, Frame().w(2).t("main"));
  EXPECT_EQ(main->cursor, 2);
  call(engscreen, 5, Frame().w(7).t("main"));
  EXPECT_EQ(main->cursor, 1);
  // A control without a widget: refresh and rebuild do nothing, quietly.
  call(engscreen, 11, Frame().t("main.ok"));
  call(engscreen, 12, Frame().t("main.ok"));
}

// By the control's name: op 7 paints one row of a list, op 12 reads the
// rows again from its item lines after the program changed them.
TEST_F(ScreenFam, ListRowPaintAndRebuildByName) {
  ListSources src;
  src.make(7, {"Bees", "Roses", "Tulips"});
  tStream* marks = src.make(8, {"1", "1", "0"});
  ListRec r;
  r.items = 8;
  Window w;
  w.type = 6, w.g = {0, 0, 0, 300, 200};
  tScreen* s = GUIscreenbuild(
      mod->resource(kHeadScreens, "main", screen(w, {{mod->name("hits"), item(listbox(r))}})), 0, nullptr);
  ASSERT_NE(s, nullptr);
  wins.push_back(s);
  tListWidget* l = ListSources::first(2);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->LineCount, 2);  // the third item line is no row
  lineliststats = {};
  call(engscreen, 7, Frame().w(2).t("main.hits"));
  EXPECT_EQ(lineliststats.rowspainted, 1);
  // The third item line becomes a row; only a rebuild reads it.
  ASSERT_EQ(strmseek(marks, 0, 3), 0);
  *strmedit(marks, 0, 0) = '1';
  EXPECT_EQ(l->LineCount, 2);
  call(engscreen, 12, Frame().t("main.hits"));
  EXPECT_EQ(l->LineCount, 3);
  GUIdestroytree(s, false, true);
  wins.clear();
}

TEST_F(ScreenFam, TimersWindowsAndResultAddresses) {
  // Op 4: timer 999 on window f1 with interval f0.
  const int32_t n = GUIwinopen(10, 10, 50, 50, -1, 2);
  ASSERT_GT(n, 0) << "a window of kind 2 needs no owner";
  call(engGUI, 4, Frame().w(250).w(n));
  EXPECT_TRUE(ptimerexists(GUIhwnd(n), kControlTimer));
  EXPECT_EQ(pnexttimer(), 250);
  call(engGUI, 25, Frame().w(n));
  EXPECT_FALSE(ptimerexists(GUIhwnd(n), kControlTimer));
  // Op 34 opens such a window and answers its number.
  int32_t* r = result();
  call(engGUI, 34, Frame().w(40).w(30).w(20).w(10).w(int32_t(rtaddr(r))));
  EXPECT_GT(*r, 0);
  EXPECT_NE(GUIhwnd(*r), 0);
  // Ops 9 and 10 split a word.
  call(engGUI, 9, Frame().w(int32_t(0xFFFE0003u)).w(int32_t(rtaddr(r))));
  EXPECT_EQ(*r, -2);
  call(engGUI, 10, Frame().w(int32_t(0xFFFE0003u)).w(int32_t(rtaddr(r))));
  EXPECT_EQ(*r, 3);
  // A result address outside the program's data is refused, not written.
  famdata = rtregion{rtaddr(r) + 64, 64};
  *r = 5;
  call(engGUI, 9, Frame().w(int32_t(0x00070000)).w(int32_t(rtaddr(r))));
  EXPECT_EQ(*r, 5);
  EXPECT_EQ(fambadaddress, 1);
}

TEST_F(ScreenFam, ObjectWordsMustNameLiveObjects) {
  tScreen* main = open("main", "ok", 0);
  tControl* ok = ctl(main->child);
  EXPECT_TRUE(GUIliveobject(ca(ok)));
  EXPECT_TRUE(GUIliveobject(ca(main)));
  uint8_t* junk = static_cast<uint8_t*>(getmem(256));
  std::memset(junk, 0xAB, 256);
  frames.push_back(junk);
  for (uint32_t bad : {0u, 4u, rtaddr(junk), ca(ok) + 4, 0xFFFFFF00u}) {
    EXPECT_FALSE(GUIliveobject(bad)) << bad;
    EXPECT_EQ(call(engtip, 1, Frame().w(int32_t(bad))), 4);
    EXPECT_EQ(call(engtip, 2, Frame().w(int32_t(bad))), 4);
  }
  EXPECT_EQ(hover.object, 0u);
  call(engtip, 2, Frame().w(int32_t(ca(ok))));
  call(engtip, 0, Frame());
  EXPECT_EQ(hover.object, 0u);
}

// A stream's current line read into a variable and moved: only a live
// stream is used and only a line it has is taken; a bad word reads as 0.
TEST_F(ScreenFam, StreamLinesReadAndMovedOnlyOnLiveStreams) {
  ListSources src;
  tStream* s = src.make(7, {"MEBIR", "EBIR", "Boolean"});
  int32_t* v = static_cast<int32_t*>(getmem(4));
  frames.push_back(reinterpret_cast<uint8_t*>(v));
  auto line = [&](int32_t stream) {
    *v = -1;
    call(engscreen, 14, Frame().w(int32_t(rtaddr(v))).w(stream));
    return *v;
  };
  const int32_t live = int32_t(rtaddr(s));
  EXPECT_EQ(line(live), 1);
  struct Case {
    int32_t stream, to, line;
  } cases[] = {{live, 3, 3}, {live, 0, 3}, {live, 4, 3}, {live, 2, 2}, {live, -1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    EXPECT_EQ(call(engscreen, 15, Frame().w(c.to).w(c.stream)), 8);
    EXPECT_EQ(line(live), c.line);
  }
  for (int32_t bad : {0, 4, live + 4}) EXPECT_EQ(line(bad), 0) << bad;
  call(engscreen, 15, Frame().w(1).w(live + 4));
  EXPECT_EQ(line(live), 2);
}

TEST_F(ScreenFam, CommandLineAnswersWhetherItPrinted) {
  static int32_t width = 0;
  static std::string said;
  cmdloophooks.run = [](int32_t event) {
    fake::run(event);
    width = sessionstate().out.pagewidth;
  };
  cmdloophooks.messagetext = [] { return said; };
  int32_t* r = result();
  const uint32_t a = rtaddr(r);
  struct Case {
    const char* command;
    int32_t context;
    const char* prints;
    int32_t answer;
  } cases[] = {{"x = 1", 7, "", 0}, {"write 1", 7, "1", -1}, {"x = 1", 0, "", -1}, {"", 7, "", -1}};
  for (const Case& c : cases) {
    said = c.prints;
    width = 0;
    call(engscreen, 13, Frame().t(c.command).w(c.context).w(int32_t(a)));
    EXPECT_EQ(*r, c.answer) << c.command << " " << c.context;
    if (c.context && *c.command) {
      EXPECT_EQ(width, 132);
    }
  }
  EXPECT_NE(sessionstate().out.pagewidth, 132);
}

// The application closes the chart screen by name before each chart, so
// however many charts it draws one chart window is open.
TEST_F(ScreenFam, ClosingTheChartScreenByNameBeforeEachChartKeepsOneOpen) {
  open("main", "ok", 0);
  Window c;
  c.type = 3, c.g = {0, 20, 20, 300, 200};
  mod->resource(kHeadScreens, "scrnkalvirochart", screen(c, {}));
  GUIchartreset();
  GUIinstallcharthook();
  std::vector<int32_t> windows;
  for (int k = 0; k < 3; ++k) {
    call(engscreen, 0, Frame().t("scrnkalvirochart"));
    std::unique_ptr<tChartCanvas> chart(chartwindowhook());
    ASSERT_NE(chart, nullptr);
    chart->moveto(1, 1);
    chart->lineto(9, 9);
    EXPECT_TRUE(chart->finish(true));
    ASSERT_NE(GUIlastchart(), nullptr);
    windows.push_back(GUIlastchart()->window);
  }
  for (size_t k = 0; k + 1 < windows.size(); ++k) EXPECT_EQ(GUIwinobj(windows[k]), nullptr) << k;
  EXPECT_NE(GUIwinobj(windows.back()), nullptr);
  call(engscreen, 0, Frame().t("scrnkalvirochart"));
  EXPECT_EQ(GUIwinobj(windows.back()), nullptr);
  EXPECT_EQ(GUIlastchart(), nullptr);
  chartwindowhook = nullptr;
  GUIchartreset();
}

}  // namespace
}  // namespace vendrika

