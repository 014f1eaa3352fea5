#include <gtest/gtest.h>

#include "compiler/lexer.h"
#include "fixture.h"
#include "gui/actions.h"

namespace vendrika {
namespace {

using namespace fixture;

using Actions = Screens;

TEST_F(Actions, FindsTheEventPastActionsOfEveryLength) {
  int32_t p = mod->actions(When{}.on(1, acttext(7, "abc")).on(4, act(2)).end());
  EXPECT_EQ(GUIfindevent(p, 0, 4), p + 8);
  EXPECT_EQ(GUIfindevent(p, 0, 1), p + 1);
  EXPECT_EQ(GUIfindevent(p, 0, 5), 0);
  // Every defined length is skipped to the next clause.
  When w;
  for (const Bytes& a : {act16(0, 9), act(1), act32(3, 9), acttext(4, "xy"), act(5), act(6), act(8), act(9),
                         act16(10, 4), act(12), act(23), Bytes{24, 0, 0}, Bytes{25, 0, 0, 0, 0}, Bytes{26, 0},
                         Bytes{27, 0}, Bytes{28, 0, 0, 0}})
    w.on(1, a);
  int32_t q = mod->actions(w.on(5, act(8)).end());
  int32_t help = GUIfindevent(q, 0, 5);
  ASSERT_GT(help, 0);
  EXPECT_EQ(rtptr<uint8_t>(modulestate().level[0].actions)[help], 8);
}

TEST_F(Actions, AnUnknownKindEndsTheList) {
  // Kind 11 has no length: the bytes after it must not be read as clauses.
  int32_t p = mod->actions(When{}.on(1, Bytes{11, 4, 2}).on(4, act(2)).end());
  EXPECT_EQ(GUIskipaction(p + 1, 0), 0);
  EXPECT_EQ(GUIfindevent(p, 0, 4), 0);
  EXPECT_EQ(GUIfindevent(p, 0, 1), p + 1);
  // A text action whose length runs past the area is no action either.
  int32_t size = modulestate().level[0].actionsize;
  rtptr<uint8_t>(modulestate().level[0].actions)[size - 2] = 7;
  rtptr<uint8_t>(modulestate().level[0].actions)[size - 1] = 200;
  EXPECT_EQ(GUIskipaction(size - 2, 0), 0);
  EXPECT_EQ(GUIrunaction(size - 2, 0), 0);
  EXPECT_EQ(GUIfindevent(size + 10, 0, 1), 0);
}

TEST_F(Actions, RunsEachKind) {
  // 7 types a command line; 3 types the procedure's name.
  int32_t p = mod->actions(acttext(7, "write 1"));
  EXPECT_EQ(GUIrunaction(p, 0), p + 10);
  int32_t index = 40;
  rtptr<int32_t>(modulestate().level[0].dictbase)[index - 1] = int32_t(namecode("greet", 5));
  p = mod->actions(act32(3, index));
  EXPECT_EQ(GUIrunaction(p, 0), p + 5);
  EXPECT_EQ(fake::log, (std::vector<std::string>{"0:write 1", "0:GREET"}));
  // At a level that is neither the session's nor 0 nothing runs.
  EXPECT_EQ(GUIrunaction(p, 2), 0);
  // 10 with an event code delivers it.
  fake::events.clear();
  p = mod->actions(act16(10, 4352));
  EXPECT_EQ(GUIrunaction(p, 0), p + 3);
  EXPECT_EQ(fake::events, (std::vector<int32_t>{4352}));
  // 8 does nothing; 2 posts quit and answers 0.
  p = mod->actions(act(8));
  EXPECT_EQ(GUIrunaction(p, 0), p + 1);
  EXPECT_TRUE(ppump());
  p = mod->actions(act(2));
  EXPECT_EQ(GUIrunaction(p, 0), 0);
  EXPECT_FALSE(ppump());
}

TEST_F(Actions, LookSwitchAndNoLook) {
  uint32_t nt = mod->resource(kHeadPrefs, "windowsnt", look(18, {}));
  uint32_t n95 = mod->resource(kHeadPrefs, "windows95", look(20, {}));
  mod->resource(kHeadPrefs, "windows98", {});
  // No look: every field reads 0 and no glyph is followed.
  EXPECT_EQ(GUIlookbyte(49), 0);
  EXPECT_EQ(GUIlookglyph(30), 0u);
  int32_t p = mod->actions(act16(10, 1));
  EXPECT_EQ(GUIrunaction(p, 0), p + 3);
  EXPECT_EQ(startup.looktable, resaddr(kHeadPrefs, n95));
  EXPECT_EQ(GUIlookbyte(49), 20);
  GUIsetlook(0);
  EXPECT_EQ(startup.looktable, resaddr(kHeadPrefs, nt));
  GUIsetlook(7);
  EXPECT_EQ(startup.looktable, resaddr(kHeadPrefs, nt));
}

TEST_F(Actions, GlyphWordsNamePictures) {
  uint32_t pic = mod->resource(kHeadPictures, "close", picture(12, 10, 1));
  mod->resource(kHeadPrefs, "windowsnt", look(18, {{30, pic}}));
  GUIsetlook(0);
  const uint8_t* g = rtptr<uint8_t>(GUIlookglyph(30));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(geti16(g), 12);
  EXPECT_EQ(GUIlookglyph(26), 0u);
}

}  // namespace
}  // namespace vendrika
