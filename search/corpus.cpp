#include "search/corpus.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "search/databases.h"
#include "search/pagestore.h"
#include "store/array.h"
#include "store/databank.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

namespace {

using Arrays = std::vector<std::pair<const char*, std::vector<uint32_t>>>;

tBank* newbank(const std::string& file, const std::vector<std::pair<const char*, uint32_t>>& dims,
               const Arrays& arrays) {
  uint32_t msg = 0;
  std::filesystem::remove(file);
  tBank* b = bankcreate(file.c_str(), &msg);
  if (!b) return nullptr;
  bool ok = true;
  for (auto& [n, size] : dims) ok = ok && BankAddDimension(b, n, size);
  for (auto& [n, sizes] : arrays) ok = ok && BankAddArray(b, n, sizes);
  if (!ok) {
    bankclose(b);
    return nullptr;
  }
  return b;
}

bool putrow(tBank* b, const char* name, uint32_t row, const std::string& bytes) {
  uint32_t status = 0;
  tArray* a = arrayopen(b->stream, name, &status);
  if (!a) return false;
  std::vector<uint32_t> words(std::max<uint32_t>(ArrayRowWords(a), 1), 0);
  std::memcpy(words.data(), bytes.data(), std::min(bytes.size(), words.size() * 4));
  bool ok = arrayrwrow(a, 0, words.data(), row) == 0;
  arrayfree(a);
  return ok;
}

std::string word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

int32_t CorpusWriteSearchDb(const std::string& name, const std::vector<CorpusPage>& pages, uint32_t engines,
                            uint32_t found) {
  const uint32_t U = std::max<uint32_t>(uint32_t(pages.size()), 1), E = std::max<uint32_t>(engines, 1);
  Arrays arrays = {{"urlsdeleted", {U}},
                   {"urltitle", {dbfmt::kTitleRead / 4, U}},
                   {"relevance", {U}},
                   {"status", {U}},
                   {"hits", {1, U, E}},
                   {"annotations", {dbfmt::kAnnotationsRow / 4, U}}};
  if (found > pages.size()) arrays.push_back({"pagesfound", {1}});
  tBank* b = newbank(DbFileName(name.c_str(), "dba"),
                     {{"url", U}, {"method", 5}, {"area", 1}, {"query", 5}, {"engines", E}, {"term", 1000}}, arrays);
  if (!b) return -1;
  bool ok = true;
  if (found > pages.size()) ok = putrow(b, "pagesfound", 1, word(found));
  for (uint32_t n = 1; n <= pages.size(); ++n) {
    const CorpusPage& p = pages[n - 1];
    ok = ok && putrow(b, "urltitle", n, p.title.substr(0, dbfmt::kTitleRead - 1));
    if (p.deleted) ok = ok && putrow(b, "urlsdeleted", n, word(1));
    // Every page was found by the first engine.
    uint32_t status = 0, one = 1;
    if (tArray* h = arrayopen(b->stream, "hits", &status)) {
      ok = ok && arrayrw(h, 0, &one, n, 1) == 0;
      arrayfree(h);
    }
  }
  if (bankclose(b) != 0 || !ok) return -1;
  std::string ifs = DbFileName(name.c_str(), "ifs");
  std::filesystem::remove(ifs);
  tStore* st = storecreate(ifs.c_str(), sharedlevel(), kStoreDirty);
  if (!st) return -1;
  tKeyFile* kf = indexcreate(st, dbfmt::kPages, dbfmt::kPageData);
  tKeyFile* terms = indexcreate(st, dbfmt::kTerms, 0);
  ok = kf && terms;
  for (const CorpusPage& p : pages)
    ok = ok && IfsItemAdd(kf, p.url.c_str(), p.html.data(), uint32_t(p.html.size())) == 0;
  if (terms) keyfileclose(terms);
  if (kf) keyfileclose(kf);
  return storeclose(st) == 0 && ok ? 0 : -1;
}

int32_t CorpusWriteResultDb(const std::string& name, const ResultShape& s) {
  const uint32_t U = s.U, Q = s.Q, A = s.A, T = s.T, E = s.E;
  Arrays arrays = {{"urlname", {(dbfmt::kUrlNameMax + 2) / 4, U}},
                   {"urltitle", {dbfmt::kTitleRead / 4, U}},
                   {"annotation", {dbfmt::kAnnotationsRow / 4, U}},
                   {"hits", {1, U, E}},
                   {"termsfound", {dbfmt::kTermsFoundRow / 4, T}},
                   {"count", {A, T, U}},
                   {"finalscore", {U}},
                   {"mebirmethod", {Q, U}},
                   {"ebirmethod", {Q, U}},
                   {"booleanmethod", {Q, U}},
                   {"fuzzymethod", {Q, U}},
                   {"vsmmethod", {Q, U}},
                   {"totalcount", {A, T, 1}},
                   {"links", {U}},
                   {"termweight", {A, T, 1}},
                   {"postings", {A, T, 1}},
                   {"doccount", {1}},
                   {"termcount", {1}},
                   {"relevance", {U}},
                   {"status", {U}},
                   {"urlsdeleted", {U}},
                   {"avgqone", {U}},
                   {"avgqtwo", {U}},
                   {"reldocnums", {U}}};
  if (s.links) arrays.push_back({"linksdbflag", {1}});
  tBank* b = newbank(DbFileName(name.c_str(), "dba"),
                     {{"url", U}, {"method", s.M}, {"query", Q}, {"area", A}, {"level", s.L}, {"term", T},
                      {"engines", E}},
                     arrays);
  if (!b) return -1;
  return bankclose(b) == 0 ? 0 : -1;
}

int32_t CorpusWriteLinkTemplate(uint32_t capacity, const std::string& path) {
  tBank* b = newbank(path, {{"url", capacity}},
                     {{"urlname", {(dbfmt::kLinkTextMax + 2) / 4, capacity}}, {"urlcount", {capacity}}});
  if (!b) return -1;
  return bankclose(b) == 0 ? 0 : -1;
}

std::vector<CorpusPage> CorpusReadFolder(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> urls;
  std::ifstream index(fs::path(dir) / "urls.txt");
  for (std::string file, url; index >> file >> url;) urls[file] = url;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".htm" || ext == ".html")) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<CorpusPage> pages;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    CorpusPage p;
    p.html = ss.str();
    std::string name = f.filename().string();
    p.url = urls.count(name) ? urls[name] : "http://corpus.test/" + name;
    std::string lower = p.html;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower((unsigned char)c)); });
    size_t a = lower.find("<title>"), z = lower.find("</title>");
    if (a != std::string::npos && z != std::string::npos && z > a) p.title = p.html.substr(a + 7, z - a - 7);
    pages.push_back(std::move(p));
  }
  return pages;
}

}  // namespace vendrika
