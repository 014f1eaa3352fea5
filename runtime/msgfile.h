// Message files DevMsg.err and GLMMsg.err, read from the working directory.
//
// Lines fall into four sections separated by blocks of comment lines ('*' in
// the first column); the section count runs on from the first file into the
// second:
//   1 developer lines: number, user number, text
//   2 user lines:      number, solution number, box class, heading number, text
//   3 solutions and 4 headings: number, text
// Texts are cut at 80 characters. Each section is indexed by runs of
// consecutive numbers. Problems are reported to Errata.txt.
#pragma once

#include <cstdint>

namespace vendrika {

// Frees any earlier load, then reads both files. 1 on success; 0 after a
// failure (reported to Errata.txt and, when a window exists, in a box).
int errfileload();
// Frees the sections and their indexes.
void errfilefree();

// Lookups; 0 or null when the number is missing. Texts stay valid until the
// next load or free.
const char* errdevtext(int32_t n);
int32_t errdevuser(int32_t n);
const char* errusertext(int32_t u);
int32_t errusersol(int32_t u);
int32_t erruserclass(int32_t u);
int32_t errheadingno(int32_t u);
const char* errsoltext(int32_t s);
const char* errheading(int32_t h);

// Appends one line to the problem report Errata.txt: time, text1, then n1
// when not 0, text2 when given, n2 when not 0.
void erratanote(const char* text1, int32_t n1 = 0, const char* text2 = nullptr, int32_t n2 = 0);

// The first 19 characters of the local time in asctime form
// ("Thu Dec 17 19:12:50"), from the platform clock.
void asctime19(char out[20]);

}  // namespace vendrika
