// A stand-in command loop for session and start-up tests: it collects typed
// characters in the session's statement line and, on Enter, logs the line
// as "<session id>:<line>". A line "end" or the character '~' ends the
// session's program (resume state 0); everything else waits for more.
#pragma once

#include <string>
#include <vector>

#include "gui/sessions.h"

namespace vendrika::fake {

inline std::vector<std::string> log;
inline std::vector<int32_t> events;  // every event the loop was run on

inline void run(int32_t event) {
  events.push_back(event);
  tSessionState& s = sessionstate();
  int32_t& resume = exprstate().resumestate;
  resume = 1;
  if (event >= 256 && event < 512) {
    char c = char(event - 256);
    if (c == '~') {
      resume = 0;
      return;
    }
    if (s.lineend + 1 < kLineMax) s.linebuf[++s.lineend] = c;
  } else if (event == kEventEnter) {
    std::string line(s.linebuf, size_t(s.lineend + 1));
    s.lineend = -1;
    log.push_back(std::to_string(sessions.current ? sessions.current->id : 0) + ":" + line);
    if (line == "end") resume = 0;
  }
}

inline void install() {
  log.clear();
  events.clear();
  cmdloophooks = tCmdLoopHooks{};
  cmdloophooks.run = run;
  cmdloophooks.resumestate = [] { return curexpr ? exprstate().resumestate : 0; };
  cmdloophooks.reset = [] {
    if (curexpr) exprstate().resumestate = 0;
  };
}

}  // namespace vendrika::fake
