// DEFINE blocks typed into a headless session: data types, preferences,
// datasets and interface instances, screens and their control records, and
// how a failed block is left.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "compiler/define.h"
#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "compiler/pakfile.h"
#include "compiler/when.h"
#include "compiler/tests/definefixture.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

// Types DEFINE blocks into a headless session and checks the bytes they leave in the module,
// dictionary, data and code areas. lines() compiles the text, body() fetches a finished resource
// by heading and name, and the tests decode it by offset, following handles and indexes into the
// name table, the action lists and the work areas. Fault tests look for the message number, a
// single report, no resource left under the name and, mostly, a later statement that still runs.
// Screen tests call types() first, because a screen is built from the property defaults of dialog
// and the control types.
struct DefineTest : DefineFixture {
  tModuleLevel& lv() { return h.modules.level[0]; }
  // Names are stored as a length byte and then the characters, with no reliance on a terminator;
  // idx counts elements of the name table.
  std::string nametext(int32_t idx) {
    const uint8_t* t = reinterpret_cast<const uint8_t*>(lv().nametable() + idx);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
  }
  // The control and dialog types most screen cases need.
  void types() {
    // Property order fixes the offsets used below. dialog: flags 0, caption 1, left 3, when 5,
    // size 7, visible 11, rest 12, in all 12 + 36 = 48 bytes, the length a screen needs. button:
    // kind 0, x 1, pair 3, paint 7, when 8, bits 10, in all 12 bytes. Adding or resizing a
    // property shifts every later offset in its record.
    lines({"define datatype yesno", "no", "yes", "end",
           "define datatype color", "black", "red", "green", "end",
           "define dataset control", "end",
           "define control dialog", "define properties",
           "flags datatype = bytevalue", "caption datatype = underlinedtext",
           "left datatype = shortvalue", "when datatype = executable",
           "size datatype = longvalue", "visible datatype = yesno initialvalue = yes",
           "rest datatype = bytevalue(36)", "end", "end",
           "define control button", "define properties",
           "kind datatype = bytevalue initialvalue = 3", "x datatype = shortvalue",
           "pair datatype = shortvalue(2)", "paint datatype = color",
           "when datatype = executable", "bits datatype = binaryflag(3)",
           "end", "end"});
    ASSERT_EQ(reports(), 0) << shown;
  }
};

TEST_F(DefineTest, DataTypesNumberTheirValuesFromOne) {
  lines({"define datatype color", "Red", "GREEN", "blue", "end", "define datatype empty", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body(kHeadTypes, "color");
  // Head of 5, records of name + 3, then one index per value.
  ASSERT_EQ(b.size(), 5u + (3 + 3) + (5 + 3) + (4 + 3) + 6);
  int32_t arr = getu16(b.data());
  EXPECT_EQ(arr, 5 + 6 + 8 + 7);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[4], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 6)), "red");  // folded
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 12)), "green");
  EXPECT_EQ(b[12 + 6], 2);
  EXPECT_EQ(nametext(getu16(b.data() + arr + 2)), "GREEN");  // as typed
  EXPECT_EQ(body(kHeadTypes, "empty").size(), 5u);

  // setline leaves the name to look up on the current line; the lookup ignores case and gives the
  // value's number.
  setline("green");
  EXPECT_EQ(findconstant("color", 1), 2);
  setline("BLUE");
  EXPECT_EQ(findconstant("color", 1), 3);
}

// The 256th value makes the whole type fail: one report, no resource, and the statement after the
// end runs as usual.
TEST_F(DefineTest, ADataTypeTakesAtMost255Values) {
  std::vector<std::string> l{"define datatype many"};
  for (int i = 0; i < 256; ++i) l.push_back("v" + std::to_string(i));
  l.push_back("end");
  l.push_back("write \"after\"");
  lines(l);
  EXPECT_TRUE(reported(kErrModuleFull)) << shown;
  EXPECT_EQ(reports(), 1);
  EXPECT_TRUE(body(kHeadTypes, "many").empty());
  EXPECT_NE(shown.find("after"), std::string::npos);
}

