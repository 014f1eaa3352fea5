// The store against the compressor it calls and against SQLite, in the same
// run (ratio = reference time / our time, higher is better).
//
// StoreVsLzo writes 64 MiB of mixed 1024-byte pages (text, zeros, noise) as a
// stream of a compressed store file and reads it back, then compresses and
// decompresses the same pages with liblzo2's LZO1X-1 directly, and reports
// both rates and their ratio (no target). Both sides do the same work: every
// page is compressed and kept, then every page is decompressed into a 64 MiB
// buffer. The library keeps its output in memory, so the store's file goes
// to a memory file system (/dev/shm) when there is one; the label says where.
//
// KeyedFileVsSqlite: a million random 16-byte keys inserted, then looked up
// in one shuffled order (the same on both sides), in a keyed file of a plain
// store of 4 KB pages, against SQLite with 4 KB pages and the same cache,
// inserts in one transaction and lookups in one read transaction (target
// 1.2). CompressedVsPlainKeyedFile: the same in the default compressed
// store against a plain store of the same logical page size and the same
// bytes of cache, those of both levels of the compressed store (target
// 0.7). Both check that each side holds every key once and finds it.
// KeyedFileGrowth: time per insert at 10k, 100k and 1M keys, plain and
// compressed.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/ratio.h"
#include "runtime/arena.h"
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

// A scratch folder on a memory file system when there is one.
std::string memscratch(bool* onmemory) {
  std::error_code ec;
  *onmemory = std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0;
  std::filesystem::path base = *onmemory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
  std::string dir = (base / "vbenchXXXXXX").string();
  std::vector<char> d(dir.begin(), dir.end());
  d.push_back(0);
  return mkdtemp(d.data());
}

