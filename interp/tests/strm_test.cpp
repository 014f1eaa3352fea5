// Stream objects over the dictionary, program variables, counted lists and
// item lists and slotted pages.
#include <cstring>
#include <string>

#include "compiler/tests/corefixture.h"
#include "interp/strm.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

using testing::code37;

struct StrmTest : testing::CoreFixture {
  std::string line(tStream* s) {
    int32_t n = 0;
    const char* t = strmline(s, &n);
    return std::string(t, size_t(n));
  }
  static std::string text(const uint8_t* c) { return std::string(reinterpret_cast<const char*>(c + 1), c[0]); }
  float real(int32_t v, int32_t i) {
    float f;
    std::memcpy(&f, st.dataarea.word(d().at(v + 3) + i), 4);
    return f;
  }
};

TEST_F(StrmTest, DirectoryWalksAClassChain) {
  EXPECT_EQ(strmdirlist(kClsSet, 0), nullptr);
  int32_t a = makeset("alpha", 2), b = makeset("beta", 3), c = makeset("gamma7", 1);
  tStream* s = strmdirlist(kClsSet, b);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(strmsize(s, 0), 3);
  EXPECT_EQ(line(s), "BETA");
  EXPECT_EQ(strmseek(s, 0, 3), 0);
  EXPECT_EQ(line(s), "GAMMA7");
  EXPECT_EQ(strmseek(s, 0, 1), 0);  // back: from the head
  EXPECT_EQ(line(s), "ALPHA");
  EXPECT_EQ(strmseek(s, 0, 4), 1);
  EXPECT_EQ(line(s), "ALPHA");
  EXPECT_EQ(text(strmlabel(s, 0)), "sets");
  EXPECT_EQ(text(strmlabel(s, 1)), " ");
  EXPECT_EQ(strmwidth(s), 6);
  EXPECT_EQ(strminsert(s, "x", 1, nullptr), 1);
  (void)a;
  (void)c;
  strmrelease(s);
  EXPECT_FALSE(strmvalid(rtaddr(s)));
}

TEST_F(StrmTest, CountedListSeeksWithinItsCount) {
  tStream* s = strmnewmem(nullptr, 5);
  ASSERT_NE(s, nullptr);
  struct Case {
    int32_t n, result, pos;
  } cases[] = {{0, 1, 1}, {6, 1, 1}, {5, 0, 5}, {-1, 1, 5}, {2, 0, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(strmseek(s, 0, c.n), c.result) << c.n;
    EXPECT_EQ(line(s), "(" + std::to_string(c.pos) + ")");
  }
  EXPECT_EQ(text(strmlabel(s, 0)), "(5)");
  EXPECT_EQ(strmwidth(s), 0 + 1 + 2);
  EXPECT_EQ(strmseek(s, 3, 1), 0);  // other dimensions do not move
  strmrelease(s);
  const uint8_t name[] = {4, 'l', 'i', 's', 't'};
  s = strmnewmem(name, 12);
  EXPECT_EQ(text(strmlabel(s, 0)), "list");
  EXPECT_EQ(strmwidth(s), 4 + 2 + 2);
  strmrelease(s);
}

TEST_F(StrmTest, VariableLinesEditMarkAndCommit) {
  int32_t v = makevar("price", 0, {-12});
  for (int32_t i = 0; i < 12; ++i) {
    float f = float(i) + 0.5f;
    std::memcpy(st.dataarea.word(d().at(v + 3) + i), &f, 4);
  }
  tStream* s = strmopenprog(v);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(text(strmlabel(s, 0)), "PRICE");
  EXPECT_EQ(text(strmlabel(s, 1)), "(12)");
  EXPECT_EQ(strmsize(s, 0), 12);
  EXPECT_EQ(line(s), "0.5");
  // Edited and marked: written at the next seek.
  char* p = strmedit(s, 1, 0);
  p[0] = '7';
  EXPECT_EQ(line(s), "70.5");
  strmmark(s);
  EXPECT_EQ(strmseek(s, 0, 3), 0);
  EXPECT_FLOAT_EQ(real(v, 0), 70.5f);
  // Edited without the mark: dropped at the next seek.
  strmedit(s, -2, 0);
  EXPECT_EQ(line(s), "5");
  EXPECT_EQ(strmseek(s, 0, 4), 0);
  EXPECT_FLOAT_EQ(real(v, 2), 2.5f);
  // Marked and released without a seek: written at release.
  strmedit(s, 1, 0)[0] = '9';
  strmmark(s);
  EXPECT_EQ(strmloadline(s), -1);  // a change is pending
  strmrelease(s);
  EXPECT_FLOAT_EQ(real(v, 3), 93.5f);
}

TEST_F(StrmTest, VariableLinesStayWithinTheirBuffer) {
  int32_t v = makevar("note", 20, {-2});
  std::memcpy(st.dataarea.word(d().at(v + 3)), "hello", 5);
  tStream* s = strmopenprog(v);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(line(s), "hello");
  strmedit(s, 1000, 5);
  EXPECT_EQ(line(s).size(), size_t(kStrmLineMax));
  strmedit(s, -1000, 2);
  EXPECT_EQ(line(s), "he");
  strmmark(s);
  strmcommit(s);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.dataarea.word(d().at(v + 3)))), "he");
  int32_t count = 0;
  EXPECT_EQ(strmcount(s, &count), 0);
  EXPECT_EQ(count, d().at(v + 1));
  strmrelease(s);
  // A variable with no storage.
  int32_t none = makevar("none", -1);
  d().at(none + 3) = 0;
  setmsg(0);
  EXPECT_EQ(strmopenprog(none), nullptr);
  EXPECT_EQ(msg(), kMsgStrmNoStorage);
}

