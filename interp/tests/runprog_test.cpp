// RUN of compiled programs, command files and external programs.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/tests/corefixture.h"
#include "interp/cmdstate.h"
#include "interp/runprog.h"
#include "interp/stmtinput.h"
#include "runtime/runerror.h"
#include "runtime/fileunit.h"
#include "store/databank.h"
#include "store/segfile.h"

namespace vendrika {
namespace {

// Each argument vector handed to the launch hook is kept here in call order, so a test can check
// both what was started and that nothing was.
std::vector<std::vector<std::string>> launched;
int32_t exitcode = 0;
int32_t fakelaunch(const std::vector<std::string>& argv, bool) {
  launched.push_back(argv);
  return exitcode;
}

struct RunTest : testing::CoreFixture {
  std::string dir;
  void SetUp() override {
    CoreFixture::SetUp();
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array.
    char t[] = "/tmp/runtestXXXXXX";
    dir = mkdtemp(t);
    launched.clear();
    exitcode = 0;
    // With the hook set, a run reaches fakelaunch and no real process starts; TearDown clears it
    // again.
    runlaunch = fakelaunch;
  }
  void TearDown() override {
    runlaunch = nullptr;
    // A run of a command file leaves its stream open in the session, so it is closed here before
    // the folder is removed.
    if (st.instream) instreamclose(st.instream);
    unitclose(1);
    std::filesystem::remove_all(dir);
    CoreFixture::TearDown();
  }
  // Builds a RUN record at the code fill and runs it.
  int32_t run(int32_t mode, const std::vector<std::string>& ops) {
    tArea& c = st.codearea;
    int32_t at = c.fill;
    c.at(c.fill++) = 40;
    c.at(c.fill++) = mode;
    for (const std::string& o : ops) {
      int32_t n = int32_t(o.size());
      c.at(c.fill) = n;
      // One count word, the text rounded up to whole words, and one word more. "tool" (n = 4)
      // takes 3 words, a five-byte text 4.
      int32_t words = 3 + (n - 1) / 4;
      // Clears the text words and the extra one, so the bytes behind the copied text are zero
      // whatever the code area held before.
      std::memset(c.word(c.fill + 1), 0, size_t(words - 1) * 4);
      std::memcpy(c.word(c.fill + 1), o.data(), o.size());
      c.fill += words;
    }
    // A zero where the next operand's count would stand ends the list.
    c.at(c.fill++) = 0;
    // runprogram is called directly here, so pc stands on the record's first word, the 40.
    st.pc = at;
    setmsg(0);
    return runprogram();
  }
  std::string file(const std::string& name, const std::string& text = "") {
    std::string p = dir + "/" + name;
    std::ofstream(p) << text;
    return p;
  }
};

TEST_F(RunTest, ExternalProgramsGetTheirArgumentsAsTheyStand) {
  EXPECT_EQ(run(1, {"tool", "a b; rm -rf x", "$(id)"}), 0);
  EXPECT_EQ(msg(), 0);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"tool", "a b; rm -rf x", "$(id)"}));
  // Longer than the transfer buffer: refused before anything starts.
  run(1, {"tool", std::string(900, 'x')});
  EXPECT_EQ(msg(), kMsgRunTooLong);
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(RunTest, ProgramsHandedTheUnitsFileMustBeThereAndQueuedRunsStartNothing) {
  run(4, {dir + "/missing"});
  EXPECT_EQ(msg(), kMsgRunNoProgram);
  run(-1, {"tool"});
  EXPECT_EQ(msg(), kMsgNotAvailable);
  run(5, {"Tool", "arg"});
  EXPECT_EQ(msg(), 0);
  ASSERT_EQ(sess.runqueue.size(), 1u);
  // Each text follows its length byte, the name in lower case, and a zero byte ends the entry. The
  // literal is split because the 'a' of "arg" would otherwise be read as part of the hex escape.
  EXPECT_EQ(sess.runqueue[0], std::string("\x04tool\x03" "arg") + '\0');
  EXPECT_TRUE(launched.empty());
}

TEST_F(RunTest, CommandFilesBecomeTheStatementSource) {
  std::string cmds = file("steps", "x = 1\n");
  EXPECT_EQ(run(0, {cmds}), 1);
  EXPECT_EQ(msg(), 0);
  EXPECT_NE(st.instream, 0);
  EXPECT_EQ(st.inputmode, 1);
  EXPECT_EQ(sess.input.drivercmd, 10);
  EXPECT_EQ(run(0, {dir + "/absent"}), 0);
  EXPECT_EQ(msg(), kMsgRunNotFound);
}

TEST_F(RunTest, CompiledProgramsLoadTheirMainSegment) {
  std::string prog = dir + "/App.XEQ";
  uint32_t m;
  tBank* b = bankcreate(prog.c_str(), &m);
  ASSERT_NE(b, nullptr);
  // Closed so that the run itself opens the file, as unit 1.
  bankclose(b);
  EXPECT_EQ(run(0, {prog}), 0);
  EXPECT_EQ(msg(), 0);
  EXPECT_NE(unitstream(1), nullptr);
  tArea& c = st.codearea;
  // The run leaves a load record one word behind pc: 15, the main segment's name, one more word,
  // then the end job 50.
  EXPECT_EQ(c.at(st.pc + 1), 15);
  EXPECT_EQ(uint32_t(c.at(st.pc + 2)), kSegMainCode);
  EXPECT_EQ(c.at(st.pc + 4), 50);
}

TEST_F(RunTest, ExtensionIsTakenFromTheLastDotOfTheLastComponent) {
  // A folder with a dot does not make its file a compiled program.
  std::filesystem::create_directory(dir + "/v1.xeq");
  std::string steps = file("v1.xeq/steps", "x = 1\n");
  EXPECT_EQ(run(0, {steps}), 1);
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(st.inputmode, 1);
  instreamclose(st.instream);
  // Zeroed after closing, or TearDown would close the same stream a second time.
  st.instream = 0;
  // Only the last dot counts.
  std::string prog = dir + "/app.old.xeq";
  uint32_t m;
  tBank* b = bankcreate(prog.c_str(), &m);
  ASSERT_NE(b, nullptr);
  bankclose(b);
  EXPECT_EQ(run(0, {prog}), 0);
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(st.codearea.at(st.pc + 1), 15);
  unitclose(1);
  // A file that is not text is not read as statements.
  std::ofstream(dir + "/data.stm", std::ios::binary) << std::string("ab\0cd\n", 6);
  EXPECT_EQ(run(0, {dir + "/data.stm"}), 0);
  EXPECT_EQ(msg(), kMsgRunNotText);
}

TEST_F(RunTest, MoreOperandsThanARunTakesAreRefused) {
  std::vector<std::string> ops{"tool"};
  // With the name this makes 65 operands, one too many; the pop_back below leaves 64, which still
  // run.
  for (int k = 0; k < 64; ++k) ops.push_back("a");
  run(1, ops);
  EXPECT_EQ(msg(), kMsgRunOperands);
  EXPECT_TRUE(launched.empty());
  ops.pop_back();
  run(1, ops);
  EXPECT_EQ(msg(), 0);
  EXPECT_EQ(launched.size(), 1u);
}

}  // namespace
}  // namespace vendrika