void StoreVsLzo(benchmark::State& state) {
  static const std::vector<uint8_t> pages = makepages();
  bool onmemory = false;
  std::string dir = memscratch(&onmemory);
  std::string file = dir + "/bench.st";
  std::vector<uint8_t> back(pages.size()), back2(pages.size());
  // The library's compressed pages, kept as the store keeps its items.
  std::vector<uint8_t> wrk(LZO1X_1_MEM_COMPRESS), z(size_t(kPages) * (kPage + kPage / 16 + 67));
  std::vector<lzo_uint> zlen(kPages);
  const size_t zstride = kPage + kPage / 16 + 67;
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
      zlen[n] = zstride;
      lzo1x_1_compress(pages.data() + size_t(n) * kPage, kPage, z.data() + n * zstride, &zlen[n], wrk.data());
    }
    for (uint32_t n = 0; n < kPages; ++n) {
      lzo_uint ol = kPage;
      lzo1x_decompress_safe(z.data() + n * zstride, zlen[n], back2.data() + size_t(n) * kPage, &ol, nullptr);
    }
    benchmark::DoNotOptimize(back2.data());
    auto t2 = std::chrono::steady_clock::now();
    std::filesystem::remove(file);  // not the next round's work
    tstore += seconds(t0, t1);
    tlzo += seconds(t1, t2);
    if (back != pages) state.SkipWithError("store read back different bytes");
    if (back2 != pages) state.SkipWithError("lzo gave back different bytes");
  }
  double mb = double(pages.size()) / (1 << 20) * double(state.iterations());
  state.counters["store_MBps"] = mb / tstore;
  state.counters["lzo_MBps"] = mb / tlzo;
  // The store does more than compress (pages, cache, file): no target.
  ReportRatio(state, tlzo, tstore, 0, onmemory ? "store file on /dev/shm" : "store file in the temporary folder");
  std::filesystem::remove_all(dir);
}
BENCHMARK(StoreVsLzo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// ---------------------------------------------------------------- keyed files against SQLite

#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "store/databank.h"
#include "store/keyfile.h"

namespace {

using namespace vendrika;

constexpr uint32_t kKeys = 1000000;

std::vector<std::string> makekeys() {
  std::vector<std::string> keys(kKeys);
  std::mt19937_64 rng(17);
  for (auto& k : keys) {
    k.resize(16);
    for (auto& c : k) c = char('a' + rng() % 26);
  }
  return keys;
}

const std::vector<std::string>& randomkeys() {
  static const std::vector<std::string> keys = makekeys();
  return keys;
}

// The order of the lookups: the keys shuffled once, the same for every
// side. Looking keys up in the order they went in would walk the file's
// pages in the order they were last touched, which favours whichever side
// caches by recency.
const std::vector<uint32_t>& lookuporder() {
  static const std::vector<uint32_t> order = [] {
    std::vector<uint32_t> v(kKeys);
    for (uint32_t i = 0; i < kKeys; ++i) v[i] = i;
    std::shuffle(v.begin(), v.end(), std::mt19937_64(29));
    return v;
  }();
  return order;
}

std::string scratchdir() {
  std::string dir = (std::filesystem::temp_directory_path() / "vbenchXXXXXX").string();
  std::vector<char> d(dir.begin(), dir.end());
  d.push_back(0);
  return mkdtemp(d.data());
}

struct KeyRun {
  double insert = 0, lookup = 0;
  uint32_t count = 0, found = 0;
};

// The first n keys into keyed file 1 of a new store on the level chain,
// then a lookup of each; the count of the file and the keys found.
KeyRun keyfilerun(tStoreDriver* lv, uint32_t flags, uint32_t n, benchmark::State& state) {
  const auto& keys = randomkeys();
  std::string dir = scratchdir();
  std::string file = dir + "/k.st";
  tStore* st = storecreate(file.c_str(), lv, flags);
  tKeyFile* kf = indexcreate(st, 1, 4);
  KeyRun r;
  auto t0 = std::chrono::steady_clock::now();
  uint8_t data[4] = {};
  for (uint32_t i = 0; i < n; ++i)
    if (!keyfileput(kf, keys[i].data(), 16, data)) state.SkipWithError("insert failed");
  auto t1 = std::chrono::steady_clock::now();
  // The first n keys in shuffled order.
  for (uint32_t j : lookuporder())
    if (j < n) r.found += keyfilefind(kf, keys[j].data(), 16, 0) != nullptr;
  auto t2 = std::chrono::steady_clock::now();
  r.count = keyfilecount(kf);
  keyfileclose(kf);
  if (storeclose(st) != 0) state.SkipWithError("the store could not be written");
  std::filesystem::remove_all(dir);
  r.insert = seconds(t0, t1);
  r.lookup = seconds(t1, t2);
  return r;
}

// A plain store of 4 KB pages and 500 frames: 2000 KiB of cache.
KeyRun plainrun(uint32_t n, benchmark::State& state) {
  tStoreDriver* lv = filestorecreate(0, 0);
  KeyRun r = keyfilerun(lv, kStoreLastLevel, n, state);
  storefree(lv);
  return r;
}

// The default compressed store: 1 KB logical pages over 4 KB carrier pages.
KeyRun compressedrun(uint32_t n, benchmark::State& state) {
  tStoreDriver* lv = filestorecreate(0, 0);
  KeyRun r = keyfilerun(lv, 0, n, state);
  storefree(lv);
  return r;
}

// SQLite with the same page size and cache (4 KB pages, 2000 KiB), inserts
// in one transaction, lookups in one read transaction.
KeyRun sqliterun(benchmark::State& state) {
  const auto& keys = randomkeys();
  std::string dir = scratchdir();
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/k.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA page_size=4096; PRAGMA cache_size=-2000; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE k (key BLOB PRIMARY KEY, v INTEGER) WITHOUT ROWID", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* sel = nullptr;
  sqlite3_stmt* cnt = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO k VALUES (?, 0)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "SELECT v FROM k WHERE key = ?", -1, &sel, nullptr);
  sqlite3_prepare_v2(db, "SELECT count(*) FROM k", -1, &cnt, nullptr);
  KeyRun r;
  auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (auto& k : keys) {
    sqlite3_bind_blob(ins, 1, k.data(), 16, SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("sqlite insert failed");
    sqlite3_reset(ins);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  auto t1 = std::chrono::steady_clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (uint32_t j : lookuporder()) {
    sqlite3_bind_blob(sel, 1, keys[j].data(), 16, SQLITE_STATIC);
    r.found += sqlite3_step(sel) == SQLITE_ROW;
    sqlite3_reset(sel);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  auto t2 = std::chrono::steady_clock::now();
  if (sqlite3_step(cnt) == SQLITE_ROW) r.count = uint32_t(sqlite3_column_int64(cnt, 0));
  sqlite3_finalize(ins);
  sqlite3_finalize(sel);
  sqlite3_finalize(cnt);
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
  r.insert = seconds(t0, t1);
  r.lookup = seconds(t1, t2);
  return r;
}

// Same keys, same result: every key stored once and found.
bool samekeys(const KeyRun& a, const KeyRun& b, uint32_t n) {
  return a.count == b.count && a.found == n && b.found == n;
}

// A million random 16-byte keys, inserts then lookups: a keyed file of a
// plain store of 4 KB pages against SQLite with the same page and cache
// size (the keys' best total times of each). Target 1.2.
void KeyedFileVsSqlite(benchmark::State& state) {
  KeyRun best{1e300, 1e300}, sbest{1e300, 1e300};
  for (auto _ : state) {
    KeyRun p = plainrun(kKeys, state);
    KeyRun s = sqliterun(state);
    if (!samekeys(p, s, kKeys)) state.SkipWithError("the keyed file and SQLite hold different keys");
    if (p.insert + p.lookup < best.insert + best.lookup) best = p;
    if (s.insert + s.lookup < sbest.insert + sbest.lookup) sbest = s;
  }
  state.counters["ours_insert_s"] = best.insert;
  state.counters["ours_lookup_s"] = best.lookup;
  state.counters["sqlite_insert_s"] = sbest.insert;
  state.counters["sqlite_lookup_s"] = sbest.lookup;
  ReportRatio(state, sbest.insert + sbest.lookup, best.insert + best.lookup, 1.2);
}
BENCHMARK(KeyedFileVsSqlite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same million keys in the default compressed store (1 KB logical pages
// over 4 KB carrier pages, 2 MB of frames below and 4 MB above) against a
// plain store of 1 KB pages with as many bytes of cache, 6 MB (counting
// only the logical frames would give the plain store less memory). Beside
// its frames the compressed store keeps about 210 KB of tables of where the
// pages it read lie on their carrier pages (see the compressing level).
// Target 0.7.
void CompressedVsPlainKeyedFile(benchmark::State& state) {
  KeyRun best{1e300, 1e300}, pbest{1e300, 1e300};
  // The bytes of both levels of the default compressed chain, in frames of
  // its logical page size.
  uint32_t plainframes = 0;
  if (tStoreDriver* c = filestorecreate(0, 0)) {
    const tStoreDriver* up = static_cast<const tStoreDriver*>(rtptr(c->upper));
    plainframes = uint32_t((uint64_t(c->limit) * c->pagesize + uint64_t(up->limit) * up->pagesize) / up->pagesize);
    storefree(c);
  }
  for (auto _ : state) {
    KeyRun c = compressedrun(kKeys, state);
    tStoreDriver* lv = cachecreate(plainframes, kDefaultPageSize / 4, 0, &kFileDriver);
    KeyRun p = keyfilerun(lv, kStoreLastLevel, kKeys, state);
    storefree(lv);
    if (!samekeys(c, p, kKeys)) state.SkipWithError("the two stores hold different keys");
    if (c.insert + c.lookup < best.insert + best.lookup) best = c;
    if (p.insert + p.lookup < pbest.insert + pbest.lookup) pbest = p;
  }
  state.counters["compressed_insert_s"] = best.insert;
  state.counters["compressed_lookup_s"] = best.lookup;
  state.counters["plain_insert_s"] = pbest.insert;
  state.counters["plain_lookup_s"] = pbest.lookup;
  state.counters["plain_frames"] = plainframes;
  ReportRatio(state, pbest.insert + pbest.lookup, best.insert + best.lookup, 0.7);
}
BENCHMARK(CompressedVsPlainKeyedFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Inserts at 10k, 100k and 1M keys, plain (4 KB pages) and compressed: the
// time per insert must stay near flat as the file grows.
void KeyedFileGrowth(benchmark::State& state) {
  const uint32_t n = uint32_t(state.range(0));
  const bool compressed = state.range(1) != 0;
  double best = 1e300;
  for (auto _ : state) {
    KeyRun r = compressed ? compressedrun(n, state) : plainrun(n, state);
    if (r.count != n || r.found != n) state.SkipWithError("keys lost");
    best = std::min(best, r.insert);
  }
  state.counters["us_per_insert"] = best * 1e6 / n;
}
BENCHMARK(KeyedFileGrowth)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"keys", "compressed"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// ---------------------------------------------------------------- data-bank inserts

// 100000 integer keys in ascending or descending order into a bank's B-tree.
void BankInserts(benchmark::State& state) {
  const bool descending = state.range(0) != 0;
  for (auto _ : state) {
    tStoreDriver* lv = filestorecreate(0, 0);
    tStore* st = storecreate(nullptr, lv, 0);
    tRecStream* s = streamcreate(st);
    tWordIO io = streamwordio(s);
    uint32_t hdr[8] = {2, 0, 0, 0, 0, 0, 0, 0}, pos, root = 0;
    io.append(io.ctx, hdr, 8, &pos);
    for (uint32_t i = 0; i < 100000; ++i) {
      uint32_t k = descending ? 100000 - i : i + 1;
      if (btreeinsert(&io, &k, kBankKeyInt, &root, i) != kBankOk) state.SkipWithError("insert failed");
    }
    streamclose(s);
    storeclose(st);
    storefree(lv);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BankInserts)->Arg(0)->Arg(1)->ArgNames({"descending"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
