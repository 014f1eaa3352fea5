/*
 * Exercises the runtime's operating system services against the real system: command lines,
 * processes, registry keys, clipboard, help viewer, files, clock and trace. The fixture puts the
 * process into an empty scratch directory, so relative names in commands and file calls land there
 * and vanish with it. The registry tests point the configuration directory at the same place.
 * Current directory, environment, clock and hooks belong to the whole process, so a test that
 * changes one has to put it back before the next test runs.
 */
#include "runtime/ossvc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "runtime/winhooks.h"

namespace vendrika {
namespace {

namespace fs = std::filesystem;

// Gives a test an empty current directory. The process id in its name keeps test programs that run
// at the same time apart.
class OsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the change of directory, because TearDown needs the way back.
    old = fs::current_path();
    dir = fs::temp_directory_path() / ("ostest" + std::to_string(::getpid()));
    // A directory left by an earlier process with the same id would bring old files into the
    // checks.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  void TearDown() override {
    // Leave before removing: a test may end in dir, below it or in its parent, and the next test
    // must start from a directory that exists.
    fs::current_path(old);
    fs::remove_all(dir);
  }
  // A missing file reads as an empty string, so a comparison with expected text fails instead of
  // throwing.
  static std::string read(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  fs::path dir, old;
};

TEST_F(OsTest, ShellMetacharactersRunNothing) {
  // The file name itself contains the separator, so type and copy have a real file to find under
  // the whole quoted name.
  std::ofstream("a; touch x") << "data";
  // Each of these would create x through a command processor.
  const char* commands[] = {
      "type \"a; touch x\"",      "type nothing; touch x",       "del \"none; touch x\"",
      "copy \"a; touch x\" b",    "echo hi; touch x",            "echo $(touch x) `touch x`",
      "dir *; touch x",           "md \"d; touch x\"",           "cd ..; touch x",
  };
  // Results are ignored here, since several commands name files that do not exist. What counts is
  // that x never appears.
  for (const char* c : commands) {
    shellrun(c);
    EXPECT_FALSE(fs::exists(dir / "x")) << c;
  }
  // Let the started echo programs end before looking again.
  sleepms(50);
  // The second look catches a program that was started without waiting and created x only after
  // its command had returned.
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_TRUE(fs::exists(dir / "d; touch x")) << "a directory of that very name";
  EXPECT_EQ(read(dir / "b"), "data");
}

// The cases run in order and build on each other: "CD sub" is undone by "cd ..", "rd new" succeeds
// once and then finds nothing, and f.tmp must be copied before "del *.tmp" removes it.
TEST_F(OsTest, ShellBuiltinsReturnTheRealResult) {
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "f.tmp") << "1";
  std::ofstream(dir / "g.tmp") << "2";
  struct {
    const char* command;
    int32_t result;
  } cases[] = {
      {"cd nowhere", 3},        {"CD sub", 0},          {"cd ..", 0},          {"md sub", 4},
      {"md new", 0},            {"rd new", 0},          {"rd new", 2},         {"copy f.tmp sub", 0},
      {"copy none.tmp z", 2},   {"del *.tmp", 0},       {"del *.tmp", 2},      {"type none", 2},
      {"no-such-program-x", 2}, {"true", 0},            {"", 2},
  };
  // cd changes this process's own directory, so a wrong result early in the table shifts the
  // relative names of the later cases.
  for (auto& c : cases) EXPECT_EQ(shellrun(c.command), c.result) << c.command;
  EXPECT_EQ(fs::current_path(), dir) << "cd .. came back";
  EXPECT_TRUE(fs::exists(dir / "sub" / "f.tmp"));
  EXPECT_FALSE(fs::exists(dir / "g.tmp"));
  // The form without a blank must work too. It leaves the process in the parent directory, from
  // which TearDown returns.
  EXPECT_EQ(shellrun("cd.."), 0);
  EXPECT_EQ(fs::current_path(), dir.parent_path());
}

