/*
 * Exercises the user specification from its text file into memory, through the settings getters,
 * and back to text. spectext builds a full specification with chosen sections replaced, the
 * fixture's load writes it beside an engine file and loads it, and the tests read the result
 * through the section handles or the getters. A successful load makes its result the current
 * specification, which is global state that the settings getters read without being given a
 * handle. So a test that loads more than once has to destroy what it no longer needs, and TearDown
 * releases just the one still current.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "fixture.h"
#include "runtime/arena.h"
#include "search/engine.h"
#include "search/searchlog.h"
#include "search/settings.h"
#include "search/uspcstore.h"
#include "search/uspc.h"

using namespace vendrika;
using vendrika::testing::readfile;
using vendrika::testing::ScratchDir;
using vendrika::testing::writefile;

namespace {

// Taken from the library rather than written out here, so a header added there is at once written
// by spectext and tried by EveryHeaderIsRequired.
const std::vector<std::string>& kHeaders = UserSpecSectionHeaders();

// A specification with every section; body overrides replace a section's
// entries, and a header mapped to "-" is left out.
std::string spectext(std::map<std::string, std::string> over = {}) {
  std::map<std::string, std::string> body = {
      {"[User Query Strings]", "red apples|7\ngreen NEAR pears\n"},
      {"[Engine List]", "Alpha|1\nBeta|0\n"},
      {"[Engine Groups]", "Fruit=\nAlpha\nBeta\nEND\nEND\n"},
      {"[Filter Domain List]", "example.org|1\n"},
      {"[Filter Domain Group List]", "Orgs=\nexample.org\nEND\nEND\n"},
      {"[Weighted Terms]", "apples|80\n"},
      {"[Exclude List]", "spam|1\n"},
      {"[Exclude Words Group]", "Junk=\nspam\nham\nEND\nEND\n"},
      {"[Weight Values]", "Title|3\n"},
      {"[Limit Values]", "Pages|20\n"},
      {"[Filter Values]", "Mode|strict\n"},
      {"[Network Values]", "NetworkTimeout|30\nUseProxy|0\nPortNumber|8080\n"},
      {"[Network Strings]", "ProxyServer|proxy.local\n"},
      {"[Application Values]", "Threshold|0\nMethodSelection|2\n"},
      {"[Application Strings]", "DatabaseName|pages\n"},
      {"[Relevance Feedback Document Numbers]", "3\n"},
  };
  // An override whose name is not among kHeaders has no effect, since the loop below writes known
  // headers only. A misspelt header therefore leaves the default section in place without a
  // warning.
  for (auto& [k, v] : over) body[k] = v;
  // Free text ahead of the first header, which the loader has to pass over.
  std::string out = "A user specification.\n\n";
  for (const std::string& h : kHeaders) {
    // The lookup with [] creates an empty entry for a header that body does not list, so that
    // section is still written, holding nothing but END.
    if (body[h] == "-") continue;
    out += std::string(h) + "\n" + body[h];
    // Group sections carry their own ENDs: in "Fruit=, Alpha, Beta, END, END" the first closes the
    // group and the second the section. They are left as given, so a test can pass malformed
    // groups or a bare END for no groups. Other sections, and group bodies without an END, get the
    // closing one here.
    if (body[h].find("END") == std::string::npos || std::string(h).find("Group") == std::string::npos) out += "END\n";
    out += "\n";
  }
  return out;
}

// Describes one engine, Alpha, although [Engine List] in spectext names two. The tests use that
// difference to tell engine names read from this file from those in the specification.
const char* kEngines =
    "[Alpha]\nAlpha\nAlpha search\n=q,and,or\n=3\n=http://alpha.example/search\n-\nlineA1\nlineA2\nEND\n-\n"
    "lineB1\nEND\n=t10\n=2\n=News\n=t13\n=14\n=t15\n=t16\n=t17\n=t18\n=t19\n=20\n";

// Keys are numbered from 1, while the items of a speclist are numbered from 0. The result of key
// is dereferenced unchecked, so n must exist.
std::string keytext(uint32_t table, uint32_t n) { return *speckeys(table)->key(n); }

class SpecTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Runs before the members are destroyed, so the scratch directory still exists while the
  // specification is released.
  void TearDown() override {
    if (CurrentUserSpec()) UserSpecDestroy(CurrentUserSpec());
  }
  // The engine file is written first because loading a specification reads it too, and fails
  // without it. Returns 0 when the load fails.
  UserSpec load(const std::string& text, const std::string& engines = kEngines) {
    writefile("engine.une", engines);
    writefile("t.spc", text);
    return LoadUserSpecifications("t.spc");
  }
};

TEST_F(SpecTest, LoadsEverySectionIntoItsField) {
  UserSpec s = load(spectext());
  ASSERT_NE(s, 0u);
  EXPECT_EQ(CurrentUserSpec(), s);
  auto q = speclist(UserSpecGetUserQueryStrings(s))->all();
  ASSERT_EQ(q.size(), 5u);  // two texts, padded with empty items
  // The "|7" of the entry is dropped: a query keeps just the text before the bar.
  EXPECT_EQ(q[0], "red apples");
  EXPECT_EQ(q[1], "green NEAR pears");
  EXPECT_EQ(q[2], "");
  KeyTable* el = speckeys(UserSpecGetEngineList(s));
  ASSERT_EQ(el->count(), 2u);
  EXPECT_EQ(el->valuetext(1), "1");
  auto eg = spectree(UserSpecGetEngineGroups(s))->list();
  ASSERT_EQ(eg.size(), 1u);
  EXPECT_EQ(eg[0].name, "Fruit");
  EXPECT_EQ(eg[0].members, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(keytext(UserSpecGetEngineGroupNames(s), 1), "Fruit");
  // "ham" is a group member missing from the exclude list: added, empty value.
  KeyTable* ex = speckeys(UserSpecGetExcludeList(s));
  ASSERT_EQ(ex->count(), 2u);
  EXPECT_EQ(*ex->key(2), "ham");
  EXPECT_EQ(ex->valuetext(2), "");
  EXPECT_EQ(GetSpecIntValue(UserSpecGetNetworkValues(s), "PortNumber"), 8080);
  char buf[64];
  // The return value is the length of the text when it fits the buffer; IntAndStringValues shows
  // what comes back when it does not.
  EXPECT_EQ(GetSpecStringValue(UserSpecGetFilterValues(s), "Mode", buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "strict");
  EXPECT_EQ(speckeys(UserSpecGetFeedbackDocNumbers(s))->count(), 1u);
  // The engine file came in with it.
  EXPECT_EQ(speckeys(UserSpecGetEngineNames(s))->count(), 1u);
}

TEST_F(SpecTest, EveryHeaderIsRequired) {
  for (const std::string& h : kHeaders) {
    SCOPED_TRACE(h);
    EXPECT_EQ(load(spectext({{h, "-"}})), 0u);
    // A failed load must not leave a half-built specification current.
    EXPECT_EQ(CurrentUserSpec(), 0u);
  }
}

TEST_F(SpecTest, SaveThenLoadGivesTheSameSpecification) {
  UserSpec s = load(spectext());
  ASSERT_NE(s, 0u);
  // Changed in memory only, so finding 42 after the reload proves that the save wrote the live
  // value and not the text first loaded.
  ASSERT_EQ(SetSpecIntValue(UserSpecGetLimitValues(s), "Pages", 42), 0);
  ASSERT_EQ(SaveUserSpecifications("out.spc", s), 0);
  std::string first = readfile("out.spc");
  EXPECT_NE(first.find("[Query Strings]\nEND\n\n[Engine List]\nAlpha|1\nBeta|0\nEND\n\n"), std::string::npos);
  EXPECT_NE(first.find("[User Query Strings]\nred apples\ngreen NEAR pears\nEND\n\n"), std::string::npos);
  // The text gave spam before ham, so a save need not keep the order of members. The second save
  // below must match the first byte for byte, which shows the order is at least stable.
  EXPECT_NE(first.find("[Exclude Words Group]\nJunk=\nham\nspam\nEND\nEND\n\n"), std::string::npos);
  EXPECT_NE(first.find("[Relevance Feedback Document Numbers]\n3\nEND\n"), std::string::npos);
  UserSpec t = LoadUserSpecifications("out.spc");
  ASSERT_NE(t, 0u);
  EXPECT_EQ(GetSpecIntValue(UserSpecGetLimitValues(t), "Pages"), 42);
  ASSERT_EQ(SaveUserSpecifications("again.spc", t), 0);
  EXPECT_EQ(readfile("again.spc"), first);
  // Released by hand, since TearDown will destroy only t.
  UserSpecDestroy(s);
  EXPECT_EQ(CurrentUserSpec(), t);  // the one loaded last stays current
}

TEST_F(SpecTest, EntryShapes) {
  // Covers a value on a query, a key without a bar, a repeated key, a group section with no groups
  // and a value too long for its field.
  UserSpec s = load(spectext({{"[User Query Strings]", "abc|def\n"},
                              {"[Engine List]", "abc|def\nxyz\nabc|ghi\n"},
                              {"[Engine Groups]", "END\n"},
                              {"[Weight Values]", "long|0123456789\n"}}));
  ASSERT_NE(s, 0u);
  EXPECT_EQ(speclist(UserSpecGetUserQueryStrings(s))->at(0), "abc");
  KeyTable* el = speckeys(UserSpecGetEngineList(s));
  ASSERT_EQ(el->count(), 2u);  // a repeated key keeps its record, takes the new value
  EXPECT_EQ(el->valuetext(1), "ghi");
  EXPECT_EQ(el->valuetext(2), "");
  uint32_t wv = UserSpecGetWeightValues(s);
  // Loading and setting treat length differently. With a width of 8, loading cuts ten characters
  // to seven, while setting refuses seven outright and takes at most six.
  EXPECT_EQ(speckeys(wv)->valuetext(1), "0123456");  // cut to width - 1
  EXPECT_EQ(SetSpecStringValue(wv, "long", "1234567"), -1);
  EXPECT_EQ(SetSpecStringValue(wv, "long", "123456"), 0);
  EXPECT_EQ(SetSpecStringValue(wv, "absent", "1"), -1);
  EXPECT_EQ(SetSpecStringValue(UserSpecGetEngineNames(s), "Alpha", ""), -1);  // width 0
}

TEST_F(SpecTest, SectionEnds) {
  // An empty line before END fails; running to the end of the file is accepted.
  EXPECT_EQ(load(spectext({{"[Engine List]", "Alpha|1\n\nBeta|1\n"}})), 0u);
  // The section is left out and appended by hand because spectext would close it with END. The
  // text then stops right after "5", with neither END nor a line feed.
  std::string text = spectext({{"[Relevance Feedback Document Numbers]", "-"}});
  text += "[Relevance Feedback Document Numbers]\n4\n5";
  UserSpec s = load(text);
  ASSERT_NE(s, 0u);
  KeyTable* fb = speckeys(UserSpecGetFeedbackDocNumbers(s));
  ASSERT_EQ(fb->count(), 2u);
  EXPECT_EQ(*fb->key(2), "5");  // a last line without LF loses nothing
}

TEST_F(SpecTest, LongLinesStayOneEntry) {
  // If the reader took lines in shorter pieces, this one would become several items and "short"
  // would no longer be at index 1.
  std::string q(3000, 'x');
  UserSpec s = load(spectext({{"[User Query Strings]", q + "\nshort\n"}}));
  ASSERT_NE(s, 0u);
  auto items = speclist(UserSpecGetUserQueryStrings(s))->all();
  EXPECT_EQ(items[0], q);
  EXPECT_EQ(items[1], "short");
}

TEST_F(SpecTest, MalformedGroupLinesAreRefused) {
  EXPECT_EQ(load(spectext({{"[Engine Groups]", "\nAlpha\nEND\nEND\n"}})), 0u);
  EXPECT_EQ(load(spectext({{"[Engine Groups]", "G=\n\nEND\nEND\n"}})), 0u);
  EXPECT_EQ(load(spectext({{"[Engine Groups]", "=\nAlpha\nEND\nEND\n"}})), 0u);  // an empty name
  // The same shape with nothing empty loads, so the refusals above come from the empty line or
  // name alone.
  EXPECT_NE(load(spectext({{"[Engine Groups]", "G=\nAlpha\nEND\nEND\n"}})), 0u);
}

TEST_F(SpecTest, IntAndStringValues) {
  // Numbers are read from the front of the text: "12abc" gives 12 and "x" gives 0. An absent key
  // also gives 0, so a caller cannot tell it from a stored zero; -1 is kept for a null table or
  // key.
  UserSpec s = load(spectext({{"[Limit Values]", "A|12abc\nB|-7\nC|x\nD|+3\n"}}));
  ASSERT_NE(s, 0u);
  uint32_t lv = UserSpecGetLimitValues(s);
  struct {
    const char* key;
    int32_t want;
  } cases[] = {{"A", 12}, {"B", -7}, {"C", 0}, {"D", 3}, {"absent", 0}};
  for (auto& c : cases) EXPECT_EQ(GetSpecIntValue(lv, c.key), c.want) << c.key;
  EXPECT_EQ(GetSpecIntValue(0, "A"), -1);
  EXPECT_EQ(GetSpecIntValue(lv, nullptr), -1);
  // Setting does not add a key, it only changes one that is there.
  EXPECT_EQ(SetSpecIntValue(lv, "absent", 1), -1);
  EXPECT_EQ(SetSpecIntValue(lv, "A", -123456), -1);  // 7 characters: too long for width 8
  EXPECT_EQ(SetSpecIntValue(lv, "A", 123456), 0);
  EXPECT_EQ(SetSpecIntValue(lv, "A", 1234567), -1);
  char buf[4];
  // A still holds 123456, as the last set was refused. A text that does not fit is cut to three
  // characters and the terminator, and the buffer size 4 is returned instead of the length.
  EXPECT_EQ(GetSpecStringValue(lv, "A", buf, 4), 4);
  EXPECT_STREQ(buf, "123");
  EXPECT_EQ(GetSpecStringValue(lv, "B", buf, 4), 2);
  EXPECT_EQ(GetSpecStringValue(lv, "absent", buf, 4), -1);
  EXPECT_EQ(GetSpecStringValue(lv, "B", buf, 0), -1);
}

TEST_F(SpecTest, LoadFailuresAreLogged) {
  // Emptied first, because the records are counted and addressed by index below.
  searchlogclear();
  EXPECT_EQ(LoadUserSpecifications(nullptr), 0u);
  EXPECT_EQ(LoadUserSpecifications("missing.spc"), 0u);
  // Written without load(), which would also supply engine.une. The message then names engine.dat,
  // although engine.une is enough for the other tests to load.
  writefile("t.spc", spectext());
  EXPECT_EQ(LoadUserSpecifications("t.spc"), 0u);  // no engine file
  auto& r = searchlogrecords();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].first, "ERROR");
  EXPECT_EQ(r[0].second, "Null user spec file name in LoadUserSpecifications");
  EXPECT_EQ(r[1].second, "rdotxtf failed opening missing.spc user spec file name in LoadUserSpecifications");
  EXPECT_EQ(r[2].second, "rdotxtf failed opening engine.dat engine file name in LoadUserSpecifications");
}

TEST_F(SpecTest, DestroyReleasesEverything) {
  // A first load makes what lives for the whole process (the shared cache).
  ASSERT_EQ(UserSpecDestroy(load(spectext())), 0);
  // Measured after one full load and destroy, so allocations that outlive a specification are
  // already in both figures and any difference is a leak.
  uint32_t before = specopencount();
  size_t mem = arenainuse();
  UserSpec s = load(spectext());
  ASSERT_NE(s, 0u);
  EXPECT_EQ(UserSpecDestroy(s), 0);
  EXPECT_EQ(CurrentUserSpec(), 0u);
  EXPECT_EQ(specopencount(), before);
  EXPECT_EQ(arenainuse(), mem);
  // A stale handle is refused rather than followed: destroying again gives -1 and a section getter
  // gives 0.
  EXPECT_EQ(UserSpecDestroy(s), -1);  // no longer a specification
  EXPECT_EQ(UserSpecGetEngineList(s), 0u);
  EXPECT_EQ(UserSpecDestroy(0), -1);
}

// Out-of-range values are handled in two ways. StandardDeviationVSM moves to the nearer bound, 7
// to 4 and -1 to 0, whereas the others fall back to a default, such as MethodSelection 6 to 1. An
// absent Threshold ends at 12 just as a stored 0 does.
TEST_F(SpecTest, SettingsClampsAndDefaults) {
  struct Case {
    const char* values;  // [Application Values] body
    int32_t (*get)(int32_t*);
    int32_t want;
  } cases[] = {
      {"Threshold|0\n", GetThreshold, 12},
      {"Threshold|-3\n", GetThreshold, 12},
      {"Threshold|1\n", GetThreshold, 1},
      {"", GetThreshold, 12},
      {"StandardDeviationVSM|7\n", GetStandardDeviationVSM, 4},
      {"StandardDeviationVSM|-1\n", GetStandardDeviationVSM, 0},
      {"StandardDeviationVSM|2\n", GetStandardDeviationVSM, 2},
      {"MethodSelection|6\n", GetMethodSelection, 1},
      {"MethodSelection|5\n", GetMethodSelection, 5},
      {"", GetMethodSelection, 1},
      {"MultipleMethods|2\n", GetMultipleMethods, 0},
      {"MultipleMethods|1\n", GetMultipleMethods, 1},
      {"QueryFormat|1\n", GetQueryFormat, 1},
      {"", GetQueryFormat, 0},
      {"WeightMethod|3\n", GetWeightMethod, 0},
      {"WeightSource|1\n", GetWeightSource, 1},
      {"MaximumDBSize|900\n", GetMaximumDBSize, 900},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.values);
    ASSERT_NE(load(spectext({{"[Application Values]", c.values}})), 0u);
    // A value no case expects, so a getter that returns 0 without writing its result is caught.
    int32_t v = -99;
    EXPECT_EQ(c.get(&v), 0);
    EXPECT_EQ(v, c.want);
    UserSpecDestroy(CurrentUserSpec());
  }
}

// The first two cases sit on either side of the upper limits: 1073741824 bytes and 1000 URLs are
// kept, one more of each gives 1048576 and 100. Zero is a valid value here, so an absent count or
// memory setting stays 0 instead of taking the default that -1 gets for memory.
TEST_F(SpecTest, UrlThresholdsAndDistances) {
  struct Case {
    const char* values;
    int32_t bytes, count, minmem;
  } cases[] = {
      {"URLByteThreshold|1073741824\nURLCountThreshold|1000\nURLMinMemory|5\n", 1073741824, 1000, 5},
      {"URLByteThreshold|1073741825\nURLCountThreshold|1001\nURLMinMemory|-1\n", 1048576, 100, 10485760},
      {"URLByteThreshold|-1\n", 1048576, 0, 0},
  };
  for (auto& c : cases) {
    ASSERT_NE(load(spectext({{"[Application Values]", c.values}})), 0u);
    int32_t b, n, m;
    EXPECT_EQ(GetURLThresholds(&b, &n, &m), 0);
    EXPECT_EQ(b, c.bytes);
    EXPECT_EQ(n, c.count);
    EXPECT_EQ(m, c.minmem);
    UserSpecDestroy(CurrentUserSpec());
  }
  // The three distances differ so that each code shows which one it uses: -6 and -9 give the 3, -8
  // the 4. The codes -4 and -7 give 10, not the stored 0, and so does -3.
  ASSERT_NE(load(spectext({{"[Application Values]", "NearDistance|0\nAfterDistance|3\nBeforeDistance|4\n"}})), 0u);
  EXPECT_EQ(GetProximityDistance(-4), 10);
  EXPECT_EQ(GetProximityDistance(-7), 10);
  EXPECT_EQ(GetProximityDistance(-6), 3);
  EXPECT_EQ(GetProximityDistance(-9), 3);
  EXPECT_EQ(GetProximityDistance(-8), 4);
  EXPECT_EQ(GetProximityDistance(-3), 10);
  int32_t rf;
  EXPECT_EQ(GetRelevanceFeedback(&rf), 0);
  EXPECT_EQ(GetSearchSpeed(), 0);
  EXPECT_EQ(GetNetworkTimeout(), 30);
  EXPECT_EQ(GetPortNumber(), 8080);
  char buf[8];
  // The eleven characters are cut to seven and the buffer size is returned. GetDatabaseName below
  // returns 0 on success instead of a length.
  EXPECT_EQ(GetProxyServer(buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "proxy.l");
  EXPECT_EQ(GetDatabaseName(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "pages");
  EXPECT_NE(GetExcludeList(), 0u);
  EXPECT_NE(GetSpecQueries(), 0u);
}

// Without a specification the getters return the same code but treat the result differently:
// method selection becomes 1, query format becomes -1 and the threshold is left untouched, which
// the 77 shows.
TEST_F(SpecTest, NoCurrentSpecification) {
  ASSERT_EQ(CurrentUserSpec(), 0u);
  int32_t v = 0;
  EXPECT_EQ(GetMethodSelection(&v), kNoUserSpec);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(GetQueryFormat(&v), kNoUserSpec);
  EXPECT_EQ(v, -1);
  v = 77;
  EXPECT_EQ(GetThreshold(&v), kNoUserSpec);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(GetNetworkTimeout(), -1);
  EXPECT_EQ(GetProxyServer(nullptr, 0), -1);
  EXPECT_EQ(GetProximityDistance(-4), 10);
  EXPECT_EQ(GetExcludeList(), 0u);
  int32_t rf = 5;
  // From here a specification is loaded. A negative value makes the getter return -1, yet the
  // stored -2 is still handed out.
  writefile("neg.spc", spectext({{"[Application Values]", "RelevanceFeedback|-2\n"}}));
  writefile("engine.une", kEngines);
  ASSERT_NE(LoadUserSpecifications("neg.spc"), 0u);
  EXPECT_EQ(GetRelevanceFeedback(&rf), -1);
  EXPECT_EQ(rf, -2);
}

TEST_F(SpecTest, MissingSectionTableGives1531) {
  ASSERT_NE(load(spectext()), 0u);
  // Points straight into the specification's own block, to clear one section handle that no setter
  // used here can clear.
  uint32_t* b = rtptr<uint32_t>(CurrentUserSpec());
  uint32_t saved = b[US_ApplicationValues];
  b[US_ApplicationValues] = 0;
  int32_t v;
  EXPECT_EQ(GetThreshold(&v), kNoSpecTable);
  EXPECT_EQ(GetSearchSpeed(), -1);
  // Put back so that TearDown can release the table with the rest. The checks in between are
  // EXPECTs, which carry on after a failure, so this line is still reached.
  b[US_ApplicationValues] = saved;
}

}  // namespace
