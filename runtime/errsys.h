// The application error system: the error programs raise for themselves.
//
// It keeps a code word (0 none, negative a developer error -n, positive a user
// error), a stack of 256 error frames whose string arguments live in a 2 KB
// argument area, and composes texts from the message files (msgfile.h) with
// %n argument expansion. Texts are shown in a message box (when boxes are on
// and a window exists) and appended to Errata.log (when logging is on).
// The error system never touches the interpreter's message number.
//
// The error system's own failures (-9001 frame stack full, -9002 pop without
// a frame, -9003 no argument to pop, -9004 argument area full, -9005 a %n
// beyond the arguments) are written straight to Errata.log with the
// unexpanded developer text; they push no frame and show no box.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrika {

constexpr int ERRFRAMES = 256;
constexpr int ERRARGBYTES = 2048;
constexpr int ERREXPANDMAX = 255;  // longest expanded text

int32_t errgetcode();
void errclearcode();
void errsetcode(int32_t code);

// Sets the code and pushes a frame {code, no arguments}; 1, or 0 when the
// stack is full (code -9001).
int errpush(int32_t code);
int errraise(int32_t code);
// Drops the top frame and its arguments; code := 0.
void errpopframe();
// Appends an argument to the top frame; 1, or 0 when the area is full.
int erraddarg(const char* text);
// Adds texts until a null or empty one or a failure; the last result.
int erraddargs(const char* a, const char* b = nullptr);
// Takes the last argument of the top frame into buffer (size bytes, cut and
// terminated); 1, or 0 when there is none.
int errpoparg(char* buffer, size_t size);

// %n expansion with the top frame's arguments; the result is in the scratch
// ring (or text itself when it has no placeholder). Cut at 255 characters.
const char* errexpand(const char* text);
// Developer text d (may be null), the user text of u and its solution.
const char* errcompose(int32_t u, const char* d);
// The full text of developer error n; *user gets its user number.
const char* errtext(int32_t n, int32_t* user);

void errshow();
void errshowsystem(int32_t n);
void errshowuser(int32_t n);
void errdisplay(const char* text, int32_t user);
// One line of Errata.log: time, code word, text.
void errlogappend(const char* text);
void errlogon();
void errlogoff();
void errlogonly();
// code := 0, the top frame's arguments are dropped, the message files loaded.
void errreset();
// Frees the message files; the next operation loads them again.
void errshutdown();

// Flags (tests and start-up).
bool errboxflag();
void errsetboxflag(bool on);
bool errlogflag();
// Number of frames above the base and bytes of the argument area in use.
int errdepth();
int errargbytes();

// The run-time log of the search and network services: formats into a
// per-thread buffer (cut at its size) and returns it.
const char* logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends a record to Errata.log when logging is on: time, category
// ("General" when null or empty), module and text (length bytes, or up to
// the terminator when length < 0).
void logpost(const char* module, const char* text, int length, int level, int kind, const char* category);

}  // namespace vendrika
