// The statement lexer over the current session's line, and base-37 name
// codes by which names are compared everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "interp/session.h"
#include "runtime/namecode.h"

namespace vendrika {

// Token types.
enum : int32_t {
  TOK_END = 0,
  TOK_ENDCOMMA = -1,
  TOK_SYMBOL = 1,
  TOK_NAME = 2,
  TOK_INTEGER = 3,
  TOK_REAL = 4,
};

// Character codes 1..57 of the lexer.
enum : int32_t {
  CH_PLUS = 37, CH_MINUS, CH_STAR, CH_SLASH, CH_LPAREN, CH_RPAREN, CH_DOLLAR, CH_EQUALS,
  CH_BLANK, CH_COMMA, CH_POINT, CH_APOSTROPHE, CH_QUOTE, CH_COLON, CH_SEMICOLON,
  CH_BACKSLASH, CH_EXCLAIM, CH_PERCENT, CH_LBRACKET, CH_RBRACKET, CH_OTHER,
};

// Code 1..57 of a character.
int32_t lexcode(unsigned char c);

// Puts a text into the current session's line (cut at the line's limit) and
// rewinds the scan. Returns the characters taken.
int32_t setline(std::string_view text);

void gettoken();
int32_t peektoken();

// Largest counted text scantext can produce from a full line, in words.
constexpr int32_t kTextWords = (kLineBufSize + 1 + 3) / 4 + 1;
// Reads a text argument into a counted, word-aligned text (word 0 the
// length). out must hold kTextWords words (or maxwords, when given; a longer
// text is cut to fit).
void scantext(uint32_t* out, int32_t* wordcount, int32_t maxwords = kTextWords);
// Longest text scanstring keeps; longer ones are cut.
constexpr int32_t kStringMax = 200;
// u8 length, bytes, NUL into buffer (kStringMax + 2 bytes). Returns length + 1.
int32_t scanstring(char* buffer);
void expectstring(char* buffer, int32_t equalsonly, char expected);
// Copy a word, folded to lower case, into buffer of cap bytes (NUL included);
// return length + 1. Longer words are read but cut.
int32_t scanword(char* buffer, int32_t cap);
int32_t defsyntaxword(char* buffer, int32_t cap);

int32_t matchword(const char* keyword);
// Counted keyword tables (tKeywordTable) of size bytes. Results are offsets of
// the value bytes from the table's start, 0 for none.
int32_t matchwords(const uint8_t* table, size_t size);
int32_t findtext(const uint8_t* table, size_t size, const char* text, int32_t exact);

// Name codes. stop (when given) receives the index + 1 of the character that
// ended the name, 0 when the name ran to the end of the length.
uint32_t namecodeof(const char* text, int32_t length, int32_t* stop);
// As namecodeof, reporting the stop in the session's scanlength.
uint32_t namecode(const char* text, int32_t length);
// buffer of at least 8 bytes. Returns the characters produced.
int32_t codename(char* buffer, uint32_t code);
int32_t codenumber(uint32_t code);
void casefold(char* text, int32_t count, int32_t mode);

// Name code of a built-in keyword, computed at compile time.
constexpr uint32_t namecodeconst(std::string_view s) { return nameencode(s); }

}  // namespace vendrika
