// Search databases and the templates a ranking run needs, written from
// pages in memory: for the corpus tool, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vendrika {

struct CorpusPage {
  std::string url, title, html;
  bool deleted = false;
};

// Writes <name>.dba (dimensions url, method, area, query, engines, term and
// the per-URL arrays) and <name>.ifs (the pages keyed by URL). A search
// that found more pages than it kept gives their number as found: it goes
// to the array pagesfound, where the ranking reports it. 0, or -1.
int32_t CorpusWriteSearchDb(const std::string& name, const std::vector<CorpusPage>& pages, uint32_t engines = 2,
                            uint32_t found = 0);

struct ResultShape {
  uint32_t U = 100, M = 5, Q = 5, A = 1, L = 1, T = 1000, E = 2;
  bool links = false;  // adds linksdbflag, which turns the link database on
};
// Writes the empty result database <name>.dba a ranking run fills. 0, or -1.
int32_t CorpusWriteResultDb(const std::string& name, const ResultShape& shape);
// Writes the link database template (VendrikaLink.idb in the working folder
// unless a path is given). 0, or -1.
int32_t CorpusWriteLinkTemplate(uint32_t capacity, const std::string& path = "VendrikaLink.idb");

// The pages of a folder (.htm and .html files, in name order); the URL of a
// file is its line in the folder's "urls.txt" ("file URL"), else
// "http://corpus.test/<file>". The title is the text of its title element.
std::vector<CorpusPage> CorpusReadFolder(const std::string& dir);

}  // namespace vendrika
