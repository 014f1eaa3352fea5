// Number, date and picture formatting and the number and date readers.
//
// The numeric format settings are a per-session record; fmtcurrent() is the
// one in use (a session makes its own current with fmtsetcurrent). The
// formatters write into caller buffers whose size they are given; nothing is
// allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrika {

// Format flags.
enum : int32_t {
  FMT_EXPALWAYS = 1,
  FMT_EXPLIMITS = 2,
  FMT_EXPFIT = 4,
  FMT_DOLLAR = 8,
  FMT_PLUSSIGN = 16,
  FMT_TRIMZEROS = 32,
  FMT_POINT = 64,
  FMT_COMMAS = 128,
  FMT_TRAILBLANK = 256,
  FMT_EXPPLUS = 1024,
  FMT_PARENS = 2048,
  FMT_NOPAD = 4096,
  FMT_STARS = 8192,
  FMT_CUTHALF = 16384,
};

struct tNumFormat {
  int32_t width = 0;        // 0: up to 29; negative: left-justified
  int32_t decimals = 0;
  int32_t sigdigits = 13;
  int32_t flags = FMT_COMMAS | FMT_STARS;
  char expletter = 'E';
  int32_t mantdigits = 1;
  int32_t expdigits = 0;
  int32_t explow = -1;
  int32_t exphigh = 6;
  char filldigit = '0';
  char possign = ' ';
  char padchar = ' ';
  int32_t datelayout = 0;
  int32_t zerodisplay = 0;
  int32_t missingnames = 0;
  int32_t commaallow = 3;  // commas only while this is 3
  int32_t dblflag = 0;     // set by rdnumber for d and q exponents
};

tNumFormat* fmtcurrent();
// Makes s the settings in use (null: the process default).
void fmtsetcurrent(tNumFormat* s);

// Buffer size that holds any fmtnumber result.
constexpr size_t FMTNUMMAX = 400;

// The first n (0..30) significant digits of |x|, rounded once from its exact
// binary value (an exact half goes up); digits past the 18th are 0. *exponent is the number of integer digits. Values below
// 1e-256 or above 1e256 give zeros and exponent 0. digits gets n characters
// and a terminator.
void fmtfloat(double x, int n, int* exponent, int* negative, char* digits);
// 10 to the n; HUGE_VAL when n >= 9999 (overflow), 0.0 when n <= -9999.
double powten(int n);
// Cuts the digit string at n, rounding up on digit n with carry, except that
// a 5 that is the string's last digit (of length) is dropped. Returns 1 when
// the carry ran out of the first digit (the string is then 1 and zeros).
int digitround(char* digits, int n, int length);
// sign(x) * floor(|x| + 1e-35 + 0.5).
double roundhalf(double x);
// Formats x by the current settings into buffer (cap bytes with terminator);
// returns the length. Digits are rounded once from the exact value of x, at
// the asked decimals or at the significant digits, whichever cuts first;
// exact halves go away from zero (or are cut with FMT_CUTHALF). A result that
// does not fit cap becomes stars.
int fmtnumber(char* buffer, double x, size_t cap = FMTNUMMAX);

// Status of rdnumber when the value is out of the range of a double.
constexpr int RDOVERFLOW = -1;
// Reads a number from the first n characters of text. Sets the decimals
// setting (fraction digits + 1; 1 with an exponent and no point) and the
// double flag. The value is correctly rounded whatever the length of the
// mantissa or the exponent. *status: 0, the 1-based position of the first
// character left over (from the first non-blank), or RDOVERFLOW.
double rdnumber(const char* text, int n, int* status = nullptr);

// Date values: century * 1000000 + year * 10000 + month * 100 + day. A value
// without a century holds a two-digit year: below 50 it is 20yy, else 19yy.
int32_t datecentury(int32_t date);
// Writes the date in layout 0 MM/DD/YY, 1 MM/DD/CCYY, 2 DD/MM/YY, 3 DD/MM/CCYY;
// returns the length (buffer of at least 11 bytes).
int fmtdate(int32_t date, char* buffer, int layout);
// Reads month, day, year from n characters. *msg: 112 bad month, 113 bad day,
// 114 bad year, else 0; *status the position of characters left over. A year
// written with one or two digits gets its century by the pivot.
int32_t rddate(const char* text, int n, int* status = nullptr, int* msg = nullptr);

// Numeric picture editing (9 Z # * $ + - , . B 0 / CR DB, repeat factors
// c(n)); writes at most cap-1 characters and a terminator; returns the length.
int fmtpicture(double x, const char* picture, char* out, size_t cap = 256);

// The transfer buffer's size: the most fmtfields writes.
constexpr size_t TRANSFERBYTES = 800;
// Character picture editing (X 9 A take a character, ^ skips one, B a blank,
// c(n) repeats); width 0 means 999; at most cap characters are written, no
// terminator. Returns the count written.
int fmtfields(char* out, int width, const char* source, int n, const char* picture, size_t cap = TRANSFERBYTES);

}  // namespace vendrika
