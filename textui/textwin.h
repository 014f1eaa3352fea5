// Text windows over the per-session screen buffer: every write goes to the
// buffer (the truth) and, unless the session runs in line mode, to the
// console. Frames join their lines to lines already on the screen.
#pragma once

#include <cstdint>

#include "textui/console.h"

namespace vendrika {

extern const uint8_t framestyles[25][8];

// Buffer level. Writes are clipped to the buffer.
void scrputs(tScreenBuf& buf, const char* text, int32_t n, int32_t col, int32_t row, int32_t attr);
void scrputch(tScreenBuf& buf, uint8_t ch, int32_t n, int32_t col, int32_t row, int32_t attr);
void scrclear(tScreenBuf& buf, const tTextWin& win);
void scrscroll(tScreenBuf& buf, const tTextWin& win, int32_t dir, int32_t n);
// dir 0: buffer to area, 1: area to buffer. The area holds windowsavesize(win) bytes.
void scrsaverect(tScreenBuf& buf, const tTextWin& win, uint8_t* area, int32_t dir);
// Character and attribute of a buffer cell ('\0' outside the buffer).
uint16_t scrcell(const tScreenBuf& buf, int32_t col, int32_t row);

// Window level.
void winputch(uint8_t ch, int32_t n, tTextWin& win);
void wingetcell(uint8_t* cell, const tTextWin& win);
void winputs(const char* text, int32_t n, int32_t attr, int32_t col, int32_t row);
void winputchn(uint8_t ch, int32_t n, int32_t attr, int32_t col, int32_t row);
void winsetattr(int32_t col, int32_t row, int32_t n, int32_t attr);
void winnewline(tTextWin& win);
void winscrollup(tTextWin& win, int32_t n);
void winscrolldown(tTextWin& win, int32_t n);
// Cells move n columns to the left, blanking n columns at the right edge.
void winscrollleft(tTextWin& win, int32_t n);
// Cells move n columns to the right, blanking n columns at the left edge.
void winscrollright(tTextWin& win, int32_t n);
void winframe(tTextWin& win);
void winrefresh(const tTextWin& win, int32_t withframe);
void winsave(const tTextWin& win, uint8_t* area);
void winrestore(const tTextWin& win, const uint8_t* area);
void scrrepaint();
void winseparator(const tTextWin& win, int32_t row);
void scrsize(int32_t full);

// Line mode (offline runs): the buffer only.
bool linemode();

}  // namespace vendrika
