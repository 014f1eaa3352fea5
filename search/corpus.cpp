/*
 * Writes search databases, empty result databases and link templates as bank files, and reads
 * folders of HTML pages to fill the first kind. CorpusWriter must be driven in the order open,
 * add, close, commit: rows and pages go to files ending in ".new", which commit syncs and renames
 * over the old ones. The other banks are created in place and closed at once. On the reading side
 * a scan lists files and their URLs, and CorpusReadPage turns one listed file into a page that add
 * can take.
 */
#include "search/corpus.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/fileunit.h"
#include "search/databases.h"
#include "search/pagestore.h"
#include "search/webtext.h"
#include "store/array.h"
#include "store/databank.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

namespace fs = std::filesystem;

namespace {

using Arrays = std::vector<std::pair<const char*, std::vector<uint32_t>>>;
using Dims = std::vector<std::pair<const char*, uint32_t>>;

// The caller gets a complete bank or null: an old file of the name is removed first, and a bank
// that lacks one of its dimensions or arrays is closed and deleted again.
tBank* newbank(const std::string& file, const Dims& dims, const Arrays& arrays, uint32_t storeflags = 0) {
  uint32_t msg = 0;
  std::error_code ec;
  fs::remove(file, ec);
  tBank* b = bankcreate(file.c_str(), &msg, storeflags);
  if (!b) return nullptr;
  bool ok = true;
  // After the first failure ok keeps the remaining calls from running.
  for (auto& [n, size] : dims) ok = ok && BankAddDimension(b, n, size);
  for (auto& [n, sizes] : arrays) ok = ok && BankAddArray(b, n, sizes);
  if (!ok) {
    bankclose(b);
    fs::remove(file, ec);
    return nullptr;
  }
  return b;
}

tArray* openarray(tBank* b, const char* name) {
  uint32_t status = 0;
  return arrayopen(b->stream, name, &status);
}

// Writes one whole row, cut to the row's width or filled up with zero bytes: 3 bytes in a row of 2
// words leave 5 zero bytes behind them. A null array gives false, so the result of openarray can
// be passed on unchecked.
bool putrow(tArray* a, uint32_t row, const std::string& bytes) {
  if (!a) return false;
  std::vector<uint32_t> words(std::max<uint32_t>(ArrayRowWords(a), 1), 0);
  std::memcpy(words.data(), bytes.data(), std::min(bytes.size(), words.size() * 4));
  return arrayrwrow(a, 0, words.data(), row) == 0;
}

// The value's 4 bytes in the machine's own order, which putrow copies back into a word unchanged.
std::string word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

// ---------------------------------------------------------------- the search database

struct CorpusWriter::State {
  std::string dba, ifs;  // the database's files; the new ones are these with ".new"
  tBank* bank = nullptr;
  tArray *title = nullptr, *deleted = nullptr, *hits = nullptr;
  tStore* store = nullptr;
  tKeyFile *pages = nullptr, *terms = nullptr;
  // Handed to every page append of this writer, so it has to live as long as the open store.
  IfsTail tail;
  // keymax is the longest URL add accepts: the smaller of the store's key limit and kUrlMax.
  uint32_t capacity = 0, count = 0, keymax = 0;
  // ok turns false at the first failed write and stays so, which blocks later adds and the commit.
  bool ok = true, closed = false, committed = false;

