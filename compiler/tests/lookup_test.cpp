/*
 * Resolves names to operands and checks where each was found. firstname sets up a line,
 * parseoperand looks the name up and reads any suffix or member after it, and the result is left
 * in the compiler state as class, entry, value and format hint. A refused operand has class -1 and
 * a message number. The scan position shows how much of the line was used.
 */
#include "compiler/lookup.h"

#include "compiler/builtins.h"
#include "corefixture.h"

using namespace vendrika;
using namespace vendrika::testing;

namespace {

struct LookupTest : CoreFixture {
  // Gives a resource in the compiling level a 4-byte body.
  void defineresource(int32_t head, const char* name) {
    tModuleLevel& m = mods.level[mods.current];
    int32_t e = defineentry(head, 0, name);
    ASSERT_NE(e, 0);
    putu32(m.bytes() + e, uint32_t(m.areafill));
    putu16(m.bytes() + e + 4, 4);
    m.areafill += 4;
  }
};

}  // namespace

TEST_F(LookupTest, DictionaryComesFirstThenTheCurrentLevelThenLevelZero) {
  defineresource(kHeadScreens, "report");
  defineresource(kHeadScreens, "main");
  // The level must exist before it is made current and given resources.
  ASSERT_TRUE(modulecreate(mods.level[2], 5000, 500, 100));
  mods.current = 2;
  defineresource(kHeadScreens, "main");
  int32_t v = makevar("report", 0);

  firstname("report");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsVariable);
  EXPECT_EQ(comp.foundentry, v);

  firstname("main");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsScreen);
  // The level number sits above bit 14 of the entry, so one value tells both the level and the
  // place within it.
  EXPECT_EQ(uint32_t(comp.foundentry) >> 14, 2u);
  EXPECT_EQ(scan::scanpos(), 4);

  mods.current = 1;  // not loaded: passed over down to level 0
  firstname("main");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsScreen);
  EXPECT_EQ(uint32_t(comp.foundentry) >> 14, 0u);

  firstname("nosuch + 1");
  parseoperand();
  EXPECT_EQ(comp.operandclass, -1);
  EXPECT_EQ(st.msgno, 101);
  // An unknown name leaves tokstart on the name itself, not on the text after it.
  EXPECT_EQ(scan::tokstart(), 0);
}

// "ABCDEFxyz" and "abcdefgh" share their first six characters and so name the same variable;
// "abcde" is a different code.
TEST_F(LookupTest, NamesCompareByTheirFirstSixCharacters) {
  int32_t v = makevar("abcdefgh", -1);
  EXPECT_EQ(findsymbol(code37("ABCDEFxyz"), kClsVariable), v);
  EXPECT_EQ(findsymbol(code37("abcde"), kClsVariable), 0);
  EXPECT_EQ(findsymbol(code37("dt"), kClsBuiltin), 1);
  EXPECT_EQ(findsymbol(code37("nothing"), kClsBuiltin), 5);
}

// The number after the backslash goes in from bit 16 and the one after the second colon in the low
// byte, both plus 1 so that 0 can mean not given: \0 yields 1 << 16. The width between them is
// stored as it is from bit 8, and its sign carries through the sum.
TEST_F(LookupTest, FormatSuffixes) {
  makevar("x", 0);
  struct Case {
    const char* line;
    int32_t hint, msgno, rest;
  } cases[] = {
      {"x\\2:8:3", (3 << 16) + (8 << 8) + 4, 0, 7},
      {"x:-8", -(8 << 8), 0, 4},
      {"x:8", 8 << 8, 0, 3},
      {"x::2", 3, 0, 4},
      {"x:5:e", (5 << 8) + 11, 0, 5},
      {"x\\0", 1 << 16, 0, 3},
      {"x = 1", 0, 0, 1},
      {"x\\", 0, 107, -1},
      {"x\\-1", 0, 108, -1},
      {"x:", 0, 109, -1},
      {"x:8:", 0, 110, -1},
      {"x:8:-1", 0, 111, -1},
  };
  for (auto& c : cases) {
    // A message stays set until cleared, so each line starts from 0.
    st.msgno = 0;
    firstname(c.line);
    parseoperand();
    EXPECT_EQ(st.msgno, c.msgno) << c.line;
    if (c.msgno) {
      EXPECT_EQ(comp.operandclass, -1) << c.line;
      continue;
    }
    EXPECT_EQ(comp.formathint, c.hint) << c.line;
    EXPECT_EQ(scan::scanpos(), c.rest) << c.line;
  }
}

TEST_F(LookupTest, SetAttributes) {
  int32_t s = makeset("s", 4);
  int32_t vals = makevar("vals", 0);
  // Word 4 of the set links it to its values variable; without this link s:values would have
  // nothing to find.
  d().at(s + 4) = vals;
  // Word 3 of the set is the base for its members, so member(3) is the base plus 3 and a bare
  // member counts as the first. The set has 4 members, hence 0 and 5 are both out of range.
  struct Case {
    const char* line;
    int32_t cls, value, msgno;
  } cases[] = {
      {"s", kClsSet, d().at(s + 3), 0},
      {"s:size", kClsSet, s + 1, 0},
      {"s:member", kClsSet, d().at(s + 3) + 1, 0},
      {"s:member(3)", kClsSet, d().at(s + 3) + 3, 0},
      {"s:limit", kClsSet, s + 8, 0},
      {"s:values", kClsVariable, d().at(vals + 3), 0},
      {"s:labels", -1, 0, 105},
      {"s:", -1, 0, 102},
      {"s:member(x)", -1, 0, 103},
      {"s:member(2", -1, 0, 146},
      {"s:member(5)", -1, 0, 241},
      {"s:member(0)", -1, 0, 241},
  };
  for (auto& c : cases) {
    st.msgno = 0;
    firstname(c.line);
    parseoperand();
    EXPECT_EQ(st.msgno, c.msgno) << c.line;
    EXPECT_EQ(comp.operandclass, c.cls) << c.line;
    if (!c.msgno) {
      EXPECT_EQ(comp.foundvalue, c.value) << c.line;
    }
  }
}

