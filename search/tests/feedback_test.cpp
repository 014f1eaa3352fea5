/*
 * Checks how the words of documents marked as relevant become lists of term ids for a ranking run.
 * SetUp builds what CollectFeedbackTerms relies on: a lexicon of stop words, an open page database
 * and the term file of the shared rank session. Each test then names its documents through a
 * specification, and the ids are drawn from that term file. TearDown must undo the shared state,
 * since the session and the open database outlive a test.
 */
#include "search/feedback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "search/corpus.h"
#include "search/databases.h"
#include "search/query.h"
#include "search/uspc.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {
namespace {

using vendrika::testing::ScratchDir;
using vendrika::testing::writespec;

// Words w<first> .. w<first + n - 1>, all distinct.
std::string distinctwords(int first, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "w" + std::to_string(first + i) + " ";
  return s;
}

struct FeedbackTest : ::testing::Test {
  ScratchDir dir;
  UserSpec spec = 0;
  tStore* mem = nullptr;
  QueryParseContext* ctx = nullptr;
  void SetUp() override {
    tStore* lex = storecreate("lexicon.ifs", sharedlevel(), kStoreDirty);
    tKeyFile* kf = indexcreate(lex, 1, 0);
    keyfileput(kf, "the", 3, nullptr);
    keyfileclose(kf);
    // The lexicon is closed here because the collector opens it by its file name; removing the
    // file is enough to make it fail later.
    ASSERT_EQ(storeclose(lex), 0);
    std::vector<CorpusPage> pages;
    // Page d starts at word d * 127, so no word occurs on two pages. With 127 words, a page is one
    // longer than a full list of 126.
    for (int d = 0; d < 6; ++d) pages.push_back({"http://f.test/" + std::to_string(d + 1), "", distinctwords(d * 127, 127)});
    pages.push_back({"http://f.test/7", "", "The alpha beta the alpha"});
    pages.push_back({"http://f.test/8", "", "alpha spam"});
    pages.push_back({"http://f.test/9", "", "gone", true});
    ASSERT_EQ(CorpusWriteSearchDb("pages", pages), 0);
    ASSERT_EQ(SearchDbOpen("pages"), 0);
    mem = storecreate(nullptr, sharedlevel(), 0);
    CurrentRankSession().terms = keyfilecreate(mem, 1, 0, 0);
    // This term takes id 1, so the first new word of a document gets 2.
    keyfileput(CurrentRankSession().terms, "query", 5, nullptr);  // a term of the run already
    ctx = QueryNew();
  }
  void TearDown() override {
    QueryFree(ctx);
    keyfileclose(CurrentRankSession().terms);
    // The session is shared, so the pointer is reset before another test can meet a closed key
    // file.
    CurrentRankSession().terms = nullptr;
    storeclose(mem);
    SearchDbClose();
    if (spec) UserSpecDestroy(spec);
  }
  void docs(const std::string& numbers) {
    // A test may call docs several times; the specification before is released first. The
    // collector takes no specification argument and works on the one loaded here.
    if (spec) UserSpecDestroy(spec);
    writespec("f.spc", {{"[Relevance Feedback Document Numbers]", numbers}, {"[Exclude List]", "spam|1\n"}});
    spec = LoadUserSpecifications("f.spc");
    ASSERT_NE(spec, 0u);
  }
  std::vector<size_t> sizes(const std::vector<std::vector<int32_t>>& lists) {
    std::vector<size_t> out;
    // Counts on the closing 0 being there: an empty list would make the subtraction wrap around.
    for (const auto& l : lists) out.push_back(l.size() - 1);  // without the closing 0
    return out;
  }
};

TEST_F(FeedbackTest, DocumentWordsBecomeTermIdsInTextOrder) {
  docs("7\n8\n9\n0\n99\nx\n");
  std::vector<std::vector<int32_t>> lists;
  ASSERT_EQ(CollectFeedbackTerms(ctx, lists), 0);
  // Document 7 only: stop words skipped, repeats kept, ids after "query";
  // document 8 holds an excluded word, 9 is deleted, the rest do not exist.
  ASSERT_EQ(lists.size(), 1u);
  // alpha is 2 and beta 3, the second alpha gives 2 again, and 0 closes the list.
  EXPECT_EQ(lists[0], (std::vector<int32_t>{2, 3, 2, 0}));
  EXPECT_EQ(keyfilecount(CurrentRankSession().terms), 3u);
}

TEST_F(FeedbackTest, ListsOf126AndTheCutBeyondFive) {
  struct Case {
    const char* docs;
    std::vector<size_t> sizes;
    size_t cut;
  } cases[] = {
      {"1\n2\n3\n", {126, 126, 126, 3}, 0},  // 381 words
      // 635 words: five full lists are kept; the five ids that no longer
      // fit are counted, and later documents are not read.
      {"1\n2\n3\n4\n5\n", {126, 126, 126, 126, 126}, 5},
      {"1\n2\n3\n4\n5\n6\n", {126, 126, 126, 126, 126}, 5},
  };
  for (const Case& c : cases) {
    docs(c.docs);
    std::vector<std::vector<int32_t>> lists;
    ASSERT_EQ(CollectFeedbackTerms(ctx, lists), 0) << c.docs;
    EXPECT_EQ(sizes(lists), c.sizes) << c.docs;
    // The count covers the latest call only: the third case gives 5 again, not 10. Its sixth page
    // adds nothing either.
    EXPECT_EQ(FeedbackTermsCut(), c.cut) << c.docs;
  }
}

TEST_F(FeedbackTest, NeedsASpecificationAndALexicon) {
  std::vector<std::vector<int32_t>> lists;
  // SetUp loads no specification, so this check has to come before docs.
  EXPECT_EQ(CollectFeedbackTerms(ctx, lists), FT_NOSPEC);
  docs("7\n");
  std::remove("lexicon.ifs");
  EXPECT_EQ(CollectFeedbackTerms(ctx, lists), QE_NOLEXICON);
}

}  // namespace
}  // namespace vendrika