  // Closes from the inside out: arrays before their bank, key files before their store. Every
  // pointer becomes null, so a second call, as from the destructor after close, closes nothing and
  // only reports ok again.
  int32_t closeall() {
    for (tArray** a : {&title, &deleted, &hits}) {
      if (*a) arrayfree(*a);
      *a = nullptr;
    }
    if (bank && bankclose(bank) != 0) ok = false;
    bank = nullptr;
    if (terms) keyfileclose(terms);
    if (pages) keyfileclose(pages);
    terms = pages = nullptr;
    if (store && storeclose(store) != 0) ok = false;
    store = nullptr;
    return ok ? 0 : -1;
  }
};

CorpusWriter::CorpusWriter() = default;

// The files are closed before they are removed. Removal takes an error code, because a file that
// is not there must not make a destructor throw.
CorpusWriter::~CorpusWriter() {
  if (!s_) return;
  s_->closeall();
  if (!s_->committed) {
    std::error_code ec;
    fs::remove(s_->dba + ".new", ec);
    fs::remove(s_->ifs + ".new", ec);
  }
}

bool CorpusWriter::open(const std::string& name, uint32_t capacity, uint32_t engines, uint32_t found) {
  // A writer serves one database: even a failed open leaves its state behind, so a second open is
  // refused.
  if (s_) return false;
  s_ = std::make_unique<State>();
  State& s = *s_;
  s.dba = DbFileName(name.c_str(), "dba");
  s.ifs = DbFileName(name.c_str(), "ifs");
  s.capacity = capacity;
  if (s.dba.empty() || s.ifs.empty()) return s.ok = false;
  // Sizes of at least 1 let a capacity of 0 still give a valid bank; add then refuses every page
  // as full, since s.capacity itself stays 0.
  const uint32_t U = std::max<uint32_t>(capacity, 1), E = std::max<uint32_t>(engines, 1);
  // Sizes count words, so the row widths given in bytes are divided by 4.
  Arrays arrays = {{"urlsdeleted", {U}},
                   {"urltitle", {dbfmt::kTitleRead / 4, U}},
                   {"relevance", {U}},
                   {"status", {U}},
                   {"hits", {1, U, E}},
                   {"annotations", {dbfmt::kAnnotationsRow / 4, U}}};
  // A search that found more pages than it kept says how many, for the
  // ranking's report.
  if (found > capacity) arrays.push_back({"pagesfound", {1}});
  s.bank = newbank(s.dba + ".new",
                   {{"url", U}, {"method", 5}, {"area", 1}, {"query", 5}, {"engines", E}, {"term", 1000}}, arrays);
  if (!s.bank) return s.ok = false;
  // With a capacity of 100, found 250 is stored, while found 100 needs no array. Rows count from
  // 1, so the single value goes to row 1.
  if (found > capacity) {
    tArray* f = openarray(s.bank, "pagesfound");
    const bool put = putrow(f, 1, word(found));
    // Freed before the result is looked at, so that the failing way out does not leave it open.
    if (f) arrayfree(f);
    if (!put) return s.ok = false;
  }
  s.title = openarray(s.bank, "urltitle");
  s.deleted = openarray(s.bank, "urlsdeleted");
  s.hits = openarray(s.bank, "hits");
  std::error_code ec;
  fs::remove(s.ifs + ".new", ec);
  s.store = storecreate((s.ifs + ".new").c_str(), sharedlevel(), kStoreDirty);
  // Without a store both key files stay null, and the last line of open turns that into a failure.
  if (s.store) {
    s.pages = indexcreate(s.store, dbfmt::kPages, dbfmt::kPageData);
    // The term index is only created here; add puts nothing into it.
    s.terms = indexcreate(s.store, dbfmt::kTerms, 0);
    s.keymax = std::min<uint32_t>(indexmaxkey(s.store, dbfmt::kPageData), dbfmt::kUrlMax);
  }
  return s.ok = s.title && s.deleted && s.hits && s.pages && s.terms;
}

// Every refusal comes before the first write, so a page refused with 1 changes nothing and the
// next one can be added. A failed write clears ok, and from then on each call gives -1.
int32_t CorpusWriter::add(const CorpusPage& p, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return 1;
  };
  if (!s_ || !s_->ok || s_->closed) return -1;
  State& s = *s_;
  if (p.url.empty()) return refuse("it has no URL");
  // A zero byte inside the URL is refused as well: the append below gets the URL through c_str()
  // without a length, so the text would end there.
  if (p.url.size() > s.keymax || std::memchr(p.url.data(), 0, p.url.size()))
    return refuse("its URL is too long for the page store");
  // Asked before the capacity, so a URL repeated in a full database is reported as stored already.
  if (keyfilefind(s.pages, p.url.data(), int32_t(p.url.size()), 0)) return refuse("its URL is stored already");
  if (s.count >= s.capacity) return refuse("the database is full");
  if (IfsItemAppend(s.pages, p.url.c_str(), p.html.data(), uint32_t(p.html.size()), &s.tail) != 0) {
    s.ok = false;
    return -1;
  }
  // The page's row in the bank arrays, counted from 1. It is taken only after the page itself is
  // stored, so a refused page uses up no row.
  const uint32_t n = ++s.count;
  uint32_t one = 1;
  // The title is cut to kTitleMax, and hits gets a 1 for page n under the first engine.
  bool ok = putrow(s.title, n, CutAtWord(p.title, dbfmt::kTitleMax)) && arrayrw(s.hits, 0, &one, n, 1) == 0;
  if (p.deleted) ok = ok && putrow(s.deleted, n, word(1));
  if (!ok) s.ok = false;
  return ok ? 0 : -1;
}

