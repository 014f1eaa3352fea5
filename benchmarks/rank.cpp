// The ranking pass over 10000 generated pages (about 50 MB of text) with
// five queries, against a plain reference loop that reads the same pages
// from the same page store and splits them into words: the floor of the
// work. The ratio counter is the reference loop's best time over the
// ranking pass's best time, the two measured in turns (target: at least 1/3).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "search/corpus.h"
#include "search/databases.h"
#include "search/pagestore.h"
#include "search/ranking.h"
#include "search/uspc.h"
#include "store/keyfile.h"
#include "store/store.h"

using namespace vendrika;

namespace {

constexpr int kPages = 10000;

struct Corpus {
  std::filesystem::path dir;
  uint64_t bytes = 0;
  Corpus() {
    char tmpl[] = "/tmp/vkrankbenchXXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
    std::vector<CorpusPage> pages;
    unsigned seed = 12345;
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    const char* topics[] = {"retrieval", "ranking", "harvest", "engine", "relevance", "feedback", "vector"};
    for (int n = 1; n <= kPages; ++n) {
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
      bytes += html.size();
      pages.push_back({"http://pages.test/" + std::to_string(n), "Page " + std::to_string(n), std::move(html)});
    }
    if (CorpusWriteSearchDb("corpus", pages) != 0) std::fprintf(stderr, "cannot write the corpus\n");
    CorpusWriteLinkTemplate(1000);
    std::string spec;
    for (const char* h : {"[User Query Strings]", "[Engine List]", "[Engine Groups]", "[Filter Domain List]",
                          "[Filter Domain Group List]", "[Weighted Terms]", "[Exclude List]", "[Exclude Words Group]",
                          "[Weight Values]", "[Limit Values]", "[Filter Values]", "[Network Values]",
                          "[Network Strings]", "[Application Values]", "[Application Strings]",
                          "[Relevance Feedback Document Numbers]"}) {
      spec += std::string(h) + "\n";
      if (std::string(h) == "[User Query Strings]")
        spec += "retrieval\nranking AND engine\n\"relevance feedback\"\nvector NEAR harvest\nharvest OR feedback\n";
      if (std::string(h) == "[Application Values]")
        spec += "MethodSelection|1\nURLByteThreshold|1000000\nURLCountThreshold|200\n";
      spec += "END\n\n";
    }
    FILE* f = std::fopen("res.spc", "wb");
    std::fwrite(spec.data(), 1, spec.size(), f);
    std::fclose(f);
    if (FILE* e = std::fopen("engine.une", "wb")) std::fclose(e);
  }
  ~Corpus() {
    std::error_code ec;
    std::filesystem::current_path("/tmp", ec);
    std::filesystem::remove_all(dir, ec);
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

// Reads every page of the search database's page store and splits it into words.
uint64_t referencepass() {
  tStore* st = storeopen("corpus.ifs", sharedlevel(), kStoreReadOnly);
  tKeyFile* kf = st ? indexopen(st, 1) : nullptr;
  uint64_t words = 0;
  std::string text;
  for (uint32_t n = 1; kf && n <= keyfilecount(kf); ++n) {
    uint32_t len = 0;
    const uint8_t* k = keyfileget(kf, n, &len);
    std::string url(reinterpret_cast<const char*>(k), len);
    int32_t size = IfsItemSize(kf, url.c_str());
    text.assign(size_t(size) + 1, '\0');
    IfsItemRead(kf, url.c_str(), text.data(), size + 1);
    int32_t links = 0;
    RankWords(text.data(), size, &links, [&](std::string_view) {
      ++words;
      return true;
    });
  }
  if (kf) keyfileclose(kf);
  if (st) storeclose(st);
  return words;
}

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ReferenceReadAndSplit(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) benchmark::DoNotOptimize(referencepass());
  state.counters["pages_per_s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB_per_s"] = benchmark::Counter(double(c.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RankingPass(benchmark::State& state) {
  Corpus& c = corpus();
  ResultShape shape;
  shape.U = kPages + 1;
  shape.T = 8000;
  shape.links = true;
  double rank = 1e300, ref = 1e300;
  int32_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CorpusWriteResultDb("res", shape);
    state.ResumeTiming();
    rank = std::min(rank, seconds([&] {
      if (RankSearchResults("corpus", "res") != 0) state.SkipWithError("the ranking run failed");
    }));
    kept = RankLastRun().kept;
    // The reference right after each run, so that both sides meet the same
    // load of the machine; each side's best run is compared.
    state.PauseTiming();
    ref = std::min(ref, seconds([] { referencepass(); }));
    state.ResumeTiming();
  }
  state.counters["pages_per_s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB_per_s"] = benchmark::Counter(double(c.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pages_kept"] = kept;
  // Above 0.33 meets the target.
  state.counters["speed_vs_reference"] = rank > 0 ? ref / rank : 0;
}

}  // namespace

BENCHMARK(BM_ReferenceReadAndSplit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RankingPass)->Unit(benchmark::kMillisecond)->Iterations(3);
