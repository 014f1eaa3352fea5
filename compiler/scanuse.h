// The lexer as the compiler core uses it: the statement line, the scan
// position and the last token. Everything the core reads of the lexer goes
// through this one header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/lexer.h"
#include "interp/session.h"

namespace vendrika::scan {

enum : int32_t {
  kEnd = TOK_END, kEndComma = TOK_ENDCOMMA, kSymbol = TOK_SYMBOL, kName = TOK_NAME,
  kInteger = TOK_INTEGER, kReal = TOK_REAL,
};

// Character codes of the symbols the core compares.
enum : int32_t {
  cPlus = CH_PLUS, cMinus = CH_MINUS, cStar = CH_STAR, cSlash = CH_SLASH, cLParen = CH_LPAREN,
  cRParen = CH_RPAREN, cEquals = CH_EQUALS, cComma = CH_COMMA, cPoint = CH_POINT,
  cApos = CH_APOSTROPHE, cQuote = CH_QUOTE, cColon = CH_COLON, cBackslash = CH_BACKSLASH,
};

// setline, gettoken, peektoken, matchword and namecode are the lexer's own.
// A counted keyword table of size bytes; null matches nothing.
inline int32_t matchin(const uint8_t* table, size_t size) {
  return table && size > 0 ? vendrika::matchwords(table, size) : 0;
}
// Reads a quoted or bare text argument.
std::string scantext();
// The character at index i of the line, 0 outside it.
inline char charat(int32_t i) { return i >= 0 && i <= sessionstate().lineend ? sessionstate().linebuf[i] : 0; }
// The text of the last token.
inline std::string_view toktext() {
  int32_t a = sessionstate().tokstart, b = sessionstate().scanpos;
  if (a < 0 || b <= a || b > sessionstate().lineend + 1) return {};
  return std::string_view(sessionstate().linebuf + a, size_t(b - a));
}

inline int32_t& scanpos() { return sessionstate().scanpos; }
inline int32_t tokstart() { return sessionstate().tokstart; }
inline int32_t toktype() { return sessionstate().toktype; }
inline uint32_t tokvalue() { return sessionstate().tokvalue; }
inline double tokreal() { return sessionstate().tokreal; }
inline bool issym(int32_t c) { return sessionstate().toktype == kSymbol && int32_t(sessionstate().tokvalue) == c; }
inline bool atend() { return sessionstate().toktype <= 0; }

}  // namespace vendrika::scan
