// The record statements on files of records: a direct file's records
// written, positioned and read back; a keyed file's lists of values under
// their keys, word for word in the file; a text file's lines. And bank
// variables imported by catalogue number keep their type, and file names
// built from the run-time prefix.
#include <bit>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "headlessfixture.h"
#include "interp/recordio.h"
#include "interp/catalog.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "runtime/runerror.h"

namespace vendrika {
namespace {

struct Records : HeadlessFixture {
  void SetUp() override {
    HeadlessFixture::SetUp();
    installfilehooks();
  }
  bool said(int32_t m) { return shown.find(msgtext(m)) != std::string::npos; }
  bool quiet() { return shown.find_first_not_of('\n') == std::string::npos; }
  std::string bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string open(const char* file, const std::string& path, int mode = 1) {
    return "compute open(" + std::to_string(mode) + ", file(" + file + "), \"" + path + "\")";
  }
  // A keyed file k of integer keys and values, block size `block`.
  std::string keyed(int block) {
    std::string path = dir + "/k" + std::to_string(block) + ".dba";
    lines({"files", "k \"" + path + "\" keyed (8, 4, " + std::to_string(block) + ")", "end", "variables k", "key integer",
           "val integer", "end", open("k", path)});
    EXPECT_TRUE(quiet()) << shown;
    return path;
  }
  int32_t integer(const char* name) { return h.work.dataarea.at(dict(entry(name) + 3)); }

