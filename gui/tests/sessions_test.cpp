#include <gtest/gtest.h>

#include <cstring>

#include "compiler/lexer.h"
#include "fakeloop.h"
#include "gui/sessions.h"
#include "interp/runprog.h"
#include "interp/writetext.h"
#include "platform/clock.h"
#include "platform/queue.h"
#include "runtime/outline.h"
#include "store/store.h"

namespace vendrika {
namespace {

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    sessionsreset();
    sessionscreen = tSessionScreenHooks{};
    fake::install();
    sessions.dictunits = sessions.codeunits = sessions.dataunits = 10;
    ASSERT_EQ(sessioncreate(&sessions.main, kSessionAreaBytes, kSessionNameWords, kSessionActionBytes), 0);
    sessionswitch(&sessions.main);
    activeconsole().ttyquiet = 1;
  }
  void TearDown() override {
    for (int32_t i = 0; i < sessions.count; ++i)
      if (sessions.table[i]) sessionclose(sessions.table[i]);
    sessionswitch(&sessions.main);
    sessionfree();
    sessionsreset();
    cmdloophooks = tCmdLoopHooks{};
  }
  // Opens a hidden session with its own state; it stays current.
  tSession* open(uint32_t id) {
    setmsg(0);
    sessionopen(id, 1);
    EXPECT_EQ(msg(), 0);
    return sessions.current;
  }
};

TEST_F(Sessions, NewSessionStartsWithEmptyAreas) {
  tStateSet& st = *sessions.main.state;
  EXPECT_EQ(geti16(st.areas.bytes()), 68);
  for (int i = 2; i < 68; ++i) ASSERT_EQ(st.areas.bytes()[i], 0) << i;
  EXPECT_EQ(st.areas.nametable()[0], 2);
  EXPECT_EQ(st.areas.nametable()[1], 0);
  EXPECT_EQ(getu16(rtptr<uint8_t>(st.areas.actions)), 0);
  EXPECT_EQ(st.work.codearea.fill, kCodeHead);
  EXPECT_EQ(st.work.dictionary.top, st.work.dictionary.words - 1);
  EXPECT_EQ(st.work.dataarea.top, st.work.dataarea.words - 5);
  EXPECT_EQ(st.work.dictionary.words, 10 * 1024);
  // Level 0's tables point at the main session's areas.
  EXPECT_EQ(modulestate().level[0].area, st.areas.area);
  EXPECT_EQ(modulestate().level[0].dictbase, st.work.dictionary.base);
  EXPECT_EQ(modulestate().current, 0);
}

TEST_F(Sessions, SwitchingKeepsEachSessionsOwnState) {
  tSession* a = open(101);
  typetext("one", 3);
  workstate().iostatus = 11;
  compilestate().stmtx = 7;
  exprstate().curset = 5;
  activeconsole().ttycol = 3;
  modulestate().level[1].areafill = 300;
  tSession* b = open(102);
  ASSERT_NE(a->state, b->state);
  EXPECT_EQ(workstate().iostatus, 0);
  EXPECT_EQ(compilestate().stmtx, 0);
  EXPECT_EQ(exprstate().curset, 0);
  EXPECT_EQ(modulestate().level[1].areafill, 68);
  typetext("tw", 2);
  workstate().iostatus = 22;
  // Back to a: every word is a's again, the module level included.
  sessionswitch(a);
  EXPECT_EQ(workstate().iostatus, 11);
  EXPECT_EQ(compilestate().stmtx, 7);
  EXPECT_EQ(exprstate().curset, 5);
  EXPECT_EQ(activeconsole().ttycol, 3);
  EXPECT_EQ(modulestate().level[1].areafill, 300);
  EXPECT_EQ(modulestate().level[1].area, a->state->areas.area);
  sessionswitch(b);
  EXPECT_EQ(workstate().iostatus, 22);
  EXPECT_EQ(modulestate().level[1].area, b->state->areas.area);
  EXPECT_EQ(fake::log, (std::vector<std::string>{"101:one", "102:tw"}));
}

TEST_F(Sessions, TypetextStopsWhenTheProgramEnds) {
  tSession* s = open(7);
  fake::events.clear();
  typetext("ab~cd", 5);
  // a, b, then the character that ended it; no further characters, no Enter.
  EXPECT_EQ(fake::events, (std::vector<int32_t>{'a' + 256, 'b' + 256, '~' + 256}));
  EXPECT_EQ(sessions.pendingevent, 0);
  // The ended hidden session closed itself and the main session is current.
  EXPECT_EQ(sessionfind(7), nullptr);
  EXPECT_EQ(sessions.current, &sessions.main);
  (void)s;
}

