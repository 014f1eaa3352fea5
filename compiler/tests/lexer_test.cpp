/*
 * Feeds single lines to the lexer and checks tokens, name codes, quoted text and keyword matching.
 * A test calls setline, then one of the scanning functions, and reads the outcome from the session
 * state, where scanpos, tokstart and lineend are indexes into linebuf. Each call continues where
 * the last one stopped, so the order of calls within a test matters. Messages land in the work
 * state and stay there until a test clears them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/lexer.h"
#include "interp/workarea.h"
#include "runtime/rtstring.h"

using namespace vendrika;

namespace {

// The fixture owns both states and points the globals at them before each test, so modes such as
// namestart or lowernames set in one test do not reach the next.
struct Lexer : ::testing::Test {
  std::unique_ptr<tSessionState> session = std::make_unique<tSessionState>();
  tWorkState work;
  void SetUp() override {
    cursession = session.get();
    curwork = &work;
  }
  // The globals are cleared here because the states they point at are destroyed with the fixture.
  void TearDown() override {
    cursession = nullptr;
    curwork = nullptr;
  }
  struct Tok {
    int32_t type;
    uint32_t value;
    std::string text;
  };
  std::vector<Tok> tokens(const std::string& line) {
    setline(line);
    std::vector<Tok> out;
    // The bound turns a scanner that stops advancing into a wrong token count instead of an
    // endless loop.
    for (int guard = 0; guard < 100; ++guard) {
      gettoken();
      if (sessionstate().toktype <= 0) break;
      // scanpos stands just past the token, so the difference is its length: in "a-5" the second
      // token runs from 1 to 3.
      out.push_back({sessionstate().toktype, sessionstate().tokvalue,
                     std::string(sessionstate().linebuf + sessionstate().tokstart, size_t(sessionstate().scanpos - sessionstate().tokstart))});
    }
    return out;
  }
  // The first word is the length in bytes and the text starts at the second word, so no NUL is
  // relied on.
  std::string text(const uint32_t* words) {
    return std::string(reinterpret_cast<const char*>(words + 1), getu32(words));
  }
};

uint32_t code(const char* s) { return namecodeof(s, int32_t(std::strlen(s)), nullptr); }

// The lexer's character codes are those the run time's character tables
// give: letters 1 to 26 in either case, digits 27 to 36, the twenty symbols
// 37 to 56, everything else 57.
TEST(LexerCodes, AgreeWithTheCharacterTables) {
  // The tables have to be filled before the loop reads charclass and charcode.
  initchartables();
  for (int c = 0; c < 256; ++c) {
    int32_t want = CH_OTHER;
    if (charclass[c] & CC_LOWER) want = charcode[c];
    else if (charclass[c] & CC_UPPER) want = charcode[charcode[c]];
    else if (charclass[c] & CC_DIGIT) want = charcode[c] + 27;
    else if (charclass[c] & CC_SYMBOL) want = charcode[c];
    EXPECT_EQ(lexcode(uint8_t(c)), want) << c;
  }
  EXPECT_EQ(lexcode('_'), CH_OTHER);
  EXPECT_EQ(lexcode('\t'), CH_OTHER);
  EXPECT_EQ(lexcode(' '), CH_BLANK);
}

// A sign joins the digits after it unless a blank comes between. Ten digits make a real even where
// the value would fit in 32 bits. One comma between names is swallowed and a second one becomes a
// token, while a tab is always one. An "e" without an exponent, as in "1ex", starts a name instead
// of extending the number.
TEST_F(Lexer, TokenTable) {
  struct Case {
    const char* line;
    std::vector<int32_t> types;
    std::vector<std::string> texts;
  } cases[] = {
      {"a-5", {TOK_NAME, TOK_INTEGER}, {"a", "-5"}},
      {"x - 5", {TOK_NAME, TOK_SYMBOL, TOK_INTEGER}, {"x", "-", "5"}},
      {"123", {TOK_INTEGER}, {"123"}},
      {"1234567890", {TOK_REAL}, {"1234567890"}},
      {"1.5 1e3 1D3", {TOK_REAL, TOK_REAL, TOK_REAL}, {"1.5", "1e3", "1D3"}},
      {"+5 -5", {TOK_INTEGER, TOK_INTEGER}, {"+5", "-5"}},
      {"-x", {TOK_SYMBOL, TOK_NAME}, {"-", "x"}},
      {".5", {TOK_REAL}, {".5"}},
      {". x", {TOK_SYMBOL, TOK_NAME}, {".", "x"}},
      {"..", {TOK_REAL, TOK_SYMBOL}, {".", "."}},
      {"a,b", {TOK_NAME, TOK_NAME}, {"a", "b"}},
      {"a,,b", {TOK_NAME, TOK_SYMBOL, TOK_NAME}, {"a", ",", "b"}},
      {"a\tb", {TOK_NAME, TOK_SYMBOL, TOK_NAME}, {"a", "\t", "b"}},
      {"a_b<1", {TOK_NAME, TOK_SYMBOL, TOK_INTEGER}, {"a_b", "<", "1"}},
      {"%x", {TOK_NAME, TOK_NAME}, {"%", "x"}},
      {"1ex", {TOK_INTEGER, TOK_NAME}, {"1", "ex"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto toks = tokens(c.line);
    // A wrong count has to end the test here, since the loop indexes the expected lists by the
    // number of tokens found.
    ASSERT_EQ(toks.size(), c.types.size());
    for (size_t i = 0; i < toks.size(); ++i) {
      EXPECT_EQ(toks[i].type, c.types[i]) << i;
      EXPECT_EQ(toks[i].text, c.texts[i]) << i;
    }
  }
}

TEST_F(Lexer, TokenValues) {
  setline("a-5");
  gettoken();
  EXPECT_EQ(sessionstate().tokvalue, code("a"));
  gettoken();
  // A negative integer is kept as its two's complement pattern, hence the cast.
  EXPECT_EQ(int32_t(sessionstate().tokvalue), -5);
  setline("1234567890");
  gettoken();
  EXPECT_DOUBLE_EQ(sessionstate().tokreal, 1234567890.0);
  setline("1.25 1e3 -7.9");
  gettoken();
  EXPECT_DOUBLE_EQ(sessionstate().tokreal, 1.25);
  EXPECT_EQ(sessionstate().fracdigits, 2);
  float f;
  // For a real, tokvalue holds the bits of the float form and tokreal the double, so the bits are
  // copied, not converted.
  uint32_t bits = sessionstate().tokvalue;
  std::memcpy(&f, &bits, 4);
  EXPECT_EQ(f, 1.25f);
  gettoken();
  EXPECT_DOUBLE_EQ(sessionstate().tokreal, 1000.0);
  EXPECT_EQ(sessionstate().fracdigits, 0);
  gettoken();
  EXPECT_EQ(sessionstate().toktype, TOK_REAL);
  EXPECT_DOUBLE_EQ(sessionstate().tokreal, -7.9);
  setline("* x");
  gettoken();
  EXPECT_EQ(sessionstate().toktype, TOK_SYMBOL);
  EXPECT_EQ(sessionstate().tokvalue, uint32_t(CH_STAR));
}

// lineend is the index of the last character, so an empty line gives -1, and the end token leaves
// scanpos one past it.
TEST_F(Lexer, EndOfLine) {
  setline("    ");
  gettoken();
  EXPECT_EQ(sessionstate().toktype, TOK_END);
  EXPECT_EQ(sessionstate().scanpos, sessionstate().lineend + 1);
  setline(",");
  gettoken();
  EXPECT_EQ(sessionstate().toktype, TOK_ENDCOMMA);
  // With commamode at 0 a comma at the end of the line is an ordinary symbol; the check above
  // needs the mode a new session starts with.
  sessionstate().commamode = 0;
  setline(",");
  gettoken();
  EXPECT_EQ(sessionstate().toktype, TOK_SYMBOL);
  EXPECT_EQ(sessionstate().tokvalue, uint32_t(CH_COMMA));
  setline("");
  gettoken();
  EXPECT_EQ(sessionstate().toktype, TOK_END);
  EXPECT_EQ(sessionstate().lineend, -1);
}

TEST_F(Lexer, PeekKeepsPosition) {
  setline("  abc def");
  EXPECT_EQ(peektoken(), TOK_NAME);
  // Peeking skips the two leading blanks but not the word, so gettoken still returns it and then
  // stops at 5.
  EXPECT_EQ(sessionstate().scanpos, 2);
  gettoken();
  EXPECT_EQ(sessionstate().scanpos, 5);
}

TEST_F(Lexer, NamestartLetsDigitsStartNames) {
  // 36 is the code of the digit 9, so all digits may now begin a name.
  sessionstate().namestart = 36;
  setline("0042 500000");
  gettoken();
  EXPECT_EQ(sessionstate().toktype, TOK_NAME);
  uint32_t c = sessionstate().tokvalue;
  EXPECT_EQ(codenumber(c), 42);
  char buf[8];
  // Leading zeros survive because the digit 0 has code 27, not 0; the text comes back four
  // characters long while its number is 42.
  EXPECT_EQ(codename(buf, c), 4);
  EXPECT_STREQ(buf, "0042");
  gettoken();
  EXPECT_EQ(sessionstate().toktype, TOK_NAME);
  // A code that starts with 5 is at least 32 * 37^5 = 2219006624, past the signed range, so codes
  // have to be compared unsigned.
  EXPECT_GT(sessionstate().tokvalue, 0x80000000u);
  EXPECT_EQ(codename(buf, sessionstate().tokvalue), 6);
  EXPECT_STREQ(buf, "500000");
  EXPECT_EQ(codenumber(sessionstate().tokvalue), 500000);
}

// A code is a number in base 37 made from the first six characters, case ignored: "ab" is 1 * 37 +
// 2 = 39. Leading blanks are skipped, and six nines, each of code 36, give the largest value.
TEST_F(Lexer, NameCodes) {
  EXPECT_EQ(code("ABCDEFG"), code("abcdef"));
  EXPECT_EQ(code("abcdefxyz"), code("abcdef"));
  EXPECT_EQ(code("Abc"), code("ABC"));
  EXPECT_EQ(code("a"), 1u);
  EXPECT_EQ(code("ab"), 1u * 37 + 2);
  EXPECT_EQ(code(""), 0u);
  EXPECT_EQ(code("  z"), 26u);
  EXPECT_EQ(code("zzzzzz"), namecodeconst("zzzzzz"));
  EXPECT_LT(code("zzzzzz"), 27u * 37 * 37 * 37 * 37 * 37);
  EXPECT_EQ(code("999999"), 2565726408u);  // 37^6 - 1
  char buf[8];
  codename(buf, code("a_b"));
  EXPECT_STREQ(buf, "A");
  // The returned length is 3 although the text reads as "A" up to its first NUL, so callers must
  // use the length and not strlen.
  EXPECT_EQ(codename(buf, code("a_b")), 3);
  EXPECT_EQ(codename(buf, 0), 1);
  EXPECT_STREQ(buf, " ");
  sessionstate().lowernames = 1;
  codename(buf, code("Hello1"));
  EXPECT_STREQ(buf, "hello1");
  // One character that is not a digit makes the whole result 0, which is also the answer for an
  // empty code.
  EXPECT_EQ(codenumber(code("a42")), 0);
  EXPECT_EQ(codenumber(code("4a2")), 0);
  EXPECT_EQ(codenumber(0), 0);

  int32_t stop = -1;
  namecodeof("ab+c", 4, &stop);
  // stop is the position, counted from 1, of the character that ended the name: the plus sign at
  // index 2 gives 3. It is 0 when the given length was used up.
  EXPECT_EQ(stop, 3);
  namecodeof("abc", 3, &stop);
  EXPECT_EQ(stop, 0);
  // Only the given length is read.
  EXPECT_EQ(namecodeof("abc", 2, &stop), code("ab"));
  EXPECT_EQ(stop, 0);
}

// The word count is one length word plus the raw text rounded up to whole words: it\'s has five
// raw bytes, so 1 + 2 = 3, though only four remain. An empty string becomes a single blank, and an
// unclosed one ends in exactly one blank.
TEST_F(Lexer, ScanText) {
  uint32_t out[kTextWords];
  int32_t words = 0;
  struct Case {
    const char* line;
    const char* text;
    int32_t words;
  } cases[] = {
      {"'it\\'s'", "it's", 3},   // word count from the length before unescaping
      {"(a(b)c) x", "a(b)c", 3},
      {"'abc", "abc ", 2},
      {"\"abc\" rest", "abc", 2},
      {"  word rest", "word", 2},
      {"''", " ", 2},
      {"'a\\\\b'", "a\\b", 2},
      {"'abc   ", "abc ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    setline(c.line);
    scantext(out, &words);
    EXPECT_EQ(text(out), c.text);
    EXPECT_EQ(words, c.words);
  }
  setline("'abc");
  scantext(out, &words);
  // The closing blank is written into the line itself, so lineend grows from 3 to 4.
  EXPECT_EQ(sessionstate().lineend, 4);
  EXPECT_EQ(sessionstate().linebuf[4], ' ');
  setline("(ab) next");
  scantext(out, &words);
  gettoken();
  EXPECT_EQ(sessionstate().tokvalue, code("next"));
}

TEST_F(Lexer, LongLinesStayInsideTheBuffer) {
  std::string line(6000, 'x');
  line[0] = '\'';
  EXPECT_EQ(setline(line), kLineMax);
  static uint32_t out[kTextWords];
  int32_t words = 0;
  scantext(out, &words);
  // The cut line ends at index kLineMax - 1 and the blank for the missing quote goes to kLineMax,
  // so the buffer needs room beyond the longest line.
  EXPECT_EQ(sessionstate().lineend, kLineMax);
  EXPECT_LT(sessionstate().lineend, kLineBufSize);
  EXPECT_EQ(getu32(out), uint32_t(kLineMax));
  EXPECT_LE(words, kTextWords);

  // scanstring keeps 200 characters at most.
  std::string q = "'" + std::string(300, 'y') + "'";
  setline(q);
  // Two extra bytes hold the length in front and the NUL behind. The length is read as uint8_t
  // because 200 would be negative in a signed char.
  char buf[kStringMax + 2];
  EXPECT_EQ(scanstring(buf), kStringMax + 1);
  EXPECT_EQ(uint8_t(buf[0]), kStringMax);
  EXPECT_EQ(buf[kStringMax + 1], 0);
}

// The last argument is the character that must come first; without it message 141 is given. The
// middle argument decides on text without quotes: 0 refuses it with 167, 1 accepts it.
TEST_F(Lexer, ExpectString) {
  char buf[kStringMax + 2];
  setline("= 'value'");
  expectstring(buf, 0, '=');
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(std::string(buf + 1, uint8_t(buf[0])), "value");
  setline("'value'");
  expectstring(buf, 0, '=');
  EXPECT_EQ(work.msgno, 141);
  work.msgno = 0;
  setline("= value");
  expectstring(buf, 0, '=');
  EXPECT_EQ(work.msgno, 167);
  work.msgno = 0;
  setline("= value");
  expectstring(buf, 1, '=');
  EXPECT_EQ(work.msgno, 0);
}

// The result is the word's length plus 1, so that 0 can mean no match and an empty word still
// gives 1. A letter after "end" prevents the match, and a failed match leaves scanpos where it
// was.
TEST_F(Lexer, MatchWord) {
  setline("  END;");
  EXPECT_EQ(matchword("end"), 4);
  EXPECT_EQ(sessionstate().linebuf[sessionstate().scanpos], ';');
  setline("ending");
  EXPECT_EQ(matchword("end"), 0);
  EXPECT_EQ(sessionstate().scanpos, 0);
  setline("endif");
  EXPECT_EQ(matchword("end"), 0);
  setline("errors:x");
  EXPECT_EQ(matchword("errors:"), 8);
  setline("  x");
  EXPECT_EQ(matchword(""), 1);
  EXPECT_EQ(sessionstate().scanpos, 0);
  setline("en");
  EXPECT_EQ(matchword("end"), 0);
}

TEST_F(Lexer, KeywordTables) {
  // Records: length, word, NUL, value bytes.
  std::vector<uint8_t> t = {3};
  auto add = [&](const char* w, uint8_t v) {
    size_t n = std::strlen(w);
    // The 3 covers the length byte, the NUL and the one value byte.
    t.push_back(uint8_t(n + 3));
    t.insert(t.end(), w, w + n);
    t.push_back(0);
    t.push_back(v);
  };
  add("endif", 1);
  add("end", 2);
  add("else", 3);
  setline("END x");
  // The result is the offset of the value bytes. "endif" stands first and must be passed over, so
  // the match is "end" with its value at 14.
  int32_t off = matchwords(t.data(), t.size());
  ASSERT_GT(off, 0);
  EXPECT_EQ(t[size_t(off)], 2);
  setline("elsewhere");
  EXPECT_EQ(matchwords(t.data(), t.size()), 0);
  // With a last argument of 0 a beginning such as "els" is enough; with 1 the whole word is
  // needed, in the same case.
  EXPECT_EQ(t[size_t(findtext(t.data(), t.size(), "els", 0))], 3);
  EXPECT_EQ(findtext(t.data(), t.size(), "els", 1), 0);
  EXPECT_EQ(findtext(t.data(), t.size(), "END", 1), 0);
  EXPECT_EQ(t[size_t(findtext(t.data(), t.size(), "end", 1))], 2);

  // The wide count form and a record running past the table.
  std::vector<uint8_t> w = {0, 1, 0, 5, 'a', 'b', 0, 9};
  setline("ab");
  EXPECT_EQ(matchwords(w.data(), w.size()), 7);
  // The record now claims 40 bytes in a table of 8, so it is not matched even though its word
  // fits.
  w[3] = 40;
  setline("ab");
  EXPECT_EQ(matchwords(w.data(), w.size()), 0);
}

TEST_F(Lexer, ScanWordAndSyntaxWord) {
  char buf[16];
  setline("Hello:World");
  // Both scanners return the length plus 1, as matchword does, and store the word in lower case.
  EXPECT_EQ(scanword(buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(sessionstate().linebuf[sessionstate().scanpos], ':');
  setline("Ab_$9+x");
  EXPECT_EQ(defsyntaxword(buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "ab_$9");
  char t[] = "MiXeD";
  // The count limits the folding to the first three characters; a count past the end stops at the
  // NUL.
  casefold(t, 3, 0);
  EXPECT_STREQ(t, "mixeD");
  casefold(t, 0, 1);
  EXPECT_STREQ(t, "mixeD");
  casefold(t, 99, 1);
  EXPECT_STREQ(t, "MIXED");
}

}  // namespace
