// A session without a window: its interpreter words, and events fed to its
// command loop the way the sessions layer delivers them. klvc and the tests
// drive programs through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "compiler/compstate.h"
#include "compiler/modarea.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"

namespace vendrika {

struct tHeadless {
  tWorkState work;
  tSessionState* session = nullptr;
  tCompState comp;
  tExprState expr;
  tModuleState modules;
  bool ok = false;
};

// Makes the session, makes it current and starts its command loop, which
// then waits for the first statement line. False when memory runs out.
bool headlesscreate(tHeadless& h, int32_t dictwords = 16384, int32_t codewords = 16384,
                    int32_t datawords = 65536);
void headlessfree(tHeadless& h);
void headlesscurrent(tHeadless& h);
// Delivers one event (and the follow-up events it makes); the resume state.
int32_t headlessevent(int32_t event);
// Types each character of the text, then Enter.
int32_t headlesstype(const std::string& text);
// While a RUN UNITS waits for its program or a timed WRITE pause for its
// time: waits on the real clock and delivers the events that poll them,
// until the statement goes on.
void headlessawait();
// Reads the statement file (comment lines, blank lines, continuation lines
// and key scripts as a program file has them) through the command loop until
// it ends and the session waits at the console again. False when the file
// cannot be opened.
bool headlessrunfile(const std::string& path);
// Reads lines from the stream and types each into the session until the
// stream ends; prompt (when not null) is written before each line.
void headlessrepl(std::FILE* in, std::FILE* promptto, const char* prompt);

}  // namespace vendrika
