/*
 * Exercises the work areas directly on a bare tWorkState, with no interpreter running. Code,
 * dictionary and data areas fill upwards from their heads while temporary blocks are taken
 * downwards from their tops, so most checks compare fill and top. The functions under test find
 * their state through curwork, which must point at a live state before they are called. Later
 * tests cover the context stack, suspended statements and the file search.
 */
#include "interp/workarea.h"

#include "compiler/lexer.h"
#include "interp/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

using namespace vendrika;

namespace {

struct WorkFixture : ::testing::Test {
  tWorkState st;
  void SetUp() override {
    ASSERT_TRUE(workcreate(st, 1024, 1024, 1024));
    curwork = &st;
  }
  void TearDown() override {
    workfree(st);
    curwork = nullptr;
  }
};

// Turns a host pointer into a word index of the area; addresses count bytes, hence the division by
// 4.
int32_t indexof(const tArea& a, void* p) { return int32_t((rtaddr(p) - a.base) / 4); }

}  // namespace

TEST_F(WorkFixture, FreshAreasHaveTheirHeadsAndTops) {
  EXPECT_EQ(st.codearea.fill, 20);
  EXPECT_EQ(st.dictionary.fill, 24);
  EXPECT_EQ(st.dataarea.fill, 11);
  EXPECT_EQ(st.codearea.top, 1023);
  EXPECT_EQ(st.dictionary.top, 1023);
  EXPECT_EQ(st.dataarea.top, 1019);
  EXPECT_EQ(st.datalimit, 1019);
}

TEST_F(WorkFixture, WorkBlockSizesRoundToWords) {
  // A block costs two header words plus its bytes rounded up to words, with at least one payload
  // word: 5 bytes need 2 + 2 = 4, and 0 bytes still take 3.
  struct Case {
    int32_t bytes, words;
  } cases[] = {{1, 3}, {4, 3}, {5, 4}, {8, 4}, {9, 5}, {0, 3}};
  for (auto c : cases) {
    int32_t before = st.dictionary.top;
    void* p = getwork(c.bytes);
    ASSERT_NE(p, nullptr) << c.bytes;
    EXPECT_EQ(before - st.dictionary.top, c.words) << c.bytes;
    // The block lies just above the new top: the old top at top + 1, the area's number at top + 2,
    // the payload from top + 3.
    EXPECT_EQ(indexof(st.dictionary, p), st.dictionary.top + 3);
    EXPECT_EQ(st.dictionary.at(st.dictionary.top + 1), before);
    EXPECT_EQ(st.dictionary.at(st.dictionary.top + 2), kAreaDict);
    relwork(p);
    EXPECT_EQ(st.dictionary.top, before);
  }
}

