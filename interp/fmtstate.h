// Per-session words of the console executors: the choice statement, READ
// of a variable, the formatted item lists and the SELECT options that are
// session state. Part of the session struct (interp/session.h).
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

struct tFmtState {
  // Choice statement: the statement waiting for its reply, and whether its
  // prompt went to the console (a refused reply then beeps instead of
  // prompting again).
  int32_t choicestmt = 0;
  int32_t choiceshown = 0;
};

}  // namespace vendrika
