// Data banks and their B-tree.
#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "store/databank.h"
#include "storetest.h"

namespace vendrika {
namespace {

// The root is kept here and not in the bank's header, so btreeinsert updates it through the
// pointer. A node is 42 words: the key count, the next leaf (0 in an internal node, all ones in
// the last leaf), then for integer keys 20 keys from word 2 and 20 values or child positions from
// word 22.
struct BankFixture : WordStreamFixture {
  uint32_t node(uint32_t pos, uint32_t w) {
    uint32_t n[42];
    EXPECT_EQ(io.read(io.ctx, pos, n, 42), 0);
    return n[w];
  }
  uint32_t ins(int32_t k, uint32_t v) {
    uint32_t key = uint32_t(k);
    return btreeinsert(&io, &key, kBankKeyInt, &root, v);
  }
  uint32_t look(int32_t k, uint32_t* v) {
    uint32_t key = uint32_t(k);
    return btreelookup(&io, &key, kBankKeyInt, root, v);
  }
  uint32_t root = 0;
};

TEST_F(BankFixture, FirstInsertMakesOneLeafThatEndsTheChain) {
  uint32_t v;
  EXPECT_EQ(look(5, &v), kBankEmptyTree);
  ASSERT_EQ(ins(5, 50), kBankOk);
  // The header comes first in the stream, so the first node lands at word 8.
  EXPECT_EQ(root, 8u);
  EXPECT_EQ(node(root, 0), 1u);
  EXPECT_EQ(node(root, 1), 0xFFFFFFFFu);
  EXPECT_EQ(look(5, &v), kBankOk);
  EXPECT_EQ(v, 50u);
  EXPECT_EQ(look(6, &v), kBankNotFound);
  // A second insert of a key is refused; changing its value takes btreereplace.
  EXPECT_EQ(ins(5, 1), kBankKeyExists);
  ASSERT_EQ(btreereplace(&io, std::array<uint32_t, 1>{5}.data(), kBankKeyInt, root, 77), kBankOk);
  EXPECT_EQ(look(5, &v), kBankOk);
  EXPECT_EQ(v, 77u);
}

// A leaf holds 20 integer keys. When the next key goes past the end of a full last leaf, that leaf
// stays full and the new key starts a leaf of its own, so ascending input leaves full leaves
// behind instead of halves.
TEST_F(BankFixture, TwentyFirstAscendingKeyMakesARoot) {
  for (int32_t k = 1; k <= 20; ++k) ASSERT_EQ(ins(k, uint32_t(k) * 10), kBankOk);
  uint32_t leaf1 = root;
  EXPECT_EQ(node(leaf1, 0), 20u);
  ASSERT_EQ(ins(21, 210), kBankOk);
  ASSERT_NE(root, leaf1);
  // {0 -> first leaf, 21 -> second leaf}
  EXPECT_EQ(node(root, 0), 2u);
  // A next word of 0 marks the root as an internal node.
  EXPECT_EQ(node(root, 1), 0u);
  EXPECT_EQ(node(root, 2), 0u);
  EXPECT_EQ(node(root, 3), 21u);
  EXPECT_EQ(node(root, 22), leaf1);
  uint32_t leaf2 = node(root, 23);
  EXPECT_EQ(node(leaf2, 0), 1u);
  EXPECT_EQ(node(leaf2, 1), 0xFFFFFFFFu);
  // The old leaf now points to the new one, which took over the end mark.
  EXPECT_EQ(node(leaf1, 1), leaf2);
  EXPECT_EQ(node(leaf1, 0), 20u);
}

// A key below all others must become the first key of the nodes on the path from the root to the
// first leaf. Keys compare as signed numbers, so -7 comes before 100.
TEST_F(BankFixture, ASmallerKeyRewritesTheLeftEdge) {
  for (int32_t k = 100; k < 1000; ++k) ASSERT_EQ(ins(k, 1), kBankOk);
  ASSERT_EQ(ins(-7, 2), kBankOk);
  uint32_t p = root;
  // The limit of ten levels ends the descent even if the tree is damaged.
  for (int d = 0; d < 10; ++d) {
    EXPECT_EQ(int32_t(node(p, 2)), -7);
    // A nonzero next word means a leaf, the last node to check.
    if (node(p, 1) != 0) break;
    p = node(p, 22);
  }
  uint32_t v;
  EXPECT_EQ(look(-7, &v), kBankOk);
  EXPECT_EQ(v, 2u);
}

TEST_F(BankFixture, ShortNamesMatchTheirPaddedForm) {
  uint32_t code = namecode("ABC", 3), key;
  // Names are numbers in base 37 with A as 1: ABC is 1369 + 74 + 3 = 1446. Case does not matter,
  // and the code ends at the first character that cannot be in a name.
  EXPECT_EQ(code, 1u * 37 * 37 + 2 * 37 + 3);
  EXPECT_EQ(namecode("abc!x", 5), code);
  bankkey(kBankKeyName, &code, 4, &key);
  // Three more factors of 37 pad three letters to six, so that short names sort by their first
  // letters.
  EXPECT_EQ(key, code * 37 * 37 * 37);
  ASSERT_EQ(btreeinsert(&io, &key, kBankKeyName, &root, 9), kBankOk);
  uint32_t again = namepad(namecode("abc", 3)), v;
  EXPECT_EQ(btreelookup(&io, &again, kBankKeyName, root, &v), kBankOk);
  EXPECT_EQ(v, 9u);
  EXPECT_EQ(namepad(0), 0u);  // a blank name does not loop
  uint32_t out, cur = 0;
  ASSERT_EQ(btreenext(&io, &out, kBankKeyName, root, &cur, &v), kBankOk);
  // The walk gives the key back without its padding, so it equals the plain code and not the
  // stored key.
  EXPECT_EQ(out, code);
}

TEST_F(BankFixture, TextKeysAboveSeventySixBytesAreRefused) {
  uint32_t key[kMaxKeyWords];
  // After its two head words a node has 40 words for keys and values. A key of 76 bytes takes 19
  // words and its value one, so two fit. A 77-byte key would need 21 words and leave room for just
  // one, too few for a split.
  EXPECT_EQ(bankslots(76), 2u);
  EXPECT_EQ(bankslots(77), 0u);
  EXPECT_EQ(bankkey(77, "x", 1, key), 0u);
  EXPECT_EQ(btreeinsert(&io, key, 77, &root, 1), kBankBadKey);
  ASSERT_EQ(bankkey(8, "\0\0\0\0abcd", 8, key), 2u);
  EXPECT_EQ(key[0] & 0xFF, uint32_t(' '));  // a first word of 0 gets a blank
}

TEST_F(BankFixture, InsertSaveAndNextWalk) {
  uint32_t name = namepad(namecode("SEG", 3));
  // The last argument is the header word that holds the root. The call reads the root from there
  // and saves the new one, as the read of word 1 below confirms.
  EXPECT_EQ(btreeinsertsave(&io, &name, kBankKeyName, 40, 1), 0u);
  EXPECT_EQ(btreeinsertsave(&io, &name, kBankKeyName, 41, 1), kMsgInsertFailed);
  // The word asked for lies far past the end of the stream, so the failure is reported as an
  // unreadable root and not as a failed insert.
  EXPECT_EQ(btreeinsertsave(&io, &name, kBankKeyName, 41, 1u << 29), kMsgRootUnreadable);
  uint32_t r;
  io.read(io.ctx, 1, &r, 1);
  EXPECT_NE(r, 0u);
}

// Inserts in ascending, descending and random order against std::map,
// looked up, walked with btreenext, and reopened from a file.
TEST(BankModel, InsertOrdersMatchAMap) {
  TempDir d;
  for (int order = 0; order < 3; ++order) {
    for (int32_t type : {kBankKeyInt, 12}) {
      std::string f = d.file("b" + std::to_string(order) + std::to_string(type));
      uint32_t msg;
      tBank* b = bankcreate(f.c_str(), &msg);
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(msg, 0u);
      std::vector<int32_t> keys;
      // Keys run from -4000 to 4997 in steps of 3, so -4001 below is certain to be absent. The
      // values, key + 5000, are never 0.
      for (int32_t i = 0; i < 3000; ++i) keys.push_back(i * 3 - 4000);
      // A fixed seed for each order and type makes a failure repeatable.
      std::mt19937 rng(uint32_t(order * 10 + type));
      if (order == 1) std::reverse(keys.begin(), keys.end());
      if (order == 2) std::shuffle(keys.begin(), keys.end(), rng);
      auto keyof = [&](int32_t k, uint32_t* w) {
        if (type == kBankKeyInt) {
          w[0] = uint32_t(k);
          return;
        }
        char t[13];
        // Eleven characters and the closing zero fill the 12 bytes: 5 becomes +0000000005.
        std::snprintf(t, sizeof t, "%+011d", k);
        bankkey(type, t, 12, w);
      };
      std::map<std::vector<int32_t>, uint32_t> model;
      uint32_t root = 0;
      for (int32_t k : keys) {
        uint32_t w[3] = {};
        keyof(k, w);
        ASSERT_EQ(btreeinsert(&b->io, w, type, &root, uint32_t(k + 5000)), kBankOk);
        // The tree orders keys by their words as signed integers, not as text, so the model uses
        // the same words as its key to get the same order.
        model[std::vector<int32_t>(w, w + bankkeywords(type))] = uint32_t(k + 5000);
      }
      // btreeinsert changed only the local root. It has to be in the header before the bank
      // closes, or the reopened file could not lead to the tree.
      b->io.write(b->io.ctx, 5, &root, 1);
      ASSERT_EQ(bankclose(b), 0);
      b = bankopen(f.c_str(), 1, &msg);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->header[0], 2u);
      EXPECT_EQ(b->header[5], root);
      for (int32_t k : keys) {
        uint32_t w[3] = {}, v = 0;
        keyof(k, w);
        ASSERT_EQ(btreelookup(&b->io, w, type, root, &v), kBankOk) << k;
        ASSERT_EQ(v, uint32_t(k + 5000));
      }
      uint32_t w[3] = {}, v;
      keyof(-4001, w);
      EXPECT_EQ(btreelookup(&b->io, w, type, root, &v), kBankNotFound);
      // A cursor of 0 starts the walk at the smallest key.
      uint32_t cur = 0, out[3];
      auto it = model.begin();
      while (btreenext(&b->io, out, type, root, &cur, &v) == kBankOk) {
        ASSERT_NE(it, model.end());
        ASSERT_EQ(std::vector<int32_t>(out, out + bankkeywords(type)), it->first);
        ASSERT_EQ(v, it->second);
        ++it;
      }
      EXPECT_EQ(it, model.end());
      // No stored value is 0, so this 0 was set by the call that ended the walk.
      EXPECT_EQ(v, 0u);
      bankclose(b);
    }
  }
}

TEST(BankFiles, OpenFailuresGiveTheirMessages) {
  TempDir d;
  uint32_t msg;
  EXPECT_EQ(bankopen(d.file("none").c_str(), 1, &msg), nullptr);
  EXPECT_EQ(msg, kMsgBankOpenFailed);
  // The directory does not exist, so the file cannot be made.
  EXPECT_EQ(bankcreate(d.file("no/dir").c_str(), &msg), nullptr);
  EXPECT_EQ(msg, kMsgBankCreateFailed);
  // A store whose stream is empty has no header.
  tStore* st = storecreate(d.file("e").c_str(), sharedlevel(), 0);
  // The store itself is well formed; the failure comes from reading the bank's header out of a
  // stream with no bytes.
  streamclose(streamcreate(st));
  storeclose(st);
  EXPECT_EQ(bankopen(d.file("e").c_str(), 1, &msg), nullptr);
  EXPECT_EQ(msg, kMsgBankHeaderUnreadable);
}

// Damaged nodes (flipped words, a leaf chain that loops) end in an error.
TEST_F(BankFixture, DamagedTreesFailWithoutHanging) {
  for (int32_t k = 0; k < 400; ++k) ASSERT_EQ(ins(k, 1), kBankOk);
  uint32_t size = streamsize(s) / 4;
  std::mt19937 rng(4);
  for (int round = 0; round < 200; ++round) {
    // Two times in three the word becomes a random number; otherwise it becomes the position of a
    // real node, 8 or the root, which can make the tree point back into itself.
    uint32_t pos = 8 + rng() % (size - 8), old, bad = rng() % 3 ? rng() : (rng() % 2 ? 8 : root);
    io.read(io.ctx, pos, &old, 1);
    io.write(io.ctx, pos, &bad, 1);
    uint32_t v, cur = 0, out;
    // The results are not checked, since damage may or may not be noticed; what counts is that the
    // calls return.
    for (int32_t k = 0; k < 400; k += 13) look(k, &v);
    for (int i = 0; i < 2000 && btreenext(&io, &out, kBankKeyInt, root, &cur, &v) == kBankOk; ++i) {
    }
    uint32_t extra = 1000 + uint32_t(round);
    // The insert works on a copy, so a split in the damaged tree does not change the root used in
    // later rounds.
    uint32_t r = root;
    btreeinsert(&io, &extra, kBankKeyInt, &r, 1);
    // Restored so that the damaged words do not pile up from round to round.
    io.write(io.ctx, pos, &old, 1);
  }
  // A leaf chain that points back to its first leaf stops the walk.
  uint32_t first = root;
  while (node(first, 1) == 0) first = node(first, 22);
  uint32_t second = node(first, 1);
  uint32_t back = first;
  io.write(io.ctx, second + 1, &back, 1);
  uint32_t cur = 0, out, v;
  int steps = 0;
  uint32_t r;
  while ((r = btreenext(&io, &out, kBankKeyInt, root, &cur, &v)) == kBankOk) ++steps;
  EXPECT_EQ(r, kBankBadNode);
  // Two leaves hold at most 40 keys, so the walk has to stop soon after it comes back to the
  // first.
  EXPECT_LT(steps, 100);
}

// A leaf chain that links back into itself, with or without keys, ends the
// walk with a damaged-node status after a few steps.
TEST_F(BankFixture, LeafChainsThatLoopEndTheWalk) {
  for (const LeafChain& c : damagedchains()) {
    SCOPED_TRACE(c.what);
    // The first leaf of the chain serves as the root, so the walk starts in the chain without an
    // internal node above it.
    const uint32_t first = appendchain(io, c);
    uint32_t cur = 0, out, v, r;
    int steps = 0;
    while ((r = btreenext(&io, &out, kBankKeyName, first, &cur, &v)) == kBankOk && steps < 1000) ++steps;
    // Had the walk gone on to the limit of 1000 steps, r would still be kBankOk and fail here.
    EXPECT_EQ(r, kBankBadNode);
    EXPECT_LE(steps, 3);
  }
}

}  // namespace
}  // namespace vendrika
