// The declaration writer over dictionaries made here.
#include "devtools/declwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/tests/corefixture.h"
#include "devtools/listing.h"
#include "devtools/tests/writerfixture.h"

namespace vendrika {
namespace {

// The tests build dictionary entries by hand, let writedefine turn them into DEFINE blocks in a
// captured file and compare the text. The listing state lst is shared by all of them, so it is
// reset before and after each test, and written() and real() both work through it.
struct DeclWriterTest : testing::CoreFixture {
  void SetUp() override {
    testing::CoreFixture::SetUp();
    sess.lowernames = 1;
    lstreset();
    lst.width = 80;
    lst.mode = 2;
  }
  void TearDown() override {
    lst.out = nullptr;
    lstreset();
    testing::CoreFixture::TearDown();
  }
  std::string written() {
    testing::Capture cap;
    lst.out = cap.f;
    writedefine();
    std::string s = cap.text();
    // The capture is local to this call, so lst must not go on pointing at its file after the
    // return.
    lst.out = nullptr;
    return s;
  }
  // Passes the float's bit pattern to lstputreal and takes the digits straight from the line
  // buffer. The length is zeroed first, so the result holds this number alone.
  std::string real(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    lst.length = 0;
    lstputreal(b);
    return std::string(lst.line, size_t(lst.length));
  }
  // Word 3 of a variable's entry holds where its values start in the data area; i counts words
  // from there, and the float is stored as its raw bits.
  void setreal(int32_t e, int32_t i, float f) { std::memcpy(st.dataarea.word(d().at(e + 3) + i), &f, 4); }
};

TEST_F(DeclWriterTest, NothingForNoDeclarations) {
  EXPECT_EQ(written(), "");
  EXPECT_EQ(lst.stop, 0);
}

// The second set cannot join the first block because v stands between them: blocks follow the
// order of the entries.
TEST_F(DeclWriterTest, AlternatingKindsGiveABlockEach) {
  const int32_t a = makeset("a", 3);
  makevar("v", 0, {a});
  makeset("b", 2);
  EXPECT_EQ(written(),
            "DEFINE SET\n   a(3)\nEND\n\n"
            "DEFINE VARIABLE\n   v(a)\nEND\n\n"
            "DEFINE SET\n   b(2)\nEND\n\n");
}

// The type argument of makevar shows in the tail: 0 gives no TYPE, -1 gives Integer(8), and 16
// gives String(16).
TEST_F(DeclWriterTest, VariableTails) {
  const int32_t a = makeset("a", 2);
  const int32_t star = makevar("w", -1);
  d().at(star + 1) = 0;
  // A positive dimension is the entry of a set and is written by name; a negative one is a plain
  // size, so -4 becomes 4.
  makevar("m", 0, {a, -4});
  const int32_t k = makevar("k", 0);
  const int32_t disk = take(2);
  d().at(disk) = a;
  d().at(disk + 1) = int32_t(namecodeof("12", 2, nullptr));
  d().at(k + 4) = disk;
  const int32_t s = makevar("s", 16);
  const char* text = "say \"hi\" \\ bye";
  // The 14 characters go in without a terminator, leaving two of the 16 bytes outside the text.
  std::memcpy(st.dataarea.word(d().at(s + 3)), text, std::strlen(text));
  const std::string out = written();
  EXPECT_NE(out.find("   w*, TYPE=Integer(8)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   m(a,4)\n"), std::string::npos) << out;
  // A bank variable keeps its values in the bank; its key is a number.
  EXPECT_NE(out.find("   k, DISK(a,12)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   s, TYPE=String(16) = (\"say \\\"hi\\\" \\\\ bye\")\n"), std::string::npos) << out;
}

// Three values of 2.5 shrink to (2.5), while 35, 65, 95 differ and are listed in full.
TEST_F(DeclWriterTest, ValuesAreWrittenOnceWhenAllEqual) {
  const int32_t a = makeset("a", 3);
  const int32_t same = makevar("same", 0, {a});
  const int32_t ramp = makevar("ramp", 0, {a});
  const int32_t whole = makevar("whole", -1, {a});
  for (int32_t i = 0; i < 3; ++i) {
    setreal(same, i, 2.5f);
    setreal(ramp, i, 35.0f + 30.0f * float(i));
    st.dataarea.at(d().at(whole + 3) + i) = -7 * i;
  }
  const std::string out = written();
  EXPECT_NE(out.find("   same(a) = (2.5)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   ramp(a) = (35, 65, 95)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   whole(a), TYPE=Integer(8) = (0, -7, -14)\n"), std::string::npos) << out;
}

// Each kind of file definition gets the word its files line reads; a kind
// no files line declares stops the write rather than be written as a bank.
TEST_F(DeclWriterTest, FileKindsAsTheFilesLineReadsThem) {
  struct Case {
    int32_t kind, record;
    const char* written;
  } cases[] = {
      {0, 0, "   f \"f.x\"\n"},
      {1, 8, "   f \"f.x\" DIRECT (8)\n"},
      {2, 0, "   f \"f.x\" TEXT\n"},
      {3, 8, "   f \"f.x\" KEYED (8, 4, 16)\n"},
      {4, 0, "   f \"f.x\" EXTERNAL\n"},
      {5, 0, nullptr},
      {-1, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Drops the previous case's entry, so that each case writes a single file.
    d().fill = 1;
    st.codearea.at(9 + 6) = 0;
    const int32_t e = dictappend(testing::code37("f"), 6, 13);
    const int32_t t = take(2);
    // The file name is a length word followed by its characters, here 3 and "f.x".
    d().at(t) = 3;
    std::memcpy(d().word(t + 1), "f.x", 3);
    d().at(e + 2) = t;
    d().at(e + 4) = c.kind;
    d().at(e + 5) = c.record;
    // KEYED (8, 4, 16) takes its numbers from words 5, 3 and 6 of the entry, in that order.
    if (c.kind == 3) {
      d().at(e + 3) = 4;
      d().at(e + 6) = 16;
    }
    // A refused kind leaves a stop code behind, which must not carry over into the next case.
    lstreset();
    lst.width = 80;
    lst.mode = 2;
    const std::string out = written();
    if (c.written) {
      EXPECT_EQ(out, std::string("DEFINE FILE\n") + c.written + "END\n\n") << c.kind;
      EXPECT_EQ(lst.stop, 0) << c.kind;
    } else {
      EXPECT_EQ(lst.stop, kLstNoForm) << c.kind;
    }
  }
}

// No exponent is used, however long the number gets. 16777217 needs more than a float's 24
// significant bits, so it is already 16777216 before the writer sees it.
TEST_F(DeclWriterTest, RealsInTheShortestFormThatReadsBack) {
  struct Case {
    float f;
    const char* text;
  } cases[] = {
      {0.0f, "0"},          {-0.0f, "0"},           {1.0f, "1"},
      {0.1f, "0.1"},        {-2.5f, "-2.5"},        {3.14159265f, "3.1415927"},
      {123456.789f, "123456.79"}, {1e-7f, "0.0000001"}, {1e20f, "100000000000000000000"},
      {16777217.0f, "16777216"},  {1.17549435e-38f, "0.000000000000000000000000000000000000011754944"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(real(c.f), c.text);
    float back = std::strtof(real(c.f).c_str(), nullptr);
    // Zero is exempt from the bit comparison: -0.0 is written as "0" and reads back without its
    // sign bit.
    EXPECT_EQ(std::memcmp(&back, &c.f, 4) == 0 || c.f == 0, true) << c.text;
  }
  lst.length = 0;
  lstputreal(0x7fc00000u);  // NaN has no decimal form
  EXPECT_GT(lst.stop, 0);
}

}  // namespace
}  // namespace vendrika
