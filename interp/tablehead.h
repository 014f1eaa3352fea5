// Labels of set elements in the output line.
#pragma once

#include <cstdint>

namespace vendrika {

// Appends the label of element index (from 1) of set: its short, long (mode
// 1), value or further label variable when it has one; else NAME(index) for
// mode 0 and above and index alone for negative modes. Index 0 or below is
// the total's label (text 97) for mode 0 and above. With a width the label
// is fitted to it (left-justified for modes 0 and -2).
void wrtelem(int32_t set, int32_t index, int32_t width, int32_t mode);

// The page head line: right-justified on a new page, the page title (code
// area word 6), today's date, text 98 and the page number (code area word
// 9, counted up); then an empty line.
void pagehead();

// A new page by the HEADING= setting: 0 the page head, below 0 an empty
// line on a new page, above 0 nothing. The page's line count starts again.
void newpage();

// Before a block of table lines (and once for a new table): on the screen
// the console is cleared; on a printed page a block that no longer fits
// starts a new page with the table's heading (its title: the derivation's
// text 98 + code, the TITLE= text or item list; the time range of the
// category dimension), then an empty line and the labels of the current
// elements of the dimensions between the first and the last.
void pagebreak();

// The element a set stands at: its current element when one of the active
// dimensions runs over it, else its first selected element; 0 for none.
int32_t currentelement(int32_t set);

}  // namespace vendrika
