// Compressed store throughput against the compressor it calls.
//
// StoreVsLzo writes 64 MiB of mixed 1024-byte pages (text, zeros, noise) as a
// stream of a compressed store file and reads it back, then compresses and
// decompresses the same pages with liblzo2's LZO1X-1 directly, and reports
// both rates and store / lzo as a ratio. Both sides do the same work: every
// page is compressed and kept, then every page is decompressed into a 64 MiB
// buffer. The library keeps its output in memory, so the store's file goes
// to a memory file system (/dev/shm) when there is one; the label says where.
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
  state.SetLabel(onmemory ? "store file on /dev/shm" : "store file in the temporary folder");
  double mb = double(pages.size()) / (1 << 20) * double(state.iterations());
  state.counters["store_MBps"] = mb / tstore;
  state.counters["lzo_MBps"] = mb / tlzo;
  state.counters["store_vs_lzo"] = tlzo / tstore;
  std::filesystem::remove_all(dir);
}
BENCHMARK(StoreVsLzo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// ---------------------------------------------------------------- keyed files against SQLite

#include <sqlite3.h>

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

std::string scratchdir() {
  std::string dir = (std::filesystem::temp_directory_path() / "vbenchXXXXXX").string();
  std::vector<char> d(dir.begin(), dir.end());
  d.push_back(0);
  return mkdtemp(d.data());
}

// Inserts every key into keyed file 1 of a new store, then looks each up.
// Returns {insert seconds, lookup seconds}.
std::pair<double, double> keyfilerun(bool compressed, benchmark::State& state) {
  const auto& keys = randomkeys();
  std::string dir = scratchdir();
  std::string file = dir + "/k.st";
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(file.c_str(), lv, compressed ? 0 : kStoreLastLevel);
  tKeyFile* kf = indexcreate(st, 1, 4);
  auto t0 = std::chrono::steady_clock::now();
  uint8_t data[4] = {};
  for (auto& k : keys)
    if (!keyfileput(kf, k.data(), 16, data)) state.SkipWithError("insert failed");
  auto t1 = std::chrono::steady_clock::now();
  uint32_t found = 0;
  for (auto& k : keys) found += keyfilefind(kf, k.data(), 16, 0) != nullptr;
  auto t2 = std::chrono::steady_clock::now();
  if (found != keys.size()) state.SkipWithError("lookup missed keys");
  keyfileclose(kf);
  storeclose(st);
  storefree(lv);
  std::filesystem::remove_all(dir);
  return {seconds(t0, t1), seconds(t1, t2)};
}

std::pair<double, double> sqliterun(benchmark::State& state) {
  const auto& keys = randomkeys();
  std::string dir = scratchdir();
  sqlite3* db = nullptr;
  sqlite3_open((dir + "/k.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA page_size=4096; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "CREATE TABLE k (key BLOB PRIMARY KEY, v INTEGER) WITHOUT ROWID", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO k VALUES (?, 0)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "SELECT v FROM k WHERE key = ?", -1, &sel, nullptr);
  auto t0 = std::chrono::steady_clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (auto& k : keys) {
    sqlite3_bind_blob(ins, 1, k.data(), 16, SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("sqlite insert failed");
    sqlite3_reset(ins);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  auto t1 = std::chrono::steady_clock::now();
  uint32_t found = 0;
  for (auto& k : keys) {
    sqlite3_bind_blob(sel, 1, k.data(), 16, SQLITE_STATIC);
    found += sqlite3_step(sel) == SQLITE_ROW;
    sqlite3_reset(sel);
  }
  auto t2 = std::chrono::steady_clock::now();
  if (found != keys.size()) state.SkipWithError("sqlite lookup missed keys");
  sqlite3_finalize(ins);
  sqlite3_finalize(sel);
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
  return {seconds(t0, t1), seconds(t1, t2)};
}

// A million random 16-byte keys: inserts, then lookups, in a keyed file of
// a plain store, of a compressed store, and in SQLite.
void KeyedFileVsSqlite(benchmark::State& state) {
  double pi = 0, pl = 0, ci = 0, cl = 0, si = 0, sl = 0;
  for (auto _ : state) {
    auto p = keyfilerun(false, state);
    auto c = keyfilerun(true, state);
    auto s = sqliterun(state);
    pi += p.first;
    pl += p.second;
    ci += c.first;
    cl += c.second;
    si += s.first;
    sl += s.second;
  }
  double n = double(kKeys) * double(state.iterations());
  state.counters["plain_insert_per_s"] = n / pi;
  state.counters["plain_lookup_per_s"] = n / pl;
  state.counters["compressed_insert_per_s"] = n / ci;
  state.counters["compressed_lookup_per_s"] = n / cl;
  state.counters["sqlite_insert_per_s"] = n / si;
  state.counters["sqlite_lookup_per_s"] = n / sl;
  state.counters["plain_vs_sqlite_insert"] = si / pi;
  state.counters["plain_vs_sqlite_lookup"] = sl / pl;
  state.counters["compressed_vs_sqlite_insert"] = si / ci;
  state.counters["compressed_vs_sqlite_lookup"] = sl / cl;
}
BENCHMARK(KeyedFileVsSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
