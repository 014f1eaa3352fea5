/*
 * Drives the chart window hook against a simulated desktop and judges the results by reading
 * pixels back. The fixture builds window 0 and installs the hook; a test then registers the chart
 * screen, asks the hook for a canvas, draws one line, finishes it and pumps messages before
 * sampling. The hook looks the screen up by name, so a chart screen must be registered before the
 * hook is called.
 */
#include "gui/chartwin.h"

#include <gtest/gtest.h>

#include <memory>

#include "fixture.h"
#include "gui/canvas.h"
#include "gui/windows.h"
#include "interp/workarea.h"
#include "interp/chart.h"
#include "platform/window.h"

namespace vendrika {
namespace {

using namespace fixture;

// Window 0 and the chart window hook; "scrnkalvirochart" when a test adds it.
class ChartWindows : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIchartreset();
    GUIinstallcharthook();
    Window m;
    m.type = 4;
    m.g = {0, 0, 0, 640, 480};
    ASSERT_NE(GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(m, {})), 0, nullptr), nullptr);
  }
  void TearDown() override {
    // The hook is a global pointer, so it is cleared here to keep it from outlasting this fixture.
    chartwindowhook = nullptr;
    GUIchartreset();
    Screens::TearDown();
  }
  void chartscreen(int32_t x, int32_t y) {
    Window c;
    c.type = 3;
    c.g = {0, x, y, 300, 200};
    mod->resource(kHeadScreens, "scrnkalvirochart", screen(c, {}));
  }
  // The desktop pixel at a point of a chart object.
  static uint32_t pixel(tControl* o, int x, int y) {
    // Object coordinates become client coordinates, then pwclienttoscreen rewrites sx and sy in
    // place for the row-by-row index. The mask drops the top byte, leaving 24 bits to compare with
    // the palette.
    int sx = o->left + x, sy = o->top + y;
    pwclienttoscreen(GUIhwnd(o->window), sx, sy);
    return desktoppixels()[sy * desktopwidth() + sx] & 0xFFFFFF;
  }
  // A chart of one horizontal line in a colour; its object.
  tControl* drawline(int32_t colour) {
    setmsg(0);
    std::unique_ptr<tChartCanvas> c(chartwindowhook());
    EXPECT_NE(c, nullptr);
    if (!c) return nullptr;
    // The line ends at (50, 20), so a smaller canvas would cut it off.
    EXPECT_GT(c->width, 50);
    EXPECT_GT(c->height, 20);
    EXPECT_GT(c->cellw, 0);
    c->pen(colour);
    c->moveto(10, 20);
    c->lineto(50, 20);
    EXPECT_TRUE(c->finish(true));
    ppump();
    return GUIlastchart();
  }
};

TEST_F(ChartWindows, MissingScreenGivesNoWindowAndItsMessage) {
  setmsg(0);
  EXPECT_EQ(chartwindowhook(), nullptr);
  EXPECT_EQ(curwork->msgno, kMsgNoChartScreen);
  EXPECT_EQ(GUIlastchart(), nullptr);
}

TEST_F(ChartWindows, EachChartGetsItsOwnWindowAndKeepsItsPicture) {
  chartscreen(20, 20);
  tControl* a = drawline(4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pixel(a, 30, 20), GUIpalette(4));
  EXPECT_NE(pixel(a, 30, 40), GUIpalette(4));
  // The first window spans x 20 to 320; starting at 340 keeps the second from covering its sampled
  // pixels.
  chartscreen(340, 200);
  tControl* b = drawline(2);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->window, b->window);
  EXPECT_EQ(pixel(b, 30, 20), GUIpalette(2));
  // Painted again, the first window draws its chart from the record.
  GUIbeginpaint(a->window);
  // Painting over the line first proves that the later match comes from the repaint, not from
  // leftover pixels.
  GUIfillrect(a->left, a->top, 100, 60, 10);
  GUIendpaint();
  ppump();
  EXPECT_NE(pixel(a, 30, 20), GUIpalette(4));
  GUIbeginpaint(a->window);
  GUIbroadcast(GUIwinobj(a->window), slPaint);
  GUIendpaint();
  ppump();
  EXPECT_EQ(pixel(a, 30, 20), GUIpalette(4));
}

TEST_F(ChartWindows, AFailedChartLeavesItsWindowEmpty) {
  chartscreen(20, 20);
  setmsg(0);
  std::unique_ptr<tChartCanvas> c(chartwindowhook());
  ASSERT_NE(c, nullptr);
  c->pen(4);
  c->moveto(10, 20);
  c->lineto(50, 20);
  // finish returns true here as well, so only the pixel check tells a failed chart from a good
  // one.
  EXPECT_TRUE(c->finish(false));
  ppump();
  tControl* o = GUIlastchart();
  ASSERT_NE(o, nullptr);
  EXPECT_NE(pixel(o, 30, 20), GUIpalette(4));
}

// A chart is output: the window a person works in stays active.
TEST_F(ChartWindows, AChartLeavesTheActiveWindowActive) {
  chartscreen(20, 20);
  int32_t before = wl.active;
  // With no active window, the later equality check would prove nothing.
  ASSERT_GE(before, 0) << "the main screen is active";
  tControl* a = drawline(4);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->window, before);
  EXPECT_EQ(wl.active, before);
  EXPECT_EQ(pixel(a, 30, 20), GUIpalette(4)) << "the chart is drawn all the same";
}

}  // namespace
}  // namespace vendrika
