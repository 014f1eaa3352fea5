#include "interp/sortfile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "interp/tests/fmtfixture.h"

namespace vendrika {
namespace {

std::vector<std::string> asstrings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }

TEST(SortLines, KeysDirectionsTiesAndShortLines) {
  auto keys = [](const char* t) {
    std::vector<tSortKey> k;
    EXPECT_TRUE(sortkeys(t, &k)) << t;
    return k;
  };
  using S = std::vector<std::string>;
  struct Case {
    const char* text;
    const char* keys;
    S want;
  } cases[] = {
      // Columns 1-3 up, then 5-6 down.
      {"abc 10\nabb 20\nabc 30\nabb 05\n", "1 3, 5 2 1", {"abb 20", "abb 05", "abc 30", "abc 10"}},
      // Equal keys keep their order in the file.
      {"b1\na2\nb3\na4\n", "1", {"a2", "a4", "b1", "b3"}},
      // A last line without a line feed is a line.
      {"c\na\nb", "1", {"a", "b", "c"}},
      // Key bytes past a short line's end are blanks: "ab" sorts as "ab ".
      {"ab!\nab\nab \n", "1 3", {"ab", "ab ", "ab!"}},
      {"", "1", {}},
      // Empty lines are lines.
      {"b\n\na\n", "1", {"", "a", "b"}},
      // More than three numbers: the rest is ignored.
      {"a\nb\n", "1 1 1 9", {"b", "a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(asstrings(sortlines(c.text, keys(c.keys), "")), c.want) << c.keys;
  // A collating table: the digits in reverse order.
  std::string collate(256, char(1));
  const std::string order = "9876543210";
  for (size_t k = 0; k < order.size(); ++k) collate[uint8_t(order[k])] = char(k + 2);
  EXPECT_EQ(asstrings(sortlines("3\n9\n0\n5\n", keys("1"), collate)), (S{"9", "5", "3", "0"}));
  std::vector<tSortKey> k;
  for (const char* bad : {"", "0", "1 0", "x", "1,", "1 2 3, y"}) EXPECT_FALSE(sortkeys(bad, &k)) << bad;
}

struct SortFile : FmtSession {
  std::string read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream b;
    b << in.rdbuf();
    return b.str();
  }
  size_t files() const {
    return size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}));
  }
};

TEST_F(SortFile, TheStatementWritesTheOutputOrTheInputInPlace) {
  file("in.txt", "b 2\na 9\nb 1\nc");
  line("sort file '" + dir + "/in.txt' by '1, 3 1 1' into '" + dir + "/out.txt'");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_EQ(read("out.txt"), "a 9\nb 2\nb 1\nc\n");
  EXPECT_EQ(read("in.txt"), "b 2\na 9\nb 1\nc");
  // Into itself: the clauses in either order, no output named.
  line("sort file '" + dir + "/in.txt' by '3'");
  EXPECT_EQ(read("in.txt"), "c\nb 1\nb 2\na 9\n");
  // An empty file gives an empty one.
  file("empty.txt", "");
  line("sort file '" + dir + "/empty.txt' into '" + dir + "/e2.txt' by '1'");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_TRUE(std::filesystem::exists(dir + "/e2.txt"));
  EXPECT_EQ(read("e2.txt"), "");
  // A collating table set by SELECT.
  file("digits.txt", "3\n9\n0\n");
  line("select collate '9876543210'");
  line("sort file '" + dir + "/digits.txt' by '1'");
  EXPECT_EQ(read("digits.txt"), "9\n3\n0\n");
  EXPECT_EQ(files(), 5u);  // no temporary file is left behind
}

TEST_F(SortFile, FailuresAreReportedAndLeaveTheFilesAlone) {
  file("in.txt", "b\na\n");
  struct Case {
    std::string stmt;
    int32_t msgno;
  } cases[] = {
      {"sort file '" + dir + "/nosuch.txt' by '1'", kMsgSortInput},
      {"sort file '" + dir + "/in.txt' by '0 2'", kMsgSortKeys},
      {"sort file '" + dir + "/in.txt'", kMsgSortKeys},
      {"sort file '" + dir + "/in.txt' by '1' into '" + dir + "/no/such/dir/out.txt'", kMsgSortWrite},
  };
  for (const Case& c : cases) {
    fmtwritten.clear();
    line(c.stmt);
    EXPECT_TRUE(said(c.msgno)) << c.stmt << ": " << fmtwritten;
    EXPECT_EQ(read("in.txt"), "b\na\n") << c.stmt;
  }
  EXPECT_EQ(files(), 1u);
}

}  // namespace
}  // namespace vendrika