TEST_F(OsTest, ProcessHandles) {
  uint32_t h = 0;
  int32_t id = 0;
  // The program must still be running at the next checks, hence the long sleep. TearDown does not
  // end it; prockill below does.
  ASSERT_EQ(proclaunch("sleep 30", &h, &id), 0);
  EXPECT_NE(h, 0u);
  EXPECT_GT(id, 0);
  // A zero wait only asks for the state: -2 means still running, 0 below means ended, and -1 is
  // the answer for a handle that is no longer open.
  EXPECT_EQ(procwait(h, 0), -2);
  EXPECT_NE(prockill(h), 0);
  // The wait gives the killed process time to end. Without it the second prockill could still find
  // it running.
  EXPECT_EQ(procwait(h, 1000), 0);
  EXPECT_EQ(prockill(h), 0) << "already ended";
  EXPECT_EQ(handleclose(h), 0);
  // Closing releases the handle for good: a second close reports 6, and the wait below fails.
  EXPECT_EQ(handleclose(h), 6);
  EXPECT_EQ(procwait(h, 0), -1);
  // h and id still hold the values of the first launch, so the zeros below show that a failed
  // launch clears both outputs.
  EXPECT_EQ(proclaunch("no-such-program-x arg", &h, &id), 2);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(id, 0);
  // A caller that wants only the process id may pass null for the handle.
  EXPECT_EQ(proclaunch("true", nullptr, &id), 0);
}

// Keeps the registry in the scratch directory, so that the user's own settings are neither read
// nor changed.
class RegTest : public OsTest {
 protected:
  void SetUp() override {
    // The base comes first because it sets dir, which the environment variable takes its value
    // from.
    OsTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    registryreset();
  }
  void TearDown() override {
    // The hook is global. Left set, it would change the application key seen by later tests.
    winhooks().sessionname = nullptr;
    registryreset();
    ::unsetenv("XDG_CONFIG_HOME");
    // Last, because it deletes the directory the registry was using.
    OsTest::TearDown();
  }
};

TEST_F(RegTest, ApplicationKeyRoundTrip) {
  // Without a session name hook the key path falls back to UnknownApplet.
  EXPECT_EQ(regkeypath("Sub"), "Software\\Ondravex\\UnknownApplet\\Sub");
  // A name that starts with a blank is refused, so the fallback stays in force even though a hook
  // is set.
  winhooks().sessionname = [] { return std::string(" x"); };
  EXPECT_EQ(regkeypath("Sub"), "Software\\Ondravex\\UnknownApplet\\Sub");
  winhooks().sessionname = [] { return std::string("Search"); };
  EXPECT_EQ(regkeypath("Sub"), "Software\\Ondravex\\Search\\Sub");

  EXPECT_EQ(regwritestr("Settings", "Proxy", "host:8080"), 1);
  char buf[32];
  // size goes in as the room in buf and comes back as the bytes used with the terminator:
  // "host:8080" has 9 characters, so 10.
  uint32_t size = sizeof buf;
  EXPECT_EQ(regreadstr("Settings", "Proxy", buf, &size), 1);
  EXPECT_STREQ(buf, "host:8080");
  EXPECT_EQ(size, 10u);
  // It sits under the current user's application key.
  uint32_t k = registryopen(REGROOT_CURRENTUSER, "Software\\Ondravex\\Search\\Settings", false);
  ASSERT_NE(k, 0u);
  std::string s;
  EXPECT_TRUE(registrygetstring(k, "Proxy", s));
  registryclose(k);
  // Too small a buffer and missing values give an empty buffer.
  size = 5;
  // The text needs 10 bytes and only 5 are offered. The buffer is emptied rather than cut, so the
  // earlier text cannot pass for a result.
  EXPECT_EQ(regreadstr("Settings", "Proxy", buf, &size), 0);
  EXPECT_STREQ(buf, "");
  size = sizeof buf;
  EXPECT_EQ(regreadstr("Settings", "None", buf, &size), 0);

  uint32_t key = regkeycreate(3, "Software\\Ondravex\\Machine");
  ASSERT_NE(key, 0u);
  EXPECT_EQ(regwritedword(key, "Port", 80), 1);
  EXPECT_EQ(regwritesz(key, "Host", "abc"), 1);
  uint32_t v = 0;
  EXPECT_EQ(regreaddword(key, "Port", &v), 1);
  EXPECT_EQ(v, 80u);
  char q[8];
  // Two bytes cannot hold "abc" and its terminator. The call fails but reports 4, so a caller can
  // ask again with enough room.
  uint32_t qs = 2;
  EXPECT_EQ(regquery(key, "Host", q, &qs), 0);
  EXPECT_EQ(qs, 4u) << "the size needed";
  qs = sizeof q;
  // A number is delivered as its four raw bytes, not as text. Finding 80 in the first byte assumes
  // a little-endian machine.
  EXPECT_EQ(regquery(key, "Port", q, &qs), 1);
  EXPECT_EQ(qs, 4u);
  EXPECT_EQ(q[0], 80);
  qs = sizeof q;
  // A missing value also returns 0. Only the size tells it from a small buffer: 0 here, the needed
  // 4 above.
  EXPECT_EQ(regquery(key, "Gone", q, &qs), 0);
  EXPECT_EQ(qs, 0u);
  EXPECT_EQ(regclose(key), 0);
}

