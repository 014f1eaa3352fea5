/*
 * Tests the path of output from values and text to finished lines, and the error reports and dumps
 * that use the same path. Text collects in the session's line buffer; wrtline then applies page
 * width, indent and justification and sends the result to the stream in work.outstream, here a
 * file. Values and conversions pass through one shared transfer buffer. Reading the lines back
 * closes the stream, so a test that goes on writing has to open it again.
 */
#include "runtime/outline.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/lexer.h"
#include "platform/clock.h"
#include "store/store.h"
#include "runtime/runerror.h"
#include "runtime/format.h"
#include "runtime/fileunit.h"
#include "compiler/langdesc.h"
#include "sessionfixture.h"

namespace vendrika {
namespace {

// Sends a session's output lines to a file that a test can read back.
struct OutlineTest : SessionFixture {
  std::string file;
  void SetUp() override {
    SessionFixture::SetUp();
    file = path("out.txt");
    work.outstream = outopen(file.c_str());
    // Lower numbers are not accepted as an opened file; going on with one would leave the later
    // checks without their output.
    ASSERT_GE(work.outstream, 2);
    work.inputmode = 1;  // line mode: lines go to the output file
    // The padding expected by the justification test is worked out from this width.
    sess->out.pagewidth = 132;
  }
  std::vector<std::string> lines() {
    // Closing comes first so that buffered text reaches the file. It also means that one call ends
    // the output of the test or case.
    outclose(work.outstream);
    work.outstream = 0;
    std::vector<std::string> out;
    std::string all = slurp(file), cur;
    for (char c : all) {
      if (c == '\n') {
        out.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    // A last line without a newline still counts.
    if (!cur.empty()) out.push_back(cur);
    return out;
  }
  // A positive width pads on the left, a negative one on the right, and 0 takes the text as it is.
  void put(const std::string& s, int32_t width = 0) { addtext(s.data(), int32_t(s.size()), width); }
};

TEST_F(OutlineTest, JustifiedLinesAtWidth132) {
  EXPECT_EQ(outdevice(1), 3);
  // 0 centres the line: (132 - 10) / 2 = 61 blanks before ten characters.
  sess->out.justify = 0;
  put("0123456789");
  wrtline();
  // 1 moves the line to the right edge: 132 - 5 = 127 blanks before "right".
  sess->out.justify = 1;
  put("right");
  wrtline();
  // -1 keeps the line at the left, so only the field widths add blanks.
  sess->out.justify = -1;
  put("ab", 8);
  put("|");
  wrtline();
  put("cd", -4);
  put("|");
  wrtline();
  auto l = lines();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], std::string(61, ' ') + "0123456789");
  EXPECT_EQ(l[1], std::string(127, ' ') + "right");
  EXPECT_EQ(l[2], "      ab|");
  EXPECT_EQ(l[3], "cd  |");
  EXPECT_EQ(sess->out.linecount, 4);
}

TEST_F(OutlineTest, FreeTextWrapsAtWordAndNumberBoundaries) {
  // The widths are chosen so that a plain cut would fall in the wrong place. In "value is 3.5
  // now", 11 characters end at "3.", so the break moves back to the blank before the number. In
  // "aaaa bbb-5", 9 characters end at the minus, which then goes to the next line with its digit.
  struct Case {
    const char* what;
    std::string text;
    int32_t width, indent;
    std::vector<std::string> want;
  } cases[] = {
      {"a word moves whole", "alpha beta gamma", 12, 0, {"alpha beta", "gamma"}},
      {"3.5 is not split at its point", "value is 3.5 now", 11, 0, {"value is", "3.5 now"}},
      {"a minus before a digit starts the line", "aaaa bbb-5", 9, 0, {"aaaa bbb", "-5"}},
      {"continuation indent", "one two three", 8, 2, {"one two", "  three"}},
      {"no break point: cut at the width", "abcdefghijkl", 5, 0, {"abcde", "fghij", "kl"}},
  };
  for (const Case& c : cases) {
    // lines() closed the stream of the case before, so each case needs one of its own.
    work.outstream = outopen(file.c_str());
    sess->out.pagewidth = c.width;
    sess->out.contindent = c.indent;
    put(c.text);
    wrtline();
    EXPECT_EQ(lines(), c.want) << c.what;
  }
}

TEST_F(OutlineTest, NumbersFieldsAndQuotes) {
  addnumber(1234567.0, 0, -1);  // integers get commas unless the caller says not
  put(" ");
  // With this setting the same call writes 1234567 without commas.
  fmtcurrent()->commaallow = 200;
  addnumber(1234567.0, 0, -1);
  put(" ");
  // A field of 8 with two decimals: four blanks, then 3.25.
  addnumber(3.25, 8, 2);
  put(" ");
  // Type -2 prints the number as the name it encodes. The negative width sets it at the left,
  // giving "ABC" and two blanks.
  addnumber(double(namecodeof("abc", 3, nullptr)), -5, -2);
  put("|");
  wrtline();
  // With this flag the written line is enclosed in double quotes.
  fmtcurrent()->flags |= FMT_CUTHALF;
  put("q");
  wrtline();
  wrtline();  // an empty line is written without quotes
  auto l = lines();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "1,234,567 1234567     3.25 ABC  |");
  EXPECT_EQ(l[1], "\"q\"");
  EXPECT_EQ(l[2], "");
}

TEST_F(OutlineTest, ValuesThroughTheAccumulator) {
  // addvalue and cnvvalue take no value as an argument. They work on this shared buffer, so it
  // must be filled just before each call.
  int32_t* acc = transferbuf();
  // The same type -1 is shown by its subtype: 1 reads 20070315 as year, month and day, and 2 takes
  // the last two digits as decimals, so -123456 becomes -1,234.56.
  struct Case {
    const char* what;
    int32_t type, subtype;
    int32_t word;
    const char* want;
  } cases[] = {
      {"date", -1, 1, 20070315, "03/15/07"},
      {"money", -1, 2, -123456, "-1,234.56"},
      {"integer", -1, 0, 4500, "4500"},
  };
  for (const Case& c : cases) {
    acc[0] = c.word;
    addvalue(c.type, 0, c.subtype);
    EXPECT_EQ(std::string(linebuffer(), size_t(sess->out.linelen)), c.want) << c.what;
    // Drops the text without writing it; otherwise the next case would be appended to it.
    sess->out.linelen = 0;
  }
  // Conversions: double to integer rounds half away from zero; money scales.
  putf64(acc, -2.5);
  // The arguments are the type held and the type wanted. The result replaces the value in the same
  // buffer.
  cnvvalue(-5, -1);
  EXPECT_EQ(acc[0], -3);
  putf64(acc, 1.234);
  // Money is held in hundredths: 1.234 becomes 123.4 and is rounded to 123. The way back below
  // turns 250 into 2.5.
  cnvvalue(-5, -3);
  EXPECT_EQ(acc[0], 123);
  acc[0] = 250;
  cnvvalue(-3, -5);
  EXPECT_DOUBLE_EQ(getf64(acc), 2.5);
  // A real holding a missing-value code becomes 0.
  acc[0] = 3;
  cnvvalue(0, -1);
  EXPECT_EQ(acc[0], 0);
  // Other pairs go through text: an integer to a name code.
  acc[0] = 42;
  cnvvalue(-1, 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(acc), 2), "42");
  // The detour through text must leave the output line empty, or the digits would show up in the
  // next line written.
  EXPECT_EQ(sess->out.linelen, 0);
}

