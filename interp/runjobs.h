// The statement interpreter: runs compiled statements from the code area by
// their job codes, re-enters a statement that waited for input, steps
// procedures in the debugging run modes, yields to the window system, and
// traps errors into handler blocks. DO loops, set selections by condition,
// and procedure call and return live here too.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kJobCall = 1,
  kJobBreak = 6,
  kJobExpr = 11,
  kJobDoIf = 16,
  kJobDoUntil = 17,
  kJobDoWhile = 18,
  kJobAskContinue = 20,
  kJobStop = 27,
  kJobClear = 28,
  kJobDo = 29,
  kJobDoEnd = 35,
  kJobAdd = 49,
  kJobEndBlock = 50,
  kJobSelectIfBlock = 52,
  kJobOpenStream = 60,
};

enum : int32_t {
  kMsgUnknownJob = 537,
  kMsgNotAVariable = 137,
  kMsgStreamTarget = 435,
  kMsgNoProcedure = 527,
  kMsgFileLoopSeek = 744,
  kMsgFileLoopText = 745,
  kMsgCallDepth = 543,
};

// The most procedure activations that may be open at once.
constexpr int32_t kMaxCallDepth = 256;

// Runs statements from pc + 1 on until the program at command level ends,
// a statement waits (resumestate set) or an untrapped error is left in msgno.
void runjobs();

void doloopstep();
// The test at the top of a pass of "do while C" / "do until C" (job 17 with
// its word); false when the open block is no such loop.
bool loopwordtest(bool holds, bool until);
void doprocedure(int32_t byname);
void procreturn();
// Whether procedure p has an activation open.
bool procactive(int32_t p);

// The window system's test for waiting paint, activation or mouse messages
// (run mode 4); null uses the platform layer's queue.
inline int32_t (*pendingpaint)() = nullptr;

// Builds a file name in the line buffer from the operand at code index at
// (a counted text, or 0 and an operand descriptor): the default prefix when
// the line is empty, the operand, trailing blanks dropped; "s:" at the
// operand's start drops the prefix. The name stays terminated in the line
// buffer; its length plus 1 goes to the session's name-length word. Returns
// the code index behind the operand.
int32_t getfilename(int32_t at);
// The same from a text of that length: the run-time file prefix (when the
// output line is empty) and the text, trailing blanks cut, "s:" standing
// alone; returns the name's length + 1 (0 with msgno when it does not fit).
int32_t buildfilename(const char* text, int32_t length);

// The full-screen line editor's step (job 21), installed by the
// development tools; null answers "Statement is not available".
inline void (*editorstep)() = nullptr;
// The dialog of a menu library (the text-mode menus install it): true when
// it has ended, false while it waits (resume state 24 or 30).
inline bool (*dialogrun)(const char* name, int32_t selection) = nullptr;
// The MENU statement (job 34) at pc, state 0, or its text view waiting in
// state 33: true when it has ended (pc behind its record), false while it
// waits.
inline bool (*menurun)(int32_t state) = nullptr;
// WRITE MENU (job 36) and SUBSYSTEM (job 51) at pc, which never wait.
inline void (*menujob)(int32_t job) = nullptr;
// SELECT of sets by replies (job 37) at pc, state 0, or with its reply in
// state 16: true when it has ended, false while it waits.
inline bool (*selectrun)(int32_t state) = nullptr;

// Installs the file layer's services as the expression machine's hooks.
void installfilehooks();

}  // namespace vendrika
