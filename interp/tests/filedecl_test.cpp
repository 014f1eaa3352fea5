// Text variables and file declarations typed at the command level: a text
// holds its bytes NUL-padded, and a data bank declared in a FILES block is
// opened on its unit when one of its declared variables is first read.
#include <string>

#include "headlessfixture.h"
#include "interp/catalog.h"
#include "interp/runjobs.h"

namespace vendrika {
namespace {

struct FileDecl : HeadlessFixture {
  void SetUp() override {
    HeadlessFixture::SetUp();
    installfilehooks();  // disk variables, as start-up has them
  }
  bool said(int32_t m) { return shown.find(msgtext(m)) != std::string::npos; }
  // The bytes of a variable's value k (words per value w) in memory.
  std::string text(const char* name, int32_t w, int32_t k = 0) {
    int32_t e = entry(name);
    EXPECT_GT(e, 0) << name;
    if (e <= 0) return {};
    return std::string(reinterpret_cast<const char*>(h.work.dataarea.word(dict(e + 3) + k * w)), size_t(4 * w));
  }
  int32_t integer(const char* name) {
    int32_t e = entry(name);
    EXPECT_GT(e, 0) << name;
    return e > 0 ? h.work.dataarea.at(dict(e + 3)) : 0;
  }
  // Three pages with a score and a text of 8 bytes each.
  std::string makebank(const std::string& file = "pages.dba") {
    return HeadlessFixture::makebank(dir + "/" + file, "page", 3,
                                     {{"score", {3}, {{7}, {0}, {9}}},
                                      {"label", {2, 3}, textrows({"alpha", "be", "gamma!!"}, 2)}});
  }
};

TEST_F(FileDecl, TextVariablesHoldTheirBytesNulPadded) {
  lines({"sets", "s 3", "end", "variables", "name text 10", "names (s) text 6", "end"});
  ASSERT_TRUE(shown.find_first_not_of('\n') == std::string::npos) << shown;
  int32_t e = entry("name");
  ASSERT_GT(e, 0);
  EXPECT_EQ(dict(e + 1), 3);                // (10 - 1) / 4 + 1 words
  EXPECT_EQ(dict(dict(e + 5)), 10);         // the type record: the length
  EXPECT_EQ(dict(entry("names") + 1), 6);  // two words for each of three
  lines({"name = 'hello'", "names(2) = 'second'", "write name", "write names(2)"});
  EXPECT_EQ(text("name", 3), std::string("hello\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(text("names", 2, 1), std::string("second\0\0", 8));
  EXPECT_EQ(text("names", 2, 0), std::string(8, '\0'));
  EXPECT_NE(shown.find("hello\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("second\n"), std::string::npos) << shown;
  // A longer text is cut to the variable's length.
  lines({"name = 'a much longer text'"});
  EXPECT_EQ(text("name", 3).substr(0, 10), "a much lon");

  // The length must be a whole number (231) of 1 to 800 bytes (443).
  struct {
    const char* line;
    int32_t message;
  } bad[] = {{"t1 text 0", 443}, {"t2 text 801", 443}, {"t3 text abc", 231}, {"t4 text", 231}};
  for (const auto& b : bad) {
    shown.clear();
    lines({"variables", b.line, "end"});
    EXPECT_TRUE(said(b.message)) << b.line << ": " << shown;
  }
}

TEST_F(FileDecl, ADeclaredBankIsOpenedWhenItsVariablesAreFirstRead) {
  std::string path = makebank();
  lines({"files", "pages \"" + path + "\"", "end", "sets pages", "page 3", "end"});
  lines({"variables pages", "score (page) integer", "label (page) text 8", "end"});
  lines({"variables", "n integer", "total integer", "t text 8", "end"});
  ASSERT_TRUE(shown.find_first_not_of('\n') == std::string::npos) << shown;
  int32_t def = entry("pages", kClsFile);
  ASSERT_GT(def, 0);
  EXPECT_EQ(dict(def + 4), 0);   // a data bank
  EXPECT_EQ(dict(def + 10), 0);  // no unit before it is used
  int32_t score = entry("score");
  EXPECT_EQ(dict(score + 3), 0);  // its values are in the bank

  lines({"n = score(3)", "t = label(1)"});
  ASSERT_TRUE(shown.find_first_not_of('\n') == std::string::npos) << shown;
  EXPECT_EQ(integer("n"), 9);
  EXPECT_EQ(text("t", 2), std::string("alpha\0\0\0", 8));
  EXPECT_EQ(dict(def + 10), 2);  // the first file definition's unit
  EXPECT_EQ(dict(def + 11), 1);
  // Read over the dimension, and a text of eight bytes without a NUL.
  lines({"total = 0", "do page", "total = total + score", "end", "t = label(3)"});
  EXPECT_EQ(integer("total"), 16);
  EXPECT_EQ(text("t", 2), std::string("gamma!!\0", 8));
  EXPECT_TRUE(shown.find_first_not_of('\n') == std::string::npos) << shown;

  // A second file definition gets the next unit, whichever is used first.
  std::string other = makebank("other.dba");
  lines({"files", "more \"" + other + "\"", "end", "variables more", "rank (page) integer", "end"});
  EXPECT_GT(entry("rank"), 0);  // the bank holds no rank: declared all the same
  ASSERT_TRUE(shown.find_first_not_of('\n') == std::string::npos) << shown;
  lines({"n = rank(1)"});
  EXPECT_TRUE(said(719)) << shown;  // not in the bank's catalogue
  EXPECT_EQ(dict(entry("more", kClsFile) + 10), 3);
}

TEST_F(FileDecl, AFileThatCannotBeOpenedIsReported) {
  lines({"files", "gone \"" + dir + "/none.dba\"", "end", "sets", "page 3", "end", "variables gone", "score (page) integer",
         "end", "variables", "n integer", "end"});
  ASSERT_TRUE(shown.find_first_not_of('\n') == std::string::npos) << shown;
  lines({"n = score(1)"});
  EXPECT_TRUE(said(702)) << shown;
  EXPECT_EQ(integer("n"), 0);
  // A file line needs the file's name as a quoted text.
  shown.clear();
  lines({"files", "nameless", "end"});
  EXPECT_TRUE(said(132)) << shown;
  EXPECT_EQ(entry("nameless", kClsFile), 0);
}

}  // namespace
}  // namespace vendrika