TEST_F(OutlineTest, IntegersOutOfRangeAreClampedWithAStatus) {
  int32_t* acc = transferbuf();
  char* lb = linebuffer();
  // Money has the same 32-bit limit in hundredths: 21474836.47 is exactly 2147483647 and fits,
  // while .48 is one too many. Read as an integer, 21474836.48 is far from the limit and just
  // loses its fraction. "12x" keeps the 12 read so far and sets status 3.
  struct {
    const char* text;
    int32_t type;
    int32_t want;
    int status;
  } reads[] = {
      {"99999999999", -1, INT32_MAX, RDOVERFLOW}, {"1e30", -1, INT32_MAX, RDOVERFLOW},
      {"-1e30", -1, INT32_MIN, RDOVERFLOW},      {"2147483647", -1, INT32_MAX, 0},
      {"-2147483648", -1, INT32_MIN, 0},         {"21474836.47", -3, INT32_MAX, 0},
      {"21474836.48", -1, 21474836, 0},          {"21474836.48", -3, INT32_MAX, RDOVERFLOW},
      {"1e400", -1, INT32_MAX, RDOVERFLOW},       {"12x", -1, 12, 3},
  };
  for (auto& c : reads) {
    // Cleared for each case, because a status left by an overflow would spoil the cases that
    // expect 0.
    work.iostatus = 0;
    std::memcpy(lb, c.text, std::strlen(c.text));
    sess->out.linepos0 = 0;
    // The end position is that of the last character and not one past it. No terminator is copied,
    // so rdtext has to stop by this position.
    sess->out.linepos1 = int32_t(std::strlen(c.text)) - 1;
    rdtext(c.type);
    EXPECT_EQ(acc[0], c.want) << c.text;
    EXPECT_EQ(work.iostatus, c.status) << c.text;
  }
  // Converting a double does the same.
  struct {
    double x;
    int32_t to, want;
    int status;
  } conv[] = {
      {3e9, -1, INT32_MAX, RDOVERFLOW}, {-3e9, -1, INT32_MIN, RDOVERFLOW}, {2.5e7, -3, INT32_MAX, RDOVERFLOW},
      {std::nan(""), -1, 0, RDOVERFLOW}, {-2147483648.4, -1, INT32_MIN, 0},
  };
  // 2.5e7 is a small number, but as money it is 2.5e9 hundredths and overflows. Not-a-number gives
  // 0 with the same status, and -2147483648.4 rounds to the smallest integer and is still in
  // range.
  for (auto& c : conv) {
    work.iostatus = 0;
    putf64(acc, c.x);
    cnvvalue(-5, c.to);
    EXPECT_EQ(acc[0], c.want) << c.x;
    EXPECT_EQ(work.iostatus, c.status) << c.x;
  }
  work.iostatus = 0;
}

