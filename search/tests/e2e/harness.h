// What the application program does for one search, without the
// interpreter: rank the search database into a result database, score it,
// sort the documents by final score and write the results page.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "search/corpus.h"
#include "search/databases.h"
#include "search/ranking.h"
#include "search/resultspage.h"
#include "search/scoring.h"
#include "search/uspc.h"
#include "store/array.h"
#include "store/databank.h"

namespace vendrika::e2e {

struct Hit {
  std::string url, title;
  int32_t score = 0;
};

struct Search {
  std::vector<std::string> queries;
  int method = 1;
  ResultShape shape;
};

inline std::string rowtext(const std::vector<uint32_t>& row) {
  std::string s(reinterpret_cast<const char*>(row.data()), row.size() * 4);
  return s.substr(0, s.find('\0'));
}

// The documents of result database name.dba, best final score first (ties
// in document order).
inline std::vector<Hit> RankedHits(const std::string& name) {
  uint32_t msg = 0, status = 0;
  std::vector<Hit> hits;
  tBank* b = bankopen((name + ".dba").c_str(), 1, &msg);
  if (!b) return hits;
  auto row = [&](const char* array, uint32_t n) {
    std::vector<uint32_t> out;
    if (tArray* a = arrayopen(b->stream, array, &status)) {
      out.resize(ArrayRowWords(a));
      if (arrayrwrow(a, 1, out.data(), n) != 0) out.clear();
      arrayfree(a);
    }
    return out;
  };
  std::vector<uint32_t> dc = row("doccount", 1);
  uint32_t D = dc.empty() ? 0 : dc[0];
  for (uint32_t d = 1; d <= D; ++d) {
    std::vector<uint32_t> score = row("finalscore", d);
    hits.push_back({rowtext(row("urlname", d)), rowtext(row("urltitle", d)), score.empty() ? 0 : int32_t(score[0])});
  }
  bankclose(b);
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.score > y.score; });
  return hits;
}

// Runs one search over search database `pages` in the working folder: the
// specification res.spc, the result database res.dba, the page results.htm.
// Answers the ranked hits; *rc receives the first failing code.
inline std::vector<Hit> RunSearch(const std::string& pages, const Search& s, int32_t* rc) {
  std::string spec;
  for (const std::string& h : UserSpecSectionHeaders()) {
    spec += h + "\n";
    if (h == "[User Query Strings]")
      for (const std::string& q : s.queries) spec += q + "\n";
    if (h == "[Application Values]")
      spec += "MethodSelection|" + std::to_string(s.method) + "\nURLByteThreshold|1000000\nURLCountThreshold|100\n";
    if (h == "[Application Strings]") spec += "DatabaseName|res.dba\n";
    spec += "END\n\n";
  }
  FILE* f = std::fopen("res.spc", "wb");
  std::fwrite(spec.data(), 1, spec.size(), f);
  std::fclose(f);
  if (FILE* e = std::fopen("engine.une", "ab")) std::fclose(e);  // the specification loader wants one
  *rc = CorpusWriteResultDb("res", s.shape);
  if (*rc == 0) *rc = RankSearchResults(pages.c_str(), "res");
  if (*rc != 0) return {};
  UserSpec u = LoadUserSpecifications("res.spc");
  *rc = u ? ComputeScores() : 1026;
  std::vector<Hit> hits = RankedHits("res");
  if (u) UserSpecDestroy(u);
  if (*rc != 0) return hits;
  uint32_t index = ResultsPageBegin("results.htm", "res");
  if (!index) {
    *rc = -1;
    return hits;
  }
  for (Hit& h : hits) ResultsPageItem(h.url.c_str(), h.title.empty() ? h.url.c_str() : h.title.c_str(), index, h.score);
  *rc = ResultsPageEnd(index, "");
  return hits;
}

}  // namespace vendrika::e2e
