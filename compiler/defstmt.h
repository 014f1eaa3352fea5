// Declaration blocks: a header line and one declaration per line up to the
// block's end keyword, each parsed by its kind's grammar and turned into a
// dictionary entry with its storage in the data area.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t { kResumeDeclare = 47 };

// Starts a block of definition number `number` whose lines run grammar
// entry `grammar` (0: none) on the current line, or, with resume state 47,
// takes the next declaration line. Leaves msgno.
void defstmt(int32_t number, int32_t grammar);
// Goes on with an open block (resume state 47).
void defcontinue();

// Fills n values at data index `at` from the given values at code index
// `given` (a count word, then 32-bit reals): one value fills all, two make
// a ramp over more than two, else they are copied. integer: store whole numbers.
void datainit(int32_t at, int32_t n, int32_t given, bool integer);

// Makes the procedure symbol's words behind its link word e.
bool newsymbol(int32_t e, int32_t kind);

// What a storage descriptor holds: kind 0 a number, 1 to 3 a text of
// `length` bytes (3: upper case); kind 2 with a repeat of 2 or more has a
// second level of `repeat` values per value.
struct tDescSpec {
  int32_t kind = 0, length = 0, repeat = 0;
};

// A storage descriptor with its values reserved and cleared; its index r
// (the descriptor's second word), 0 with msgno set. owner > 0: the entry
// whose value count it takes and which remembers it in its word 4 + kind, so
// asking again gives the same one; owner <= 0: -owner values, standing alone.
int32_t vardescnew(int32_t owner, tDescSpec spec);

// A 4-word entry from the declaration record whose link word is at code
// index `link` (its name code in front): record words 1 and 2 are the two
// parts' descriptors, copied when positive, made for -(record word 4)
// numbers when negative, none when 0; record words 5 and 6 are the code
// indexes of the parts' initial values (0: none). The entry, 0 with msgno.
int32_t newentry(int32_t link);

// Writes variable e's definition record to the data bank on the file
// entry's unit (its word 10), indexes it by name and by catalogue number,
// and counts it in the file entry's word 8 and the bank's header. Returns
// msgno: 716 when the record cannot be written.
int32_t defwrite(int32_t e, int32_t file);
// The same for a definition other than a variable: its value count, its
// label, its name code and catalogue number.
int32_t defexport(int32_t e, int32_t file);
// Places the file's variables, along the chain from `first`, in its bank:
// consecutive ones sharing a data index share one block; each is written
// with defwrite and then refers to its values in the bank (unit << 28 +
// position). Without a bank, positions count from 2 within the file.
// Returns msgno: 771 no room in the bank, 569 dictionary full.
int32_t defimport(int32_t first, int32_t file);

}  // namespace vendrika
