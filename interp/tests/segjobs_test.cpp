// Statements that load segments, move their values and run programs, run
// through the statement interpreter.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/lexer.h"
#include "compiler/tests/corefixture.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/runjobs.h"
#include "interp/runprog.h"
#include "interp/segment.h"
#include "interp/stmtinput.h"
#include "runtime/fileunit.h"
#include "runtime/runerror.h"

namespace vendrika {
namespace {

using testing::code37;

std::vector<std::vector<std::string>> launched;
int32_t fakelaunch(const std::vector<std::string>& argv, bool) {
  launched.push_back(argv);
  return 0;
}

struct SegJobs : testing::CoreFixture {
  tExprState expr;
  std::string dir;
  void SetUp() override {
    CoreFixture::SetUp();
    curexpr = &expr;
    char t[] = "/tmp/segjobsXXXXXX";
    dir = mkdtemp(t);
    st.outstream = kOutNone;
    launched.clear();
    runlaunch = fakelaunch;
  }
  void TearDown() override {
    runlaunch = nullptr;
    if (st.instream) instreamclose(st.instream);
    unitclose(1);
    std::filesystem::remove_all(dir);
    curexpr = nullptr;
    CoreFixture::TearDown();
  }
  tArea& c() { return st.codearea; }
  int32_t segment(int32_t variant, const std::string& rest) {
    setmsg(0);
    setline(rest);
    segmentend(variant);
    return msg();
  }
  // Runs the words as a statement typed at command level, with the end job
  // behind them.
  void run(std::vector<int32_t> words) {
    int32_t at = c().fill;
    words.push_back(50);
    for (int32_t w : words) c().at(c().fill++) = w;
    st.pc = at - 1;
    setmsg(0);
    runjobs();
  }
  void text(std::vector<int32_t>& words, const std::string& s) {
    int32_t n = int32_t(s.size());
    words.push_back(n);
    size_t first = words.size();
    words.resize(first + size_t(2 + (n - 1) / 4), 0);
    std::memcpy(&words[first], s.data(), s.size());
  }
};

TEST_F(SegJobs, ReadSegmentLoadsAndValueStatementsMoveItsData) {
  dbopenunit((dir + "/t.kzb").c_str(), 1, 1);
  ASSERT_EQ(msg(), 0);
  ASSERT_EQ(segment(kSegOpen, "seg"), 0);
  int32_t s = makeset("parts", 3);
  int32_t v = makevar("count", -1, {s});
  int32_t cell = d().at(v + 3);
  ASSERT_EQ(segment(kSegClose, "seg"), 0);
  ASSERT_EQ(findsymbol(code37("count"), kClsVariable), 0);

  run({15, int32_t(code37("seg")), 0});
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(findsymbol(code37("count"), kClsVariable), v);
  EXPECT_EQ(findsymbol(code37("parts"), kClsSet), s);

  // Written values come back over changed ones.
  st.dataarea.at(cell + 1) = 17;
  run({30, int32_t(code37("seg"))});
  EXPECT_EQ(msg(), 0);
  st.dataarea.at(cell + 1) = 5;
  run({32, int32_t(code37("seg"))});
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(st.dataarea.at(cell + 1), 17);

  // An absent segment stops the run with the loader's message.
  run({15, int32_t(code37("other")), 0});
  EXPECT_EQ(msg(), kMsgSegNotFound);
}

TEST_F(SegJobs, ReadSegmentNamedByAVariable) {
  dbopenunit((dir + "/t.kzb").c_str(), 1, 1);
  ASSERT_EQ(msg(), 0);
  int32_t which = makevar("which", -1);
  int32_t title = makevar("title", 8);
  ASSERT_EQ(segment(kSegOpen, "seg"), 0);
  makeset("parts", 3);
  ASSERT_EQ(segment(kSegClose, "seg"), 0);

  st.dataarea.at(d().at(which + 3)) = int32_t(code37("seg"));
  run({15, -int32_t(code37("which")), 0});
  EXPECT_EQ(msg(), 0);
  EXPECT_NE(findsymbol(code37("parts"), kClsSet), 0);

  // A text variable holds the name as it is written.
  std::memcpy(st.dataarea.word(d().at(title + 3)), "seg\0\0\0\0\0", 8);
  run({15, -int32_t(code37("title")), 0});
  EXPECT_EQ(msg(), 0);
  std::memcpy(st.dataarea.word(d().at(title + 3)), "nothere\0", 8);
  run({15, -int32_t(code37("title")), 0});
  EXPECT_EQ(msg(), kMsgSegNotFound);
  // No such variable.
  run({15, -int32_t(code37("nosuch")), 0});
  EXPECT_EQ(msg(), kMsgSegNotFound);
}

TEST_F(SegJobs, RunGoesOnBehindAnExternalProgramAndStopsForACommandFile) {
  std::vector<int32_t> words = {40, 1};
  text(words, "tool");
  text(words, "a; b");
  words.push_back(0);
  // The statement behind RUN still runs: it is the end job here, which
  // would be reported as a bad job if pc landed inside the record.
  run(words);
  EXPECT_EQ(msg(), 0);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"tool", "a; b"}));

  std::string cmds = dir + "/steps";
  std::ofstream(cmds) << "x = 1\n";
  words = {40, 0};
  text(words, cmds);
  words.push_back(0);
  run(words);
  EXPECT_EQ(msg(), 0);
  EXPECT_NE(st.instream, 0);
  EXPECT_EQ(sess.input.drivercmd, 10);

  // From inside a statement: the run resumes behind the RUN record.
  instreamclose(st.instream);
  st.instream = 0;
  words = {40, 3};
  text(words, cmds);
  words.push_back(0);
  int32_t at = c().fill;
  run(words);
  EXPECT_EQ(msg(), 0);
  EXPECT_NE(st.instream, 0);
  EXPECT_EQ(st.suspendpc, at + int32_t(words.size()) - 1);
  EXPECT_EQ(c().at(st.suspendpc + 1), 50);

  // A queued run starts nothing, and the statement behind it runs.
  words = {40, 5};
  text(words, "tool");
  words.push_back(0);
  run(words);
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(sess.runqueue.size(), 1u);
  EXPECT_EQ(launched.size(), 1u);
}

}  // namespace
}  // namespace vendrika