TEST_F(OutlineTest, NumbersAreNeverCutToTheirField) {
  tNumFormat* f = fmtcurrent();
  // "12,345,678" needs ten places and a field of 8 is too narrow, so the stars fill it;
  // "1,234,567" fits its nine exactly. Without FMT_STARS the field grows instead, and type 0 shows
  // the number rounded to seven digits.
  struct {
    double x;
    int32_t width, type, flags;
    const char* want;
  } cases[] = {
      {12345678, 8, 0, FMT_COMMAS | FMT_STARS, "********"},
      {12345678, -8, 0, FMT_COMMAS | FMT_STARS, "********"},
      {1234567, 9, 0, FMT_COMMAS | FMT_STARS, "1,234,567"},
      {12345678, 8, 0, FMT_COMMAS, "12,345,680"},  // without the flag it widens the field
      {123456789, 4, -1, FMT_STARS, "****"},
      {42, 6, -1, FMT_STARS, "    42"},
  };
  for (auto& c : cases) {
    // The format is shared, so its flags are changed for one call only and then put back.
    int32_t keep = f->flags;
    f->flags = c.flags;
    sess->out.linelen = 0;
    addnumber(c.x, c.width, c.type);
    f->flags = keep;
    EXPECT_EQ(std::string(linebuffer(), size_t(sess->out.linelen)), c.want) << c.x << " in " << c.width;
  }
  // Money too.
  int32_t* acc = transferbuf();
  // This is -1,234,567.89, thirteen characters for a field of eight.
  acc[0] = -123456789;
  sess->out.linelen = 0;
  addvalue(-1, 8, 2);
  EXPECT_EQ(std::string(linebuffer(), size_t(sess->out.linelen)), "********");
  sess->out.linelen = 0;
}

