// klvc --run FILE: runs a program file in a headless session through its
// command loop, and writes every output line (error reports
// included) to a stream.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "interp/headless.h"

namespace vendrika {

// Makes a headless session with the work-area sizes of the loaded
// description's header, as the program's own sessions have them.
bool klvcsession(tHeadless& h);

// False with *error set when the file cannot be read or the session cannot
// be made; the statements' own errors are reported in the output and
// counted in *reported when given. inspect, when given, runs while the
// finished session is still current. With screens the session has a
// console (a screen buffer, nothing drawn) whose visible screen is printed
// whenever the program waits for a key and at the end. With a screenshot
// path the program's screens and charts open on a headless desktop, which
// is written there as PNG at the end.
bool klvcrun(const std::string& path, std::FILE* out, std::string* error,
             const std::function<void()>& inspect = {}, int32_t* reported = nullptr, bool screens = false,
             const std::string& screenshot = {});

// The visible screen of the current console as text: rows with their
// trailing blanks cut (line drawing as Unicode), trailing empty rows left
// out, then a line per highlighted run ("highlighted row R, columns A-B:
// TEXT").
std::string klvcscreen();

}  // namespace vendrika