// A record has a fixed 160 bytes, zero where no line sets anything. Values of a data type are
// stored as their numbers: green is the third, bold the second.
TEST_F(DefineTest, PreferencesLayTheLookRecord) {
  lines({"define datatype color", "black", "red", "green", "end",
         "define datatype fontweight", "normal", "bold", "end",
         "define preferences empty", "end",
         "define preferences look", "gridx = 8", "gridy = 4", "menuhighlight = green",
         "menufontweight = bold", "gridx = 9", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> e = body(kHeadPrefs, "empty");
  ASSERT_EQ(e.size(), 160u);
  for (uint8_t x : e) EXPECT_EQ(x, 0);
  std::vector<uint8_t> b = body(kHeadPrefs, "look");
  ASSERT_EQ(b.size(), 160u);
  EXPECT_EQ(b[0], 9);  // the second line for a setting wins
  EXPECT_EQ(b[1], 4);
  EXPECT_EQ(b[67], 3);
  EXPECT_EQ(b[65], 2);
}

// Each line breaks at a different step: unknown setting, missing equals sign, missing bracket, no
// number, a word outside the data type, text behind the value, a bad list element. Since p must
// not exist after a failure, the next case can use the same name.
TEST_F(DefineTest, PreferenceLineFaults) {
  struct Case {
    const char* line;
    int32_t msg;
  } cases[] = {
      {"nosuch = 1", 228}, {"gridx 1", 141}, {"radioglyphs = 1", 230}, {"gridx = x", 231},
      {"menuhighlight = purple", 222}, {"gridx = 1 2", 234}, {"systembox [nopicture, x]", 232},
  };
  for (const Case& c : cases) {
    shown.clear();
    lines({"define preferences p", c.line, "end", "write \"after\""});
    EXPECT_TRUE(reported(c.msg)) << c.line << ": " << shown;
    EXPECT_EQ(reports(), 1) << c.line;
    EXPECT_NE(shown.find("after"), std::string::npos) << c.line;
    EXPECT_TRUE(body(kHeadPrefs, "p").empty()) << c.line;
  }
}

TEST_F(DefineTest, ASettingPastItsRecordIsNotWritten) {
  // A description whose setting gridx lies at 200 of a 160-byte record.
  uint8_t* t = const_cast<uint8_t*>(langtable(LT_CONTROLS));
  ASSERT_NE(t, nullptr);
  // The offset arithmetic finds the first setting of the preferences in the loaded description.
  // The name check below confirms the spot before anything is overwritten.
  uint8_t* types = t + getu16(t + 2);
  uint8_t* settings = t + getu16(types + 1 + types[1] - 10);
  ASSERT_EQ(std::string(reinterpret_cast<char*>(settings + 2)), "gridx");
  // Two bytes precede the name, "gridx" and its zero take six, and the record offset follows two
  // bytes further on.
  putu16(settings + 2 + 6 + 2, 200);
  lines({"define preferences p", "gridx = 1", "end"});
  EXPECT_TRUE(reported(228)) << shown;
  EXPECT_TRUE(body(kHeadPrefs, "p").empty());
}

TEST_F(DefineTest, NoPreferencesTypeIn227) {
  // The same description without its control-type table.
  std::vector<uint8_t> img;
  std::string why;
  // The image is read through langdesc.path before langfree() drops the loaded description.
  ASSERT_TRUE(pakreadall(langdesc.path, &img, &why)) << why;
  langfree();
  // The word at 24 leads to a directory of two-byte offsets, one per table; a zero entry takes the
  // control-type table away.
  putu16(img.data() + getu32(img.data() + 24) + 2 * LT_CONTROLS, 0);
  ASSERT_TRUE(langloadimage(img.data(), img.size(), &why)) << why;
  lines({"define preferences windowsnt", "end"});
  EXPECT_TRUE(reported(227)) << shown;
}

TEST_F(DefineTest, AFailedBlockIsDroppedToItsEnd) {
  // The second "color" fails at its DEFINE line; its lines, an assignment
  // among them and a nested block, must not run as statements.
  lines({"variables", "n integer", "end", "n = 1",
         "define datatype color", "red", "end",
         "define datatype color", "n = 5", "define x", "n = 6", "end", "n = 7", "end"});
  EXPECT_TRUE(reported(kErrDefined)) << shown;
  EXPECT_EQ(reports(), 1) << shown;
  std::string n = out({"write n"});
  // Numbers are written with leading blanks, so these are stripped before the comparison.
  EXPECT_EQ(n.substr(n.find_first_not_of(' ')), "1\n") << n;
}

// The refused block has to take its own end with it. If that end were left over, it would close
// the procedure early and the write statement would run at once instead of when p is called.
TEST_F(DefineTest, NoDefinitionInsideAProcedure) {
  lines({"procedure p", "define datatype color", "red", "end", "write \"in p\"", "end"});
  EXPECT_TRUE(reported(288)) << shown;
  EXPECT_EQ(reports(), 1) << shown;
  EXPECT_TRUE(body(kHeadTypes, "color").empty());
  // The procedure goes on behind the refused block.
  std::string p = out({"p"});
  EXPECT_NE(p.find("in p"), std::string::npos) << p;
}

TEST_F(DefineTest, CompletingADefinitionUpdatesTheNameFill) {
  lines({"define datatype color", "Red", "Green", "end"});
  // The table's first element holds its fill as well; the two have to agree, or names added later
  // would be placed wrongly.
  EXPECT_EQ(lv().namefill, lv().nametable()[0]);
  EXPECT_GT(lv().namefill, 2);
}

TEST_F(DefineTest, ScreenRecordsAsTheConstructorsReadThem) {
  types();
  lines({"variables", "n integer", "end",
         "define screen s", "caption = \"&Open\"", "size = valueof(n)",
         "define button ok", "x = 7", "pair [valueof(n), valueof(n)]", "paint = green",
         "when clicked stop", "bits = yes", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body(kHeadScreens, "s");
  // Screen: a count and one override of 6 bytes, then 48 default bytes. After the control count
  // comes the button: 2 bytes of name, 1 + 2 * 6 of overrides and 12 of defaults, 27 in all.
  ASSERT_EQ(b.size(), 7u + 48 + 1 + 27);
  // A variable reference is its dictionary index plus 65536.
  uint32_t ref = 65536u + uint32_t(entry("n"));
  // The screen's record: one override (long value at 7), then dialog's bytes.
  EXPECT_EQ(b[0], 1);
  // An override is a type code, the offset of the value it replaces and a four-byte reference.
  // Code 3 is a long value, and 7 is where size lies in dialog.
  EXPECT_EQ(b[1], 3);
  EXPECT_EQ(b[2], 7);
  EXPECT_EQ(getu32(b.data() + 3), ref);
  // The ampersand is taken out of the caption and its place kept as a leading character: "&Open"
  // marks letter 1, "G&o" letter 2.
  EXPECT_EQ(nametext(getu16(b.data() + 7 + 1)), "\x01Open");
  EXPECT_EQ(b[7 + 11], 2);  // visible by its initial value "yes"
  EXPECT_EQ(b[55], 1);      // control count
  // The control: its name, two overrides advancing per value, its defaults.
  EXPECT_EQ(nametext(getu16(b.data() + 56)), "ok");
  EXPECT_EQ(b[58], 2);
  // pair is a short value (code 2) of two elements, so the second override has the offset 3 + 2 =
  // 5.
  EXPECT_EQ(b[59], 2);
  EXPECT_EQ(b[60], 3);
  EXPECT_EQ(b[65], 2);
  EXPECT_EQ(b[66], 5);
  const uint8_t* c = b.data() + 71;
  EXPECT_EQ(c[0], 3);
  EXPECT_EQ(getu16(c + 1), 7);
  EXPECT_EQ(c[7], 3);
  EXPECT_EQ(getu16(c + 10), 4);  // bit 3
  // The when property holds an offset into the module's action lists. The list reads event 1
  // (clicked), action 2 (stop), then 0 as its end.
  const uint8_t* when = rtptr<uint8_t>(lv().actions) + getu16(c + 8);
  EXPECT_EQ(std::vector<uint8_t>(when, when + 3), (std::vector<uint8_t>{1, 2, 0}));
}

TEST_F(DefineTest, ScreenFaults) {
  struct Case {
    const char* what;
    std::vector<std::string> before, screen;
    int32_t msg;
  } cases[] = {
      {"no control", {}, {"define screen s", "end"}, 144},
      {"no dialog", {"define dataset control", "end"}, {"define screen s", "end"}, 580},
      {"a dialog of 47 bytes",
       {"define dataset control", "end", "define control dialog", "define properties",
        "rest datatype = bytevalue(47)", "end", "end"},
       {"define screen s", "end"}, 580},
  };
  for (const Case& c : cases) {
    // Each case needs a session without the types of the one before, so the fixture is taken down
    // and set up again. In the last case dialog exists but gives 47 bytes, one short of what the
    // window record takes.
    TearDown();
    SetUp();
    lines(c.before);
    shown.clear();
    lines(c.screen);
    EXPECT_TRUE(reported(c.msg)) << c.what << ": " << shown;
    EXPECT_TRUE(body(kHeadScreens, "s").empty()) << c.what;
  }
}

TEST_F(DefineTest, ControlFaults) {
  types();
  // Builds button, deep1 on button, deep2 on deep1 and so on to deep12, a chain of 13 types. The
  // definitions themselves are accepted; the refusal comes when a screen uses the last one.
  std::vector<std::string> chain;
  for (int i = 1; i <= 12; ++i)
    chain.insert(chain.end(), {"define " + std::string(i == 1 ? "button" : "deep" + std::to_string(i - 1)) +
                                   " deep" + std::to_string(i), "end"});
  lines(chain);
  lines({"define dataset stray", "end",
         "define button fancy", "define properties", "extra datatype = bytevalue", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<std::string> many{"define screen s"};
  // Each valueof line adds an override of six bytes, even for a property that already has one: 84
  // of them take 504 bytes.
  for (int i = 0; i < 84; ++i) many.push_back("size = valueof(n)");
  many.push_back("end");
  lines({"variables", "n integer", "end"});
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int32_t msg;
  } cases[] = {
      {"a type not based on control", {"define screen s", "define stray x", "end", "end"}, 174},
      {"two types give default bytes", {"define screen s", "define fancy x", "end", "end"}, 174},
      {"a chain of 13", {"define screen s", "define deep12 x", "end", "end"}, 174},
      {"vscrollbar", {"define screen s", "define vscrollbar v", "end", "end"}, 228},
      {"hscrollbar", {"define screen s", "define hscrollbar v", "end", "end"}, 228},
      {"no name", {"define screen s", "define button", "end", "end"}, 213},
      {"unknown property", {"define screen s", "colour = 1", "end"}, 228},
      {"value of no type", {"define screen s", "define button b", "paint = purple", "end", "end"}, 223},
      {"not an integer", {"define screen s", "left = x", "end"}, 231},
      {"no list", {"define screen s", "define button b", "pair = 1", "end", "end"}, 230},
      {"unclosed list", {"define screen s", "define button b", "pair [1, 2", "end", "end"}, 233},
      {"no variable", {"define screen s", "size = valueof(nosuch)", "end"}, 232},
      {"trailing text", {"define screen s", "left = 1 2", "end"}, 234},
      {"84 overrides", many, 553},
  };
  for (const Case& c : cases) {
    shown.clear();
    lines(c.lines);
    lines({"write \"after\""});
    EXPECT_TRUE(reported(c.msg)) << c.what << ": " << shown;
    EXPECT_EQ(reports(), 1) << c.what << ": " << shown;
    EXPECT_NE(shown.find("after"), std::string::npos) << c.what;
    EXPECT_TRUE(body(kHeadScreens, "s").empty()) << c.what;
  }
}

TEST_F(DefineTest, DefineAmongControlLinesStartsTheNextControl) {
  types();
  // Three defines but two ends: "define button b" closes a, the first end closes b and the second
  // the screen.
  lines({"define screen s", "define button a", "x = 1", "define button b", "x = 2", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body(kHeadScreens, "s");
  // dialog 1 + 48, count, then two controls of 2 + 1 + 12.
  ASSERT_EQ(b.size(), 49u + 1 + 2 * 15);
  EXPECT_EQ(b[49], 2);
  EXPECT_EQ(nametext(getu16(b.data() + 50)), "a");
  EXPECT_EQ(getu16(b.data() + 50 + 3 + 1), 1);
  EXPECT_EQ(nametext(getu16(b.data() + 65)), "b");
  EXPECT_EQ(getu16(b.data() + 65 + 3 + 1), 2);
}

// The number of controls is kept in one byte, so 256 doesn't fit. The whole screen is dropped, not
// just the last control.
TEST_F(DefineTest, A256thControlIsRefused) {
  types();
  std::vector<std::string> l{"define screen s"};
  for (int i = 0; i < 256; ++i) l.insert(l.end(), {"define button b" + std::to_string(i), "end"});
  l.push_back("end");
  lines(l);
  EXPECT_TRUE(reported(kErrModuleFull)) << shown;
  EXPECT_EQ(reports(), 1);
  EXPECT_TRUE(body(kHeadScreens, "s").empty());
}

TEST_F(DefineTest, DatasetMembersAndData) {
  int32_t start = h.work.dataarea.fill;
  lines({"define dataset d", "define variable n", "datatype = integer", "initialvalue = 42", "end",
         "define procedure greet", "write \"hi\"", "end",
         "define variable s", "datatype = string(10)", "initialvalue = \"abcdefghijklmn\"", "end",
         "define variable t", "datatype = string(10)", "initialvalue = \"abcde\"", "end",
         "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body(kHeadDatasets, "d");
  ASSERT_GE(b.size(), 15u);
  EXPECT_EQ(getu16(b.data() + 2), start);
  // The word at 2 of a dataset's body is where its data starts, and the one at 13 counts its
  // members, the procedure included.
  EXPECT_EQ(getu16(b.data() + 13), 4);  // members
  // n at the start, the procedure's cell, then s and t of three words each.
  EXPECT_EQ(h.work.dataarea.at(start), 42);
  const char* s = reinterpret_cast<const char*>(h.work.dataarea.word(start + 2));
  // string(10) is rounded up to whole words, 3 of them or 12 bytes, so the 14 letters are cut at
  // 12 and not at 10. The shorter text of t is filled up with zeros.
  EXPECT_EQ(std::string(s, 12), "abcdefghijkl");
  const char* t = reinterpret_cast<const char*>(h.work.dataarea.word(start + 5));
  EXPECT_EQ(std::string(t, 12), std::string("abcde") + std::string(7, '\0'));
  // One word for n, one for the procedure's cell and three for each text: 8 in all.
  EXPECT_EQ(h.work.dataarea.fill, start + 8);
}

TEST_F(DefineTest, AConstantListIsAFullSlottedPage) {
  int32_t before = h.work.dictionary.fill;
  lines({"define dataset d", "define variable v", "datatype = constantlist", "initialvalue",
         "\"first line\"", "second", "end", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  // The descriptor (3 words), then the list: 2 + 16 + 2 x 2 + 4 = 26 bytes in 7 words.
  int32_t list = before + 3;
  // The variable's type descriptor has kind -8 for a constant list, and its third word gives the
  // dictionary index of the list.
  EXPECT_EQ(h.work.dictionary.at(before), -8);
  EXPECT_EQ(h.work.dictionary.at(before + 2), list);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(h.work.dictionary.word(list));
  EXPECT_EQ(getu16(b), 0);
  const uint8_t* page = b + 2;
  // The page starts with its entry count and its size of 24, followed by one slot per text. Texts
  // are laid from the back: "first line" takes bytes 14 to 23 and "second" 8 to 13, right behind
  // the slots, so no room is left over.
  EXPECT_EQ(getu16(page), 2);
  EXPECT_EQ(getu16(page + 2), 24);
  EXPECT_EQ(getu16(page + 4), 14);
  EXPECT_EQ(getu16(page + 6), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page + 14), 10), "first line");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page + 8), 6), "second");
  // The variable's entry follows the list.
  EXPECT_EQ(h.work.dictionary.at(list + 7 + 5), before);
}

TEST_F(DefineTest, AnInstanceStartsItsDataBehindItsBases) {
  std::vector<std::string> l{"define dataset base"};
  for (const char* v : {"a", "b", "c", "d"}) l.insert(l.end(), {std::string("define variable ") + v, "datatype = integer", "end"});
  l.push_back("end");
  lines(l);
  int32_t after = h.work.dataarea.fill;
  lines({"define base derived", "define variable e", "datatype = integer", "initialvalue = 9", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body(kHeadDatasets, "derived");
  ASSERT_GE(b.size(), 15u);
  // The word at 4 is the base's handle, 0 standing for no resource in findresource.
  EXPECT_EQ(getu16(b.data() + 4), findresource(kHeadDatasets, "base"));
  EXPECT_EQ(getu16(b.data() + 6), 5);  // the base's four words and its own
  // The instance has room for its base's four words first, so its own e lies at after + 4, and the
  // fill moves by 5 rather than 1.
  EXPECT_EQ(h.work.dataarea.at(after + 4), 9);
  EXPECT_EQ(h.work.dataarea.fill, after + 5);
}

TEST_F(DefineTest, AnIntegerAndAProcedureGiveDataWordsOne) {
  int32_t start = h.work.dataarea.fill;
  lines({"define dataset d", "define variable n", "datatype = integer", "end",
         "define procedure p", "write \"x\"", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body(kHeadDatasets, "d");
  ASSERT_GE(b.size(), 15u);
  // The count at 6 covers the integer alone, although the fill moves by 2: the procedure's cell
  // takes a data word without being counted.
  EXPECT_EQ(getu16(b.data() + 6), 1);
  EXPECT_EQ(h.work.dataarea.fill, start + 2);
  // The procedure's cell holds its dictionary index, whose word holds the
  // dataset's negated handle and the procedure's mark behind it.
  int32_t e = h.work.dataarea.at(start + 1);
  // The handle is stored negated in the entry's first word.
  EXPECT_EQ(h.work.dictionary.at(e), -int32_t(findresource(kHeadDatasets, "d")));
  EXPECT_EQ(h.work.dictionary.at(e + 2), -3);
}

TEST_F(DefineTest, PropertyBlocks) {
  lines({"define dataset d", "define properties",
         "b datatype = bytevalue initialvalue = 9", "l datatype = longvalue initialvalue = 70000",
         "alias datatype = bytevalue baseproperty = b", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body(kHeadDatasets, "d");
  ASSERT_GE(b.size(), 15u);
  // The dataset's body keeps a code area index at 8. The record there has the link list offset at
  // 0, the default length at 2, the default offset at 4 and the property count at 8, with the
  // properties from 9 on.
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(h.work.codearea.word(int32_t(getu32(b.data() + 8))));
  // One byte for b and four for l; alias shares b's byte and adds nothing.
  EXPECT_EQ(getu16(rec + 2), 5);  // default length
  EXPECT_EQ(rec[8], 3);
  const uint8_t* defaults = rec + getu16(rec + 4);
  EXPECT_EQ(defaults[0], 9);
  EXPECT_EQ(getu32(defaults + 1), 70000u);
  // b at 0 (code 2 x 1 - 1), l at 1, alias shares 0.
  const uint8_t* p = rec + 9;
  // Each record starts with its own length and the name's length varies, so the fixed fields are
  // addressed from the end. A property with its own bytes has an odd code, 2 x type - 1, so long
  // values (type 3) give 5; one resting on a base property has the even code 2 x type, here 2.
  EXPECT_EQ(p[p[0] - 5], 1);
  EXPECT_EQ(p[p[0] - 4], 0);
  p += p[0];
  EXPECT_EQ(p[p[0] - 5], 5);
  EXPECT_EQ(p[p[0] - 4], 1);
  p += p[0];
  EXPECT_EQ(p[p[0] - 5], 2);
  EXPECT_EQ(p[p[0] - 4], 0);
}

TEST_F(DefineTest, InterfaceLinkListsFollowThePropertyTable) {
  lines({"define dataset d", "define properties", "a datatype = bytevalue", "b datatype = shortvalue",
         "define interface Shape", "a", "b Width", "end", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body(kHeadDatasets, "d");
  ASSERT_GE(b.size(), 15u);
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(h.work.codearea.word(int32_t(getu32(b.data() + 8))));
  int32_t list = getu16(rec);
  // Two property records of 1 + 1 + 1 + 7 bytes behind the count at 8.
  EXPECT_EQ(list, 9 + 2 * 10);
  // A link list starts with the interface's name index.
  EXPECT_EQ(nametext(getu16(rec + list)), "Shape");
  const uint8_t* e = rec + list + 2;
  // Entry code 1 is a property linked under its own name, 3 bytes long. Code 2 has the index of
  // another name behind it and takes 5, and a 0 ends the list: 3 + 5 + 1 = 9 bytes.
  EXPECT_EQ(e[0], 1);
  // The offsets count from the property count at 8 of the record. a's record starts at 1, and its
  // length byte, letter and zero are skipped to reach 4; b's record is 10 bytes further on, which
  // gives 14.
  EXPECT_EQ(getu16(e + 1), 1 + 1 + 2);  // a's value bytes in the table
  EXPECT_EQ(e[3], 2);
  EXPECT_EQ(getu16(e + 4), 1 + 10 + 1 + 2);
  EXPECT_EQ(nametext(getu16(e + 6)), "Width");
  EXPECT_EQ(e[8], 0);
  EXPECT_EQ(getu16(rec + 4), list + 2 + 9);  // the default block follows
  EXPECT_EQ(getu16(rec + 2), 3);
}

TEST_F(DefineTest, DatasetFaults) {
  // Several cases are about order inside a property line or block: the data type must come before
  // an initial value, a base property must come before it too, and no property may follow the
  // interface links. longvalue(64) asks for 64 * 4 = 256 bytes of defaults, one more than allowed.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int32_t msg;
  } cases[] = {
      {"no base", {"define nosuch x", "end"}, 194},
      {"initial value before the type", {"define dataset d", "define properties", "a initialvalue = 1 datatype = bytevalue", "end", "end"}, 223},
      {"no data type", {"define dataset d", "define properties", "a", "end", "end"}, 223},
      {"an initial WHEN clause", {"define dataset d", "define properties", "a datatype = executable initialvalue clicked stop", "end", "end"}, 223},
      {"base property after a value", {"define dataset d", "define properties", "a datatype = bytevalue", "b datatype = bytevalue initialvalue = 1 baseproperty = a", "end", "end"}, 258},
      {"base property unknown", {"define dataset d", "define properties", "b datatype = bytevalue baseproperty = zz", "end", "end"}, 234},
      {"a real's initial value", {"define dataset d", "define variable r", "datatype = real", "initialvalue = 1", "end", "end"}, 223},
      {"define what", {"define dataset d", "define thing x", "end", "end"}, 223},
      {"a block past 255 bytes", {"define dataset d", "define properties", "a datatype = longvalue(64)", "end", "end"}, 553},
      {"an unknown line", {"define dataset d", "colour = 1", "end"}, 228},
      {"a link to no property", {"define dataset d", "define properties", "define interface", "zz", "end", "end", "end"}, 234},
      {"a property behind the links", {"define dataset d", "define properties", "define interface", "end", "a datatype = bytevalue", "end", "end"}, 228},
      {"define other than interface", {"define dataset d", "define properties", "define thing", "end", "end", "end"}, 200},
  };
  for (const Case& c : cases) {
    shown.clear();
    lines(c.lines);
    lines({"write \"after\""});
    EXPECT_TRUE(reported(c.msg)) << c.what << ": " << shown;
    EXPECT_EQ(reports(), 1) << c.what << ": " << shown;
    EXPECT_NE(shown.find("after"), std::string::npos) << c.what;
    EXPECT_TRUE(body(kHeadDatasets, "d").empty()) << c.what;
  }
}

TEST_F(DefineTest, ThisNamesTheDatasetOnlyWhileAMemberIsCompiled) {
  // The lines are typed in pieces to look at the state while the block is still open. The handle
  // is set when a member begins and remains after that member's end; opening the properties block
  // clears it.
  lines({"define dataset d", "define variable v"});
  EXPECT_NE(h.modules.thisobject, 0u);
  lines({"datatype = integer", "end"});
  EXPECT_NE(h.modules.thisobject, 0u);
  lines({"define properties"});
  EXPECT_EQ(h.modules.thisobject, 0u);
  lines({"end", "end"});
  EXPECT_EQ(reports(), 0) << shown;
}

// The application's own types, as its program text defines them.
std::vector<std::string> appresources() {
  // Gives the program text as lines for lines(), without empty lines and comment lines starting
  // with an asterisk. A file that can't be opened adds nothing, so the caller checks that
  // something was read.
  std::vector<std::string> out;
  // The pictures the looks name come first.
  std::ifstream p(VENDRIKA_SOURCE_DIR "/app/pictures.klv");
  for (std::string l; std::getline(p, l);)
    if (!l.empty() && l[0] != '*') out.push_back(l);
  std::ifstream f(VENDRIKA_SOURCE_DIR "/app/vendrika.klv");
  bool in = false;
  for (std::string l; std::getline(f, l);) {
    // Lines of the main program text count from this heading on, up to and including "end
    // windows95". Rewording either one changes what the test loads.
    if (l.find("* The resources the window system reads") == 0) in = true;
    if (!in) continue;
    size_t first = l.find_first_not_of(' ');
    if (first != std::string::npos && l[first] != '*') out.push_back(l);
    if (l == "end windows95") break;
  }
  return out;
}

TEST_F(DefineTest, TheControlFactoryWalksTheApplicationsRecords) {
  std::vector<std::string> app = appresources();
  ASSERT_FALSE(app.empty());
  lines(app);
  // n and go are declared before the screen because its lines refer to them.
  lines({"variables", "n integer", "end", "procedure go", "write \"x\"", "end"});
  lines({"define screen MyScreen", "caption = \"Test\"", "when leftclicked stop",
         "define label Title", "caption = \"&Label\"", "coordinates [1, 2, 3, 4]", "end",
         "define pushbutton Go", "caption = \"G&o\"", "when clicked do go", "tabindex = valueof(n)", "end",
         "define radiobutton r1", "datasource = n", "value = 2", "tabindex = 3", "end",
         "define checkbox c1", "visible = no", "end",
         "define frame f1", "caption = \"&Box\"", "textcolor = red", "end",
         "define listbox l2", "items = n", "end", "end"});
  ASSERT_EQ(reports(), 0) << shown;
  uint32_t handle = findresource(kHeadScreens, "myscreen");
  ASSERT_NE(handle, 0u);
  // The name as typed, at +3 of the screen's name record.
  EXPECT_EQ(nametext(getu16(namelist(lv(), kHeadScreens) + (handle & 0x3fff) + 3)), "MyScreen");
  std::vector<uint8_t> b = body(kHeadScreens, "myscreen");
  ASSERT_FALSE(b.empty());
  const uint8_t* a = rtptr<uint8_t>(lv().actions);
  // The window record behind its override list.
  size_t at = 1 + 6 * size_t(b[0]);
  const uint8_t* w = b.data() + at;
  EXPECT_EQ(getu16(w + 11), 0);
  EXPECT_EQ(w[21], 0);
  EXPECT_EQ(w[22], 1);  // frame: the window type's own
  EXPECT_EQ(nametext(getu16(w + 23)), "Test");
  EXPECT_EQ(w[44], 4);  // window type by default
  EXPECT_EQ(w[45], 2);  // visible
  // Event 3 is leftclicked, action 2 is stop, and 0 ends the list.
  EXPECT_EQ(std::vector<uint8_t>(a + getu16(w + 46), a + getu16(w + 46) + 3), (std::vector<uint8_t>{3, 2, 0}));
  ASSERT_EQ(w[48], 6);
  at += 49;
  // Each control: its name index, then 1 + 6n + the constructor's length.
  const std::map<int, size_t> length{{2, 55}, {3, 44}, {6, 42}, {7, 43}, {8, 31}, {9, 33}};
  std::vector<std::string> names;
  std::vector<const uint8_t*> rec;
  std::vector<const uint8_t*> ovr;
  for (int c = 0; c < 6; ++c) {
    // Makes sure that the name index and the override count lie within the body before they are
    // read.
    ASSERT_LE(at + 3, b.size());
    names.push_back(nametext(getu16(b.data() + at)));
    at += 2;
    ovr.push_back(b.data() + at);
    size_t n = b[at];
    int kind = b[at + 1 + 6 * n];
    // Without a length for the kind there is no way to find the next record, so the walk stops
    // here.
    ASSERT_TRUE(length.count(kind)) << kind;
    rec.push_back(b.data() + at + 1 + 6 * n);
    at += 1 + 6 * n + length.at(kind);
  }
  // Ending exactly at the body's end confirms all six lengths; a wrong one would put the following
  // records out of step.
  EXPECT_EQ(at, b.size());
  EXPECT_EQ(names, (std::vector<std::string>{"Title", "Go", "r1", "c1", "f1", "l2"}));
  uint32_t nref = 65536u + uint32_t(entry("n"));
  // Label: kind 9, rectangle, underlined caption, visible.
  EXPECT_EQ(rec[0][0], 9);
  EXPECT_EQ(getu16(rec[0] + 3), 1);
  EXPECT_EQ(getu16(rec[0] + 9), 4);
  EXPECT_EQ(nametext(getu16(rec[0] + 14)), "\x01Label");
  EXPECT_EQ(rec[0][16], 1);
  EXPECT_EQ(rec[0][30], 2);
  // Push button: caption, colours, tab index by override, tab stop, WHEN list.
  EXPECT_EQ(rec[1][0], 3);
  EXPECT_EQ(nametext(getu16(rec[1] + 15)), "\x02Go");
  // Data type values count from 1, while the pixel numbers in picture bodies count from 0: silver
  // is 10 here and 9 there, red 11 and 10.
  EXPECT_EQ(rec[1][12], 10);  // silver
  EXPECT_EQ(rec[1][25], 1);   // black
  EXPECT_EQ(ovr[1][0], 1);
  // The tab index comes from valueof(n), so the override carries 36, the field's offset in the
  // button's record.
  EXPECT_EQ(ovr[1][2], 36);
  EXPECT_EQ(getu32(ovr[1] + 3), nref);
  EXPECT_EQ(rec[1][38], 2);
  EXPECT_EQ(rec[1][41], 2);
  // Event 1 is clicked and action 3 is do, which is followed by the procedure's dictionary index
  // in four bytes before the closing 0.
  const uint8_t* when = a + getu16(rec[1] + 42);
  EXPECT_EQ(when[0], 1);
  EXPECT_EQ(when[1], 3);
  EXPECT_EQ(int32_t(getu32(when + 2)), entry("go", kClsProcedure));
  EXPECT_EQ(when[6], 0);
  // Radio button: bound variable, its value, tab index and stop, visible.
  EXPECT_EQ(rec[2][0], 6);
  EXPECT_EQ(getu32(rec[2] + 15), nref);
  EXPECT_EQ(getu16(rec[2] + 19), 2);
  EXPECT_EQ(getu16(rec[2] + 29), 3);
  EXPECT_EQ(rec[2][31], 2);
  EXPECT_EQ(rec[2][39], 2);
  // Check box: hidden; its checked value 1.
  EXPECT_EQ(rec[3][0], 7);
  EXPECT_EQ(rec[3][40], 1);
  EXPECT_EQ(getu16(rec[3] + 20), 1);
  // Frame: caption and text colour.
  EXPECT_EQ(rec[4][0], 8);
  // The literal is split because a hex escape takes in all hex digits that follow: "\x01Box" would
  // begin with the single character 0x1B.
  EXPECT_EQ(nametext(getu16(rec[4] + 14)), "\x01" "Box");
  EXPECT_EQ(rec[4][17], 11);
  EXPECT_EQ(rec[4][28], 2);
  // List box: items, tab stop, scroll bar and visibility.
  EXPECT_EQ(rec[5][0], 2);
  EXPECT_EQ(getu32(rec[5] + 34), nref);
  EXPECT_EQ(rec[5][47], 2);
  EXPECT_EQ(rec[5][48], 2);
  EXPECT_EQ(rec[5][50], 2);

  // The first look, at the offsets the window system reads.
  std::vector<uint8_t> look = body(kHeadPrefs, "windowsnt");
  ASSERT_EQ(look.size(), 160u);
  EXPECT_EQ(look[0], 4);
  EXPECT_EQ(look[1], 4);
  EXPECT_EQ(look[42], 1);
  EXPECT_EQ(look[49], 18);
  EXPECT_EQ(look[50], 7);
  EXPECT_EQ(std::vector<uint8_t>(look.begin() + 64, look.begin() + 70), (std::vector<uint8_t>{12, 5, 7, 7, 10, 6}));
  // Every glyph word, and the pressed form behind each title-bar glyph,
  // names a picture.
  for (int word : {22, 23, 26, 27, 28, 29, 30, 31, 70, 71, 72, 73, 77, 78, 62, 63, 64, 65, 66, 67, 68, 69}) {
    int32_t len = 0;
    // Each of these words is a picture handle. A body shorter than 5 bytes would lack even the
    // head with width and height.
    EXPECT_NE(resourcebody(getu16(look.data() + 2 * word), kHeadPictures, &len), nullptr) << word;
    EXPECT_GE(len, 5) << word;
  }
  // The dialog gives the 48 bytes the window record needs.
  std::vector<uint8_t> dialog = body(kHeadDatasets, "dialog");
  ASSERT_GE(dialog.size(), 15u);
  // The default length is read from dialog's property record in the code area, as in the property
  // tests above.
  const uint8_t* pd = reinterpret_cast<const uint8_t*>(h.work.codearea.word(int32_t(getu32(dialog.data() + 8))));
  EXPECT_EQ(getu16(pd + 2), 48);
  setline("GREEN");
  EXPECT_EQ(findconstant("color", 1), 5);
}

// Folders and a list box in one screen, walked as the control factory walks
// it: the screen's record, the count, then each record to the body's end.
TEST_F(DefineTest, FoldersAndListBoxRecordsAsTheirConstructorsReadThem) {
  types();
  // tabstop is set twice, by word and by number. The two WHEN lines behind "About" belong to that
  // item, while "when clicked do action 4" near the end of the list box belongs to the whole
  // control and not to its last column.
  lines({"define datatype alignment", "leftalign", "centre", "rightalign", "end",
         "variables", "t integer", "a integer", "sel integer", "end",
         "define screen s",
         "define folders f", "coordinates [1, 2, 300, 200]", "tabstop = yes", "tabstop = 3",
         "item \"&Search\"", "item \"About\"", "when clicked do action 1", "when doubleclicked do action 2",
         "item \"Hits\"", "tabheight = 20", "alignment = down", "autopaint = no", "end",
         "define multicolumnlistbox l", "column \"&Title\"", "columnwidth = 80", "align = centre",
         "datasource t", "whenheader clicked do action 3",
         "column \"Address\"", "datasource a", "bitmapvector a",
         "selectionvector sel", "when clicked do action 4", "backgroundcolor = red",
         "headerdisabledbackgroundcolor = green", "shortcutkey = \"&Hits\"", "visible = no", "end",
         "end"});
  ASSERT_EQ(reports(), 0) << shown;
  std::vector<uint8_t> b = body(kHeadScreens, "s");
  ASSERT_GE(b.size(), 50u);
  EXPECT_EQ(b[49], 2);  // two controls
  // The screen has no overrides: 1 + 48 bytes, then the control count at 49, then the first
  // control.
  size_t at = 50;
  // Folders: kind 5, style 8, coordinates, bytes 14 to 21, the item list.
  const uint8_t* f = b.data() + at;
  EXPECT_EQ(nametext(getu16(f)), "f");
  EXPECT_EQ(f[2], 0);
  EXPECT_EQ(f[3], 5);
  EXPECT_EQ(getu16(f + 4), 8);
  EXPECT_EQ(getu16(f + 6), 1);
  EXPECT_EQ(getu16(f + 8), 2);
  EXPECT_EQ(getu16(f + 10), 300);
  EXPECT_EQ(getu16(f + 12), 200);
  EXPECT_EQ(std::vector<uint8_t>(f + 14, f + 22), (std::vector<uint8_t>{0, 20, 0, 0, 0, 3, 1, 1}));
  // The list's length byte counts itself and the item count: 2 + 10 for "Search", 9 for "About"
  // and 8 for "Hits" make 29.
  int32_t L = f[22];
  EXPECT_EQ(f[23], 3);
  // Items: length + 1, mark, text, WHEN offset; only the second has a list.
  const uint8_t* it = f + 24;
  std::string items;
  int32_t whens = 0;
  for (int32_t k = 0; k < 3; ++k) {
    int32_t n = it[0] - 1;
    items += std::string(reinterpret_cast<const char*>(it + 2), size_t(n)) + "&" + std::to_string(it[1]) + " ";
    // Bit k is set when item k has a WHEN list. The result 2 therefore means the second item
    // alone, whose two clauses share one list.
    if (getu16(it + 2 + n)) whens += 1 << k;
    it += n + 4;
  }
  EXPECT_EQ(items, "Search&1 About&0 Hits&0 ");
  EXPECT_EQ(whens, 2);
  EXPECT_EQ(it, f + 22 + L);
  EXPECT_EQ(f[22 + L], 0);  // the pad byte
  // 22 bytes before the list, the list itself and the pad byte: 52 bytes for the folders here.
  at += size_t(L) + 23;
  // List box: kind 15, colours 19 to 30 behind the override count, bars,
  // WHEN list, selection, columns.
  const uint8_t* l = b.data() + at;
  ASSERT_LE(at + 43, b.size());
  EXPECT_EQ(nametext(getu16(l)), "l");
  EXPECT_EQ(l[3], 15);
  EXPECT_EQ(getu16(l + 4), 4);
  EXPECT_EQ(nametext(getu16(l + 14)), "\x01Hits");
  EXPECT_EQ(std::vector<uint8_t>(l + 20, l + 36),
            (std::vector<uint8_t>{2, 1, 1, 2, 2, 10, 10, 2, 9, 7, 1, 10, 2, 3, 2, 2}));
  EXPECT_NE(getu16(l + 36), 0);
  EXPECT_EQ(getu32(l + 38), 65536u + uint32_t(entry("sel")));
  // The column list begins like the item list, with a length that counts itself and then the
  // number of columns.
  int32_t cl = l[42];
  EXPECT_EQ(l[43], 2);
  const uint8_t* c = l + 44;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c + 2), 5), "Title");
  EXPECT_EQ(c[1], 1);
  // A column's text is followed by 13 bytes: width in two, alignment in one, data source and
  // bitmap vector in four each, header WHEN offset in two.
  c += 2 + 5;
  EXPECT_EQ(getu16(c), 80);
  // centre is the second value of alignment; the column without an align line below gets 1, and
  // its width stays 0.
  EXPECT_EQ(c[2], 2);
  EXPECT_EQ(getu32(c + 3), 65536u + uint32_t(entry("t")));
  EXPECT_EQ(getu32(c + 7), 0u);
  EXPECT_NE(getu16(c + 11), 0);
  c += 13;
  c += 2 + 7;
  EXPECT_EQ(getu16(c), 0);
  EXPECT_EQ(c[2], 1);
  EXPECT_EQ(getu32(c + 3), 65536u + uint32_t(entry("a")));
  EXPECT_EQ(getu32(c + 7), 65536u + uint32_t(entry("a")));
  // The second column has no header clause. The offset is 0 although a WHEN line follows it, since
  // that list went into the control's own field.
  EXPECT_EQ(getu16(c + 11), 0);
  EXPECT_EQ(c + 13, l + 42 + cl);
  // As with the folders, one byte lies between the end of the list and the end of the record.
  EXPECT_EQ(at + size_t(cl) + 43, b.size());  // the body ends behind the list box
}

TEST_F(DefineTest, FoldersAndListBoxFaults) {
  types();
  lines({"variables", "t integer", "end"});
  std::vector<std::string> many = {"define screen s", "define folders f"};
  for (int32_t i = 0; i < 21; ++i) many.push_back("item \"p" + std::to_string(i) + "\"");
  many.insert(many.end(), {"end", "end"});
  std::vector<std::string> longlist = {"define screen s", "define multicolumnlistbox l"};
  // A column takes its text plus 15 bytes: ten of 22 and two of 23, with the 2 bytes in front,
  // make 268, too many for a length byte.
  for (int32_t i = 0; i < 12; ++i) longlist.push_back("column \"column" + std::to_string(i) + "\"");
  longlist.insert(longlist.end(), {"end", "end"});
  // Items and columns are filled in by the lines behind them, so a WHEN or a width before the
  // first one is refused. The last case returns to the control's WHEN list after a column's clause
  // has been laid, which is refused because a list's clauses have to follow one another.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int32_t msg;
  } cases[] = {
      {"folders without items", {"define screen s", "define folders f", "end", "end"}, 228},
      {"21 folders", many, 553},
      {"columns over 255 bytes", longlist, 553},
      {"visible = yes", {"define screen s", "define folders f", "item \"a\"", "visible = yes", "end", "end"}, 228},
      {"when before an item", {"define screen s", "define folders f", "when clicked stop", "end", "end"}, 228},
      {"columnwidth before a column",
       {"define screen s", "define multicolumnlistbox l", "columnwidth = 80", "end", "end"}, 228},
      {"no equals", {"define screen s", "define folders f", "tabwidth 3", "end", "end"}, 141},
      {"alignment sideways", {"define screen s", "define folders f", "alignment = sideways", "end", "end"}, 223},
      {"no bracket", {"define screen s", "define folders f", "coordinates 1, 2, 3, 4", "end", "end"}, 230},
      {"unclosed", {"define screen s", "define folders f", "coordinates [1, 2, 3, 4", "end", "end"}, 233},
      {"trailing", {"define screen s", "define folders f", "tabwidth = 3 4", "end", "end"}, 234},
      {"a record list continued behind a column's",
       {"define screen s", "define multicolumnlistbox l", "when clicked stop", "column \"a\"",
        "whenheader clicked stop", "when doubleclicked stop", "end", "end"}, 236},
  };
  for (const Case& c : cases) {
    shown.clear();
    lines(c.lines);
    lines({"write \"after\""});
    EXPECT_TRUE(reported(c.msg)) << c.what << ": " << shown;
    EXPECT_EQ(reports(), 1) << c.what << ": " << shown;
    EXPECT_NE(shown.find("after"), std::string::npos) << c.what << ": " << shown;
    EXPECT_TRUE(body(kHeadScreens, "s").empty()) << c.what;
  }
}

}  // namespace
}  // namespace vendrika
