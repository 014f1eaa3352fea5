/*
 * Tests the error system, from loading its message files to the finished box or log line. A
 * negative code names a developer message, which leads to a user message and from there to a
 * solution, a class and a heading; a positive code names a user message directly. Codes sit on a
 * stack of frames together with text arguments that fill the % placeholders. Errors are logged in
 * Errata.log, while trouble with the message files goes to Errata.txt. All this state is
 * process-wide, so the fixture resets it around each test.
 */
#include "runtime/errsys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "runtime/msgfile.h"
#include "runtime/winhooks.h"

namespace vendrika {
namespace {

namespace fs = std::filesystem;

// A line holds the developer number, the user number it leads to, and the text. The jump from 9005
// to 9100 makes two runs of numbers, which the lookup test needs.
const char* const DEVFILE =
    "* developer\n"
    "9001 1 Stack full.\n"
    "9002 1 Nothing to pop.\n"
    "9003 1 No argument.\n"
    "9004 1 Area full.\n"
    "9005 1 Missing argument %1.\n"
    "9100 2 Disk %1 of %2 failed.\n";
// Lines starting with * separate the sections: users, solutions, headings. A user line has three
// numbers between its own number and the text, the middle one being the class. User 3 has zeros on
// both sides of it, so neither a solution nor a heading.
const char* const GLMFILE =
    "*\n* users\n"
    "1 1 3 1 System trouble.\n"
    "2 2 1 2 Cannot go on with %2.\n"
    "3 0 5 0 Odd class.\n"
    "*\n"
    "1 Call support.\n"
    "2 Free some space.\n"
    "*\n"
    "1 Error System\n"
    "2 Disk\n";

// A file that does not exist reads as an empty string, so comparing with "" also covers "was not
// written at all".
std::string readfile(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> r;
  std::stringstream ss(s);
  std::string l;
  while (std::getline(ss, l)) r.push_back(l);
  return r;
}

// Runs a test in a directory of its own that holds both message files, with a fixed clock so that
// time stamps can be compared as text.
class ErrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old = fs::current_path();
    dir = fs::temp_directory_path() / ("errtest" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Message files and logs are found through the working directory, so this must come before any
    // call into the error system.
    fs::current_path(dir);
    write("DevMsg.err", DEVFILE);
    write("GLMMsg.err", GLMFILE);
    clockvirtual(1173099849);  // Mon Mar  5 13:04:09 2007
    // Drops messages loaded by an earlier test. They are loaded again on demand: some tests get
    // message texts without calling errfileload.
    errshutdown();
    while (errdepth() > 0) errpopframe();
    errclearcode();
    errlogoff();
    errsetboxflag(true);
    dialogclear();
    // The directory is new, so these could only come from the reset calls above; removing them
    // last gives the test empty logs.
    fs::remove("Errata.log");
    fs::remove("Errata.txt");
  }
  void TearDown() override {
    winhooks().haswindow = nullptr;
    while (errdepth() > 0) errpopframe();
    errshutdown();
    clockreal();
    // Steps out of the directory before it is removed.
    fs::current_path(old);
    fs::remove_all(dir);
  }
  void write(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::string log() { return readfile(dir / "Errata.log"); }
  std::string report() { return readfile(dir / "Errata.txt"); }
  fs::path dir, old;
};

TEST_F(ErrTest, SectionsAndRunsLookUpByNumber) {
  ASSERT_EQ(errfileload(), 1);
  EXPECT_STREQ(errdevtext(9003), "No argument.");
  EXPECT_STREQ(errdevtext(9100), "Disk %1 of %2 failed.");
  EXPECT_EQ(errdevuser(9100), 2);
  EXPECT_STREQ(errusertext(2), "Cannot go on with %2.");
  EXPECT_EQ(errusersol(2), 2);
  EXPECT_EQ(erruserclass(2), 1);
  EXPECT_EQ(errheadingno(2), 2);
  EXPECT_EQ(erruserclass(3), 5) << "stored as written";
  EXPECT_STREQ(errsoltext(2), "Free some space.");
  EXPECT_STREQ(errheading(1), "Error System");
  EXPECT_EQ(report(), "") << "good lookups report nothing";
  // Missing numbers: in a gap between runs, and beyond the section.
  EXPECT_EQ(errdevtext(9050), nullptr);
  EXPECT_EQ(errheading(7), nullptr);
  EXPECT_EQ(errdevtext(9006), nullptr);  // lands on the line of 9100
  // The reported value is the place counted from the start of the run: 9050 - 9001 + 1 = 50,
  // beyond the six developer lines. 9006 gives place 6, which exists but holds 9100, so the stored
  // number has to be compared as well.
  auto r = lines(report());
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], "Mon Mar  5 13:04:09: Developer number out of range: 9050 Returned value: 50");
  EXPECT_EQ(r[1], "Mon Mar  5 13:04:09: Heading number out of range: 7 Returned value: 7");
  EXPECT_EQ(r[2], "Mon Mar  5 13:04:09: Input key:  9006  doesn't match output record:  9100");
}