TEST_F(OutlineTest, CaptureListTakesPaddedLines) {
  tStore* st = storecreate(nullptr, sharedlevel(), 0);  // a memory store
  ASSERT_NE(st, nullptr);
  tItemList* l = listcreate(st, 0);
  ASSERT_NE(l, nullptr);
  // While this holds a list's address, wrtline adds its lines to that list.
  capturelist = rtaddr(l);
  // Width 10, centred: (10 - 4) / 2 = 3 blanks before "abcd", and none are added after it.
  sess->out.pagewidth = 10;
  sess->out.justify = 0;
  put("abcd");
  wrtline();
  // Reset before the list is closed, so that no later line is sent to a list that is gone.
  capturelist = 0;
  listrewind(l);
  uint32_t len = 0;
  uint8_t* fixed = nullptr;
  uint8_t* p = listget(l, &len, &fixed, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), len), "   abcd");
  // The list lives in the store and is closed before it.
  listclose(l);
  storeclose(st);
}

TEST_F(OutlineTest, WaitUsesTheClockNotTheMinute) {
  // A virtual clock makes the wait exact and lets the test run without real delay.
  clockvirtual(0, 1000);
  // More than a minute, so a wait that compared only the seconds of the time would end too early.
  waitseconds(61);
  EXPECT_FALSE(waitdone());
  // The clock advances in milliseconds: after 60 of the 61 seconds the wait is still on, and the
  // next second ends it.
  clockadvance(60000);
  EXPECT_FALSE(waitdone());
  clockadvance(1000);
  EXPECT_TRUE(waitdone());
  waitseconds(0);
  EXPECT_TRUE(waitdone());
  clockreal();
}

// Adds the language description, from which the message texts come. Where it cannot be loaded,
// loaded stays false and the tests skip themselves.
struct ReportTest : OutlineTest {
  bool loaded = false;
  void SetUp() override {
    OutlineTest::SetUp();
    std::string why;
    loaded = langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak");
  }
  void TearDown() override {
    langfree();
    OutlineTest::TearDown();
  }
  // Expects work.msgno to be set and the stream to be open. It closes the stream through lines(),
  // so each further report in a test needs a new outopen.
  std::string report() {
    errreport(0);
    std::string all;
    for (auto& s : lines()) all += s + "\n";
    return all;
  }
};

TEST_F(ReportTest, FileErrorWithItsStatusText) {
  if (!loaded) GTEST_SKIP() << "no language description built";
  work.msgno = 710;
  work.iostatus = 3;
  std::string r = report();
  EXPECT_NE(r.find("710"), std::string::npos) << r;
  EXPECT_NE(r.find(msgtext(710)), std::string::npos) << r;
  EXPECT_NE(r.find(iostatustext(3)), std::string::npos) << r;
  EXPECT_FALSE(msgtext(710).empty());
  // The report uses up the error: both numbers are cleared, so the same error is not reported
  // twice.
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(work.iostatus, 0);
}

TEST_F(ReportTest, ExtraTextNamesAndNumbersWithoutText) {
  if (!loaded) GTEST_SKIP() << "no language description built";
  // 703 keeps the output line as extra text.
  put("mydata.txt");
  // The name put above is still in the line buffer, where the report has to pick it up before
  // building its own lines there.
  work.msgno = 703;
  std::string r = report();
  EXPECT_NE(r.find("mydata.txt"), std::string::npos) << r;
  // 600 and 700 read no message of index -1; they have a text of their own.
  for (int32_t n : {600, 700}) {
    work.outstream = outopen(file.c_str());
    work.msgno = n;
    r = report();
    EXPECT_NE(r.find("Unknown message"), std::string::npos) << r;
  }
  // A statement without its executor.
  work.outstream = outopen(file.c_str());
  work.msgno = kMsgNotAvailable;
  r = report();
  EXPECT_NE(r.find("not available"), std::string::npos) << r;
}

