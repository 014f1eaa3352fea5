// The program a person runs shows the screen "main" with its command window:
// headless its idle screenshot matches the golden and the demo search still
// writes the results page; under Xvfb the SDL back end shows the same
// picture, statements typed into the command window write into its cells,
// and a termination signal ends it with exit code 0 and the values
// written back into the segment file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if VENDRIKA_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include "e2e/runfolder.h"
#include "platform/png.h"
#include "platform/tests/golden.h"

namespace fs = std::filesystem;

namespace {

std::string readfile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

const std::string kGolden = std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/mainscreen.png";

// Waits poll every 50 ms up to two minutes: a loaded machine may take far
// longer than usual to search and draw, and a wait ends as soon as it can.
constexpr int kPolls = 2400;

// The font files the pictures were drawn with.
bool fontsthere() {
  return fs::exists("/usr/share/fonts/truetype/dejavu") &&
         (fs::exists("/usr/share/fonts/truetype/liberation") || fs::exists("/usr/share/fonts/truetype/liberation2"));
}

// What a shell command writes to its standard output.
std::string outputof(const std::string& cmd) {
  std::string got;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char b[256];
    for (size_t n; (n = fread(b, 1, sizeof b, f)) > 0;) got.append(b, n);
    pclose(f);
  }
  return got;
}

// Starts a program with the environment given as "NAME=value" words on top
// of ours (DISPLAY and WAYLAND_DISPLAY dropped), in dir, output to files.
pid_t spawn(const fs::path& dir, const std::vector<std::string>& env, const std::vector<std::string>& argv,
            const fs::path& out) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(127);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  FILE* f = std::freopen(out.c_str(), "w", stdout);
  if (f) dup2(fileno(stdout), 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Waits at most seconds for pid; its exit code, -1 when it did not end
// (then it is killed) or ended by a signal.
int waitfor(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vendrika::e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
    if (!fontsthere()) GTEST_SKIP() << "the pinned font files are not installed";
    char tmpl[] = "/tmp/vmainXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    run = dir / "run";
    ASSERT_TRUE(vendrika::e2e::MakeRunFolder(run));
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  std::vector<std::string> env(const std::string& backend, const std::string& shot) {
    return {"VENDRIKA_BACKEND=" + backend, "VENDRIKA_SCREENSHOT=" + shot, "BROWSER=true",
            "XDG_RUNTIME_DIR=" + dir.string(), "XDG_CONFIG_HOME=" + dir.string()};
  }
  // Runs the program headless to its end; its exit code.
  int headless(const fs::path& shot) {
    pid_t pid = spawn(run, env("headless", shot.string()), {"./vendrika"}, dir / "out.txt");
    return waitfor(pid, 120);
  }
  fs::path dir, run;
};

TEST_F(MainScreen, HeadlessShowsMainWithItsCommandWindowAndStillSearches) {
  std::string before = readfile(run / "Vendrika.kzb");
  ASSERT_EQ(headless(dir / "shot.png"), 0) << readfile(dir / "out.txt");
  EXPECT_NE(readfile(dir / "out.txt").find("The results page was written to results.htm."), std::string::npos)
      << readfile(dir / "out.txt");
  EXPECT_TRUE(fs::exists(run / "results.htm"));
  // `started` went back into the segment file.
  EXPECT_NE(readfile(run / "Vendrika.kzb"), before);
  vendrika::testing::ExpectPngMatchesGolden(kGolden, (dir / "shot.png").string());
}

// Without a browser to start, the first start's results page gets a box
// saying so (headless, the boxes are written to the error output at the end).
TEST_F(MainScreen, HeadlessWithoutABrowserTheFirstStartSaysSo) {
  std::vector<std::string> e = env("headless", (dir / "shot.png").string());
  e.push_back("BROWSER=" + (dir / "no-such-browser").string());
  pid_t pid = spawn(run, e, {"./vendrika"}, dir / "out.txt");
  ASSERT_EQ(waitfor(pid, 120), 0) << readfile(dir / "out.txt");
  std::string out = readfile(dir / "out.txt");
  EXPECT_NE(out.find("The results page was written to results.htm."), std::string::npos) << out;
  EXPECT_NE(out.find("[Vendrika] The browser could not be started for results.htm."), std::string::npos) << out;
}

// An X server of the test's own, always stopped. The server picks a free
// display number itself and tells it through a pipe, so tests run side by
// side never take one another's server for their own.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1), dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return;
    }
    // The number and a newline once it listens; nothing when it failed.
    std::string got;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') got += c;
    close(fds[0]);
    if (!got.empty() && got.find_first_not_of("0123456789") == std::string::npos)
      display = std::stoi(got);
    else
      stop();
  }
  ~Xvfb() { stop(); }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      if (waitfor(pid, 10) == -1) pid = -1;
      pid = -1;
    }
  }
  int display = -1;
  pid_t pid = -1;
};

