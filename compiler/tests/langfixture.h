// A small language description built in memory: the conversion table, the
// prefix and infix operators, a few intrinsic functions and a statement
// keyword tree, laid out as the compiler reads them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compstate.h"
#include "compiler/lexer.h"
#include "compiler/scanuse.h"
#include "runtime/arena.h"

namespace vendrika::testing {

// The first 256 bytes are zeroed room for 128 two-byte entries, so the first part appended starts
// at offset 256. Parts are only ever appended, and any append may move the buffer: keep offsets
// from here(), never pointers into b.
struct LangBuilder {
  std::vector<uint8_t> b;
  LangBuilder() : b(256, 0) {}
  int32_t here() const { return int32_t(b.size()); }
  void u8(int32_t v) { b.push_back(uint8_t(v)); }
  void i16(int32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  void i32(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  }
  // Call this before appending the part, with here() as its start. n must stay below 128 to land
  // in the reserved bytes, and the offset is cut to 16 bits, so a part has to start below 65536.
  void setentry(int32_t n, int32_t off) { putu16(b.data() + 2 * n, uint16_t(off)); }
  // A long-count keyword table of (word, value bytes).
  void keywords(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& recs) {
    u8(0);
    i16(int32_t(recs.size()));
    for (auto& [w, v] : recs) {
      // The length byte counts itself, the word, its NUL and the values: "not" with four value
      // bytes gives 1 + 3 + 1 + 4 = 9. A record can therefore be no longer than 255 bytes.
      u8(int32_t(1 + w.size() + 1 + v.size()));
      for (char c : w) u8(c);
      u8(0);
      for (uint8_t x : v) u8(x);
    }
  }
};

constexpr int32_t T = 8;

// Operations of the test operators.
enum : uint8_t {
  ADDI = 39, ADDR = 41, SUBI = 42, SUBR = 44, MULI = 35, MULR = 37, DIVR = 38, NEGI = 31, NEGR = 33,
  CMPI = 49, CMPR = 51, CMPT = 48, ISEQ = 47, ISLT = 56, AND = 45, OR = 46, NOT = 30, CONCAT = 123,
};

// A node of the statement keyword tree: a keyword (or -class), the
// statement code it yields (0 none), and its children.
struct TreeNode {
  int32_t key = 0;
  int32_t result = 0;
  std::vector<TreeNode> children;
};

// x and y have six bits each and must stay below 64, or they spill into the field above.
// stmtcode(2, 9, 3) is 8192 + 576 + 3 = 8771.
inline int32_t stmtcode(int32_t kind, int32_t x, int32_t y = 0) { return kind << 12 | x << 6 | y; }

// The test language's statements.
inline TreeNode testtree() {
  // A code that starts with a letter is below 27 * 37^5 = 1872286839, so it stays positive as
  // int32_t and cannot collide with the negative class keys.
  auto kw = [](const char* w) { return int32_t(namecodeconst(w)); };
  TreeNode root;
  root.children = {
      {kw("stop"), stmtcode(3, 5), {}},
      {kw("list"), stmtcode(2, 9), {{-1, stmtcode(2, 9, 3), {}}}},
      {-2, stmtcode(11, 0), {}},
      {kw("select"), 0, {{-1, stmtcode(12, 10), {}}}},
      {kw("let"), 0, {{-2, stmtcode(11, 0), {}}}},
      {kw("if"), stmtcode(12, 25), {}},
      {kw("elseif"), stmtcode(12, 28), {}},
      {kw("choose"), stmtcode(12, 24), {}},
      {kw("do"), stmtcode(12, 25), {{-2, stmtcode(12, 20), {}}, {-1, stmtcode(12, 20), {}}}},
      {0, stmtcode(12, 30), {}},
  };
  return root;
}

// Lays a tree out as the grammar word array: W[10] + 1 = h, H = W[h], then
// the keyword array and the node array of off entries each.
inline std::vector<int32_t> treewords(const TreeNode& root) {
  // Slot 0 is a filler that keeps both arrays counted from 1; the root takes slot 1.
  std::vector<int32_t> k{0, root.key}, n{0, 0};
  // The walk goes breadth first so that the children of a node get consecutive slots, which lets a
  // node describe them by a start and a count alone.
  std::vector<std::pair<const TreeNode*, int32_t>> queue{{&root, 1}};
  for (size_t q = 0; q < queue.size(); ++q) {
    // The pair is copied, not referenced, because push_back below can move the queue.
    auto [node, at] = queue[q];
    // This is the slot before the first child. For the root it is 1, and its ten children take
    // slots 2 to 11.
    int32_t start = int32_t(k.size()) - 1;
    for (auto& c : node->children) {
      k.push_back(c.key);
      n.push_back(0);
      queue.push_back({&c, int32_t(k.size()) - 1});
    }
    int32_t count = int32_t(node->children.size());
    // The count has the low six bits and the start the next eight, so a node takes at most 63
    // children and start must not pass 255. The root's word here is 1 << 6 | 10 = 74.
    n[size_t(at)] = node->result << 14 | (count ? start << 6 | count : 0);
  }
  int32_t off = int32_t(k.size()) - 1;
  // The entry count is split into four octal digits, each put in its own place, which covers
  // counts up to 4095. The 16 nodes of the test tree are octal 20, so only the digit 2 at bit 15
  // is set and h is 65536.
  uint32_t h = uint32_t((off >> 9) & 7) << 9 | uint32_t((off >> 6) & 7) << 12 | uint32_t((off >> 3) & 7) << 15 |
               uint32_t(off & 7) << 24;
  // W counts from 1 while w counts from 0, so these ten words are W[1] to W[10] and the header
  // pushed next becomes W[11].
  std::vector<int32_t> w(10, 0);
  w[9] = 10;  // W[10] = h - 1, h = 11
  w.push_back(int32_t(h));
  for (int32_t j = 1; j <= off; ++j) w.push_back(k[size_t(j)]);
  for (int32_t j = 1; j <= off; ++j) w.push_back(n[size_t(j)]);
  return w;
}

inline std::vector<uint8_t> buildlang() {
  LangBuilder L;
  // Conversions.
  L.setentry(1, L.here());
  L.u8(T);
  const uint8_t fallback[T] = {3, 3, 1, 1, 1, 1, 3, 1};
  for (uint8_t f : fallback) L.u8(f);
  uint8_t m[T][T];
  // Pairs not assigned below keep 255. The first index picks the row: m[1][3] lands 1 + 8 + 8 + 3
  // = 20 bytes into the part.
  std::memset(m, 255, sizeof m);
  for (int a = 0; a < T; ++a) m[a][a] = 0;
  m[1][2] = 0; m[2][1] = 0; m[1][3] = 6; m[2][3] = 19; m[3][1] = 11; m[3][2] = 12;
  m[3][0] = 10; m[1][0] = 157; m[2][0] = 157; m[0][3] = 1; m[1][7] = 7; m[3][7] = 15;
  m[7][1] = 0; m[0][7] = 4; m[4][1] = 0; m[5][1] = 0; m[6][3] = 145; m[3][6] = 14;
  for (int a = 0; a < T; ++a)
    for (int c = 0; c < T; ++c) L.u8(m[a][c]);

  // Prefix operators: rows 0 "-", 1 "not".
  L.setentry(2, L.here());
  int32_t pre = L.here();
  L.i16(0);
  // The last value byte of a record is its row in the table after the keywords, so it has to
  // follow the row order of the loop below.
  L.keywords({{"-", {5, 1, 0, 0}}, {"not", {5, 1, 0, 1}}});
  // The two bytes reserved at pre now receive the distance to the row table, 2 + 19 = 21. It can
  // be filled in only once the keywords are laid out.
  putu16(L.b.data() + pre, uint16_t(L.here() - pre));
  for (int row = 0; row < 2; ++row)
    for (int t = 0; t < T; ++t) {
      if (row == 0) {
        if (t == 1 || t == 2) { L.u8(NEGI); L.u8(1); }
        else if (t == 3) { L.u8(NEGR); L.u8(3); }
        else { L.u8(0); L.u8(3); }
      } else {
        if (t == 7 || t == 1) { L.u8(NOT); L.u8(7); }
        else { L.u8(0); L.u8(7); }
      }
    }

  // Infix operators.
  L.setentry(3, L.here());
  int32_t inf = L.here();
  L.i16(0);
  L.keywords({{"+", {3, 2, 0, 0}}, {"-", {3, 2, 0, 1}}, {"*", {4, 2, 0, 2}}, {"/", {4, 2, 0, 3}},
              {"=", {2, 2, ISEQ, 4}}, {"<", {2, 2, ISLT, 5}}, {"and", {1, 2, 0, 6}}, {"or", {0, 2, 0, 7}}});
  putu16(L.b.data() + inf, uint16_t(L.here() - inf));
  auto num = [](int t) { return t == 1 || t == 2 || t == 3; };
  // The left type varies fastest, so the pair for a row, r and l sits at 2 * (64 * row + 8 * r +
  // l) in the table.
  for (int row = 0; row < 8; ++row)
    for (int r = 0; r < T; ++r)
      for (int l = 0; l < T; ++l) {
        // A pair no rule below matches stays at 255. Where c0 becomes 0, c1 holds two type numbers
        // in base T instead of one: 3 + 8 * 3 = 27 for types 2 and 3 under "+".
        uint8_t c0 = 255, c1 = 0;
        if (row <= 3) {
          // Row 3 is left out, so "/" on two operands of type 1 falls through to the mixed number
          // rule and gets 27 instead of an integer operation.
          bool ints = (l == 1 || l == 2) && (r == 1 || r == 2) && row != 3;
          if (ints && l == 1 && r == 1) { c0 = row == 0 ? ADDI : row == 1 ? SUBI : MULI; c1 = 1; }
          else if (ints) { c0 = 0; c1 = 1 + T * 1; }
          else if (l == 3 && r == 3) { c0 = row == 0 ? ADDR : row == 1 ? SUBR : row == 2 ? MULR : DIVR; c1 = 3; }
          else if (num(l) && num(r)) { c0 = 0; c1 = 3 + T * 3; }
          else if (row == 0 && l == 0 && r == 0) { c0 = CONCAT; c1 = 0; }
        } else if (row <= 5) {
          if (l == 1 && r == 1) { c0 = CMPI; c1 = 7; }
          else if (l == 2 && r == 2) { c0 = CMPI; c1 = 7; }
          else if (l == 3 && r == 3) { c0 = CMPR; c1 = 7; }
          else if (l == 0 && r == 0) { c0 = CMPT; c1 = 7; }
          else if ((l == 1 && r == 2) || (l == 2 && r == 1)) { c0 = 0; c1 = 1 + T * 1; }
          else if (num(l) && num(r)) { c0 = 0; c1 = 3 + T * 3; }
        } else {
          if (l == 7 && r == 7) { c0 = row == 6 ? AND : OR; c1 = 7; }
          else if ((l == 7 || l == 1 || l == 3) && (r == 7 || r == 1 || r == 3)) { c0 = 0; c1 = 7 + T * 7; }
        }
        L.u8(c0);
        L.u8(c1);
      }

  // Intrinsic functions: [op, result, form, params...].
  L.setentry(4, L.here());
  L.keywords({{"sum", {ADDR, 3, 1, 74, 3}},
              {"abs", {79, 3, 4, 3}},
              {"max", {78, 3, 2, 75, 3}},
              {"one", {132, 3, 0}},
              {"mid", {215, 0, 7, 0, 1, 1}},
              {"len", {226, 1, 4, 0}},
              {"count", {200, 1, 5, 3}},
              {"procs", {202, 1, 3, 15}},
              {"show", {178, 1, 3, 0}}});

  // The grammar word array with the statement tree, last.
  while (L.here() % 4) L.u8(0);
  L.setentry(11, L.here());
  for (int32_t w : treewords(testtree())) L.i32(w);
  return L.b;
}

// Makes a description current for the compiler; keeps it alive in the arena.
struct LangHolder {
  // The holder owns the block that the globals langbody and langsize describe, so it must outlive
  // every use of them.
  uint8_t* mem = nullptr;
  void install(const std::vector<uint8_t>& body) {
    mem = static_cast<uint8_t*>(getmem(body.size()));
    std::memcpy(mem, body.data(), body.size());
    langbody = mem;
    langsize = int32_t(body.size());
  }
  ~LangHolder() {
    // The globals are cleared before the block is freed, so they never point at released memory.
    langbody = nullptr;
    langsize = 0;
    freemem(mem);
  }
};

}  // namespace vendrika::testing
