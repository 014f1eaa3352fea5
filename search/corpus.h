// Search databases and the templates a ranking run needs: for the corpus
// tool, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vendrika {

struct CorpusPage {
  std::string url, title, html;
  bool deleted = false;
};

// Writes a search database page by page, so that memory stays flat however
// many pages it takes: <name>.dba (dimensions url, method, area, query,
// engines, term and the per-URL arrays, url of the capacity given) and
// <name>.ifs (the pages keyed by URL). The new files are written beside the
// old ones (<file>.new) and renamed over them only when both are complete,
// so a write that stops half-way leaves the old database as it was.
class CorpusWriter {
 public:
  CorpusWriter();
  ~CorpusWriter();  // a write not finished is abandoned: its new files go
  CorpusWriter(const CorpusWriter&) = delete;
  CorpusWriter& operator=(const CorpusWriter&) = delete;

  // A search that found more pages than it kept gives their number as
  // found: it goes to the array pagesfound, where the ranking reports it.
  bool open(const std::string& name, uint32_t capacity, uint32_t engines = 2, uint32_t found = 0);
  // 0 stored; 1 refused (*why says why: no URL, a URL a page store cannot
  // key, a URL stored already, the capacity reached); -1 a write failed.
  int32_t add(const CorpusPage& page, std::string* why = nullptr);
  uint32_t count() const;
  // Completes both new files (they stay beside the old ones); 0, or -1.
  int32_t close();
  // Renames the completed files over the old ones; 0, or -1.
  int32_t commit();
  int32_t finish() { return close() == 0 ? commit() : -1; }

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The whole database from pages in memory. 0, or -1.
int32_t CorpusWriteSearchDb(const std::string& name, const std::vector<CorpusPage>& pages, uint32_t engines = 2,
                            uint32_t found = 0);

struct ResultShape {
  uint32_t U = 100, M = 5, Q = 5, A = 1, L = 1, T = 1000, E = 2;
  bool links = false;  // adds linksdbflag, which turns the link database on
  // Store flags of the file (0 compressed, 2 plain); -1 takes the
  // application's choice, kResultDbStoreFlags. For measuring both.
  int32_t storeflags = -1;
};
// The words a result database of the shape takes. A bank variable must lie
// within its file's first kUnitWords words, so a shape beyond that cannot
// be written.
uint64_t ResultDbWords(const ResultShape& shape);
bool ResultShapeFits(const ResultShape& shape);
// Writes the empty result database <name>.dba a ranking run fills. 0, or
// -1 (also for a shape that does not fit).
int32_t CorpusWriteResultDb(const std::string& name, const ResultShape& shape);
// Writes the link database template (VendrikaLink.idb in the working folder
// unless a path is given). 0, or -1.
int32_t CorpusWriteLinkTemplate(uint32_t capacity, const std::string& path = "VendrikaLink.idb");

// The pages of a folder tree: .htm, .html and gzip-compressed .htm.gz and
// .html.gz files, in name order, down to maxdepth folders; links are
// followed only to files inside the tree. The URL of a file is its line in
// the tree's "urls.txt" ("path URL", the path relative to the tree), else
// "http://corpus.test/" and the relative path, percent-encoded. The title
// is the text of the title element, readable (see webtext.h).
struct CorpusFile {
  std::string path;  // to open
  std::string name;  // relative to the tree, '/' between folders
};
struct CorpusScan {
  std::vector<CorpusFile> files;
  std::map<std::string, uint32_t> skipped;  // reason -> files
  std::vector<std::string> problems;        // "name: reason", for files that should have been pages
  std::map<std::string, std::string> urls;  // from urls.txt
};
constexpr int kCorpusMaxDepth = 32;
CorpusScan CorpusScanFolder(const std::string& dir, int maxdepth = kCorpusMaxDepth);
// Reads one page of a scan; false with *why when it cannot be read.
bool CorpusReadPage(const CorpusScan& scan, const CorpusFile& file, CorpusPage* page, std::string* why);
// "http://corpus.test/" and the path with every byte but letters, digits,
// "-._~/" percent-encoded.
std::string CorpusUrl(const std::string& relative);
// Every page of a folder tree in memory (pages that cannot be read are left
// out; use a scan to hear of them).
std::vector<CorpusPage> CorpusReadFolder(const std::string& dir);

}  // namespace vendrika