TEST_F(RegTest, SlotsRunOutAndComeBack) {
  // Every slot is free here (earlier users closed theirs).
  std::vector<int32_t> slots;
  for (int i = 0; i < REGSLOTS; ++i) slots.push_back(regkeyopen("Software\\Ondravex\\Slots"));
  std::vector<int32_t> sorted(slots);
  std::sort(sorted.begin(), sorted.end());
  // With smallest 1, largest REGSLOTS and no duplicates, the REGSLOTS results are exactly the
  // numbers 1 to REGSLOTS. The order in which they are handed out is left open.
  EXPECT_EQ(sorted.front(), 1);
  EXPECT_EQ(sorted.back(), REGSLOTS);
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // 0 is no slot number; it tells the caller that none is left.
  EXPECT_EQ(regkeyopen("Software\\Ondravex\\Slots"), 0);
  // Slot 5 is now the only free one, so the next open has to return it.
  regkeyclose(5);
  EXPECT_EQ(regkeyopen("Software\\Ondravex\\Slots"), 5);
  for (int s = 1; s <= REGSLOTS; ++s) regkeyclose(s);
  EXPECT_EQ(regkeyopen("Software\\Ondravex\\Slots"), 1) << "the first free slot once all were used";
  regkeyclose(1);
}

TEST_F(OsTest, Clipboard) {
  clipboardclear();
  char buf[10];
  // 4 is the answer of an empty clipboard, to the text request and to the format query alike.
  EXPECT_EQ(clipgettext(buf, sizeof buf), 4);
  EXPECT_EQ(clipformatavail(0), 4);
  EXPECT_EQ(clipsettext("0123456789"), 0);
  EXPECT_EQ(clipformatavail(0), 3);
  // Only format 0 sees the text just set; other numbers, including a negative one, answer as if
  // the clipboard were empty.
  EXPECT_EQ(clipformatavail(2), 4);
  EXPECT_EQ(clipformatavail(20), 4);
  EXPECT_EQ(clipformatavail(-1), 4);
  // Ten characters need eleven bytes with the terminator, so a buffer of ten is one too small. The
  // nine characters set next fill it exactly.
  EXPECT_EQ(clipgettext(buf, 10), 1) << "as long as the buffer";
  EXPECT_EQ(clipsettext("012345678"), 0);
  EXPECT_EQ(clipgettext(buf, 10), 0);
  EXPECT_STREQ(buf, "012345678");
  clipboardclear();
}