// A control paints and edits through a stream whichever session is current
// (a command window's, say): the stream keeps reading and writing the
// variables of the session it was opened in, and goes with that session.
TEST_F(StrmTest, VariableLinesStayWithTheSessionTheyWereOpenedIn) {
  int32_t v = makevar("names", 8, {-3});
  for (int32_t i = 0; i < 3; ++i) {
    const char* n[] = {"Meadow", "Orchard", "Hedgerow"};
    std::memcpy(st.dataarea.word(d().at(v + 3) + 2 * i), n[i], std::strlen(n[i]));
  }
  tStream* s = strmopenprog(v);
  ASSERT_NE(s, nullptr);
  tWorkState other;
  ASSERT_TRUE(workcreate(other, 8192, 8192, 8192));
  curwork = &other;
  EXPECT_EQ(line(s), "Meadow");
  EXPECT_EQ(text(strmlabel(s, 0)), "NAMES");
  EXPECT_EQ(strmseek(s, 0, 3), 0);
  EXPECT_EQ(line(s), "Hedgerow");
  strmedit(s, -8, 0);
  std::memcpy(strmedit(s, 5, 0), "Brook", 5);
  strmmark(s);
  strmcommit(s);
  EXPECT_EQ(curwork, &other);
  curwork = &st;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.dataarea.word(d().at(v + 3) + 4)), 5), "Brook");
  // Streams opened in the other session are freed with it.
  curwork = &other;
  tStream* mine = strmnewmem(nullptr, 2);
  ASSERT_NE(mine, nullptr);
  workfree(other);
  curwork = &st;
  EXPECT_FALSE(strmvalid(rtaddr(mine)));
  EXPECT_TRUE(strmvalid(rtaddr(s)));
  strmrelease(s);
}

struct ItemStrmTest : StrmTest {
  tStoreDriver* lv = nullptr;
  tStore* mem = nullptr;
  void SetUp() override {
    StrmTest::SetUp();
    lv = filestorecreate(0, 0);
    mem = storecreate(nullptr, lv, 0);
  }
  void TearDown() override {
    storeclose(mem);
    storefree(lv);
    StrmTest::TearDown();
  }
};

TEST_F(ItemStrmTest, ItemListLines) {
  tItemList* l = listcreate(mem, 1);
  tStream* s = strmopenfile(l, "VAR", 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(strmsize(s, 0), 1);  // an empty list holds one empty line
  EXPECT_EQ(line(s), "");
  const char d1 = 'x';
  EXPECT_EQ(strminsert(s, "second", 6, &d1), 0);
  EXPECT_EQ(strmsize(s, 0), 2);
  EXPECT_EQ(line(s), "second");
  EXPECT_EQ(text(strmdata(s)), "x");
  char* p = strmedit(s, 2, 0);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "a ", 2);
  EXPECT_EQ(line(s), "a second");
  EXPECT_EQ(strmwidth(s), 8);
  EXPECT_EQ(strmseek(s, 0, 1), 0);
  EXPECT_EQ(line(s), "");
  EXPECT_EQ(text(strmlabel(s, 0)), "VAR");
  strmdelete(s);
  EXPECT_EQ(strmsize(s, 0), 1);
  strmrelease(s);
  listclose(l);
}

TEST_F(ItemStrmTest, CopyIntoVariablesChecksTheirSize) {
  tItemList* l = listcreate(mem, 2);
  listinsert(l, "one", 3, "ab");
  listinsert(l, "three", 5, "cd");
  int32_t names = makevar("names", 8, {-2}), codes = makevar("codes", 4, {-2}), small = makevar("small", 8, {-1});
  tStream* a = strmopenprog(names);
  tStream* b = strmopenprog(codes);
  tStream* c = strmopenprog(small);
  EXPECT_EQ(strmcopy(rtaddr(l), c, nullptr), -1);
  EXPECT_EQ(strmcopy(rtaddr(a), a, nullptr), -1);  // not a list
  EXPECT_EQ(strmcopy(rtaddr(l), a, b), 0);
  const char* cells = reinterpret_cast<const char*>(st.dataarea.word(d().at(names + 3)));
  EXPECT_EQ(std::string(cells), "one");
  EXPECT_EQ(std::string(cells + 8), "three");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.dataarea.word(d().at(codes + 3) + 1)), 2), "cd");
  // Back into a fresh list: lines from the second on.
  tItemList* out = listcreate(mem, 0);
  EXPECT_EQ(strmcopyfile(rtaddr(out), a, nullptr), 1);
  EXPECT_EQ(out->count, 1u);
  for (tStream* s : {a, b, c}) strmrelease(s);
  listclose(l);
  listclose(out);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

