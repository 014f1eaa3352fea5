// Stand-in for the search program, for tests and the offline demo. It
// records the arguments it was started with in "harvlin.args" in its working
// directory, one per line. Given the text "wait" it then waits until it is
// stopped. Given a user specification, it "searches" the pages of the folder
// "pages" (or "demo/pages") beside that file: every page that holds a word
// of the specification's queries goes into the search database that the
// specification's "DatabaseName" names, at most number pages (0: all).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/textcase.h"
#include "runtime/errsys.h"
#include "search/corpus.h"
#include "search/databases.h"
#include "search/query.h"
#include "search/searchlog.h"
#include "search/settings.h"
#include "search/uspcstore.h"
#include "search/uspc.h"

using namespace vendrika;

namespace {

int search(const char* specpath, int limit) {
  UserSpec spec = LoadUserSpecifications(specpath);
  if (!spec) return 2;
  char name[260] = "";
  if (GetDatabaseName(name, sizeof name) != 0 || !*name) return 3;
  std::set<std::string> words;
  if (ItemList* q = speclist(UserSpecGetUserQueryStrings(spec)))
    for (const std::string& text : q->all())
      for (const std::string& w : DocumentWords(text))
        if (w.size() >= 3) words.insert(lower(w.back() == '*' ? w.substr(0, w.size() - 1) : w));
  namespace fs = std::filesystem;
  fs::path base = fs::path(specpath).parent_path();
  fs::path dir = fs::is_directory(base / "pages") ? base / "pages" : base / "demo" / "pages";
  std::vector<CorpusPage> found;
  uint32_t hits = 0;  // every page found, kept or not
  for (const CorpusPage& p : CorpusReadFolder(dir.string())) {
    // A URL the page store cannot key would fail the whole database:
    // that page alone is left out, and said so.
    if (p.url.size() > dbfmt::kUrlMax) {
      std::string why = "The search program left out a page whose URL is longer than " +
                        std::to_string(dbfmt::kUrlMax) + " characters: " + p.url.substr(0, 60) + "...";
      searchlog(why);
      std::fprintf(stderr, "harvlin: %s\n", why.c_str());
      continue;
    }
    std::string text = lower(p.html);
    bool hit = std::any_of(words.begin(), words.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; });
    hits += hit ? 1 : 0;
    if (hit && (limit <= 0 || int(found.size()) < limit)) found.push_back(p);
  }
  // The limit keeps the first pages found; how many more there were goes
  // to the search log and, through the search database, to the ranking.
  if (hits > found.size())
    searchlog("The search stopped at " + std::to_string(found.size()) + " pages (MaxPages " + std::to_string(limit) +
                  "): " + std::to_string(hits) + " pages were found.",
              "General");
  int rc = CorpusWriteSearchDb(name, found, 2, hits) == 0 ? 0 : 4;
  UserSpecDestroy(spec);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::FILE* f = std::fopen("harvlin.args", "w");
  if (!f) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  if (argc > 1 && std::strcmp(argv[1], "wait") == 0)
    for (;;) pause();
  if (argc > 1 && std::filesystem::path(argv[1]).extension() == ".spc") {
    errlogon();  // what it leaves out goes to its log, Errata.log
    return search(argv[1], argc > 2 ? std::atoi(argv[2]) : 0);
  }
  return 0;
}