uint32_t CorpusWriter::count() const { return s_ ? s_->count : 0; }

// closed is set before the files are closed, so a failed close is not tried again and add takes
// nothing more.
int32_t CorpusWriter::close() {
  if (!s_ || s_->closed) return -1;
  s_->closed = true;
  return s_->closeall();
}

namespace {
// The file's bytes on the medium before it is renamed over the old one.
bool syncfile(const std::string& path) {
  // fsync acts on the file and not on what this descriptor wrote, so one opened for reading serves
  // for data written through another.
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  // close stands first in the expression, so the descriptor is released even when fsync failed.
  return ::close(fd) == 0 && ok;
}
}  // namespace

// Needs a close that succeeded. Both files are synced before either is renamed, so a failed sync
// leaves the old pair in place.
int32_t CorpusWriter::commit() {
  if (!s_ || !s_->closed || !s_->ok || s_->committed) return -1;
  if (!syncfile(s_->ifs + ".new") || !syncfile(s_->dba + ".new")) return -1;
  std::error_code ec;
  fs::rename(s_->ifs + ".new", s_->ifs, ec);
  if (ec) return -1;
  fs::rename(s_->dba + ".new", s_->dba, ec);
  if (ec) return -1;
  s_->committed = true;
  return 0;
}

// The capacity is exactly the number of pages. One refused page, such as a second one with the
// same URL, fails the whole write, and the writer's destructor then removes the new files.
int32_t CorpusWriteSearchDb(const std::string& name, const std::vector<CorpusPage>& pages, uint32_t engines,
                            uint32_t found) {
  CorpusWriter w;
  if (!w.open(name, uint32_t(pages.size()), engines, found)) return -1;
  for (const CorpusPage& p : pages)
    if (w.add(p) != 0) return -1;
  return w.finish();
}

// ---------------------------------------------------------------- result databases

// The result database is stored compressed. Its count rows (a word per term
// per page) are mostly zeros: on 10000 generated pages of 5 KB, 5 queries
// and 8000 terms, the ranking pass took 0.43-0.46 s into a compressed file
// of 42 MB against 0.65-1.13 s into a plain one (store flag 2) of 327 MB,
// measured in the same run (./bench, ResultDbStore); measured again with
// the rows of kept pages written in batches, on a busier machine, 0.59-0.60
// s compressed against 1.24-2.13 s plain, the same sizes. Compressed is
// both faster and eight times smaller on disk.
constexpr uint32_t kResultDbStoreFlags = 0;

namespace {

// The one list of the result arrays: ResultDbWords adds up its sizes and CorpusWriteResultDb
// creates the arrays from it, so the size check and the file change together.
Arrays resultarrays(const ResultShape& s) {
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
  return arrays;
}

Dims resultdims(const ResultShape& s) {
  return {{"url", s.U}, {"method", s.M}, {"query", s.Q}, {"area", s.A}, {"level", s.L}, {"term", s.T}, {"engines", s.E}};
}

}  // namespace

uint64_t ResultDbWords(const ResultShape& shape) {
  // The header, then per entry its table and a share of the catalogue's nodes.
  uint64_t words = kBankHeaderWords + resultdims(shape).size() * (6 + 2 * kNodeWords);
  for (const auto& [name, sizes] : resultarrays(shape)) {
    // Must be 64 bits wide: with A 1, T 8000 and U 1000000 the array count alone takes 8000000000
    // words, which would wrap in 32 bits and could seem to fit.
    uint64_t n = 1;
    for (uint32_t z : sizes) n *= z;
    // In the default shape count has 3 sizes and 1 x 1000 x 100 elements, so it adds 5 + 3 +
    // 100000 words and the two nodes.
    words += 5 + sizes.size() + 2 * kNodeWords + n;
  }
  return words;
}

