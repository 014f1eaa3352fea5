// klvc --run FILE: runs a program file in a headless session through its
// command loop, and writes every output line (error reports
// included) to a stream.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace vendrika {

// False with *error set when the file cannot be read or the session cannot
// be made; the statements' own errors are reported in the output. inspect,
// when given, runs while the finished session is still current.
bool klvcrun(const std::string& path, std::FILE* out, std::string* error,
             const std::function<void()>& inspect = {});

}  // namespace vendrika
