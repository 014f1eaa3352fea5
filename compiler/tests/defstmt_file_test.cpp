/*
 * Checks how declarations become variable descriptors, dictionary entries and definitions in a
 * file. The first tests call vardescnew and newentry directly: descriptors go into the dictionary,
 * their values into the data area, and a refused call must leave the fill of both where it was.
 * FileDefs then opens a real bank on unit 2, where definitions are written and read back as raw
 * words. Results are checked at fixed offsets from an entry's index, so a change of layout shows
 * up here.
 */
#include "compiler/defstmt.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/parsestmt.h"
#include "corefixture.h"
#include "runtime/fileunit.h"

using namespace vendrika;
using namespace vendrika::testing;

namespace {

struct Declare : CoreFixture {
  tArea& c() { return st.codearea; }
  // Words appended at the code fill; the index of the first.
  int32_t put(std::vector<int32_t> words) {
    int32_t at = c().fill;
    for (int32_t w : words) c().at(c().fill++) = w;
    return at;
  }
  // Given values: a count word, then 32-bit reals.
  int32_t given(std::vector<float> v) {
    std::vector<int32_t> w{int32_t(v.size())};
    // The bits are kept, not the number: 5 is stored as the integer 1084227584, and value() reads
    // such words back as reals.
    for (float f : v) w.push_back(std::bit_cast<int32_t>(f));
    return put(w);
  }
  float value(int32_t at, int32_t i) { return std::bit_cast<float>(st.dataarea.at(at + i)); }
  // A declaration record: name, link word 0, then record words 1 to 6.
  int32_t record(int32_t part1, int32_t part2, int32_t count, int32_t init1, int32_t init2) {
    int32_t at = put({int32_t(code37("pair")), 0, part1, part2, 0, count, init1, init2});
    // The result is the index of the link word, with the name one word before it. The entry that
    // newentry returns is laid out the same way.
    return at + 1;
  }
};

}  // namespace

TEST_F(Declare, DescriptorsForNumbersTextsAndTwoLevels) {
  int32_t v = makevar("v", 0, {-4});
  int32_t dfill = st.dataarea.fill;

  int32_t alone = vardescnew(-10, {});
  ASSERT_GT(alone, 0);
  // The length word counts itself: index - 1 to index + 7 makes 9 words.
  EXPECT_EQ(d().at(alone - 1), 9);
  EXPECT_EQ(d().at(alone + 1), 10);
  EXPECT_EQ(d().at(alone + 3), dfill);
  EXPECT_EQ(d().at(alone + 5), 0);
  EXPECT_EQ(d().at(alone + 6), 1);
  EXPECT_EQ(d().at(alone + 7), -10);

  // An upper-case text of 10 bytes takes 3 words for each of v's 4 values,
  // and v remembers it: asking again gives the same descriptor.
  int32_t text = vardescnew(v, {3, 10, 0});
  ASSERT_GT(text, 0);
  EXPECT_EQ(d().at(text - 1), 13);
  EXPECT_EQ(d().at(text + 1), 12);
  EXPECT_EQ(d().at(text + 7), v);
  // Word 5 is 0 for numbers; for a text it leads to three further words, which start with the
  // length.
  int32_t t = d().at(text + 5);
  EXPECT_EQ(std::vector<int32_t>(d().word(t), d().word(t + 3)), (std::vector<int32_t>{10, 10, 1}));
  EXPECT_EQ(d().at(v + 7), text);
  int32_t fill = d().fill;
  EXPECT_EQ(vardescnew(v, {3, 10, 0}), text);
  EXPECT_EQ(d().fill, fill);

  // Three repeats of v's 4 values make 12. Word 6 counts the levels, now 2, and the extra word for
  // -3 raises the length from 9 to 10.
  int32_t rep = vardescnew(v, {2, 0, 3});
  ASSERT_GT(rep, 0);
  EXPECT_EQ(d().at(rep - 1), 10);
  EXPECT_EQ(d().at(rep + 1), 12);
  EXPECT_EQ(d().at(rep + 6), 2);
  EXPECT_EQ(d().at(rep + 7), -3);
  EXPECT_EQ(d().at(rep + 8), v);
  // The values are reserved one behind the other and cleared.
  EXPECT_EQ(d().at(rep + 3), d().at(text + 3) + 12);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(st.dataarea.at(d().at(rep + 3) + i), 0);
  EXPECT_EQ(st.msgno, 0);
}

