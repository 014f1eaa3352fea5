// klvc --write-program: a segment file's main program written as program
// text, headless, so a person can read it.
#pragma once

#include <string>

namespace vendrika {

// Loads the main segment of the file as start-up does and writes its
// program with writeprogram. False with a reason when the file cannot be
// loaded or the text cannot be written whole.
bool klvcwriteprogram(const std::string& kzb, const std::string& out, std::string* error);

}  // namespace vendrika
