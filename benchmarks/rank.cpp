// The ranking pass and the whole search, each against a reference doing the
// same work in the same run (ratio = reference time / our time, higher is
// better; each side's best of its turns, the two taken in turns so that both
// meet the same load of the machine).
//
// RankingPass: ranking 10000 generated pages (about 50 MB, 5 queries) from a
// search database into the application's result database, against the
// floor: the same page reads from the same page store with a count-only
// split (words counted, tags skipped), the least work any ranking must do.
// Checked: both read every page, none failed. Target 0.33. Also shown:
// rank_cpu_s, the pass's processor time (steadier than elapsed time on a
// loaded machine), and res_hash, a hash of every row the pass leaves in the
// result database, which changes to how rows are stored must keep.
//
// ResultDbStore: the same ranking pass into a result database created plain
// (store flag 2) and one created compressed, with the size on disk of each
// (ratio = compressed time / plain time; no target: it informs the choice
// made where the result database is created, CorpusWriteResultDb).
//
// WholeSearchVsXapian: our whole search (empty result database, ranking,
// scoring, top 10 to the results page) against Xapian reading the same pages
// from the same page store, stripping their tags, indexing them with
// positions into an in-memory database and running the same 5 queries, top
// 10 each, one thread. Checked: on a small corpus holding one page written
// with exactly the words of each query (repeated), both put that page first
// for each query. Target 10.
//
// RankingGrowth: the ranking pass at 1000, 10000 and 50000 pages: time per
// page and the peak memory the pass adds, each size in a child process of
// its own (the peak must stay flat). A result database of 8000 terms for
// 50000 pages is larger than a bank can be, so every size ranks with the
// same smaller term index, the largest that 50000 pages allow.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xapian.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/ratio.h"
#include "search/corpus.h"
#include "search/databases.h"
#include "search/pagestore.h"
#include "search/ranking.h"
#include "search/tests/e2e/harness.h"
#include "store/array.h"
#include "store/databank.h"
#include "store/keyfile.h"
#include "store/store.h"

using namespace vendrika;

namespace {

const std::vector<std::string> kQueries = {"retrieval", "ranking AND engine", "\"relevance feedback\"",
                                           "vector NEAR harvest", "harvest OR feedback"};
// The words of each query, for the page written to hold exactly them.
const std::vector<std::string> kQueryWords = {"retrieval", "ranking engine", "relevance feedback", "vector harvest",
                                              "harvest feedback"};

std::vector<CorpusPage> makepages(int count) {
  std::vector<CorpusPage> pages;
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  const char* topics[] = {"retrieval", "ranking", "harvest", "engine", "relevance", "feedback", "vector"};
  for (int n = 1; n <= count; ++n) {
    std::string html = "<html><head><title>Page " + std::to_string(n) + "</title></head><body><p>";
    while (html.size() < 5000) {
      unsigned r = next();
      if (r % 200 == 0)
        html += topics[r % 7];
      else if (r % 97 == 0)
        html.append("<a href=\"http://links.test/").append(std::to_string(r % 300)).append("\">link</a>");
      else if (r % 31 == 0)
        html.append(std::to_string(r)).append(".5");
      else
        html.append("w").append(std::to_string(r % 5000));
      html += (r % 13 == 0) ? ".\n" : " ";
    }
    html += "</p></body></html>\n";
    pages.push_back({"http://pages.test/" + std::to_string(n), "Page " + std::to_string(n), std::move(html)});
  }
  return pages;
}

std::string scratch() {
  char tmpl[] = "/tmp/vkrankbenchXXXXXX";
  return mkdtemp(tmpl);
}

// A search database "corpus" of generated pages in a folder of its own, with
// the link template and the specification res.spc of the five queries.
struct Corpus {
  std::string dir;
  uint64_t bytes = 0;
  int pages = 0;
  explicit Corpus(std::vector<CorpusPage> list) : dir(scratch()), pages(int(list.size())) {
    enter();
    for (auto& p : list) bytes += p.html.size();
    if (CorpusWriteSearchDb("corpus", list) != 0) std::fprintf(stderr, "cannot write the corpus\n");
    CorpusWriteLinkTemplate(1000);
    e2e::WriteSpec(search(kQueries));
  }
  ~Corpus() {
    std::error_code ec;
    std::filesystem::current_path("/tmp", ec);
    std::filesystem::remove_all(dir, ec);
  }
  void enter() const { std::filesystem::current_path(dir); }
  e2e::Search search(const std::vector<std::string>& queries) const {
    e2e::Search s;
    s.queries = queries;
    s.shape.U = uint32_t(pages) + 1;
    s.shape.T = 8000;
    s.shape.links = true;
    s.urlcount = 200;
    s.top = 10;
    return s;
  }
};

Corpus& corpus(int pages) {
  static std::map<int, std::unique_ptr<Corpus>> all;
  auto& c = all[pages];
  if (!c) c = std::make_unique<Corpus>(makepages(pages));
  c->enter();
  return *c;
}

// The processor time of this process so far (user and system), which the
// load of a shared machine changes far less than elapsed time.
double cpuseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Every page of the search database's page store, in the order the ranking
// reads them: the text and its URL.
void eachpage(const std::function<void(const std::string& url, const char* text, int32_t size)>& f) {
  tStore* st = storeopen("corpus.ifs", sharedlevel(), kStoreReadOnly);
  tKeyFile* kf = st ? indexopen(st, dbfmt::kPages) : nullptr;
  std::string text;
  for (uint32_t n = 1; kf && n <= keyfilecount(kf); ++n) {
    uint32_t len = 0;
    const uint8_t* k = keyfileget(kf, n, &len);
    std::string url(reinterpret_cast<const char*>(k), len);
    int32_t size = IfsItemSize(kf, url.c_str());
    if (size < 0) continue;
    text.assign(size_t(size) + 1, '\0');
    if (IfsItemRead(kf, url.c_str(), text.data(), size + 1) < 0) continue;
    f(url, text.data(), size);
  }
  if (kf) keyfileclose(kf);
  if (st) storeclose(st);
}

struct FloorResult {
  int32_t pages = 0;
  uint64_t words = 0;
};

// The floor: the same page reads, and a split that only counts the words
// (runs of letters and digits outside tags).
FloorResult floorpass() {
  static const auto wordchar = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = std::isalnum(c) || c >= 128;
    return t;
  }();
  FloorResult r;
  eachpage([&](const std::string&, const char* text, int32_t size) {
    ++r.pages;
    bool inword = false, intag = false;
    for (int32_t i = 0; i < size; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (intag) {
        intag = c != '>';
        continue;
      }
      if (c == '<') {
        intag = true;
        inword = false;
        continue;
      }
      bool w = wordchar[c];
      r.words += w && !inword;
      inword = w;
    }
  });
  return r;
}