  // The value the key tree of the closed keyed file holds for an integer
  // key, and the file's words from a position.
  struct KeyedFile {
    int32_t value = 0;
    std::vector<int32_t> words;
  };
  KeyedFile inspect(const std::string& path, int32_t key, uint32_t count) {
    KeyedFile k;
    uint32_t m = 0;
    tBank* b = bankopen(path.c_str(), 1, &m);
    EXPECT_NE(b, nullptr) << m;
    if (!b) return k;
    uint32_t found = 0, kw = uint32_t(key);
    EXPECT_EQ(btreelookup(&b->io, &kw, kBankKeyInt, b->header[kKeyedRootWord], &found), kBankOk);
    k.value = int32_t(found);
    if (k.value > 0) {
      std::vector<uint32_t> raw(count);
      EXPECT_EQ(b->io.read(b->io.ctx, found, raw.data(), count), 0);
      k.words.assign(raw.begin(), raw.end());
    }
    bankclose(b);
    return k;
  }
};

TEST_F(Records, ADirectFileIsPositionedByRecordNumber) {
  std::string path = dir + "/d.dat";
  lines({"files", "d \"" + path + "\" direct (8)", "end", "variables d", "a integer", "b integer", "end", "variables",
         "r", "end", open("d", path)});
  lines({"a = 1", "b = 10", "write d", "a = 2", "b = 20", "write d", "a = 3", "b = 30", "write d"});
  ASSERT_TRUE(quiet()) << shown;
  // The record index is the value less a half, rounded down, at least 0.
  struct {
    const char* value;
    int32_t a, b;
  } cases[] = {{"2.4", 2, 20}, {"0.2", 1, 10}, {"1", 1, 10}, {"3", 3, 30}, {"-4", 1, 10}};
  for (const auto& c : cases) {
    lines({"a = 0", "b = 0", std::string("r = ") + c.value, "select d, r", "read d"});
    EXPECT_TRUE(quiet()) << c.value << ": " << shown;
    EXPECT_EQ(integer("a"), c.a) << c.value;
    EXPECT_EQ(integer("b"), c.b) << c.value;
  }
  // The record after the last is no record to read; past it is no place.
  out({"select d, 3", "read d", "read d"});
  EXPECT_TRUE(said(kMsgRecordNone)) << shown;
  out({"select d, 5"});
  EXPECT_TRUE(said(kMsgRecordBeyond)) << shown;
  // A WRITE after SELECT replaces that record; the file keeps its size.
  out({"select d, 2", "a = 7", "b = 70", "write d", "select d, 2", "a = 0", "read d"});
  EXPECT_TRUE(quiet()) << shown;
  EXPECT_EQ(integer("a"), 7);
  lines({"select d, 4", "read d"});
  EXPECT_TRUE(said(kMsgRecordNone)) << shown;
}

TEST_F(Records, AKeyedFileListsItsValuesInBlocks) {
  // Values 1..n under key 5 with blocks of 4 words: the header [count][last
  // block] and blocks [next][three values], the first block behind the
  // header, so that reading starts with the first value.
  struct {
    int n;
    int32_t inline_;  // the tree's value when it is the only one
    std::vector<int32_t> list;  // from the list's position q, with q as 0
  } cases[] = {
      {1, -1, {}},
      {2, 0, {2, 2, 0, 1, 2, 0}},
      {3, 0, {3, 2, 0, 1, 2, 3}},
      {4, 0, {4, 6, 6, 1, 2, 3, 0, 4, 0, 0}},
      {7, 0, {7, 10, 6, 1, 2, 3, 10, 4, 5, 6, 0, 7, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    shown.clear();
    headlessfree(h);
    ASSERT_TRUE(headlesscreate(h));
    installfilehooks();
    std::string path = keyed(4);
    lines({"key = 5", "do times " + std::to_string(c.n), "val = val + 1", "write k", "end", "key = 6", "val = 99",
           "write k"});
    EXPECT_TRUE(quiet()) << shown;
    // Read back in order, then nothing more.
    for (int i = 1; i <= c.n; ++i) {
      out({i == 1 ? "select k, 5" : "val = 0", "read k"});
      EXPECT_TRUE(quiet()) << shown;
      EXPECT_EQ(integer("val"), i);
    }
    out({"read k"});
    EXPECT_TRUE(said(kMsgRecordNone)) << shown;
    lines({"select k, 6", "read k"});
    EXPECT_EQ(integer("val"), 99);
    lines({"clear k"});
    KeyedFile f = inspect(path, 5, uint32_t(c.list.size()));
    if (c.list.empty()) {
      EXPECT_EQ(f.value, c.inline_);
      continue;
    }
    ASSERT_GT(f.value, 0);
    std::vector<int32_t> rel = f.words;
    // Positions in the list are relative to q.
    for (size_t i = 0; i < rel.size(); ++i)
      if (c.list[i] != 0 && (i == 1 || (i >= 2 && (i - 2) % 4 == 0))) rel[i] -= f.value;
    EXPECT_EQ(rel, c.list);
  }
}

TEST_F(Records, AKeyedFileRefusesWhatItCannotKeepAndStaysAsItWas) {
  std::string path = keyed(4);
  lines({"key = 5", "val = 1", "write k", "val = 2", "write k", "clear k"});
  ASSERT_TRUE(quiet()) << shown;
  std::string before = bytes(path);
  lines({open("k", path, 0)});
  struct {
    const char* value;
    int32_t message;
  } cases[] = {{"0", kMsgKeyedValue}, {"-3", kMsgKeyedValue}};
  for (const auto& c : cases) {
    out({std::string("val = ") + c.value, "write k"});
    EXPECT_TRUE(said(c.message)) << c.value << ": " << shown;
  }
  lines({"clear k"});
  EXPECT_EQ(bytes(path), before);

  // A block of one word would hold no value.
  std::string one = dir + "/one.dba";
  lines({"files", "one \"" + one + "\" keyed (8, 4, 1)", "end", "variables one", "key1 integer", "val1 integer", "end",
         open("one", one)});
  lines({"key1 = 1", "val1 = 1", "write one", "clear one"});
  std::string made = bytes(one);
  lines({open("one", one, 0)});
  out({"val1 = 2", "write one"});
  EXPECT_TRUE(said(kMsgBlockSize)) << shown;
  lines({"clear one"});
  EXPECT_EQ(bytes(one), made);
}

TEST_F(Records, ATextFileIsWrittenAndReadBackLineByLine) {
  std::string path = dir + "/t.txt";
  lines({"files", "t \"" + path + "\" text", "end", "variables", "a integer", "b integer", "c text 8", "end",
         open("t", path)});
  lines({"a = 1", "b = 2", "write t (a, b)", "c = 'word'", "write t (c, a)"});
  ASSERT_TRUE(quiet()) << shown;
  EXPECT_EQ(bytes(path), "       1       2\n    word       1\n");
  lines({"a = 0", "b = 0", "read t (a, b)", "c = ''", "a = 0", "read t (c, a)"});
  EXPECT_TRUE(quiet()) << shown;
  EXPECT_EQ(integer("b"), 2);
  EXPECT_EQ(integer("a"), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.work.dataarea.word(dict(entry("c") + 3))), 8), "word    ");
  out({"read t (a)"});
  EXPECT_TRUE(said(kMsgRecordTextEnd)) << shown;
  // One WRITE is one line: an item that ends a line or a page is refused,
  // nothing written.
  for (const char* line : {"write t (a, /, b)", "write t (a, $)"}) {
    out({line});
    EXPECT_TRUE(said(kMsgNotAvailable)) << line << ": " << shown;
  }
  EXPECT_EQ(bytes(path), "       1       2\n    word       1\n");
}

TEST_F(Records, StatementsOnAClosedFileOrOfTheWrongShapeAreRefused) {
  std::string path = dir + "/c.dat";
  lines({"files", "d \"" + path + "\" direct (4)", "end", "variables d", "a integer", "end"});
  struct {
    const char* line;
    int32_t message;
  } cases[] = {
      {"write d", kMsgRecordNotOpen},
      {"read d", kMsgRecordNotOpenRead},
      {"select d, 1", kMsgRecordNotOpen},
  };
  for (const auto& c : cases) {
    out({c.line});
    EXPECT_TRUE(said(c.message)) << c.line << ": " << shown;
  }
  out({open("d", path), "a = 4", "write d", "clear d"});
  ASSERT_TRUE(quiet()) << shown;
  out({"write d"});
  EXPECT_TRUE(said(kMsgRecordNotOpen)) << shown;
  // Items belong to text files.
  lines({open("d", path, 0)});
  out({"write d (a)"});
  EXPECT_TRUE(said(kMsgNotAvailable)) << shown;

  // Declarations: a variable beyond the record, a key longer than it
  // allows, a size that is no whole number.
  struct {
    std::vector<std::string> text;
    int32_t message;
  } decl[] = {
      {{"files", "e1 \"e1\" direct (4)", "end", "variables e1", "x1 integer", "x2 integer", "end"}, kMsgRecordFit},
      {{"files", "e2 \"e2\" keyed (8, 6, 4)", "end"}, kMsgRecordFit},
      {{"files", "e3 \"e3\" direct (2.5)", "end"}, kMsgRecordNumber},
      {{"files", "e4 \"e4\" keyed (8, 4, 4, 1)", "end"}, kMsgRecordNumber},
  };
  for (const auto& d : decl) {
    out(d.text);
    EXPECT_TRUE(said(d.message)) << d.text[1] << ": " << shown;
  }
  EXPECT_EQ(entry("x2"), 0);
  EXPECT_EQ(entry("e2", kClsFile), 0);
}

TEST_F(Records, BankVariablesImportedByNumberKeepTheirType) {
  std::string path = dir + "/b.dba";
  lines({"files", "b \"" + path + "\"", "end", open("b", path), "variables b", "r", "i integer", "t text 6", "end",
         "r = 2.5", "i = 7", "t = 'abc'", "clear b"});
  ASSERT_TRUE(quiet()) << shown;
  headlessfree(h);
  ASSERT_TRUE(headlesscreate(h));
  installfilehooks();
  lines({"files", "b \"" + path + "\"", "end", "variables", "x", "y integer", "s text 6", "end"});
  // b1, b2, b3: the bank's catalogue entries 1 to 3, imported when named;
  // a real and an integer read as numbers, not as texts of 8 bytes.
  out({"x = b1", "y = b2", "s = b3"});
  EXPECT_TRUE(quiet()) << shown;
  EXPECT_EQ(std::bit_cast<float>(h.work.dataarea.at(dict(entry("x") + 3))), 2.5f);
  EXPECT_EQ(integer("y"), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.work.dataarea.word(dict(entry("s") + 3))), 3), "abc");
  // The imported entries, in the file definition's chain in that order.
  std::vector<int32_t> kinds;
  for (int32_t v = dict(entry("b", kClsFile) + 6); v > 0 && kinds.size() < 8; v = dict(v)) kinds.push_back(dict(dict(v + 5)));
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, -1, 6}));
}