struct PageStrmTest : StrmTest {
  uint8_t* page = nullptr;
  void SetUp() override {
    StrmTest::SetUp();
    page = static_cast<uint8_t*>(getmem(64));
    putu16(page, 0);
    putu16(page + 2, 64);
  }
  void TearDown() override {
    freemem(page);
    StrmTest::TearDown();
  }
  std::string item(int k) {
    uint32_t n = 0;
    const uint8_t* p = slotget(page, k, &n);
    return p ? std::string(reinterpret_cast<const char*>(p), n) : "(none)";
  }
};

TEST_F(PageStrmTest, PageLinesEditMarkCommitAndReadBack) {
  tStream* s = strmopenpage(page, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(strmsize(s, 0), 0);
  EXPECT_EQ(line(s), "");
  // Inserted after the current line, each becoming current.
  for (const char* t : {"alpha", "gamma"}) EXPECT_EQ(strminsert(s, t, int32_t(std::strlen(t)), nullptr), 0);
  EXPECT_EQ(strmseek(s, 0, 1), 0);
  EXPECT_EQ(strminsert(s, "beta", 4, nullptr), 0);
  EXPECT_EQ(strmsize(s, 0), 3);
  EXPECT_EQ(item(2), "beta");
  EXPECT_EQ(text(strmlabel(s, 0)), "(3)");
  EXPECT_EQ(strmwidth(s), 5);
  // Seeks outside 1..count answer 1 and stay.
  EXPECT_EQ(strmseek(s, 0, 0), 1);
  EXPECT_EQ(strmseek(s, 0, 4), 1);
  EXPECT_EQ(line(s), "beta");
  // Edited in place; marked and committed; read back after a seek.
  char* p = strmedit(s, 2, 4);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "s!", 2);
  strmmark(s);
  strmcommit(s);
  EXPECT_EQ(strmseek(s, 0, 3), 0);
  EXPECT_EQ(line(s), "gamma");
  EXPECT_EQ(strmseek(s, 0, 2), 0);
  EXPECT_EQ(line(s), "betas!");
  EXPECT_EQ(item(1), "alpha");
  EXPECT_EQ(item(3), "gamma");
  // Removing past the end stops at the end; an offset past it is refused.
  ASSERT_NE(strmedit(s, -10, 4), nullptr);
  EXPECT_EQ(line(s), "beta");
  EXPECT_EQ(strmedit(s, 1, 5), nullptr);
  // A growth the page cannot hold is refused and changes nothing.
  EXPECT_EQ(strmedit(s, 60, 0), nullptr);
  EXPECT_EQ(line(s), "beta");
  EXPECT_EQ(strminsert(s, "a line longer than the page has room for", 41, nullptr), 1);
  EXPECT_EQ(strmsize(s, 0), 3);
  // Before the first: an insert goes to the front.
  strmbeforefirst(s);
  EXPECT_EQ(line(s), "");
  EXPECT_EQ(strminsert(s, "zero", 4, nullptr), 0);
  EXPECT_EQ(item(1), "zero");
  EXPECT_EQ(item(2), "alpha");
  // Deleting the last line moves back to the new last one.
  EXPECT_EQ(strmseek(s, 0, 4), 0);
  strmdelete(s);
  EXPECT_EQ(strmsize(s, 0), 3);
  EXPECT_EQ(line(s), "beta");
  for (int i = 0; i < 3; ++i) strmdelete(s);
  EXPECT_EQ(strmsize(s, 0), 0);
  EXPECT_EQ(line(s), "");
  strmdelete(s);  // nothing left to delete
  EXPECT_EQ(strmedit(s, 1, 0), nullptr);
  strmrelease(s);
}

TEST_F(PageStrmTest, ADamagedPageIsNotOpenedOrRead) {
  putu16(page, 30);  // more offsets than the page can hold
  EXPECT_EQ(strmopenpage(page, 1), nullptr);
  putu16(page, 0);
  putu16(page + 2, 3);  // smaller than its own offset table
  EXPECT_EQ(strmopenpage(page, 1), nullptr);
  EXPECT_EQ(strmopenpage(nullptr, 1), nullptr);
  // Damaged after opening: the stream reads no lines.
  putu16(page + 2, 64);
  tStream* s = strmopenpage(page, 1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(strminsert(s, "one", 3, nullptr), 0);
  putu16(page, 40);
  EXPECT_EQ(line(s), "");
  EXPECT_EQ(strmsize(s, 0), 0);
  EXPECT_EQ(strmedit(s, 1, 0), nullptr);
  EXPECT_EQ(strminsert(s, "x", 1, nullptr), 1);
  strmrelease(s);
}

}  // namespace
}  // namespace vendrika
