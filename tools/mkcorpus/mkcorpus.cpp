// mkcorpus: builds a search database from a folder of HTML pages.
//
//   mkcorpus PAGES_DIR NAME          NAME.dba and NAME.ifs from the pages
//   mkcorpus --result NAME [U T Q]   an empty result database NAME.dba
//   mkcorpus --links CAPACITY        the link database template VendrikaLink.idb
//   mkcorpus --lexicon LIST [OUT]    the stop-word lexicon (lexicon.ifs) from a word list
//
// The URL of a page is its line in PAGES_DIR/urls.txt ("file URL"), else
// http://corpus.test/<file>.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "search/corpus.h"
#include "tools/mkcorpus/lexicon.h"

using namespace vendrika;

namespace {
int usage() {
  std::fprintf(stderr,
               "usage: mkcorpus PAGES_DIR NAME\n"
               "       mkcorpus --result NAME [URLS TERMS QUERIES]\n"
               "       mkcorpus --links CAPACITY\n"
               "       mkcorpus --lexicon LIST [OUT]\n");
  return 2;
}

bool number(const char* s, uint32_t* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 10);
  if (!*s || *end || v < 1 || v > 1000000) return false;
  *out = uint32_t(v);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--lexicon") == 0) return LexiconMain(argv[2], argc == 4 ? argv[3] : nullptr);
  if (argc >= 3 && std::strcmp(argv[1], "--result") == 0) {
    ResultShape shape;
    if (argc != 3 && argc != 6) return usage();
    if (argc == 6 && (!number(argv[3], &shape.U) || !number(argv[4], &shape.T) || !number(argv[5], &shape.Q)))
      return usage();
    shape.links = true;
    if (CorpusWriteResultDb(argv[2], shape) != 0) {
      std::fprintf(stderr, "mkcorpus: cannot write the result database %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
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
  std::vector<CorpusPage> pages = CorpusReadFolder(argv[1]);
  if (pages.empty()) {
    std::fprintf(stderr, "mkcorpus: no pages in %s\n", argv[1]);
    return 1;
  }
  if (CorpusWriteSearchDb(argv[2], pages) != 0) {
    std::fprintf(stderr, "mkcorpus: cannot write the search database %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu pages\n", pages.size());
  return 0;
}
