#include "runtime/fileunit.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/lexer.h"
#include "sessionfixture.h"
#include "store/databank.h"
#include "store/store.h"

namespace vendrika {
namespace {

using FileUnitTest = SessionFixture;

TEST_F(FileUnitTest, DatabaseUnitWrittenAtWord16AndReadBack) {
  dbopenunit(path("u.dba").c_str(), 3, 1);
  ASSERT_EQ(work.msgno, 0);
  EXPECT_EQ(unitkind(3), kUnitStream);
  transferbuf()[0] = 0x12345678;
  transferbuf()[1] = -7;
  putwords(int32_t((3u << 28) | 16u), 5);  // five bytes move two words
  ASSERT_EQ(work.msgno, 0);
  transferbuf()[0] = transferbuf()[1] = 0;
  getwords(int32_t((3u << 28) | 16u), 8);
  EXPECT_EQ(transferbuf()[0], 0x12345678);
  EXPECT_EQ(transferbuf()[1], -7);
  // The bank header stays at word 0.
  int32_t h[2] = {};
  ASSERT_EQ(unitreadwords(3, h, 2, 0), 0);
  EXPECT_EQ(h[0], 2);

  // Closed and opened again: the words are on the file.
  unitclose(3);
  dbopenunit(path("u.dba").c_str(), 3, 0);
  ASSERT_EQ(work.msgno, 0);
  int32_t w[2] = {};
  ASSERT_EQ(unitreadwords(3, w, 2, 16), 0);
  EXPECT_EQ(w[0], 0x12345678);
}

// A negative mode makes a bank only where no file is; any other file that
// does not open as a bank is message 702 and keeps its bytes.
TEST_F(FileUnitTest, NegativeModeCreatesOnlyAMissingFile) {
  // A bank with one appended word, then cut short by half its length.
  const std::string cutfile = path("cut.kzb");
  dbopenunit(cutfile.c_str(), 1, 1);
  ASSERT_EQ(work.msgno, 0);
  std::vector<int32_t> words(3000, 7);
  int32_t at = 0;
  ASSERT_EQ(unitappendwords(1, words.data(), int32_t(words.size()), &at), 0);
  unitclose(1);
  std::vector<char> cut;
  {
    std::ifstream in(cutfile, std::ios::binary);
    cut.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(cut.size(), 2048u);
  cut.resize(cut.size() / 2);
  std::ofstream(cutfile, std::ios::binary | std::ios::trunc).write(cut.data(), std::streamsize(cut.size()));
  std::ofstream(path("notes.kzb")) << "plain text, not a bank\n";

  struct Case {
    const char* what;
    std::string file;
    int32_t msg;
  } const cases[] = {
      {"a text file", path("notes.kzb"), 702},
      {"a segment file cut short", cutfile, 702},
      {"a missing file", path("new.kzb"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> before;
    if (std::ifstream in{c.file, std::ios::binary}) before.assign(std::istreambuf_iterator<char>(in), {});
    work.msgno = 0;
    dbopenunit(c.file.c_str(), 1, -1);
    EXPECT_EQ(work.msgno, c.msg);
    unitclose(1);
    std::ifstream in(c.file, std::ios::binary);
    std::vector<char> after(std::istreambuf_iterator<char>(in), {});
    if (c.msg) {
      EXPECT_EQ(after, before);  // untouched
    } else {
      dbopenunit(c.file.c_str(), 1, 0);  // a bank now
      EXPECT_EQ(work.msgno, 0);
      unitclose(1);
    }
  }
}

TEST_F(FileUnitTest, OpenFailuresAndWrongUnits) {
  struct Case {
    const char* what;
    int32_t unit, mode, msg;
  } cases[] = {
      {"unit 7", 7, 1, 706},
      {"unit 0", 0, 0, 706},
      {"missing bank", 2, 0, 702},
  };
  for (const Case& c : cases) {
    work.msgno = 0;
    dbopenunit(path("missing.dba").c_str(), c.unit, c.mode);
    EXPECT_EQ(work.msgno, c.msg) << c.what;
  }
  // A name whose file part is empty or blank is refused by every opener:
  // nothing is made, not even in the current folder.
  for (const std::string& blank : {std::string(" "), path(" "), path("\t "), path("")}) {
    for (int32_t mode : {1, -1, 0}) {
      work.msgno = 0;
      dbopenunit(blank.c_str(), 2, mode);
      // An existing folder makes mode -1 refuse to open rather than create.
      EXPECT_EQ(work.msgno, mode == 1 ? 705 : mode == 0 || blank.back() == '/' ? 702 : 705) << "'" << blank << "' " << mode;
      EXPECT_EQ(unitkind(2), kUnitClosed) << "'" << blank << "' " << mode;
    }
    EXPECT_EQ(unitcreatetext(4, blank.c_str()), -1) << "'" << blank << "'";
    EXPECT_FALSE(std::filesystem::exists(blank) && std::filesystem::is_regular_file(blank)) << "'" << blank << "'";
  }
  // A negative mode creates the bank that is missing.
  work.msgno = 0;
  dbopenunit(path("made.dba").c_str(), 2, -1);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(unitkind(2), kUnitStream);

  // Word and byte operations on a text unit: status 23, nothing moved.
  ASSERT_EQ(unitcreatetext(4, path("t.txt").c_str()), 0);
  int32_t v = 5;
  EXPECT_NE(unitwritewords(4, &v, 1, 0), 0);
  EXPECT_EQ(work.iostatus, kStatusWrongKind);
  EXPECT_EQ(unitreadbytes(4, &v, 4), 0);
  EXPECT_EQ(work.iostatus, kStatusWrongKind);

  // A closed unit cannot seek; whence 1 on a stream keeps the position.
  EXPECT_EQ(unitseek(5, 0, 0), -1);
  EXPECT_EQ(work.iostatus, kStatusFailed);
  unitseek(2, 12, 0);
  EXPECT_EQ(unitseek(2, 0, 1), 12);

  // getwords from a unit that is no store: message 749; putwords 748.
  work.msgno = 0;
  getwords(int32_t((4u << 28) | 1u), 4);
  EXPECT_EQ(work.msgno, kMsgReadWords);
  work.msgno = 0;
  putwords(int32_t((6u << 28) | 1u), 4);
  EXPECT_EQ(work.msgno, kMsgWriteWords);
}

TEST_F(FileUnitTest, TransfersThroughPackedReferences) {
  work.dataarea.at(40) = 11;
  work.dataarea.at(41) = 12;
  d().at(16) = 99;
  getwords(40, 0);  // a count of 0 moves one word
  EXPECT_EQ(transferbuf()[0], 11);
  transferbuf()[1] = 0;
  getwords(int32_t(7u << 28 | 16u), 4);
  EXPECT_EQ(transferbuf()[0], 99);
  // More than the 800-byte buffer is refused before anything moves.
  work.dataarea.at(50) = 1;
  transferbuf()[0] = 5;
  putwords(50, 801);
  EXPECT_EQ(work.msgno, kMsgTransferTooLong);
  EXPECT_EQ(work.dataarea.at(50), 1);
  // A reference beyond the area is an error, not a stray write.
  work.msgno = 0;
  putwords(int32_t(0x0fffffff), 4);
  EXPECT_EQ(work.msgno, kMsgWriteWords);
}

// Dictionary entry of a variable: word 1 size, 3 location, 4 descriptor,
// 5 type, 6 dimensions, 7 on the dimension words.
int32_t varentry(tArea& d, int32_t at, int32_t size, int32_t desc, std::initializer_list<int32_t> dims) {
  d.at(at + 1) = size;
  d.at(at + 2) = 0;
  d.at(at + 3) = 0;
  d.at(at + 4) = desc;
  d.at(at + 5) = 0;
  d.at(at + 6) = int32_t(dims.size());
  int32_t k = 7;
  for (int32_t w : dims) d.at(at + k++) = w;
  return at;
}

// A packed reference holds only what lies wholly inside its unit's words:
// anything else would be a reference into the next unit (or the dictionary).
TEST_F(FileUnitTest, PackedReferencesStayInsideTheirUnit) {
  struct Case {
    int32_t unit;
    int64_t position, words;
    int32_t ref;
  } cases[] = {
      {2, 16, 3, int32_t(2u << 28 | 16u)},
      {6, kUnitWords - 3, 3, int32_t(6u << 28 | uint32_t(kUnitWords - 3))},
      {2, kUnitWords - 2, 3, 0},
      {2, kUnitWords + 1, 1, 0},
      {1, 0x7fffffff, 1, 0},
      {3, -1, 1, 0},
      {3, 8, -1, 0},
      {7, 8, 1, 0},
      {0, 8, 1, 0},
  };
  for (const Case& c : cases) {
    work.msgno = 0;
    EXPECT_EQ(unitref(c.unit, c.position, c.words), c.ref) << c.unit << " " << c.position;
    EXPECT_EQ(work.msgno, c.ref ? 0 : kMsgPastUnit) << c.unit << " " << c.position;
  }
}

TEST_F(FileUnitTest, ArenaStaysPackedWhenABlockIsReleased) {
  int32_t a = varentry(d(), 100, 2, 0, {}), b = varentry(d(), 120, 3, 0, {}), c = varentry(d(), 140, 4, 0, {});
  int32_t top = work.dataarea.top;
  arenaalloc(0, a);
  arenaalloc(0, b);
  arenaalloc(0, c);
  ASSERT_EQ(work.msgno, 0);
  EXPECT_EQ(d().at(a + 3), top - 1);  // values right below the back link
  int32_t wa = d().at(a + 3), wc = d().at(c + 3);
  for (int32_t i = 0; i < 4; ++i) work.dataarea.at(wc + i) = 70 + i;
  arenaalloc(1, b);
  EXPECT_EQ(d().at(b + 3), 0);
  EXPECT_EQ(d().at(a + 3), wa);
  EXPECT_EQ(d().at(c + 3), wc + 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(work.dataarea.at(wc + 4 + i), 70 + i);
  EXPECT_EQ(arenafreemark(), top - 3 - 5);
  arenaunmark();
  EXPECT_EQ(d().at(a + 3), 0);
  EXPECT_EQ(d().at(c + 3), 0);
  EXPECT_EQ(arenafreemark(), top);
}

TEST_F(FileUnitTest, ArenaKeepsRoomForTheValueStack) {
  // The block must leave 1000 bytes free above the data fill.
  int32_t room = work.dataarea.top - work.dataarea.fill;
  int32_t e = varentry(d(), 100, room - 250, 0, {});
  arenaalloc(0, e);
  EXPECT_EQ(work.msgno, kMsgArenaFull);
  EXPECT_EQ(work.iostatus, e);
  EXPECT_EQ(d().at(e + 3), 0);
  work.msgno = work.iostatus = 0;
  d().at(e + 1) = room - 251;
  arenaalloc(0, e);
  EXPECT_EQ(work.msgno, 0);
}

TEST_F(FileUnitTest, TwoDimensionalDiskVariableStoredAndLoaded) {
  dbopenunit(path("bank.dba").c_str(), 2, 1);
  ASSERT_EQ(work.msgno, 0);
  // The variable's data (3 x 2 words) and its catalogue entry.
  int32_t zeros[6] = {}, datapos = 0, entrypos = 0;
  ASSERT_EQ(unitappendwords(2, zeros, 6, &datapos), 0);
  uint32_t code = namecodeof("xv", 2, nullptr);
  int32_t entry[] = {15, 6, 8, datapos, 3, 1, 3, 2, 0, 0, 0, -3, -2, int32_t(code), 1};
  ASSERT_EQ(unitappendwords(2, entry, 15, &entrypos), 0);
  tWordIO io = streamwordio(unitstream(2));
  uint32_t key = namepad(code), root = 0;
  ASSERT_EQ(btreeinsert(&io, &key, kBankKeyName, &root, uint32_t(entrypos)), kBankOk);
  int32_t r = int32_t(root);
  ASSERT_EQ(unitwritewords(2, &r, 1, 5), 0);

  // The descriptor names unit 2 and the key; the whole variable moves.
  d().at(300) = 2;
  d().at(301) = -int32_t(code);
  d().at(302) = 0;
  int32_t e = varentry(d(), 200, 6, 300, {-3, -2});
  diskvar(2, e);
  ASSERT_EQ(work.msgno, 0);
  int32_t at = d().at(e + 3);
  ASSERT_GT(at, work.dataarea.fill);
  for (int32_t i = 0; i < 6; ++i) work.dataarea.at(at + i) = 10 * (i + 1);
  diskvar(3, e);
  ASSERT_EQ(work.msgno, 0);
  int32_t back[6] = {};
  ASSERT_EQ(unitreadwords(2, back, 6, datapos), 0);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(back[i], 10 * (i + 1));

  diskvar(4, e);
  EXPECT_EQ(d().at(e + 3), 0);
  diskvar(2, e);
  ASSERT_EQ(work.msgno, 0);
  at = d().at(e + 3);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(work.dataarea.at(at + i), 10 * (i + 1));

  // Mode 1 maps the variable to its unit without taking memory.
  diskvar(4, e);
  d().at(302) = 0;
  d().at(300 + 2) = 0;
  int32_t m = varentry(d(), 240, 6, 300, {-3, -2});
  diskvar(1, m);
  ASSERT_EQ(work.msgno, 0);
  EXPECT_EQ(d().at(m + 3), int32_t((2u << 28) + uint32_t(datapos)));
  // A write of a mapped variable needs nothing.
  diskvar(3, m);
  EXPECT_EQ(work.msgno, 0);
}

TEST_F(FileUnitTest, DiskVariableFailures) {
  // No sized entry on the chain: 514.
  d().at(101) = 0;
  d().at(102) = 0;
  diskvar(2, 100);
  EXPECT_EQ(work.msgno, kMsgNoStorage);
  // A descriptor without a unit: 504, the status names the entry.
  work.msgno = work.iostatus = 0;
  d().at(300) = 0;
  int32_t e = varentry(d(), 200, 2, 300, {});
  diskvar(2, e);
  EXPECT_EQ(work.msgno, kMsgNoSelection);
  EXPECT_EQ(work.iostatus, e);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(FileUnitTest, ExtendWritesInBlocksAndReadOnlyOpensRefuseWrites) {
  dbopenunit(path("x.dba").c_str(), 2, 1);
  ASSERT_EQ(work.msgno, 0);
  int32_t first = unitextend(2, 9000, 7);
  EXPECT_EQ(first, 8);  // behind the bank header
  int32_t w[3] = {};
  ASSERT_EQ(unitreadwords(2, w, 1, 8), 0);
  EXPECT_EQ(w[0], 7);
  ASSERT_EQ(unitreadwords(2, w, 1, 8 + 8999), 0);
  EXPECT_EQ(w[0], 7);
  EXPECT_NE(unitreadwords(2, w, 1, 8 + 9000), 0);  // nothing beyond
  EXPECT_EQ(unitextend(2, 0, 7), 0);
  EXPECT_EQ(unitextend(4, 10, 7), 0);  // a closed unit
  unitclose(2);

  // The read-only request holds for the next open only.
  sess->units.readonly = 1;
  dbopenunit(path("x.dba").c_str(), 2, 0);
  ASSERT_EQ(work.msgno, 0);
  EXPECT_EQ(sess->units.readonly, 0);
  int32_t v = 1;
  EXPECT_NE(unitwritewords(2, &v, 1, 8), 0);
  EXPECT_EQ(work.iostatus, kStatusFailed);
  unitclose(2);
  dbopenunit(path("x.dba").c_str(), 2, 0);
  EXPECT_EQ(unitwritewords(2, &v, 1, 8), 0);
}

}  // namespace
}  // namespace vendrika
