// The search database (<name>.dba with its page store <name>.ifs, read
// only), the result database of a ranking run and the link database.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

// The name with its extension replaced (directory and file name kept).
std::string DbFileName(const char* name, const char* ext);

// Copies database a (.dba and .ifs) to b; 0, or -1. Nothing is copied when
// the two .dba names are the same text ignoring case; an existing target fails.
int32_t SearchDbCopy(const char* a, const char* b);

}  // namespace vendrika
