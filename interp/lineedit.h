// The command-line editor: one line of text typed into a text window with
// in-place editing, horizontal scrolling and a history, one key event per
// call; and key scripts, the short tokens by which files stand for keys.
#pragma once

#include <cstdint>

#include "interp/cmdstate.h"

namespace vendrika {

// Key classes the editor acts on (an event is class x 256; a printable
// character is 256 + its code).
enum : int32_t {
  KC_CHAR = 1, KC_RIGHT = 2, KC_LEFT = 3, KC_BACKSPACE = 4, KC_HOME = 5, KC_END = 6, KC_DELETE = 7,
  KC_INSERT = 8, KC_TAB = 9, KC_BACKTAB = 10, KC_ENTER = 16, KC_ENDKEY = 17, KC_ESC = 18, KC_HELP = 19,
  KC_UP = 20, KC_DOWN = 21, KC_ERASE = 22, KC_PAGEUP = 23, KC_PAGEDOWN = 24,
};
constexpr int32_t kKeyEnter = 0x1000;
constexpr int32_t kHistoryLineMax = 255;  // history entries carry one-byte lengths

// Called when a statement read from a file waits for a key, before the
// file's next line is read as that key (klvc --screens shows the screen).
inline void (*keywaithook)() = nullptr;

// Starts a line (inputwait 0) or handles the session's event. Returns the
// class that ended the line, or 0 with inputwait 2 while it waits. Once the
// line has ended lineend holds its length; window is a window entry or 0.
int32_t lineedit(const char* prompt, int32_t length, int32_t window);
int32_t lineeditkey();
void lineeditshow(int32_t position);
int32_t keyscript(char c1, char c2);
void promptread(const char* prompt, int32_t length);
// The reply line of the line editor read from the statement file instead:
// a key-script line ends an empty line with its key (Esc, help...), any
// other line is the reply, ended by Enter; the file's end is Esc.
void replyread();

// The longest line the editor keeps at the current stmtoff.
int32_t lineeditmax();

}  // namespace vendrika
