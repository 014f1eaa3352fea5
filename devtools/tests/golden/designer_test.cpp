// The screen designer's frame: the design screen and the project manager
// found by name, the canvas with its grid drawn on the framebuffer, its
// slots, and the opened designer compared with a checked-in image
// (VENDRIKA_UPDATE_GOLDEN=1 rewrites it).
#include "devtools/designer.h"

#include <gtest/gtest.h>

#include "gui/actions.h"
#include "gui/tests/fixture.h"
#include "interp/workarea.h"
#include "platform/font.h"
#include "platform/tests/golden.h"

namespace vendrika {
namespace {

using namespace fixture;

constexpr uint32_t kSilverRgb = 0xC0C0C0, kGreyRgb = 0x808080;

class Designer : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    steps(8, 8);
    Window m;
    m.type = 6;
    m.back = 13;
    m.g = {0, 0, 0, 640, 480};
    desk = GUIscreenbuild(mod->resource(kHeadScreens, "desk", screen(m, {})), 0, nullptr);
    ASSERT_NE(desk, nullptr);
    work().msgno = 0;
  }
  static tWorkState& work() { return *curwork; }
  // The look's grid steps: the first two bytes of the current look.
  void steps(int32_t sx, int32_t sy) {
    Bytes b = look(18, {});
    b[0] = uint8_t(sx), b[1] = uint8_t(sy);
    mod->resource(kHeadPrefs, "windowsnt", b);
    GUIsetlook(0);
  }
  // A screen resource of the program: a window with a caption.
  void screennamed(const char* name, const char* caption, Geom g) {
    Window w;
    w.type = 5;
    w.g = g;
    w.caption = mod->name(caption);
    mod->resource(kHeadScreens, name, screen(w, {}));
  }
  void designscreen() { screennamed("scrnkalvirodesign", "Design", {0, 20, 20, 400, 300}); }
  void projectmanager() { screennamed("scrnprojectmanager", "Project", {0, 300, 40, 200, 160}); }
  static int32_t windows() {
    int32_t n = 0;
    for (int32_t w = 0; w < 100; ++w) n += GUIwinobj(w) ? 1 : 0;
    return n;
  }
  static uint32_t px(int x, int y) { return desktoppixels()[y * desktopwidth() + x] & 0xFFFFFF; }
  tScreen* desk = nullptr;
};

TEST_F(Designer, OpensOnlyWhatTheProgramProvides) {
  // Neither screen: nothing opens.
  const int32_t before = windows();
  EXPECT_EQ(opendesigner(), 0u);
  EXPECT_EQ(work().msgno, kMsgNoDesignScreen);
  EXPECT_EQ(windows(), before);

  // The design screen alone stays open with its canvas filling it.
  designscreen();
  work().msgno = 0;
  EXPECT_EQ(opendesigner(), 0u);
  EXPECT_EQ(work().msgno, kMsgNoProjectScreen);
  EXPECT_EQ(windows(), before + 1);
  tDesignCanvas* c = designcanvas();
  ASSERT_NE(c, nullptr);
  tScreen* ds = scr(c->DesignScreen);
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(ctl(c->parent), ds);
  EXPECT_EQ(c->DesignActive, 1);
  EXPECT_EQ(c->left, ds->ClientRect[0]);
  EXPECT_EQ(c->top, ds->ClientRect[1]);
  EXPECT_EQ(c->right, ds->ClientRect[2]);
  EXPECT_EQ(c->bottom, ds->ClientRect[3]);

  // Both: the project manager opens inside the design screen and is the result.
  projectmanager();
  work().msgno = 0;
  const uint32_t pm = opendesigner();
  ASSERT_NE(pm, 0u);
  EXPECT_EQ(work().msgno, 0);
  EXPECT_EQ(scr(pm)->ParentWin, scr(designcanvas()->DesignScreen)->window);
  EXPECT_NE(designcanvas(), c);  // opening again makes a new current canvas
  EXPECT_EQ(windows(), before + 3);
}