// Help goes to the desktop's viewer as one argument (the file's full path),
// never through a shell; without the file or a viewer a box says so.
TEST_F(OsTest, HelpOpensTheFileInTheDesktopsViewer) {
  fs::create_directories(dir / "bin");
  auto viewer = [&](const std::string& name) {
    fs::path p = dir / "bin" / name;
    // The script uses shell builtins only, because PATH will hold nothing but the bin directory
    // when it runs.
    std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do echo \"" << name << ":$a\"; done >> '" << (dir / "seen").string()
                     << "'\n";
    fs::permissions(p, fs::perms::owner_all);
  };
  viewer("xdg-open");
  viewer("myviewer");
  std::ofstream("guide.htm") << "<p>help";
  std::ofstream("-guide.htm") << "<p>help";
  std::ofstream("a; touch x") << "<p>help";
  // Copied into a string, since changing the environment can invalidate the pointer getenv
  // returned.
  std::string oldpath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* oldbrowser = std::getenv("BROWSER");
  std::string keepbrowser = oldbrowser ? oldbrowser : "";
  ::setenv("PATH", (dir / "bin").c_str(), 1);
  ::unsetenv("BROWSER");
  dialogclear();
  // Commands 1 to 4 start the viewer, while 0 and 5 start nothing and show no box. A directory
  // such as bin does not count as a help file, and a BROWSER that cannot be found is not replaced
  // by xdg-open.
  struct {
    const char* file;
    int32_t command;
    const char* browser;  // null: not set
    std::string seen;     // what the viewer got; empty: not started
    const char* box;      // the box's text; null: none
  } cases[] = {
      {"guide.htm", 1, nullptr, "xdg-open:" + (dir / "guide.htm").string(), nullptr},
      {"guide.htm", 2, "myviewer", "myviewer:" + (dir / "guide.htm").string(), nullptr},
      {"-guide.htm", 4, nullptr, "xdg-open:" + (dir / "-guide.htm").string(), nullptr},
      {"a; touch x", 3, nullptr, "xdg-open:" + (dir / "a; touch x").string(), nullptr},
      {"guide.htm", 5, nullptr, "", nullptr},
      {"guide.htm", 0, nullptr, "", nullptr},
      {"nothing.htm", 1, nullptr, "", "Help is not available: the help file 'nothing.htm' cannot be found."},
      {"bin", 1, nullptr, "", "Help is not available: the help file 'bin' cannot be found."},
      {"guide.htm", 1, "noviewer", "", "Help is not available: no viewer for help files was found."},
  };
  for (const auto& c : cases) {
    // The viewers append to seen, so the line of the previous case has to go first.
    fs::remove(dir / "seen");
    dialogclear();
    if (c.browser) ::setenv("BROWSER", c.browser, 1);
    int32_t pid = helpshow(c.file, c.command, 7);
    ::unsetenv("BROWSER");
    if (!c.seen.empty()) {
      ASSERT_GT(pid, 0) << c.file;
      int code = -1;
      // The log is complete only once the viewer has ended, so wait before reading it.
      EXPECT_EQ(procwaitpid(pid, -1, &code), 0);
      EXPECT_EQ(code, 0);
      // An exact match proves one argument: the full path, which also keeps "-guide.htm" from
      // looking like an option.
      EXPECT_EQ(read(dir / "seen"), c.seen + "\n") << c.file;
    } else {
      EXPECT_LE(pid, 0) << c.file;
      EXPECT_FALSE(fs::exists(dir / "seen")) << c.file;
    }
    if (c.box) {
      // Must hold before the entry at index 0 is read.
      ASSERT_EQ(dialoglog().size(), 1u) << c.file;
      EXPECT_EQ(dialoglog()[0].title, "Help");
      EXPECT_EQ(dialoglog()[0].text, c.box);
    } else {
      EXPECT_TRUE(dialoglog().empty()) << c.file;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "x"));
  ::setenv("PATH", oldpath.c_str(), 1);
  // If BROWSER was not set before the test it stays unset, which is not the same as being empty.
  if (oldbrowser) ::setenv("BROWSER", keepbrowser.c_str(), 1);
  dialogclear();
}

TEST_F(OsTest, FilesAndDirectories) {
  fs::create_directories(dir / "d");
  std::ofstream(dir / "a.txt") << "A";
  std::ofstream(dir / "b.txt") << "B";
  std::ofstream(dir / ".h.txt") << "H";
  std::ofstream(dir / "c.dat") << "C";

  uint32_t f = dirfindfirst("*.*");
  ASSERT_NE(f, 0u);
  char name[64];
  std::vector<std::string> names;
  for (;;) {
    // The end of the list is signalled by the name " " and not by a result.
    dirfindnext(f, 0, name, sizeof name);
    if (std::string(name) == " ") break;
    names.push_back(name);
  }
  dirfindclose(f);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.dat"})) << "directories and hidden skipped";
  f = dirfindfirst((dir.string() + "/*").c_str());
  // Attribute 16 selects directories only: the plain files are passed over, and so are the entries
  // "." and "..".
  dirfindnext(f, 16, name, sizeof name);
  EXPECT_STREQ(name, "d");
  dirfindnext(f, 16, name, sizeof name);
  EXPECT_STREQ(name, " ");
  dirfindclose(f);
  char small[3];
  f = dirfindfirst("*.txt");
  // Three bytes hold two characters and the terminator, so "a.txt" is cut to "a.".
  dirfindnext(f, 0, small, sizeof small);
  EXPECT_STREQ(small, "a.");
  dirfindclose(f);
  EXPECT_EQ(dirfindfirst("*.none"), 0u);

  const char* p = filefind((dir.string() + "/*.txt").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p), (dir / "a.txt").string());
  // Null continues the search begun by the last pattern, which makes the position a state shared
  // between calls.
  EXPECT_EQ(std::string(filefind(nullptr)), (dir / "b.txt").string());
  EXPECT_EQ(filefind(nullptr), nullptr);

  // The third argument forbids replacing an existing target; with 0 the copy overwrites it.
  EXPECT_NE(filecopy("a.txt", "b.txt", 1), 1) << "fails when the target exists";
  EXPECT_EQ(read(dir / "b.txt"), "B");
  EXPECT_EQ(filecopy("a.txt", "b.txt", 0), 1);
  EXPECT_EQ(read(dir / "b.txt"), "A");
  EXPECT_EQ(filecopy("none", "e.txt", 0), 0);
  EXPECT_EQ(filemove("c.dat", "b.txt"), 0) << "a move never replaces";
  EXPECT_EQ(filemove("c.dat", "e.dat"), 1);
  EXPECT_EQ(read(dir / "e.dat"), "C");
  EXPECT_EQ(fileremove("e.dat"), 1);
  EXPECT_EQ(fileremove("e.dat"), 0);
  EXPECT_EQ(fileremove(nullptr), 0);
  EXPECT_EQ(dirmake("m"), 1);
  EXPECT_EQ(dirremove("m"), 1);
  // Success is 0 here, but 1 for dirmake, dirremove, filemove and fileremove.
  EXPECT_EQ(dirchange("d"), 0);
  char cwd[4096];
  dircurrent(cwd, sizeof cwd);
  EXPECT_EQ(std::string(cwd), (dir / "d").string());
  dircurrent(small, sizeof small);
  EXPECT_EQ(std::strlen(small), 2u);
  EXPECT_EQ(dirchange(".."), 0);

  // Blanks around the path are ignored, so this asks about the current directory.
  EXPECT_GT(diskfree("  .  "), 0);
  EXPECT_EQ(diskfree("/no/such/place"), -1);
  // 2 to the 40th does not fit 32 bits and becomes the largest value instead of wrapping to 0.
  EXPECT_EQ(clamp32(int64_t(1) << 40), 2147483647);

  // 101 is no possible percentage, so the check below fails if the call leaves load untouched.
  uint32_t load = 101;
  uint64_t tp = 0, ap = 0, tpage = 0, apage = 0;
  // Outputs the caller does not want may be null.
  memstatus(&load, &tp, &ap, &tpage, &apage, nullptr, nullptr);
  EXPECT_LE(load, 100u);
  EXPECT_GT(tp, 0u);
  EXPECT_LE(ap, tp);
  EXPECT_GE(apage, ap) << "available page file is memory plus free swap";

  char env[8];
  ::setenv("OSTEST_VAR", "value-too-long", 1);
  EXPECT_EQ(envget("OSTEST_VAR", env, sizeof env), 1);
  // Eight bytes hold seven characters and the terminator. The call still reports 1, so the caller
  // is not told of the cut.
  EXPECT_STREQ(env, "value-t");
  EXPECT_EQ(envget("OSTEST_NONE_SET", env, sizeof env), 0);
  EXPECT_STREQ(env, "");
}

