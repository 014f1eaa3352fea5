// The CGI request reader and the field scrambler.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vendrika {

// Reads the request of a CGI script: QUERY_STRING for GET, the form body on
// standard input for POST, with the form encoding undone. size is the
// buffer's size. 0, or 1 no REQUEST_METHOD, 2 GET without QUERY_STRING,
// 3 another method, 4 POST of another content type, 5 no or a zero (or
// negative) CONTENT_LENGTH, 6 the body could not be read (or no room).
int cgiread(char* buffer, int32_t* size);
// Where cgiread reads a POST body (standard input unless changed).
void cgisetinput(FILE* in);

// The value of two characters as a pair of hexadecimal digits.
int hexpair(const char* two);

// The scrambled record: 128 bytes and a NUL.
constexpr int SCRAMBLED_SIZE = 129;
// Scrambles a text of at most 127 characters into record; 127, or 0 when
// the text is longer or no key is at hand (the record then holds " ").
int fieldscramble(const char* text, char* record);
// Unscrambles a record into text (room for 128 bytes); the length plus one.
// A record whose length byte is above 127 gives an empty text.
int fieldunscramble(const char* record, char* text);
// n padding characters "0" to "~" and a NUL.
char* randomtext(int n, char* buffer);

}  // namespace vendrika