// What result database name.dba holds: every row of every array the
// ranking writes, hashed (FNV-1a over the words), so that a change to how
// the pass stores its rows is seen to leave their values as they were.
// 0 when the database cannot be read.
uint64_t resulthash(const std::string& name) {
  uint32_t msg = 0, status = 0;
  tBank* b = bankopen((name + ".dba").c_str(), 1, &msg);
  if (!b) return 0;
  uint64_t h = 1469598103934665603ull;
  std::vector<uint32_t> row;
  for (const char* n : {"urlname", "urltitle", "annotation", "hits", "termsfound", "count", "finalscore",
                        "mebirmethod", "ebirmethod", "booleanmethod", "fuzzymethod", "vsmmethod", "totalcount",
                        "links", "termweight", "postings", "doccount", "termcount"}) {
    tArray* a = arrayopen(b->stream, n, &status);
    if (!a) {
      h = 0;
      break;
    }
    row.resize(std::max<uint32_t>(ArrayRowWords(a), 1));
    for (uint32_t r = 1; h && r <= ArrayRows(a); ++r) {
      if (arrayrwrow(a, 1, row.data(), r) != 0) h = 0;
      for (uint32_t w : row) h = (h ^ w) * 1099511628211ull;
    }
    arrayfree(a);
  }
  bankclose(b);
  return h;
}

// The ranking pass alone into a new result database res.dba (made before
// the pass, outside its time, with `terms` terms when given): 0, or the
// code that failed (-1: the result database could not be made). *s: its
// time.
int32_t rankingpass(const Corpus& c, double* s, int32_t storeflags = -1, uint32_t terms = 0, double* cpu = nullptr) {
  e2e::Search spec = c.search(kQueries);
  spec.shape.storeflags = storeflags;
  if (terms) spec.shape.T = terms;
  if (CorpusWriteResultDb("res", spec.shape) != 0) return -1;
  int32_t rc = 0;
  const double cpu0 = cpuseconds();
  *s = seconds([&] { rc = RankSearchResults("corpus", "res"); });
  if (cpu) *cpu = cpuseconds() - cpu0;
  return rc;
}

