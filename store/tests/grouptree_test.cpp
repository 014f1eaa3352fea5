// Group trees and the tree cursor.
#include <cstring>

#include "store/grouptree.h"
#include "storetest.h"

namespace vendrika {
namespace {

// Builds group trees in a fresh store and checks them through their paths and through a cursor. A
// tree is an item list opened over two keyed files, so each test starts with those three made in
// order and ends with them closed in reverse. Tests add entries with kvtreeset, then step the
// cursor and join the names it passes into one string, which shows order and depth at once. A
// folder's contents sit in a list of their own, placed right behind the folder.
struct TreeFixture : ::testing::Test {
  void SetUp() override {
    st = storecreate(nullptr, sharedlevel(), 0);
    f = keyfilecreate(st, 1, 0, 0);
    i = keyfilecreate(st, 1, 0, 0);
    root = kvtreeopen(st, f, i);
    ASSERT_NE(root, nullptr);
  }
  void TearDown() override {
    // The cursor goes before the tree it stands on, and a test that made none leaves c null.
    if (c) TreeCursorFree(&c);
    kvtreeclose(root);
    listclose(root);
    keyfileclose(f);
    keyfileclose(i);
    storeclose(st);
  }
  // Folder A with items b and c, then item D.
  void sample() {
    ASSERT_EQ(kvtreeset(root, "", "A", kTreeFolder, -1), 0);
    ASSERT_EQ(kvtreeset(root, "A", "c", kTreeItem, -1), 0);
    // b goes in after c but is walked before it: position -1 leaves the place to the tree.
    ASSERT_EQ(kvtreeset(root, "A", "b", kTreeItem, -1), 0);
    ASSERT_EQ(kvtreeset(root, "", "D", kTreeItem, -1), 0);
    c = TreeCursorCreate(root);
    ASSERT_NE(c, nullptr);
  }
  std::string here() {
    char n[64];
    int32_t kind, id;
    return TreeGetNode(c, n, sizeof n, &kind, nullptr, 0, &id) == 0 ? n : "-";
  }
  // Steps first and reads afterwards, so a reset cursor yields its first entry, while a cursor
  // already on an entry leaves that one out.
  std::string walk(int (*step)(tTreeCursor*)) {
    std::string out;
    while (step(c) == 0) out += here();
    return out;
  }
  tStore* st;
  tKeyFile* f;
  tKeyFile* i;
  tItemList* root;
  tTreeCursor* c = nullptr;
};

TEST_F(TreeFixture, FoldersSortUpperCasedAndPathsResolve) {
  ASSERT_EQ(kvtreeset(root, "", "b", kTreeFolder, -1), 0);
  ASSERT_EQ(kvtreeset(root, "", "A", kTreeFolder, -1), 0);
  ASSERT_EQ(kvtreeset(root, "", "A", kTreeFolder, -1), -1);  // already there
  c = TreeCursorCreate(root);
  EXPECT_EQ(walk(TreeNext), "Ab");
  ASSERT_EQ(kvtreeset(root, "A", "x", kTreeFolder, -1), 0);
  tItemList* ol;
  // The start value -5 makes sure a positive pos below was written by the call.
  int32_t pos = -5, id;
  EXPECT_EQ(kvtreewalk(root, "A/x", f, &ol, &pos, &id), 0);
  EXPECT_GT(pos, 0);
  EXPECT_NE(ol, root);
  EXPECT_EQ(kvtreewalk(root, "A/nothere", f, &ol, &pos, &id), -1);
  EXPECT_EQ(pos, 0);
  // kvpathsplit cuts the first component off in place, so the path has to be a writable array.
  char path[] = "one/two/three", comp[8];
  kvpathsplit(path, comp, sizeof comp);
  EXPECT_STREQ(comp, "one");
  EXPECT_STREQ(path, "two/three");
}

TEST_F(TreeFixture, ItemsUnderAFolderWithoutALevelCreateIt) {
  ASSERT_EQ(kvtreeset(root, "", "A", kTreeFolder, -1), 0);
  ASSERT_EQ(kvtreeset(root, "A", "sub", kTreeFolder, -1), 0);  // no child level yet
  ASSERT_EQ(kvtreeset(root, "A/sub", "leaf", kTreeItem, -1), 0);
  tItemList* ol;
  int32_t pos, id;
  ASSERT_EQ(kvtreewalk(root, "A/sub", f, &ol, &pos, &id), 0);
  c = TreeCursorCreate(root);
  EXPECT_EQ(walk(TreeNextDeep), "Asubleaf");
  // The walk ended on leaf and its failing step did not move the cursor, so one step up reaches
  // sub.
  ASSERT_EQ(TreeUp(c), 0);
  EXPECT_EQ(here(), "sub");
  EXPECT_EQ(kvtreeset(root, "A/sub", "leaf", kTreeItem, -1), -1);  // once per level
}

TEST_F(TreeFixture, ItemNamesAreUniqueAtTheTopLevel) {
  sample();
  // b exists only inside A, and the root still refuses a second item of that name.
  EXPECT_EQ(kvtreeset(root, "", "b", kTreeItem, -1), -1);
  EXPECT_EQ(kvtreeset(root, "", "D", kTreeItem, -1), -1);
}

TEST_F(TreeFixture, CursorWalksTheSampleTree) {
  sample();
  EXPECT_EQ(walk(TreeNextDeep), "AbcD");
  EXPECT_EQ(here(), "D");  // the failing step leaves it on the last entry
  TreeReset(c);
  // A is closed, so its b and c are passed over; once it is opened below, the same walk enters it.
  EXPECT_EQ(walk(TreeNextOpen), "AD");
  TreeReset(c);
  ASSERT_EQ(TreeNext(c), 0);
  ASSERT_EQ(TreeSetOpen(c, 1), 0);
  TreeReset(c);
  EXPECT_EQ(walk(TreeNextOpen), "AbcD");
  // Starts from D, where the walk before it ended, so D itself is not in the result.
  EXPECT_EQ(walk(TreePrevDeep), "cbA");
  ASSERT_EQ(TreeLast(c), 0);
  EXPECT_EQ(here(), "D");
  ASSERT_EQ(TreeLastDeep(c), 0);
  EXPECT_EQ(here(), "D");
  // Up from b lands on A; up from A resets and fails.
  TreeReset(c);
  TreeNext(c);
  ASSERT_EQ(TreeDown(c), 0);
  EXPECT_EQ(here(), "b");
  EXPECT_EQ(c->slot[0], uint32_t(kMoveReset));
  ASSERT_EQ(TreeMoveSlot(c, 8), 0);  // up
  EXPECT_EQ(here(), "A");
  EXPECT_EQ(TreeUp(c), -1);
  EXPECT_EQ(rtptr<tTreeState>(c->state)->item, 0);
}

TEST_F(TreeFixture, TitlesAndRemoval) {
  sample();
  TreeNext(c);
  // Only the title changes: the delete further down still finds the folder under its name A.
  ASSERT_EQ(TreeRename(c, "First title"), 0);
  ASSERT_EQ(TreeRename(c, "Second"), 0);
  char t[64];
  TreeGetTitle(c, t, sizeof t);
  EXPECT_STREQ(t, "Second");
  EXPECT_EQ(TreeRename(c, std::string(256, 'x').c_str()), -1);
  TreeNext(c);
  TreeGetTitle(c, t, sizeof t);
  EXPECT_STREQ(t, "");
  // Deleting the folder takes its companion and subtree with it.
  EXPECT_EQ(kvtreedelete(root, "", "A", kTreeFolder), 0);
  TreeReset(c);
  EXPECT_EQ(walk(TreeNextDeep), "D");
  EXPECT_EQ(kvtreedelete(root, "", "A", kTreeFolder), -1);
  EXPECT_EQ(kvtreedelete(root, "", "nothing", kTreeItem), -1);
}

TEST_F(TreeFixture, PositionsNeverSplitAFolderFromItsCompanion) {
  sample();  // root: {0} F I A [A's level] D
  // Counting from 1, A is item 4 and its level item 5. Placing E directly after item 4 would part
  // them, so E becomes item 6, ahead of D.
  ASSERT_EQ(kvtreeset(root, "", "E", kTreeItem, 4), 0);  // after A: goes after its companion
  ASSERT_EQ(kvtreeset(root, "", "Z", kTreeItem, 2), 0);  // among the root's own items: at the end
  TreeReset(c);
  EXPECT_EQ(walk(TreeNextDeep), "AbcEDZ");
  // Item 3 still gives the index the tree was opened with, so neither insert moved the root's own
  // items.
  EXPECT_EQ(kvtreeindex(root, 3), i);
}

}  // namespace
}  // namespace vendrika
