// RUN: a compiled program, a command file or an external program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vendrika {

struct tSessionState;

enum : int32_t {
  kMsgRunNotFound = 746,
  kMsgRunOpen = 702,
  kMsgRunNoProgram = 779,
  kMsgRunStatus = 778,
  kMsgRunTooLong = 544,
  kMsgRunNotText = 541,
  kMsgRunOperands = 542,
};

// Runs the RUN record at pc (job 40, mode, counted-text operands, 0). 1 when
// a command file was opened and the driver must read it, else 0; failures
// set msgno.
int32_t runprogram();

// RUN remembers, for each run context it pushes, the command-file mode of
// the reader it left; the end of what runs in that context gives the mode
// back with the context. Answers and forgets it; 0 for other contexts.
int32_t runcallermode(uint32_t contextlink);
// Whether RUN pushed the context and keeps its caller's mode.
bool runcallerknown(uint32_t contextlink);
// The end of a compiled program that RUN started in a context of its own:
// the context goes and the caller goes on behind its RUN. False (nothing
// done) when the current context is not such a program's.
bool runprogramend();
// RUN INLINE (mode 3) reads a file in the caller's areas in place of the
// caller's input: when the file ends or stops, the caller's reader comes
// back (the file's stream closed). False when no such file is being read.
bool runinlineback();

// RUN UNITS waits for its program in this state. It lies outside the
// command loop's class table (class 0), so each event reaches the waiting
// statement unchanged: Esc ends the wait, any other event polls the program.
constexpr int32_t kResumeRunWait = 63;
// The event that wakes a waiting session to poll its program.
constexpr int32_t kEventWake = 0x3F00;
// Milliseconds between polls.
constexpr int32_t kRunPollMs = 50;
// The I/O status of 778 when the units file could not be read back.
constexpr int32_t kRunNoStatus = 256;
// Re-entry of RUN UNITS on an event: true when the wait has ended (msgno
// 778 with the status byte as iostatus, 30 on Esc), false while the
// program runs.
bool runwaitstep();
// A session that goes while RUN UNITS waits ends the program it waited for
// rather than leave it running unwatched.
void runwaitdrop(tSessionState& s);
// Asks the window layer for a kEventWake to the waiting session after ms
// milliseconds; without it (no window layer) whoever drives the session
// delivers events (headless runs poll the program themselves).
inline void (*runwake)(int32_t ms) = nullptr;

// How external programs start: an argument vector, never a shell. Tests
// replace it; the default spawns the program (waiting when asked) and
// returns its exit code, or -1 when it could not start.
inline int32_t (*runlaunch)(const std::vector<std::string>& argv, bool wait) = nullptr;

}  // namespace vendrika