void RankingPass(benchmark::State& state) {
  Corpus& c = corpus(10000);
  double rank = 1e300, ref = 1e300;
  FloorResult fl = floorpass();
  double s = 0;
  if (rankingpass(c, &s) != 0) state.SkipWithError("the ranking run failed");
  const RankStats st = RankLastRun();
  if (st.pages != fl.pages || st.pages != c.pages || st.failed != 0) state.SkipWithError("the two sides read different pages");
  // Its low 48 bits, which a counter keeps exactly.
  state.counters["res_hash"] = double(resulthash("res") & ((uint64_t(1) << 48) - 1));
  double cpu = 1e300, one = 0;
  for (auto _ : state) {
    if (rankingpass(c, &s, -1, 0, &one) != 0) state.SkipWithError("the ranking run failed");
    rank = std::min(rank, s);
    cpu = std::min(cpu, one);
    ref = std::min(ref, seconds([] { benchmark::DoNotOptimize(floorpass()); }));
  }
  state.counters["rank_s"] = rank;
  state.counters["rank_cpu_s"] = cpu;
  state.counters["floor_s"] = ref;
  state.counters["pages_kept"] = st.kept;
  state.counters["floor_words"] = double(fl.words);
  state.counters["MB_per_s"] = double(c.bytes) / 1e6 / rank;
  ReportRatio(state, ref, rank, 0.33);
}

void ResultDbStore(benchmark::State& state) {
  Corpus& c = corpus(10000);
  double plain = 1e300, packed = 1e300;
  uint64_t plainsize = 0, packedsize = 0;
  for (auto _ : state) {
    double s = 0;
    if (rankingpass(c, &s, int32_t(kStoreLastLevel)) != 0) state.SkipWithError("the ranking run failed");
    plain = std::min(plain, s);
    plainsize = std::filesystem::file_size("res.dba");
    if (rankingpass(c, &s, 0) != 0) state.SkipWithError("the ranking run failed");
    packed = std::min(packed, s);
    packedsize = std::filesystem::file_size("res.dba");
  }
  state.counters["plain_s"] = plain;
  state.counters["compressed_s"] = packed;
  state.counters["plain_MB"] = double(plainsize) / 1e6;
  state.counters["compressed_MB"] = double(packedsize) / 1e6;
  ReportRatio(state, packed, plain, 0);
}

// ---------------------------------------------------------------- Xapian

std::string striptags(const char* text, int32_t size) {
  std::string out;
  out.reserve(size_t(size));
  bool intag = false;
  for (int32_t i = 0; i < size; ++i) {
    char ch = text[i];
    if (intag) {
      intag = ch != '>';
    } else if (ch == '<') {
      intag = true;
      out += ' ';
    } else {
      out += ch;
    }
  }
  return out;
}

// Xapian's top 10 URLs of each query over the pages of the working folder's
// search database.
std::vector<std::vector<std::string>> xapiansearch(const std::vector<std::string>& queries) {
  Xapian::WritableDatabase db(std::string(), Xapian::DB_BACKEND_INMEMORY);
  Xapian::TermGenerator tg;
  eachpage([&](const std::string& url, const char* text, int32_t size) {
    Xapian::Document doc;
    tg.set_document(doc);
    tg.index_text(striptags(text, size));
    doc.set_data(url);
    db.add_document(doc);
  });
  std::vector<std::vector<std::string>> tops;
  Xapian::QueryParser qp;
  qp.set_database(db);
  for (const std::string& q : queries) {
    Xapian::Enquire e(db);
    e.set_query(qp.parse_query(q, Xapian::QueryParser::FLAG_DEFAULT | Xapian::QueryParser::FLAG_BOOLEAN));
    Xapian::MSet m = e.get_mset(0, 10);
    std::vector<std::string> urls;
    for (auto i = m.begin(); i != m.end(); ++i) urls.push_back(i.get_document().get_data());
    tops.push_back(urls);
  }
  return tops;
}

std::vector<e2e::Hit> oursearch(const Corpus& c, const std::vector<std::string>& queries, int32_t* rc) {
  return e2e::RunSearch("corpus", c.search(queries), rc);
}