TEST_F(ErrTest, FileLayoutRules) {
  // A missing second file is reported but the load still succeeds. The failing cases are a file
  // without a leading comment line, five sections where four are known, a line without a number,
  // and the number 0.
  struct {
    const char* dev;
    const char* glm;  // null: no second file
    int result;
    const char* reportpart;  // expected in Errata.txt, "" for none
  } cases[] = {
      // Two comment blocks in a row are one; the cut-off last line is lost.
      {"*a\n*b\n9001 1 x\n9002 1 y", nullptr, 1, "GLMMsg.err  file was not found"},
      {"9001 1 x\n", "*\n1 1 1 1 u\n", 0, "must begin with a comment line."},
      {"*\n1 1 d\n*\n1 1 1 1 u\n*\n1 s\n*\n1 h\n*\n1 extra\n", nullptr, 0, "wrong number of error sections"},
      {"*\n9001 1 x\nabc\n", nullptr, 0, "Developer error line number 2 not found. Instead found:"},
      {"*\n0 1 x\n", nullptr, 0, "Developer error line number 1 not found"},
  };
  for (auto& c : cases) {
    fs::remove("Errata.txt");
    // Removed so that the second file of an earlier case cannot serve a case that has none.
    fs::remove("GLMMsg.err");
    write("DevMsg.err", c.dev);
    if (c.glm) write("GLMMsg.err", c.glm);
    EXPECT_EQ(errfileload(), c.result) << c.dev;
    if (*c.reportpart)
      EXPECT_NE(report().find(c.reportpart), std::string::npos) << report();
    else
      EXPECT_EQ(report(), "");
  }
  // Loads the first case again, because the last case of the loop failed, and checks that the line
  // without a newline is really gone.
  write("DevMsg.err", "*a\n*b\n9001 1 x\n9002 1 y");
  fs::remove("GLMMsg.err");
  ASSERT_EQ(errfileload(), 1);
  EXPECT_STREQ(errdevtext(9001), "x");
  EXPECT_EQ(errdevtext(9002), nullptr);

  // A missing DevMsg.err fails without trying the second file, and says so
  // in a box when there is a window.
  fs::remove("DevMsg.err");
  fs::remove("Errata.txt");
  write("GLMMsg.err", GLMFILE);
  winhooks().haswindow = [] { return true; };
  EXPECT_EQ(errfileload(), 0);
  auto r = lines(report());
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].find("DevMsg.err  file was not found. It must reside in the application directory."),
            std::string::npos);
  ASSERT_EQ(dialoglog().size(), 1u);
  EXPECT_EQ(dialoglog()[0].title, "Error File Error");
  EXPECT_EQ(dialoglog()[0].text, "Check file Errata.txt for more information.");
  EXPECT_EQ(dialoglog()[0].icon, MSGICON_STOP);
}

TEST_F(ErrTest, ARetryAfterAFailedLoadStartsFromNothing) {
  // The load fails at the second line, after 9001 has already been read, so there is something to
  // be left behind.
  write("DevMsg.err", "*\n9001 1 x\nbad line\n");
  EXPECT_EQ(errfileload(), 0);
  write("DevMsg.err", DEVFILE);
  ASSERT_EQ(errfileload(), 1);
  // Had the earlier lines and section count been kept, 9001 would sit twice
  // and the user lines would land in the wrong section.
  EXPECT_STREQ(errdevtext(9001), "Stack full.");
  EXPECT_STREQ(errdevtext(9005), "Missing argument %1.");
  EXPECT_STREQ(errusertext(1), "System trouble.");
  // Loading twice in a row is the same as once.
  ASSERT_EQ(errfileload(), 1);
  EXPECT_STREQ(errheading(2), "Disk");
}

