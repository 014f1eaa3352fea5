// Variables whose values stay in their data bank, reached by the statements
// that read and write operands (WRITE, procedure arguments, subscripts), and
// a bank whose unit was closed under its mapped variables.
#include <filesystem>
#include <fstream>
#include <string>

#include "headlessfixture.h"
#include "interp/catalog.h"
#include "interp/operand.h"
#include "interp/recordio.h"
#include "interp/runjobs.h"
#include "interp/segment.h"
#include "runtime/runerror.h"

namespace vendrika {
namespace {

struct DiskVar : HeadlessFixture {
  std::string bank;

  void SetUp() override {
    HeadlessFixture::SetUp();
    installfilehooks();
    bank = makebank();
    lines({"files", "results \"" + bank + "\"", "end", "sets results", "page 3", "end",
           "variables results", "score (page) integer", "label (page) text 8", "best integer", "end",
           "variables", "n integer", "end"});
    ASSERT_TRUE(quiet()) << shown;
  }
  bool quiet() const { return shown.find_first_not_of('\n') == std::string::npos; }

  // Three pages with a score and a text of 8 bytes each, and one number of
  // its own.
  std::string makebank(const std::string& file = "results.dba") {
    return HeadlessFixture::makebank(dir + "/" + file, "page", 3,
                                     {{"score", {3}, {{7}, {0}, {9}}},
                                      {"label", {2, 3}, textrows({"alpha", "be", "gamma!!"}, 2)},
                                      {"best", {1}, {{3}}}});
  }
};

TEST_F(DiskVar, WriteShowsTheBanksValues) {
  // A number element, a text element, a whole variable and a single value,
  // each read from the bank without a copy in memory.
  struct Case {
    const char* line;
    const char* expect;
  } cases[] = {
      {"write score(3)", "       9\n"},
      {"write label(1)", "   alpha\n"},
      {"write label(3)", " gamma!!\n"},
      {"write score", "       7       0       9\n"},
      {"write best", "       3\n"},
      {"write ('Best', best, label(2))", "Best       3      be\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(out({c.line}), c.expect) << c.line;
  int32_t score = entry("score");
  ASSERT_GT(score, 0);
  // Mapped to the unit, not loaded into the arena.
  EXPECT_EQ(uint32_t(dict(score + 3)) >> 28, 2u);
  // An element beyond the variable is refused, not read from its neighbour.
  EXPECT_NE(out({"n = 4", "write score(n)"}).find(msgtext(kErrBeyondLimit)), std::string::npos) << shown;
  EXPECT_EQ(out({"n = 2", "write score(n)"}), "       0\n");
}

TEST_F(DiskVar, ProcedureArgumentsAndSubscriptsReadAndWriteTheBank) {
  lines({"procedure twice (x integer)", "x = x * 2", "end"});
  ASSERT_TRUE(quiet()) << shown;
  // In and back out of the parameter: the value written is in the bank.
  EXPECT_EQ(out({"call twice (score(1))"}), "") << shown;
  EXPECT_EQ(out({"write score(1)"}), "      14\n");
  EXPECT_EQ(out({"label(2) = 'delta'", "write label"}), "   alpha   delta gamma!!\n");
  // A variable of the bank as the subscript of another.
  EXPECT_EQ(out({"write label(best)"}), " gamma!!\n") << shown;
  EXPECT_EQ(out({"n = score(best)", "write n"}), "       9\n");

  // Written through to the file: a fresh look at the bank sees them.
  for (int32_t u = 1; u <= kUnits; ++u) unitclose(u);
  uint32_t m = 0, status = 0;
  tBank* b = bankopen(bank.c_str(), 1, &m);
  ASSERT_NE(b, nullptr);
  tArray* a = arrayopen(b->stream, "score", &status);
  ASSERT_NE(a, nullptr);
  uint32_t v = 0;
  EXPECT_EQ(arrayrwrow(a, 1, &v, 1), 0u);
  EXPECT_EQ(v, 14u);
  arrayfree(a);
  EXPECT_EQ(bankclose(b), 0);
}

TEST_F(DiskVar, ReadSegmentTakesItsNameFromABankVariable) {
  dbopenunit((dir + "/t.kzb").c_str(), 1, 1);
  ASSERT_EQ(h.work.msgno, 0);
  lines({"segment alpha", "procedure hi", "write 'In alpha'", "end", "end segment alpha entry hi"});
  ASSERT_TRUE(quiet()) << shown;
  // label(1) holds "alpha" in the bank.
  EXPECT_EQ(out({"read segment -label"}), "In alpha\n");
  EXPECT_NE(out({"read segment -score"}).find(msgtext(kMsgSegNotFound)), std::string::npos) << shown;
}

TEST_F(DiskVar, AUnitClosedUnderItsVariablesIsOpenedAgain) {
  EXPECT_EQ(out({"write score(3)"}), "       9\n");
  int32_t def = entry("results", kClsFile);
  ASSERT_GT(def, 0);
  ASSERT_EQ(dict(def + 10), 2);
  // Every unit closed, as a statement that closes them all leaves them; the
  // variables stay mapped to unit 2.
  unitcloseall();
  ASSERT_EQ(unitkind(2), kUnitClosed);
  EXPECT_EQ(out({"write score(1)", "n = score(3)", "write n"}), "       7\n       9\n");
  EXPECT_EQ(unitkind(2), kUnitStream);
  EXPECT_EQ(dict(def + 10), 2);  // on its own unit again
  EXPECT_EQ(out({"score(2) = 4"}), "");
  unitcloseall();
  EXPECT_EQ(out({"write score"}), "       7       4       9\n");

  // The file gone meanwhile: the file's own message, not a failed read.
  unitcloseall();
  std::filesystem::rename(bank, bank + ".moved");
  shown.clear();
  lines({"write score(1)"});
  EXPECT_NE(shown.find(msgtext(702)), std::string::npos) << shown;
  EXPECT_EQ(shown.find(msgtext(749)), std::string::npos) << shown;
  std::filesystem::rename(bank + ".moved", bank);
  EXPECT_EQ(out({"write score(1)"}), "       7\n");
}

TEST_F(DiskVar, SortOrdersASetByABankVariable) {
  // score(page) is 7, 0, 9 in the bank; the bank keeps its values.
  auto order = [&] {
    int32_t l = sellist(entry("page", kClsSet));
    std::vector<int32_t> v;
    for (int32_t i = 1; l && i <= dict(l); ++i) v.push_back(dict(l + i));
    return v;
  };
  EXPECT_EQ(out({"sort page by score"}), "");
  EXPECT_EQ(order(), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(out({"sort page by score descending"}), "");
  EXPECT_EQ(order(), (std::vector<int32_t>{3, 1, 2}));
  // The whole variable is written in the set's new order; its values stay.
  EXPECT_EQ(out({"write score"}), "       9       7       0\n");
  EXPECT_EQ(out({"write (score(1), score(2), score(3))"}), "       7       0       9\n");
}

TEST_F(DiskVar, ClearClosesTheBankAndAReplacedOneIsReadAfresh) {
  EXPECT_EQ(out({"write score(3)"}), "       9\n");
  int32_t def = entry("results", kClsFile), score = entry("score");
  ASSERT_GT(def, 0);
  EXPECT_EQ(out({"clear results"}), "");
  EXPECT_EQ(unitkind(2), kUnitClosed);
  EXPECT_EQ(dict(def + 10), 0);
  EXPECT_EQ(dict(score + 3), 0);  // to be looked up again
  // Again: nothing is open, nothing happens.
  EXPECT_EQ(out({"clear results"}), "");
  // A new bank under the same name, its score elsewhere in the file.
  std::filesystem::remove(bank);
  HeadlessFixture::makebank(bank, "page", 3,
                            {{"extra", {3}, {{1}, {1}, {1}}},
                             {"label", {2, 3}, textrows({"x", "y", "z"}, 2)},
                             {"score", {3}, {{4}, {5}, {6}}},
                             {"best", {1}, {{8}}}});
  EXPECT_EQ(out({"write score", "write best"}), "       4       5       6\n       8\n");
  EXPECT_EQ(unitkind(2), kUnitStream);
}

TEST_F(DiskVar, RecordStatementsOnADataBankAreRefused) {
  // A data bank keeps variables, not records: SELECT, WRITE and READ on it
  // are refused, pc on each record's last word.
  int32_t def = entry("results", kClsFile);
  struct Case {
    std::vector<int32_t> words;
    int32_t msgno, last;
  } cases[] = {{{7, entry("score"), 6}, kMsgRecordNoFile, 2},
               {{7, def, 4, 0}, kMsgNotAvailable, 3},
               {{7, def, 5, 0}, kMsgNotAvailable, 3},
               {{7, def, 3, 0, 1}, kMsgNotAvailable, 4}};
  for (const Case& c : cases) {
    tArea& code = h.work.codearea;
    int32_t at = code.fill;
    for (int32_t w : c.words) code.at(code.fill++) = w;
    h.work.pc = at;
    h.work.msgno = 0;
    dbrecordio();
    EXPECT_EQ(h.work.msgno, c.msgno) << c.words[2];
    EXPECT_EQ(h.work.pc, at + c.last) << c.words[2];
  }
  h.work.msgno = 0;
}

TEST_F(DiskVar, ABankNeedsAUnitAPackedReferenceReaches) {
  // Six file definitions: the sixth is fixed on unit 7, where a packed
  // reference would reach the dictionary instead of the bank.
  std::vector<std::string> decl = {"files"};
  for (int i = 2; i <= 6; ++i) decl.push_back("more" + std::to_string(i) + " \"" + makebank("b" + std::to_string(i) + ".dba") + "\"");
  decl.push_back("end");
  lines(decl);
  ASSERT_TRUE(quiet()) << shown;
  int32_t last = entry("more6", kClsFile);
  ASSERT_GT(last, 0);
  std::string path = dir + "/b6.dba";
  for (int32_t mode : {0, 2}) {
    h.work.msgno = 0;
    EXPECT_EQ(openfiledef(last, mode, path.c_str(), int32_t(path.size())), 706) << mode;
    EXPECT_EQ(dict(last + 10), 7);
    EXPECT_EQ(unitkind(7), kUnitClosed) << mode;
  }
  // The fifth is on unit 6 and reads its bank.
  int32_t fifth = entry("more5", kClsFile);
  path = dir + "/b5.dba";
  h.work.msgno = 0;
  EXPECT_EQ(openfiledef(fifth, 2, path.c_str(), int32_t(path.size())), 0);
  EXPECT_EQ(dict(fifth + 10), 6);
  EXPECT_EQ(unitkind(6), kUnitStream);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

struct PastUnit : HeadlessFixture {
  void SetUp() override {
    HeadlessFixture::SetUp();
    installfilehooks();
  }
  static std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

// A bank whose variable lies past the first 2^28 words of its file (its
// catalogue position moved there, as a bank of that size would have it):
// a packed reference cannot hold it, so it is refused, and nothing reaches
// the bank on the next unit.
TEST_F(PastUnit, AVariablePastItsUnitsWordsIsRefused) {
  // One variable begins past the unit's words (its reference would name the
  // next unit), one ends past them.
  auto farbank = [&](const std::string& file, const char* array, int64_t position) {
    const std::string path = makebank(dir + "/" + file, "slot", 3, {{array, {3}, {{7}, {0}, {9}}}});
    uint32_t m = 0, pos = 0, status = 0;
    tBank* b = bankopen(path.c_str(), 0, &m);
    EXPECT_NE(b, nullptr);
    if (!b) return path;
    arrayheaderparse(b->stream, array, 1, &pos, &status);
    EXPECT_EQ(status, 0u);
    const uint32_t at = uint32_t(position);
    EXPECT_EQ(b->io.write(b->io.ctx, pos + 3, &at, 1), 0);
    EXPECT_EQ(bankclose(b), 0);
    return path;
  };
  const std::string far = farbank("far.dba", "wide", kUnitWords + 1);
  const std::string tail = farbank("tail.dba", "edge", kUnitWords - 2);
  const std::string other = makebank(dir + "/other.dba", "row", 3, {{"kept", {3}, {{1}, {2}, {3}}}});
  const std::string before = contents(other);
  lines({"files", "far \"" + far + "\"", "other \"" + other + "\"", "tail \"" + tail + "\"", "end", "sets far",
         "slot 3", "end", "sets other", "row 3", "end", "variables other", "kept (row) integer", "end",
         "variables far", "wide (slot) integer", "end", "variables tail", "edge (slot) integer", "end"});
  ASSERT_EQ(shown.find_first_not_of('\n'), std::string::npos) << shown;
  for (const char* line : {"wide(2) = 12345", "write wide(1)", "edge(3) = 5", "write edge(1)"}) {
    SCOPED_TRACE(line);
    shown.clear();
    lines({line});
    EXPECT_NE(shown.find(msgtext(kMsgPastUnit)), std::string::npos) << shown;
    EXPECT_EQ(contents(other), before);
  }
  shown.clear();
  lines({"write kept"});
  EXPECT_EQ(shown, "       1       2       3\n");
}

}  // namespace
}  // namespace vendrika
