// UNITS records, RUN UNITS (an external program handed the units file and
// waited for without blocking) and RUN QUEUE, typed as a person types them.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "interp/cmdloop.h"
#include "interp/lineedit.h"
#include "interp/runprog.h"
#include "interp/tests/fmtfixture.h"
#include "interp/units.h"
#include "platform/process.h"

namespace vendrika {
namespace {

struct RunUnits : FmtSession {
  std::filesystem::path keep;
  std::vector<int32_t> wakes;  // the delays the statement asked to be woken after
  void SetUp() override {
    FmtSession::SetUp();
    keep = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    wakes.clear();
    static std::vector<int32_t>* sink;
    sink = &wakes;
    runwake = [](int32_t ms) { sink->push_back(ms); };
  }
  void TearDown() override {
    runwake = nullptr;
    std::filesystem::current_path(keep);
    FmtSession::TearDown();
  }
  std::vector<uint8_t> bytes(const std::string& name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  // A stub program: keeps its arguments and the units file it was handed,
  // waits until the test creates "go", then writes its status byte.
  std::string stub(const std::string& name, int status) {
    std::string p = file(name,
                         "#!/bin/sh\n"
                         "printf '%s\\n' \"$@\" > args.txt\n"
                         "cp units.tmp seen.tmp\n"
                         "while [ ! -f go ]; do sleep 0.01; done\n"
                         "printf '\\" +
                             std::to_string(status / 64) + std::to_string(status / 8 % 8) + std::to_string(status % 8) +
                             "' | dd of=units.tmp bs=1 count=1 conv=notrunc 2>/dev/null\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
  }
  // A fresh session: the one before was left inside its RUN statement.
  void restart() {
    headlessfree(h);
    ASSERT_TRUE(headlesscreate(h));
    std::filesystem::remove(dir + "/go");
  }
  // Lets the program end, then polls it as the clock's wake-up does.
  bool finish() {
    file("go", "");
    int pid = sessionstate().runwaitpid;
    if (pid == 0 || procwaitpid(pid, -1) != 0) return false;
    inputstate().event = kEventWake;
    return runwaitstep();
  }
};

TEST_F(RunUnits, UnitsLinesCompileTheirRecordsOrSayWhatIsWrong) {
  struct Case {
    const char* line;
    int32_t msgno;
    std::vector<uint8_t> record;
  } cases[] = {
      {"units 1, 2, 3 'A' 'BC'", 0, {1, 2, 3, 0, 2, 1, 'A', 2, 'B', 'C'}},
      {"units 255 0 7", 0, {255, 0, 7, 0, 0}},
      {"units 1, 2, 3, 'X'", 0, {1, 2, 3, 0, 1, 1, 'X'}},
      {"units 1, 2", 428, {}},
      {"units 1, 2, 256", 428, {}},
      {"units -1, 2, 3", 428, {}},
      {"units 1, 2, 3.5", 428, {}},
      {"units 1, 2, 3 word", 132, {}},
  };
  for (const Case& c : cases) {
    sessionstate().unitrecords.clear();
    fmtwritten.clear();
    line(c.line);
    if (c.msgno) {
      EXPECT_TRUE(said(c.msgno)) << c.line << "\n" << fmtwritten;
      EXPECT_TRUE(sessionstate().unitrecords.empty()) << c.line;
    } else {
      EXPECT_EQ(fmtwritten, "") << c.line;
      ASSERT_EQ(sessionstate().unitrecords.size(), 1u) << c.line;
      EXPECT_EQ(std::vector<uint8_t>(sessionstate().unitrecords[0].begin(), sessionstate().unitrecords[0].end()), c.record) << c.line;
    }
  }
}

TEST_F(RunUnits, TheProgramGetsTheUnitsFileAndItsStatusByteIsReadAfterItEnds) {
  struct Case {
    int status;
    int32_t msgno;
  } cases[] = {{5, kMsgRunStatus}, {0, 0}, {255, kMsgRunStatus}};
  for (const Case& c : cases) {
    stub("tool", c.status);
    lines({"units 1, 2, 3 'A'", "units 4, 5, 6 'BC'"});
    // The statement waits: the program has not written its status yet.
    EXPECT_EQ(line("run units tool first second"), kResumeRunWait) << c.status;
    ASSERT_NE(sessionstate().runwaitpid, 0);
    EXPECT_FALSE(wakes.empty());
    ASSERT_TRUE(finish()) << c.status;
    EXPECT_EQ(h.work.msgno, c.msgno) << c.status;
    if (c.msgno) {
      EXPECT_EQ(h.work.iostatus, c.status);
    }
    EXPECT_EQ(bytes("seen.tmp"),
              (std::vector<uint8_t>{0, 2, 8, 1, 2, 3, 0, 1, 1, 'A', 9, 4, 5, 6, 0, 1, 2, 'B', 'C'}));
    std::ifstream args(dir + "/args.txt");
    std::string all((std::istreambuf_iterator<char>(args)), {});
    EXPECT_EQ(all, "first\nsecond\nFunits.tmp\n");
    // The records went with the file: the next program gets none.
    EXPECT_TRUE(sessionstate().unitrecords.empty());
    restart();
  }
}

TEST_F(RunUnits, TheNameIsTriedAsGivenThenWithExe) {
  stub("plain", 0);
  EXPECT_EQ(line("run units plain"), kResumeRunWait);
  ASSERT_TRUE(finish());
  EXPECT_EQ(h.work.msgno, 0);
  restart();
  stub("other.exe", 7);
  EXPECT_EQ(line("run units other"), kResumeRunWait);
  ASSERT_TRUE(finish());
  EXPECT_EQ(h.work.msgno, kMsgRunStatus);
  EXPECT_EQ(h.work.iostatus, 7);
}

TEST_F(RunUnits, AMissingProgramIsReportedAndNoUnitsFileIsWritten) {
  line("units 1, 2, 3 'A'");
  // Nothing of that name, and a folder of that name: neither is a program.
  std::filesystem::create_directory(dir + "/folder.exe");
  for (const char* name : {"absent", "folder"}) {
    fmtwritten.clear();
    EXPECT_EQ(line(std::string("run units ") + name + " arg"), kResumeNextLine) << name;
    EXPECT_TRUE(said(kMsgRunNoProgram)) << name << "\n" << fmtwritten;
    EXPECT_FALSE(std::filesystem::exists(dir + "/units.tmp")) << name;
  }
  // The record waits for a program that is there.
  EXPECT_EQ(sessionstate().unitrecords.size(), 1u);
}

TEST_F(RunUnits, TheSessionTakesEventsWhileItWaitsAndEscEndsTheWait) {
  stub("tool", 0);
  EXPECT_EQ(line("run units tool"), kResumeRunWait);
  int pid = sessionstate().runwaitpid;
  ASSERT_GT(pid, 0);
  size_t asked = wakes.size();
  // Keys and wake-ups while the program runs: each is taken at once, the
  // statement goes on waiting and asks to be woken again.
  for (int32_t event : {kEventWake, 256 + 'x', kKeyEnter, kEventWake}) {
    EXPECT_EQ(headlessevent(event), kResumeRunWait) << event;
    EXPECT_EQ(wakes.size(), ++asked) << event;
  }
  fmtwritten.clear();
  EXPECT_EQ(headlessevent(KC_ESC * 256), kResumeNextLine);
  EXPECT_EQ(sessionstate().runwaitpid, 0);
  // The program was ended, not left running unwatched.
  EXPECT_EQ(procwaitpid(pid, 0), -1);
  EXPECT_EQ(fmtwritten, "");
  // The session reads statements again.
  line("units 9, 9, 9");
  EXPECT_EQ(sessionstate().unitrecords.size(), 1u);
}

TEST_F(RunUnits, ASessionThatGoesWhileItWaitsEndsItsProgram) {
  stub("tool", 0);
  EXPECT_EQ(line("run units tool"), kResumeRunWait);
  int pid = sessionstate().runwaitpid;
  ASSERT_GT(pid, 0);
  restart();
  EXPECT_EQ(kill(pid, 0), -1);
}

TEST_F(RunUnits, ARunFileGoesOnBehindTheProgramOnceItHasEnded) {
  stub("tool", 3);
  file("go", "");
  installfilehooks();
  h.work.outstream = kOutStdout;
  ASSERT_TRUE(headlessrunfile(file("prog.klv", "units 1, 2, 3 'A'\nrun units tool\nwrite 'after'\n")));
  EXPECT_EQ(h.expr.resumestate, kResumeNextLine);
  EXPECT_TRUE(said(kMsgRunStatus)) << fmtwritten;
  EXPECT_NE(fmtwritten.find("after"), std::string::npos) << fmtwritten;
  EXPECT_EQ(bytes("units.tmp")[0], 3);
}

TEST_F(RunUnits, QueuedRunsAreKeptAsTheirTexts) {
  line("run queue Tool.EXE a BC");
  line("run queue x");
  EXPECT_EQ(h.work.msgno, 0);
  ASSERT_EQ(sessionstate().runqueue.size(), 2u);
  EXPECT_EQ(sessionstate().runqueue[0], std::string("\x08tool.exe\x01" "a\x02" "BC", 14) + '\0');
  EXPECT_EQ(sessionstate().runqueue[1], std::string("\x01x") + '\0');
  // A text that its length byte cannot count queues nothing.
  fmtwritten.clear();
  line("run queue x " + std::string(256, 'y'));
  EXPECT_TRUE(said(kMsgQueueText)) << fmtwritten;
  EXPECT_EQ(sessionstate().runqueue.size(), 2u);
  // Nothing is started or written for a queued run.
  EXPECT_FALSE(std::filesystem::exists(dir + "/units.tmp"));
}

TEST_F(RunUnits, RunWithNothingBehindItAsksForTheName) {
  fmtwritten.clear();
  line("run");
  EXPECT_TRUE(said(132)) << fmtwritten;
  EXPECT_TRUE(sessionstate().runqueue.empty());
}

}  // namespace
}  // namespace vendrika