TEST_F(ErrTest, ShippedMessageFilesCoverTheOwnCodes) {
  fs::copy_file(fs::path(VENDRIKA_SOURCE_DIR) / "data" / "DevMsg.err", dir / "DevMsg.err",
                fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(VENDRIKA_SOURCE_DIR) / "data" / "GLMMsg.err", dir / "GLMMsg.err",
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(errfileload(), 1);
  // Follows the chain from the codes the error system raises itself to user text, solution and
  // heading; a gap would leave one of these errors without a full message.
  for (int n = 9001; n <= 9005; ++n) {
    ASSERT_NE(errdevtext(n), nullptr) << n;
    int32_t u = errdevuser(n);
    EXPECT_NE(errusertext(u), nullptr) << n;
    EXPECT_NE(errsoltext(errusersol(u)), nullptr) << n;
    EXPECT_NE(errheading(errheadingno(u)), nullptr) << n;
  }
  EXPECT_EQ(report(), "");
}

TEST_F(ErrTest, Expansion) {
  errpush(5);
  for (const char* a : {"a", "b", "c"}) erraddarg(a);
  // Placeholders count back from the highest number in the text. With three arguments and a
  // highest number of 2, %1 is argument 3 - 2 + 1 = 2, "b"; where %1 stands alone it is the last,
  // "c". Blanks may stand between % and digit, and a % without a valid number stays as it is.
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"x%1y%2", "xbyc"},   // the last two arguments
      {"%1%2%3", "abc"},    {"[% 1]", "[c]"},   {"50%%1", "50%c"},
      {"%0 and %", "%0 and %"},
  };
  for (auto& c : cases) EXPECT_STREQ(errexpand(c.text), c.want) << c.text;
  const char* plain = "100% sure";
  // Compares pointers, not characters: without a placeholder the text is not copied.
  EXPECT_EQ(errexpand(plain), plain) << "no placeholder: the text itself";
  EXPECT_EQ(log(), "");

  // A %n beyond the arguments: the % goes, the digits stay, the log says so
  // and no frame is pushed.
  errpopframe();
  errpush(5);
  erraddarg("only");
  int depth = errdepth();
  EXPECT_STREQ(errexpand("<%3>"), "<3>");
  EXPECT_EQ(errdepth(), depth);
  auto l = lines(log());
  ASSERT_EQ(l.size(), 1u);
  // The %1 stays unexpanded, since the failure is logged without a frame or arguments of its own.
  EXPECT_EQ(l[0], "Mon Mar  5 13:04:09: -9005 Missing argument %1.");

  // Long expansions are cut at 255 characters.
  std::string big(200, 'x');
  errpopframe();
  errpush(5);
  erraddarg(big.c_str());
  // The two copies make 400 characters, so the cut applies.
  EXPECT_EQ(std::string(errexpand("%1%1")).size(), size_t(ERREXPANDMAX));
}

TEST_F(ErrTest, FramesAndOwnFailures) {
  // One of the ERRFRAMES places is not usable: the push after ERRFRAMES - 1 frames fails.
  for (int i = 0; i < ERRFRAMES - 1; ++i) ASSERT_EQ(errpush(100 + i), 1) << i;
  EXPECT_EQ(errpush(7), 0);
  // The failure code hides the code of the top frame until frames are popped.
  EXPECT_EQ(errgetcode(), -9001);
  EXPECT_EQ(errdepth(), ERRFRAMES - 1) << "a failure pushes nothing";
  while (errdepth() > 0) errpopframe();
  EXPECT_EQ(errgetcode(), 0);

  // Popping with nothing on the stack leaves no frame behind.
  errpopframe();
  EXPECT_EQ(errdepth(), 0);
  // Unlike the failed push, this failure leaves no code behind; it shows up only in the log, as
  // -9002.
  EXPECT_EQ(errgetcode(), 0);

  errpush(1);
  char buf[8];
  EXPECT_EQ(errpoparg(buf, sizeof buf), 0);
  EXPECT_EQ(errgetcode(), -9003);
  EXPECT_EQ(errdepth(), 1);

  // Arguments come back last first, cut to the buffer.
  erraddargs("first", "second-long");
  EXPECT_EQ(errpoparg(buf, sizeof buf), 1);
  // The buffer of 8 takes seven characters and the terminator. The rest of the argument is
  // dropped, not kept for the next call, which returns "first".
  EXPECT_STREQ(buf, "second-");
  EXPECT_EQ(errpoparg(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "first");
  EXPECT_EQ(errargbytes(), 0);

  // Filling the area.
  std::string chunk(100, 'z');
  int added = 0;
  while (erraddarg(chunk.c_str())) ++added;
  // An argument takes its 100 characters plus a terminator, 101 bytes, and one byte of the area
  // stays free.
  EXPECT_EQ(added, (ERRARGBYTES - 1) / 101);
  EXPECT_EQ(errgetcode(), -9004);
  // Popping the frame gives its arguments back; so does a reset.
  errpopframe();
  EXPECT_EQ(errargbytes(), 0);
  errpush(2);
  erraddarg("abc");
  errreset();
  EXPECT_EQ(errargbytes(), 0);
  // The reset gives back the argument bytes but does not leave the stack empty.
  EXPECT_EQ(errdepth(), 1);

  auto l = lines(log());
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "Mon Mar  5 13:04:09: -9001 Stack full.");
  EXPECT_EQ(l[1], "Mon Mar  5 13:04:09: -9002 Nothing to pop.");
  EXPECT_EQ(l[2], "Mon Mar  5 13:04:09: -9003 No argument.");
  EXPECT_EQ(l[3], "Mon Mar  5 13:04:09: -9004 Area full.");
  EXPECT_TRUE(dialoglog().empty()) << "own failures show no box";
}

