// The lexer as the compiler core uses it: the statement line, the scan
// position and the last token. Everything the core reads of the lexer goes
// through this one header, so the lexer's own session words can sit
// wherever the session struct puts them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vendrika::scan {

enum : int32_t { kEnd = 0, kEndComma = -1, kSymbol = 1, kName = 2, kInteger = 3, kReal = 4 };

// Character codes of the symbols the core compares.
enum : int32_t {
  cPlus = 37, cMinus = 38, cStar = 39, cSlash = 40, cLParen = 41, cRParen = 42, cEquals = 44,
  cComma = 46, cPoint = 47, cApos = 48, cQuote = 49, cColon = 50, cBackslash = 52,
};

struct tScanState {
  std::string line;  // the statement line
  int32_t lineend = -1;
  int32_t scanpos = 0, tokstart = 0, toktype = 0;
  uint32_t tokvalue = 0;
  double tokreal = 0;
  int32_t namestart = 26;
  int32_t commamode = 3;
};

tScanState& st();
// Makes a line current and resets the scan.
void setline(std::string_view text);

void gettoken();
int32_t peektoken();
// Matches one lower-case keyword at the scan position (word boundary).
int32_t matchword(const char* keyword);
// First record of a counted keyword table matching at the scan position: the
// offset of its value bytes, 0 none.
int32_t matchwords(const uint8_t* table);
uint32_t namecode(const char* text, int32_t len);
// Reads a quoted or bare text argument.
std::string scantext();
// Character code 1..57 of a byte.
int32_t charcode(uint8_t c);
// The text of the last token.
std::string_view toktext();

inline int32_t& scanpos() { return st().scanpos; }
inline int32_t tokstart() { return st().tokstart; }
inline int32_t toktype() { return st().toktype; }
inline uint32_t tokvalue() { return st().tokvalue; }
inline double tokreal() { return st().tokreal; }
inline bool issym(int32_t c) { return st().toktype == kSymbol && int32_t(st().tokvalue) == c; }
inline bool atend() { return st().toktype <= 0; }

}  // namespace vendrika::scan
