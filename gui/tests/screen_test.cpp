/*
 * Feeds binary screen and control records to the screen builder and checks what comes out: record
 * lengths, patched bytes, child lists, positions and the builder's leftover state. Most tests add
 * a record to the module with mod->resource, build it with GUIscreenbuild and then read the window
 * tree; the first two call GUIctlcreate directly on arena bytes. Mock control classes take the
 * place of real ones and note what was built or called in mock::built and mock::log, so a test
 * clears the log before the step it measures. The build counters are shared state too.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "gui/actions.h"
#include "mockclass.h"

namespace vendrika {
namespace {

using namespace fixture;

class ScreenBuild : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    // Kinds 9 and 3, used by the screens below, are listed here. Kind 12 is not, which lets a test
    // place an item that yields no child.
    mock::install({1, 2, 3, 6, 7, 9});
  }
  void TearDown() override {
    mock::uninstall();
    Screens::TearDown();
  }
  std::vector<int32_t> childnumbers(tControl* o) {
    std::vector<int32_t> r;
    // Follows the sibling links from the first child, so the numbers come back in list order, and
    // an empty parent gives an empty vector.
    for (tControl* c = ctl(o->child); c; c = ctl(c->next)) r.push_back(c->number);
    return r;
  }
};

TEST_F(ScreenBuild, RecordLengthsByKind) {
  struct Case {
    const char* what;
    Bytes rec;
    int32_t expect;
  };
  // An item is one count byte, 6 bytes per override, then the body. For these kinds a byte in the
  // body gives the length of what follows it: here byte 16 says 5, so the body is 17 + 5 = 22
  // bytes although only 17 are written.
  Bytes k12 = body(12, {}, 17);
  k12[16] = 5;
  Bytes folders = body(5, {}, 40);
  folders[19] = 30;
  // The body is 40 + 10 = 50 bytes long by its byte 39, so the last 10 of the 60 written here must
  // not be counted.
  Bytes clist = body(15, {}, 60);
  clist[39] = 10;
  Bytes unknown = body(200, {}, 20);
  unknown[16] = 3;
  const Case cases[] = {
      {"label with two overrides", item(body(9, {}, 33), {{2, 3, var(1, 5)}, {2, 5, var(2, 6)}}), 46},
      {"kind 12 skipped by byte 16", item(k12, {{0, 11, var(1, 1)}}), 1 + 6 + 22},
      {"folders by byte 19", item(folders), 1 + 50},
      {"column list by byte 39", item(clist), 1 + 50},
      {"push button", item(body(3, {}, 44)), 45},
      {"unknown kind by byte 16", item(unknown), 1 + 20},
  };
  for (const Case& c : cases) {
    // Room behind, as in a module area.
    EXPECT_EQ(GUIctlcreate(arena(c.rec, 64), nullptr, 1, int32_t(c.rec.size()) + 64), c.expect) << c.what;
  }
  // The same records cut short are refused rather than read past.
  EXPECT_EQ(GUIctlcreate(arena(item(body(9, {}, 33))), nullptr, 1, 20), -1);
  // The folders item is 41 bytes and claims 51; with a limit of 40 it must fail.
  EXPECT_EQ(GUIctlcreate(arena(item(folders)), nullptr, 1, 40), -1);
}

TEST_F(ScreenBuild, OverridesPatchTheBodyWithinIts) {
  // After the kind byte come 16-bit words: flags at 1, then x, y, width and height at 3, 5, 7 and
  // 9. Each override names a type, a body offset and a variable.
  Bytes b = body(9, {0x0f, 1, 2, 3, 4}, 33);
  int32_t clear3 = var(10, -3), set3 = var(11, 3), wide = var(12, 0x01020304), byte = var(13, 0x1ff);
  // Type 4 with -3 clears bits 0 and 1 of the flags; with 3 on a cleared
  // word it sets them again; type 3 writes 4 bytes, type 0 the low byte.
  uint8_t* rec = arena(item(b, {{4, 1, clear3}, {3, 11, wide}, {0, 20, byte}}));
  build.skipped = 0;
  ASSERT_EQ(GUIctlcreate(rec, nullptr, 1, 1 + 18 + 33), 1 + 18 + 33);
  // One count byte and three overrides of 6 bytes put the body at 1 + 18 = 19. The values are
  // patched into the record itself, so they can be read back from rec after the call.
  const uint8_t* bd = rec + 19;
  EXPECT_EQ(geti16(bd + 1), 0x0c);
  EXPECT_EQ(geti32(bd + 11), 0x01020304);
  EXPECT_EQ(bd[20], 0xff);
  rec = arena(item(body(9, {0x0c}, 33), {{4, 1, set3}}));
  ASSERT_GT(GUIctlcreate(rec, nullptr, 1, 1 + 6 + 33), 0);
  EXPECT_EQ(geti16(rec + 7 + 1), 0x0f);
  EXPECT_EQ(build.skipped, 0);

  // An offset whose width runs past the body, and a reference to nothing,
  // are skipped; the rest of the record still builds.
  uint8_t* bad = arena(item(body(9, {}, 33), {{3, 30, wide}, {2, 3, 0}, {2, 5, var(14, 77)}}));
  ASSERT_EQ(GUIctlcreate(bad, nullptr, 1, 1 + 18 + 33), 1 + 18 + 33);
  EXPECT_EQ(build.skipped, 2);
  EXPECT_EQ(geti16(bad + 19 + 5), 77);
  EXPECT_EQ(bad[19 + 30] | bad[19 + 31] | bad[19 + 32], 0);
  EXPECT_EQ(mock::built.size(), 3u);
}

TEST_F(ScreenBuild, ControlsAreBuiltInOrderInsideTheClientArea) {
  Window w;
  w.g = {0, 20, 30, 300, 200};
  w.type = 1;  // a plain window without title bar
  w.frame = 2;  // border 1
  Bytes b1 = body(9, {0, 5, 6, 50, 20}, 33);
  // Byte 11 is the tab index. The first control gets 3 and the second 1, so focus cannot be
  // decided by build order alone.
  b1[11] = 3;
  Bytes b2 = body(3, {0, 10, 40, -10, 20}, 44);
  b2[11] = 1;
  // Sits between the two built controls: number 9 is found only if the builder steps over this
  // item by its exact length.
  Bytes skipped = body(12, {}, 17);
  uint32_t h = mod->resource(kHeadScreens, "one",
                             screen(w, {{7, item(b1)}, {8, item(skipped)}, {9, item(b2, {{2, 3, var(3, 12)}})}}));
  tScreen* s = GUIscreenbuild(h, 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(childnumbers(s), (std::vector<int32_t>{7, 9}));
  tControl* c1 = ctl(s->child);
  tControl* c2 = ctl(c1->next);
  EXPECT_EQ(s->ClientRect[0], s->left + 1);
  EXPECT_EQ(c1->left, s->ClientRect[0] + 5);
  EXPECT_EQ(c1->top, s->ClientRect[1] + 6);
  EXPECT_EQ(c2->left, s->ClientRect[0] + 12);  // the override moved it
  // Width -10: up to 10 pixels before the client area's right edge.
  EXPECT_EQ(c2->right, s->ClientRect[2] - 10);
  // The smaller tab index is the window's focus field.
  EXPECT_EQ(s->FocusField, ca(c2));
  EXPECT_EQ(build.depth, 0);
  EXPECT_EQ(build.layoutbusy, 1);
  EXPECT_EQ(mock::built, (std::vector<int32_t>{9, 3}));
}

TEST_F(ScreenBuild, ToolbarsTopBottomLeft) {
  Window tb;
  tb.type = 1;
  // A zero width means the toolbar takes the host's width, 400 here. The left toolbar has a zero
  // height instead and gets the rows that remain.
  tb.g = {0, 0, 0, 0, 24};
  Window lb = tb;
  lb.g = {0, 0, 0, 40, 0};
  Bytes mark = body(9, {}, 33);
  Bytes topmark = mark, botmark = mark, leftmark = mark;
  uint32_t top = mod->resource(kHeadScreens, "top", screen(tb, {{1, item(topmark)}}));
  uint32_t bottom = mod->resource(kHeadScreens, "bottom", screen(tb, {{2, item(botmark)}}));
  uint32_t left = mod->resource(kHeadScreens, "left", screen(lb, {{3, item(leftmark)}}));
  Window w;
  w.type = 1;
  w.g = {0, 0, 0, 400, 300};
  w.top = Module::field(top), w.bottom = Module::field(bottom), w.left = Module::field(left);
  tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, "framed", screen(w, {})), 0, nullptr);
  ASSERT_NE(s, nullptr);
  // Built top, bottom, left: the controls inside them show the order.
  tScreen* t = scr(s->TopToolbar);
  tScreen* b = scr(s->BottomToolbar);
  tScreen* l = scr(s->LeftToolbar);
  ASSERT_TRUE(t && b && l);
  EXPECT_EQ(t->top, 0);
  EXPECT_EQ(t->fullw, 400);
  EXPECT_EQ(b->bottom, 299);
  // Edges are inclusive: rows 276 to 299 make 24. The left toolbar therefore runs from 24 to 275.
  EXPECT_EQ(b->top, 300 - 24);
  // The left toolbar takes what top and bottom left over.
  EXPECT_EQ(l->top, 24);
  EXPECT_EQ(l->bottom, 300 - 24 - 1);
  EXPECT_EQ(l->fullw, 40);
  EXPECT_EQ(s->ClientRect[0], 40);
  EXPECT_EQ(mock::built.size(), 3u);
  EXPECT_EQ(ctl(t->child)->number, 1);
  EXPECT_EQ(ctl(b->child)->number, 2);
  EXPECT_EQ(ctl(l->child)->number, 3);
}

TEST_F(ScreenBuild, BodilessAndSelfNamingScreensLeaveTheBuildStateClean) {
  uint32_t none = mod->resource(kHeadScreens, "empty", {});
  // A failed build must also put depth and layoutbusy back to their resting values, 0 and 1, or
  // later builds would start as nested ones.
  EXPECT_EQ(GUIscreenbuild(none, 0, nullptr), nullptr);
  EXPECT_EQ(build.depth, 0);
  EXPECT_EQ(build.layoutbusy, 1);

  // "self" names itself as its top toolbar: its handle is known before its
  // record is written, as the handle of the next resource.
  Window w;
  w.type = 1;
  w.g = {0, 0, 0, 100, 100};
  uint32_t guess = mod->resource(kHeadScreens, "probe", screen(w, {}));
  (void)guess;
  // Adding to a copy leaves mod's own next position alone, so the real add below receives the same
  // handle. The ASSERT stops the test if that does not hold.
  Module probe = *mod;
  uint32_t self = probe.resource(kHeadScreens, "self", screen(w, {}));
  Window ws = w;
  ws.top = Module::field(self);
  ASSERT_EQ(mod->resource(kHeadScreens, "self", screen(ws, {})), self);
  setmsg(0);
  tScreen* s = GUIscreenbuild(self, 0, nullptr);
  ASSERT_NE(s, nullptr);
  int32_t nested = 0;
  // The outermost screen uses one level of the limit, so kMaxBuildDepth screens give one link
  // fewer. The refused level reports once, hence the single dialog.
  for (tScreen* t = s; t && t->TopToolbar; t = scr(t->TopToolbar)) ++nested;
  EXPECT_EQ(nested, kMaxBuildDepth - 1);
  EXPECT_EQ(msg(), kMsgScreenDepth);
  EXPECT_EQ(dialoglog().size(), 1u);
  EXPECT_EQ(build.depth, 0);
  EXPECT_EQ(build.layoutbusy, 1);
  // Later builds are outermost again.
  EXPECT_NE(GUIscreenbuild(guess, 0, nullptr), nullptr);
  EXPECT_EQ(build.depth, 0);
}

TEST_F(ScreenBuild, ControlCountPastTheRecordStopsAtTheRecordsEnd) {
  Window w;
  w.type = 1;
  Bytes rec = screen(w, {{1, item(body(9, {}, 33))}, {2, item(body(9, {}, 33))}});
  rec[1 + 48] = 40;  // the count claims 40 controls
  build.skipped = 0;
  tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, "liar", rec), 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(childnumbers(s), (std::vector<int32_t>{1, 2}));
  // The 38 claimed controls that do not exist count as one skip, because the loop ends at the
  // first one past the record.
  EXPECT_EQ(build.skipped, 1);
}

TEST_F(ScreenBuild, OnOpenActionRunsOnceFromTheLoop) {
  // Only the action under event 2 belongs to opening; the one under event 3 must stay out of the
  // log.
  int32_t when = mod->actions(When{}.on(2, acttext(7, "hi")).on(3, act(8)).end());
  Window w;
  w.type = 1;
  w.when = when;
  uint32_t h = mod->resource(kHeadScreens, "opener", screen(w, {}));
  ASSERT_NE(GUIscreenbuild(h, 0, nullptr), nullptr);
  // Building only queues the action. It runs at GUIrunonopen, and the second call finds nothing
  // left to run.
  EXPECT_TRUE(fake::log.empty());
  EXPECT_EQ(sessions.pendingevent, 0);
  GUIrunonopen();
  EXPECT_EQ(fake::log, (std::vector<std::string>{"0:hi"}));
  GUIrunonopen();
  EXPECT_EQ(fake::log.size(), 1u);
}

TEST_F(ScreenBuild, LinkPlacesDockedObjectsAndConsumesTheLayout) {
  Window w;
  w.type = 1;
  tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, "dock", screen(w, {})), 0, nullptr);
  ASSERT_NE(s, nullptr);
  int32_t before[4];
  // Docking shrinks ClientRect in place, so the checks below need a copy of the old rectangle.
  std::memcpy(before, s->ClientRect, sizeof before);
  tControl* right = mock::object(s, 1, 0, 0, 30, 0, 0, kDockRight);
  EXPECT_EQ(right->right, before[2]);
  EXPECT_EQ(right->fullh, before[3] - before[1] + 1);  // height 0: to the bottom
  EXPECT_EQ(s->ClientRect[2], before[2] - 30);
  tControl* free = mock::object(s, 2, 5, 5, 10, 10, 0, kPlaceFree);
  EXPECT_EQ(free->left, 5);  // not placed in the layout area
  // The free object is missing here: only the docked one was linked into the child list.
  EXPECT_EQ(childnumbers(s), (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(ScreenBuild, RefreshBuildsBoundControlsAgainInTheirPlace) {
  Window w;
  w.type = 4;
  w.g = {0, 0, 0, 400, 300};
  int32_t x = var(20, 30), other = var(21, 0);
  uint32_t h = mod->resource(kHeadScreens, "bound",
                             screen(w, {{1, item(body(9, {0, 5, 5, 20, 10}, 33))},
                                        {2, item(body(9, {0, 0, 40, 20, 10}, 33), {{2, 3, x}})},
                                        {3, item(body(9, {0, 5, 80, 20, 10}, 33))}}));
  tScreen* s = GUIscreenbuild(h, 0, nullptr);
  ASSERT_NE(s, nullptr);
  tControl* old = ctl(ctl(s->child)->next);
  ASSERT_EQ(old->left, s->ClientRect[0] + 30);
  // Changes variable 20 behind the control's back; the control moves when a refresh names that
  // variable.
  builtinwords()[20] = 60;
  mock::log.clear();
  // A frame naming another variable rebuilds nothing.
  uint32_t* frame = static_cast<uint32_t*>(getmem(12));
  frame[0] = 1, frame[1] = uint32_t(other);
  EXPECT_EQ(GUIrefreshvars(rtaddr(frame)), rtaddr(frame) + 8);
  EXPECT_TRUE(mock::log.empty());
  frame[0] = 2, frame[2] = uint32_t(x);
  EXPECT_EQ(GUIrefreshvars(rtaddr(frame)), rtaddr(frame) + 12);
  EXPECT_EQ(mock::log, (std::vector<std::string>{"2:23"}));
  // The rebuilt control must take its old place in the list rather than go to the end, as list
  // order is build order.
  EXPECT_EQ(childnumbers(s), (std::vector<int32_t>{1, 2, 3}));
  // Looked up again through the list, since old points to the control from before the rebuild.
  tControl* again = ctl(ctl(s->child)->next);
  EXPECT_EQ(again->left, s->ClientRect[0] + 60);
  freemem(frame);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(ScreenBuild, DeepTreesAreWalkedAndDestroyedWhole) {
  Window w;
  w.type = 4;
  w.g = {0, 0, 0, 400, 300};
  tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, "deep", screen(w, {})), 0, nullptr);
  ASSERT_NE(s, nullptr);
  // Groups nested 40 deep, each holding one leaf beside the next group.
  tControl* parent = s;
  for (int32_t d = 1; d <= 40; ++d) {
    mock::object(parent, 1000 + d, 0, 0, 10, 10);
    tScreen* g = GUImakesubwindow(parent, 0, 0, -1, -1, 1);
    ASSERT_NE(g, nullptr);
    parent = g;
  }
  int32_t leaves = 0;
  // The walk returns only objects without children, so the 39 outer groups are passed through but
  // not counted.
  for (tControl* o = GUIwalkobj(nullptr); o; o = GUIwalkobj(o)) ++leaves;
  EXPECT_EQ(leaves, 41);  // the 40 mock leaves and the innermost group
  mock::log.clear();
  GUIdestroytree(s, true, true);
  // One entry for each mock leaf; the groups are not mock objects and add none. s is still read
  // afterwards, so this call has to empty it but leave it in place.
  EXPECT_EQ(mock::log.size(), 40u);
  EXPECT_EQ(s->child, 0u);
}

TEST_F(ScreenBuild, MakeFramePutsAControlInsideAFramedPanel) {
  Window w;
  w.type = 4;
  w.g = {0, 0, 0, 400, 300};
  tScreen* s = GUIscreenbuild(mod->resource(kHeadScreens, "framed", screen(w, {})), 0, nullptr);
  ASSERT_NE(s, nullptr);
  tControl* c = static_cast<tControl*>(getmem(sizeof(tControl)));
  GUIctlinit(c, 0);
  c->ControlJump = GUIregisterclass(&mock::table());
  c->x = 10, c->y = 20, c->width = 100, c->height = 50, c->framestyle = 3;
  tScreen* panel = GUImakeframe(c, s, 9);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->left, s->ClientRect[0] + 10);
  EXPECT_EQ(panel->fullw, 100);
  EXPECT_EQ(panel->framestyle, 3);
  EXPECT_EQ(c->parent, ca(panel));
  // The panel takes over the control's position, size and frame style 3. The control drops to
  // style 1 and shrinks by 4 pixels on each side, from 100 to 92 wide.
  EXPECT_EQ(c->framestyle, 1);
  EXPECT_EQ(c->fullw, 100 - 2 * 4);
  EXPECT_EQ(c->left, panel->left + 4);
}

}  // namespace
}  // namespace vendrika
