// Trace output: lines for whoever debugs the run time. Nothing is written
// unless tracing is switched on, either by traceenable or by the environment
// variable VENDRIKA_TRACE at the first trace call (a file name, or "-" or an
// empty value for standard error).
#pragma once

#include <string>

namespace vendrika {

// Switches tracing on into file (appended; "" or "-": standard error) or off.
void traceenable(bool on, const std::string& file = "");
bool traceison();
// Writes text as one line (a line end is added) when tracing is on.
void traceline(const std::string& text);

}  // namespace vendrika
