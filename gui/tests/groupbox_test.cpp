// The group box's place and picture, and message hooks offered user-range
// window messages.
#include <gtest/gtest.h>

#include "fakeloop.h"
#include "fixture.h"
#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/tests/golden.h"

namespace vendrika {
namespace {

using namespace fixture;
using Log = std::vector<std::string>;

// caption is the number mod->caption gave, or 0 for a box without one, and is stored in 16 bits;
// frame is the frame style.
Bytes groupbox(Geom g, int32_t caption, int32_t frame = 9) {
  Bytes b = body(8, g, 31);
  b[11] = 1, b[12] = uint8_t(frame), b[17] = 1;
  put16(b, 14, caption);
  return b;
}

// The record starts the hook off with the parameters 11 and 12, which stay until its own message
// brings others. A when of 0 gives the hook no actions.
Bytes msghook(uint32_t msg, int32_t when) {
  Bytes b = body(21, {}, 17);
  put32(b, 3, int32_t(msg)), put32(b, 7, 11), put32(b, 11, 12);
  put16(b, 15, when);
  return b;
}

// Builds a window from whatever items a test hands over. The constructors must be installed before
// build and are cleared again in TearDown, so they last for one test.
class Holders : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    GUIwirecallouts();
    GUIcontrolsinstall();
  }
  void TearDown() override {
    for (int32_t k = 1; k <= kItemKinds; ++k) GUIsetconstructor(k, nullptr);
    Screens::TearDown();
  }
  tScreen* build(const std::vector<std::pair<int32_t, Bytes>>& c) {
    Window w;
    w.type = 6, w.back = 10, w.g = {0, 0, 0, 400, 300};
    tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, c)), 0, nullptr);
    EXPECT_NE(s, nullptr);
    return s;
  }
};

TEST_F(Holders, GroupBoxFramesFromItsDeclaredTopAndLetsPressesThrough) {
  Choice r;
  r.g = {0, 20, 120, 100, 18}, r.ref = var(20, 0), r.checked = 10;
  tScreen* s = build({{1, item(groupbox({0, 10, 100, 200, 80}, mod->caption("Pages to search")))},
                      {2, item(radiobutton(r))}});
  tControl* g = ctl(s->child);
  ASSERT_NE(g, nullptr);
  // The object starts 6 pixels above the declared top and is as much taller, 80 + 6 = 86, so its
  // bottom stays where the record puts it.
  EXPECT_EQ(g->top + 6, s->ClientRect[1] + 100);
  EXPECT_EQ(g->height, 86);
  // A press inside the box reaches the radio button it frames.
  wndwords.pointerx = ctl(g->next)->left + 2, wndwords.pointery = ctl(g->next)->top + 2;
  EXPECT_EQ(GUIhitwin(0), ctl(g->next));
}

TEST_F(Holders, MessageHookAnswersOnlyItsMessageAndKeepsItsParameters) {
  int32_t a = mod->actions(When{}.on(1, acttext(7, "a")).end());
  int32_t b = mod->actions(When{}.on(1, acttext(7, "b")).end());
  // The third hook has no actions, so 0x0402 is expected to log nothing although a hook exists for
  // it; 0x0403 in the table below belongs to no hook at all.
  tScreen* s = build({{1, item(msghook(0x0401, a))}, {2, item(msghook(0x8001, b))}, {3, item(msghook(0x0402, 0))}});
  tControl* h = ctl(s->child);
  EXPECT_EQ(GUIhookwparam(h), 11u);
  const struct {
    uint32_t msg;
    Log log;
  } cases[] = {{0x0401, {"0:a"}}, {0x0403, {}}, {0x8001, {"0:b"}}, {0x0402, {}}};
  for (const auto& c : cases) {
    // Cleared for each message, so an entry left by the one before cannot pass for an answer to
    // this one.
    fake::log.clear();
    ppost(GUIhwnd(0), c.msg, 7, -9);
    ppump();
    EXPECT_EQ(fake::log, c.log) << std::hex << c.msg;
  }
  // Only the hook for 0x0401 took that message's parameters.
  EXPECT_EQ(GUIhookmsg(h), 0x0401u);
  EXPECT_EQ(GUIhookwparam(h), 7u);
  EXPECT_EQ(GUIhooklparam(h), -9);
  ppost(GUIhwnd(0), 0x0402, 1, 2);
  ppump();
  // The 1 and 2 sent with 0x0402 are not for h, which answers 0x0401 and so still holds the 7 from
  // the loop.
  EXPECT_EQ(GUIhookwparam(h), 7u);
  // A hook is never hit by the pointer.
  wndwords.pointerx = wndwords.pointery = 5;
  EXPECT_EQ(GUIhitwin(0), s);
}

TEST_F(Holders, GroupBoxPicture) {
  pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  if (!pfontcreate("Arial", 14, 700, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
  // The two boxes differ in both respects: the first has a caption and the default frame 9, the
  // second has no caption and frame 2.
  build({{1, item(groupbox({0, 20, 100, 220, 90}, mod->caption("Pages to search", 1)))},
         {2, item(groupbox({0, 260, 100, 120, 90}, 0, 2))}});
  GUIwinredraw(0);
  ppump();
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/groupbox.png",
                                      "groupbox_actual.png");
  pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
}

}  // namespace
}  // namespace vendrika
