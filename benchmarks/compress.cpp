// The compressing level's two candidate compressors on the same pages.
//
// Lzo1x1_11VsLzo1x1 compresses 32 MiB of 1024-byte pages (the compressing
// level's page size) of the kinds a store holds: generated HTML text,
// slotted pages of small records, zero pages and noise. The reference side
// is LZO1X-1 with its full dictionary (lzo1x_1_compress), ours the same
// format with the smaller dictionary (lzo1x_1_11_compress); both run on
// every page with the same output room. ratio = reference time / our time;
// no target (the faster one is used by the level). Checked once, outside the
// timed loop: the output of each decompresses to the same pages with the one
// decompressor the level reads with.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPage = 1024;
constexpr uint32_t kPages = 32u * 1024;
constexpr size_t kRoom = kPage + kPage / 16 + 67;  // LZO1X-1's worst case

struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(s >> 33);
  }
};

void htmlpage(uint8_t* p, Rng& r) {
  static const char* const parts[] = {"<p>",     "</p>\n", "<a href=\"/garden/", "\">", "</a>", "soil ",
                                      "water ",  "bloom ", "the ",               "and ", "seeds ", "<li>",
                                      "spring ", "sun ",   "compost ",           "of "};
  for (uint32_t i = 0; i < kPage;) {
    for (const char* w = parts[r.next() % 16]; *w && i < kPage; ++w) p[i++] = uint8_t(*w);
  }
}

// Item-list pages: a count, an offset table and small fixed records.
void slottedpage(uint8_t* p, Rng& r) {
  std::memset(p, 0, kPage);
  const uint32_t items = 20 + r.next() % 40;
  p[0] = uint8_t(items);
  for (uint32_t k = 0; k < items; ++k) {
    const uint32_t at = kPage - 12 * (k + 1);
    p[2 + 2 * k] = uint8_t(at);
    p[3 + 2 * k] = uint8_t(at >> 8);
    const uint32_t v = r.next() % 5000;
    std::memcpy(p + at, &v, 4);
    p[at + 4] = uint8_t(k);
  }
}

std::vector<uint8_t> storepages() {
  std::vector<uint8_t> v(size_t(kPages) * kPage);
  Rng r;
  for (uint32_t n = 0; n < kPages; ++n) {
    uint8_t* p = v.data() + size_t(n) * kPage;
    switch (n % 8) {
      case 0: case 1: case 2: case 3: htmlpage(p, r); break;
      case 4: case 5: slottedpage(p, r); break;
      case 6: std::memset(p, 0, kPage); break;
      default:
        for (uint32_t i = 0; i < kPage; ++i) p[i] = uint8_t(r.next());
    }
  }
  return v;
}

using Compressor = int (*)(const lzo_bytep, lzo_uint, lzo_bytep, lzo_uintp, lzo_voidp);

// Compresses every page; returns the stored bytes.
size_t compressall(Compressor c, const std::vector<uint8_t>& pages, std::vector<uint8_t>& out,
                   std::vector<lzo_uint>& len, std::vector<uint8_t>& wrk) {
  size_t total = 0;
  for (uint32_t n = 0; n < kPages; ++n) {
    len[n] = kRoom;
    c(pages.data() + size_t(n) * kPage, kPage, out.data() + n * kRoom, &len[n], wrk.data());
    total += len[n];
  }
  return total;
}

bool readsback(const std::vector<uint8_t>& pages, const std::vector<uint8_t>& out, const std::vector<lzo_uint>& len) {
  std::vector<uint8_t> back(kPage);
  for (uint32_t n = 0; n < kPages; ++n) {
    lzo_uint ol = kPage;
    if (lzo1x_decompress_safe(out.data() + n * kRoom, len[n], back.data(), &ol, nullptr) != LZO_E_OK || ol != kPage ||
        std::memcmp(back.data(), pages.data() + size_t(n) * kPage, kPage) != 0)
      return false;
  }
  return true;
}

void Lzo1x1_11VsLzo1x1(benchmark::State& state) {
  static const std::vector<uint8_t> pages = storepages();
  if (lzo_init() != LZO_E_OK) state.SkipWithError("lzo_init");
  std::vector<uint8_t> wrk(LZO1X_1_MEM_COMPRESS), ref(size_t(kPages) * kRoom), ours(size_t(kPages) * kRoom);
  std::vector<lzo_uint> reflen(kPages), ourlen(kPages);
  const size_t refbytes = compressall(lzo1x_1_compress, pages, ref, reflen, wrk);
  const size_t ourbytes = compressall(lzo1x_1_11_compress, pages, ours, ourlen, wrk);
  if (!readsback(pages, ref, reflen) || !readsback(pages, ours, ourlen))
    state.SkipWithError("a compressor's pages do not read back");
  double tref = 0, tours = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    compressall(lzo1x_1_compress, pages, ref, reflen, wrk);
    auto t1 = std::chrono::steady_clock::now();
    compressall(lzo1x_1_11_compress, pages, ours, ourlen, wrk);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ours.data());
    tref += std::chrono::duration<double>(t1 - t0).count();
    tours += std::chrono::duration<double>(t2 - t1).count();
  }
  const double mb = double(pages.size()) / (1 << 20) * double(state.iterations());
  state.counters["lzo1x_1_MBps"] = mb / tref;
  state.counters["lzo1x_1_11_MBps"] = mb / tours;
  state.counters["lzo1x_1_bytes"] = double(refbytes);
  state.counters["lzo1x_1_11_bytes"] = double(ourbytes);
  state.counters["ratio"] = tref / tours;
  state.counters["target"] = 0;
}
BENCHMARK(Lzo1x1_11VsLzo1x1)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
