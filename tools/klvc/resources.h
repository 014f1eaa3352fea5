// klvc --resources FILE: the module area of a program's main segment, read
// back: its directory and each resource decoded (data-type values, look
// settings by name, dataset members and property records, screens with
// their window fields and each control's fields by the names of its type's
// properties).
#pragma once

#include <cstdio>
#include <string>

namespace vendrika {

// FILE is a segment file (.kzb) or program text, which is first compiled
// headless into a temporary segment file. False with a reason on failure.
bool klvcresources(const std::string& file, std::FILE* out, std::string* error);

// Prints the resources of module level 0 of the current session.
void printresources(std::FILE* out);

}  // namespace vendrika
