// Hover help on the virtual clock: the delays, the place of the tip, the
// pixels under it put back exactly, and tips whose object or window goes.
#include <gtest/gtest.h>

#include "fixture.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "platform/backend.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/tests/golden.h"

namespace vendrika {
namespace {

using namespace fixture;

class Hover : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    GUIcontrolsinstall();
    std::vector<std::pair<int32_t, Bytes>> c;
    const int32_t geo[3][2] = {{10, 10}, {120, 10}, {10, 270}};
    const char* tips[3] = {"Runs the search again", "Second", "Low"};
    for (int32_t i = 0; i < 3; ++i) {
      Button b;
      b.g = {0, geo[i][0], geo[i][1], 80, 24};
      b.caption = mod->caption("B" + std::to_string(i + 1));
      b.tip = mod->name(tips[i]);
      c.push_back({i + 1, item(pushbutton(b))});
    }
    Window w;
    w.type = 6, w.back = 10, w.g = {0, 0, 0, 400, 300};
    win = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, c)), 0, nullptr);
    ASSERT_NE(win, nullptr);
    for (tControl* o = ctl(win->child); o; o = ctl(o->next)) obj[o->number] = o;
    GUIwinactivate(0, 1);
    GUIwinredraw(0);
    pinputmove(300, 200);
    ppump();
    dx = 300 - wndwords.pointerx, dy = 200 - wndwords.pointery;
  }
  void TearDown() override {
    for (int32_t k = 1; k <= kItemKinds; ++k) GUIsetconstructor(k, nullptr);
    Screens::TearDown();
  }
  void onto(int32_t n) {
    pinputmove(obj[n]->left + 5 + dx, obj[n]->top + 5 + dy);
    ppump();
  }
  void tick(int32_t ms) {
    clockadvance(uint64_t(ms));
    ppump();
  }
  std::vector<int64_t> pixels() {
    GUIbeginpaint(0);
    std::vector<int64_t> p;
    for (int32_t y = 0; y < 300; ++y)
      for (int32_t x = 0; x < 400; ++x) p.push_back(pgetpixel(canvas.dc, x, y));
    GUIendpaint();
    return p;
  }
  bool shown() { return hover.slot >= 0; }
  tScreen* win = nullptr;
  tControl* obj[4] = {};
  int32_t dx = 0, dy = 0;
};

TEST_F(Hover, FirstTipAfterOneSecondNextAfterAThirdWithinSixSeconds) {
  std::vector<int64_t> before = pixels();
  onto(1);
  tick(999);
  EXPECT_FALSE(shown());
  tick(1);
  ASSERT_TRUE(shown());
  EXPECT_EQ(hover.y, obj[1]->bottom + 2);
  EXPECT_EQ(hover.x, obj[1]->left);
  EXPECT_NE(pixels(), before);
  // Another button soon after: the first tip goes, the next comes after 0.3 s.
  onto(2);
  EXPECT_FALSE(shown());
  EXPECT_EQ(pixels(), before);
  tick(299);
  EXPECT_FALSE(shown());
  tick(1);
  EXPECT_TRUE(shown());
  // Shown for 6 s, then the long delay returns 6 s after.
  tick(6000);
  EXPECT_FALSE(shown());
  EXPECT_EQ(pixels(), before);
  tick(6000);
  EXPECT_EQ(hover.phase, 2);
}

TEST_F(Hover, NearTheBottomTheTipGoesAbove) {
  onto(3);
  tick(1000);
  ASSERT_TRUE(shown());
  EXPECT_LT(hover.y, obj[3]->top);
}

TEST_F(Hover, APressHidesTheTipAndPutsThePixelsBack) {
  std::vector<int64_t> before = pixels();
  onto(1);
  tick(1000);
  ASSERT_TRUE(shown());
  // Pressed and released: the pixels are those of the untouched screen
  // except where the button itself drew.
  obj[1]->tabindex = 0;
  GUIslot(obj[1], slLeftDown);
  EXPECT_FALSE(shown());
  GUIslot(obj[1], slTrackLeftUp);
  EXPECT_EQ(pixels(), before);
}

TEST_F(Hover, NoTipForAnInactiveWindowOrAGoneControl) {
  onto(1);
  tick(500);
  GUIwinactivate(0, 0);
  tick(500);
  EXPECT_FALSE(shown());
  EXPECT_EQ(hover.object, 0u);
  // Destroyed with its tip pending: the timer finds no object.
  GUIwinactivate(0, 1);
  GUItipstart(obj[2]);
  GUIdeleteobj(obj[2]);
  EXPECT_EQ(hover.object, 0u);
  tick(1000);
  EXPECT_FALSE(shown());
  // Destroyed while shown: its window's pixels are not touched again.
  GUItipstart(obj[1]);
  tick(1000);
  ASSERT_TRUE(shown());
  GUIwindestroy(0, 1);
  EXPECT_FALSE(shown());
  EXPECT_EQ(hover.object, 0u);
  tick(10000);
}

TEST_F(Hover, TipPicture) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
  GUIwinredraw(0);
  onto(1);
  tick(1000);
  ASSERT_TRUE(shown());
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/hovertip.png",
                                      "hovertip_actual.png");
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
}

}  // namespace
}  // namespace vendrika