TEST_F(ReportTest, CompileErrorNamesItsLineAndColumn) {
  if (!loaded) GTEST_SKIP() << "no language description built";
  // A language text starts with its length in the first byte and has its characters after it.
  auto text = [](int32_t n) { return std::string(reinterpret_cast<const char*>(langtext(n) + 1), langtext(n)[0]); };
  // A statement joined from file lines 7 and 8 (which starts at offset 12);
  // the failing token "nothere" stands in column 5 of line 8.
  const char stmt[] = "write (x, b,    nothere)";
  // lines holds pairs of statement offset and file line. The column counts from the start of the
  // file line: token 16 in the part starting at 12 gives 16 - 12 + 1 = 5, and with a single part
  // starting at 0 it gives 17.
  struct {
    std::vector<int32_t> lines;
    int32_t tokstart, scanpos;
    std::string want;
  } cases[] = {
      {{0, 7, 12, 8}, 16, 23, text(47) + "101" + text(49) + "8" + text(50) + "5"},
      {{0, 7}, 16, 23, text(47) + "101" + text(49) + "7" + text(50) + "17"},
      // Typed at the console: no line, the column in the statement.
      {{0, 0}, 16, 23, text(47) + "101" + text(50) + "17"},
      // The lexer standing at the token's start reads it for the fragment.
      {{0, 7, 12, 8}, 16, 16, text(47) + "101" + text(49) + "8" + text(50) + "5"},
      // No token in the statement: no column.
      {{0, 7}, 200, 200, ""},
  };
  for (auto& c : cases) {
    // The output line shares the statement's buffer: each report starts
    // from the statement.
    std::memcpy(sess->linebuf, stmt, sizeof stmt);
    // The index of the last character: sizeof counts 24 characters and the terminator, so 25 - 2 =
    // 23.
    sess->lineend = int32_t(sizeof stmt) - 2;
    work.outstream = outopen(file.c_str());
    sess->input.stmtlines = c.lines;
    sess->tokstart = c.tokstart;
    sess->scanpos = c.scanpos;
    work.msgno = 101;
    std::string r = report();
    std::string first = r.substr(0, r.find('\n'));
    // Offset 200 lies beyond the statement, so text 51 takes the place of the column and want is
    // not used. There is no fragment to look for either.
    if (c.tokstart == 200) {
      EXPECT_EQ(first, text(47) + "101" + text(50) + text(51)) << r;
      continue;
    }
    EXPECT_EQ(first, c.want) << r;
    EXPECT_NE(r.find(text(52) + "nothere"), std::string::npos) << r;
  }
}

TEST_F(ReportTest, LastInputFieldForStatementAndFieldMessages) {
  if (!loaded) GTEST_SKIP() << "no language description built";
  auto text = [](int32_t n) { return std::string(reinterpret_cast<const char*>(langtext(n) + 1), langtext(n)[0]); };
  const char stmt[] = "statement pattern := (a b";
  // Only the input field matters in this test, so the token position is put at a harmless 0.
  sess->tokstart = sess->scanpos = 0;
  for (int32_t n : {469, 650}) {
    // Copied again for each report, because the report builds its own lines in the same buffer.
    std::memcpy(sess->linebuf, stmt, sizeof stmt);
    sess->lineend = int32_t(sizeof stmt) - 2;
    work.outstream = outopen(file.c_str());
    work.msgno = n;
    std::string r = report();
    EXPECT_NE(r.find(text(57) + stmt), std::string::npos) << n << "\n" << r;
  }
  // Nothing read: a field message has no input line to show.
  sess->lineend = -1;
  work.outstream = outopen(file.c_str());
  work.msgno = 650;
  std::string r = report();
  EXPECT_EQ(r.find(text(57)), std::string::npos) << r;
  // A run error keeps no input field.
  std::memcpy(sess->linebuf, stmt, sizeof stmt);
  sess->lineend = int32_t(sizeof stmt) - 2;
  work.outstream = outopen(file.c_str());
  work.msgno = 526;
  r = report();
  EXPECT_EQ(r.find(text(57)), std::string::npos) << r;
}

