// The stop-word lexicon the ranking reads (lexicon.ifs), made from a text
// list of words.
#pragma once

#include <cstddef>
#include <string>

namespace vendrika {

// Writes the lexicon out (keyed file 1: the words, no data part) from the
// list at listpath: one word a line, lower-case letters a-z, blank lines
// and lines starting with # skipped. 0, or 1 with error set (the old
// lexicon is then left as it was). count gets the number of words.
int LexiconWrite(const std::string& listpath, const std::string& out, std::string& error, size_t* count);
// The command: writes out (lexicon.ifs when null) and says how many words
// it holds; the exit status.
int LexiconMain(const char* listpath, const char* out);

}  // namespace vendrika