bool ResultShapeFits(const ResultShape& shape) { return ResultDbWords(shape) <= uint64_t(kUnitWords); }

int32_t CorpusWriteResultDb(const std::string& name, const ResultShape& s) {
  // Checked before newbank, which removes the old file of that name; a shape that does not fit
  // leaves it alone.
  if (!ResultShapeFits(s)) return -1;
  tBank* b = newbank(DbFileName(name.c_str(), "dba"), resultdims(s), resultarrays(s),
                     s.storeflags >= 0 ? uint32_t(s.storeflags) : kResultDbStoreFlags);
  if (!b) return -1;
  return bankclose(b) == 0 ? 0 : -1;
}

int32_t CorpusWriteLinkTemplate(uint32_t capacity, const std::string& path) {
  // For link texts of at most 254 characters the row is (254 + 2) / 4 = 64 words.
  tBank* b = newbank(path, {{"url", capacity}},
                     {{"urlname", {(dbfmt::kLinkTextMax + 2) / 4, capacity}}, {"urlcount", {capacity}}});
  if (!b) return -1;
  return bankclose(b) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- folders of pages

namespace {

// 33554432 bytes. The limit holds for the unpacked text, so a small .gz file can exceed it.
constexpr size_t kPageMax = 32u << 20;

// Only s is lowered, so the suffix must be given in lower case: "A.HTM" ends in ".htm", but
// nothing ends in ".HTM".
bool endsnocase(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)s[s.size() - n + i]) != suffix[i]) return false;
  return true;
}

bool ispage(const std::string& name) {
  return endsnocase(name, ".htm") || endsnocase(name, ".html") || endsnocase(name, ".htm.gz") ||
         endsnocase(name, ".html.gz");
}

// Compares whole path components, not characters, so /data/pages2 is not inside /data/pages. The
// root itself counts as inside. Both paths must be canonical, since a ".." is compared like any
// other name.
bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return true;
}

}  // namespace

