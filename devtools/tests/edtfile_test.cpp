// Reading files into buffers and writing them back with one backup.
#include <sys/stat.h>
#include <unistd.h>

#include "devtools/tests/edtfixture.h"

namespace vendrika {
namespace {

using EditorFiles = EdtFixture;

// The three texts differ in line ends, trailing blanks and a missing last line end. All give the
// same four lines: trailing blanks are dropped, a line of one blank becomes empty, and a final
// line end adds no extra line.
TEST_F(EditorFiles, LineEndsAndTrailingBlanksReadAlike) {
  for (std::string text : {"one\r\ntwo  \r\n\r\nfour\r\n", "one\ntwo\n\nfour\n", "one   \ntwo\n \nfour"}) {
    writefile(path("f.txt"), text);
    start(path("f.txt"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"one", "two", "", "four"}));
    EXPECT_EQ(edline(cur()), 1);
    EXPECT_EQ(message(), "Read OK");
    // Reading leaves the buffer unmodified, so a single Alt-X leaves the editor.
    key(58);
  }
}

// A tab fills up to the next multiple of eight: seven blanks after a, but eight after 01234567,
// which already ends on a stop. Two leading tabs give 16 blanks.
TEST_F(EditorFiles, TabsExpandToTheNextTabStop) {
  writefile(path("t.txt"), "a\tb\n01234567\tx\n\t\tz\n");
  start(path("t.txt"));
  EXPECT_EQ(lines(), (std::vector<std::string>{"a       b", "01234567        x", "                z"}));
}

TEST_F(EditorFiles, LongLinesAreReadWholeAndTooLongOnesStopTheRead) {
  std::string long600(600, 'x');
  writefile(path("l.txt"), "a\n" + long600 + "\nb\n");
  start(path("l.txt"));
  EXPECT_EQ(lines(), (std::vector<std::string>{"a", long600, "b"}));
  key(51);
  EXPECT_EQ(readfile(path("l.txt")), "a\n" + long600 + "\nb\n");
  key(58);
  key(58);
  // One character more than a line may hold. The read stops before this line and keeps the lines
  // already read.
  std::string huge(size_t(edmaxline()) + 1, 'y');
  writefile(path("h.txt"), "a\n" + huge + "\nb\n");
  start(path("h.txt"));
  EXPECT_EQ(message(), "Text capacity exceeded");
  EXPECT_EQ(lines(), std::vector<std::string>{"a"});
  // Writing would lose the rest of the file: it is refused.
  key(51);
  EXPECT_EQ(readfile(path("h.txt")), "a\n" + huge + "\nb\n");
  EXPECT_EQ(message(), "Text capacity exceeded");
}

// A name without a file is no error: the buffer starts with one empty line and the first write
// creates the file, adding the line end. With no old contents there is nothing to back up.
TEST_F(EditorFiles, MissingFileIsNewAndKeepsItsName) {
  start(path("new.txt"));
  EXPECT_EQ(message().substr(0, 12), "Cannot open ");
  EXPECT_EQ(lines(), std::vector<std::string>{""});
  EXPECT_EQ(cur().FileName, path("new.txt"));
  type("fresh");
  key(51);
  EXPECT_EQ(message(), "Written OK");
  EXPECT_EQ(readfile(path("new.txt")), "fresh\n");
  EXPECT_FALSE(std::filesystem::exists(path("new.~xt")));
}

TEST_F(EditorFiles, ReadOnlyFileIsReadAndNotOverwritten) {
  writefile(path("ro.txt"), "keep\n");
  chmod(path("ro.txt").c_str(), 0444);
  start(path("ro.txt"));
  EXPECT_EQ(lines(), std::vector<std::string>{"keep"});
  EXPECT_EQ(message(), "Read OK");
  // Root may write to the file in spite of its mode, so the rest of the test would fail there. The
  // checks on reading come first because they hold for any user.
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  type("X");
  key(51);
  EXPECT_EQ(message().substr(0, 14), "Cannot create ");
  EXPECT_EQ(readfile(path("ro.txt")), "keep\n");
}

// The backup keeps the text as it was when the file was read. If the second write made one too, it
// would replace "old" with "1old" and the original would be lost.
TEST_F(EditorFiles, FirstWriteKeepsABackupLaterWritesDoNot) {
  writefile(path("notes.txt"), "old\n");
  start(path("notes.txt"));
  type("1");
  key(51);
  EXPECT_EQ(readfile(path("notes.~xt")), "old\n");
  EXPECT_EQ(readfile(path("notes.txt")), "1old\n");
  EXPECT_FALSE(cur().BufFlags & kBufModified);
  type("2");
  key(51);
  EXPECT_EQ(readfile(path("notes.~xt")), "old\n");
  EXPECT_EQ(readfile(path("notes.txt")), "12old\n");
  // A new read makes the next write back up again.
  key(29);
  answer(path("notes.txt"));
  type("3");
  key(51);
  EXPECT_EQ(readfile(path("notes.~xt")), "12old\n");
  int n = 0;
  // Counts the names that do not start with a dot. Two are left, the file and its one backup,
  // however many writes there were.
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.path().filename().string()[0] != '.';
  EXPECT_EQ(n, 2);
}

// The backup name has ~ in place of the first character of the extension, so txt becomes ~xt.
// Without an extension .~ is added, and a bare dot at the end gets just the ~. A dot in a folder
// name does not count as an extension. The name x.~ab would be its own backup, so no backup is
// expected for it.
TEST_F(EditorFiles, BackupNames) {
  struct Case {
    std::string name, backup;
  };
  for (Case c : {Case{"readme", "readme.~"}, Case{"a.t", "a.~"}, Case{"a.", "a.~"}, Case{"x.~ab", ""},
                 Case{"d.1/notes.txt", "d.1/notes.~xt"}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(path("d.1"));
    writefile(path(c.name), "old\n");
    start(path(c.name));
    // In overwrite mode the N replaces the o of old.
    key(8);
    type("N");
    key(51);
    EXPECT_EQ(message(), "Written OK");
    EXPECT_EQ(readfile(path(c.name)), "Nld\n");
    if (!c.backup.empty()) {
      EXPECT_EQ(readfile(path(c.backup)), "old\n");
    }
    key(58);
    key(58);
    // Each case needs an empty folder: a.t and a. share the backup name a.~, and a file left from
    // one could make the check of the other pass.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // x.~ab left no other file beside it.
}

// The backup must exist before the old file is replaced. When it cannot be made the write stops,
// the old text stays, and no temporary file is left in the folder.
TEST_F(EditorFiles, FailedBackupWritesNothing) {
  std::filesystem::create_directories(path("sub"));
  writefile(path("sub/a.txt"), "old\n");
  start(path("sub/a.txt"));
  type("new ");
  // The backup exists as a folder that cannot be removed: no backup can be made.
  std::filesystem::create_directories(path("sub/a.~xt/x"));
  key(51);
  EXPECT_EQ(message(), "Unable to create backup file");
  EXPECT_EQ(readfile(path("sub/a.txt")), "old\n");
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(path("sub"))) n += e.is_regular_file();
  EXPECT_EQ(n, 1);
}

TEST_F(EditorFiles, FailureAfterTheTemporaryFileLeavesTheOldFileWhole) {
  writefile(path("w.txt"), "one\ntwo\n");
  start(path("w.txt"));
  type("changed ");
  // The hook makes the write fail at a late step, after the new text is in a temporary file. The
  // old file must still be whole, with neither a backup nor the temporary file beside it.
  edtwritefault = [] { return 1; };
  key(51);
  EXPECT_EQ(message().substr(0, 14), "Cannot create ");
  EXPECT_EQ(readfile(path("w.txt")), "one\ntwo\n");
  EXPECT_FALSE(std::filesystem::exists(path("w.~xt")));
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  EXPECT_EQ(n, 1);
  edtwritefault = nullptr;
  // The failed write did not lose the change: the same command succeeds once the hook is gone.
  key(51);
  EXPECT_EQ(readfile(path("w.txt")), "changed one\ntwo\n");
}

TEST_F(EditorFiles, LongPathWritesToItself) {
  std::string sub = path(std::string(30, 'd'));
  std::filesystem::create_directories(sub);
  // The path is 66 characters longer than the test folder's. A path cut anywhere on the way to the
  // write would leave this file unchanged or write to another one.
  std::string p = sub + "/" + std::string(30, 'n') + ".txt";
  ASSERT_GT(p.size(), 60u);
  writefile(p, "x\n");
  start(p);
  type("y");
  key(51);
  EXPECT_EQ(readfile(p), "yx\n");
}

// The text has no tabs and no trailing blanks, which reading would change, so writing it back must
// give the same bytes, including the empty line and the indent. An unmodified buffer is still
// written, and the backup is made as usual.
TEST_F(EditorFiles, PlainFileReadAndWrittenIsByteIdentical) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of the program" + (i % 7 ? "" : "") + "\n";
  text += "\n  indented\nlast\n";
  writefile(path("p.klv"), text);
  start(path("p.klv"));
  key(51);
  EXPECT_EQ(readfile(path("p.klv")), text);
  EXPECT_EQ(readfile(path("p.~lv")), text);
}

// Replacing the link itself would turn it into a plain file and leave the target old. The write
// follows the link instead, and the backup gets its place and name from the target, not from the
// link.
TEST_F(EditorFiles, WritingThroughALinkRewritesItsTarget) {
  writefile(path("target.txt"), "old\n");
  std::filesystem::create_symlink(path("target.txt"), path("link.txt"));
  start(path("link.txt"));
  type("new ");
  key(51);
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.txt")));
  EXPECT_EQ(readfile(path("target.txt")), "new old\n");
  EXPECT_EQ(readfile(path("target.~xt")), "old\n");
}

TEST_F(EditorFiles, NoNameRefusesToWrite) {
  start();
  type("x");
  key(51);
  EXPECT_EQ(message(), "No output filename specified");
}

TEST_F(EditorFiles, InsertingAFileAddsItsLinesBelowAndTakesItsName) {
  writefile(path("ins.txt"), "i1\ni2\n");
  start();
  fill({"a", "b"});
  // The 55 returned here is the state waiting for the file name, not the translate command of the
  // same number.
  EXPECT_EQ(key(54), 55);
  answer(path("ins.txt"));
  EXPECT_EQ(lines(), (std::vector<std::string>{"a", "i1", "i2", "b"}));
  EXPECT_EQ(cur().FileName, path("ins.txt"));
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// A line of exactly the longest length can be read, but nothing may make it longer. Typing,
// joining and replacing each check the length first and leave the text unchanged when the result
// does not fit.
TEST_F(EditorFiles, FullLinesRefuseTypingJoiningAndGrowingReplacements) {
  start();
  std::string full(size_t(edmaxline()), 'f');
  writefile(path("full.txt"), full + "\nab\n");
  EXPECT_EQ(key(29), 51);
  answer(path("full.txt"));
  ASSERT_EQ(lines(), (std::vector<std::string>{full, "ab"}));
  type("x");
  EXPECT_EQ(message(), "Text capacity exceeded");
  key(6);
  key(7);  // the join does not fit: both lines stay
  EXPECT_EQ(message(), "Text capacity exceeded");
  EXPECT_EQ(lines(), (std::vector<std::string>{full, "ab"}));
  key(22);
  key(55);
  answer("ff");
  answer("fff");
  // Replacing ff with fff would add one character to the full line. The refusal also ends the
  // translation: the state is 48, not 49 with a question about the next occurrence.
  EXPECT_EQ(key(1, 'l'), 48);
  EXPECT_EQ(message(), "Text capacity exceeded");
  EXPECT_EQ(lines()[0], full);
}

}  // namespace
}  // namespace vendrika
