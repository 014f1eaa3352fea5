// Arrays of data banks.
#include <cstring>

#include "store/array.h"
#include "storetest.h"

namespace vendrika {
namespace {

// A bank in a memory store holding arrays named in its directory (header word 5).
struct ArrayFixture : WordStreamFixture {
  // Adds an array with the given sizes whose elements are 1, 2, 3, ...
  void addarray(const char* name, std::vector<int32_t> sizes) {
    uint32_t count = 1;
    for (int32_t z : sizes) count *= uint32_t(z);
    // Word 0 is the length of the table, word 1 the element count, word 3 the position of the
    // elements and word 4 the number of dimensions, followed by the sizes. Sizes 3 and 4 give 7,
    // 12, 0, 0, 2, 3, 4.
    std::vector<uint32_t> table = {uint32_t(5 + sizes.size()), count, 0, 0, uint32_t(sizes.size())};
    for (int32_t z : sizes) table.push_back(uint32_t(z));
    uint32_t tpos, epos;
    io.append(io.ctx, table.data(), uint32_t(table.size()), &tpos);
    std::vector<uint32_t> el(count);
    for (uint32_t i = 0; i < count; ++i) el[i] = i + 1;
    io.append(io.ctx, el.data(), count, &epos);
    // The elements are appended after the table, so their position is known only now and is
    // patched into word 3.
    io.write(io.ctx, tpos + 3, &epos, 1);
    uint32_t key = namepad(namecode(name, std::strlen(name)));
    ASSERT_EQ(btreeinsertsave(&io, &key, kBankKeyName, tpos, 5), 0u);
  }
};

// The first index runs fastest, so a 3 by 4 array has four rows of three elements, and row 2 holds
// elements 4 to 6. The second argument is 1 to read and 0 to write.
TEST_F(ArrayFixture, RowsAndElements) {
  addarray("GRID", {3, 4});
  uint32_t status;
  tArray* a = arrayopen(s, "grid", &status);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(a->table[0], 7);
  // The stored table has seven words, 0 to 6, so word 7 was added by arrayopen.
  EXPECT_EQ(a->table[7], -2);
  uint32_t row[3];
  ASSERT_EQ(arrayrwrow(a, 1, row, 2), 0u);
  EXPECT_EQ(std::vector<uint32_t>(row, row + 3), (std::vector<uint32_t>{4, 5, 6}));
  uint32_t w[3] = {40, 50, 60};
  ASSERT_EQ(arrayrwrow(a, 0, w, 4), 0u);
  std::vector<uint32_t> all(12);
  ASSERT_EQ(arrayrwall(a, 1, all.data()), 0u);
  // Row 4 starts after three rows of three, at index 9.
  EXPECT_EQ(all[9], 40u);
  EXPECT_EQ(all[11], 60u);
  EXPECT_EQ(arrayrwrow(a, 0, w, 5), kArrayBeyondLast);
  EXPECT_EQ(arrayrwrow(a, 0, w, 0), kArrayBeforeFirst);
  arrayfree(a);
}

// Several rows in one transfer: the rows given and no others move, and a
// run that would reach past the last row moves nothing.
TEST_F(ArrayFixture, RunsOfRows) {
  addarray("GRID", {3, 4});
  uint32_t status;
  tArray* a = arrayopen(s, "grid", &status);
  ASSERT_NE(a, nullptr);
  uint32_t two[6];
  ASSERT_EQ(arrayrwrows(a, 1, two, 2, 2), 0u);
  EXPECT_EQ(std::vector<uint32_t>(two, two + 6), (std::vector<uint32_t>{4, 5, 6, 7, 8, 9}));
  uint32_t w[9] = {20, 21, 22, 30, 31, 32, 40, 41, 42};
  // Rows 3 to 5 are asked for and only four exist.
  EXPECT_EQ(arrayrwrows(a, 0, w, 3, 3), kArrayBeyondLast);
  EXPECT_EQ(arrayrwrows(a, 0, w, 0, 2), kArrayBeforeFirst);
  EXPECT_EQ(arrayrwrows(a, 0, w, 1, 5), kArrayBeyondLast);
  ASSERT_EQ(arrayrwrows(a, 0, w, 2, 3), 0u);
  std::vector<uint32_t> all(12);
  ASSERT_EQ(arrayrwall(a, 1, all.data()), 0u);
  // Row 1 still holds 1, 2, 3, which shows that the refused writes moved nothing, not even the
  // rows that were in range.
  EXPECT_EQ(all, (std::vector<uint32_t>{1, 2, 3, 20, 21, 22, 30, 31, 32, 40, 41, 42}));
  arrayfree(a);
}

// The call moves one run along the first dimension, here two elements, chosen by the second and
// third indexes. For (2, 3) two groups of three runs and one more run come before it, seven in
// all, so it starts with element 7 * 2 + 1 = 15.
TEST_F(ArrayFixture, ThreeDimensionalRuns) {
  addarray("CUBE", {2, 3, 4});
  uint32_t status, run[2];
  tArray* a = arrayopen(s, "CUBE", &status);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(arrayrw(a, 1, run, 2, 3), 0u);  // (i, j) = (2, 3): run (1 + 2 + 2*3) * 2
  EXPECT_EQ(run[0], uint32_t(((3 - 1) * 3 + (2 - 1)) * 2 + 1));
  // Each index is checked against its own size: 4 exceeds 3, then 5 exceeds 4. Checking only the
  // final position would let the first one through.
  EXPECT_EQ(arrayrw(a, 1, run, 4, 1), kArrayBeyondLast);
  EXPECT_EQ(arrayrw(a, 1, run, 1, 5), kArrayBeyondLast);
  EXPECT_EQ(arrayrw(a, 1, run, 0, 1), kArrayBeforeFirst);
  arrayfree(a);
}

TEST_F(ArrayFixture, NamesAndFormats) {
  addarray("ABCD", {2});
  uint32_t status;
  EXPECT_EQ(arrayopen(s, "nothere", &status), nullptr);
  EXPECT_EQ(status, kArrayNoName);
  tArray* a = arrayopen(s, "abcd", &status);
  ASSERT_NE(a, nullptr);
  arrayfree(a);
  uint32_t zero = 0;
  // The name is still in the directory; clearing header word 0 alone makes the open fail, with a
  // status other than that for a missing name.
  io.write(io.ctx, 0, &zero, 1);
  EXPECT_EQ(arrayopen(s, "ABCD", &status), nullptr);
  EXPECT_EQ(status, kArrayOldFormat);
}

TEST_F(ArrayFixture, CyclicDirectoryFailsWithoutHanging) {
  addarray("A", {2});
  // With A there are 26 names, more than the 20 a leaf holds, so the root becomes an internal
  // node.
  for (int i = 0; i < 25; ++i) {
    char n[3] = {char('B' + i), 'X', 0};
    addarray(n, {1});
  }
  uint32_t root;
  io.read(io.ctx, 5, &root, 1);
  uint32_t node[42];
  io.read(io.ctx, root, node, 42);
  ASSERT_EQ(node[1], 0u);  // an internal root
  node[22] = root;          // its first child is itself
  io.write(io.ctx, root, node, 42);
  uint32_t status;
  // A sorts before the other names, so its lookup goes down the first child, which now leads back
  // to the root. The search has to end with a status.
  EXPECT_EQ(arrayopen(s, "A", &status), nullptr);
  EXPECT_NE(status, 0u);
}

// Elements are numbered down the first index, so (i, j) of the 3 by 3 array holds (j - 1) * 3 + i,
// and (2, 2) is 5.
TEST_F(ArrayFixture, BlockCopyOfTwoByTwoFromThreeByThree) {
  addarray("M", {3, 3});
  uint32_t status;
  tArray* a = arrayopen(s, "M", &status);
  ASSERT_NE(a, nullptr);
  int32_t start[2] = {2, 2}, bufsz[2] = {2, 2}, ext[2] = {2, 2}, map[2] = {-1, 0};
  uint32_t buf[4] = {};
  ASSERT_EQ(arraycopy(1, s, a->table, buf, start, bufsz, ext, map, 2), 0u);
  // Elements (2,2) (3,2) and (2,3) (3,3): 5 6 and 8 9.
  EXPECT_EQ(std::vector<uint32_t>(buf, buf + 4), (std::vector<uint32_t>{5, 6, 8, 9}));
  // Written back transposed into a 2x2 block at (1,1).
  int32_t s1[2] = {1, 1}, tmap[2] = {2, 1};
  // The map 2, 1 swaps the indexes: 6, at (2, 1) in the buffer, lands at (1, 2) of the array, and
  // 8 lands at (2, 1).
  ASSERT_EQ(arraycopy(0, s, a->table, buf, s1, bufsz, ext, tmap, 2), 0u);
  uint32_t all[9];
  arrayrwall(a, 1, all);
  EXPECT_EQ(std::vector<uint32_t>(all, all + 9), (std::vector<uint32_t>{5, 8, 3, 6, 9, 6, 7, 8, 9}));
  // Out of range on either side.
  int32_t s3[2] = {3, 3}, s0[2] = {0, 1}, big[2] = {4, 4};
  // Starting at 3 with extent 2 would reach index 4 of 3.
  EXPECT_EQ(arraycopy(1, s, a->table, buf, s3, bufsz, ext, map, 2), kArrayBeyondLast);
  EXPECT_EQ(arraycopy(1, s, a->table, buf, s0, bufsz, ext, map, 2), kArrayBeforeFirst);
  EXPECT_EQ(arraycopy(1, s, a->table, buf, s1, bufsz, big, map, 2), kArrayBeyondLast);
  arrayfree(a);
}

}  // namespace
}  // namespace vendrika