// A screen-like object whose client rectangle is given, and a canvas on it.
struct Fake {
  tScreen* s;
  tDesignCanvas* c;
  Fake(int32_t l, int32_t t, int32_t r, int32_t b) {
    s = static_cast<tScreen*>(getmem(sizeof(tScreen)));
    *s = tScreen{};
    s->type = kTypeGroup;
    s->ClientRect[0] = l, s->ClientRect[1] = t, s->ClientRect[2] = r, s->ClientRect[3] = b;
    c = static_cast<tDesignCanvas*>(getmem(sizeof(tDesignCanvas)));
    *c = tDesignCanvas{};
    c->DesignScreen = ca(s);
    c->DesignActive = 1;
  }
  ~Fake() {
    freemem(c);
    freemem(s);
  }
};

// Grey lines every step from the client rectangle's left and top, silver
// where they cross; a step of 0 draws no lines in its direction (and the
// paint returns), the rows then drawn whole.
TEST_F(Designer, GridLinesWithSilverCrossings) {
  struct Case {
    int32_t sx, sy, right, bottom;
  } cases[] = {{8, 8, 100, 50}, {0, 8, 40, 20}, {8, 0, 40, 20}, {0, 0, 40, 20}};
  for (const Case& k : cases) {
    steps(k.sx, k.sy);
    GUIbeginpaint(0);
    GUIfillrectabs(0, 0, 200, 100, 13);
    Fake f(0, 0, k.right, k.bottom);
    EXPECT_EQ(GUIdesignpaint(f.c), 0);
    GUIendpaint();
    for (int y = 0; y <= k.bottom; ++y)
      for (int x = 0; x <= k.right; ++x) {
        // A vertical line ends short of the bottom row.
        const bool col = k.sx && x > 0 && x % k.sx == 0 && y < k.bottom, row = k.sy && y > 0 && y % k.sy == 0;
        const uint32_t want = col != row ? kGreyRgb : kSilverRgb;
        ASSERT_EQ(px(x, y), want) << k.sx << " " << k.sy << " at " << x << "," << y;
      }
    // Nothing drawn past the client rectangle.
    EXPECT_EQ(px(k.right + 1, 8), 0x00FF00u) << k.sx << " " << k.sy;
    EXPECT_EQ(px(8, k.bottom + 1), 0x00FF00u) << k.sx << " " << k.sy;
  }
}

TEST_F(Designer, SlotsTakeClicksAndTimerAndTrackInsideTheDesignArea) {
  Fake f(10, 10, 60, 40);
  for (int32_t slot : {slLeftDown, slTrackLeftDown, slTrackLeftUp, slTrackLeftDouble, slTimer}) {
    f.c->ControlJump = 0;
    EXPECT_EQ(GUIslot(f.c, slot), -1);  // no class yet
  }
  // The class comes with opening; take it from a real canvas.
  designscreen();
  opendesigner();
  ASSERT_NE(designcanvas(), nullptr);
  f.c->ControlJump = designcanvas()->ControlJump;
  for (int32_t slot : {slLeftDown, slTrackLeftDown, slTrackLeftUp, slTrackLeftDouble, slTimer, slDestroy})
    EXPECT_EQ(GUIslot(f.c, slot), 0) << slot;
  EXPECT_FALSE(GUIhasslot(f.c, slRightDown));
  struct Case {
    int32_t x, y, active, want;
  } cases[] = {
      {10, 10, 1, 0}, {60, 40, 1, 0}, {35, 25, 1, 0},  // edges are inside
      {9, 25, 1, -1}, {61, 25, 1, -1}, {35, 41, 1, -1}, {35, 9, 1, -1},
      {35, 25, 0, -1},  // tracking only while active
  };
  for (const Case& k : cases) {
    wndwords.pointerx = k.x, wndwords.pointery = k.y;
    f.c->DesignActive = k.active;
    EXPECT_EQ(GUIslot(f.c, slTrackMove), k.want) << k.x << "," << k.y << " active " << k.active;
  }
}

TEST_F(Designer, OpenedDesignerMatchesItsImage) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
  designscreen();
  projectmanager();
  ASSERT_NE(opendesigner(), 0u);
  for (int32_t n = 0; n < 100; ++n)
    if (GUIwinobj(n)) GUIwinredraw(n);
  ppump();
  vendrika::testing::ExpectDesktopMatchesGolden(VENDRIKA_SOURCE_DIR "/devtools/tests/golden/designer.png",
                                                "designer_actual.png", 500);
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
}

}  // namespace
}  // namespace vendrika
