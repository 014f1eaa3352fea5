// The WRITE statement and the formatted item lists it carries: texts and
// values assembled in the output line and written as whole lines.
#pragma once

#include <cstdint>

namespace vendrika {

// Item codes of a formatted item list (operands are any other word).
enum : int32_t {
  kItemEnd = 0,
  kItemText = -1,      // length n, then n bytes packed four to a word
  kItemLine = -2,      // write the line
  kItemPage = -3,      // new page
  kItemGroup = -4,     // count n, then n sets: repeat group
  kItemGroupEnd = -5,
  kItemColumn = -6,    // column c from 1
  kItemSetLabel = -7,  // a set
  kItemNoLineEnd = -8,
  kItemDescription = -9,
};

// Item codes of the WRITE statement's record.
enum : int32_t {
  kWriteLeft = 1,
  kWriteCentre = 2,
  kWriteRight = 3,
  kWriteTexts = 4,   // later lists: texts only
  kWritePause = 5,   // t: seconds, 0 none, < 0 a key; then the window is cleared
  kWriteSkip = 6,    // one word
  kWriteCursor = 7,  // two argument operands: column, row (GOTOXY)
};

// Repeat groups nest at most this deep; deeper ones are 594.
constexpr int32_t kRepeatDepth = 10;
constexpr int32_t kMsgGroupDepth = 594;

// An open repeat group: its -4 item and the first of its dimensions.
struct tRepeat {
  int32_t at = 0, first = 0;
};
// Opens the group whose -4 item is at i: its sets join the active
// dimensions at their first selected elements (a group over nothing
// selected is passed over). Returns the next item, 0 with msgno set.
int32_t groupopen(int32_t i, tRepeat* groups, int32_t* depth);
// The -5 at i: the group's elements step (first set fastest); back to the
// group's first item while elements remain, else behind the -5.
int32_t groupclose(int32_t i, tRepeat* groups, int32_t* depth);
// Index behind the item-list operand at head and its format word (one
// stride word per active dimension), 0 when it does not lie in the code area.
int32_t nextoperand(int32_t head);
// Index behind the item at i (any item but the end), 0 when it does not lie
// in the code area.
int32_t nextlistitem(int32_t i);

// Reading a value list (mode 1 of tableio): resume states 18 (a line for a
// column item) and 19 (a line for an operand).
constexpr int32_t kResumeListLine = 18, kResumeListValue = 19;
void tableread();

// Resume state of a WRITE waiting at a pause item for a key or the clock.
constexpr int32_t kResumeWritePause = 8;

// Runs the item list that starts behind the code position: mode 0 writes it
// into the output line, 3 writes its texts only, -1 passes over it. Leaves
// the code position on the list's end item and sets msgno on failure.
// Repeat groups run their sets' selected elements, first set fastest; a set
// item writes the label of the set's current element; a description item
// the variable's descriptive text (its name when it has none). Mode 1 reads
// the list (tableread).
void tableio(int32_t mode);

// A value to write as a field.
struct tFieldValue {
  int32_t type = 0;      // 0 real, -1 integer-like, -2 name code, n > 0 text of n bytes
  int32_t width = 8;     // the element's own width
  int32_t decimals = 0;  // the element's own decimals (its format word)
  int32_t word = 0;      // raw cell of a number
  double real = 0;
  const char* text = nullptr;
};

// One value as a field of the output line: the element's own type, width
// and decimals, overridden by the packed field spec (negative: left-justified;
// above 65536 the column + 1 in the high half; width in the high byte of the
// low half, decimals + 1 in its low byte).
void fieldwrite(const tFieldValue& v, int32_t spec);

// The WRITE statement (its job word at the code position); leaves the code
// position on the record's last word.
void writetext();

}  // namespace vendrika
