/*
 * Checks the string routines: character tables, the scratch ring, searching, building, copying,
 * number reading and clock texts. New strings are placed in one shared ring of 8192 bytes, so a
 * result lasts only until the ring comes round to it again. The tests set the ring's offset
 * themselves to reach its end on purpose. Search positions count from 1, which leaves 0 for not
 * found.
 */
#include "runtime/rtstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"

namespace vendrika {
namespace {

TEST(CharTables, ClassesAndCodes) {
  // The tables have to be filled before they are read.
  initchartables();
  // What a code means depends on the character: a capital gives its small letter, a small letter
  // its place in the alphabet, and a digit its value. Byte 200, outside ASCII, has 0 in both
  // tables.
  struct {
    unsigned char c;
    int cls, code;
  } cases[] = {
      {' ', 96, 45}, {'\t', 64, 0}, {'_', 8, 0},  {'@', 0, 0},   {'Z', 11, 'z'}, {'a', 13, 1},
      {'z', 13, 26}, {'9', 24, 9},  {'%', 32, 54}, {'+', 32, 37}, {']', 32, 56},  {200, 0, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(charclass[c.c], c.cls) << int(c.c);
    EXPECT_EQ(charcode[c.c], c.code) << int(c.c);
  }
}

TEST(ScratchRing, WrapsWholeBlocks) {
  scratchsetoffset(8000);
  // The ring's start is not exposed, so it is worked out from a block known to lie at 8000.
  char* base = scratchalloc(0) - 8000;  // takes one byte at 8000
  scratchsetoffset(8000);
  // 191 characters and a terminator take 192 bytes, exactly what is left after 8000, so the block
  // stays at the end.
  char* p = scratchalloc(191);
  EXPECT_EQ(p, base + 8000);
  EXPECT_EQ(scratchoffset(), 8192u);
  scratchsetoffset(8000);
  // 201 bytes do not fit into the remaining 192. A block is never split, so it starts again at the
  // beginning and the end stays unused.
  p = scratchalloc(200);
  EXPECT_EQ(p, base);
  EXPECT_EQ(scratchoffset(), 201u);
  scratchsetoffset(17);
  // With its terminator this block fills the whole ring, so it can only start at the beginning.
  // One character more can never fit.
  EXPECT_EQ(scratchalloc(8191), base);
  EXPECT_EQ(scratchalloc(8192), nullptr);
  EXPECT_EQ(scratchalloc(-1), nullptr);
}

TEST(Strings, SearchFindsEveryOccurrence) {
  // Matches may overlap: "aba" stands in "abababa" at 1, 3 and 5, so the last one is 5. An empty
  // search text is never found.
  struct {
    const char *s, *t;
    int first, last;
  } cases[] = {
      {"aaab", "aab", 2, 2},  // a naive restart after a failed match misses this one
      {"xaab", "aab", 2, 2},     {"ab", "abc", 0, 0},   {"abcabc", "bc", 2, 5},
      {"abababa", "aba", 1, 5},  {"abc", "", 0, 0},     {"", "a", 0, 0},
      {"aaaa", "aa", 1, 3},      {"xyz", "z", 3, 3},    {"abc", "abc", 1, 1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(strindex(c.s, c.t), c.first) << c.s << " / " << c.t;
    EXPECT_EQ(strrindex(c.s, c.t), c.last) << c.s << " / " << c.t;
  }
}

TEST(Strings, NewStringsInTheRing) {
  struct {
    // Copies are kept, since a pointer into the ring could be overwritten by later calls.
    std::string got, want;
  } cases[] = {
      {strsubstr("abcdef", 3, 2), "cd"},  {strsubstr("abc", 2, 10), "bc"},  {strsubstr("abc", 5, 2), ""},
      {strsubstr("abc", -1, 2), "ab"},    {strsubstr("abc", 1, -4), ""},    {strltrim(" \t x y "), "x y "},
      {strrtrim(" x y \r\n"), " x y"},    {strrtrim("   "), ""},           {strtrimboth("  q  "), "q"},
      {strlower("AbC1_Z"), "abc1_z"},     {strupper("aBc1_z\xe9"), "ABC1_Z\xe9"},
      {strchar(-65), "A"},                {strchar(321), "A"},              {strconcat("ab", "cd"), "abcd"},
      {strconcat(nullptr, "cd"), "cd"},   {strconcat("ab", nullptr), "ab"},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.want);
  // One null operand counts as empty, but two nulls give null and not an empty string.
  EXPECT_EQ(strconcat(nullptr, nullptr), nullptr);
  // Results that would not fit the ring are null, never cut.
  std::string big(5000, 'x');
  EXPECT_EQ(strconcat(big.c_str(), big.c_str()), nullptr);
  // Concatenating a ring result with itself right at the wrap point.
  scratchsetoffset(8190);
  // Only two bytes are left and "hello" needs six, so it moves to the ring's start. The joined
  // text must then be placed without overwriting its own source.
  char* a = strsubstr("hello", 1, 5);
  EXPECT_STREQ(strconcat(a, a), "hellohello");
}

TEST(Strings, InPlaceAndBoundedCopies) {
  char buf[8];
  struct {
    const char* src;
    int size;
    const char* want;
  } copies[] = {{"abcdef", 4, "abc"}, {"abc", 4, "abc"}, {"", 4, ""}, {"abc", 1, ""}};
  for (auto& c : copies) {
    // The filler makes a write beyond the given size visible.
    std::memset(buf, 'q', sizeof buf);
    EXPECT_EQ(strncopy(buf, c.size, c.src), buf);
    // size includes the terminator: 4 leaves room for "abc", and 1 for the empty string only.
    EXPECT_STREQ(buf, c.want);
    EXPECT_EQ(buf[c.size], 'q') << "nothing written past size";
  }
  EXPECT_EQ(strncopy(buf, 0, "x"), nullptr);
  EXPECT_EQ(strncopy(buf, 4, nullptr), nullptr);
  // A null target means a new string in the ring, cut to size in the same way.
  EXPECT_STREQ(strncopy(nullptr, 3, "abcdef"), "ab");

  char s[16] = "abcdef";
  strdeleteleft(s, 2);
  EXPECT_STREQ(s, "cdef");
  // Deleting more than is there empties the string.
  strdeleteleft(s, 9);
  EXPECT_STREQ(s, "");
  std::strcpy(s, "abc");
  EXPECT_TRUE(strshiftright(s, 3, '*', sizeof s));
  EXPECT_STREQ(s, "***abc");
  EXPECT_FALSE(strshiftright(s, 10, '*', sizeof s));  // 6 + 10 + 1 > 16
  // A shift that does not fit changes nothing.
  EXPECT_STREQ(s, "***abc");
  EXPECT_STREQ(skipblanks("  \t x"), "x");
}

TEST(Strings, FirstCharCompareAndNumbers) {
  // The character is returned signed: 0xC8 is 200, and 200 - 256 = -56.
  EXPECT_EQ(strfirstchar("\xc8rest"), -56);
  EXPECT_EQ(strfirstchar(""), 0);
  EXPECT_EQ(strnicmpcls("abx", "ABY", 2), 0);
  EXPECT_EQ(strnicmpcls("abx", "ABY", 3), -1);
  EXPECT_EQ(strnicmpcls("ab", "AB", 50), 0) << "stops at the common end";
  EXPECT_LT(strnicmpcls("ab", "ABC", 50), 0);

  // The mode decides about blanks. In "- 1 2x", 1 skips them and reads 12, -1 takes them as zeros
  // and reads 0102, and 0 stops at the first one, having used only the sign.
  struct {
    const char* text;
    int mode;
    int value;
    int used;
  } ints[] = {
      {"- 1 2x", 1, -12, 5},  {"- 1 2x", -1, -102, 5}, {"- 1 2x", 0, 0, 1}, {"-+5", 0, -5, 3},
      {"+42 ", 0, 42, 3},     {"abc", 0, 0, 0},
  };
  for (auto& c : ints) {
    const char* p = c.text;
    EXPECT_EQ(getint(&p, c.mode), c.value) << c.text << " mode " << c.mode;
    EXPECT_EQ(p - c.text, c.used) << c.text;
  }
  // Beyond the i32 range the digits are still read; the value saturates
  // and the caller is told.
  struct {
    const char* text;
    int mode;
    int32_t value;
    bool overflow;
  } wide[] = {
      {"2147483647", 0, 2147483647, false},   {"-2147483648", 0, -2147483647 - 1, false},
      {"2147483648", 0, 2147483647, true},    {"-2147483649", 0, -2147483647 - 1, true},
      {"4294967297/", 0, 2147483647, true},   {"99999999999999999999x", 0, 2147483647, true},
      {"214748364 8", -1, 2147483647, true},  {"2 1 4 7 4 8 3 6 4 7", 1, 2147483647, false},
  };
  for (auto& c : wide) {
    const char* p = c.text;
    // Starts as the opposite of the expected answer, so a flag that is never written fails the
    // check.
    bool over = !c.overflow;
    EXPECT_EQ(getint(&p, c.mode, &over), c.value) << c.text;
    EXPECT_EQ(over, c.overflow) << c.text;
    // Reading goes on to the end of the digits even after an overflow, so the caller continues at
    // the right character.
    EXPECT_TRUE(*p == 0 || *p == '/' || *p == 'x') << c.text;
  }
  int32_t v = -1;
  const char* e = getnum("  123abc", &v);
  EXPECT_EQ(v, 123);
  EXPECT_STREQ(e, "abc");
  // Without digits the value becomes 0; the 123 from before must not remain.
  getnum(" x", &v);
  EXPECT_EQ(v, 0);
  // The smallest integer has no positive counterpart in 32 bits, so it is the case where simply
  // changing the sign fails.
  EXPECT_STREQ(itoa10(-2147483647 - 1), "-2147483648");
  EXPECT_STREQ(itoa10(0), "0");
}

TEST(Strings, ClockTexts) {
  // 5 March 2007 13:04:09 UTC.
  clockvirtual(1173099849);
  char buf[12];
  std::memset(buf, 'q', sizeof buf);
  EXPECT_EQ(fmttoday(buf, 10), 8);
  // The field is filled with blanks to its width and gets no terminator, as the untouched q shows.
  // The result counts the 8 characters of the date only.
  EXPECT_EQ(std::string(buf, 11), "03/05/07  q");
  std::memset(buf, 'q', sizeof buf);
  EXPECT_EQ(fmttoday(buf, 5), 5);
  EXPECT_EQ(std::string(buf, 6), "03/05q");
  fmttime(buf, 8);
  EXPECT_EQ(std::string(buf, 8), "13:04:09");
  clockvirtual(4102444800);  // 1 January 2100
  fmttoday(buf, 8);
  // The year is shown by its last two digits, so 2100 must give 00.
  EXPECT_EQ(std::string(buf, 8), "01/01/00");
  clockreal();
}

TEST(Strings, CommandLineIsBounded) {
  char buf[8];
  std::memset(buf, 'q', sizeof buf);
  getcmdline(buf, 5);
  // The size counts the terminator: of five bytes, four hold text.
  EXPECT_EQ(std::strlen(buf), 4u);
  EXPECT_EQ(buf[5], 'q');
  char full[4096];
  getcmdline(full, sizeof full);
  // Relies on the test program being started under a name or path that contains "tests".
  EXPECT_NE(std::string(full).find("tests"), std::string::npos);
}

}  // namespace
}  // namespace vendrika
