// SELECT DATA run from program files and typed lines of a headless session
// without a console: each set asked for in turn by its question, a reply
// applied as a selection, asked again when it fails, and the two words
// that list the members and end the statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/evalexpr.h"
#include "interp/tests/fmtfixture.h"
#include "textui/menus.h"

namespace vendrika {
namespace {

struct SelectData : FmtSession {
  void SetUp() override {
    FmtSession::SetUp();
    if (HasFatalFailure()) return;
    menusinstall();
  }
  // The members of a set's selection.
  std::vector<int32_t> members(const char* set) {
    int32_t e = entry(set, kClsSet);
    int32_t l = e > 0 ? h.work.dictionary.at(e + 3) : 0;
    std::vector<int32_t> m;
    for (int32_t i = 1; l > 0 && i <= h.work.dictionary.at(l); ++i) m.push_back(h.work.dictionary.at(l + i));
    return m;
  }
  static constexpr const char* kSets = "sets\ns 4\nt 3\nu 2\nend\n";
};

using Members = std::vector<int32_t>;

// A variable over three dimensions whose second has no set: its two sets
// are asked for; a reply that does not select is asked again.
TEST_F(SelectData, AVariableAsksForTheSetsOfItsDimensions) {
  runfile(std::string(kSets) + "variables\nv (s, 2, t)\nend\nselect data v\n9\n2, 4\n3\n");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_EQ(count("Selection of S"), 2) << fmtwritten;
  EXPECT_EQ(count("Selection of T"), 1) << fmtwritten;
  EXPECT_EQ(members("s"), (Members{2, 4}));
  EXPECT_EQ(members("t"), (Members{3}));
  EXPECT_EQ(inputstate().errorcount, 0);
}

// "list" prints the members and asks again; "end" ends the whole
// statement, the sets answered before it changed and those after it not.
TEST_F(SelectData, TheListAndEndWords) {
  runfile(std::string(kSets) + "select data s, t, u\n1-2\nlist\nend\n");
  EXPECT_EQ(members("s"), (Members{1, 2}));
  EXPECT_EQ(members("t"), (Members{1, 2, 3}));
  EXPECT_EQ(count("Selection of T"), 2) << fmtwritten;
  EXPECT_EQ(count("Selection of U"), 0) << fmtwritten;
  EXPECT_NE(fmtwritten.find("Select elements: \n1\n2\n3\n"), std::string::npos) << fmtwritten;
  EXPECT_EQ(inputstate().errorcount, 0);
}

// Typed at the command line: the statement waits for each reply.
TEST_F(SelectData, TypedRepliesAndNamesThatAreNoSetOrVariable) {
  lines({"sets", "s 4", "end", "variables", "w", "end"});
  EXPECT_EQ(line("select data s"), 16);
  int32_t idle = line("= 3");
  EXPECT_NE(idle, 16);
  EXPECT_EQ(members("s"), (Members{3}));
  // A variable without dimensions asks for nothing.
  EXPECT_EQ(line("select data w"), idle);
  EXPECT_EQ(inputstate().errorcount, 0);
  line("select data nothing");
  EXPECT_EQ(inputstate().errorcount, 1);
}

// Without the window system the set-selection screens cannot open: an
// error, not a quiet stand-in.
TEST_F(SelectData, TheSelectionScreensNeedTheWindowSystem) {
  exprhooks.selectsetscreen = nullptr;
  lines({"sets", "s 3", "end"});
  line("pick elements s screen");
  EXPECT_EQ(inputstate().errorcount, 1) << fmtwritten;
  EXPECT_NE(fmtwritten.find("not available"), std::string::npos) << fmtwritten;
}

}  // namespace
}  // namespace vendrika
