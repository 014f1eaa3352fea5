// Variables whose values stay in their data bank, reached by the statements
// that read and write operands (WRITE, procedure arguments, subscripts), and
// a bank whose unit was closed under its mapped variables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/catalog.h"
#include "interp/evalexpr.h"
#include "interp/headless.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/segment.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "search/databases.h"
#include "store/array.h"
#include "store/databank.h"

namespace vendrika {
namespace {

std::string shown;

struct DiskVar : ::testing::Test {
  tHeadless h;
  std::string dir, bank;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
    installfilehooks();
    shown.clear();
    outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
    outhooks.windownewline = [] { shown += '\n'; };
    char t[] = "/tmp/diskvarXXXXXX";
    dir = mkdtemp(t);
    bank = makebank();
    lines({"files", "results \"" + bank + "\"", "end", "sets results", "page 3", "end",
           "variables results", "score (page) integer", "label (page) text 8", "best integer", "end",
           "variables", "n integer", "end"});
    ASSERT_TRUE(quiet()) << shown;
  }
  void TearDown() override {
    for (int32_t u = 1; u <= kUnits; ++u) unitclose(u);
    outhooks = tOutHooks{};
    exprhooks = tExprHooks{};
    headlessfree(h);
    langfree();
    std::filesystem::remove_all(dir);
  }
  void lines(const std::vector<std::string>& text) {
    for (const auto& t : text) {
      h.work.msgno = 0;
      headlesstype(t);
    }
  }
  // What the lines wrote, and nothing else since the last call.
  std::string out(const std::vector<std::string>& text) {
    shown.clear();
    lines(text);
    return shown;
  }
  bool quiet() const { return shown.find_first_not_of('\n') == std::string::npos; }
  int32_t entry(const char* name, int32_t cls = kClsVariable) {
    return findsymbol(namecodeof(name, int32_t(std::strlen(name)), nullptr), cls);
  }
  int32_t& dict(int32_t i) { return h.work.dictionary.at(i); }

  // A bank as the search side writes one: three pages with a score and a
  // text of 8 bytes each, and one number of its own.
  std::string makebank(const std::string& file = "results.dba") {
    std::string path = dir + "/" + file;
    uint32_t m = 0;
    tBank* b = bankcreate(path.c_str(), &m);
    EXPECT_NE(b, nullptr);
    if (!b) return path;
    EXPECT_TRUE(BankAddDimension(b, "page", 3));
    EXPECT_TRUE(BankAddArray(b, "score", {3}));
    EXPECT_TRUE(BankAddArray(b, "label", {2, 3}));
    EXPECT_TRUE(BankAddArray(b, "best", {1}));
    uint32_t status = 0;
    auto fill = [&](const char* name, const std::vector<std::vector<uint32_t>>& rows) {
      tArray* a = arrayopen(b->stream, name, &status);
      EXPECT_NE(a, nullptr) << name;
      if (!a) return;
      for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<uint32_t> row = rows[r];
        EXPECT_EQ(arrayrwrow(a, 0, row.data(), uint32_t(r + 1)), 0u) << name;
      }
      arrayfree(a);
    };
    fill("score", {{7}, {0}, {9}});
    std::vector<std::vector<uint32_t>> labels;
    for (const char* l : {"alpha", "be", "gamma!!"}) {
      std::vector<uint32_t> row(2, 0);
      std::memcpy(row.data(), l, std::strlen(l));
      labels.push_back(row);
    }
    fill("label", labels);
    fill("best", {{3}});
    EXPECT_EQ(bankclose(b), 0);
    return path;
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
