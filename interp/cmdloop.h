// The command loop of a session and the read-compile-run driver: every input
// event goes to the reader the session waits in (statement splitter, line
// reader, line editor or a waiting statement); complete statements are
// recognised, compiled and, when typed at command level, run at once.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kResumeNextLine = 5,     // waiting for the next statement line
  kResumeKey = 28,         // waiting for a key between statements of a command file
  kResumeReport = 32,      // the error report waits for a key
  kErrNotStatement = 3,
  kErrInsideProc = 288,
  kErrChoiceOutside = 289,
  kErrNothingOpen = 290,
  kErrNoBlock = 291,
  kErrPartInDo = 292,
  kErrTextBehind = 293,
  kErrCodeAreaFull = 563,
};

// The class of a resume state (0 for states outside 1 to 62).
int32_t cmdclass(int32_t resumestate);

// Starts the line-editor prompt of the class-9 wait state rs (13, 22, 50 to
// 58; the last in a framed window) as the loop does when the driver leaves
// one; the next events edit the line.
void cmdprompt(int32_t rs);

// Runs the current session's command loop on its event word.
void cmdloop();
void rundriver();

// Connects the sessions layer to this command loop.
void cmdloopinstall();

}  // namespace vendrika
