#include "runtime/format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <cstring>
#include <string>

namespace vendrika {
namespace {

std::string fmt(double x, tNumFormat f) {
  fmtsetcurrent(&f);
  char buf[FMTNUMMAX];
  int n = fmtnumber(buf, x);
  fmtsetcurrent(nullptr);
  EXPECT_EQ(n, int(std::string(buf).size()));
  return buf;
}

tNumFormat F(int width, int dec, int flags) {
  tNumFormat f;
  f.width = width;
  f.decimals = dec;
  f.flags = flags;
  return f;
}

TEST(Format, FixedForm) {
  tNumFormat neg = F(-8, 1, 0);
  tNumFormat pad = F(8, 2, 0);
  pad.padchar = '0';
  tNumFormat plus = F(0, 0, FMT_PLUSSIGN);
  plus.possign = '+';
  tNumFormat nocomma = F(0, 2, FMT_COMMAS);
  nocomma.commaallow = 200;
  struct {
    double x;
    tNumFormat f;
    const char* want;
  } cases[] = {
      {1234567.891, F(0, 2, FMT_COMMAS), "1,234,567.89"},
      {1234567.891, F(8, 2, FMT_COMMAS | FMT_STARS), "********"},
      {1234567.891, nocomma, "1234567.89"},
      {0.5, F(0, 0, 0), "1"},
      {0.5, F(0, 0, FMT_CUTHALF), "0"},
      {2.5, F(0, 0, 0), "3"},
      {0.125, F(0, 2, FMT_CUTHALF), "0.12"},
      {0.126, F(0, 2, FMT_CUTHALF), "0.13"},
      {0.006, F(0, 2, 0), "0.01"},
      {0.004, F(0, 2, 0), "0.00"},
      {0.0004, F(0, 2, 0), "0.00"},
      {9.996, F(0, 2, 0), "10.00"},
      {-3.14159, F(0, 3, 0), "-3.142"},
      {-3.5, F(0, 1, FMT_PARENS), "(3.5)"},
      {3.5, F(0, 1, FMT_DOLLAR), "$3.5"},
      {-3.5, F(0, 1, FMT_DOLLAR), "$-3.5"},
      {42, plus, "+42"},
      {42, F(0, 0, FMT_POINT), "42."},
      {42, F(0, 0, FMT_TRAILBLANK), "42 "},
      {1.5, F(8, 2, 0), "    1.50"},
      {1.5, pad, "00001.50"},
      {1.5, neg, "1.5     "},
      {1.5, F(8, 2, FMT_NOPAD), "1.50"},
      {1.25, F(0, 0, FMT_TRIMZEROS), "1.25"},
      {1.5, F(0, 3, FMT_TRIMZEROS), "1.500"},
      {2, F(0, 0, FMT_TRIMZEROS), "2"},
      {2, F(0, 0, FMT_TRIMZEROS | FMT_POINT), "2."},
      {0, F(0, 2, 0), "0.00"},
      {1000, F(0, 0, FMT_COMMAS), "1,000"},
      {999, F(0, 0, FMT_COMMAS), "999"},
  };
  for (auto& c : cases) EXPECT_EQ(fmt(c.x, c.f), c.want) << c.x << " flags " << c.f.flags;
}

TEST(Format, ExponentForm) {
  tNumFormat ed = F(12, 0, FMT_EXPALWAYS);
  ed.expdigits = 3;
  struct {
    double x;
    tNumFormat f;
    const char* want;
  } cases[] = {
      {12345.678, F(10, 0, FMT_EXPALWAYS), " 1.23457E4"},
      {12345.678, F(10, 0, FMT_EXPALWAYS | FMT_EXPPLUS), " 1.2346E+4"},
      {0.00012, F(10, 0, FMT_EXPALWAYS), "1.20000E-4"},
      {0.00012, ed, "1.20000E-004"},
      {1234.5, ed, "1.23450E 003"},
      {0, F(8, 0, FMT_EXPALWAYS), " 0.000E0"},
      {9.9999999, F(6, 0, FMT_EXPALWAYS), " 1.0E1"},
      // The limits choose: 7 integer digits lie outside the default range.
      {1234567, F(0, 0, FMT_EXPLIMITS), "1.234567000000E6"},
      {123456, F(0, 0, FMT_EXPLIMITS), "123456"},
      // Width too small for the fixed form with FMT_EXPFIT.
      {123456789, F(8, 0, FMT_EXPFIT), " 1.235E8"},
      // Trimming zeros in exponent form down to the decimals setting.
      {1234567, F(0, 1, FMT_EXPLIMITS | FMT_TRIMZEROS), "1.234567E6"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(fmt(c.x, c.f), c.want) << c.x;
  }
}

TEST(Format, HugeValuesStayInTheBuffer) {
  // 1e250 in fixed form has 251 integer digits: stars at the default width,
  // and a small caller buffer is never overrun.
  EXPECT_EQ(fmt(1e250, F(0, 0, FMT_COMMAS | FMT_STARS)), std::string(29, '*'));
  // Beyond 1e256 the digits are not made: an overflow, never a 0.
  for (double x : {1e300, -1e300, HUGE_VAL, std::nan("")}) EXPECT_EQ(fmt(x, F(6, 2, 0)), "******") << x;
  EXPECT_EQ(fmt(1e257, F(0, 2, 0)), std::string(29, '*'));
  std::string big = fmt(1e250, F(0, 0, 0));
  EXPECT_EQ(big.size(), 251u);
  EXPECT_EQ(big.substr(0, 4), "1000");
  tNumFormat f = F(0, 50, 0);
  fmtsetcurrent(&f);
  char small[12];
  std::memset(small, 'q', sizeof small);
  int n = fmtnumber(small, 1e250, 10);
  fmtsetcurrent(nullptr);
  EXPECT_EQ(n, 9);
  EXPECT_EQ(std::string(small), "*********");
  EXPECT_EQ(small[10], 'q');
}

TEST(Format, FloatDigitsAndRounding) {
  char d[40];
  int e, neg;
  fmtfloat(0.05, 4, &e, &neg, d);
  EXPECT_STREQ(d, "5000");
  EXPECT_EQ(e, -1);
  fmtfloat(-999.96, 4, &e, &neg, d);
  EXPECT_STREQ(d, "1000");
  EXPECT_EQ(e, 4);
  EXPECT_EQ(neg, 1);
  fmtfloat(1e300, 3, &e, &neg, d);
  EXPECT_STREQ(d, "000");
  EXPECT_EQ(e, 0);
  fmtfloat(1.0 / 3, 25, &e, &neg, d);
  EXPECT_STREQ(d, "3333333333333333150000000");  // past the 18th digit: zeros

  char s[8] = "12345";
  EXPECT_EQ(digitround(s, 4, 5), 0);  // a final 5 is dropped
  EXPECT_STREQ(s, "1234");
  char t[8] = "99950";
  EXPECT_EQ(digitround(t, 3, 5), 1);
  EXPECT_STREQ(t, "1000");

  EXPECT_EQ(powten(0), 1.0);
  EXPECT_DOUBLE_EQ(powten(-2), 0.01);
  EXPECT_EQ(powten(22), 1e22);
  EXPECT_TRUE(std::isinf(powten(10000)));
  EXPECT_EQ(powten(-10000), 0.0);
  EXPECT_EQ(roundhalf(2.5), 3.0);
  EXPECT_EQ(roundhalf(-2.5), -3.0);
  EXPECT_EQ(roundhalf(-2.4), -2.0);
}

TEST(Format, ReadNumbers) {
  struct {
    const char* text;
    double value;
    int status, decimals, dbl;
  } cases[] = {
      {"1.5e3", 1500, 0, 2, 0},  {"12x", 12, 3, 0, 0},       {"  -0.25", -0.25, 0, 3, 0},
      {"7D2", 700, 0, 1, 1},     {"1e-300", 1e-300, 0, 1, 0}, {"0.001e-320", 1e-323, 0, 4, 0},
      {"", 0, 0, 0, 0},          {"   ", 0, 0, 0, 0},        {"+3.", 3, 0, 1, 0},
      {"5e", 5, 2, 0, 0},        {"1.5  ", 1.5, 0, 2, 0},    {"2 3", 2, 2, 0, 0},
  };
  for (auto& c : cases) {
    int status = 99;
    double v = rdnumber(c.text, int(std::strlen(c.text)), &status);
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(fmtcurrent()->decimals, c.decimals) << c.text;
    EXPECT_EQ(fmtcurrent()->dblflag, c.dbl) << c.text;
  }
  // Reading stops at n.
  int status;
  EXPECT_EQ(rdnumber("12345", 3, &status), 123);
  EXPECT_EQ(rdnumber("1e5", 2, &status), 1);
  EXPECT_EQ(status, 2);
  // Out of range is reported, not read as 0.
  double v = rdnumber("1e9999", 6, &status);
  EXPECT_TRUE(std::isinf(v));
  EXPECT_EQ(status, RDOVERFLOW);
  v = rdnumber("-9e400", 6, &status);
  EXPECT_TRUE(std::isinf(v) && v < 0);
  EXPECT_EQ(status, RDOVERFLOW);
  fmtcurrent()->decimals = 0;
}

TEST(Format, LongMantissasAndExponentsReadLikeStrtod) {
  // Each text against the C library's correctly rounded reading.
  std::string ones(400, '1');
  std::string halfway = "9007199254740993" + std::string(700, '0');           // 2^53 + 1: a tie
  std::string justabove = "9007199254740993" + std::string(700, '0') + "1";  // past the tie
  std::string tiny = "0." + std::string(330, '0') + "4940656458412465441765687928682213723651";
  std::string manyzeros = std::string(500, '0') + "12.5";
  std::string longfrac = "0." + std::string(1000, '3');
  std::string cases[] = {
      ones,                 ones + "e-300",        ones + ".5e-500",     "1" + std::string(308, '0'),
      "1" + std::string(309, '0'), "17976931348623158" + std::string(292, '0'), halfway,
      justabove,            tiny,                  manyzeros,            longfrac,
      "123456789012345678901234567890", "2.2250738585072011e-308", "4.9406564584124654e-324",
      "2.4703282292062328e-324", "2.4703282292062327e-324", "1e-400", "0.1e310", "1e+308",
      "7.7e0000000000000000000000000000001", "1e-00000000000000000000000000000000000000005",
      "0." + std::string(400, '0') + "1e400", "-" + ones + "e-10",
  };
  for (const std::string& c : cases) {
    int status = 99;
    double got = rdnumber(c.c_str(), int(c.size()), &status);
    double want = std::strtod(c.c_str(), nullptr);
    EXPECT_EQ(got, want) << c.substr(0, 60) << "... (" << c.size() << " characters)";
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << c.substr(0, 60);
    EXPECT_EQ(status, std::isinf(want) ? RDOVERFLOW : 0) << c.substr(0, 60);
  }
  // Short texts too (the exact fast path and its edges), from a fixed seed.
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int i = 0; i < 4000; ++i) {
    std::string t;
    int digits = 1 + int(next() % 20);
    for (int k = 0; k < digits; ++k) t += char('0' + next() % 10);
    if (next() % 2) t.insert(size_t(next() % uint32_t(t.size() + 1)), ".");
    t += "e" + std::to_string(int(next() % 80) - 40);
    int status = 99;
    EXPECT_EQ(rdnumber(t.c_str(), int(t.size()), &status), std::strtod(t.c_str(), nullptr)) << t;
    EXPECT_EQ(status, 0) << t;
  }
  // The letters the C library does not know read the same way.
  std::string d = ones + "D-398";
  EXPECT_EQ(rdnumber(d.c_str(), int(d.size())), std::strtod((ones + "e-398").c_str(), nullptr));
  EXPECT_EQ(fmtcurrent()->dblflag, 1);
  fmtcurrent()->decimals = 0;
  fmtcurrent()->dblflag = 0;
}

// x rounded to dec places half away from zero, worked on the exact decimal
// expansion of the double (which a fixed text of 1100 places holds).
std::string exactround(double x, int dec) {
  static char b[1500];
  auto r = std::to_chars(b, b + sizeof b, std::fabs(x), std::chars_format::fixed, 1100);
  std::string t(b, r.ptr);
  size_t point = t.find('.');
  std::string digits = t.substr(0, point) + t.substr(point + 1, size_t(dec));
  bool up = t[point + 1 + size_t(dec)] >= '5';
  if (up) {
    int i = int(digits.size()) - 1;
    while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
    if (i < 0) digits.insert(0, "1");
    else ++digits[size_t(i)];
  }
  std::string out = digits.substr(0, digits.size() - size_t(dec));
  if (dec > 0) out += "." + digits.substr(digits.size() - size_t(dec));
  return (x < 0 ? "-" : "") + out;
}

TEST(Format, RoundsOnceFromTheExactValue) {
  // Near a half: the double itself, the one below and the one above, each
  // against its exact decimal expansion (ties go away from zero).
  struct {
    double x;
    int dec;
  } halves[] = {
      {101.605, 2}, {101.60499999999999, 2}, {0.125, 2}, {0.375, 2}, {2.5, 0},   {1.005, 2},
      {0.15, 1},    {2.675, 2},              {1.45, 1},  {-8.345, 2}, {1e11 + 0.5, 0}, {123456789.5, 0},
      {0.5, 0},     {9.995, 2},              {99.5, 0},  {1234567.8949999999, 3}, {0.000125, 5}, {5e-5, 4},
  };
  for (auto& c : halves) {
    for (double x : {std::nextafter(c.x, -1e300), c.x, std::nextafter(c.x, 1e300)}) {
      EXPECT_EQ(fmt(x, F(0, c.dec, 0)), exactround(x, c.dec)) << std::setprecision(20) << x << " to " << c.dec;
    }
  }
  // And values from a fixed seed: a few digits, any place, any decimals
  // that stay within the 13 significant digits.
  uint32_t seed = 11;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int i = 0; i < 3000; ++i) {
    double x = double(next() % 10000000) / std::pow(10.0, double(next() % 9)) + double(next() % 1000);
    if (next() % 2) x = -x;
    int dec = int(next() % 7);
    EXPECT_EQ(fmt(x, F(0, dec, 0)), exactround(x, dec)) << std::setprecision(20) << x << " to " << dec;
  }
  // The case that once printed 101.61.
  EXPECT_EQ(fmt(101.60499999999999, F(0, 2, 0)), "101.60");
  EXPECT_EQ(fmt(-2.5, F(0, 0, 0)), "-3");
  // The cut-half rule now speaks of exact halves only.
  EXPECT_EQ(fmt(0.125, F(0, 2, FMT_CUTHALF)), "0.12");
  EXPECT_EQ(fmt(std::nextafter(0.125, 1.0), F(0, 2, FMT_CUTHALF)), "0.13");
  EXPECT_EQ(fmt(2.5, F(0, 0, FMT_CUTHALF)), "2");
  // Significant digits and the exponent form round once as well: 0.15 is
  // below its half, and 2^-1074 keeps its digits.
  EXPECT_EQ(fmt(0.15, F(10, 0, FMT_EXPALWAYS)), "1.50000E-1");
  EXPECT_EQ(fmt(1.25, F(6, 0, FMT_EXPALWAYS)), " 1.3E0");
  EXPECT_EQ(fmt(1.2499999999999998, F(6, 0, FMT_EXPALWAYS)), " 1.2E0");
  char d[40];
  int e, neg;
  fmtfloat(0.15, 1, &e, &neg, d);
  EXPECT_STREQ(d, "1");
  fmtfloat(0.25, 1, &e, &neg, d);
  EXPECT_STREQ(d, "3");
  EXPECT_EQ(e, 0);
  fmtfloat(25, 1, &e, &neg, d);
  EXPECT_STREQ(d, "3");
  EXPECT_EQ(e, 2);
  fmtfloat(9.5, 1, &e, &neg, d);
  EXPECT_STREQ(d, "1");
  EXPECT_EQ(e, 2);
  fmtfloat(2.5e21, 1, &e, &neg, d);
  EXPECT_STREQ(d, "3");
  EXPECT_EQ(e, 22);
  fmtfloat(9.4999999999999996e-5, 1, &e, &neg, d);  // just below a half
  EXPECT_STREQ(d, "9");
  EXPECT_EQ(e, -4);
}

TEST(Format, FixedFormAlikeOnEitherPath) {
  // A fixed number well inside its significant digits is made from its text
  // rounded at the decimals alone; one whose digits reach the significant
  // digits goes through them. Where both make it, the text is the same, with
  // every decoration around it.
  const int flagsets[] = {0,
                          FMT_COMMAS,
                          FMT_COMMAS | FMT_DOLLAR | FMT_PARENS,
                          FMT_PLUSSIGN | FMT_TRAILBLANK,
                          FMT_POINT,
                          FMT_COMMAS | FMT_STARS,
                          FMT_NOPAD | FMT_COMMAS,
                          FMT_CUTHALF};
  const int widths[] = {0, 14, -14, 6};
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  int compared = 0;
  for (int i = 0; i < 4000; ++i) {
    double x = double(next() % 100000000) / std::pow(10.0, double(next() % 12));
    if (next() % 3 == 0) x = -x;
    if (i % 50 == 0) x = 0.5 * double(next() % 1000);  // exact halves too
    const int dec = int(next() % 5);
    char t[64];
    auto r = std::to_chars(t, t + sizeof t, std::fabs(x), std::chars_format::fixed, dec);
    int intdigits = int((dec > 0 ? std::strchr(t, '.') : r.ptr) - t);
    if (intdigits == 1 && t[0] == '0') intdigits = 0;
    // With one significant digit to spare the digits decide; the place of
    // the first digit must not move when they are rounded.
    const int sig = intdigits + dec + 1;
    char dg[40];
    int e = 0, neg = 0;
    fmtfloat(x, sig, &e, &neg, dg);
    if (intdigits ? e != intdigits : e > 0) continue;
    tNumFormat f = F(widths[next() % 4], dec, flagsets[next() % 8]);
    f.sigdigits = sig;
    const std::string bydigits = fmt(x, f);
    f.sigdigits = 30;
    EXPECT_EQ(fmt(x, f), bydigits) << std::setprecision(20) << x << " to " << dec << " flags " << f.flags
                                   << " width " << f.width;
    ++compared;
  }
  EXPECT_GT(compared, 3000);
}

TEST(Format, NumbersWiderThanTheirFieldAreStars) {
  struct {
    double x;
    tNumFormat f;
    const char* want;
  } cases[] = {
      {12345678, F(8, 0, FMT_COMMAS | FMT_STARS), "********"},
      {1234567, F(9, 0, FMT_COMMAS | FMT_STARS), "1,234,567"},
      {-1234567, F(9, 0, FMT_COMMAS | FMT_STARS), "*********"},
      {-1234567, F(-9, 0, FMT_STARS), "-1234567 "},
      {99.995, F(5, 2, FMT_STARS), "*****"},  // rounds up to 100.00
      {99.994, F(5, 2, FMT_STARS), "99.99"},
      {12345678, F(4, 0, 0), "12345678"},  // without the flag the field widens
  };
  for (auto& c : cases) EXPECT_EQ(fmt(c.x, c.f), c.want) << c.x << " width " << c.f.width;
}

TEST(Format, Dates) {
  struct {
    int32_t date;
    int layout;
    const char* want;
  } out[] = {
      {20070315, 1, "03/15/2007"}, {20070315, 0, "03/15/07"},   {20070315, 2, "15/03/07"},
      {70315, 3, "15/03/2007"},    {990101, 1, "01/01/1999"},   {490101, 1, "01/01/2049"},
      {19500101, 3, "01/01/1950"},
  };
  char buf[16];
  for (auto& c : out) {
    EXPECT_EQ(fmtdate(c.date, buf, c.layout), int(std::strlen(c.want)));
    EXPECT_STREQ(buf, c.want) << c.date;
  }
  struct {
    const char* text;
    int32_t value;
    int status, msg;
  } in[] = {
      {"3/15/07", 20070315, 0, 0},  {"3-15-2007", 20070315, 0, 0}, {"12/31/99", 19991231, 0, 0},
      {" 1/2/49", 20490102, 0, 0},  {"13/1/07", 0, 0, 112},       {"1/32/07", 0, 0, 113},
      {"1/1/-7", 0, 0, 114},        {"1/1/07x", 20070101, 7, 0},  {"1/1/0007", 70101, 0, 0},
      // Parts too long for an i32 are refused, never read wrapped round.
      {"4294967297/1/1", 0, 0, 112}, {"1/4294967297/1", 0, 0, 113}, {"1/1/4294967297", 0, 0, 114},
      {"1/1/4294969297", 0, 0, 114}, {"-4294967295/1/1", 0, 0, 112}, {"99999999999999999999/1/1", 0, 0, 112},
  };
  for (auto& c : in) {
    int status = -5, msg = -5;
    EXPECT_EQ(rddate(c.text, int(std::strlen(c.text)), &status, &msg), c.value) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(msg, c.msg) << c.text;
  }
}

TEST(Format, NumericPictures) {
  struct {
    double x;
    const char* pic;
    const char* want;
  } cases[] = {
      {12.345, "999.99", "012.34"},
      {-5, "ZZZ9.99-", "   5.00-"},
      {5, "ZZZ9.99-", "   5.00 "},
      {1234.5, "$$,$$9.99", "$1,234.50"},
      {7.25, "$$,$$9.99", "    $7.25"},
      {-7, "999CR", "007CR"},
      {7, "999CR", "007  "},
      {-7, "999db", "007db"},
      {42, "9(5)", "00042"},
      {42, "***9", "**42"},
      {1234, "*,***", "1,234"},
      {5, "*,***", "****5"},
      {-42, "--9", "-42"},
      {-4, "--9", " -4"},
      {4, "+999", "+004"},
      {-4, "+999", "-004"},
      {-4, "-999", "-004"},
      {4, "-999", " 004"},
      {0, "ZZZ.ZZ", "      "},
      {0.5, "ZZZ.ZZ", "   .50"},
      {0.05, "ZZZ.ZZ", "   .05"},
      {12, "99B99", "00 12"},
      {123456, "99/99/99", "12/34/56"},
      {123456, "999", "456"},  // digits beyond the positions are lost from the left
      {4, "$999", "$004"},
  };
  char out[64];
  for (auto& c : cases) {
    int n = fmtpicture(c.x, c.pic, out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.x << " " << c.pic;
    EXPECT_EQ(n, int(std::strlen(c.want)));
  }
  // A small buffer is never overrun.
  char tiny[4];
  EXPECT_EQ(fmtpicture(12345, "9(9)", tiny, sizeof tiny), 3);
  EXPECT_STREQ(tiny, "000");
}

TEST(Format, CharacterPictures) {
  struct {
    const char* src;
    const char* pic;
    int width;
    const char* want;
  } cases[] = {
      {"ABCDEF", "XX-XX", 0, "AB-CD"}, {"ABCDEF", "X^X", 0, "AC"},   {"AB", "XXXX", 0, "AB  "},
      {"ABCDEF", "X(3)BX", 0, "ABC D"}, {"ABCDEF", "XXXXXX", 4, "ABCD"},
  };
  char out[16];
  for (auto& c : cases) {
    int n = fmtfields(out, c.width, c.src, int(std::strlen(c.src)), c.pic, sizeof out);
    EXPECT_EQ(std::string(out, size_t(n)), c.want) << c.pic;
  }
  // Width 0 allows 999, but the transfer buffer holds 800.
  static char big[TRANSFERBYTES + 16];
  std::memset(big, 'q', sizeof big);
  EXPECT_EQ(fmtfields(big, 0, "x", 1, "B(999)"), int(TRANSFERBYTES));
  EXPECT_EQ(big[TRANSFERBYTES], 'q');
}

}  // namespace
}  // namespace vendrika
