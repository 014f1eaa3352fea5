// DEFINE PULLDOWN blocks typed into a headless session, read back the way
// the menu bar reads them: from the directory entry to the body, records
// from the body's offset 2, every offset relative to the body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/define.h"
#include "compiler/modarea.h"
#include "compiler/tests/definefixture.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

struct PulldownTest : DefineFixture {
  using DefineFixture::body;
  std::vector<uint8_t> body(const char* name) { return body(kHeadPulldowns, name); }
  // The records from offset at and their siblings, as the menu bar walks
  // them: text, then "/flags", "&mark", "\tshortcut", "!" for a WHEN list
  // and the children in brackets.
  static std::string walk(const std::vector<uint8_t>& b, int32_t at, int32_t depth = 0) {
    std::string s;
    for (int32_t guard = 0; at && guard < 100; ++guard) {
      EXPECT_LE(size_t(at) + 8, b.size());
      if (size_t(at) + 8 > b.size() || depth > 12) return s + "?";
      const uint8_t* e = b.data() + at;
      int32_t n = e[6];
      EXPECT_EQ(e[7], 0);  // the text width is the constructor's
      if (!s.empty()) s += ", ";
      s += std::string(reinterpret_cast<const char*>(e + 8), size_t(n)) + "/" + std::to_string(e[0]);
      if (e[1]) s += "&" + std::to_string(e[1]);
      if (e[0] & 8) {
        EXPECT_EQ(e[9 + n], 0);
        s += "\\t" + std::string(reinterpret_cast<const char*>(e + 10 + n), e[8 + n]);
      }
      if (e[0] & 1) {
        if (getu16(e + 2)) s += "!";
      } else {
        s += "[" + walk(b, getu16(e + 2), depth + 1) + "]";
      }
      at = getu16(e + 4);
    }
    return s;
  }
};

TEST_F(PulldownTest, RecordsAsTheMenuBarReadsThem) {
  lines({"define pulldown bar",
         "cascade \"&File\"",
         "item \"Open\\tCtrl+O\"", "when clicked do action 1",
         "when doubleclicked do action 2",
         "separator = yes",
         "item \"E&xit\"", "when clicked do action 0",
         "end",
         "cascade \"&View\"", "separator = yes",
         "item \"Plain\"", "checkmark = yes", "enabled = no",
         "cascade \"More\"", "item \"Deep\"", "end",
         "end",
         "end bar"});
  ASSERT_EQ(reports(), 0) << shown;
  // The entry's length is the body's own u16.
  uint32_t handle = findresource(kHeadPulldowns, "bar");
  ASSERT_NE(handle, 0u);
  std::vector<uint8_t> b = body("bar");
  ASSERT_GE(b.size(), 2u);
  EXPECT_EQ(getu16(b.data()), b.size());
  EXPECT_EQ(walk(b, 2),
            "File/16&1[Open/11\\tCtrl+O!, Exit/1&2!], "
            "View/18&1[Plain/69, More/0[Deep/1]]");
  // '&File' and its first item: 2 + 8 + 4.
  EXPECT_EQ(getu16(b.data() + 2 + 2), 14);
  // 'Open\tCtrl+O': n 4, m 6, 4 + 8 + 6 + 2 bytes.
  EXPECT_EQ(b[14 + 6], 4);
  EXPECT_EQ(b[14 + 12], 6);
  EXPECT_EQ(getu16(b.data() + 14 + 4), 14 + 20);
  // Two clauses make one list, in the action area.
  tModuleLevel& m = h.modules.level[0];
  int32_t list = getu16(b.data() + 14 + 2);
  ASSERT_LT(list, m.actionfill);
  EXPECT_EQ(m.actions ? rtptr<uint8_t>(m.actions)[list] : 0, 1);  // clicked first
}

TEST_F(PulldownTest, ATopLevelItemWithAWhenClause) {
  lines({"define pulldown one", "item \"Exit\"", "when clicked do action 0", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body("one");
  ASSERT_EQ(b.size(), 2u + 12);
  EXPECT_EQ(b[2], 17);
  EXPECT_EQ(getu16(b.data() + 6), 0);
  EXPECT_NE(getu16(b.data() + 4), 0);
}

TEST_F(PulldownTest, FaultsEndTheBlockWithoutABody) {
  std::vector<std::string> deep = {"define pulldown m"};
  for (int32_t i = 0; i < 12; ++i) deep.push_back("cascade \"c" + std::to_string(i) + "\"");
  deep.push_back("item \"x\"");
  for (int32_t i = 0; i < 13; ++i) deep.push_back("end");
  std::vector<std::string> big = {"define pulldown m"};
  std::string text(200, 'x');
  for (int32_t i = 0; i < 320; ++i) big.push_back("item \"" + text + "\"");
  big.push_back("end");
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int32_t msg;
  } cases[] = {
      {"checkmark first", {"define pulldown m", "checkmark = yes", "end"}, 236},
      {"separator first", {"define pulldown m", "separator = yes", "end"}, 236},
      {"enabled first", {"define pulldown m", "enabled = no", "end"}, 236},
      {"when first", {"define pulldown m", "when clicked do action 1", "end"}, 236},
      {"when behind a cascade",
       {"define pulldown m", "cascade \"a\"", "item \"b\"", "end", "when clicked do action 1", "end"}, 236},
      {"twelve cascades deep", deep, 236},
      {"a body of 64 KB", big, 553},
      {"text behind a cascade", {"define pulldown m", "cascade \"a\" x", "end", "end"}, 234},
      {"no equals", {"define pulldown m", "item \"a\"", "checkmark yes", "end"}, 141},
      {"no value word", {"define pulldown m", "item \"a\"", "checkmark = 3", "end"}, 223},
      {"another word", {"define pulldown m", "item \"a\"", "colour = 3", "end"}, 228},
  };
  for (const Case& c : cases) {
    shown.clear();
    lines(c.lines);
    lines({"write \"after\""});
    EXPECT_TRUE(reported(c.msg)) << c.what << ": " << shown;
    EXPECT_EQ(reports(), 1) << c.what << ": " << shown;
    EXPECT_NE(shown.find("after"), std::string::npos) << c.what << ": " << shown;
    EXPECT_TRUE(body("m").empty()) << c.what;
  }
}

TEST_F(PulldownTest, SeparatorBehindACascadeLineMarksTheCascade) {
  lines({"define pulldown s", "cascade \"a\"", "separator = yes", "item \"b\"", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  EXPECT_EQ(walk(body("s"), 2), "a/18[b/1]");
}

}  // namespace
}  // namespace vendrika
