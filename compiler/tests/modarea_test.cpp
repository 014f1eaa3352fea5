/*
 * Exercises the module area: its name table, the growing directory of definitions, lookup by name
 * across levels, and the access to members through a found handle. Each test starts with level 0
 * loaded, and some load another level and make it current. A definition takes two steps,
 * defineentry() for the name and entry, then givebody() or a hand-built copy for the body. Errors
 * arrive in st.msgno, which the tests set back to 0 themselves before they go on after a refusal.
 */
#include "compiler/modarea.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interp/workarea.h"

using namespace vendrika;

namespace {

struct ModuleFixture : ::testing::Test {
  tWorkState st;
  tModuleState mods;
  void SetUp() override {
    ASSERT_TRUE(workcreate(st, 2048, 2048, 2048));
    // The tested functions take no state argument and reach it through these two globals, so both
    // must be set before modulecreate() and the tests run.
    curwork = &st;
    curmodules = &mods;
    ASSERT_TRUE(modulecreate(mods.level[0], 5000, 200, 100));
    mods.current = 0;
  }
  void TearDown() override {
    // Levels a test did not load are passed to modulefree() as well.
    for (auto& l : mods.level) modulefree(l);
    workfree(st);
    curwork = nullptr;
    curmodules = nullptr;
  }
  tModuleLevel& m() { return mods.level[mods.current]; }
  // Gives an entry a body of n bytes at the fill, as a DEFINE compiler does.
  void givebody(int32_t entry, int32_t n, uint8_t fillbyte) {
    // The fill is the new body's offset, so the entry must be written before the fill moves on. An
    // entry is 6 bytes: a 4-byte offset and a 2-byte length. There must be room for n bytes, as
    // nothing is checked here.
    std::memset(m().bytes() + m().areafill, fillbyte, size_t(n));
    putu32(m().bytes() + entry, uint32_t(m().areafill));
    putu16(m().bytes() + entry + 4, uint16_t(n));
    m().areafill += n;
  }
};

}  // namespace

// Word 0 is the number of words in use and word 1 the number of names, so the first name goes to
// word 2. "Save" takes words 2 and 3, "save" 4 and 5, and "Cut" word 6, which leaves word 0 at 7.
TEST_F(ModuleFixture, NameTableSharesEqualTextsAndCountsWords) {
  EXPECT_EQ(internname("Save", 4), 2);
  EXPECT_EQ(m().nametable()[0], 4);  // length byte plus four characters: 2 words
  EXPECT_EQ(internname("Save", 4), 2);
  EXPECT_EQ(m().nametable()[0], 4);
  EXPECT_EQ(internname("save", 4), 4);  // case counts
  EXPECT_EQ(internname("Cut", 3), 6);
  EXPECT_EQ(m().nametable()[0], 7);  // three characters fit one word
  EXPECT_EQ(m().nametable()[1], 3);
  EXPECT_EQ(st.msgno, 0);
}

TEST_F(ModuleFixture, FullNameTableWritesNothing) {
  char text[6] = "t0000";
  // A name of 5 characters and its length byte takes 2 words, so 200 words run out long before the
  // bound of 1000, which just keeps a failing test from looping on.
  for (int i = 0; st.msgno == 0 && i < 1000; ++i) {
    std::snprintf(text + 1, 5, "%04d", i);
    internname(text, 5);
  }
  EXPECT_EQ(st.msgno, kErrNameTableFull);
  int32_t fill = m().nametable()[0];
  EXPECT_LT(fill, 200);
  st.msgno = 0;
  EXPECT_EQ(internname("again", 5), 0);
  EXPECT_EQ(m().nametable()[0], fill);
}

