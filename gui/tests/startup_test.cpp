/*
 * Runs the whole start and stop of the program inside a throwaway directory and checks what the
 * user would see: the exit code, the stop boxes, the text typed into the main session and the
 * files left on disk. The segment loader and saver are replaced through the start-up hooks by
 * functions that read their orders from namespace-level variables and leave their observations in
 * others. A test therefore sets those variables and the files first, calls WinMain, and inspects
 * the results afterwards. A second start within one test follows a cleared dialog log, and often a
 * start-up reset too, so that the earlier run does not show through.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "compiler/pakfile.h"
#include "fakeloop.h"
#include "gui/canvas.h"
#include "gui/startup.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "interp/evalexpr.h"
#include "interp/famstore.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "runtime/famframe.h"
#include "runtime/fileunit.h"

namespace fs = std::filesystem;

namespace vendrika {
namespace {

// What the stand-in segment loader does.
enum class Segment { Entry, Malformed, NoEntry, BadDirectory };
// Read at the moment the loader is called, so a test must set it before WinMain.
Segment segmentmode = Segment::Entry;
int saves = 0;
bool savefails = false;
// The title, look address and cursor are taken inside the loader because the test itself gets
// control back only after WinMain has finished.
std::string titleatload;
uint32_t expectedlook = 0;
bool waitcursoratload = false;

// Stands in for reading the segment. A result of 0 means no entry procedure, and the message
// number tells the two zero results apart: with 800 set the start reports a malformed file,
// without a message it reports a missing one.
int32_t fakeload() {
  titleatload = pwtitle(GUIhwnd(0));
  waitcursoratload = pcursor() == pcurWait;
  switch (segmentmode) {
    case Segment::Malformed:
      setmsg(800);
      return 0;
    case Segment::NoEntry:
      return 0;
    case Segment::BadDirectory:
      // A class entry whose name list runs past the module area.
      putu32(modulestate().level[0].bytes() + 2, uint32_t(modulestate().level[0].areasize - 4));
      // The entry begins 4 bytes before the end of the area and claims 100 bytes, so it reaches 96
      // bytes beyond it.
      putu16(modulestate().level[0].bytes() + 6, 100);
      // The rest is built exactly as for a good segment and 30 is returned without a message, so
      // the start can refuse this segment only by checking the directory itself.
      [[fallthrough]];
    case Segment::Entry: {
      // Two preferences, the first of which gives the look table.
      tModuleLevel& m = modulestate().level[0];
      uint8_t* a = m.bytes();
      // The fill covers the 68-byte head and two entries of 6 bytes, a 4-byte offset and a 2-byte
      // length each: they lie at 68 and 74, and the fill ends at 80.
      putu16(a, 68 + 12);
      const uint8_t body[] = {1, 2, 3, 4};
      putu32(a + 68, 200);
      putu16(a + 72, 4);
      std::memcpy(a + 200, body, 4);
      putu32(a + 74, 204);
      putu16(a + 78, 4);
      // A count of 2, then two items of 6 bytes. The leading 6 counts itself, the zero-ended name
      // takes 3 bytes, and the last two give the entry's offset, low byte first: 68 and 74. That
      // makes 13 bytes in all.
      const uint8_t list[] = {2, 6, 'n', 't', '\0', 68, 0, 6, 'a', 'b', '\0', 74, 0};
      std::memcpy(a + 300, list, sizeof list);
      putu32(a + kHeadPrefs, 300);
      putu16(a + kHeadPrefs + 4, sizeof list);
      // Worked out here because the address depends on where the area was placed in this run.
      expectedlook = rtaddr(a + 200);
      // The name code goes into word 29, the word just below the returned index 30; the start
      // later types this name.
      workstate().dictionary.at(29) = int32_t(namecodeof("main", 4, nullptr));
      return 30;
    }
  }
  // Not reached for the four named modes, since each returns inside the switch or falls into a
  // case that does.
  return 0;
}

void fakesave() {
  ++saves;
  if (savefails) {
    // Half the values are written, then the write fails.
    std::vector<uint8_t> junk(3000, 0xEE);
    // Unit 1 is the segment file while the saver runs, so these bytes really damage it; the
    // message set next is what marks the write as failed.
    unitwritebytes(1, junk.data(), int32_t(junk.size()));
    setmsg(748);
  }
}

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> readfile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The members are public because the case table's lambdas reach them through a Startup reference,
// which protected access would not allow from a derived test.
class Startup : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vstartupXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old = fs::current_path();
    fs::current_path(dir);
    fs::copy_file(fs::path(VENDRIKA_BINARY_DIR) / "Vendrika.pak", dir / "Vendrika.pak");
    const char* p = std::getenv("PATH");
    oldpath = p ? p : "";
    // With an empty PATH the description can be found only in the working directory, whatever the
    // machine running the test has installed.
    setenv("PATH", "", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // Noon UTC lies twelve hours from midnight on both sides, so a local time zone closer than
    // that still yields the same date.
    clockvirtual(946641600);  // 31 December 1999, noon
    desktopinit(800, 600);
    dialogclear();
    fake::install();
    startuphooks = tStartupHooks{};
    startuphooks.loadsegment = fakeload;
    startuphooks.savesegment = fakesave;
    segmentmode = Segment::Entry;
    saves = 0;
    savefails = false;
  }
  void TearDown() override {
    startupreset();
    startuphooks = tStartupHooks{};
    cmdloophooks = tCmdLoopHooks{};
    clockreal();
    setenv("PATH", oldpath.c_str(), 1);
    // The process leaves the directory before it is deleted.
    fs::current_path(old);
    fs::remove_all(dir);
  }
  // The content is 4096 zero bytes, which is enough while the loader is replaced: the file only
  // has to open as a store.
  void makekzb(const fs::path& p) {
    std::string why;
    ASSERT_TRUE(pakwrite(p.string(), std::vector<uint8_t>(4096, 0), &why)) << why;
  }
  // Starts from the real description and overwrites its first four bytes with the version. The
  // three size bytes at 8 to 10 all get the same value, or keep their own when sizes is negative.
  void makepak(const fs::path& p, uint32_t version, int sizes = -1) {
    std::vector<uint8_t> s;
    std::string why;
    ASSERT_TRUE(pakreadall((fs::path(VENDRIKA_BINARY_DIR) / "Vendrika.pak").string(), &s, &why)) << why;
    putu32(s.data(), version);
    if (sizes >= 0) s[8] = s[9] = s[10] = uint8_t(sizes);
    ASSERT_TRUE(pakwrite(p.string(), s, &why)) << why;
  }
  // The one message box shown, as "title|text".
  std::string box() {
    // Several boxes are joined with "//", so an unexpected second box makes the comparison fail,
    // and no box gives an empty string.
    std::string out;
    for (const dialogrecord& r : dialoglog()) {
      if (r.kind != DLG_MESSAGE) continue;
      EXPECT_EQ(r.icon, MSGICON_STOP);
      out += (out.empty() ? "" : "//") + r.title + "|" + r.text;
    }
    return out;
  }
  fs::path dir, old;
  std::string oldpath;
};

const char* kMissing = "Missing File|The Vendrika.KZB files is either\nmissing or corrupt.";

// Whatever the reason for the failure, the start must return 1, show exactly one box, type nothing
// and never reach the saver.
TEST_F(Startup, FailureBoxesEndStartWithOne) {
  struct Case {
    const char* name;
    std::function<void(Startup&)> arrange;
    std::string expect;
  } cases[] = {
      {"low memory",
       [](Startup&) { startuphooks.freememory = [] { return kStartupMemory - 1; }; },
       "Vendrika Start-up Failure|Vendrika can not start up due to a low virtual memory\ncondition.  You must free "
       "up space on your swap hard drive before\ncontinuing.  Consult 'readme.txt' that came with the "
       "Vendrika\ninstallation for assistance."},
      {"no description",
       [](Startup& t) { fs::remove(t.dir / "Vendrika.pak"); },
       "Startup Problems|The Language Description File 'Vendrika.pak' cannot be located."},
      {"no description, PATH unset",
       [](Startup& t) {
         // SetUp leaves PATH set but empty; here the variable is absent altogether, and the
         // outcome must be the same.
         fs::remove(t.dir / "Vendrika.pak");
         unsetenv("PATH");
       },
       "Startup Problems|The Language Description File 'Vendrika.pak' cannot be located."},
      {"wrong version",
       [](Startup& t) { t.makepak(t.dir / "Vendrika.pak", 600); },
       "Startup Problems|The Language Description File 'Vendrika.pak' is not well-formed."},
      {"no memory for the description",
       [](Startup&) { startuphooks.allocfails = [](int step) { return step == 6; }; },
       "Startup Problems|Insufficient memory for language description."},
      {"no memory for the main session",
       [](Startup& t) {
         // With a segment file in place, a missing file cannot be what stops the start, and the
         // failed step 11 is.
         t.makekzb(t.dir / "Vendrika.kzb");
         startuphooks.allocfails = [](int step) { return step == 11; };
       },
       "Startup Problems|Insufficient memory for user interface description."},
      {"malformed segment",
       [](Startup& t) {
         t.makekzb(t.dir / "Vendrika.kzb");
         segmentmode = Segment::Malformed;
       },
       "Startup Problems|The interface description file is not well-formed."},
      {"damaged resource directory",
       [](Startup& t) {
         t.makekzb(t.dir / "Vendrika.kzb");
         segmentmode = Segment::BadDirectory;
       },
       "Startup Problems|The interface description file is not well-formed."},
      {"segment file that is no store",
       [](Startup& t) { std::ofstream(t.dir / "Vendrika.kzb") << "not a store"; },
       "Startup Problems|The interface description file is not well-formed."},
      {"no segment file", [](Startup&) {}, kMissing},
      {"no entry procedure",
       [](Startup& t) {
         t.makekzb(t.dir / "Vendrika.kzb");
         segmentmode = Segment::NoEntry;
       },
       kMissing},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    EXPECT_EQ(WinMain(1, 0, "", 1), 1);
    EXPECT_EQ(box(), c.expect);
    EXPECT_TRUE(fake::log.empty());
    EXPECT_EQ(saves, 0);
    // Back to a clean start for the next case.
    startupreset();
    startuphooks.freememory = nullptr;
    startuphooks.allocfails = nullptr;
    segmentmode = Segment::Entry;
    // One case removes PATH from the environment, so it is put back for those that follow.
    setenv("PATH", "", 1);
    fs::remove(dir / "Vendrika.kzb");
    // copy_file throws when the target exists, so the old description goes first. Removing a file
    // that is already gone is no error.
    fs::remove(dir / "Vendrika.pak");
    fs::copy_file(fs::path(VENDRIKA_BINARY_DIR) / "Vendrika.pak", dir / "Vendrika.pak");
    dialogclear();
    fake::install();
  }
}

TEST_F(Startup, SecondStartWhileTheFirstRuns) {
  makekzb(dir / "Vendrika.kzb");
  // A flock lock belongs to the open file description, not to the process, so this separate open
  // conflicts with the start's own even though both happen in one process.
  int fd = ::open(instancelockpath().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  // Taken before the refused start, to show that it leaves the segment file unwritten.
  auto before = fs::last_write_time(dir / "Vendrika.kzb");
  EXPECT_EQ(WinMain(1, 0, "", 1), 1);
  EXPECT_EQ(box(), "Multiple Instances|Vendrika is already running.");
  EXPECT_EQ(fs::last_write_time(dir / "Vendrika.kzb"), before);
  EXPECT_TRUE(fake::log.empty());
  ::close(fd);
  // With the first instance gone the lock is free again.
  dialogclear();
  EXPECT_EQ(WinMain(1, 0, "", 1), 0);
  EXPECT_EQ(box(), "");
}

TEST_F(Startup, DescriptionFoundOnlyAlongPath) {
  fs::create_directories(dir / "lib");
  fs::rename(dir / "Vendrika.pak", dir / "lib" / "Vendrika.pak");
  // A directory that does not exist and an empty element come first, and the search has to get
  // past both to reach lib.
  setenv("PATH", ("/nonexistent::" + (dir / "lib").string()).c_str(), 1);
  // Found: start-up goes on to the segment file, which is missing.
  EXPECT_EQ(WinMain(1, 0, "", 1), 1);
  EXPECT_EQ(box(), kMissing);
  EXPECT_EQ(langdesc.path, (dir / "lib" / "Vendrika.pak").string());
  startupreset();
  dialogclear();
  // A bad one there is named by the path that opened.
  makepak(dir / "lib" / "Vendrika.pak", 1);
  EXPECT_EQ(WinMain(1, 0, "", 1), 1);
  EXPECT_EQ(box(), "Startup Problems|The Language Description File '" + (dir / "lib" / "Vendrika.pak").string() +
                       "' is not well-formed.");
}

TEST_F(Startup, RunsTheEntryProcedureAndStopsInOrder) {
  makekzb(dir / "Vendrika.kzb");
  EXPECT_EQ(WinMain(1, 0, "", 1), 0);
  EXPECT_EQ(box(), "");
  char name[16] = {};
  // The expected text is taken back out of the name code, so the test does not depend on the
  // letter case in which codes return names.
  int32_t n = codename(name, namecodeof("main", 4, nullptr));
  // The entry procedure's name was typed into the main session, then Enter.
  EXPECT_EQ(fake::log, std::vector<std::string>{"0:" + std::string(name, size_t(n))});
  EXPECT_EQ(startup.today, 991231);
  EXPECT_EQ(startup.looktable, expectedlook);
  // Both sides of the check above would also agree at 0 if the loader had never run.
  EXPECT_NE(expectedlook, 0u);
  // The main window bore the product name, with the wait cursor while it started.
  EXPECT_EQ(titleatload, "Vendrika");
  EXPECT_TRUE(waitcursoratload);
  EXPECT_NE(pcursor(), pcurWait);
  // The values were written back once and no copy is left behind.
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(fs::exists(segmentsavecopy((dir / "Vendrika.kzb").string())));
  // Everything was released: the lock is free.
  int fd = ::open(instancelockpath().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  EXPECT_EQ(sessions.main.state, nullptr);
  EXPECT_EQ(langdesc.body, 0u);
}

TEST_F(Startup, HeaderSizeBytes) {
  struct Case {
    int byte;
    int32_t dict, code, data;
  } cases[] = {{9, 900, 900, 9000}, {10, 10, 10, 10}};
  // A size byte of 9 stands for 900, 900 and 9000 units, while 10 stands for 10 units of each. A
  // unit is 1024 words, so the dictionary gets 921600 words in the first case and 10240 in the
  // second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    makepak(dir / "Vendrika.pak", kPakVersion, c.byte);
    makekzb(dir / "Vendrika.kzb");
    // The sizes are read in the saver because the main session's state still exists there; it is
    // null once WinMain returns.
    startuphooks.savesegment = [] {
      const tWorkState& w = sessions.main.state->work;
      fake::log.push_back(std::to_string(w.dictionary.words) + " " + std::to_string(w.codearea.words) + " " +
                          std::to_string(w.dataarea.words));
    };
    EXPECT_EQ(WinMain(1, 0, "", 1), 0);
    // The first entry is the typed entry procedure, the second the line of sizes from the saver.
    ASSERT_EQ(fake::log.size(), 2u);
    EXPECT_EQ(fake::log[1], std::to_string(c.dict * 1024) + " " + std::to_string(c.code * 1024) + " " +
                                std::to_string(c.data * 1024));
    EXPECT_EQ(c.dict * 4096, sessions.dictunits * 4096);
    // Empties the log, so that the next case finds two entries again.
    fake::install();
  }
}

TEST_F(Startup, FailedWriteBackLeavesTheSegmentFileAsItWas) {
  makekzb(dir / "Vendrika.kzb");
  std::vector<uint8_t> before = readfile(dir / "Vendrika.kzb");
  savefails = true;
  // A failed write-back does not change the exit code: the program ran, and only the saved values
  // are lost.
  EXPECT_EQ(WinMain(1, 0, "", 1), 0);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(readfile(dir / "Vendrika.kzb"), before);
  EXPECT_FALSE(fs::exists(segmentsavecopy((dir / "Vendrika.kzb").string())));
  // The same write, reported as done, stays in the file.
  startupreset();
  startuphooks.loadsegment = fakeload;
  // The same 3000 bytes but no message, which shows that the message alone decides whether the old
  // file is put back.
  startuphooks.savesegment = [] {
    std::vector<uint8_t> junk(3000, 0xEE);
    unitwritebytes(1, junk.data(), int32_t(junk.size()));
  };
  EXPECT_EQ(WinMain(1, 0, "", 1), 0);
  EXPECT_NE(readfile(dir / "Vendrika.kzb"), before);
}

TEST_F(Startup, InterruptedWriteBackIsUndoneAtTheNextStart) {
  makekzb(dir / "Vendrika.kzb");
  std::string kzb = (dir / "Vendrika.kzb").string();
  // A save copy present at start is the sign of an unfinished write, so it has to be made before
  // the file is ruined.
  fs::copy_file(kzb, segmentsavecopy(kzb));
  // The last run died half-way through writing: the file is garbage.
  {
    std::ofstream f(kzb, std::ios::binary | std::ios::trunc);
    f << "half written";
  }
  // Had the copy not been put back, the plain text would be no store and the start would end with
  // the "not well-formed" box.
  EXPECT_EQ(WinMain(1, 0, "", 1), 0);
  EXPECT_EQ(box(), "");
  EXPECT_FALSE(fs::exists(segmentsavecopy(kzb)));
}

TEST_F(Startup, TodayNumber) {
  EXPECT_EQ(todaynumber("12/31/99"), 991231);
  // The year moves to the front, giving 03 01 02, and as a number it loses its leading zero.
  EXPECT_EQ(todaynumber("01/02/03"), 30102);
}

TEST_F(Startup, FindAlongPath) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  std::ofstream(dir / "b" / "f.txt") << "x";
  // The second directory ends in a slash, and the path found must not contain a doubled one.
  setenv("PATH", ((dir / "a").string() + ":" + (dir / "b").string() + "/").c_str(), 1);
  EXPECT_EQ(findalongpath("f.txt"), (dir / "b" / "f.txt").string());
  EXPECT_EQ(findalongpath("nothere"), "");
  // A directory of that name is no file; a name with a slash is not searched.
  fs::create_directories(dir / "a" / "g");
  EXPECT_EQ(findalongpath("g"), "");
  EXPECT_EQ(findalongpath("b2/f.txt"), "");
  unsetenv("PATH");
  EXPECT_EQ(findalongpath("f.txt"), "");
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// A session opened the normal way after start-up finds the data-store
// families, the capture run and the file layer's services in place.
TEST_F(Startup, SessionsFindTheFamiliesAndFileServicesInstalled) {
  makekzb(dir / "Vendrika.kzb");
  // Start-up is called without the rest of WinMain, so the program stays up while the test works
  // in it; TearDown's reset releases it.
  ASSERT_EQ(appinit(0, 1, 1), 0);
  uint32_t id = namecodeof("helper", 6, nullptr);
  sessionopen(id, 1);
  ASSERT_NE(sessions.current, &sessions.main);
  ASSERT_EQ(sessions.current->id, id);
  EXPECT_TRUE(exprhooks.getwords && exprhooks.putwords && exprhooks.diskvar && operandoutline && extrareadonly);
  // Frames and result cells in one region of the arena.
  uint8_t* region = static_cast<uint8_t*>(getmem(1024));
  // Result cells are taken from the start of the region and the argument frame from byte 512, so
  // the two do not overlap.
  uint32_t base = rtaddr(region);
  famdata = rtregion{base, 1024};
  uint8_t* fr = region + 512;
  // A memory store opened and closed through the expression machine's
  // family dispatch, with no report that a service is missing.
  setmsg(0);
  putu32(fr, base);
  // The first frame word is the address of the result cell. The call returns the frame address
  // past what it took: one word here, so 512 becomes 516.
  EXPECT_EQ(callfamily(187, 20, base + 512), base + 516);
  uint32_t mem = getu32(region);
  EXPECT_NE(mem, 0u);
  putu32(fr, base + 4);
  // The close takes two words, the result cell and the store's handle, so the frame moves on by 8.
  putu32(fr + 4, mem);
  EXPECT_EQ(callfamily(187, 24, base + 512), base + 520);
  EXPECT_EQ(msg(), 0);
  // A command run through the data-access family is typed, count byte
  // first, into the session that asked.
  fake::log.clear();
  putu32(fr, base + 64);
  putu32(fr + 4, 3);
  // Four bytes are copied, the text and its ending zero, which fill one whole word. With the cell
  // address and the length 3 the call takes 12 bytes: 512 to 524.
  std::memcpy(fr + 8, "abc", 4);
  EXPECT_EQ(callfamily(196, 10, base + 512), base + 524);
  // The literal is split after \x03 because a, b and c are hex digits and would otherwise be read
  // as part of the escape.
  EXPECT_EQ(fake::log, std::vector<std::string>{std::to_string(id) + ":\x03" "abc"});
  EXPECT_EQ(sessions.current->id, id);
  // A family that is not built says so in a message box and takes nothing.
  dialogclear();
  EXPECT_EQ(callfamily(185, 0, base + 512), base + 512);
  EXPECT_EQ(box(), "Engine 185|This engine is not yet operational");
  // The region is withdrawn before its memory is freed, so the family code is not left pointing at
  // released memory.
  famdata = rtregion{0, 0};
  freemem(region);
}

// The segment loader itself reads a segment file that holds no main segment.
TEST_F(Startup, SegmentFileWithoutAMainSegment) {
  // The file opens as a store but holds only zero bytes, so the box differs from the one for a
  // file that is not there.
  makekzb(dir / "Vendrika.kzb");
  startuphooks.loadsegment = nullptr;
  startuphooks.savesegment = nullptr;
  EXPECT_EQ(WinMain(1, 0, "", 1), 1);
  EXPECT_EQ(box(), "Startup Problems|The interface description file is not well-formed.");
  EXPECT_TRUE(fake::log.empty());
}

}  // namespace
}  // namespace vendrika