TEST_F(LookupTest, TableFunctionSelectorsAndDatasetMembers) {
  int32_t a = makevar("ta", 0), b = makevar("tb", 0);
  // The three words are the entry's head and its two variables, so the selector y picks the word
  // at t + 2.
  int32_t t = dictappend(code37("tf"), kClsTable, 3);
  d().at(t + 1) = a;
  d().at(t + 2) = b;
  firstname("tf:y");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsVariable);
  EXPECT_EQ(comp.foundentry, b);
  firstname("tf");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsTable);

  // A dataset with one member "level"; the body's member list at byte 12.
  tModuleLevel& m = mods.level[0];
  int32_t e = defineentry(kHeadDatasets, 0, "ds");
  // Byte 12 stays 0 to mark the long count, the count follows at 13 and the record's length byte
  // at 15.
  uint8_t body[40] = {};
  putu16(body + 13, 1);
  body[15] = uint8_t(1 + 5 + 1 + 1 + 4 + 2);
  // Six bytes take the NUL along with the five letters.
  std::memcpy(body + 16, "level", 6);
  std::memcpy(m.bytes() + m.areafill, body, sizeof body);
  putu32(m.bytes() + e, uint32_t(m.areafill));
  putu16(m.bytes() + e + 4, sizeof body);
  m.areafill += sizeof body;

  firstname("ds.level + 1");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsDataset);
  // The value counts from the member list at byte 12: three bytes of count, one of length and six
  // of word give 10, which is byte 22 of the body.
  EXPECT_EQ(comp.foundvalue, 3 + 1 + 6);
  EXPECT_EQ(scan::scanpos(), 8);
  firstname("ds");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsDatasetName);
  st.msgno = 0;
  firstname("ds.nothing");
  parseoperand();
  EXPECT_EQ(st.msgno, 226);
  // Inside the dataset's own definition a member name stands alone.
  st.msgno = 0;
  // With thisobject set, a bare member name is tried against this dataset. A variable of the same
  // name still wins, as the last lookup shows.
  mods.thisobject = findresource(kHeadDatasets, "ds");
  firstname("level");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsDataset);
  makevar("level", -1);
  firstname("level");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsVariable);
}

TEST_F(LookupTest, PropertiesOfControlTypes) {
  // A control-type table with the type "button" and its property "caption"
  // (kind 3, a text) and "style" (kind 5).
  std::vector<uint8_t> body(64, 0);
  int32_t t = int32_t(body.size());
  // Entry 29, at bytes 58 and 59, gives the table's offset from the start of the description;
  // offsets inside the table count from its own start.
  putu16(body.data() + 58, uint16_t(t));
  std::vector<uint8_t> tab(4, 0);
  putu16(tab.data() + 2, 4);
  // Type names: long-count table, one record: "button", value i16 offset of
  // its property table, i16 default length.
  std::vector<uint8_t> types{0, 1, 0, 1 + 6 + 1 + 4};
  types.insert(types.end(), {'b', 'u', 't', 't', 'o', 'n', 0, 0, 0, 0, 0});
  int32_t props = 4 + int32_t(types.size());
  // The value follows 3 bytes of count, 1 of length and 7 of word with NUL, at 11. It is set
  // before the types are copied into tab, and props is 4 + 15 = 19.
  putu16(types.data() + 3 + 1 + 7, uint16_t(props));
  tab.insert(tab.end(), types.begin(), types.end());
  std::vector<uint8_t> plist{0, 2, 0};
  for (auto [name, kind] : {std::pair<std::string, int>{"caption", 3}, {"style", 5}}) {
    plist.push_back(uint8_t(1 + name.size() + 1 + 2));
    plist.insert(plist.end(), name.begin(), name.end());
    plist.push_back(0);
    plist.push_back(uint8_t(kind));
    plist.push_back(0);
  }
  tab.insert(tab.end(), plist.begin(), plist.end());
  body.insert(body.end(), tab.begin(), tab.end());
  uint8_t* mem = static_cast<uint8_t*>(getmem(body.size()));
  std::memcpy(mem, body.data(), body.size());
  langbody = mem;
  langsize = int32_t(body.size());

  firstname("button.style + 1");
  parseoperand();
  EXPECT_EQ(comp.operandclass, kClsProperty);
  // foundentry is an offset into the description, here that of the property's value bytes.
  EXPECT_EQ(geti16(mem + comp.foundentry), 5);
  EXPECT_EQ(scan::scanpos(), 12);
  st.msgno = 0;
  firstname("button.colour");
  parseoperand();
  EXPECT_EQ(comp.operandclass, -1);
  EXPECT_EQ(st.msgno, 101);
  // The description is withdrawn before its memory is released, so the globals do not outlast it.
  langbody = nullptr;
  langsize = 0;
  freemem(mem);
}