TEST_F(ModuleFixture, DirectoryGrowsOnTheFourthDefinitionAndMovesBodies) {
  // 50 bytes of heads and three entries of 6 make 68. The fourth definition adds room for ten more
  // entries, 60 bytes, and itself takes the first of them, at 68.
  EXPECT_EQ(dirlength(m()), 68);
  const char* names[] = {"alpha", "beta", "gamma", "delta"};
  std::vector<int32_t> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back(defineentry(kHeadScreens, 0, names[i]));
    givebody(entries.back(), 10, uint8_t('a' + i));
  }
  EXPECT_EQ(entries, (std::vector<int32_t>{50, 56, 62}));
  uint32_t before[3];
  for (int i = 0; i < 3; ++i) before[i] = entrybody(m(), entries[size_t(i)]);

  int32_t e4 = defineentry(kHeadScreens, 0, names[3]);
  EXPECT_EQ(st.msgno, 0);
  EXPECT_EQ(e4, 68);
  EXPECT_EQ(dirlength(m()), 128);
  for (int i = 0; i < 3; ++i) {
    // The name list moved to the end, so bodies behind it slid down and
    // then everything moved 60 bytes up.
    uint32_t b = entrybody(m(), entries[size_t(i)]);
    // The bodies hold different bytes, so this shows that the entry still leads to its own body
    // after the moves.
    EXPECT_EQ(m().bytes()[b], uint8_t('a' + i));
    EXPECT_GE(b + 0, before[i]);
  }
  // The four names are found again, each pointing at its entry.
  for (int i = 0; i < 4; ++i) {
    uint32_t h = findresource(kHeadScreens, names[i]);
    ASSERT_NE(h, 0u) << names[i];
    // A lookup gives an offset into the name list with the level above bit 13. At level 0 those
    // upper bits are 0, so it can be added to the list as it stands. The two bytes there are the
    // entry's offset.
    EXPECT_EQ(getu16(namelist(m(), kHeadScreens) + h), i < 3 ? entries[size_t(i)] : e4);
  }
  EXPECT_EQ(findresource(kHeadScreens, "epsilon"), 0u);
}

TEST_F(ModuleFixture, RedefinitionInOneClassFailsButOtherClassesAccept) {
  int32_t e = defineentry(kHeadScreens, 0, "main");
  // Without a body the name would count as a failed definition, and the second one would be
  // accepted. "MAIN" clashes because resource names are compared without regard to case.
  givebody(e, 4, 1);
  EXPECT_EQ(defineentry(kHeadScreens, 0, "MAIN"), 0);
  EXPECT_EQ(st.msgno, kErrDefined);
  st.msgno = 0;
  EXPECT_NE(defineentry(kHeadPulldowns, 0, "main"), 0);
  EXPECT_EQ(st.msgno, 0);
  // A name whose definition failed (no body) is reused, not added again.
  int32_t f = defineentry(kHeadPictures, 0, "logo");
  int32_t count = geti16(namelist(m(), kHeadPictures) + 1);
  EXPECT_EQ(defineentry(kHeadPictures, 0, "logo"), f);
  EXPECT_EQ(geti16(namelist(m(), kHeadPictures) + 1), count);
}

TEST_F(ModuleFixture, NameRecordLayout) {
  int32_t e = defineentry(kHeadTypes, 0, "Colour");
  const uint8_t* list = namelist(m(), kHeadTypes);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(geti16(list + 1), 1);
  // The record's length, itself included: 1 for this byte, 6 for the name, 1 for its closing 0, 2
  // for the entry, 1 for a 0 and 2 for the index of the name as typed. From byte 3 that puts the
  // entry's offset at 11 and the index at 14.
  EXPECT_EQ(list[3], 6 + 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(list + 4), "colour");
  EXPECT_EQ(mods.defnameoff, 3 + 6 + 2);
  EXPECT_EQ(getu16(list + mods.defnameoff), e);
  EXPECT_EQ(list[mods.defnameoff + 2], 0);
  uint16_t typed = getu16(list + mods.defnameoff + 3);
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(m().nametable() + typed);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 1), rec[0]), "Colour");
}

