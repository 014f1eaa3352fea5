// The output line: fields appended with a width and a justification, free
// text wrapped at the page width, and whole lines written to the devices
// (the text window, the console in line mode, an output file, or a capture
// list). The line is assembled in the session's statement-line buffer.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

// Per-session output words.
struct tOutState {
  int32_t linelen = 0;     // fill of the line buffer
  int32_t justify = -1;    // next line: < 0 left, 0 centred, > 0 right
  int32_t pagewidth = 256;
  int32_t pagelength = 25;
  int32_t linecount = 0;
  int32_t contindent = 0;  // blanks before a wrapped continuation
  int32_t pagebreak = 0;   // > 0 new page first; < 0 leave the line open
  int32_t echo = 0;        // 0, 1 or 2
  int32_t clearflag = 0;   // a new page redraws the window frame
  int32_t linepos0 = 0, linepos1 = 0;  // first and last position left by valuewidth
  int64_t waituntil = 0;   // clock time (ms) a wait ends at; 0 none
};

// Output stream values of the session's outstream word.
constexpr int32_t kOutNone = 0;
constexpr int32_t kOutStdout = 1;

// Opens a file for output ("w+") and returns its outstream value, 0 when it
// cannot be opened. outclose closes one made here.
int32_t outopen(const char* name);
// The same with the fopen mode given ("a" appends).
int32_t outopenmode(const char* name, const char* mode);
void outclose(int32_t stream);

// Device hooks: the text window and the console. Null ones write nothing
// (the window) or to the standard output (the console).
struct tOutHooks {
  void (*windowtext)(const char* text, int32_t n) = nullptr;
  void (*windownewline)() = nullptr;
  int32_t (*windowwidth)() = nullptr;  // columns of the current text window
  void (*windowreset)() = nullptr;
  void (*consoletext)(const char* text, int32_t n) = nullptr;
  void (*consolenewline)() = nullptr;
};
inline tOutHooks outhooks;

// The capture list (process-wide): an item list's arena address, 0 none.
inline uint32_t capturelist = 0;

char* linebuffer();
int32_t outdevice(int32_t channel);
void outtext(int32_t channel, const char* text, int32_t n);
void outnewline(int32_t channel);
void outrepeat(int32_t channel, char c, int32_t n);
void outreset(int32_t channel);

void addtext(const char* text, int32_t n, int32_t width);
void addmsg(int32_t n, int32_t width);
void insblanks(int32_t start, int32_t width);
void wrtline();

// A clock wait of n seconds: waitseconds sets the end; waitdone is true once
// the clock has passed it (and clears it).
void waitseconds(int32_t n);
bool waitdone();

// Formatting into the output line.
void addnumber(double value, int32_t width, int32_t type);
// Appends a formatted number in a field of width (as insblanks); one that
// does not fit is never cut: stars with the overflow flag, else all of it.
void addnumberfield(const char* text, int32_t n, int32_t width);
// The value accumulator is the start of the transfer buffer.
void addvalue(int32_t type, int32_t width, int32_t subtype);
void valuewidth(int32_t type);
// Reading into an integer-like type, and converting a real to one, round
// half away from zero; a value beyond the i32 range becomes the nearest
// limit (NaN 0) and the I/O status RDOVERFLOW.
void rdtext(int32_t type);
void cnvvalue(int32_t from, int32_t to);
// That rounding: *status becomes RDOVERFLOW when x does not fit.
int32_t roundint(double x, int* status);

}  // namespace vendrika
