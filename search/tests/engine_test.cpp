/*
 * Checks how engine files are read and how engines found there reach a user specification. The
 * first tests write eng.txt, run it through LoadEngineFile into tables of their own and read the
 * raw record bytes back by offset. The substitution tests code text and show that the loader reads
 * it like plain text. The later tests load whole specifications, where the engines of engine.une
 * are matched against the Engine List and its groups. File names are relative, so a ScratchDir
 * must be alive before the first write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "fixture.h"
#include "runtime/arena.h"
#include "search/engine.h"
#include "search/settings.h"
#include "search/uspcstore.h"
#include "search/uspc.h"

using namespace vendrika;
using vendrika::testing::ScratchDir;
using vendrika::testing::readfile;
using vendrika::testing::writefile;

namespace {

// One engine record in the file's line order; fields given as the lines.
std::string engine(const std::string& name, const std::string& tokens = "=q,+,-",
                   const std::string& url = "=http://e.example/s", const std::string& category = "=News",
                   const std::string& line11 = "=2") {
  // A leading "=" marks a line that carries a value; tests leave it out to reach the defaults or
  // to end the load. The two lists each close with their own END, and the "ignored" line before
  // each is not part of the list.
  return "[" + name + "]\n" + name + "\nsecond line\n" + tokens + "\n=4\n" + url + "\nignored\nA1\nA2\nEND\nignored\nB1\nEND\n" +
         "=t10\n" + line11 + "\n" + category + "\n=t13\n=14\n=t15\n=t16\n=t17\n=t18\n=t19\n=20\n";
}

struct Tables {
  // Members initialize in declaration order, so store must stay first: the two tables below are
  // created in it.
  uint32_t store = uspcstorecreate();
  uint32_t recs = specrecscreate(store, engrec::kSize);
  uint32_t names = speckeyscreate(store, 0);
  ~Tables() {
    // The records hold handles of line lists, so they are cleared while the store that holds the
    // records is still open.
    EngineTableClear(recs);
    uspcstoreclose(store);
  }
  // With plain 1 the text is read as it stands; with 0 it is taken as substituted text and
  // decoded. The result is the loader's own, 0 or -1.
  int load(const std::string& text, int plain = 1) {
    writefile("eng.txt", text);
    LineFile f;
    f.open("eng.txt");
    return LoadEngineFile(f, recs, names, store, plain);
  }
  char buf[engrec::kSize];
  // Record numbers start at 1. The pointer leads into the shared buf, so the next call to rec,
  // text or num overwrites what it shows.
  const char* rec(uint32_t n) {
    // A record that cannot be read comes back as all zeros, so text gives "" and num gives 0. The
    // key count is what tells a missing record from an empty one.
    if (!specrecs(recs)->read(n, buf)) std::memset(buf, 0, sizeof buf);
    return buf;
  }
  std::string text(uint32_t n, uint32_t off) { return rec(n) + off; }
  int32_t num(uint32_t n, uint32_t off) { return geti32(rec(n) + off); }
};

class EngineTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(EngineTest, RecordFieldsLandAtTheirOffsets) {
  Tables t;
  // The line before the first header belongs to no record and is skipped, so Alpha is still record
  // 1.
  ASSERT_EQ(t.load("preamble\n" + engine("Alpha") + engine("Beta", "=abcdefghij,x")), 0);
  ASSERT_EQ(speckeys(t.names)->count(), 2u);
  using namespace engrec;
  EXPECT_EQ(t.text(1, kName), "Alpha");
  EXPECT_EQ(t.text(1, kText2), "second line");
  EXPECT_EQ(t.num(1, kValid), 1);
  EXPECT_EQ(t.text(1, kTokens), "q");
  // Token slots are 10 bytes wide: token i, counted from 0, starts at kTokens + 10 * i, so "+" is
  // at 10 and "-" at 20.
  EXPECT_EQ(t.text(1, kTokens + 10), "+");
  EXPECT_EQ(t.text(1, kTokens + 20), "-");
  EXPECT_EQ(t.text(1, kTokens + 30), "");  // tokens 4 to 7 stay empty
  EXPECT_EQ(t.text(1, kTokens + 60), "");
  EXPECT_EQ(t.num(1, kNumber4), 4);
  EXPECT_EQ(t.text(1, kUrl), "http://e.example/s");
  // The record keeps only the handle of a list; the lines themselves are looked up through
  // speclist.
  EXPECT_EQ(speclist(t.num(1, kListA))->all(), (std::vector<std::string>{"A1", "A2"}));
  EXPECT_EQ(speclist(t.num(1, kListB))->all(), (std::vector<std::string>{"B1"}));
  EXPECT_EQ(t.num(1, 384), 0);
  EXPECT_EQ(t.text(1, kText10), "t10");
  EXPECT_EQ(t.num(1, kNumber11), 2);
  EXPECT_EQ(t.text(1, kCategory), "News");
  EXPECT_EQ(t.text(1, kText13), "t13");
  EXPECT_EQ(t.num(1, kNumber14), 14);
  EXPECT_EQ(t.text(1, kText15), "t15");
  EXPECT_EQ(t.text(1, kText16), "t16");
  EXPECT_EQ(t.text(1, kText17), "t17");
  EXPECT_EQ(t.text(1, kText18), "t18");
  EXPECT_EQ(t.text(1, kText19), "t19");
  EXPECT_EQ(t.num(1, kNumber20), 20);
  // A 10-character token fills its slot; the next token follows directly.
  EXPECT_EQ(std::string(t.rec(2) + kTokens, 10), "abcdefghij");
  EXPECT_EQ(t.text(2, kTokens + 10), "x");
}

TEST_F(EngineTest, DefaultsAndEarlyEnds) {
  Tables t;
  EXPECT_EQ(t.load("no headers here\n"), 0);
  EXPECT_EQ(speckeys(t.names)->count(), 0u);

  ASSERT_EQ(t.load(engine("A", "=q", "=u", "category", "eleven")), 0);
  // Neither "category" nor "eleven" starts with "=", so both fields take their defaults, General
  // and 1, and the load goes on.
  EXPECT_EQ(t.text(1, engrec::kCategory), "General");
  EXPECT_EQ(t.num(1, engrec::kNumber11), 1);

  // A URL line without "=" ends the load; the records before stay valid.
  Tables u;
  ASSERT_EQ(u.load(engine("A") + engine("B", "=q", "no url") + engine("C")), 0);
  // B is counted because its name is entered before its URL line is reached, but its kValid stays
  // 0. C comes after the stop and is never entered.
  EXPECT_EQ(speckeys(u.names)->count(), 2u);
  EXPECT_EQ(u.num(1, engrec::kValid), 1);
  EXPECT_EQ(u.num(2, engrec::kValid), 0);
}

TEST_F(EngineTest, OverlongFieldsAreRefused) {
  std::string longname(100, 'n');
  // Each text is one character over a limit: a name of 100, a token of 11, a URL of 100 after its
  // "=". The load at the end of the test shows that 99 still fits for name and URL.
  for (const std::string& text : {engine(longname), engine("A", "=q,abcdefghijk"),
                                  engine("A", "=q", "=" + std::string(100, 'u'))}) {
    // Fresh tables for each text, so nothing left by a refused load can affect the next one.
    Tables t;
    EXPECT_EQ(t.load(text), -1);
  }
  Tables ok;
  EXPECT_EQ(ok.load(engine(std::string(99, 'n'), "=q", "=" + std::string(99, 'u'))), 0);
}

TEST_F(EngineTest, SubstitutionIsAPermutationPerColumn) {
  for (int c = 0; c < 80; ++c) {
    std::set<uint32_t> seen;
    for (int r = 0; r < 95; ++r) seen.insert(EngineSubTable(r, c));
    // With 95 different values, the lowest 32 and the highest 126, each printable code occurs
    // exactly once in the column. That is what makes the coding reversible.
    ASSERT_EQ(seen.size(), 95u) << c;
    EXPECT_EQ(*seen.begin(), 32u);
    EXPECT_EQ(*seen.rbegin(), 126u);
  }
  // Three runs of 95 characters make 285, more than the 80 columns checked above, so the round
  // trip also covers positions past the last column.
  std::string all;
  for (int i = 0; i < 3; ++i)
    for (int ch = 32; ch < 127; ++ch) all.push_back(char(ch));
  std::string enc = all;
  // Unsubstitute is the coding direction and Substitute the decoding one. Both work in place and
  // get no length, so the text must end in a NUL.
  EngineUnsubstitute(enc.data());
  EXPECT_NE(enc, all);
  EngineSubstitute(enc.data());
  EXPECT_EQ(enc, all);
}

TEST_F(EngineTest, SubstitutedFileReadsLikeThePlainOne) {
  std::string plain = "<HTML> prologue\n" + engine("Alpha") + engine("Beta");
  std::string coded;
  size_t pos = 0;
  // Each line is coded on its own, without its newline, so that the loader can still split the
  // file into lines. The plain text ends in a newline, so find succeeds on every pass.
  while (pos < plain.size()) {
    size_t nl = plain.find('\n', pos);
    std::string line = plain.substr(pos, nl - pos);
    // A line that says html in any case stays as it is while a header is sought.
    if (line.find("HTML") == std::string::npos) EngineUnsubstitute(line.data());
    coded += line + "\n";
    pos = nl + 1;
  }
  Tables t;
  ASSERT_EQ(t.load(coded, 0), 0);
  ASSERT_EQ(speckeys(t.names)->count(), 2u);
  // Looking at the second record shows that a coded header is also found after a whole coded
  // record has been read.
  EXPECT_EQ(t.text(2, engrec::kUrl), "http://e.example/s");
  EXPECT_EQ(speclist(t.num(2, engrec::kListA))->at(1), "A2");
}

TEST_F(EngineTest, TableClearClosesTheLineLists) {
  Tables t;
  ASSERT_EQ(t.load(engine("A") + engine("B")), 0);
  // The handles are taken before the clear, since the clear sets the fields that hold them to 0.
  uint32_t la = t.num(1, engrec::kListA), lb = t.num(2, engrec::kListB);
  // The destructor of Tables clears the same records once more, when their list fields are already
  // 0.
  EngineTableClear(t.recs);
  EXPECT_EQ(speclist(la), nullptr);
  EXPECT_EQ(speclist(lb), nullptr);
  EXPECT_EQ(t.num(1, engrec::kListA), 0);
}

// Specification with an Engine List of n keys and engines 1..total in the file.
UserSpec specwith(int n, int total) {
  // Engines above number 10 get the category Web, the others News. Every section header is written
  // with its END, even where the section is empty. The caller owns the specification returned and
  // must destroy it.
  std::string list, engines;
  for (int i = 1; i <= n; ++i) list += "E" + std::to_string(i) + "|1\n";
  for (int i = 1; i <= total; ++i) engines += engine("E" + std::to_string(i), "=q", "=http://e/" + std::to_string(i), i > 10 ? "=Web" : "=News");
  writefile("engine.une", engines);
  std::string spc;
  for (const std::string& h : UserSpecSectionHeaders()) spc += h + "\n" + (h == "[Engine List]" ? list : "") + "END\n";
  writefile("s.spc", spc);
  return LoadUserSpecifications("s.spc");
}

TEST_F(EngineTest, RegisterNewEnginesAddsToListAndGroups) {
  UserSpec s = specwith(10, 12);
  ASSERT_NE(s, 0u);
  ASSERT_EQ(RegisterNewEngines(s), 0);
  KeyTable* list = speckeys(UserSpecGetEngineList(s));
  // The list had E1 to E10, so E11 and E12 are the new ones. They are appended switched on, with
  // the value 1.
  ASSERT_EQ(list->count(), 12u);
  EXPECT_EQ(*list->key(11), "E11");
  EXPECT_EQ(list->valuetext(12), "1");
  auto groups = spectree(UserSpecGetEngineGroups(s))->list();
  ASSERT_EQ(groups.size(), 2u);  // the tree keeps its groups sorted
  EXPECT_EQ(groups[0].name, "All");
  EXPECT_EQ(groups[1].name, "Web");
  // Only newly registered engines enter the groups: each goes into All and into the group named
  // after its category. E1 to E10 stay out of both.
  EXPECT_EQ(groups[0].members, (std::vector<std::string>{"E11", "E12"}));
  EXPECT_EQ(groups[1].members, (std::vector<std::string>{"E11", "E12"}));
  EXPECT_EQ(speckeys(UserSpecGetEngineGroupNames(s))->count(), 2u);
  UserSpecDestroy(s);

  s = specwith(0, 2);
  EXPECT_EQ(RegisterNewEngines(s), 1010);  // an empty Engine List
  UserSpecDestroy(s);
  s = specwith(3, 2);
  EXPECT_EQ(RegisterNewEngines(s), 1010);  // more keys than engines
  UserSpecDestroy(s);
  EXPECT_EQ(RegisterNewEngines(0), 1010);
}

// New engines are told by their names, not by their place in the file: a
// file that lists new engines before and between the known ones registers
// them all, in file order, and leaves the known ones as they were.
TEST_F(EngineTest, RegisterNewEnginesFindsNewNamesAnywhereInTheFile) {
  UserSpecDestroy(specwith(3, 3));  // writes s.spc listing E1 to E3
  std::string spc = readfile("s.spc");
  // The replacement has the same four characters in length, so the rest of the section is
  // untouched.
  spc.replace(spc.find("E2|1"), 4, "E2|0");  // E2 switched off by the user
  writefile("s.spc", spc);
  writefile("engine.une", engine("N1", "=q", "=http://e/n1", "=Web") + engine("E2", "=q", "=http://e/2") +
                              engine("N2", "=q", "=http://e/n2") + engine("E1", "=q", "=http://e/1") +
                              engine("E3", "=q", "=http://e/3"));
  UserSpec s = LoadUserSpecifications("s.spc");
  ASSERT_NE(s, 0u);
  ASSERT_EQ(RegisterNewEngines(s), 0);
  KeyTable* list = speckeys(UserSpecGetEngineList(s));
  ASSERT_EQ(list->count(), 5u);
  // The keys are compared as a set, so this check does not depend on their places in the list; the
  // file order of the new ones shows in the group All below.
  std::set<std::string> keys;
  for (uint32_t k = 1; k <= 5; ++k) keys.insert(*list->key(k));
  EXPECT_EQ(keys, (std::set<std::string>{"E1", "E2", "E3", "N1", "N2"}));
  // A known engine keeps the user's choice: E2 stays off although the file lists it again.
  EXPECT_EQ(list->valuetext(list->find("E2")), "0");
  EXPECT_EQ(list->valuetext(list->find("N1")), "1");
  auto groups = spectree(UserSpecGetEngineGroups(s))->list();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "All");
  EXPECT_EQ(groups[0].members, (std::vector<std::string>{"N1", "N2"}));
  EXPECT_EQ(groups[1].name, "News");
  EXPECT_EQ(groups[1].members, (std::vector<std::string>{"N2"}));
  EXPECT_EQ(groups[2].name, "Web");
  EXPECT_EQ(groups[2].members, (std::vector<std::string>{"N1"}));
  UserSpecDestroy(s);
}

TEST_F(EngineTest, LoadEngineGroupsReplacesListAndGroups) {
  UserSpec s = specwith(2, 2);
  ASSERT_NE(s, 0u);
  // "G=" opens a group, the first END after it closes the group and the second closes the section.
  writefile("engine.gdb", "[Engine List]\nX|1\nY|0\nEND\n\n[Engine Groups]\nG=\nY\nEND\nEND\n");
  ASSERT_EQ(LoadEngineGroups(s, "engine.gdb"), 0);
  KeyTable* list = speckeys(UserSpecGetEngineList(s));
  // X and Y take the place of E1 and E2; a merge would have given 4 keys.
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(*list->key(1), "X");
  auto groups = spectree(UserSpecGetEngineGroups(s))->list();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].members, (std::vector<std::string>{"Y"}));
  EXPECT_EQ(LoadEngineGroups(s, "missing.gdb"), 1012);
  EXPECT_EQ(LoadEngineGroups(s, ""), 1012);
  EXPECT_EQ(LoadEngineGroups(0, "engine.gdb"), 1012);
  // A readable file with an Engine List but no Engine Groups section fails with the same code as a
  // missing file.
  writefile("bad.gdb", "[Engine List]\nX|1\nEND\n");
  EXPECT_EQ(LoadEngineGroups(s, "bad.gdb"), 1012);
  UserSpecDestroy(s);
}

}  // namespace

namespace {

// The demo specification and engine file shipped in data/ load, and save
// and reload unchanged.
TEST(DemoData, DemoSpecificationLoads) {
  ScratchDir dir;
  std::string src = VENDRIKA_SOURCE_DIR;
  // The specification is read by its full path, but engine.une is looked for in the working
  // directory, so it has to be copied there before the load.
  std::filesystem::copy_file(src + "/data/engine.une", "engine.une");
  UserSpec s = LoadUserSpecifications((src + "/data/demo.spc").c_str());
  ASSERT_NE(s, 0u);
  EXPECT_EQ(speckeys(UserSpecGetEngineNames(s))->count(), 3u);
  EXPECT_EQ(speclist(UserSpecGetUserQueryStrings(s))->size(), 5u);
  char rec[engrec::kSize];
  ASSERT_TRUE(specrecs(UserSpecGetEngineRecords(s))->read(3, rec));
  EXPECT_EQ(geti32(rec + engrec::kValid), 1);
  EXPECT_STREQ(rec + engrec::kCategory, "Wildlife");
  int32_t v;
  ASSERT_EQ(GetURLThresholds(&v, &v, &v), 0);
  EXPECT_EQ(v, 10485760);
  ASSERT_EQ(SaveUserSpecifications("a.spc", s), 0);
  UserSpec t = LoadUserSpecifications("a.spc");
  ASSERT_NE(t, 0u);
  ASSERT_EQ(SaveUserSpecifications("b.spc", t), 0);
  // The two saved files are compared with each other, not with demo.spc, so the shipped file may
  // be laid out differently from what the save writes.
  EXPECT_EQ(vendrika::testing::readfile("a.spc"), vendrika::testing::readfile("b.spc"));
  UserSpecDestroy(s);
  UserSpecDestroy(t);
}

}  // namespace
