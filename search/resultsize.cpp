/*
 * Sizes a result database to fit one search, creates it, and later lists its best pages on a
 * results page. Sizing runs the ranking's own word splitter over the stored pages, so the term
 * rows match the words a ranking run will meet. Preparing must come before the ranking run, and
 * listing after it, since listing reads the final scores that the run leaves in the database.
 */
#include "search/resultsize.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "search/databases.h"
#include "search/pagestore.h"
#include "search/query.h"
#include "search/ranking.h"
#include "search/resultspage.h"
#include "search/searchlog.h"
#include "search/uspc.h"
#include "search/uspcstore.h"
#include "store/array.h"
#include "store/databank.h"
#include "store/keyfile.h"

namespace vendrika {

int32_t ResultDbShape(const char* search, const char* result, ResultShape* shape) {
  if (!search || !result || !shape) return 1025;
  // The specification is read and released before the search database opens, so a failure here has
  // no database to close.
  UserSpec spec = LoadUserSpecifications(DbFileName(result, "spc").c_str());
  if (!spec) return 1026;
  uint32_t queries = 0, weighted = 0;
  if (ItemList* q = speclist(UserSpecGetUserQueryStrings(spec)))
    for (const std::string& text : q->all()) queries += text.empty() ? 0 : 1;
  if (KeyTable* w = speckeys(UserSpecGetWeightedTerms(spec))) weighted = w->count();
  UserSpecDestroy(spec);
  if (SearchDbOpen(search) != 0) return 1032;
  tKeyFile* store = SearchDbPageStore();
  if (!store) {
    SearchDbClose();
    return -1;
  }
  // Every distinct word the ranking can meet, as it splits the pages.
  std::unordered_set<std::string> words;
  std::string text, url;
  int32_t rc = 0;
  const uint32_t pages = keyfilecount(store);
  for (uint32_t n = 1; n <= pages && rc == 0; ++n) {
    uint32_t keylen = 0;
    const uint8_t* k = keyfileget(store, n, &keylen);
    if (!k) break;
    url.assign(reinterpret_cast<const char*>(k), keylen);
    const int32_t size = IfsItemSize(store, url.c_str());
    // An empty or unreadable page adds no words, but it still counts in `pages` and so keeps its
    // URL row.
    if (size <= 0) continue;
    text.resize(size_t(size) + 1);
    if (IfsItemRead(store, url.c_str(), text.data(), size + 1) != 0) continue;  // the ranking reports it
    int32_t links = 0;
    RankWords(text.data(), size, &links, [&](std::string_view w) {
      if (!words.count(std::string(w))) words.emplace(w);
      return true;
    });
  }
  // The engine count belongs to the open search database, so it is read before the close.
  const int32_t engines = SearchDbEngineCount();
  SearchDbClose();
  // The shape is built in a local and copied out at the end, which leaves the caller's shape
  // untouched on every failure.
  ResultShape s;
  s.U = std::max<uint32_t>(pages, 1);
  s.Q = std::max<uint32_t>(queries, 5);
  s.E = uint32_t(std::max(engines, 1));
  // A query can bring each of its terms, and a phrase or proximity term
  // for each pair of them.
  const uint64_t want = words.size() + uint64_t(s.Q) * 2 * kMaxTerms + weighted + 1;
  // The cell limit is divided by the words each term takes over all pages, with a floor of 1000
  // terms. If U x A is 4096, 33554432 / 4096 allows 8192 terms; if it is 100000, the quotient 335
  // is raised to 1000.
  const uint64_t most = std::max<uint64_t>(kResultCellsMax / (uint64_t(s.U) * s.A), 1000);
  s.T = uint32_t(std::min(want, most));
  if (want > most)
    searchlog("The result database " + std::string(result) + " holds " + std::to_string(s.T) + " terms for " +
              std::to_string(s.U) + " pages, fewer than the " + std::to_string(want) +
              " its pages and queries could bring: the ranking reports the words it leaves out.");
  s.links = true;
  *shape = s;
  return 0;
}

int32_t ResultDbPrepare(const char* search, const char* result) {
  ResultShape shape;
  // A failed shape returns before anything is written, so an existing result database stays as it
  // was.
  if (int32_t rc = ResultDbShape(search, result, &shape)) return rc;
  if (CorpusWriteResultDb(result, shape) != 0) {
    searchlog("The result database " + std::string(result) + " cannot be written.");
    return 1069;
  }
  return 0;
}

int32_t ResultsAddBest(const char* result, uint32_t index, int32_t count) {
  if (!result) return -1;
  uint32_t msg = 0, st = 0;
  tBank* b = bankopen(DbFileName(result, "dba").c_str(), 1, &msg);
  if (!b) return -1;
  tArray* name = arrayopen(b->stream, "urlname", &st);
  tArray* title = arrayopen(b->stream, "urltitle", &st);
  tArray* score = arrayopen(b->stream, "finalscore", &st);
  tArray* docs = arrayopen(b->stream, "doccount", &st);
  // Rows count from 1. A row out of range or one that fails to read comes back as zeros, and the
  // buffer has at least one word, so callers can take element 0.
  auto row = [](tArray* a, uint32_t r) {
    std::vector<uint32_t> out(std::max<uint32_t>(ArrayRowWords(a), 1), 0);
    if (!a || r < 1 || r > ArrayRows(a) || arrayrwrow(a, 1, out.data(), r) != 0) std::fill(out.begin(), out.end(), 0);
    return out;
  };
  // The text ends at the first zero byte, or fills the whole row if there is none. A missing array
  // gives an empty string, so `urltitle` is optional.
  auto text = [&](tArray* a, uint32_t r) {
    std::vector<uint32_t> w = a ? row(a, r) : std::vector<uint32_t>{};
    std::string s(reinterpret_cast<const char*>(w.data()), w.size() * 4);
    return s.substr(0, s.find('\0'));
  };
  int32_t added = -1;
  if (name && score && docs) {
    const uint32_t D = std::min(row(docs, 1)[0], ArrayRows(score));
    std::vector<std::pair<int32_t, uint32_t>> hits;  // score, row
    for (uint32_t d = 1; d <= D; ++d)
      if (int32_t s = int32_t(row(score, d)[0]); s > 0) hits.emplace_back(s, d);
    // Hits were gathered in row order, and the stable sort keeps that order among ties: scores 40,
    // 70, 40 in rows 1 to 3 list as rows 2, 1, 3.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    added = 0;
    for (const auto& [s, d] : hits) {
      // Only listed pages count towards the limit, so a page that is refused gives its place to
      // the next best.
      if (added >= count) break;
      const std::string url = text(name, d);
      std::string t = text(title, d);
      if (t.empty()) t = url;  // a page without a title is still a hit
      // 2: listed without a summary (the item logs it); 1: not listed.
      const int32_t listed = ResultsPageItem(url.c_str(), t.c_str(), index, s);
      if (listed == 0 || listed == 2) ++added;
      else searchlog("The page " + url + " could not be put on the results page.");
    }
  }
  // The arrays were opened on the bank's stream, so they are released before the bank closes.
  for (tArray* a : {name, title, score, docs}) arrayfree(a);
  bankclose(b);
  return added;
}

}  // namespace vendrika
