// DEFINE blocks typed into a headless session: data types, preferences,
// datasets and interface instances, screens and their control records, and
// how a failed block is left.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/define.h"
#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "compiler/pakfile.h"
#include "compiler/when.h"
#include "interp/tests/headlessfixture.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

struct DefineTest : HeadlessFixture {
  tModuleLevel& lv() { return h.modules.level[0]; }
  // The body of a named resource of a class, empty when there is none.
  std::vector<uint8_t> body(int32_t head, const char* name) {
    uint32_t handle = findresource(head, name);
    int32_t len = 0;
    uint8_t* b = handle ? resourcebody(handle, head, &len) : nullptr;
    return b ? std::vector<uint8_t>(b, b + len) : std::vector<uint8_t>{};
  }
  std::string nametext(int32_t idx) {
    const uint8_t* t = reinterpret_cast<const uint8_t*>(lv().nametable() + idx);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
  }
  bool reported(int32_t n) { return shown.find(msgtext(n)) != std::string::npos; }
  int32_t reports() {
    int32_t n = 0;
    for (size_t at = shown.find("Message"); at != std::string::npos; at = shown.find("Message", at + 1)) ++n;
    return n;
  }
  // The control and dialog types most screen cases need.
  void types() {
    lines({"define datatype yesno", "no", "yes", "end",
           "define datatype color", "black", "red", "green", "end",
           "define dataset control", "end",
           "define control dialog", "define properties",
           "flags datatype = bytevalue", "caption datatype = underlinedtext",
           "left datatype = shortvalue", "when datatype = executable",
           "size datatype = longvalue", "visible datatype = yesno initialvalue = yes",
           "end", "end",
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

  setline("green");
  EXPECT_EQ(findconstant("color", 1), 2);
  setline("BLUE");
  EXPECT_EQ(findconstant("color", 1), 3);
}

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

TEST_F(DefineTest, NoPreferencesTypeIn227) {
  // The same description without its control-type table.
  std::vector<uint8_t> img;
  std::string why;
  ASSERT_TRUE(pakreadall(langdesc.path, &img, &why)) << why;
  langfree();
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
  EXPECT_EQ(n.substr(n.find_first_not_of(' ')), "1\n") << n;
}

TEST_F(DefineTest, KindsWithoutTheirCompilerAnswer536AndSkipTheirBlock) {
  for (const char* first : {"define bitmap b", "define picture p", "define pulldown m", "define interface i"}) {
    shown.clear();
    lines({first, "size = 4", "define item", "end", "end", "write \"after\""});
    EXPECT_TRUE(reported(kMsgDefineLater)) << first << ": " << shown;
    EXPECT_EQ(reports(), 1) << first;
    EXPECT_NE(shown.find("after"), std::string::npos) << first;
  }
}

TEST_F(DefineTest, CompletingADefinitionUpdatesTheNameFill) {
  lines({"define datatype color", "Red", "Green", "end"});
  EXPECT_EQ(lv().namefill, lv().nametable()[0]);
  EXPECT_GT(lv().namefill, 2);
}

}  // namespace
}  // namespace vendrika