TEST_F(ErrTest, ComposedTextsBoxesAndTheLog) {
  winhooks().haswindow = [] { return true; };
  EXPECT_STREQ(errcompose(0, nullptr), "A user error in error system has occurred. Contact technical assistance.");
  errpush(-9100);
  erraddargs("C:", "7");
  int32_t u = 0;
  // Developer text, user text and solution are joined with blanks, and the same two arguments
  // serve them all: %2 is "7" in the first and the second sentence.
  EXPECT_STREQ(errtext(9100, &u), "Disk C: of 7 failed. Cannot go on with 7. Free some space.");
  EXPECT_EQ(u, 2);
  // An unknown developer number gives a general sentence, followed by the same fallback that
  // errcompose returned above.
  EXPECT_STREQ(errtext(4242, &u), "Error system program error. A user error in error system has occurred. "
                                  "Contact technical assistance.");

  errlogon();
  // Takes the code from the top frame, -9100: user message 2 supplies the heading "Disk" and class
  // 1.
  errshow();
  ASSERT_EQ(dialoglog().size(), 1u);
  EXPECT_EQ(dialoglog()[0].title, "Disk");
  EXPECT_EQ(dialoglog()[0].icon, MSGICON_EXCLAMATION);  // class 1
  EXPECT_EQ(lines(log()).back(), "Mon Mar  5 13:04:09: -9100 Disk C: of 7 failed. Cannot go on with 7. Free some space.");

  // Class 5 is shown as class 3; no heading gives "Error".
  errsetcode(3);
  errshow();
  EXPECT_EQ(dialoglog()[1].title, "Error");
  EXPECT_EQ(dialoglog()[1].icon, MSGICON_STOP);

  // errlogonly logs without a box and restores both flags.
  errlogoff();
  errsetcode(1);
  errlogonly();
  EXPECT_EQ(dialoglog().size(), 2u);
  // Logging is switched off, yet the line is written: errlogonly turns it on for this one error.
  EXPECT_EQ(lines(log()).back(), "Mon Mar  5 13:04:09: 1 System trouble. Call support.");
  EXPECT_FALSE(errlogflag());
  EXPECT_TRUE(errboxflag());

  // Without a window no box is shown.
  winhooks().haswindow = nullptr;
  errshow();
  EXPECT_EQ(dialoglog().size(), 2u);
}

TEST_F(ErrTest, LogPostWritesOnlyWhenLoggingIsOn) {
  logpost("net", "lost", -1, 1, 1, "ERROR");
  EXPECT_EQ(log(), "");
  errlogon();
  logpost("net", logf("socket %d: %s", 4, "reset\nby peer"), -1, 1, 1, "ERROR");
  logpost(nullptr, "abcdef", 3, 0, 0, "");
  auto l = lines(log());
  ASSERT_EQ(l.size(), 2u);
  // The line break in the text becomes a blank, so an entry stays on one line.
  EXPECT_EQ(l[0], "Mon Mar  5 13:04:09: ERROR net socket 4: reset by peer");
  // The third argument limits the text: 3 keeps "abc" of "abcdef", while -1 above took the whole
  // text.
  EXPECT_EQ(l[1], "Mon Mar  5 13:04:09: General - abc");
  std::string big(5000, 'q');
  EXPECT_EQ(std::string(logf("%s", big.c_str())).size(), 4095u);
}

}  // namespace
}  // namespace vendrika
