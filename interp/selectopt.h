// SELECT options: the run options of the session (number formats, the
// console, the listing, output files, printing and the settings other
// statements read).
#pragma once

#include <cstdint>

namespace vendrika {

// Option numbers that other statements read.
enum : int32_t {
  kOptHeading = 18,
  kOptRunid = 34,
  kOptScenario = 35,
  kOptPageSetting = 44,
  kOptValueSetting = 57,
};

// Process-wide settings of SELECT: the plot pen and the area sizes (4 KB
// units) of sessions created later; 0 keeps the built-in size.
struct tSelectGlobals {
  int32_t pen = 0;
  int32_t areasizes[3] = {};
};
inline tSelectGlobals selectglobals;

constexpr int32_t kMsgUnknownOption = 591;
constexpr int32_t kMsgFormatSetting = 593;
constexpr int32_t kMsgSpoolPrint = 595;
constexpr int32_t kMsgNoOutputFile = 747;
constexpr int32_t kMsgNotASet = 518;
constexpr int32_t kMsgNegativeEntry = 519;

// Applies the option pairs of the SELECT record at the code position until
// its 0 word, and leaves the code position there.
void selectoptions();

// The widest output line PFN may set.
constexpr int32_t kMaxPageWidth = 1600;

// Number of lines on a page printed from the spool file.
constexpr int32_t kSpoolPageLines = 60;

}  // namespace vendrika