TEST_F(MainScreen, UnderXvfbItLooksAsHeadlessRunsTypedStatementsAndATerminationSignalSaves) {
  ASSERT_EQ(headless(dir / "headless.png"), 0) << readfile(dir / "out.txt");
  Xvfb x;
  if (x.display < 0) GTEST_SKIP() << "Xvfb cannot start";
  std::string before = readfile(run / "Vendrika.kzb");
  fs::path shot = dir / "sdl.png";
  std::vector<std::string> e = env("sdl", shot.string());
  e.push_back("DISPLAY=:" + std::to_string(x.display));
  pid_t pid = spawn(run, e, {"./vendrika"}, dir / "sdl.txt");
  ASSERT_GT(pid, 0);
  // The screenshot is written whenever the program is idle with a changed
  // desktop: wait (bounded) until it shows what the headless run showed.
  vendrika::pngimage want, got;
  ASSERT_TRUE(vendrika::pngread((dir / "headless.png").string(), want));
  bool same = false;
  for (int i = 0; i < kPolls && !same; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    same = vendrika::pngread(shot.string(), got) && got.width == want.width && got.pixels == want.pixels;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      break;
    }
  }
  ASSERT_GT(pid, 0) << "the program ended by itself: " << readfile(dir / "sdl.txt");
  EXPECT_TRUE(same) << "see " << shot;
  // Statements typed into the command window run there and write into its
  // cells. A command-window session has its own names.
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is not installed (./test installs it)";
  {
    std::string xdo = "DISPLAY=:" + std::to_string(x.display) + " xdotool search --name '^Vendrika$' ";
    for (const char* line : {"variables", "  x integer", "end", "x = 6*7", "write (x:3)"}) {
      // type takes every word after it as text: the Return goes alone.
      for (std::string cmd : {xdo + "type --window %1 --delay 10 '" + line + "'", xdo + "key --window %1 Return"})
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    const std::string golden = std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/mainscreen_typed.png";
    vendrika::pngimage typed;
    ASSERT_TRUE(vendrika::pngread(golden, typed) || std::getenv("VENDRIKA_UPDATE_GOLDEN"));
    bool shown = false;
    for (int i = 0; i < kPolls && !shown; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      shown = vendrika::pngread(shot.string(), got) && got.pixels == typed.pixels;
    }
    if (!shown) vendrika::testing::ExpectPngMatchesGolden(golden, shot.string());
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(waitfor(pid, 30), 0) << readfile(dir / "sdl.txt");
  EXPECT_NE(readfile(run / "Vendrika.kzb"), before);
}

// A click on main's title-bar close button runs its close request (WHEN
// leftclicked: `closemain`, whose `close window` ends the program).
TEST_F(MainScreen, UnderXvfbTheTitleBarCloseButtonSavesAndEnds) {
  Xvfb x;
  if (x.display < 0) GTEST_SKIP() << "Xvfb cannot start";
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is not installed (./test installs it)";
  std::string before = readfile(run / "Vendrika.kzb");
  fs::path shot = dir / "sdl.png";
  std::vector<std::string> e = env("sdl", shot.string());
  e.push_back("DISPLAY=:" + std::to_string(x.display));
  pid_t pid = spawn(run, e, {"./vendrika"}, dir / "sdl.txt");
  ASSERT_GT(pid, 0);
  // Idle, with the demo search done, once the screenshot shows the golden.
  vendrika::pngimage want, got;
  ASSERT_TRUE(vendrika::pngread(kGolden, want));
  bool same = false;
  for (int i = 0; i < kPolls && !same; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    same = vendrika::pngread(shot.string(), got) && got.width == want.width && got.pixels == want.pixels;
  }
  // The close button's picture: the cross at the right of main's title bar
  // (see the golden).
  std::string cmd = "DISPLAY=:" + std::to_string(x.display) +
                    " xdotool search --name '^Vendrika$' mousemove --window %1 426 32 click 1";
  bool clicked = same && std::system(cmd.c_str()) == 0;
  if (!clicked) kill(pid, SIGKILL);
  int rc = waitfor(pid, 30);
  ASSERT_TRUE(clicked) << "see " << shot << "\n" << readfile(dir / "sdl.txt");
  EXPECT_EQ(rc, 0) << readfile(dir / "sdl.txt");
  EXPECT_TRUE(readfile(run / "Vendrika.kzb") != before) << "started was not written back";
}

// The menu bar and the Search page's check box under Xvfb: Tab to the
// check box and Space turn the browser off, Alt+F then Enter runs File's Search, and
// F10, Down, Enter runs it again; each run rewrites results.htm, and only
// the first start (check box on) asks the browser. View then switches the
// look, and the title bar's glyphs change.
TEST_F(MainScreen, UnderXvfbTheMenuSearchesAndSwitchesTheLookAndTheCheckBoxKeepsTheBrowserShut) {
  Xvfb x;
  if (x.display < 0) GTEST_SKIP() << "Xvfb cannot start";
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is not installed (./test installs it)";
  // The browser stand-in leaves a mark beside itself.
  fs::path browser = dir / "browser.sh", opened = dir / "opened";
  std::ofstream(browser) << "#!/bin/sh\ntouch '" << opened.string() << "'\n";
  fs::permissions(browser, fs::perms::owner_all);
  fs::path shot = dir / "sdl.png";
  std::vector<std::string> e = env("sdl", shot.string());
  e.push_back("DISPLAY=:" + std::to_string(x.display));
  e.push_back("BROWSER=" + browser.string());
  pid_t pid = spawn(run, e, {"./vendrika"}, dir / "sdl.txt");
  ASSERT_GT(pid, 0);
  auto waituntil = [&](auto done) {
    for (int i = 0; i < kPolls && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  vendrika::pngimage want, got;
  ASSERT_TRUE(vendrika::pngread(kGolden, want));
  bool idle = waituntil([&] { return vendrika::pngread(shot.string(), got) && got.pixels == want.pixels; });
  auto xdo = [&](const std::string& what) {
    std::string cmd = "DISPLAY=:" + std::to_string(x.display) + " xdotool search --name '^Vendrika$' " + what;
    return std::system(cmd.c_str()) == 0;
  };
  auto searched = [&](const std::string& keys) {
    fs::remove(run / "results.htm");
    return xdo(keys) && waituntil([&] { return fs::exists(run / "results.htm"); });
  };
  bool ok = idle && waituntil([&] { return fs::exists(opened); });
  EXPECT_TRUE(ok) << "the first start did not ask the browser; see " << shot;
  fs::remove(opened);
  // A press on main's empty client area makes it the active window (the
  // command window opened after it) with the focus on its Search button;
  // Tab goes to Command window, Stop, the Threshold field, the engines'
  // mark list, then (no radio button is chosen yet, so none is a tab stop)
  // the check box, and Space turns it off.
  // Each step waits until the screen shows it done, so a lost click or key
  // is named where it was lost.
  auto at = [&](int px, int py) { return got.pixels[size_t(py * got.width + px)]; };
  auto shown = [&](auto seen) {
    return waituntil([&] { return vendrika::pngread(shot.string(), got) && got.width > 200 && got.height > 330 && seen(); });
  };
  // Main's title bar turns navy when it is the active window; the check
  // box's tick is black inside its white square (see the golden).
  auto mainactive = [&] { return at(200, 32) == 0x000080u; };
  auto unticked = [&] {
    for (int y = 318; y < 326; ++y)
      for (int x = 53; x < 62; ++x)
        if (at(x, y) == 0) return false;
    return true;
  };
  ok = ok && xdo("mousemove --window %1 300 100 click 1");
  ok = ok && shown(mainactive);
  EXPECT_TRUE(ok) << "the click did not make main the active window; see " << shot;
  ok = ok && xdo("key --window %1 Tab Tab Tab Tab Tab space") && shown(unticked);
  EXPECT_TRUE(ok) << "Tab and Space did not turn the check box off; see " << shot;
  EXPECT_TRUE(ok && searched("key --window %1 alt+f Return")) << "Alt+F, Enter did not search";
  EXPECT_TRUE(ok && searched("key --window %1 F10 Down Return")) << "F10, Down, Enter did not search";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(opened)) << "the browser was asked with its check box off";
  // View's second item switches to the Windows 95 look, whose system box
  // at the left of main's title bar differs.
  auto titlebox = [&](vendrika::pngimage& im) {
    std::vector<uint32_t> px;
    for (int y = 24; y < 40 && y < im.height; ++y)
      for (int x = 22; x < 44 && x < im.width; ++x) px.push_back(im.pixels[size_t(y * im.width + x)]);
    return px;
  };
  // The search over, main is the active window again (the chart opened
  // beside it leaves it so).
  ASSERT_TRUE(shown(mainactive)) << "main did not come back active after the search; see " << shot;
  std::vector<uint32_t> nt = titlebox(got);
  ASSERT_TRUE(xdo("key --window %1 alt+v Down Return"));
  EXPECT_TRUE(waituntil([&] { return vendrika::pngread(shot.string(), got) && titlebox(got) != nt; }))
      << "the title bar kept its glyphs; see " << shot;
  kill(pid, SIGTERM);
  EXPECT_EQ(waitfor(pid, 30), 0) << readfile(dir / "sdl.txt");
}

// The results screen beside main under Xvfb: "Cached copy" shows the best
// hit's kept page in the view, "Back" brings the results page back as it
// was, and the bar's down arrow scrolls it.
TEST_F(MainScreen, UnderXvfbCachedCopyBackAndTheArrowChangeTheResultsView) {
  Xvfb x;
  if (x.display < 0) GTEST_SKIP() << "Xvfb cannot start";
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is not installed (./test installs it)";
  fs::path shot = dir / "sdl.png";
  std::vector<std::string> e = env("sdl", shot.string());
  e.push_back("DISPLAY=:" + std::to_string(x.display));
  pid_t pid = spawn(run, e, {"./vendrika"}, dir / "sdl.txt");
  ASSERT_GT(pid, 0);
  auto waituntil = [&](auto done) {
    for (int i = 0; i < kPolls && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  auto click = [&](int px, int py) {
    std::string cmd = "DISPLAY=:" + std::to_string(x.display) +
                      " xdotool search --name '^Vendrika$' mousemove --window %1 " + std::to_string(px) + " " +
                      std::to_string(py) + " click 1";
    return std::system(cmd.c_str()) == 0;
  };
  // The view's pixels inside its frame (results stands at 460, 20; see the
  // golden), empty when the screenshot cannot be read.
  vendrika::pngimage got;
  auto view = [&] {
    std::vector<uint32_t> px;
    if (!vendrika::pngread(shot.string(), got) || got.width < 1000 || got.height < 340) return px;
    for (int y = 54; y < 334; ++y)
      for (int x = 476; x < 978; ++x) px.push_back(got.pixels[size_t(y * got.width + x)]);
    return px;
  };
  vendrika::pngimage want;
  ASSERT_TRUE(vendrika::pngread(kGolden, want));
  bool idle = waituntil([&] { return vendrika::pngread(shot.string(), got) && got.pixels == want.pixels; });
  std::vector<uint32_t> results = view();
  bool ok = idle && !results.empty();
  EXPECT_TRUE(ok) << "results did not show its page; see " << shot;
  // Cached copy, then Back, then the bar's down arrow. The kept page is
  // drawn, not a cleared area of one colour: the view may be shown cleared
  // on the way, so the wait is for a drawn page.
  std::vector<uint32_t> cached;
  auto drawn = [&] {
    cached = view();
    return !cached.empty() && cached != results && std::count(cached.begin(), cached.end(), cached[0]) < int(cached.size());
  };
  bool shown = ok && click(830, 359) && waituntil(drawn);
  EXPECT_TRUE(shown) << "Cached copy did not show a drawn page in the view; see " << shot;
  bool back = shown && click(946, 359) && waituntil([&] { return view() == results; });
  EXPECT_TRUE(back) << "Back did not bring the results page back; see " << shot;
  std::vector<uint32_t> scrolled;
  bool moved = back && click(989, 327) && waituntil([&] { return (scrolled = view()) != results && !scrolled.empty(); });
  EXPECT_TRUE(moved) << "the arrow did not scroll the view; see " << shot;
  EXPECT_NE(scrolled, cached);
  kill(pid, SIGTERM);
  EXPECT_EQ(waitfor(pid, 30), 0) << readfile(dir / "sdl.txt");
}

// The program under Xvfb, idle after the demo search with main as the
// golden shows it.
class OnScreen : public MainScreen {
 protected:
  void SetUp() override {
    MainScreen::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    x = std::make_unique<Xvfb>();
    if (x->display < 0) GTEST_SKIP() << "Xvfb cannot start";
    ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is not installed (./test installs it)";
    shot = dir / "sdl.png";
    std::vector<std::string> e = env("sdl", shot.string());
    e.push_back("DISPLAY=:" + std::to_string(x->display));
    // The browser stand-in writes each argument it gets in brackets, a line
    // a start.
    browsed = dir / "browsed";
    fs::path stub = dir / "browser.sh";
    std::ofstream(stub) << "#!/bin/sh\nfor a; do printf '[%s]' \"$a\"; done >> '" << browsed.string()
                        << "'\necho >> '" << browsed.string() << "'\n";
    fs::permissions(stub, fs::perms::owner_all);
    e.push_back("BROWSER=" + browser(stub));
    pid = spawn(run, e, {"./vendrika"}, dir / "sdl.txt");
    ASSERT_GT(pid, 0);
    shows(kGolden);
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      EXPECT_EQ(waitfor(pid, 30), 0) << readfile(dir / "sdl.txt");
    }
    x.reset();
    MainScreen::TearDown();
  }
  // The browser command the program is given.
  virtual std::string browser(const fs::path& stub) { return stub.string(); }
  static std::string golden(const std::string& name) {
    return std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/" + name;
  }
  // Waits (bounded) until the screenshot shows the golden, then compares,
  // so a failure names the picture.
  void shows(const std::string& file) {
    vendrika::pngimage want, got;
    bool have = vendrika::pngread(file, want);
    bool same = false;
    for (int i = 0; i < kPolls && !same; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      same = have && vendrika::pngread(shot.string(), got) && got.pixels == want.pixels;
    }
    if (!same) vendrika::testing::ExpectPngMatchesGolden(file, shot.string());
  }
  bool xdo(const std::string& what) {
    std::string cmd = "DISPLAY=:" + std::to_string(x->display) + " xdotool search --name '^Vendrika$' " + what;
    return std::system(cmd.c_str()) == 0;
  }
  // What the desktop's clipboard holds now, as other programs read it.
  std::string clipboardtext() {
    return outputof("DISPLAY=:" + std::to_string(x->display) + " xclip -o -selection clipboard 2>/dev/null");
  }
  std::unique_ptr<Xvfb> x;
  fs::path shot, browsed;
  pid_t pid = -1;
};

// The program under Xvfb with the Hits page shown after the demo search.
class HitsPage : public OnScreen {
 protected:
  void SetUp() override {
    OnScreen::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The Hits tab at the bottom of main's folders (see the golden).
    ASSERT_TRUE(xdo("mousemove --window %1 353 354 click 1"));
    shows(golden("hitspage.png"));
  }
};

// A double click on a hit opens its address in the browser, as one
// argument; the first start has opened the results page.
TEST_F(HitsPage, ADoubleClickOpensTheHitsAddressInTheBrowser) {
  const std::string want = "[results.htm]\n[http://garden.example.org/compost-heap]\n";
  // Row 2 of the list, in its Title column.
  ASSERT_TRUE(xdo("mousemove --window %1 100 242 click --repeat 2 --delay 80 1"));
  for (int i = 0; i < kPolls && readfile(browsed) != want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readfile(browsed), want);
  // The double click left that hit selected.
  shows(golden("hitsopened.png"));
}

// With no browser to start (its program gone), a box says so.
TEST_F(HitsPage, WithoutABrowserADoubleClickSaysSo) {
  fs::remove(dir / "browser.sh");
  ASSERT_TRUE(xdo("mousemove --window %1 100 242 click --repeat 2 --delay 80 1"));
  shows(golden("hitsnobrowser.png"));
  EXPECT_EQ(readfile(browsed), "[results.htm]\n");
}

// The Search page's outline of the engine groups: "+" on Garden shows its
// engines, and a click on All's folder icon opens All.
class SearchPage : public OnScreen {};

TEST_F(SearchPage, PlusOnAGroupShowsItsEnginesAndAnIconClickOpensOne) {
  // Garden's label, the outline's second row (see the golden).
  ASSERT_TRUE(xdo("mousemove --window %1 360 256 click 1"));
  ASSERT_TRUE(xdo("key --window %1 plus"));
  shows(golden("searchgroups.png"));
  ASSERT_TRUE(xdo("mousemove --window %1 329 243 click 1"));
  shows(golden("searchgroupsall.png"));
}

// The best hits, best first, with their titles, addresses and scores; a
// click on row 2 and a Shift-click on row 4 mark rows 2 to 4.
TEST_F(HitsPage, ListsTheBestHitsAndAShiftClickMarksARange) {
  // Rows 2 and 4 of the list, in its Title column.
  ASSERT_TRUE(xdo("mousemove --window %1 100 242 click 1"));
  ASSERT_TRUE(xdo("keydown --window %1 shift mousemove --window %1 100 264 click 1 keyup --window %1 shift"));
  shows(golden("hitsmarked.png"));
}

// A click on the Title header lists the hits by title, the row marked
// before the click marked still; a click on Score lists them best first again.
TEST_F(HitsPage, AHeaderClickOrdersTheHitsAndTheMarksFollow) {
  ASSERT_TRUE(xdo("mousemove --window %1 100 242 click 1"));
  ASSERT_TRUE(xdo("mousemove --window %1 100 215 click 1"));
  shows(golden("hitsbytitle.png"));
  ASSERT_TRUE(xdo("mousemove --window %1 380 215 click 1"));
  shows(golden("hitsbyscore.png"));
}

// The Title column's right edge dragged onto its left edge hides it; the
// edge dragged out again shows it.
TEST_F(HitsPage, AColumnEdgeDraggedHidesTheColumnAndBack) {
  ASSERT_TRUE(xdo("mousemove --window %1 197 215 mousedown --window %1 1"));
  ASSERT_TRUE(xdo("mousemove --window %1 120 215"));
  ASSERT_TRUE(xdo("mousemove --window %1 40 215 mouseup --window %1 1"));
  shows(golden("hitshidden.png"));
  ASSERT_TRUE(xdo("mousemove --window %1 48 215 mousedown --window %1 1"));
  ASSERT_TRUE(xdo("mousemove --window %1 120 215"));
  ASSERT_TRUE(xdo("mousemove --window %1 197 215 mouseup --window %1 1"));
  shows(golden("hitsrestored.png"));
}

// The Search page's Method field and the fourth row of its open list (see
// the goldens).
const std::string kMethodField = "mousemove --window %1 330 222";
const std::string kMethodRow4 = "mousemove --window %1 330 277";

// The Search page's Method field picked by keys, then by the mouse, each
// followed by a search: results.spc takes the method's number. Alt+M
// focuses the field and Down steps to the second method; a click on the
// field opens its list and a click on the fourth row chooses it.
TEST_F(OnScreen, TheMethodPickedByKeysAndByMouseGoesIntoTheSearch) {
  auto searched = [&] {
    fs::remove(run / "results.htm");
    bool ok = xdo("key --window %1 alt+f Return");
    for (int i = 0; i < kPolls && ok && !fs::exists(run / "results.htm"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ok && fs::exists(run / "results.htm");
  };
  auto method = [&] {
    std::string spc = readfile(run / "results.spc");
    size_t at = spc.find("MethodSelection|");
    return at == std::string::npos ? std::string() : spc.substr(at + 16, 1);
  };
  EXPECT_EQ(method(), "1");
  ASSERT_TRUE(xdo("mousemove --window %1 300 100 click 1"));
  ASSERT_TRUE(xdo("key --window %1 alt+m Down"));
  shows(golden("methodbykeys.png"));
  ASSERT_TRUE(searched()) << readfile(dir / "sdl.txt");
  EXPECT_EQ(method(), "2");
  ASSERT_TRUE(xdo(kMethodField + " click 1"));
  shows(golden("methodopen.png"));
  ASSERT_TRUE(xdo(kMethodRow4 + " click 1"));
  ASSERT_TRUE(searched()) << readfile(dir / "sdl.txt");
  EXPECT_EQ(method(), "4");
}

// Text other programs put on the clipboard pastes into the Database field,
// and copied from there reaches them again unchanged, as UTF-8.
TEST_F(OnScreen, TheDatabaseFieldSharesTheClipboardWithOtherPrograms) {
  ASSERT_EQ(std::system("command -v xclip > /dev/null"), 0) << "xclip is not installed (./test installs it)";
  const std::string display = "DISPLAY=:" + std::to_string(x->display) + " ";
  // xclip's background child takes the clipboard after xclip returns: wait
  // until it holds the text, so it cannot take it over the field's copy.
  auto put = [&](const std::string& octal, const std::string& text) {
    if (std::system(("printf '" + octal + "' | " + display + "xclip -i -selection clipboard").c_str()) != 0) return false;
    for (int i = 0; i < kPolls; ++i) {
      if (clipboardtext() == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(put("na\\303\\257ve \\342\\202\\254", "naïve €"));
  // The paste over the field's text, then its last character copied: a
  // "€" on the clipboard can only come from the field after the paste, and
  // the keys run in order, so nothing waits on the screen.
  ASSERT_TRUE(xdo("mousemove --window %1 150 216 click 1"));
  ASSERT_TRUE(xdo("key --window %1 End shift+Home ctrl+v End shift+Left ctrl+c"));
  std::string got;
  for (int i = 0; i < kPolls && (got = clipboardtext()) != "€"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(got, "€") << "the paste or the copy did not reach the clipboard; see " << shot;
  // The whole field copied back.
  ASSERT_TRUE(xdo("key --window %1 End shift+Home ctrl+c"));
  for (int i = 0; i < kPolls && (got = clipboardtext()) != "naïve €"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(got, "naïve €");
}

// Accented letters typed on a German keyboard reach the Database field
// through the program's own key and text input, and copied from there they
// reach other programs as UTF-8. The layout is set once before typing: a
// keysym missing from the keymap makes xdotool remap a spare key for each
// letter and undo it at once, and the program may read the key after the
// undo, losing the letter.
TEST_F(OnScreen, LettersTypedOnAGermanKeyboardAreCopiedOutAsUtf8) {
  ASSERT_EQ(std::system("command -v xclip > /dev/null"), 0) << "xclip is not installed (./test installs it)";
  ASSERT_EQ(std::system("command -v setxkbmap > /dev/null"), 0) << "setxkbmap is not installed (./test installs it)";
  const std::string display = "DISPLAY=:" + std::to_string(x->display) + " ";
  ASSERT_EQ(std::system((display + "setxkbmap -layout de").c_str()), 0) << "the German layout could not be set";
  // The program holds the server open, so the layout stays until the end.
  const std::string query = outputof(display + "setxkbmap -query");
  ASSERT_NE(query.find("layout:     de"), std::string::npos) << query;
  // The field's text selected, then typed over, then selected and copied.
  ASSERT_TRUE(xdo("mousemove --window %1 150 216 click 1"));
  ASSERT_TRUE(xdo("key --window %1 End shift+Home"));
  ASSERT_TRUE(xdo("type --window %1 --delay 20 'Grüße'"));
  ASSERT_TRUE(xdo("key --window %1 shift+Home ctrl+c"));
  std::string got;
  for (int i = 0; i < kPolls && (got = clipboardtext()) != "Grüße"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(got, "Grüße") << "see " << shot << "\n" << readfile(dir / "sdl.txt");
}

#if VENDRIKA_HAVE_X11
// The top window named name under w, 0 when there is none.
Window findnamed(::Display* d, Window w, const char* name) {
  char* got = nullptr;
  if (XFetchName(d, w, &got) && got) {
    bool same = std::strcmp(got, name) == 0;
    XFree(got);
    if (same) return w;
  }
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) found = findnamed(d, kids[i], name);
    if (kids) XFree(kids);
  }
  return found;
}

// Asks the window named Vendrika on display n to close, as a window
// manager's close button does; false when there is no such window.
bool closehost(int n) {
  std::string name = ":" + std::to_string(n);
  ::Display* d = XOpenDisplay(name.c_str());
  if (!d) return false;
  Window w = findnamed(d, DefaultRootWindow(d), "Vendrika");
  if (w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
  }
  XCloseDisplay(d);
  return w != 0;
}

// Takes the keyboard focus from every window of display n.
bool unfocus(int n) {
  std::string name = ":" + std::to_string(n);
  ::Display* d = XOpenDisplay(name.c_str());
  if (!d) return false;
  XSetInputFocus(d, None, RevertToNone, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

// A window manager that focuses on click gives the window the focus and
// the press at once: the press still counts, here on the Hits tab. The
// program is held stopped meanwhile, so it reads both together, as a busy
// program does.
TEST_F(OnScreen, TheClickThatFocusesTheWindowIsNotLost) {
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  bool sent = unfocus(x->display) && xdo("windowfocus --sync %1 mousemove --window %1 353 354 click 1");
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_TRUE(sent);
  shows(golden("hitspage.png"));
}

TEST_F(MainScreen, UnderXvfbTheHostWindowsCloseSavesAndEnds) {
  Xvfb x;
  if (x.display < 0) GTEST_SKIP() << "Xvfb cannot start";
  std::string before = readfile(run / "Vendrika.kzb");
  fs::path shot = dir / "sdl.png";
  std::vector<std::string> e = env("sdl", shot.string());
  e.push_back("DISPLAY=:" + std::to_string(x.display));
  pid_t pid = spawn(run, e, {"./vendrika"}, dir / "sdl.txt");
  ASSERT_GT(pid, 0);
  // Idle once the first screenshot is there.
  for (int i = 0; i < kPolls && !fs::exists(shot); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  bool asked = fs::exists(shot) && closehost(x.display);
  if (!asked) kill(pid, SIGKILL);
  int rc = waitfor(pid, 30);
  ASSERT_TRUE(asked) << readfile(dir / "sdl.txt");
  EXPECT_EQ(rc, 0) << readfile(dir / "sdl.txt");
  EXPECT_NE(readfile(run / "Vendrika.kzb"), before);
}
#endif

}  // namespace