TEST_F(Sessions, EmptyTextDeliversEnterAlone) {
  fake::events.clear();
  typetext(nullptr, 0);
  typetext("x", 0);
  EXPECT_EQ(fake::events, (std::vector<int32_t>{kEventEnter, kEventEnter}));
  EXPECT_EQ(sessions.pendingevent, 0);
}

TEST_F(Sessions, StopEventsReachTheLoopAsOneCode) {
  struct Case {
    int32_t event, delivered, iostatus;
  } cases[] = {
      {0x7E41, 0x1200, 9},
      {0x1205, 0x1200, 5},
      {0x12FF, 0x1200, 255},
      {'a' + 256, 'a' + 256, 0},
  };
  for (const Case& c : cases) {
    fake::events.clear();
    workstate().iostatus = 0;
    sessions.pendingevent = c.event;
    sessionevent();
    ASSERT_EQ(fake::events.size(), 1u) << c.event;
    EXPECT_EQ(fake::events[0], c.delivered) << c.event;
    EXPECT_EQ(workstate().iostatus, c.iostatus) << c.event;
  }
}

TEST_F(Sessions, FollowUpEventsRunTheLoopAgain) {
  static int32_t follow = 0;
  follow = 'z' + 256;
  cmdloophooks.takefollowup = [] {
    int32_t f = follow;
    follow = 0;
    return f;
  };
  fake::events.clear();
  sessions.pendingevent = 'y' + 256;
  sessionevent();
  EXPECT_EQ(fake::events, (std::vector<int32_t>{'y' + 256, 'z' + 256}));
}

TEST_F(Sessions, SendToSession) {
  tSession* a = open(5);
  sessionswitch(&sessions.main);
  // An id no session bears: 579, nothing typed.
  setmsg(0);
  sendtosession(9, "lost", 4);
  EXPECT_EQ(msg(), kMsgNoSuchSession);
  // To a session by id: typed there, and the caller is current again.
  sendtosession(5, "hello", 5);
  EXPECT_EQ(sessions.current, &sessions.main);
  // From a, to the main session: lines the main session sends to the
  // capture list meanwhile are replayed into a afterwards.
  sessionswitch(a);
  static bool sent = false;
  sent = false;
  cmdloophooks.run = [](int32_t event) {
    fake::run(event);
    if (event == kEventEnter && sessions.current == &sessions.main && !sent) {
      sent = true;
      sendtosession(-1, "captured", 8);
    }
  };
  sendtosession(0, "main", 4);
  EXPECT_EQ(sessions.current, a);
  EXPECT_EQ(sessions.captureflag, 0);
  EXPECT_EQ(capturelist, 0u);
  EXPECT_EQ(fake::log, (std::vector<std::string>{"5:hello", "0:main", "5:captured"}));
  // Without the capture flag, id -1 types into the current session.
  sendtosession(-1, "self", 4);
  EXPECT_EQ(fake::log.back(), "5:self");
}

TEST_F(Sessions, FiftySessionsAndAFreedEntry) {
  for (uint32_t i = 1; i <= 50; ++i) open(i);
  EXPECT_EQ(sessions.count, 50);
  setmsg(0);
  sessionopen(51, 1);
  EXPECT_EQ(msg(), kMsgNoSessionSlot);
  // Closing entry 3 frees it; the next session takes it and the count stays.
  sessionclose(sessions.table[3]);
  open(60);
  EXPECT_EQ(sessions.count, 50);
  EXPECT_EQ(sessions.table[3]->id, 60u);
  // Sessions in the later entries are still found by id.
  for (uint32_t i = 5; i <= 50; ++i) ASSERT_NE(sessionfind(i), nullptr) << i;
}

TEST_F(Sessions, ClosingAParentClosesTheSessionsOnItsStateFirst) {
  tSession* parent = open(1);
  // A visible opening from a hidden command-window session shares its state.
  activeconsole().ttyquiet = 1;
  setmsg(0);
  sessionopen(2, 0);
  tSession* child = sessions.current;
  ASSERT_EQ(child->parent, parent);
  ASSERT_EQ(child->state, parent->state);
  sessionswitch(&sessions.main);
  EXPECT_EQ(sessionclose(parent), 1);
  EXPECT_EQ(sessionfind(1), nullptr);
  EXPECT_EQ(sessionfind(2), nullptr);
  EXPECT_EQ(sessions.current, &sessions.main);
  // The main session is never closed.
  EXPECT_EQ(sessionclose(&sessions.main), 0);
}