TEST_F(OsTest, ClockParts) {
  clockvirtual(1173099849);  // Mon 5 March 2007 13:04:09
  int64_t t = timenow();
  EXPECT_EQ(t, 1173099849);
  int32_t mo, yr, wd, dy, yd, h, mi, s;
  EXPECT_EQ(timetodate(t, &mo, &yr, &wd, &dy, &yd), 1);
  // Months count from 0, years from 1900 and weekdays from Sunday as 0. The day of the year also
  // starts at 0: 31 + 28 + 4 = 63 for 5 March.
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(yr, 107);
  EXPECT_EQ(wd, 1);
  EXPECT_EQ(dy, 5);
  EXPECT_EQ(yd, 63);
  EXPECT_EQ(timetoclock(t, &h, &mi, &s), 1);
  EXPECT_EQ(h * 10000 + mi * 100 + s, 130409);
  // A time before 1970 is refused, and the outputs are set to zero instead of keeping the last
  // date.
  EXPECT_EQ(timetodate(-5, &mo, &yr, &wd, &dy, &yd), 0);
  EXPECT_EQ(mo + yr + wd + dy + yd, 0);
  clockreal();
}

TEST_F(OsTest, TraceLines) {
  clockvirtual(1173099849);
  fs::path file = dir / "trace.txt";
  traceenable(true, file.string());
  // Mode 4 puts the date before the text, 2 the date and time, 3 the time alone and 1 nothing.
  tracemode(4);
  tracesend("abc");
  tracemode(2);
  tracesend("both");
  tracemode(3);
  tracesend("time");
  tracemode(1);
  // No such mode: the lines that follow still come out without a prefix, as mode 1 left them.
  tracemode(9);
  // The program's text is plain text: conversions are not read.
  tracef("%d %n %s 100%%", "arg");
  // There is one argument for two conversions, and it is used for both, giving "xx".
  tracef("%s%s", "x");
  traceenable(false);
  tracesend("off");
  EXPECT_EQ(read(file),
            "Mon Mar  5 : abc\n"
            "Mon Mar  5 13:04:09 : both\n"
            "13:04:09 : time\n"
            "%d %n arg 100%\n"
            "xx\n");
  clockreal();
}

}  // namespace
}  // namespace vendrika
