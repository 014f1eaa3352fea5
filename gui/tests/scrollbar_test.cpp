// Scroll bars: arrow and track repeat on the virtual clock, the thumb drag
// with its tolerance band, the notify function, degenerate page and range,
// and their pictures.
#include <gtest/gtest.h>

#include "fixture.h"
#include "gui/canvas.h"
#include "gui/scrollbar.h"
#include "platform/backend.h"
#include "platform/tests/golden.h"

namespace vendrika {
namespace {

using namespace fixture;

int32_t notified = 0;
int32_t notifyanswer = 0;
int32_t countnotify(tScrollBar* b) {
  ++notified;
  return b->notifyanswer = notifyanswer;
}

class Bars : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    mod->resource(kHeadPictures, "uparrow", picture(8, 6, 1));
    mod->resource(kHeadPictures, "dnarrow", picture(8, 6, 1));
    mod->resource(kHeadPictures, "lfarrow", picture(6, 8, 1));
    mod->resource(kHeadPictures, "rgarrow", picture(6, 8, 1));
    Window w;
    w.type = 6, w.back = 10, w.g = {0, 0, 0, 400, 300};
    win = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, {})), 0, nullptr);
    ASSERT_NE(win, nullptr);
    notified = 0, notifyanswer = 0;
    notify = GUInotifyfunction(countnotify);
  }
  tScrollBar* vbar(int32_t h, int32_t page, int32_t range) {
    return GUImakevsbar(win, 100, 20, 16, h, 1, page, range, notify);
  }
  tScrollBar* hbar(int32_t w, int32_t page, int32_t range) {
    return GUImakehsbar(win, 150, 20, w, 16, 1, page, range, notify);
  }
  // A point along the bar (the along coordinate p), in its middle across.
  int32_t at(tScrollBar* b, int32_t p, int32_t event, int32_t off = 0) {
    if (b->type == 12) wndwords.pointerx = b->left + 8 + off, wndwords.pointery = p;
    else wndwords.pointerx = p, wndwords.pointery = b->top + 8 + off;
    return GUIinputevent(0, event);
  }
  void tick(int32_t ms) {
    clockadvance(uint64_t(ms));
    ppump();
  }
  tScreen* win = nullptr;
  int32_t notify = 0;
};

TEST_F(Bars, ArrowRepeatsAfter200msThenEvery50msAndPausesOffTheArrow) {
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    tScrollBar* b = vertical ? vbar(200, 10, 100) : hbar(200, 10, 100);
    int32_t end = vertical ? b->bottom - 2 : b->right - 2;
    at(b, end, evLeftDown);
    EXPECT_EQ(b->value, 2);
    EXPECT_EQ(notified, 1);
    tick(199);
    EXPECT_EQ(b->value, 2);
    tick(1);
    EXPECT_EQ(b->value, 3);
    tick(50);
    EXPECT_EQ(b->value, 4);
    // Off the arrow the repeat pauses; back on it steps at once and goes on.
    at(b, end - 60, evMove);
    tick(200);
    EXPECT_EQ(b->value, 4);
    at(b, end, evMove);
    EXPECT_EQ(b->value, 5);
    tick(50);
    EXPECT_EQ(b->value, 6);
    at(b, end, evLeftUp);
    EXPECT_EQ(fw.tracking, 0u);
    tick(500);
    EXPECT_EQ(b->value, 6);
    notified = 0;
  }
}

TEST_F(Bars, NotifyAnsweringMinusOneStopsTheRepeat) {
  tScrollBar* b = vbar(200, 10, 100);
  notifyanswer = -1;
  at(b, b->bottom - 2, evLeftDown);
  tick(1000);
  EXPECT_EQ(b->value, 2);
  at(b, b->bottom - 2, evLeftUp);
  // The track steps by the page.
  notifyanswer = 0;
  at(b, b->bottom - 30, evLeftDown);
  at(b, b->bottom - 30, evLeftUp);
  EXPECT_EQ(b->value, 12);
}

TEST_F(Bars, ThumbSizesAndDegenerateRanges) {
  const struct {
    int32_t length, page, range, thumb, value;
  } cases[] = {
      {200, 10, 100, 16, 1},   // a tenth of the 168-pixel track
      {200, 50, 50, 168, 1},   // page = range: the whole track
      {200, 80, 50, 168, 1},   // page beyond the range
      {40, 1, 1000, 8, 1},     // a short bar keeps 8 pixels
      {200, 0, 0, 168, 1},     // both below 1 become 1
  };
  for (const auto& c : cases) {
    tScrollBar* b = vbar(c.length, c.page, c.range);
    EXPECT_EQ(b->thumblen, c.thumb) << c.length << " " << c.page << " " << c.range;
    EXPECT_EQ(b->value, c.value);
    EXPECT_GE(b->ppv, 0.0f);
  }
  // Page = range: stepping and dragging keep the value at 1.
  tScrollBar* b = vbar(200, 50, 50);
  EXPECT_EQ(b->ppv, 0.0f);
  at(b, b->bottom - 2, evLeftDown);
  at(b, b->bottom - 2, evLeftUp);
  EXPECT_EQ(b->value, 1);
  at(b, b->thumbpos + 5, evLeftDown);
  at(b, b->thumbpos + 60, evMove);
  at(b, b->thumbpos + 60, evLeftUp);
  EXPECT_EQ(b->value, 1);
}

TEST_F(Bars, ThumbDraggedFarAwayGoesBackAndJumpsToThePointerOnReturn) {
  tScrollBar* b = vbar(200, 10, 100);
  int32_t start = b->thumbpos;
  at(b, start + 4, evLeftDown);
  at(b, start + 24, evMove);
  EXPECT_EQ(b->thumbpos, start + 20);
  EXPECT_GT(b->value, 1);
  // Across the band (more than the bar's breadth to the side): back.
  at(b, start + 24, evMove, 40);
  EXPECT_EQ(b->thumbpos, start);
  EXPECT_EQ(b->value, 1);
  // Back inside the band: the thumb jumps to the pointer.
  at(b, start + 80, evMove);
  EXPECT_EQ(b->thumbpos, start + 80);
  // Dragged to the end: the last value.
  at(b, b->bottom + 10, evMove);
  EXPECT_EQ(b->value, 91);
  at(b, b->bottom + 10, evLeftUp);
  EXPECT_EQ(b->part, 1);
}

TEST_F(Bars, Pictures) {
  const int32_t values[3] = {1, 45, 91};
  for (int32_t i = 0; i < 3; ++i) {
    tScrollBar* v = GUImakevsbar(win, 20 + 30 * i, 20, 16, 200, 1, 10, 100, 0);
    v->value = values[i];
    tScrollBar* h = GUImakehsbar(win, 120, 20 + 30 * i, 200, 16, 1, 10, 100, 0);
    h->value = values[i];
  }
  tScrollBar* pv = GUImakevsbar(win, 20, 240, 16, 50, 1, 10, 100, 0);
  tScrollBar* ph = GUImakehsbar(win, 120, 240, 200, 16, 1, 10, 100, 0);
  GUIwinredraw(0);
  wndwords.pointerx = pv->left + 8, wndwords.pointery = pv->top + 2;
  GUIinputevent(0, evLeftDown);
  GUIinputevent(0, evLeftUp);
  pv->arrow1state = 2;
  wndwords.pointerx = ph->right - 2, wndwords.pointery = ph->top + 8;
  ph->arrow2state = 2;
  GUIwinredraw(0);
  ppump();
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/scrollbars.png",
                                      "scrollbars_actual.png");
}

}  // namespace
}  // namespace vendrika
