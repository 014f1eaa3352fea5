// Per-session words of the grammar-driven parser and of declaration blocks,
// kept across input lines (they live in the session's input words).
#pragma once

#include <cstdint>

namespace vendrika {

constexpr int32_t kGroupDepth = 2;

struct tParseFrame {
  int32_t ip = 0, base = 0, liststart = 0, inlist = 0, deftaken = 0, paren = 0, parenreq = 0;
};

struct tParseState {
  int32_t active = 0;     // a parse waits for its next line (resume state 45)
  int32_t entry = 0;
  int32_t ip = 0;         // index of the next grammar word
  int32_t base = 0;       // record base in the code area
  int32_t inlist = 0;     // inside a keyword list
  int32_t liststart = 0;  // its first keyword word
  int32_t deftaken = 0;   // the list's default clause ran
  int32_t paren = 0;      // an optional '(' was read
  int32_t recovery = 0;   // the prompting echo to go back to after an error, 0 none
  int32_t recoverydepth = 0, recoverybase = 0, recoveryparen = 0;
  int32_t depth = 0;
  tParseFrame stack[kGroupDepth];
  int32_t initat = 0;     // initial values for the declaration (a count word), 0 none
};

struct tDefState {
  int32_t number = 0;     // definition number of the open block
  int32_t active = 0;     // the block waits for its next line (resume state 47)
  int32_t grammar = 0;    // grammar entry of a declaration line
  int32_t blockfill = 0;  // code fill at the block's start
  int32_t filesym = 0;    // the current file symbol, 0 none
  int32_t firstvar = 0;   // the block's first variable for that file, 0 none
  int32_t eqlink = 0;     // last link of an equation body being compiled, 0 none
};

}  // namespace vendrika
