// READ of a variable: values for all its elements from input lines, one
// row a line.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

constexpr int32_t kResumeRead = 15;
constexpr int32_t kMsgNotTextUnit = 783;
constexpr int32_t kMsgNumberExpected = 272;
constexpr int32_t kMsgUnitEnd = 722;
constexpr int32_t kMsgUnitLineLong = 442;

// One field of the statement line read at the scan position: free format
// (width 0: blanks and commas separate fields) or a fixed width that may not
// pass the last column. A count and '*' before the value ("3*7") repeat it.
// A text variable takes the field as it stands; a number that cannot be read
// is 0 with msgno 272.
struct tField {
  bool found = false;   // false: the line has no more fields
  int32_t repeat = 1;
  double real = 0;
  std::string text;
};
tField fieldread(int32_t width, int32_t lastcol, bool text);

// Runs the READ record at the code position, and again (resume state 15)
// with each input line.
void readvariable();

}  // namespace vendrika