TEST_F(Sessions, RuncaptureLeavesTheSessionsSettingsAsTheyWere) {
  workstate().msgno = 0;
  exprstate().curset = 3;
  cmdloophooks.run = [](int32_t event) {
    fake::run(event);
    // The command changes a setting and a work-area word.
    exprstate().curset = 99;
    workstate().dataarea.at(20) = 1234;
  };
  cmdloophooks.messagetext = [] { return std::string("a.b.c."); };
  uint8_t command[] = {3, 'a', '=', '1'};
  std::string result;
  runcapture(-1, command, 4, result);
  EXPECT_EQ(exprstate().curset, 3);
  EXPECT_EQ(workstate().dataarea.at(20), 1234);
  // The statement line no longer holds the command: the message is returned
  // with the character behind every inner '.' blanked.
  EXPECT_EQ(result, "a. . .");
}

TEST_F(Sessions, OpeningAHiddenSessionStartsItAndComesBack) {
  fake::events.clear();
  EXPECT_EQ(opencmdwindow(42, 1), 0);
  EXPECT_EQ(sessions.current, &sessions.main);
  tSession* s = sessionfind(42);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->slot, 1);
  EXPECT_EQ(s->parent, nullptr);
  // One run when it opened, then the start event.
  EXPECT_EQ(fake::events, (std::vector<int32_t>{0, kEventStart}));
}

TEST_F(Sessions, OutOfMemoryKeepsTheEntry) {
  open(1);
  sessionswitch(&sessions.main);
  int32_t units = sessions.dataunits;
  sessions.dataunits = 0x7fffffff / 4096;  // areas too large for the arena
  setmsg(0);
  sessionopen(2, 1);
  EXPECT_EQ(msg(), kMsgSessionMemory);
  EXPECT_EQ(sessions.count, 1);
  EXPECT_EQ(sessions.current, &sessions.main);
  sessions.dataunits = units;
  open(3);
  EXPECT_EQ(sessions.table[1], sessionfind(3));
}

TEST_F(Sessions, SessionNameIsTheIdAsText) {
  EXPECT_EQ(sessionname(), "");
  open(namecodeof("calc", 4, nullptr));
  EXPECT_EQ(sessionname(), "CALC");
}

TEST_F(Sessions, AClockTickWakesOnlyTheSessionsWaitingForAProgram) {
  clockvirtual(1700000000, 1000);
  pqueuereset();
  sessioninstallhooks();
  ASSERT_NE(runwake, nullptr);
  // A loop that stays in whatever state it is in: the statement waits on.
  static std::vector<std::pair<uint32_t, int32_t>> got;
  got.clear();
  cmdloophooks.run = [](int32_t event) { got.push_back({sessions.current ? sessions.current->id : 0, event}); };
  tSession* waiting = open(101);
  exprstate().resumestate = kResumeRunWait;
  open(102);
  exprstate().resumestate = 5;
  sessionswitch(&sessions.main);
  exprstate().resumestate = 5;
  // The statement asks to be woken; nothing comes before its time.
  got.clear();
  runwake(kRunPollMs);
  pmsg m;
  clockadvance(kRunPollMs - 1);
  EXPECT_FALSE(ppeek(m));
  clockadvance(1);
  ASSERT_TRUE(ppeek(m));
  pdispatch(m);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int32_t>>{{101, kEventWake}}));
  // The session that was current is current again, and without a new
  // request no further tick comes.
  EXPECT_EQ(sessions.current, &sessions.main);
  EXPECT_NE(waiting->state, nullptr);
  clockadvance(10 * kRunPollMs);
  EXPECT_FALSE(ppeek(m));
  runwake = nullptr;
  clockreal();
}

// A timed WRITE pause is woken by the same tick as a program's wait, so it
// ends at its time without a key.
TEST_F(Sessions, AClockTickWakesASessionInATimedPause) {
  clockvirtual(1700000000, 1000);
  pqueuereset();
  sessioninstallhooks();
  ASSERT_NE(runwake, nullptr);
  static std::vector<std::pair<uint32_t, int32_t>> got;
  got.clear();
  cmdloophooks.run = [](int32_t event) { got.push_back({sessions.current ? sessions.current->id : 0, event}); };
  open(103);
  exprstate().resumestate = kResumeWritePause;
  open(104);
  exprstate().resumestate = 5;
  sessionswitch(&sessions.main);
  exprstate().resumestate = 5;
  got.clear();
  runwake(kRunPollMs);
  pmsg m;
  clockadvance(kRunPollMs);
  ASSERT_TRUE(ppeek(m));
  pdispatch(m);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int32_t>>{{103, kEventWake}}));
  EXPECT_EQ(sessions.current, &sessions.main);
  runwake = nullptr;
  clockreal();
}

}  // namespace
}  // namespace vendrika