TEST_F(Records, FileNamesAreBuiltFromThePrefix) {
  std::strcpy(sessionstate().units.prefix, "data/");
  struct {
    const char* text;
    int32_t length;
    const char* name;
  } cases[] = {
      {"x.dat   ", 8, "data/x.dat"},
      {"S:c:/abs/y.dat", 14, "c:/abs/y.dat"},  // s: stands alone
      {"s:", 2, ""},
      {"cut\0rest", 8, "data/cut"},  // a name stops at its NUL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildfilename(c.text, c.length), int32_t(std::strlen(c.name)) + 1) << c.text;
    EXPECT_STREQ(linebuffer(), c.name);
    EXPECT_EQ(sessionstate().out.linelen, 0);
  }
  // Opening a file keeps what the output line held.
  std::strcpy(sessionstate().units.prefix, "");
  std::string path = dir + "/n.txt";
  lines({"files", "t \"" + path + "\" text", "end"});
  addtext("kept", 4, 4);
  EXPECT_EQ(openfiledef(entry("t", kClsFile), 1, path.c_str(), int32_t(path.size())), 0);
  EXPECT_EQ(std::string(linebuffer(), size_t(sessionstate().out.linelen)), "kept");
  sessionstate().out.linelen = 0;
  std::FILE* f = std::fopen(path.c_str(), "r");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
}

}  // namespace
}  // namespace vendrika
