// The run-time error report: turns the session's message number into an
// error record and prints it with its message texts and the statement
// context through the output line, each line also going to the trace.
#pragma once

#include <cstdint>

namespace vendrika {

constexpr int32_t kRunErrorWords = 10;

// The statement code whose executor this build does not have.
constexpr int32_t kMsgNotAvailable = 536;

// What the report needs of the text windows for the session's error
// window; the window system fills these in. Unset, no window is shown.
struct tErrWinHooks {
  // Bytes that keep the current text window's record and the screen under
  // the error window; 0 when no error window is set.
  int32_t (*savesize)() = nullptr;
  // Keeps both in area, makes the error window the current text window and
  // draws it cleared in its frame.
  void (*open)(uint8_t* area) = nullptr;
  // Writes one report line into the window (the next row, scrolling).
  void (*line)(const char* text, int32_t n) = nullptr;
  // Puts back the screen and the text window kept in area.
  void (*close)(const uint8_t* area) = nullptr;
};
inline tErrWinHooks errwinhooks;

// Resume state of a session whose error window waits for a key.
constexpr int32_t kResumeErrWindow = 32;

// Reports msgno. keep = 0 (the driver) clears the message number, the I/O
// status and the statement start afterwards; keep = 1 (the statement
// interpreter) leaves them. With an error window set (and dictionary room
// to keep the screen under it) the report is shown there, the resume state
// becomes 32 and the save index is returned; the next call, after the key,
// puts the screen back and returns 0. Else it returns 0.
int32_t errreport(int32_t keep);

// Stores a counted text (length word, bytes, zero-padded) and returns the
// words used.
int32_t packstr(int32_t* to, const char* from, int32_t n);

// Three lines of work-area use: dictionary, code, data (with the arena's
// free mark).
void memstats();
// One line per word from start: the index, the catalogue name, the value
// by type (0 real, 1 integer, 2 name, 3 real in exponent form, 4 or more
// the word's bytes as text). Area 0 code, 1 dictionary, 2 data, above 10 a
// file definition whose unit is read (722 when it cannot be). Other areas
// and words outside the area give 512.
void dumpwords(int32_t area, int32_t type, int32_t start, int32_t count);

// The text a number is reported with: its message of the description, or
// for the numbers without one that this system raises, a text of its own.
// Empty when there is none.
const char* errfallback(int32_t number);

}  // namespace vendrika