TEST_F(ModuleFixture, FullModuleAreaRefusesAndLeavesTheAreaUnchanged) {
  ASSERT_TRUE(modulecreate(mods.level[1], 140, 100, 10));
  mods.current = 1;
  int32_t e1 = defineentry(kHeadScreens, 0, "one");
  ASSERT_NE(e1, 0);
  givebody(e1, 20, 7);
  givebody(defineentry(kHeadScreens, 0, "two"), 1, 0);
  givebody(defineentry(kHeadScreens, 0, "three"), 1, 0);
  ASSERT_EQ(st.msgno, 0);
  // Taken over the whole used area, so a directory or list moved halfway before the refusal would
  // show. A grown directory of 128 bytes and the 22 bytes of bodies already exceed 140.
  std::vector<uint8_t> before(m().bytes(), m().bytes() + m().areafill);
  // No room for 60 more directory bytes.
  EXPECT_EQ(defineentry(kHeadScreens, 0, "four"), 0);
  EXPECT_EQ(st.msgno, kErrModuleFull);
  EXPECT_EQ(dirlength(m()), 68);
  EXPECT_EQ(std::vector<uint8_t>(m().bytes(), m().bytes() + m().areafill), before);
}

TEST_F(ModuleFixture, DirectoryNeverOutgrowsFourteenBitOffsets) {
  tModuleLevel& big = mods.level[2];
  // 5000 definitions would end up at about 94000 bytes and at most two name table words each, so
  // the limit met here is that of the offsets, not of space.
  ASSERT_TRUE(modulecreate(big, 100000, 20000, 10));
  mods.current = 2;
  int32_t last = 0;
  for (int i = 0; st.msgno == 0 && i < 5000; ++i) {
    std::string n = "r" + std::to_string(i);
    last = defineentry(kHeadPictures, 0, n);
    if (last) givebody(last, 1, 0);
  }
  EXPECT_EQ(st.msgno, kErrModuleFull);
  EXPECT_LE(dirlength(big), kMaxOffset + 1);
}

TEST_F(ModuleFixture, LookupsSearchFromTheCompilingLevelDown) {
  defineentry(kHeadScreens, 0, "menu");
  ASSERT_TRUE(modulecreate(mods.level[2], 2000, 100, 10));
  mods.current = 2;
  defineentry(kHeadScreens, 0, "menu");
  defineentry(kHeadScreens, 0, "other");
  // Both levels hold "menu", and the higher one wins because the search starts at the current
  // level. From level 1 it cannot go up again, so "other" is not found.
  EXPECT_EQ(findresource(kHeadScreens, "menu") >> 14, 2u);
  mods.current = 1;  // level 1 is not loaded: passed over
  EXPECT_EQ(findresource(kHeadScreens, "menu") >> 14, 0u);
  EXPECT_EQ(findresource(kHeadScreens, "other"), 0u);
}

TEST_F(ModuleFixture, UnderlineMarks) {
  struct Case {
    std::string in;
    int32_t mark;
    std::vector<uint8_t> out;  // count and text (and the tab part)
  } cases[] = {
      {"&File", 1, {4, 'F', 'i', 'l', 'e', 0}},
      {"E&xit", 2, {4, 'E', 'x', 'i', 't', 0}},
      {"Plain", 0, {5, 'P', 'l', 'a', 'i', 'n', 0}},
      {"Open\\tCtrl+O", 0, {4, 'O', 'p', 'e', 'n', 6, 0, 'C', 't', 'r', 'l', '+', 'O', 0}},
      {"&Save\\tF2", 1, {4, 'S', 'a', 'v', 'e', 2, 0, 'F', '2', 0}},
  };
  for (auto& c : cases) {
    uint8_t buf[64] = {};
    buf[0] = uint8_t(c.in.size());
    std::memcpy(buf + 1, c.in.data(), c.in.size());
    // The mark is the position, counted from 1, of the character behind the '&' once that is taken
    // out. The text is rewritten in place: the typed backslash and t become the second part's
    // length and a 0, and a text without a second part is followed by a 0.
    EXPECT_EQ(underlinemark(buf), c.mark) << c.in;
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + c.out.size()), c.out) << c.in;
  }
}