std::string CorpusUrl(const std::string& relative) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "http://corpus.test/";
  // Unsigned, because isalnum takes no negative values and the shift below must give an index from
  // 0 to 15.
  for (unsigned char c : relative) {
    if (std::isalnum(c) || std::strchr("-._~/", c)) {
      url += char(c);
    } else {
      // A space, byte 0x20, becomes %20: the high four bits give the 2, the low four the 0. So "a
      // b.htm" ends up as "a%20b.htm".
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

CorpusScan CorpusScanFolder(const std::string& dir, int maxdepth) {
  CorpusScan scan;
  std::error_code ec;
  // Made canonical because link targets are too, and inside compares the two component by
  // component.
  const fs::path root = fs::weakly_canonical(fs::path(dir), ec);
  std::ifstream index(root / "urls.txt");
  // Pairs are split at white space, so neither a path nor a URL can contain any. A path listed
  // twice keeps its last URL, and without the file the map stays empty.
  for (std::string file, url; index >> file >> url;) scan.urls[file] = url;
  if (ec || !fs::is_directory(root, ec)) {
    scan.problems.push_back(dir + ": not a folder");
    return scan;
  }
  auto skip = [&](const std::string& reason) { ++scan.skipped[reason]; };
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) scan.problems.push_back(dir + ": " + ec.message());
  // increment reports through ec, so an error ends the walk; the files found up to then are kept.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    const std::string name = e.path().lexically_relative(root).generic_string();
    // A code of its own for questions about one entry: a failure here must not end the walk, which
    // stops on ec.
    std::error_code fe;
    // Links come first because is_directory and is_regular_file look through a link at its target.
    if (e.is_symlink(fe)) {
      const fs::path target = fs::weakly_canonical(e.path(), fe);
      if (fe || !fs::exists(target, fe)) {
        skip("broken link");
        scan.problems.push_back(name + ": a link to nothing");
      } else if (fs::is_directory(target, fe)) {
        skip("link to a folder, not followed");
      } else if (!inside(root, target)) {
        skip("link out of the tree, not followed");
        if (ispage(name)) scan.problems.push_back(name + ": a link out of the tree, not followed");
      } else if (ispage(name)) {
        // Listed under the link's own name, so a page that is also reached by its real path
        // appears twice.
        scan.files.push_back({e.path().string(), name});
      } else {
        skip("not an HTML page");
      }
      continue;
    }
    if (e.is_directory(fe)) {
      // depth() is 0 for entries of the root. With maxdepth 1 a folder in the root is entered, as
      // 0 + 1 is not above 1, but a folder inside that one is not.
      if (it.depth() + 1 > maxdepth) {
        it.disable_recursion_pending();
        skip("folder deeper than " + std::to_string(maxdepth) + " levels");
        scan.problems.push_back(name + ": deeper than " + std::to_string(maxdepth) + " levels, not read");
      }
      continue;
    }
    if (!e.is_regular_file(fe)) {
      skip("not a regular file");
    } else if (ispage(name)) {
      scan.files.push_back({e.path().string(), name});
    } else if (name != "urls.txt") {
      // The root's own urls.txt is not counted as skipped; one in a subfolder is, since name holds
      // the whole relative path.
      skip("not an HTML page");
    }
  }
  if (ec) scan.problems.push_back(dir + ": " + ec.message() + ", the rest of the tree not read");
  // A directory walk has no fixed order, so sorting is what makes the page order the same from run
  // to run.
  std::sort(scan.files.begin(), scan.files.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return scan;
}

// The page is filled in only after all checks, so on false it is as the caller left it.
bool CorpusReadPage(const CorpusScan& scan, const CorpusFile& f, CorpusPage* page, std::string* why) {
  std::string html;
  if (endsnocase(f.name, ".gz")) {
    gzFile gz = gzopen(f.path.c_str(), "rb");
    if (!gz) {
      *why = "cannot be opened";
      return false;
    }
    // zlib passes uncompressed data through as it is; gzdirect tells such a file apart, and it is
    // refused despite its name.
    if (gzdirect(gz)) {
      gzclose(gz);
      *why = "not gzip-compressed";
      return false;
    }
    char buf[65536];
    // After the loop n is 0 at the end of the data, negative on an error, and positive when the
    // text passed kPageMax, which the size check further down reports.
    int n;
    while ((n = gzread(gz, buf, sizeof buf)) > 0 && html.size() <= kPageMax) html.append(buf, size_t(n));
    int err = Z_OK;
    const char* msg = n < 0 ? gzerror(gz, &err) : nullptr;
    if (gzclose(gz) != Z_OK || n < 0) {
      *why = std::string("damaged gzip data") + (msg && *msg ? std::string(" (") + msg + ")" : "");
      return false;
    }
  } else {
    std::ifstream in(f.path, std::ios::binary);
    if (!in) {
      *why = "cannot be opened";
      return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file sets only the fail bit of ss, so it is read as an empty page.
    if (in.bad()) {
      *why = "cannot be read";
      return false;
    }
    html = ss.str();
  }
  if (html.size() > kPageMax) {
    *why = "larger than " + std::to_string(kPageMax >> 20) + " MB";
    return false;
  }
  auto u = scan.urls.find(f.name);
  page->url = u != scan.urls.end() ? u->second : CorpusUrl(f.name);
  // The title has to be taken before the next line moves the text away.
  page->title = PageTitle(html, dbfmt::kTitleMax);
  page->html = std::move(html);
  page->deleted = false;
  return true;
}

std::vector<CorpusPage> CorpusReadFolder(const std::string& dir) {
  CorpusScan scan = CorpusScanFolder(dir);
  std::vector<CorpusPage> pages;
  for (const CorpusFile& f : scan.files) {
    CorpusPage p;
    std::string why;
    if (CorpusReadPage(scan, f, &p, &why)) pages.push_back(std::move(p));
  }
  return pages;
}

}  // namespace vendrika
