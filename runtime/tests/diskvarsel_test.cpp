#include <gtest/gtest.h>

#include <vector>

#include "compiler/lexer.h"
#include "runtime/fileunit.h"
#include "sessionfixture.h"
#include "store/databank.h"
#include "store/store.h"

namespace vendrika {
namespace {

// A 3 x 2 disk variable on unit 2 holding 10 * i + j at (i, j), moved with
// selection lists for the unit side and the memory side.
struct DiskSelection : SessionFixture {
  int32_t datapos = 0, code = 0, var = 200, desc = 300;

  void SetUp() override {
    SessionFixture::SetUp();
    dbopenunit(path("sel.dba").c_str(), 2, 1);
    ASSERT_EQ(work.msgno, 0);
    int32_t values[6];
    for (int32_t j = 1; j <= 2; ++j)
      for (int32_t i = 1; i <= 3; ++i) values[at(i, j)] = 10 * i + j;
    int32_t entrypos = 0;
    ASSERT_EQ(unitappendwords(2, values, 6, &datapos), 0);
    uint32_t c = namecodeof("sv", 2, nullptr);
    code = int32_t(c);
    int32_t entry[] = {15, 6, 8, datapos, 3, 1, 3, 2, 0, 0, 0, -3, -2, code, 1};
    ASSERT_EQ(unitappendwords(2, entry, 15, &entrypos), 0);
    tWordIO io = streamwordio(unitstream(2));
    uint32_t key = namepad(c), root = 0;
    ASSERT_EQ(btreeinsert(&io, &key, kBankKeyName, &root, uint32_t(entrypos)), kBankOk);
    int32_t r = int32_t(root);
    ASSERT_EQ(unitwritewords(2, &r, 1, 5), 0);
    // The variable: 6 words over the constant extents 3 and 2.
    for (int32_t k = 0; k < 10; ++k) d().at(var + k) = 0;
    d().at(var + 1) = 6;
    d().at(var + 4) = desc;
    d().at(var + 6) = 2;
    d().at(var + 7) = -3;
    d().at(var + 8) = -2;
    // Sets outside the variable's dimensions whose first members are 1, 2, 3.
    for (int32_t m = 1; m <= 3; ++m) {
      int32_t s = setentry(m);
      d().at(s + 1) = 3;
      d().at(s + 3) = s + 12;
      d().at(s + 12) = 1;
      d().at(s + 13) = m;
    }
  }
  static int32_t at(int32_t i, int32_t j) { return (i - 1) + 3 * (j - 1); }
  static int32_t setentry(int32_t m) { return 400 + 20 * m; }
  void list(std::vector<int32_t> words) {
    d().at(desc) = 2;
    d().at(desc + 1) = -code;
    for (size_t k = 0; k < words.size(); ++k) d().at(desc + 2 + int32_t(k)) = words[k];
    d().at(desc + 2 + int32_t(words.size())) = 0;
  }
  std::vector<int32_t> memory() {
    int32_t a = d().at(var + 3);
    return std::vector<int32_t>(work.dataarea.word(a), work.dataarea.word(a) + 6);
  }
  std::vector<int32_t> onunit() {
    std::vector<int32_t> w(6);
    EXPECT_EQ(unitreadwords(2, w.data(), 6, datapos), 0);
    return w;
  }
};

TEST_F(DiskSelection, ReadsPlaceTheSliceWhereTheMemoryListSays) {
  const int32_t s1 = setentry(1), s2 = setentry(2), s3 = setentry(3);
  struct Case {
    const char* what;
    std::vector<int32_t> words;
    std::vector<int32_t> want;  // memory in element order, 0 untouched
    int32_t msg;
  } cases[] = {
      {"whole variable", {0}, {11, 21, 31, 12, 22, 32}, 0},
      {"one list: row 2 on both sides", {2, 0, 2, 0, 0}, {0, 21, 0, 0, 22, 0}, 0},
      {"unit row 3 into memory row 1", {-1, 1, 0, 3, -2, 1, s1}, {31, 0, 0, 32, 0, 0}, 0},
      {"unit column 1 into memory column 2", {-1, 2, 0, 0, 0, 1, -2, 2, 0, s2}, {0, 0, 0, 11, 21, 31}, 0},
      {"memory list alone: column 2 on both sides", {-2, 2, 0, s2}, {0, 0, 0, 12, 22, 32}, 0},
      {"memory row 3, then a unit list", {-2, 1, s3, -1, 1, 0, 2}, {0, 0, 21, 0, 0, 22}, 0},
      {"memory column beyond the variable", {-2, 2, 0, s3}, {0, 0, 0, 0, 0, 0}, 513},
      {"unit row beyond the bank's", {-1, 1, 0, 4}, {0, 0, 0, 0, 0, 0}, 513},
      {"unit row 0 is the whole dimension", {-1, 1, 0, 0}, {11, 21, 31, 12, 22, 32}, 0},
  };
  for (const Case& k : cases) {
    work.msgno = work.iostatus = 0;
    list(k.words);
    diskvar(2, var);
    EXPECT_EQ(work.msgno, k.msg) << k.what;
    if (k.msg) {
      EXPECT_EQ(work.iostatus, var) << k.what;
    }
    EXPECT_EQ(memory(), k.want) << k.what;
    diskvar(4, var);
    ASSERT_EQ(d().at(var + 3), 0);
  }
}

TEST_F(DiskSelection, NamingTheVariablesOwnSetRunsOverTheDimension) {
  // The second dimension becomes a set of two elements with only 1 selected:
  // named in the memory list it stands for the whole dimension, not for its
  // first member.
  int32_t own = 480;
  d().at(own + 1) = 2;
  d().at(own + 3) = own + 12;
  d().at(own + 12) = 1;
  d().at(own + 13) = 1;
  d().at(var + 8) = own;
  list({-2, 2, 0, own});
  diskvar(2, var);
  ASSERT_EQ(work.msgno, 0);
  EXPECT_EQ(memory(), (std::vector<int32_t>{11, 21, 31, 12, 22, 32}));
  diskvar(4, var);
  // Named in a unit list, the set's test is skipped: its first member.
  list({-1, 2, 0, 0, -own});
  diskvar(2, var);
  ASSERT_EQ(work.msgno, 0);
  EXPECT_EQ(memory(), (std::vector<int32_t>{11, 21, 31, 0, 0, 0}));
}

TEST_F(DiskSelection, WritesTakeTheSliceTheMemoryListNames) {
  const int32_t s1 = setentry(1);
  list({0});
  diskvar(2, var);
  ASSERT_EQ(work.msgno, 0);
  int32_t a = d().at(var + 3);
  for (int32_t k = 0; k < 6; ++k) work.dataarea.at(a + k) = 100 + k;
  // Memory column 1 goes to the bank's column 2; column 1 there stays.
  list({-1, 2, 0, 0, 0, 2, -2, 2, 0, s1});
  diskvar(3, var);
  ASSERT_EQ(work.msgno, 0);
  EXPECT_EQ(onunit(), (std::vector<int32_t>{11, 21, 31, 100, 101, 102}));
  // A refused index writes nothing.
  list({-2, 1, setentry(3), -1, 1, 0, 5});
  diskvar(3, var);
  EXPECT_EQ(work.msgno, 513);
  EXPECT_EQ(onunit(), (std::vector<int32_t>{11, 21, 31, 100, 101, 102}));
}

}  // namespace
}  // namespace vendrika
