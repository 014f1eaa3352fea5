// mkcorpus: builds a search database from a folder tree of HTML pages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/fileunit.h"
#include "search/corpus.h"
#include "tools/mkcorpus/lexicon.h"

using namespace vendrika;

namespace {

const char kHelp[] =
    "usage: mkcorpus PAGES_DIR NAME          NAME.dba and NAME.ifs from the pages of a folder tree\n"
    "       mkcorpus --result NAME [URLS TERMS QUERIES]\n"
    "                                        an empty result database NAME.dba\n"
    "       mkcorpus --links CAPACITY        the link database template VendrikaLink.idb\n"
    "       mkcorpus --lexicon LIST [OUT]    the stop-word lexicon (default lexicon.ifs) from a\n"
    "                                        word list, one word a line\n"
    "       mkcorpus --help                  this text\n"
    "\n"
    "Pages are the .htm, .html, .htm.gz and .html.gz files of PAGES_DIR and its\n"
    "folders (at most 32 levels deep; links are followed only to files inside the\n"
    "tree). The URL of a page is its line in PAGES_DIR/urls.txt (\"path URL\", the\n"
    "path relative to PAGES_DIR), else http://corpus.test/ and its path,\n"
    "percent-encoded. Its title is the text of its title element. The new files\n"
    "are written beside the old database and replace it only when complete.\n"
    "mkcorpus says how many files it took and how many it skipped, and why.\n"
    "\n"
    "A result database holds URLS pages (default 100), TERMS terms (1000) and\n"
    "QUERIES queries (5); its arrays must lie within the first 268435456 words of\n"
    "the file, since the program reaches them through packed references.\n"
    "\n"
    "Exit status: 0 done; 1 a failure or a page that could not be read; 2 a\n"
    "usage error.\n";

int usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

bool number(const char* s, uint32_t* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 10);
  if (!*s || *end || v < 1 || v > 1000000) return false;
  *out = uint32_t(v);
  return true;
}

int result(int argc, char** argv) {
  ResultShape shape;
  if (argc != 3 && argc != 6) return usage();
  if (argc == 6 && (!number(argv[3], &shape.U) || !number(argv[4], &shape.T) || !number(argv[5], &shape.Q)))
    return usage();
  shape.links = true;
  if (!ResultShapeFits(shape)) {
    std::fprintf(stderr,
                 "mkcorpus: a result database of %u URLs, %u terms and %u queries takes %llu words; its arrays\n"
                 "must lie within the first %lld words of the file. Give fewer URLs or terms.\n",
                 shape.U, shape.T, shape.Q, (unsigned long long)ResultDbWords(shape), (long long)kUnitWords);
    return 1;
  }
  if (CorpusWriteResultDb(argv[2], shape) != 0) {
    std::fprintf(stderr, "mkcorpus: cannot write the result database %s\n", argv[2]);
    return 1;
  }
  return 0;
}

int pages(const char* dir, const char* name) {
  CorpusScan scan = CorpusScanFolder(dir);
  bool failed = false;
  for (const std::string& p : scan.problems) std::fprintf(stderr, "mkcorpus: %s\n", p.c_str());
  CorpusWriter writer;
  uint32_t skipped = 0;
  if (!scan.files.empty()) {
    if (!writer.open(name, uint32_t(scan.files.size()))) {
      std::fprintf(stderr, "mkcorpus: cannot write the search database %s\n", name);
      return 1;
    }
    for (const CorpusFile& f : scan.files) {
      CorpusPage page;
      std::string why;
      if (!CorpusReadPage(scan, f, &page, &why)) {
        std::fprintf(stderr, "mkcorpus: %s: %s, not taken\n", f.name.c_str(), why.c_str());
        ++scan.skipped["could not be read"];
        failed = true;
        continue;
      }
      int32_t rc = writer.add(page, &why);
      if (rc < 0) {
        std::fprintf(stderr, "mkcorpus: cannot write the search database %s\n", name);
        return 1;
      }
      if (rc > 0) {
        std::fprintf(stderr, "mkcorpus: %s: not taken, %s (%s)\n", f.name.c_str(), why.c_str(), page.url.c_str());
        ++scan.skipped["refused by the database"];
      }
    }
  }
  for (const auto& [why, n] : scan.skipped) skipped += n;
  std::printf("%u pages taken, %u files skipped\n", writer.count(), skipped);
  for (const auto& [why, n] : scan.skipped) std::printf("  %u %s\n", n, why.c_str());
  if (writer.count() == 0) {
    std::fprintf(stderr, "mkcorpus: no pages in %s\n", dir);
    return 1;
  }
  if (writer.finish() != 0) {
    std::fprintf(stderr, "mkcorpus: cannot write the search database %s\n", name);
    return 1;
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--lexicon") == 0)
    return LexiconMain(argv[2], argc == 4 ? argv[3] : nullptr);
  if (argc >= 3 && std::strcmp(argv[1], "--result") == 0) return result(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--links") == 0) {
    uint32_t capacity = 0;
    if (!number(argv[2], &capacity)) return usage();
    if (CorpusWriteLinkTemplate(capacity) != 0) {
      std::fprintf(stderr, "mkcorpus: cannot write VendrikaLink.idb\n");
      return 1;
    }
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-') return usage();
  return pages(argv[1], argv[2]);
}
