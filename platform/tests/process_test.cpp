/*
 * Starts real child processes to check their status, the passing of arguments and the splitting of
 * command lines. An ended process keeps its status until procforget drops it.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace vendrika {
namespace {

TEST(Process, StartedPolledWaitedAndKilled) {
  int pid = procspawn({"sleep", "30"});
  ASSERT_GT(pid, 0);
  int code = 0;
  // False here means still running.
  EXPECT_FALSE(procpoll(pid, &code));
  // A timeout of 0 does not wait; a negative one, as used below, waits for the end.
  EXPECT_EQ(procwaitpid(pid, 0, &code), -2) << "a wait that runs out";
  EXPECT_TRUE(prockillpid(pid));
  EXPECT_TRUE(procpoll(pid, &code));
  EXPECT_EQ(code, PROCKILLEDCODE);
  EXPECT_FALSE(prockillpid(pid)) << "already ended";
  procforget(pid);
  // A forgotten process also polls as false, but with code -1.
  EXPECT_FALSE(procpoll(pid, &code));
  EXPECT_EQ(code, -1);

  pid = procspawn({"sh", "-c", "exit 7"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(procwaitpid(pid, -1, &code), 0);
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(procpoll(pid, &code)) << "the status stays after the end";
  EXPECT_EQ(code, 7);
  procforget(pid);
  EXPECT_EQ(procwaitpid(pid, 0), -1);
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  auto dir = std::filesystem::temp_directory_path() / ("proctest" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto victim = dir / "x";
  // A shell would run the touch; an argument vector hands it to echo as text.
  int pid = procspawn({"echo", "a;", "touch", victim.string(), "$(touch " + victim.string() + ")"});
  ASSERT_GT(pid, 0);
  int code = -1;
  EXPECT_EQ(procwaitpid(pid, -1, &code), 0);
  EXPECT_EQ(code, 0);
  // The file would exist if a shell had interpreted the arguments.
  EXPECT_FALSE(std::filesystem::exists(victim));
  EXPECT_EQ(procspawn({"no-such-program-here"}), -ENOENT);
  // An empty vector fails like an unknown program.
  EXPECT_EQ(procspawn({}), -ENOENT);
  std::filesystem::remove_all(dir);
}

TEST(Process, SplittingCommandLines) {
  struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"prog  a b", {"prog", "a", "b"}},
      {"\"my prog\" \"a b\" c", {"my prog", "a b", "c"}},
      {"say \\\"hi\\\" ;rm", {"say", "\"hi\"", ";rm"}},
      {"x \"\"", {"x", ""}},
      {"   ", {}},
  };
  // Quotes can make an empty word, so x followed by "" gives two words, while blanks alone give
  // none.
  for (auto& c : cases) EXPECT_EQ(procsplit(c.line), c.words) << c.line;
}

}  // namespace
}  // namespace vendrika
