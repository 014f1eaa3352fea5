// klvc --repl: a headless session that takes typed statement lines from a
// stream and writes its output lines (error reports included) to another.
#pragma once

#include <cstdio>
#include <string>

namespace vendrika {

// prompt (when not null) is written to out before each line.
bool klvcrepl(std::FILE* in, std::FILE* out, const char* prompt, std::string* error);

}  // namespace vendrika
