// The job-code writer over statements the compiler made in a headless
// session, and over records made here for the forms it cannot compile.
#include "devtools/jobwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "devtools/listing.h"
#include "devtools/tests/writerfixture.h"
#include "interp/headless.h"

namespace vendrika {
namespace {

struct JobWriterTest : ::testing::Test {
  tHeadless h;
  testing::Table t;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
    h.session->lowernames = 1;
    lstreset();
    lst.mode = 2;
    lst.width = 80;
    // Just the operations these statements compile to.
    t.op("pushref", 0, 0, "\\v");
    t.op("pushformat", 0, 0, "\\I");
    t.op("loadint59", 0, 1, "%1.");
    t.op("cmpint", 0, 0, "");
    t.op("isgt", 2, 2, "%1. > %2.");
    t.op("iseq", 2, 2, "%1. = %2.");
    t.op("condint", 0, 1, "%1.");
    t.op("intbool", 0, 1, "%1.");
    t.op("addint", 3, 2, "%1. + %2.");
    t.op("storeint102", 0, 2, "%1. = %2.\\n");
    lst.controls = t.b.data();
    lines({"sets", "s 3", "end", "variables", "b integer", "end", "procedure p", "end"});
  }
  void TearDown() override {
    lst.out = nullptr;
    lst.controls = nullptr;
    lstreset();
    headlessfree(h);
    langfree();
  }
  void lines(const std::vector<std::string>& text) {
    for (const auto& l : text) {
      h.work.msgno = 0;
      headlesstype(l);
      ASSERT_EQ(h.work.msgno, 0) << l;
    }
  }
  // Compiles a procedure and writes its body at level 1.
  std::string body(const std::vector<std::string>& text, int32_t result = 0) {
    static int n = 0;
    lines({"procedure w" + std::to_string(++n)});
    const int32_t start = h.work.codearea.fill;
    lines(text);
    lines({"end"});
    testing::Capture cap;
    lst.out = cap.f;
    jw = tJobWriter{};
    jw.pos = start;
    writeblock(1);
    EXPECT_EQ(jw.result, result);
    if (result == 0) {
      EXPECT_EQ(jw.pos, h.work.codearea.fill);
    }
    const std::string s = cap.text();
    lst.out = nullptr;
    return s;
  }
  // Writes a record made here.
  std::string record(const std::vector<int32_t>& words) {
    const int32_t at = h.work.codearea.fill;
    for (int32_t w : words) h.work.codearea.at(h.work.codearea.fill++) = w;
    testing::Capture cap;
    lst.out = cap.f;
    lstreset();
    jw = tJobWriter{};
    jw.pos = at;
    writejob(1);
    const std::string s = cap.text();
    lst.out = nullptr;
    return s;
  }
  int32_t entry(const char* name) {
    for (int32_t e = h.work.codearea.at(14); e > 0; e = h.work.dictionary.at(e)) {
      char t[16];
      if (std::string(t, size_t(codename(t, uint32_t(h.work.dictionary.at(e - 1))))) == name) return e;
    }
    return 0;
  }
};

TEST_F(JobWriterTest, IfChainsWithAndWithoutElse) {
  struct Case {
    std::vector<std::string> text;
    const char* written;
  } cases[] = {
      {{"if b > 1", "b = 2", "end"}, "   DO IF b > 1\n      b = 2\n   END DO IF\n"},
      {{"if b > 1", "b = 2", "else", "b = 3", "end"},
       "   DO IF b > 1\n      b = 2\n   ELSE\n      b = 3\n   END DO IF\n"},
      {{"if b > 1", "b = 2", "else if b = 1", "b = 3", "end"},
       "   DO IF b > 1\n      b = 2\n   ELSE b = 1\n      b = 3\n   END DO IF\n"},
      {{"if b > 1", "b = 2", "else if b = 1", "b = 3", "else", "b = b + 4", "end"},
       "   DO IF b > 1\n      b = 2\n   ELSE b = 1\n      b = 3\n   ELSE\n      b = b + 4\n"
       "   END DO IF\n"},
      // Nested in a loop, whose body always stands at level 2.
      {{"do s", "if b > 1", "b = 2", "end", "end"}, "   DO s\n      DO IF b > 1\n         b = 2\n      END DO IF\n   END DO\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(body(c.text), c.written);
}

TEST_F(JobWriterTest, WriteStatements) {
  EXPECT_EQ(body({"write 'Grades'", "write ('High:', \\9, b)", "write center 'a \"b\"'", "write (b:8:2, '/', b:-6)",
                  "write right ('x' /)"}),
            "   WRITE(\"Grades\")\n   WRITE(\"High:\",\\9,b)\n   WRITE CENTER(\"a \\\"b\\\"\")\n"
            "   WRITE(b:8:2,\"/\",b:-6)\n   WRITE RIGHT(\"x\",/)\n");
  // An index variable as a subscript is not written yet: the statement
  // stops the write rather than lose its subscript.
  lines({"variables", "c (s)", "end"});
  EXPECT_EQ(body({"write (c(b))"}, kLstNoForm), "   WRITE\n");
}

// Constant subscripts and running dimensions are taken back out of the
// operand's offset and strides; the written line compiles to the same
// record.
TEST_F(JobWriterTest, WriteOperandsWithSubscripts) {
  lines({"variables", "c (s)", "d (s, 4)", "end"});
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"write (c(2))", "   WRITE(c(2))\n"},
      {"write (c, c(3), c(1))", "   WRITE(c,c(3),c(1))\n"},
      {"write (d(1,2), d(3,4))", "   WRITE(d(1,2),d(3,4))\n"},
      {"write (d(2,*), d(*,3), d)", "   WRITE(d(2,*),d(*,3),d)\n"},
      {"write ('x', c(2), \\9, d(1,1))", "   WRITE(\"x\",c(2),\\9,d(1,1))\n"},
  };
  for (const Case& c : cases) {
    const int32_t first = h.work.codearea.fill;
    const std::string written = body({c.text});
    ASSERT_EQ(written, c.written) << c.text;
    const std::vector<int32_t> a(h.work.codearea.word(first), h.work.codearea.word(h.work.codearea.fill));
    const int32_t second = h.work.codearea.fill;
    body({written.substr(3, written.size() - 4)});
    const std::vector<int32_t> b(h.work.codearea.word(second), h.work.codearea.word(h.work.codearea.fill));
    EXPECT_EQ(a, b) << c.text;
  }
}

TEST_F(JobWriterTest, RecordsWithAndWithoutWrittenForm) {
  const int32_t p = entry("p");
  ASSERT_GT(p, 0);
  int32_t b = 0;
  for (int32_t e = h.work.codearea.at(11); e > 0; e = h.work.dictionary.at(e)) b = e;
  ASSERT_GT(b, 0);
  const uint32_t yes = namecodeof("yes", 3, nullptr), no = namecodeof("no", 2, nullptr);
  struct Case {
    std::vector<int32_t> words;
    const char* written;
    int32_t result;
    int32_t advance;  // words the position moves, -1 not at all
  } cases[] = {
      {{1, p, 0}, "   p\n", 0, 3},
      {{1, p, -4, b, 0}, "   p INTO b\n", 0, 5},
      // Arguments are not in the record: the call stops the write.
      {{1, p, 2}, "   pPARAMETER=2\n", kLstNoForm, -1},
      // HEADING= as the SELECT grammar numbers its words: OFF 0, ON 1, EJECT 2.
      {{5, 18, 1, 19, 0, 20, 0, 0}, "   SELECT HEADING=ON, INITIAL=ON, SPACE=ON\n", 0, 8},
      {{5, 18, 2, 20, 1, 51, 3, 99, 0, 0}, "   SELECT HEADING=EJECT, SPACE=OFF, FOREGROUND=BLUE, FLAG 99\n", 0, 10},
      {{5, 18, 0, 60, 0x42500000, 0}, "   SELECT HEADING=OFF, PFN 52\n", 0, 6},
      {{45}, "Illegal job code 45\n", kLstNoForm, -1},
      {{55}, "Illegal job code 55\n", kLstNoForm, -1},
      {{0}, "Illegal job code 0\n", kLstNoForm, -1},
      {{7, b, 6}, "   CLEAR b\n", 0, 3},
      // Another form has no written form and stops instead of looping.
      {{7, b, 9}, "\n", kLstNoForm, -1},
      {{27}, "   STOP\n", 0, 1},
      {{20}, "   ASK CONTINUE\n", 0, 1},
      {{6}, "   RETURN\n", 0, 1},
      {{46, 1, int32_t(yes), int32_t(no)}, "   RATE (yes) INTO no\n", 0, 4},
      {{47, 1, int32_t(yes), int32_t(no)}, "   LEVEL (yes) INTO no\n", 0, 4},
      {{48, 0, 1, 0, 0, b, 0, 0, 8, 0}, "   TIME(1, 0, b)\n", 0, 10},
      // A FROM range is not written.
      {{48, 0, 1, 0, 0, 0, 10, 3, 4}, "   TIME(1, 0, 10)\n", kLstNoForm, -1},
      // Only one pair is read back.
      {{46, 2, int32_t(yes), int32_t(no)}, "   RATE\n", kLstNoForm, -1},
      // No statement compiles to these records, so their written forms
      // could not be checked to read back: they stop with their labels.
      {{12, 1, b}, "   READ DISK\n", kLstNoForm, -1},
      {{13, 1, b}, "   WRITE DISK\n", kLstNoForm, -1},
      {{31, 1, 1, 'x'}, "   OPEN SEGMENT\n", kLstNoForm, -1},
      {{7, b, 3, 0, 4}, "   SELECT b, 4\n", 0, 5},
      {{7, b, 4, 0}, "   WRITE b\n", 0, 4},
      {{7, b, 5, 0}, "   READ b\n", 0, 4},
      // A key that is a loop index, or an item with no written form: the
      // line restarts with the label and the write stops there.
      {{7, b, 3, 6, 0}, "   SELECT\n", kLstNoForm, -1},
      {{7, b, 4, -9, 0}, "   WRITE\n", kLstNoForm, -1},
      {{7, b, 5, -9, 0}, "   READ\n", kLstNoForm, -1},
      {{15, int32_t(yes), int32_t(no), 0}, "   READ SEGMENT yes, DO no\n", 0, 4},
  };
  for (const Case& c : cases) {
    const int32_t at = h.work.codearea.fill;
    EXPECT_EQ(record(c.words), c.written) << c.written;
    EXPECT_EQ(jw.result, c.result) << c.written;
    EXPECT_EQ(jw.pos, c.advance < 0 ? at : at + c.advance) << c.written;
  }
}

// PLOT records the compiler does not make have no written form that reads
// back the same: they stop the write with the label, not a wrong line.
TEST_F(JobWriterTest, ChartsWithoutWrittenForm) {
  const int32_t v = h.work.codearea.at(11);  // a variable
  ASSERT_GT(v, 0);
  const int32_t text = int32_t(uint8_t('T'));
  struct Case {
    std::vector<int32_t> words;
    const char* why;
  } cases[] = {
      {{24, 9, 0, 1, v, 0, 0}, "a chart kind past PIE"},
      {{24, 3, 0, 0, 0}, "no variable"},
      {{24, 3, 0, 1, 3, 0, 0}, "a pair that is no variable"},
      {{24, 3, 0, 1, v, 0, 4170 + 64, 0, 0}, "an option word no chart has"},
      {{24, 3, 0, 1, v, 0, 139, -1, 1, text, v, 0, 0, 0, 0, 273, 0}, "several title items before another option"},
      {{24, 3, 0, 1, v, 0, 32783, 0, 1, 6, 0, 0}, "a marker that is a loop index"},
      {{24, 3, 0, 1, v, 0, 32787, 0, -1, 0}, "a negative label count"},
      {{24, 3, 0, 1, v, 0, 28749, -2, 0, 0}, "a legend item that is neither text nor variable"},
  };
  for (const Case& k : cases) {
    const int32_t at = h.work.codearea.fill;
    EXPECT_EQ(record(k.words), "   PLOT variables\n") << k.why;
    EXPECT_EQ(jw.result, kLstNoForm) << k.why;
    EXPECT_EQ(jw.pos, at) << k.why;
  }
  // Written as C, even a chart with a program-text form has none.
  lst.mode = 4;
  EXPECT_EQ(record({24, 3, 0, 1, v, 0, 273, 0}), "   PLOT variables\n");
  EXPECT_EQ(jw.result, kLstNoForm);
  lst.mode = 2;
  EXPECT_EQ(record({24, 3, 0, 1, v, 0, 273, 0}), "   PLOT BARS (b) NOTE\n");
  EXPECT_EQ(jw.result, 0);
}

// COPY records the compiler does not make stop the write with the label
// rather than give a line that compiles to another record.
TEST_F(JobWriterTest, CopyRecordsWithoutWrittenForm) {
  const int32_t b = h.work.codearea.at(11);  // a variable, standing in for a file
  ASSERT_GT(b, 0);
  const int32_t at = h.work.codearea.fill;
  const int32_t name = int32_t(namecodeof("x", 1, nullptr));
  struct Case {
    std::vector<int32_t> words;
    const char* why;
  } cases[] = {
      {{4, 6, b, 0, 0, at + 8, 0, at + 9, 0, 0}, "a form past IMPORT"},
      {{4, 0, b, 0, 0, at + 8, 0, at + 9, 0, 0}, "form 0"},
      {{4, 2, b, 0, 2, at + 8, 0, at + 9, 0, 0}, "a data flag other than 0 or 1"},
      {{4, 2, 0, 0, 0, at + 8, 0, at + 9, 0, 0}, "no source"},
      {{4, 2, b, 0, 0, at + 9, 0, at + 10, 0, 0, 0}, "a name list away from the record"},
      {{4, 2, b, 0, 0, 0, 0, at + 8, 0}, "no name list word"},
      {{4, 2, b, 0, 0, at + 8, at + 11, at + 12, 1, name, 0, 0, 0}, "an exclusion list away from the name list"},
      {{4, 2, b, 0, 0, at + 8, 0, at + 12, 1, name, 0}, "a closing index past the lists"},
      {{4, 2, b, 0, 0, at + 8, 0, at + 10, 1, name, 7}, "no closing 0 word"},
      {{4, 2, b, 0, 0, at + 8, 0, at + 9, -3, 0}, "a negative count"},
      {{4, 2, b, 0, 0, at + 8, 0, at + 9, 1 << 30}, "a count past the code area"},
  };
  for (const Case& k : cases) {
    h.work.codearea.fill = at;
    EXPECT_EQ(record(k.words), "   COPY\n") << k.why;
    EXPECT_EQ(jw.result, kLstNoForm) << k.why;
    EXPECT_EQ(jw.pos, at) << k.why;
  }
  // The same record is written as program text, but has no C form.
  const std::vector<int32_t> good = {4, 1, b, 0, 1, at + 8, at + 10, at + 12, 1, name, 1, -name, 0};
  h.work.codearea.fill = at;
  EXPECT_EQ(record(good), "   COPY b (x) EXCEPT (-x), LIST, DATA\n");
  EXPECT_EQ(jw.result, 0);
  EXPECT_EQ(jw.pos, at + 13);
  lst.mode = 4;
  h.work.codearea.fill = at;
  EXPECT_EQ(record(good), "   COPY\n");
  EXPECT_EQ(jw.result, kLstNoForm);
  lst.mode = 2;
}

// A set's relation in a SELECT record: TIME only as the record's one option
// (it is a statement of its own), the others among any options; a set
// given negated is written by its name.
TEST_F(JobWriterTest, SelectRelations) {
  int32_t s = 0, b = 0;
  for (int32_t e = h.work.codearea.at(10); e > 0; e = h.work.dictionary.at(e)) s = e;
  for (int32_t e = h.work.codearea.at(11); e > 0; e = h.work.dictionary.at(e)) b = e;
  ASSERT_GT(s, 0);
  ASSERT_GT(b, 0);
  struct Case {
    std::vector<int32_t> words;
    const char* written;
    int32_t result;
  } cases[] = {
      {{5, 54, 1, s, b, 0}, "   SELECT TIME s BY b\n", 0},
      {{5, 54, 2, -s, b, 0}, "   SELECT ROW s = b\n", 0},
      {{5, 2, 1, 54, 3, s, b, 54, 4, s, b, 0}, "   SELECT COMMA=ON, COLUMN s = b, KEY s = b\n", 0},
      // TIME among other options, an unknown relation, no set or no
      // target: no SELECT line reads them back.
      {{5, 54, 1, s, b, 2, 1, 0}, "   SELECT\n", kLstNoForm},
      {{5, 2, 1, 54, 1, s, b, 0}, "   SELECT\n", kLstNoForm},
      {{5, 54, 5, s, b, 0}, "   SELECT\n", kLstNoForm},
      {{5, 54, 2, 0, b, 0}, "   SELECT\n", kLstNoForm},
      {{5, 54, 2, s, 0, 0}, "   SELECT\n", kLstNoForm},
  };
  for (const Case& c : cases) {
    const int32_t at = h.work.codearea.fill;
    EXPECT_EQ(record(c.words), c.written) << c.written;
    EXPECT_EQ(jw.result, c.result) << c.written;
    EXPECT_EQ(jw.pos, c.result ? at : at + int32_t(c.words.size())) << c.written;
  }
}

TEST_F(JobWriterTest, ChoiceNamesAreSeparated) {
  int32_t b = h.work.codearea.at(11);
  ASSERT_GT(b, 0);
  const int32_t x = int32_t(namecodeof("x", 1, nullptr)), y = int32_t(namecodeof("y", 1, nullptr));
  const int32_t at = h.work.codearea.fill;
  // [19, 0, first alternative, 0, "Go?"], then two alternatives, each ended.
  std::vector<int32_t> w = {19, 0, at + 6, 0, 3, int32_t(uint8_t('G') | uint8_t('o') << 8 | uint8_t('?') << 16)};
  for (int32_t v : {1, 3, b, 2, x, y, 27, 50, 0, 1, x, 50}) w.push_back(v);
  EXPECT_EQ(record(w), "   ASK\"Go?\" VARIABLE=b(x,y)\n      STOP\nELSE x\nEND\n");
  EXPECT_EQ(jw.result, 0);
  EXPECT_EQ(jw.pos, h.work.codearea.fill);
}

// Table records the compiler does not make stop the write with the label
// rather than give a line that compiles to another record; so does any
// table in C. A width that is no number stops with its own message.
TEST_F(JobWriterTest, TablesWithoutWrittenForm) {
  const int32_t s = h.work.codearea.at(10), b = h.work.codearea.at(11);  // the set and the variable
  ASSERT_GT(s, 0);
  ASSERT_GT(b, 0);
  const int32_t one = 1065353216, nan = 0x7fc00000;
  struct Case {
    std::vector<int32_t> words;
    const char* why;
  } cases[] = {
      {{2, -2, b, 0, 0}, "a mode below BROWSE"},
      {{2, 4, b, 0, 0}, "a mode past COLUMN"},
      {{2, 0, b, 5, 0}, "a format word"},
      {{2, 0, s, 0, 0}, "a set where the variable stands"},
      {{2, 0, 0, 0, 0}, "no variable"},
      {{2, 0, b, 0, 12288, 1, one, 4170, 0, 0}, "a number before another option"},
      {{2, 0, b, 0, 12288, 5, one, 0}, "a transform past PERCENT"},
      {{2, 0, b, 0, 12288, 4, b, 0}, "a percent of no set"},
      {{2, 0, b, 0, 4170, -1, 0}, "a negative count"},
      {{2, 0, b, 0, 4170, 1 << 30}, "a count past the code area"},
      {{2, 0, b, 0, 4169, 1, b, 0}, "an order of no set"},
      {{2, 0, b, 0, 8268, s, 0}, "a display of a set"},
      {{2, 0, b, 0, 139, b, 0, 0, 0, 0, 4170, 0, 0}, "an item list before another option"},
      {{2, 0, b, 0, 270, 0}, "the dimension order, which has no word"},
      {{2, 0, b, 0, 4096 + 64 + 15, 0}, "an option slot no table has"},
  };
  for (const Case& k : cases) {
    const int32_t at = h.work.codearea.fill;
    EXPECT_EQ(record(k.words), "   BROWSE, EDIT, WRITE table\n") << k.why;
    EXPECT_EQ(jw.result, kLstNoForm) << k.why;
    EXPECT_EQ(jw.pos, at) << k.why;
  }
  const int32_t at = h.work.codearea.fill;
  record({2, 0, b, 0, 12365, nan, one, 0});
  EXPECT_EQ(jw.result, 538);
  EXPECT_EQ(jw.pos, at);
  const std::vector<int32_t> good = {2, 2, b, 0, 12288, 4, s, 4169, 1, s, 8268, b, 12365, one, one, 0};
  EXPECT_EQ(record(good), "   BROWSE b ROW, PERCENT s, ORDER (s), DISPLAY b, WIDTHS (1, 1)\n");
  EXPECT_EQ(jw.result, 0);
  lst.mode = 4;
  EXPECT_EQ(record(good), "   BROWSE, EDIT, WRITE table\n");
  EXPECT_EQ(jw.result, kLstNoForm);
  lst.mode = 2;
}

}  // namespace
}  // namespace vendrika