TEST_F(WorkFixture, AreasServeInOrderAndAnExactFitIsRefused) {
  // Leave the dictionary exactly k words short: fill + k == top.
  st.dictionary.fill = st.dictionary.top - 3;
  void* p = getwork(4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(st.dataarea.at(st.dataarea.top + 2), kAreaData);
  st.dataarea.fill = st.dataarea.top - 3;
  void* q = getwork(4);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(st.codearea.at(st.codearea.top + 2), kAreaCode);
  st.codearea.fill = st.codearea.top - 3;
  int32_t tops[3] = {st.codearea.top, st.dictionary.top, st.dataarea.top};
  // With all three areas full the request fails with 501 and must leave every top where it was.
  EXPECT_EQ(getwork(4), nullptr);
  EXPECT_EQ(st.msgno, 501);
  EXPECT_EQ(st.codearea.top, tops[0]);
  EXPECT_EQ(st.dictionary.top, tops[1]);
  EXPECT_EQ(st.dataarea.top, tops[2]);
}

TEST_F(WorkFixture, ReleasingOutOfOrderKeepsTheOuterMark) {
  int32_t t0 = st.dictionary.top;
  void* outer = getwork(16);
  int32_t t1 = st.dictionary.top;
  void* inner = getwork(16);
  // Putting back the top saved in outer also frees inner, which lies below it. Inner's own saved
  // top is t1, and going back to that would lower the top again.
  relwork(outer);
  EXPECT_EQ(st.dictionary.top, t0);
  relwork(inner);  // its saved top is below the current one: nothing changes
  EXPECT_EQ(st.dictionary.top, t0);
  EXPECT_LT(t1, t0);
  // A pointer that is no payload of an area is ignored.
  int32_t junk = 0;
  void* heap = getmem(16);
  relwork(heap);
  relwork(&junk);
  freemem(heap);
  EXPECT_EQ(st.dictionary.top, t0);
}

TEST_F(WorkFixture, LargestBlockComesFromTheDictionaryOrRefusesNothingLeft) {
  int32_t n = 0;
  // Equal areas: the largest block fits none of them (it would need the
  // whole data area plus its header).
  EXPECT_EQ(getworkmax(&n), nullptr);
  // The size comes from the data area, less two header words: 1006. With its header that is 1008
  // words, while the areas have 1008, 999 and 1003 free, and an exact fit does not count.
  EXPECT_EQ(n, 1019 - 11 - 2);
  EXPECT_EQ(st.msgno, 501);
  tWorkState big;
  ASSERT_TRUE(workcreate(big, 4096, 1024, 1024));
  // getworkmax takes no state argument, so curwork has to be switched to big, and back again once
  // big is freed.
  curwork = &big;
  void* p = getworkmax(&n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 1006);
  EXPECT_EQ(big.dictionary.at(indexof(big.dictionary, p) - 1), kAreaDict);
  relwork(p);
  EXPECT_EQ(big.dictionary.top, 4095);
  workfree(big);
  curwork = &st;
  // No room at all: 501, not a negative request passed on.
  st.dataarea.fill = st.dataarea.top - 1;
  st.msgno = 0;
  EXPECT_EQ(getworkmax(&n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(st.msgno, 501);
}

TEST_F(WorkFixture, RebasingPushRoundsFillsAndPopRestoresEverything) {
  st.dataarea.fill = 13;
  st.dictionary.fill = 30 - kContextWords;  // 30 once the frame is in
  st.codearea.fill = 21;
  st.pc = 77;
  st.curproc = 5;
  st.openblock = 9;
  st.inputmode = 2;
  st.dialogwindow = 4;
  tArea code = st.codearea, dict = st.dictionary, data = st.dataarea;
  int32_t limit = st.datalimit;

  pushcontext(0);
  // The new context's areas begin behind the words in use, rounded up: 13 to 16, 30 to 32, 21 to
  // 24. Bases move in bytes, so the words are multiplied by 4, and the data top drops by the same
  // 16 words to keep the area's end in place.
  EXPECT_EQ(st.dataarea.base, data.base + 16 * 4);
  EXPECT_EQ(st.dictionary.base, dict.base + 32 * 4);
  EXPECT_EQ(st.codearea.base, code.base + 24 * 4);
  EXPECT_EQ(st.dataarea.top, data.top - 16);
  EXPECT_EQ(st.datalimit, st.dataarea.top);
  EXPECT_EQ(st.codearea.fill, 20);
  EXPECT_EQ(st.dictionary.fill, 24);
  EXPECT_EQ(st.dataarea.fill, 11);
  EXPECT_EQ(st.curproc, 0);
  EXPECT_EQ(st.openblock, 0);
  EXPECT_EQ(st.inputmode, 0);
  // The dialog window of the outer context turns up as the menu window of the new one; the last
  // pop sets it back to 0.
  EXPECT_EQ(st.menuwindow, 4);
  EXPECT_NE(st.contextlink, 0u);

  // A nested push without rebasing, then both pops.
  st.codearea.fill = 40;
  // With 1 the areas are not moved, so the code fill of 40 stays through both the push and its
  // pop.
  pushcontext(1);
  EXPECT_EQ(st.codearea.fill, 40);
  popcontext();
  EXPECT_EQ(st.codearea.fill, 40);
  popcontext();
  EXPECT_EQ(st.contextlink, 0u);
  EXPECT_EQ(st.codearea.base, code.base);
  EXPECT_EQ(st.codearea.fill, 21);
  EXPECT_EQ(st.codearea.words, code.words);
  // dict was copied before the push, so this also shows that the context frame has left the
  // dictionary.
  EXPECT_EQ(st.dictionary.fill, dict.fill);
  EXPECT_EQ(st.dictionary.top, dict.top);
  EXPECT_EQ(st.dataarea.fill, 13);
  EXPECT_EQ(st.datalimit, limit);
  EXPECT_EQ(st.pc, 77);
  EXPECT_EQ(st.curproc, 5);
  EXPECT_EQ(st.openblock, 9);
  EXPECT_EQ(st.inputmode, 2);
  EXPECT_EQ(st.menuwindow, 0);
}

TEST_F(WorkFixture, PushIntoAFullDictionaryIsRefused) {
  // The frame would fit exactly, which is refused as for work blocks, and no context may be linked
  // in.
  st.dictionary.fill = st.dictionary.top - kContextWords;
  pushcontext(0);
  EXPECT_EQ(st.msgno, 501);
  EXPECT_EQ(st.contextlink, 0u);
}

TEST_F(WorkFixture, SuspendAndResume) {
  // Nothing is suspended yet: the result is 0 and pc is left alone.
  EXPECT_EQ(resumestatement(0), 0);
  EXPECT_EQ(st.pc, 0);
  st.stmtstart = 50;
  st.curproc = 7;
  st.openblock = 3;
  st.codearea.fill = 60;
  st.statuslines = 2;
  st.msgno = 30;
  suspendstatement(0);
  EXPECT_EQ(st.msgno, 30);
  // The place kept is one word before stmtstart, and resuming sets pc to that same 49.
  EXPECT_EQ(st.suspendpc, 49);
  EXPECT_EQ(st.curproc, 0);
  EXPECT_EQ(st.statuslines, 0);
  st.codearea.fill = 90;
  EXPECT_EQ(resumestatement(0), 1);
  EXPECT_EQ(st.pc, 49);
  EXPECT_EQ(st.curproc, 7);
  EXPECT_EQ(st.openblock, 3);
  // Code added during the suspension is dropped: fill goes from 90 back to 60, and emitbase
  // follows it.
  EXPECT_EQ(st.codearea.fill, 60);
  EXPECT_EQ(st.emitbase, 60);
  EXPECT_EQ(st.statuslines, 2);
  EXPECT_EQ(st.suspendpc, 0);
}

TEST_F(WorkFixture, FillDataIgnoresEmptyAndOutOfRangeRuns) {
  // The arguments are start, count and value: words 11 to 13 become 42 and word 14 stays 0.
  filldata(11, 3, 42);
  EXPECT_EQ(st.dataarea.at(13), 42);
  EXPECT_EQ(st.dataarea.at(14), 0);
  filldata(11, 0, 7);
  filldata(1020, 10, 7);  // would run past the area
  EXPECT_EQ(st.dataarea.at(11), 42);
}

TEST_F(WorkFixture, FindFileAlongTheSearchPath) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directories.
  fs::path root = fs::temp_directory_path() / ("kfind" + std::to_string(getpid()));
  fs::create_directories(root / "a");
  fs::create_directories(root / "b" / "prog.kzb");  // a directory is not the file
  fs::create_directories(root / "c");
  std::FILE* f = std::fopen((root / "c" / "prog.kzb").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  // The search has to get past a directory without the file, an empty entry and a directory
  // bearing the file's name before it reaches c.
  st.searchpath = (root / "a").string() + "::" + (root / "b").string() + ":" + (root / "c").string();
  std::string name = "prog.kzb";
  // The position is the end of the name, 8 characters in; it must move to the end of the longer
  // name that replaces it.
  int32_t pos = 8;
  EXPECT_TRUE(findfile(name, &pos));
  EXPECT_EQ(name, (root / "c" / "prog.kzb").string());
  EXPECT_EQ(pos, int32_t(name.size()));

  // The name in the statement line is replaced by the name as found.
  tSessionState sess;
  cursession = &sess;
  setline("prog.kzb");
  int32_t at = 8;
  EXPECT_TRUE(findfileline(&at));
  // lineend is the index of the last character, so the length is one more.
  EXPECT_EQ(std::string(sess.linebuf, size_t(sess.lineend + 1)), (root / "c" / "prog.kzb").string());
  EXPECT_EQ(at, sess.lineend + 1);
  cursession = nullptr;

  struct Case {
    // The paths are held as copies because the loop below overwrites st.searchpath.
    std::string name, path;
  } misses[] = {{"missing.kzb", st.searchpath},
                {"/nowhere/prog.kzb", st.searchpath},  // absolute: the path is not tried
                {"prog.kzb", ""}};
  for (auto& c : misses) {
    st.searchpath = c.path;
    st.msgno = 0;
    std::string n = c.name;
    EXPECT_FALSE(findfile(n)) << c.name;
    EXPECT_EQ(st.msgno, 746);
    EXPECT_EQ(n, c.name);
  }
  fs::remove_all(root);
}