TEST_F(ReportTest, RecordNeedsRoomInTheCodeArea) {
  if (!loaded) GTEST_SKIP() << "no language description built";
  // A full code area: the report is still printed, nothing is written past it.
  work.codearea.fill = work.codearea.top - 3;
  // The area's last word serves as a marker: a record written past the limit could change it.
  int32_t last = work.codearea.at(work.codearea.words - 1);
  work.msgno = 710;
  work.iostatus = 3;
  std::string r = report();
  EXPECT_NE(r.find(iostatustext(3)), std::string::npos);
  EXPECT_EQ(work.codearea.at(work.codearea.words - 1), last);
  // With room the record stands at the fill: kind 2, the number, the texts.
  work.codearea.fill = 100;
  work.outstream = outopen(file.c_str());
  work.msgno = 710;
  work.iostatus = 3;
  report();
  EXPECT_EQ(work.codearea.at(100), 2);
  EXPECT_EQ(work.codearea.at(101), 710);
  EXPECT_GT(work.codearea.at(106), 0);
  // The fill is not moved, so the record takes no lasting room and the next report may overwrite
  // it.
  EXPECT_EQ(work.codearea.fill, 100);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(ReportTest, MemoryStatisticsAndWordDump) {
  if (!loaded) GTEST_SKIP() << "no language description built";
  work.dataarea.at(20) = 7;
  putf32(work.dataarea.word(21), 2.5f);
  std::memcpy(work.dataarea.word(22), "abcd", 4);
  // The arguments are area, format, first word and count. Format 1 shows the word as an integer, 0
  // as a real and 6 as four characters.
  dumpwords(2, 1, 20, 1);
  dumpwords(2, 0, 21, 1);
  dumpwords(2, 6, 22, 1);
  memstats();
  auto l = lines();
  // Three lines come from the dumps and three from memstats.
  ASSERT_EQ(l.size(), 6u);
  // The word number takes ten places, then come three blanks and a value field of fifteen, which
  // the checks below rely on as well.
  EXPECT_EQ(l[0], "        20" + std::string(3 + 14, ' ') + "7");
  EXPECT_EQ(l[1].substr(10, 3), "   ");
  EXPECT_EQ(l[1].substr(13), std::string(14, ' ') + "3");  // 2.5 rounds half up without decimals
  EXPECT_EQ(l[2].substr(13), std::string(11, ' ') + "abcd");
  EXPECT_EQ(l[3].substr(18), "        24      4096");
  // Areas that name no place, and words outside the area, are refused.
  for (int32_t area : {3, 10, -1}) {
    work.msgno = 0;
    dumpwords(area, 1, 0, 1);
    EXPECT_EQ(work.msgno, 512) << area;
  }
  work.msgno = 0;
  // Words 4090 to 4099 begin inside the area but run past its end, so the whole request is
  // refused.
  dumpwords(1, 1, 4090, 10);
  EXPECT_EQ(work.msgno, 512);
  // A file definition whose unit is not a store: 722.
  work.msgno = 0;
  d().at(300 + 10) = 5;
  dumpwords(300, 1, 0, 1);
  EXPECT_EQ(work.msgno, 722);
}

}  // namespace
}  // namespace vendrika
