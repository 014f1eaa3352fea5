// Program windows declared in the dictionary: opening them over the screen
// (saving what they cover), closing them (putting it back), the title line,
// the status lines at the bottom of the console.
#pragma once

#include <cstdint>

#include "textui/console.h"

namespace vendrika {

// The window record of dictionary entry w, or nullptr when the entry or its
// record does not lie in the dictionary.
tTextWin* windowrecord(int32_t w);
// Opens window entry w (saving the screen under a pop-up window once) and
// draws it; its record, or nullptr for a bad entry.
tTextWin* windowopen(int32_t w);
void windowrestore(int32_t w);
int32_t drawtitlerun(const char* text, int32_t n, int32_t attra, int32_t attrb, int32_t col, int32_t row);
void drawwindowtitle(tTextWin& rec, int32_t k);
void statuslineset();
// Counted title text k of the prompt table (k < 0: the text after its offsets).
const uint8_t* langtitle(int32_t k);

// Sets the listing's page length (the output layer installs it).
inline void (*setpagelength)(int32_t lines) = nullptr;

// mode 0: keep the console image (once); mode 1: put a kept image back.
void screensave(int32_t mode);

// Installs the text-window hooks the interpreter's work areas call.
void textwininstall();

}  // namespace vendrika
