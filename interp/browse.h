// BROWSE, WRITE and EDIT of a variable as a table: printed page by page into
// the listing, or shown on the console.
#pragma once

#include <cstdint>

namespace vendrika {

// Resume state of a scalar shown on the console, waiting for any key.
constexpr int32_t kResumeBrowseKey = 9;
// Resume state of a table on the console, waiting for a browsing key.
constexpr int32_t kResumeBrowseTable = 14;
// Resume state of a cell being edited, waiting for its input line.
constexpr int32_t kResumeBrowseCell = 13;

constexpr int32_t kMsgPercentSet = 524;
constexpr int32_t kMsgNoTableRows = 402;
constexpr int32_t kMsgTableRecord = 403;
constexpr int32_t kMsgTotalsBlock = 525;

// What a table statement keeps between its set-up and its end.
struct tBrowseState {
  int32_t active = 0;  // a table statement is in progress
  int32_t stmt = 0, retpos = 0;
  int32_t keepfill = 0, keeptop = 0, keeplength = 0, keepwidth = 0;
  int32_t labelwidth = 0, colwidth = 0, cols = 0;
  int32_t celltype = 0, decimals = 0;
  int32_t displaybase = 0;  // data index of the DISPLAY variable's values, 0 none
  int32_t first[32] = {};   // the first position of each active dimension
  // On the console: the first row and column positions shown, the rows one
  // screen holds, and whether F1-F10 and F11-F20 have swapped meanings.
  int32_t row0 = 0, col0 = 0, rowsarea = 1, swapped = 0;
  // The edit modes: the cursor cell's row and column positions.
  int32_t currow = 0, curcol = 0;
  int32_t cursorline = -1, cursorx = 0;  // where the cursor cell was drawn
  // A table of rows given in the statement: its row records in the code
  // area (kRowRecord words each), their count and the lines they cover;
  // what the current line is (0 a variable, 1 a text, 2 an empty row) and
  // a text row's counted text.
  int32_t table = 0, recs = 0, nrecs = 0, lines = 0;
  int32_t rowkind = 0, rowtext = 0;
};

// The table output mode of a SELECT BROWSE= setting (its words numbered
// from 0: OFF, ON, VALUE, ROW, COLUMN).
int32_t browsemode(int32_t setting);

// Jobs 2 and 44 and their resume states: the statement at the code position, left on
// its last word. A printed table is written whole; a scalar on the console
// waits for a key.
void browsetable();

// The number of columns that fit the line beside the labels, shrinking the
// label or the column when not even one fits.
void browsecols(tBrowseState& b);

}  // namespace vendrika
