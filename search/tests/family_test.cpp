#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/process.h"
#include "runtime/arena.h"
#include "runtime/famframe.h"
#include "interp/famstore.h"
#include "search/corpus.h"
#include "search/family.h"
#include "search/outside.h"
#include "search/resultspage.h"
#include "search/uspcstore.h"
#include "search/uspc.h"
#include "store/grouptree.h"

using namespace vendrika;
using vendrika::testing::readfile;
using vendrika::testing::ScratchDir;
using vendrika::testing::writefile;
using vendrika::testing::writespec;

namespace {

// A data area with variables at its start and a frame built behind them.
class FamilyTest : public ::testing::Test {
 public:
  static constexpr uint32_t kSize = 64 * 1024;
  char* area = static_cast<char*>(getmem(kSize));
  uint32_t base = rtaddr(area);
  uint32_t vars = base;           // variables from here
  uint32_t framestart = base + 32 * 1024;
  uint32_t pos = framestart;
  ScratchDir dir;

  void SetUp() override { engsearchregion(rtregion{base, kSize}); }
  void TearDown() override {
    engsearchregion(rtregion{0, 0});
    if (CurrentUserSpec()) UserSpecDestroy(CurrentUserSpec());
    freemem(area);
  }
  // A variable of n bytes; its address.
  uint32_t var(uint32_t n = 4) {
    uint32_t a = vars;
    vars += (n + 3) / 4 * 4;
    return a;
  }
  uint32_t text(const char* s) {
    uint32_t a = var(uint32_t(std::strlen(s)) + 1);
    std::strcpy(rtptr<char>(a), s);
    return a;
  }
  FamilyTest& w(uint32_t v) {
    putu32(rtptr<char>(pos), v);
    pos += 4;
    return *this;
  }
  FamilyTest& t(const std::string& s) {
    w(uint32_t(s.size()));
    std::memcpy(rtptr<char>(pos), s.c_str(), s.size() + 1);
    pos += uint32_t(s.size()) + 1;
    return *this;
  }
  // Runs op over the frame built so far; checks it consumed all of it.
  void call(int32_t op) {
    uint32_t end = engsearch(op, framestart);
    EXPECT_EQ(end, pos) << "op " << op;
    pos = framestart;
  }
  int32_t at(uint32_t a) { return geti32(rtptr<char>(a)); }
  UserSpec loadspec() {
    writespec("s.spc", {{"[Limit Values]", "Pages|20\nName|abc\n"}});
    uint32_t r = var();
    t("s.spc").w(r);
    call(0);
    return UserSpec(at(r));
  }
};

TEST_F(FamilyTest, SpecificationOperations) {
  UserSpec s = loadspec();
  ASSERT_NE(s, 0u);
  EXPECT_EQ(CurrentUserSpec(), s);
  // Getters: 2 and 18 are the same field; spec 0 gives 0.
  uint32_t r2 = var(), r18 = var(), r13 = var(), r0 = var();
  w(s).w(r2);
  call(2);
  w(s).w(r18);
  call(18);
  w(s).w(r13);
  call(13);
  w(0).w(r0);
  call(13);
  EXPECT_EQ(at(r2), at(r18));
  EXPECT_EQ(uint32_t(at(r2)), UserSpecGetUserQueryStrings(s));
  EXPECT_EQ(uint32_t(at(r13)), UserSpecGetLimitValues(s));
  EXPECT_EQ(at(r0), 0);
  for (int op = 1; op <= 20; ++op) {
    uint32_t r = var();
    w(s).w(r);
    call(op);
    EXPECT_NE(at(r), 0) << op;
  }
  uint32_t lim = uint32_t(at(r13));
  uint32_t ri = var();
  t("Pages").w(lim).w(ri);
  call(21);
  EXPECT_EQ(at(ri), 20);
  uint32_t buf = var(8), rs = var();
  w(8).w(buf).t("Name").w(lim).w(rs);
  call(22);
  EXPECT_EQ(at(rs), 3);
  EXPECT_STREQ(rtptr<char>(buf), "abc");
  uint32_t rset = var();
  w(42).t("Pages").w(lim).w(rset);
  call(23);
  EXPECT_EQ(at(rset), 0);
  t("xyz").t("Name").w(lim).w(rset);
  call(24);
  EXPECT_EQ(GetSpecIntValue(lim, "Pages"), 42);
  uint32_t rsave = var();
  w(s).t("out.spc").w(rsave);
  call(25);
  EXPECT_EQ(at(rsave), 0);
  EXPECT_NE(readfile("out.spc").find("Name|xyz\n"), std::string::npos);
  uint32_t rd = var();
  w(s).w(rd);
  call(26);
  EXPECT_EQ(at(rd), 0);
  EXPECT_EQ(CurrentUserSpec(), 0u);
  w(s).w(rd);
  call(26);
  EXPECT_EQ(at(rd), -1);
}

TEST_F(FamilyTest, CallerAddressesAreChecked) {
  UserSpec s = loadspec();
  uint32_t lim = UserSpecGetLimitValues(s);
  // A buffer that runs past the data area: refused, nothing written.
  uint32_t rs = var();
  putu32(rtptr<char>(rs), 77);
  w(64).w(base + kSize - 8).t("Name").w(lim).w(rs);
  call(22);
  EXPECT_EQ(engsearchstatus(), kEngBadAddress);
  EXPECT_EQ(at(rs), 77);
  // A result address outside the data area is not written.
  char* outside = static_cast<char*>(getmem(4));
  putu32(outside, 5);
  t("Pages").w(lim).w(rtaddr(outside));
  call(21);
  EXPECT_EQ(engsearchstatus(), kEngBadAddress);
  EXPECT_EQ(geti32(outside), 5);
  freemem(outside);
  // A result address of 0 discards the result.
  t("Pages").w(lim).w(0);
  call(21);
  EXPECT_EQ(engsearchstatus(), 0);
  // A text item whose length runs out of the area: the frame is refused.
  w(0xFFFFFF00u);
  EXPECT_EQ(engsearch(21, framestart), framestart);
  EXPECT_EQ(engsearchstatus(), kEngBadFrame);
  pos = framestart;
  // Query texts are rewritten only within their own bytes.
  uint32_t q = text("(a1 OR b1) near c1"), rq = var();
  w(q).w(rq);
  call(33);
  EXPECT_EQ(at(rq), 1301);
  EXPECT_STREQ(rtptr<char>(q), "(a1 OR b1) near c1");
  uint32_t q2 = text("cats AND dogs"), rq2 = var();
  w(q2).w(rq2);
  call(32);
  EXPECT_EQ(at(rq2), 0);
  EXPECT_STREQ(rtptr<char>(q2), "cats,dogs");
  uint32_t q3 = text("(cat OR dog) NEAR mouse");
  w(q3).w(rq2);
  call(31);
  EXPECT_EQ(at(rq2), 0);
  EXPECT_STREQ(rtptr<char>(q3), "cat,dog,mouse");
  w(0).w(rq2);
  call(33);
  EXPECT_EQ(at(rq2), -1);
  w(base + kSize + 64).w(rq2);
  call(33);
  EXPECT_EQ(engsearchstatus(), kEngBadAddress);
}

TEST_F(FamilyTest, PathMergeInTheCallersBuffer) {
  uint32_t p = var(64);
  std::strcpy(rtptr<char>(p), "dir/results.old");
  uint32_t r = var();
  t("dba").w(p).w(r);
  call(27);
  EXPECT_STREQ(rtptr<char>(p), "dir/results.dba");
  EXPECT_EQ(at(r), 15);
}

TEST_F(FamilyTest, OutsideComponents) {
  uint32_t r = var();
  w(r);
  call(39);
  EXPECT_NE(at(r), 0);
  uint32_t rs = var();
  w(1).w(9).w(rs);
  call(42);
  EXPECT_EQ(at(rs), 1);
  w(1).w(2).w(3).w(rs);
  call(41);
  EXPECT_EQ(at(rs), 9 + 3 * 2);
  call(40);  // consumes nothing
  w(1).w(2).w(3).w(rs);
  call(41);
  EXPECT_EQ(at(rs), 0);

  uint32_t rp = var();
  w(5).t("wait").w(rp);
  call(43);
  uint32_t pid = uint32_t(at(rp));
  ASSERT_NE(pid, 0u);
  uint32_t rr = var();
  w(pid).w(rr);
  call(48);
  EXPECT_EQ(at(rr), 1);
  w(pid);
  call(45);  // one word, no result
  w(pid).w(rr);
  call(48);
  EXPECT_EQ(at(rr), 0);
  procforget(int(pid));
}

// The frames of the results page, ranking, scoring, feedback and engine
// update operations: each consumes its items and writes its result word
// (what the service answers is its own concern).
TEST_F(FamilyTest, ServiceFramesAndUnknownOperations) {
  struct Case {
    int32_t op;
    const char* items;  // T text, W word, R result
  } cases[] = {{29, "TTR"}, {30, "WWTTR"}, {28, "TWR"}, {34, "TTR"}, {36, "R"},
               {37, "R"},   {38, "WWTR"},  {47, "WR"},  {49, "TR"},  {50, "TTR"}, {51, "WWTR"}};
  for (auto& c : cases) {
    uint32_t r = var();
    putu32(rtptr<char>(r), 12345);
    for (const char* p = c.items; *p; ++p) {
      if (*p == 'T') t("x");
      else if (*p == 'W') w(0);
      else w(r);
    }
    call(c.op);
    EXPECT_NE(at(r), 12345) << c.op;
  }
  for (int32_t op : {46, 52, 200, -1}) {
    w(1).w(2);
    EXPECT_EQ(engsearch(op, framestart), framestart) << op;
    pos = framestart;
  }
}

// The engine groups as a tree cursor (47): folders sorted by name, closed
// until opened, each holding its engines; the tree is a copy that outlives
// the specification, and the next call drops it, so the old cursor is
// refused rather than read in freed memory.
TEST_F(FamilyTest, EngineGroupsAsATreeCursorForAnOutline) {
  // The visible rows of the cursor's tree, folders marked "+" (open) or "-".
  auto rows = [](uint32_t h) {
    std::vector<std::string> out;
    tTreeCursor* c = famcursor(h);
    if (!c || TreeReset(c) != 0) return out;
    for (int guard = 0; guard < 100 && TreeNextOpen(c) == 0; ++guard) {
      char name[256] = {};
      int32_t kind = 0, id = 0;
      if (TreeGetNode(c, name, sizeof name, &kind, nullptr, 0, &id) != 0) break;
      const auto* st = rtcheck<tTreeState>(c->state);
      out.push_back(kind == kTreeFolder ? std::string(st && st->open ? "+" : "-") + name : name);
    }
    return out;
  };
  auto open = [](uint32_t h, const std::string& folder) {
    tTreeCursor* c = famcursor(h);
    if (!c || TreeReset(c) != 0) return false;
    char name[256] = {};
    int32_t kind = 0, id = 0;
    while (TreeNextOpen(c) == 0)
      if (TreeGetNode(c, name, sizeof name, &kind, nullptr, 0, &id) == 0 && name == folder)
        return TreeSetOpen(c, 1) == 0;
    return false;
  };
  writespec("g.spc", {{"[Engine List]", "Meadow|1\nOrchard|1\nHedgerow|0\n"},
                      {"[Engine Groups]", "Garden=\nMeadow\nOrchard\nEND\nAll=\nMeadow\nOrchard\nHedgerow\nEND\n"}});
  uint32_t rs = var(), rc = var(), rd = var();
  t("g.spc").w(rs);
  call(0);
  UserSpec s = UserSpec(at(rs));
  ASSERT_NE(s, 0u);
  w(s).w(rc);
  call(47);
  uint32_t cursor = uint32_t(at(rc));
  ASSERT_NE(famcursor(cursor), nullptr);
  EXPECT_EQ(rows(cursor), (std::vector<std::string>{"-All", "-Garden"}));
  // The specification freed, the copy still walks and opens.
  w(s).w(rd);
  call(26);
  ASSERT_EQ(at(rd), 0);
  ASSERT_TRUE(open(cursor, "Garden"));
  EXPECT_EQ(rows(cursor), (std::vector<std::string>{"-All", "+Garden", "Meadow", "Orchard"}));
  ASSERT_TRUE(open(cursor, "All"));
  EXPECT_EQ(rows(cursor),
            (std::vector<std::string>{"+All", "Hedgerow", "Meadow", "Orchard", "+Garden", "Meadow", "Orchard"}));

  // No groups: a cursor with no rows. The earlier cursor is refused now.
  writespec("none.spc", {});
  t("none.spc").w(rs);
  call(0);
  s = UserSpec(at(rs));
  ASSERT_NE(s, 0u);
  w(s).w(rc);
  call(47);
  uint32_t empty = uint32_t(at(rc));
  ASSERT_NE(famcursor(empty), nullptr);
  EXPECT_TRUE(rows(empty).empty());
  // The old handle walks nothing of the old copy (the new cursor may reuse
  // its address).
  EXPECT_TRUE(rows(cursor).empty());
  // A word that is no specification (0, a freed one, a forged one) gives 0,
  // and the copy before is dropped all the same.
  for (uint32_t bad : {0u, uint32_t(s) + 4, 12345u}) {
    putu32(rtptr<char>(rc), 777);
    w(bad).w(rc);
    call(47);
    EXPECT_EQ(at(rc), 0) << bad;
  }
  EXPECT_EQ(famcursor(empty), nullptr);
  fambadaddress = 0;
  w(s).w(rd);
  call(26);
}

// The program's path through a search: the result database made for the
// search (50), the ranking (34) and its counts (49), the best pages put on
// the results page (51).
TEST_F(FamilyTest, PrepareRankCountAndShowTheBest) {
  std::vector<CorpusPage> pages;
  for (int n = 1; n <= 12; ++n)
    pages.push_back({"http://f.test/" + std::to_string(n), "Page " + std::to_string(n),
                     n % 3 ? "alpha " + std::string(size_t(n), 'x') : "other words", false});
  ASSERT_EQ(CorpusWriteSearchDb("found", pages), 0);
  writespec("res.spc", {{"[User Query Strings]", "alpha\n"}});
  uint32_t r = var();
  t("res").t("found").w(r);
  call(50);
  EXPECT_EQ(at(r), 0);
  t("res").t("found").w(r);
  call(34);
  EXPECT_EQ(at(r), 0);
  for (auto [name, want] : {std::pair{"pages", 12}, {"kept", 8}, {"rejected", 4}, {"dropped", 0}, {"failed", 0},
                            {"unknown", -1}}) {
    t(name).w(r);
    call(49);
    EXPECT_EQ(at(r), want) << name;
  }
  const uint32_t index = ResultsPageBegin("results.htm", "res");
  ASSERT_NE(index, 0u);
  w(3).w(index).t("res").w(r);
  call(51);
  EXPECT_EQ(at(r), 3);
  EXPECT_EQ(ResultsPageEnd(index, ""), 0);
  const std::string html = readfile("results.htm");
  size_t hits = 0;
  for (size_t at = html.find("<DT>"); at != std::string::npos; at = html.find("<DT>", at + 1)) ++hits;
  EXPECT_EQ(hits, 3u);
  EXPECT_NE(html.find("<P>Ranked 12 pages: 8 kept, 4 not relevant or excluded, 0 dropped, 0 failed."),
            std::string::npos)
      << html;
  w(3).w(index).t("nosuch").w(r);
  call(51);
  EXPECT_EQ(at(r), -1);
}

TEST_F(FamilyTest, CopyDatabase) {
  writefile("Pages.dba", "d");
  writefile("Pages.ifs", "i");
  uint32_t r = var();
  t("PAGES").t("Pages").w(r);  // first: target, second: source
  call(35);
  EXPECT_EQ(at(r), 0);
  t("copy.x").t("Pages").w(r);
  call(35);
  EXPECT_EQ(at(r), 0);
  EXPECT_EQ(readfile("copy.dba"), "d");
  EXPECT_EQ(readfile("copy.ifs"), "i");
  t("copy").t("Pages").w(r);  // the target exists
  call(35);
  EXPECT_EQ(at(r), -1);
  t("other").t("missing").w(r);
  call(35);
  EXPECT_EQ(at(r), -1);
}

}  // namespace