// 300 generated pages and, for each query, a page holding exactly its words
// (repeated, as a page about them would): both sides must put that page
// first for the query alone.
std::string fairnesscheck() {
  std::vector<CorpusPage> pages = makepages(300);
  for (size_t q = 0; q < kQueries.size(); ++q) {
    std::string body;
    for (int i = 0; i < 20; ++i) body += kQueryWords[q] + " ";
    pages.push_back({"http://exact.test/" + std::to_string(q), "", "<html><body><p>" + body + "</p></body></html>\n"});
  }
  Corpus check(std::move(pages));
  std::string fault;
  for (size_t q = 0; q < kQueries.size(); ++q) {
    std::string want = "http://exact.test/" + std::to_string(q);
    int32_t rc = 0;
    std::vector<e2e::Hit> ours = oursearch(check, {kQueries[q]}, &rc);
    std::vector<std::vector<std::string>> theirs = xapiansearch({kQueries[q]});
    std::string o = ours.empty() ? "(none)" : ours[0].url, x = theirs[0].empty() ? "(none)" : theirs[0][0];
    if (rc != 0 || o != want || x != want)
      fault += "query " + kQueries[q] + ": ours " + o + " (rc " + std::to_string(rc) + "), Xapian " + x + "; ";
  }
  return fault;
}

void WholeSearchVsXapian(benchmark::State& state) {
  std::string fault = fairnesscheck();
  if (!fault.empty()) {
    std::fprintf(stderr, "whole search vs Xapian: the top results differ: %s\n", fault.c_str());
    state.SkipWithError("the top results differ");
  }
  Corpus& c = corpus(10000);
  double ours = 1e300, theirs = 1e300;
  size_t hits = 0, xhits = 0;
  for (auto _ : state) {
    ours = std::min(ours, seconds([&] {
      int32_t rc = 0;
      hits = oursearch(c, kQueries, &rc).size();
      if (rc != 0) state.SkipWithError("the search failed");
    }));
    state.PauseTiming();
    theirs = std::min(theirs, seconds([&] {
      xhits = 0;
      for (auto& t : xapiansearch(kQueries)) xhits += t.size();
    }));
    state.ResumeTiming();
  }
  state.counters["ours_s"] = ours;
  state.counters["xapian_s"] = theirs;
  state.counters["our_hits"] = double(hits);
  state.counters["xapian_hits_top10"] = double(xhits);
  ReportRatio(state, theirs, ours, 10);
}

// ---------------------------------------------------------------- growth

long statuskb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

constexpr int kGrowthMost = 50000;

// The most terms a result database for the largest growth size can hold.
uint32_t growthterms() {
  ResultShape shape = corpus(1000).search(kQueries).shape;
  shape.U = kGrowthMost + 1;
  for (shape.T = 8000; shape.T > 100 && !ResultShapeFits(shape); shape.T -= 100) {
  }
  return shape.T;
}

// The ranking pass in a child process: {seconds, peak memory added in MB};
// seconds -1: the pass failed, -2: its result database could not be made.
// The peak is the child's high-water mark, reset just before the pass.
std::pair<double, double> rankinchild(const Corpus& c, uint32_t terms) {
  int fd[2];
  if (pipe(fd) != 0) return {0, 0};
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    long before = statuskb("VmRSS:");
    double s = 0;
    int32_t rc = rankingpass(c, &s, -1, terms);
    double out[2] = {rc == 0 ? s : rc == -1 ? -2 : -1, double(statuskb("VmHWM:") - before) / 1024};
    ssize_t w = write(fd[1], out, sizeof out);
    _exit(w == sizeof out ? 0 : 1);
  }
  close(fd[1]);
  double in[2] = {-1, 0};
  if (pid < 0 || read(fd[0], in, sizeof in) != sizeof in) in[0] = -1;
  close(fd[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return {in[0], in[1]};
}

void RankingGrowth(benchmark::State& state) {
  static const uint32_t terms = growthterms();
  Corpus& c = corpus(int(state.range(0)));
  double best = 1e300, peak = 0;
  for (auto _ : state) {
    auto [s, mb] = rankinchild(c, terms);
    if (s == -2)
      state.SkipWithError("the result database cannot be made for this many pages");
    else if (s < 0)
      state.SkipWithError("the ranking run failed");
    best = std::min(best, s);
    peak = std::max(peak, mb);
  }
  state.counters["us_per_page"] = best * 1e6 / double(c.pages);
  state.counters["peak_MB"] = peak;
  state.counters["terms"] = terms;
}

}  // namespace

// Growth first, while the parent process has not run a ranking pass itself.
BENCHMARK(RankingGrowth)->Arg(1000)->Arg(10000)->Arg(kGrowthMost)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(RankingPass)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ResultDbStore)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeSearchVsXapian)->Iterations(2)->Unit(benchmark::kMillisecond);