TEST_F(ModuleFixture, MemberInfoOfADataset) {
  st.dictionary.at(100) = 1024;  // descriptor: text of 40 bytes
  st.dictionary.at(100) = 40;
  st.dictionary.at(101) = 40;
  st.dictionary.at(102) = 0;
  // Session dictionary entry whose word 5 names the descriptor.
  st.dictionary.at(205) = 100;
  int32_t len = -1;
  // Handle 0 means the session's own dictionary: entry 200 has its word 5 at 205, which leads to
  // the descriptor at 100. Entry 300 names none and gives 0 for both results.
  EXPECT_EQ(varinfo(0, 200, &len), 40);
  EXPECT_EQ(len, 40);
  EXPECT_EQ(varinfo(0, 300, &len), 0);
  EXPECT_EQ(len, 0);

  // A dataset body with one procedure member.
  m().dictbase = st.dictionary.base;
  m().dictwords = st.dictionary.words;
  int32_t e = defineentry(kHeadDatasets, 0, "ds");
  uint8_t body[32] = {};
  body[12] = 0;
  putu16(body + 13, 1);
  const char nm[] = "go";
  // Length byte, "go" with its closing 0, a kind byte, a 4-byte index and two 2-byte fields: 13.
  // The value bytes start at 12 + 7 = 19, right behind the name.
  body[15] = 2 + 1 + 1 + 1 + 4 + 2 + 2;
  std::memcpy(body + 16, nm, 3);
  int32_t pos = 3 + 1 + 3;  // value bytes within the member list
  body[12 + pos] = 1;
  putu32(body + 12 + pos + 1, 200);
  std::memcpy(m().bytes() + m().areafill, body, sizeof body);
  putu32(m().bytes() + e, uint32_t(m().areafill));
  putu16(m().bytes() + e + 4, sizeof body);
  m().areafill += sizeof body;
  uint32_t h = findresource(kHeadDatasets, "ds");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(varinfo(h, pos, &len), -11);
  EXPECT_EQ(len, int32_t(getu32(m().bytes() + e)));
  body[12 + pos] = 0;
  // The module area has its own copy of the body, so the changed kind byte must be copied over it.
  // With kind 0 the member is a variable and leads to the 40-byte text; with kind 1 it gave -11
  // and the body's offset.
  std::memcpy(m().bytes() + getu32(m().bytes() + e), body, sizeof body);
  EXPECT_EQ(varinfo(h, pos, &len), 40);
  EXPECT_EQ(vardescriptor(h, pos), st.dictionary.word(200));
  // An index from the body that lies outside the level's dictionary.
  putu32(m().bytes() + getu32(m().bytes() + e) + 12 + pos + 1, 0x7ffffff0u);
  // The index is positive even as a signed number, so it takes a check against the dictionary's
  // size to refuse it. The position 4000 below lies beyond the 32-byte body.
  EXPECT_EQ(vardescriptor(h, pos), nullptr);
  EXPECT_EQ(varinfo(h, pos, &len), 0);
  EXPECT_EQ(vardescriptor(h, 4000), nullptr);
}

TEST_F(ModuleFixture, PropertyValueBytesOfAnInstance) {
  m().codebase = st.codearea.base;
  m().codewords = st.codearea.words;
  // A property-definition record at code word 100, and an instance body
  // pointing at it.
  uint8_t* rec = reinterpret_cast<uint8_t*>(st.codearea.word(100));
  rec[8] = 1;
  rec[9] = 4 + 5;
  std::memcpy(rec + 10, "size", 5);
  // The property table starts at byte 8 of the record, so the value bytes are at 8 + 7 = 15,
  // behind "size" and its closing 0, and the datatype code is at 17.
  int32_t pos = 1 + 1 + 5;  // value bytes within the property table
  rec[8 + pos + 2] = 6;       // the datatype code
  int32_t e = defineentry(kHeadDatasets, 0, "inst");
  uint8_t body[16] = {};
  putu32(body + 8, 100);
  std::memcpy(m().bytes() + m().areafill, body, sizeof body);
  putu32(m().bytes() + e, uint32_t(m().areafill));
  putu16(m().bytes() + e + 4, sizeof body);
  m().areafill += sizeof body;
  uint32_t h = findresource(kHeadDatasets, "inst");
  uint8_t* v = vardimension(h, pos);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[2], 6);
  // A record index beyond the code area.
  putu32(m().bytes() + getu32(m().bytes() + e) + 8, uint32_t(st.codearea.words));
  // The index equals the number of code words, the first value out of range.
  EXPECT_EQ(vardimension(h, pos), nullptr);
}
