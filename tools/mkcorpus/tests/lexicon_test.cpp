// The stop-word lexicon: built by mkcorpus --lexicon from the shipped list,
// and applied by the ranking.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "search/corpus.h"
#include "search/databases.h"
#include "search/ranking.h"
#include "search/uspc.h"
#include "store/keyfile.h"
#include "store/store.h"
#include "tools/toolrun.h"

namespace vendrika {
namespace {

namespace fs = std::filesystem;

// The list is taken by value so the program's path can be put in front as argv[0]. The tests
// compare the result with the tool's exit status.
int mkcorpus(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(VENDRIKA_BINARY_DIR) + "/tools/mkcorpus/mkcorpus");
  return vendrika::testing::runtool(args, true);
}

std::string readfile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The words of keyed file 1 of a lexicon, in key order.
std::vector<std::string> lexiconwords(const std::string& path) {
  // A store or keyed file that does not open gives an empty list, so the comparison in the test
  // fails instead of the helper.
  std::vector<std::string> out;
  tStore* st = storeopen(path.c_str(), sharedlevel(), kStoreReadOnly);
  if (!st) return out;
  if (tKeyFile* kf = indexopen(st, dbfmt::kLexiconWords)) {
    // Keys are numbered from 1, so the last one is the count itself.
    for (uint32_t n = 1; n <= keyfilecount(kf); ++n) {
      uint32_t len = 0;
      const uint8_t* k = keyfileget(kf, n, &len);
      // The length is passed along, so the key need not end in a NUL.
      if (k) out.emplace_back(reinterpret_cast<const char*>(k), len);
    }
    keyfileclose(kf);
  }
  storeclose(st);
  return out;
}

// Each test works in a temporary folder of its own, because names such as lexicon.ifs, res and
// engine.une are relative to the current folder. TearDown leaves the folder before deleting it.
struct Lexicon : ::testing::Test {
  fs::path old = fs::current_path();
  fs::path dir;
  const std::string list = std::string(VENDRIKA_SOURCE_DIR) + "/data/stopwords.txt";
  void SetUp() override {
    char tmpl[] = "/tmp/vklexiconXXXXXX";
    dir = mkdtemp(tmpl);
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

TEST_F(Lexicon, TheShippedListBuildsTheLexicon) {
  ASSERT_EQ(mkcorpus({"--lexicon", list}), 0);
  std::vector<std::string> words = lexiconwords("lexicon.ifs");
  // Counts the lines that are neither empty nor comments. Duplicates collapse in the lexicon, so
  // the sizes agree only while the shipped list names each word once.
  size_t listed = 0;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') ++listed;
  EXPECT_EQ(words.size(), listed);
  for (const char* w : {"the", "of", "what", "and", "t"})
    EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w;
}

TEST_F(Lexicon, ABadListIsRefusedAndTheOldLexiconKept) {
  // The unnamed stream closes at the end of the statement, so the file is complete before the tool
  // reads it. Blanks around "of" are trimmed and the second "the" is dropped, leaving two words in
  // key order.
  std::ofstream("good.txt") << "# comment\n\nthe\n  of\t\nthe\n";
  ASSERT_EQ(mkcorpus({"--lexicon", "good.txt", "lex.ifs"}), 0);
  EXPECT_EQ(lexiconwords("lex.ifs"), (std::vector<std::string>{"of", "the"}));
  const std::string before = readfile("lex.ifs");
  struct {
    // In turn: a capital and an apostrophe, a blank inside a word, no word at all, and bytes
    // outside a-z.
    const char* text;
  } bad[] = {{"the\nDon't\n"}, {"the\nTwo words\n"}, {"# only a comment\n"}, {"caf\xc3\xa9\n"}};
  for (const auto& b : bad) {
    std::ofstream("bad.txt") << b.text;
    EXPECT_EQ(mkcorpus({"--lexicon", "bad.txt", "lex.ifs"}), 1) << b.text;
    EXPECT_EQ(readfile("lex.ifs"), before) << b.text;
    EXPECT_FALSE(fs::exists("lex.ifs.new"));
  }
  EXPECT_EQ(mkcorpus({"--lexicon", "missing.txt", "lex.ifs"}), 1);
  EXPECT_EQ(mkcorpus({"--lexicon"}), 2);
}

// Every page holds "the" and "of"; two hold "apple". Without the lexicon
// the plain question "the apple" (its words joined with OR) makes every
// page a hit; with it, the stop words leave the question and only the apple
// pages are.
TEST_F(Lexicon, StopWordsNoLongerMakeEveryPageAHit) {
  std::vector<CorpusPage> pages;
  // Only i = 5 and i = 10 are divisible by 5, which gives the two apple pages.
  for (int i = 1; i <= 10; ++i)
    pages.push_back({"http://p.test/" + std::to_string(i), "Page " + std::to_string(i),
                     "The story of page " + std::to_string(i) + (i % 5 == 0 ? " and the apple" : " and a stone"),
                     false});
  ASSERT_EQ(CorpusWriteSearchDb("pages", pages), 0);
  // Each call makes a fresh result database and question, so nothing of the first run carries into
  // the second.
  auto kept = [&] {
    ResultShape shape;
    shape.U = 20;
    shape.T = 200;
    EXPECT_EQ(CorpusWriteResultDb("res", shape), 0);
    std::string spc;
    for (const std::string& h : UserSpecSectionHeaders()) {
      spc += h + "\n";
      if (h == "[User Query Strings]") spc += "the apple of\n";
      if (h == "[Application Values]") spc += "MethodSelection|3\nQueryFormat|1\n";
      spc += "END\n";
    }
    std::ofstream("res.spc") << spc;
    std::ofstream("engine.une") << "";
    EXPECT_EQ(RankSearchResults("pages", "res"), 0);
    return RankLastRun().kept;
  };
  EXPECT_EQ(kept(), 10);
  // The default output name puts lexicon.ifs in the current folder; this is the only change
  // between the two runs.
  ASSERT_EQ(mkcorpus({"--lexicon", list}), 0);
  EXPECT_EQ(kept(), 2);
}

}  // namespace
}  // namespace vendrika
