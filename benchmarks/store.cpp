// Compressed store throughput against the compressor it calls.
//
// StoreVsLzo writes 64 MiB of mixed 1024-byte pages (text, zeros, noise) as a
// stream of a compressed store file and reads it back, then compresses and
// decompresses the same pages with liblzo2's LZO1X-1 directly, and reports
// both rates and store / lzo as a ratio.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store/store.h"

namespace {

using namespace vendrika;

constexpr uint32_t kPage = 1024;
constexpr uint32_t kPages = 64u * 1024;  // 64 MiB

std::vector<uint8_t> makepages() {
  std::vector<uint8_t> v(size_t(kPages) * kPage);
  uint32_t x = 12345;
  auto rnd = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  static const char* words[] = {"search ", "engine ", "results ", "page ", "the ", "of ", "query ", "<a href=\"x\">"};
  for (uint32_t n = 0; n < kPages; ++n) {
    uint8_t* p = v.data() + size_t(n) * kPage;
    switch (n % 4) {
      case 0:
      case 1: {
        uint32_t i = 0;
        while (i < kPage) {
          const char* w = words[rnd() % 8];
          while (*w && i < kPage) p[i++] = uint8_t(*w++);
        }
        break;
      }
      case 2:
        break;  // zeros
      default:
        for (uint32_t i = 0; i < kPage; ++i) p[i] = uint8_t(rnd());
    }
  }
  return v;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void StoreVsLzo(benchmark::State& state) {
  static const std::vector<uint8_t> pages = makepages();
  std::string dir = (std::filesystem::temp_directory_path() / "vbenchXXXXXX").string();
  std::vector<char> d(dir.begin(), dir.end());
  d.push_back(0);
  dir = mkdtemp(d.data());
  std::string file = dir + "/bench.st";
  std::vector<uint8_t> back(pages.size());
  std::vector<uint8_t> wrk(LZO1X_1_MEM_COMPRESS), z(2 * kPage), out(kPage);
  if (lzo_init() != LZO_E_OK) state.SkipWithError("lzo_init");
  double tstore = 0, tlzo = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    tStoreDriver* lv = filestorecreate(0, 0);
    tStore* st = storecreate(file.c_str(), lv, 0);
    tRecStream* s = streamcreate(st);
    for (uint32_t n = 0; n < kPages; ++n) streamwrite(s, pages.data() + size_t(n) * kPage, kPage);
    streamclose(s);
    if (storeclose(st) != 0) state.SkipWithError("store write failed");
    st = storeopen(file.c_str(), lv, kStoreReadOnly);
    s = streamopen(st, 4);
    for (uint32_t n = 0; n < kPages; ++n) streamread(s, back.data() + size_t(n) * kPage, kPage);
    streamclose(s);
    storeclose(st);
    storefree(lv);
    auto t1 = std::chrono::steady_clock::now();
    for (uint32_t n = 0; n < kPages; ++n) {
      lzo_uint zl = z.size(), ol = kPage;
      lzo1x_1_compress(pages.data() + size_t(n) * kPage, kPage, z.data(), &zl, wrk.data());
      lzo1x_decompress_safe(z.data(), zl, out.data(), &ol, nullptr);
      benchmark::DoNotOptimize(out.data());
    }
    auto t2 = std::chrono::steady_clock::now();
    tstore += seconds(t0, t1);
    tlzo += seconds(t1, t2);
    if (back != pages) state.SkipWithError("store read back different bytes");
  }
  double mb = double(pages.size()) / (1 << 20) * double(state.iterations());
  state.counters["store_MBps"] = mb / tstore;
  state.counters["lzo_MBps"] = mb / tlzo;
  state.counters["store_vs_lzo"] = tlzo / tstore;
  std::filesystem::remove_all(dir);
}
BENCHMARK(StoreVsLzo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
