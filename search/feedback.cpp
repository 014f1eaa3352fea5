/*
 * Gathers the words of the documents a user marked into zero-ended lists of term ids.
 * CollectFeedbackTerms turns each document number into a page name, reads the page, lets
 * LexiconTerms split it into words, adds these to the run's term index and packs the ids. A
 * document that cannot be used is passed over, while a missing specification, store or lexicon
 * ends the collection with a code. g_cut holds, between calls, how many ids the last collection
 * left out.
 */
#include "search/feedback.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "search/databases.h"
#include "search/pagestore.h"
#include "search/query.h"
#include "search/searchlog.h"
#include "search/uspcstore.h"
#include "search/termmatrix.h"
#include "search/uspc.h"
#include "store/array.h"
#include "store/keyfile.h"

namespace vendrika {

namespace {

size_t g_cut = 0;

// The row starts zeroed and at least its last byte is not copied to, so the text stays NUL-ended.
void writetermsfound(tArray* tf, uint32_t id, const std::string& text) {
  if (!tf || id < 1 || id > ArrayRows(tf)) return;
  const uint32_t words = ArrayRowWords(tf);
  std::vector<uint32_t> row(std::max<uint32_t>(words, 1), 0);
  size_t n = std::min<size_t>(text.size(), std::min<size_t>(dbfmt::kTermsFoundRow, size_t(words) * 4) - 1);
  std::memcpy(row.data(), text.data(), n);
  arrayrwrow(tf, 0, row.data(), id);
}

}  // namespace

size_t FeedbackTermsCut() { return g_cut; }

int32_t LexiconTerms(QueryParseContext* ctx, std::string_view text, std::vector<std::string>& distinct,
                     std::vector<uint32_t>& numbers) {
  distinct.clear();
  numbers.clear();
  // This also refreshes ctx->exclude, so it must run before the list is fetched.
  if (int rc = LexiconOpen(ctx)) return rc;
  KeyTable* exclude = speckeys(ctx->exclude);
  std::unordered_map<std::string, uint32_t> seen;
  std::vector<std::string> words = DocumentWords(text);
  // The cut counts stop words too, and an excluded word behind it goes unnoticed.
  if (words.size() > kFeedbackDocWords) words.resize(kFeedbackDocWords);
  for (std::string& w : words) {
    for (char& c : w) c = char(std::tolower((unsigned char)c));
    if (exclude && exclude->find(w)) return QE_EXCLUDED;
    if (LexiconHasWord(ctx, w)) continue;
    // With no stop words, "red fox red" gives distinct {red, fox} and numbers {1, 2, 1}.
    auto [it, added] = seen.try_emplace(w, uint32_t(distinct.size() + 1));
    if (added) distinct.push_back(w);
    numbers.push_back(it->second);
  }
  return 0;
}

int CollectFeedbackTerms(QueryParseContext* ctx, std::vector<std::vector<int32_t>>& lists) {
  lists.clear();
  g_cut = 0;
  UserSpec spec = CurrentUserSpec();
  if (!spec) return FT_NOSPEC;
  KeyTable* docs = speckeys(UserSpecGetFeedbackDocNumbers(spec));
  if (!docs) return FT_NODOCS;
  tKeyFile* pages = SearchDbPageStore();
  if (!pages) return FT_NOPAGES;
  RankSession& r = CurrentRankSession();
  if (!r.terms) return TM_NOENGINE;
  std::vector<int32_t> current;
  std::vector<std::string> distinct;
  std::vector<uint32_t> numbers;
  std::string text;
  bool full = false;
  for (uint32_t e = 1; e <= docs->count() && !full; ++e) {
    int64_t n = 0;
    auto key = docs->key(e);
    if (!key) continue;
    // Only digits count. The bound stops n at 999999999, which still fits the int32_t casts below.
    for (char c : *key)
      if (c >= '0' && c <= '9' && n < 100000000) n = n * 10 + (c - '0');
    if (n < 1 || uint64_t(n) > keyfilecount(pages)) continue;
    uint32_t len = 0;
    const uint8_t* k = keyfileget(pages, uint32_t(n), &len);
    if (!k) continue;
    std::string url(reinterpret_cast<const char*>(k), len);
    int32_t size = IfsItemSize(pages, url.c_str());
    if (size <= 0 || SearchDbUrlsDeleted(int32_t(n)) != 0) continue;
    try {
      text.assign(size_t(size) + 1, '\0');
    } catch (const std::bad_alloc&) {
      return FT_BUFFER;
    }
    if (IfsItemRead(pages, url.c_str(), text.data(), size + 1) != 0) continue;
    int32_t rc = LexiconTerms(ctx, std::string_view(text.data(), size_t(size)), distinct, numbers);
    // One excluded word drops the whole document before any of its words reach the term index.
    if (rc == QE_EXCLUDED) continue;
    if (rc != 0) return rc;
    std::vector<int32_t> ids;
    for (const std::string& w : distinct) {
      uint32_t before = keyfilecount(r.terms);
      uint32_t id = keyfileput(r.terms, w.data(), int32_t(w.size()), nullptr);
      // An id above the old count is a new term; one already indexed keeps its row.
      if (id > before) writetermsfound(r.termsfound, id, w);
      ids.push_back(int32_t(id));
    }
    for (uint32_t v : numbers) {
      int32_t id = ids[v - 1];
      if (id == 0) continue;
      // A list is closed only when one more id arrives: 630 ids just fill five lists, and the
      // 631st is the first one cut.
      if (current.size() == kFeedbackListIds) {
        current.push_back(0);
        lists.push_back(std::move(current));
        current.clear();
        if (lists.size() == kFeedbackLists) {
          // Five full lists: keep them and say how much was left out.
          full = true;
          ++g_cut;
          continue;
        }
      }
      if (full)
        ++g_cut;
      else
        current.push_back(id);
    }
  }
  // The open list is closed even when empty, so a successful run yields at least {0}.
  if (!full) {
    current.push_back(0);
    lists.push_back(std::move(current));
  }
  if (g_cut) {
    char line[160];
    std::snprintf(line, sizeof line, "Relevance feedback kept %zu terms; %zu more did not fit the term lists",
                  kFeedbackListIds * kFeedbackLists, g_cut);
    searchlog(line);
  }
  return 0;
}

}  // namespace vendrika