TEST_F(Declare, DescriptorRefusedWhenAnAreaIsFull) {
  struct Case {
    int32_t owner;
    bool dictfull;
    int32_t msg;
  } cases[] = {{-(1 << 30), false, 565}, {-st.dataarea.words, false, 565}, {-4, true, 566}, {0, false, 0}};
  for (const Case& k : cases) {
    // Cleared for each case, so that the last one, which expects 0, cannot see the 566 of the case
    // before.
    st.msgno = 0;
    int32_t top = d().top, fill = d().fill, dfill = st.dataarea.fill;
    // Five free words are too few for a descriptor of 9. The real top is put back before the
    // checks, so the next case has the whole dictionary again.
    if (k.dictfull) d().top = d().fill + 5;
    int32_t r = vardescnew(k.owner, {});
    d().top = top;
    EXPECT_EQ(st.msgno, k.msg) << k.owner;
    if (k.msg) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(d().fill, fill);
      EXPECT_EQ(st.dataarea.fill, dfill);
    }
  }
}

TEST_F(Declare, EntryTakesMadeAndCopiedDescriptorsWithInitialValues) {
  int32_t copied = vardescnew(-3, {});
  int32_t ramp = given({1, 10}), five = given({5});
  // Part 1 is -1, so a descriptor is made from the count -10; part 2 is an existing descriptor,
  // which the entry refers to by the same index.
  int32_t link = record(-1, copied, -10, ramp, five);
  int32_t e = newentry(link);
  ASSERT_GT(e, 0);
  EXPECT_EQ(st.msgno, 0);
  EXPECT_EQ(d().at(e - 1), int32_t(code37("pair")));
  EXPECT_EQ(d().at(e), 0);
  int32_t made = d().at(e + 1);
  EXPECT_EQ(d().at(e + 2), copied);
  ASSERT_GT(made, 0);
  EXPECT_EQ(d().at(made + 1), 10);
  // Two given values are spread evenly over the ten places, 1, 2, 3 up to 10, while a single one
  // fills all three places of the other part.
  for (int32_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(value(d().at(made + 3), i), float(i + 1));
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(value(d().at(copied + 3), i), 5.0f);
}

TEST_F(Declare, BadEntryRecordsLeaveTheDictionaryAlone) {
  int32_t text = vardescnew(-2, {1, 8, 0});
  struct Case {
    int32_t part1, part2, count;
    bool init;
    int32_t msg;
  } cases[] = {
      {5, 0, 0, false, kErrGrammar},          // not a descriptor
      {1 << 20, 0, 0, false, kErrGrammar},    // outside the dictionary
      {-1, 0, 4, false, kErrGrammar},         // a part to make without a count
      {text, 0, 0, true, kErrGrammar},        // numbers given to a text part
      {-1, -1, -(1 << 30), false, 565},       // more values than the data area holds
  };
  for (const Case& k : cases) {
    st.msgno = 0;
    int32_t init = k.init ? given({1}) : 0;
    int32_t link = record(k.part1, k.part2, k.count, init, 0);
    // Noted only after the record and its initial values are in place, so any growth must come
    // from newentry itself.
    int32_t fill = d().fill, dfill = st.dataarea.fill;
    EXPECT_EQ(newentry(link), 0) << k.part1;
    EXPECT_EQ(st.msgno, k.msg) << k.part1;
    EXPECT_EQ(d().fill, fill) << k.part1;
    EXPECT_EQ(st.dataarea.fill, dfill) << k.part1;
  }
}

namespace {

// A file entry whose bank is open on unit 2.
struct FileDefs : Declare {
  // Index of the file's entry: word 8 counts the definitions written to it, word 10 holds the unit
  // of its bank.
  int32_t file = 0;
  void SetUp() override {
    Declare::SetUp();
    std::string path = ::testing::TempDir() + "/defwrite.dba";
    // The tests share this path and expect their definitions to be numbered from 1, so a bank left
    // by an earlier test has to go before the open.
    std::remove(path.c_str());
    dbopenunit(path.c_str(), 2, 1);
    ASSERT_EQ(st.msgno, 0);
    file = dictappend(code37("sales"), 6, 10);
    d().at(file + 10) = 2;
  }
  void TearDown() override {
    unitclose(2);
    Declare::TearDown();
  }
  // A definition is asked for by its packed name or by its negated number, so -1 is the first one
  // written.
  std::vector<int32_t> read(int32_t key) {
    int32_t buf[64] = {};
    int32_t n = dbcatalogread(2, key, buf, 64);
    return std::vector<int32_t>(buf, buf + n);
  }
};

}  // namespace

TEST_F(FileDefs, VariableDefinitionsAreFoundByNameAndNumber) {
  int32_t region = makeset("region", 3);
  int32_t price = makevar("price", 0, {region, -4});
  // One word for the length and two for the 5 bytes of the label.
  int32_t label = take(3);
  d().at(label) = 5;
  std::memcpy(d().word(label + 1), "Price", 5);
  d().at(price + 2) = label;
  int32_t name = makevar("name", 10);

  ASSERT_EQ(defwrite(price, file), 0);
  ASSERT_EQ(defwrite(name, file), 0);
  EXPECT_EQ(d().at(file + 8), 2);

  // Word 0 is the record's length including itself, 17 here. Then come 12 data words, text length
  // 0, the place of the values, and 3 sizes, 1, 3 and 4, whose product is the 12. The label's
  // length and words follow; the name and number close the record. Label words are taken from the
  // dictionary, so the padding after "Price" need not be known.
  std::vector<int32_t> want{0, 12, 0, d().at(price + 3), 3, 1, 3, 4, 5, d().at(label + 1), d().at(label + 2), 8, 0,
                            int32_t(code37("region")), -4, int32_t(code37("price")), 1};
  want[0] = int32_t(want.size());
  EXPECT_EQ(read(int32_t(code37("price"))), want);
  EXPECT_EQ(read(-1), want);

  // One value of 10 bytes takes 3 words, so the only size is 3. Without a label its length is 0
  // and no label words follow.
  std::vector<int32_t> text{11, 3, 10, d().at(name + 3), 1, 3, 0, 10, 0, int32_t(code37("name")), 2};
  EXPECT_EQ(read(-2), text);
  EXPECT_EQ(st.msgno, 0);
}

TEST_F(FileDefs, NoBankOnTheUnitGives716) {
  int32_t v = makevar("v", 0);
  d().at(file + 10) = 5;
  EXPECT_EQ(defwrite(v, file), 716);
  EXPECT_EQ(d().at(file + 8), 0);
}

TEST_F(FileDefs, OtherDefinitionsWriteAShortRecord) {
  int32_t region = makeset("region", 3);
  int32_t label = take(2);
  d().at(label) = 3;
  std::memcpy(d().word(label + 1), "Reg", 3);
  d().at(region + 2) = label;
  int32_t plain = makeset("plain", 2);
  ASSERT_EQ(defexport(region, file), 0);
  ASSERT_EQ(defexport(plain, file), 0);
  // The set's size and the label's length are both 3 here; the unlabelled set below tells them
  // apart with 2 and 0.
  EXPECT_EQ(read(int32_t(code37("region"))),
            (std::vector<int32_t>{6, 3, 3, d().at(label + 1), int32_t(code37("region")), 1}));
  EXPECT_EQ(read(-2), (std::vector<int32_t>{5, 2, 0, int32_t(code37("plain")), 2}));
  EXPECT_EQ(d().at(file + 8), 2);
}

TEST_F(FileDefs, ImportPlacesVariablesInTheBankBlockByBlock) {
  int32_t a = makevar("a", 0, {-3});
  int32_t b = makevar("b", 0, {-2});
  int32_t c = makevar("c", 0, {-4});
  d().at(b + 3) = d().at(a + 3);  // a and b share their values' place
  int32_t top = d().top;
  // Importing a also takes in b and c, which were made after it.
  ASSERT_EQ(defimport(a, file), 0);
  // The upper four bits of a place hold the unit, the lower 28 the position in the bank; the
  // written record has the position alone.
  int32_t pa = d().at(a + 3) & 0x0fffffff, pb = d().at(b + 3) & 0x0fffffff, pc = d().at(c + 3) & 0x0fffffff;
  for (int32_t v : {a, b, c}) EXPECT_EQ(uint32_t(d().at(v + 3)) >> 28, 2u);
  // As a and b share a place they go into one block, b right behind a's 3 words. For c only a
  // lower bound is checked, since its block may start after a gap.
  EXPECT_EQ(pb, pa + 3);
  EXPECT_GE(pc, pb + 2);
  EXPECT_EQ(read(int32_t(code37("a")))[3], pa);
  EXPECT_EQ(read(int32_t(code37("c")))[3], pc);
  EXPECT_EQ(d().at(file + 8), 3);
  // Each of the three variables takes 3 words from the top of the dictionary: file, name and 0.
  // The last one, c, lies lowest.
  EXPECT_EQ(d().top, top - 9);
  EXPECT_EQ(std::vector<int32_t>(d().word(d().top + 1), d().word(d().top + 4)),
            (std::vector<int32_t>{file, int32_t(code37("c")), 0}));
}

TEST_F(FileDefs, ImportWithoutABankCountsPositionsFromTwo) {
  int32_t a = makevar("a", 0, {-3});
  int32_t b = makevar("b", 0, {-2});
  // Unit 0 leaves the upper bits clear, so the places are plain positions: 2 for a, then 2 + 3 = 5
  // for b.
  d().at(file + 10) = 0;
  ASSERT_EQ(defimport(a, file), 0);
  EXPECT_EQ(d().at(a + 3), 2);
  EXPECT_EQ(d().at(b + 3), 5);
}

TEST_F(FileDefs, ImportStopsWhenTheDictionaryIsFull) {
  int32_t a = makevar("a", 0, {-3});
  // Two free words cannot hold the 3 that an imported variable needs.
  d().top = d().fill + 2;
  EXPECT_EQ(defimport(a, file), 569);
}
