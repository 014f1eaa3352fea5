// Fields of a grammar instruction word: nine octal digits d0 (least
// significant) to d8. placement d0; field f = 8 x d1 + d2; count digits
// n = 64 x d3 + 8 x d4 + d5; kind d6; parameter p = 8 x d7 + d8.
#pragma once

#include <cstdint>

namespace vendrika {

constexpr int32_t kGrammarWordLimit = 1 << 27;  // 8^9: words below it decode as instructions

constexpr const char* kGrammarKinds[8] = {"direct", "operand", "action", "echo",
                                          "echo4",  "test",    "choice", "group"};

struct tGrammarFields {
  int place = 0;  // 0..7
  int f = 0;      // 0..63
  int n = 0;      // 0..511
  int kind = 0;   // 0..7
  int p = 0;      // 0..63
};

inline int octdigit(int32_t w, int i) { return (w >> (3 * i)) & 7; }

inline int32_t grammarencode(const tGrammarFields& g) {
  int d[9];
  d[0] = g.place;
  d[1] = g.f / 8;
  d[2] = g.f % 8;
  d[3] = g.n / 64;
  d[4] = (g.n / 8) % 8;
  d[5] = g.n % 8;
  d[6] = g.kind;
  d[7] = g.p / 8;
  d[8] = g.p % 8;
  int32_t w = 0;
  for (int i = 8; i >= 0; --i) w = w * 8 + d[i];
  return w;
}

inline tGrammarFields grammardecode(int32_t w) {
  tGrammarFields g;
  g.place = octdigit(w, 0);
  g.f = 8 * octdigit(w, 1) + octdigit(w, 2);
  g.n = 64 * octdigit(w, 3) + 8 * octdigit(w, 4) + octdigit(w, 5);
  g.kind = octdigit(w, 6);
  g.p = 8 * octdigit(w, 7) + octdigit(w, 8);
  return g;
}

}  // namespace vendrika
