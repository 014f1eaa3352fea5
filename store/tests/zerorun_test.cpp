// The zero-run encoder writes LZO1X: liblzo2's own decompressor must read
// back exactly what went in, whatever the runs of zeros and literals.
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "store/storeint.h"
#include "storetest.h"

namespace vendrika {
namespace {

// Encodes with room to spare and decodes with the library: the input back,
// and all of the stream read; an input of zeros only is told as such.
void roundtrip(const std::vector<uint8_t>& in, const std::string& what) {
  std::vector<uint8_t> z(in.size() + in.size() / 16 + 64);
  bool allzero = false;
  const uint32_t zl = lzozeroruns(in.data(), uint32_t(in.size()), z.data(), uint32_t(z.size()), &allzero);
  ASSERT_GT(zl, 0u) << what;
  ASSERT_EQ(allzero, std::all_of(in.begin(), in.end(), [](uint8_t b) { return b == 0; })) << what;
  std::vector<uint8_t> out(in.size() + 1, 0xEE);
  lzo_uint ol = in.size();
  ASSERT_EQ(lzo1x_decompress_safe(z.data(), zl, out.data(), &ol, nullptr), LZO_E_OK) << what;
  ASSERT_EQ(ol, in.size()) << what;
  out.pop_back();
  ASSERT_EQ(out, in) << what;
}

// Runs of literals and zeros at the lengths where the encoding changes:
// literal runs held in a match's low bits (1-3), in one length byte (4-18)
// and in extra bytes (19, 273, 274); zero runs kept as literals (1-3), short
// matches (4-9), medium (10-34) and those with extra length bytes (289, 290,
// 544, 545); each at the start of the input, in the middle and at the end.
TEST(ZeroRuns, EveryRunLengthAtEveryPlaceReadsBack) {
  const uint32_t lits[] = {1, 2, 3, 4, 5, 18, 19, 20, 273, 274, 275};
  const uint32_t zeros[] = {1, 2, 3, 4, 5, 8, 9, 10, 33, 34, 35, 288, 289, 290, 544, 545, 1100};
  for (uint32_t L : lits)
    for (uint32_t Z : zeros) {
      for (int shape = 0; shape < 4; ++shape) {
        std::vector<uint8_t> in;
        auto lit = [&] {
          for (uint32_t k = 0; k < L; ++k) in.push_back(uint8_t(1 + (in.size() * 7 + k) % 255));
        };
        auto zero = [&] { in.insert(in.end(), Z, 0); };
        if (shape == 0) lit(), zero(), lit();
        if (shape == 1) zero(), lit(), zero();
        if (shape == 2) lit(), zero(), lit(), zero(), lit(), zero();
        if (shape == 3) zero(), zero(), lit(), lit(), zero(), lit();
        roundtrip(in, "literals " + std::to_string(L) + ", zeros " + std::to_string(Z) + ", shape " +
                          std::to_string(shape));
      }
    }
}

TEST(ZeroRuns, TinyAndUniformInputsReadBack) {
  const std::vector<std::vector<uint8_t>> cases = {
      {}, {0}, {7}, {0, 0}, {0, 0, 0}, {0, 0, 0, 0}, {9, 0, 0, 0, 0}, {0, 0, 0, 0, 9},
      std::vector<uint8_t>(1024, 0), std::vector<uint8_t>(1024, 0xFF), std::vector<uint8_t>(16384, 0)};
  for (size_t c = 0; c < cases.size(); ++c) roundtrip(cases[c], "case " + std::to_string(c));
}

// The encoder finds the nonzero words of each 512 bytes at once: one
// nonzero byte at every place of a row of 1030 bytes (two such blocks and a
// tail), alone and beside a second one a word later, must each read back.
TEST(ZeroRuns, OneByteAtEveryPlaceReadsBack) {
  for (uint32_t at = 0; at < 1030; ++at)
    for (uint32_t second : {0u, 8u}) {
      std::vector<uint8_t> in(1030, 0);
      in[at] = uint8_t(1 + at % 255);
      if (second && at + second < in.size()) in[at + second] = 0x80;
      roundtrip(in, "byte at " + std::to_string(at) + (second ? " and a word later" : ""));
    }
}

// Count rows as the result database holds them: words of small counts among
// mostly zero words, and noise cut by random zero runs; many seeds.
TEST(ZeroRuns, RandomRowsAndZeroHeavyNoiseReadBack) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const uint32_t n = seed % 3 == 0 ? 1024 : 1 + rng() % 5000;
    std::vector<uint8_t> in(n, 0);
    if (seed % 2) {
      for (uint32_t w = 0; w + 4 <= n; w += 4)
        if (rng() % 8 == 0) in[w] = uint8_t(1 + rng() % 40), in[w + 1] = uint8_t(rng() % 64 == 0);
    } else {
      for (uint32_t i = 0; i < n;) {
        const uint32_t run = rng() % 40, keep = rng() % 30;
        i += run;
        for (uint32_t k = 0; k < keep && i < n; ++k, ++i) in[i] = uint8_t(rng());
      }
    }
    roundtrip(in, "seed " + std::to_string(seed));
  }
}

// The output never passes the room given: every capacity short of the full
// stream gives 0 and leaves the bytes behind it alone; the full one gives
// the same stream as plenty of room.
TEST(ZeroRuns, OutputStopsAtItsCapacity) {
  std::mt19937 rng(5);
  std::vector<uint8_t> in(1024, 0);
  for (uint32_t i = 0; i < in.size(); i += 1 + rng() % 9) in[i] = uint8_t(1 + rng() % 200);
  std::vector<uint8_t> full(4096);
  const uint32_t fl = lzozeroruns(in.data(), uint32_t(in.size()), full.data(), uint32_t(full.size()));
  ASSERT_GT(fl, 0u);
  for (uint32_t cap = 0; cap <= fl; ++cap) {
    std::vector<uint8_t> z(cap + 64, 0xA5);
    const uint32_t zl = lzozeroruns(in.data(), uint32_t(in.size()), z.data(), cap);
    if (cap < fl) {
      ASSERT_EQ(zl, 0u) << cap;
    } else {
      ASSERT_EQ(zl, fl);
      ASSERT_EQ(0, std::memcmp(z.data(), full.data(), fl));
    }
    for (uint32_t k = cap; k < z.size(); ++k) ASSERT_EQ(z[k], 0xA5) << "cap " << cap << " byte " << k;
  }
  // Noise does not fit in less than itself.
  for (auto& b : in) b = uint8_t(1 + rng() % 255);
  std::vector<uint8_t> z(1024);
  EXPECT_EQ(lzozeroruns(in.data(), 1024, z.data(), 1023), 0u);
}

// The encoder as it first stood, written out plainly: a word at a time,
// each run of four or more zeros between nonzero words (its first zero kept
// as a literal) becomes a match one byte back; the room is checked before
// each literal run (k + k / 255 + 3 bytes), each match (m / 255 + 4) and
// the end (3). What stored pages hold: the encoder must write the same
// bytes, so that a page written again is stored as it was. 0 when the
// room runs out.
uint32_t plainzeroruns(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t cap, bool* allzero) {
  std::vector<uint8_t> v;
  size_t state = SIZE_MAX;  // where a short literal run is added to the last match
  auto extralength = [&](uint32_t r) {
    while (r > 255) v.push_back(0), r -= 255;
    v.push_back(uint8_t(r));
  };
  auto literals = [&](uint32_t from, uint32_t k) {
    if (cap - v.size() < k + k / 255 + 3) return false;
    if (k <= 3 && state != SIZE_MAX)
      v[state] = uint8_t(v[state] | k);
    else if (k <= 3)
      v.push_back(uint8_t(17 + k));
    else if (k <= 18)
      v.push_back(uint8_t(k - 3));
    else
      v.push_back(0), extralength(k - 18);
    v.insert(v.end(), in + from, in + from + k);
    return true;
  };
  auto match = [&](uint32_t m) {
    if (cap - v.size() < m / 255 + 4) return false;
    if (m <= 8) {
      state = v.size();
      v.push_back(uint8_t((m - 1) << 5));
    } else {
      if (m <= 33)
        v.push_back(uint8_t(32 | (m - 2)));
      else
        v.push_back(32), extralength(m - 33);
      state = v.size();
      v.push_back(0);
    }
    v.push_back(0);
    return true;
  };
  uint32_t lit = 0, zstart = 0;
  auto zeros = [&](uint32_t zend) {
    if (zend < zstart + 4) return true;
    if (!literals(lit, zstart + 1 - lit) || !match(zend - zstart - 1)) return false;
    lit = zend;
    return true;
  };
  for (uint32_t q = 0; q < n; q += 8) {
    uint32_t first = 8, last = 0;
    for (uint32_t i = q; i < q + 8 && i < n; ++i)
      if (in[i]) first = std::min(first, i - q), last = i - q;
    if (first == 8) continue;
    if (!zeros(q + first)) return 0;
    zstart = q + last + 1;
  }
  if (allzero) *allzero = zstart == 0 && lit == 0;
  if (zstart < n && !zeros(n)) return 0;
  if (lit < n && !literals(lit, n - lit)) return 0;
  if (cap - v.size() < 3) return 0;
  v.insert(v.end(), {17, 0, 0});
  std::copy(v.begin(), v.end(), out);
  return uint32_t(v.size());
}

// Same bytes, same length and the same failure for a short room, over
// inputs of every length up to a few pages: all zero, all nonzero, count
// rows, runs touching either end and dense noise, each with the room a
// page gives the encoder, with plenty and with little.
TEST(ZeroRuns, WritesTheSameBytesAsThePlainEncoder) {
  std::mt19937 rng(17);
  std::vector<uint8_t> a(9000), b(9000);
  int compared = 0;
  for (uint32_t n = 0; n <= 2100; n += n < 1100 ? 1 : 37)
    for (int shape = 0; shape < 6; ++shape) {
      std::vector<uint8_t> in(n, 0);
      for (uint32_t i = 0; i < n; ++i) {
        if (shape == 1) in[i] = uint8_t(1 + rng() % 255);
        if (shape == 2 && i % 4 == 0 && rng() % 6 == 0) in[i] = uint8_t(1 + rng() % 30);  // counts
        if (shape == 3 && rng() % 50 == 0) in[i] = uint8_t(rng());
        if (shape == 5 && rng() % 3) in[i] = uint8_t(rng());
      }
      if (shape == 4 && n) {
        // Nonzero bytes at both ends and one inside, zero runs between.
        in[0] = 1, in[n - 1] = 2, in[rng() % n] = 3;
        if (n > 9) in[n - 9] = 4, in[8] = 5;
      }
      for (uint32_t cap : {n / 2, n + n / 16 + 64, uint32_t(rng() % (n / 4 + 8))}) {
        bool za = false, zb = false;
        const uint32_t la = lzozeroruns(in.data(), n, a.data(), cap, &za);
        const uint32_t lb = plainzeroruns(in.data(), n, b.data(), cap, &zb);
        const std::string what = "length " + std::to_string(n) + ", shape " + std::to_string(shape) + ", room " +
                                 std::to_string(cap);
        ASSERT_EQ(la, lb) << what;
        if (la) {
          ASSERT_EQ(za, zb) << what;
          ASSERT_EQ(0, std::memcmp(a.data(), b.data(), la)) << what;
          ++compared;
        }
      }
    }
  EXPECT_GT(compared, 5000);
}

// Through the compressing level: mostly zero pages are stored short, as
// LZO1X the library reads, and come back alike after a reopen.
TEST(ZeroRuns, MostlyZeroPagesOfACompressedStoreAreLzoAndReadBack) {
  TempDir d;
  const std::string name = d.file("rows.st");
  tStoreDriver* lv = filestorecreate(8, 0);
  const uint32_t ps = rtptr<tStoreDriver>(lv->upper)->pagesize;
  tStore* st = storecreate(name.c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  const uint32_t first = st->pagecount + 1, last = first + 80;
  std::vector<std::vector<uint8_t>> model(last + 1);
  std::mt19937 rng(11);
  for (uint32_t n = first; n <= last; ++n) {
    uint8_t* p = pagefetch(st, n, 1);
    ASSERT_NE(p, nullptr);
    for (uint32_t w = 0; w + 4 <= ps; w += 4)
      if (rng() % (2 + n % 12) == 0) p[w + n % 4] = uint8_t(1 + rng() % 250);
    if (n % 5 == 0) p[ps - 1] = 3;  // a last byte after a zero run
    model[n].assign(p, p + ps);
  }
  ASSERT_EQ(storeclose(st), 0);

  tStore* carrier = storeopen(name.c_str(), lv, kStoreLastLevel | kStoreReadOnly);
  ASSERT_NE(carrier, nullptr);
  tItemList* l = listopen(carrier, kFirstObject);
  ASSERT_NE(l, nullptr);
  std::vector<uint8_t> page(ps);
  for (uint32_t n = first; n <= last; ++n) {
    ASSERT_EQ(listgoto(l, n), 0);
    uint32_t len = 0;
    const uint8_t* item = listget(l, &len, nullptr, 0);
    ASSERT_NE(item, nullptr);
    ASSERT_GT(len, 0u) << n;
    ASSERT_LT(len, ps) << n;
    lzo_uint ol = ps;
    ASSERT_EQ(lzo1x_decompress_safe(item, len, page.data(), &ol, nullptr), LZO_E_OK) << n;
    ASSERT_EQ(page, model[n]) << n;
  }
  listclose(l);
  storeclose(carrier);

  st = storeopen(name.c_str(), lv, kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  for (uint32_t n = first; n <= last; ++n) {
    const uint8_t* p = pagefetch(st, n, 0);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(std::vector<uint8_t>(p, p + ps), model[n]) << n;
  }
  EXPECT_EQ(storeclose(st), 0);
  storefree(lv);
}

// The count that chooses a page's encoder, at every length up to a few
// hundred bytes and every start, with the bytes a count done by bit tricks
// or by sums of differences could miscount.
TEST(ZeroRuns, NonzeroBytesAreCountedAtEveryLengthAndStart) {
  std::mt19937 rng(9);
  const uint8_t bytes[] = {0x00, 0x01, 0x7f, 0x80, 0xff};
  std::vector<uint8_t> buf(1024 + 16);
  for (int shape = 0; shape < 3; ++shape) {
    for (auto& b : buf) b = shape == 0 ? 0 : shape == 1 ? 0xff : bytes[rng() % 5];
    for (uint32_t start = 0; start < 16; ++start)
      for (uint32_t n = 0; n <= 1024; n += n < 300 ? 1 : 61) {
        const auto from = buf.begin() + start;
        const auto want = uint32_t(std::count_if(from, from + n, [](uint8_t b) { return b != 0; }));
        ASSERT_EQ(nonzerobytes(buf.data() + start, n), want)
            << "shape " << shape << ", start " << start << ", length " << n;
      }
  }
}

// Pages with about as many nonzero bytes as half a page, where the store
// chooses between the zero-run encoder and the library's compressor, read
// back whichever encoded them; the bytes 0x01, 0x7f, 0x80 and 0xff are the
// ones a count of nonzero bytes done eight at a time could miscount.
TEST(ZeroRuns, PagesAroundHalfNonzeroReadBackWhicheverEncoderTookThem) {
  TempDir d;
  const std::string name = d.file("half.st");
  tStoreDriver* lv = filestorecreate(4, 0);  // few frames: pages are encoded as they go
  const uint32_t ps = rtptr<tStoreDriver>(lv->upper)->pagesize;
  tStore* st = storecreate(name.c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  const uint8_t bytes[] = {0x01, 0x7f, 0x80, 0xff};
  std::vector<std::vector<uint8_t>> model;
  std::mt19937 rng(5);
  const uint32_t first = st->pagecount + 1;
  for (uint32_t nonzero : {ps / 2 - 1, ps / 2, ps / 2 + 1, ps / 2 + 8})
    for (bool spread : {false, true}) {
      std::vector<uint8_t> page(ps, 0);
      for (uint32_t i = 0; i < nonzero; ++i)
        page[spread ? (i * 2 + (i / (ps / 2))) % ps : i] = bytes[rng() % 4];
      uint8_t* p = pagefetch(st, first + uint32_t(model.size()), 1);
      ASSERT_NE(p, nullptr);
      std::memcpy(p, page.data(), ps);
      model.push_back(page);
    }
  ASSERT_EQ(storeclose(st), 0);
  st = storeopen(name.c_str(), lv, kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  for (size_t i = 0; i < model.size(); ++i) {
    const uint8_t* p = pagefetch(st, first + uint32_t(i), 0);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(std::vector<uint8_t>(p, p + ps), model[i]) << i;
  }
  EXPECT_EQ(storeclose(st), 0);
  storefree(lv);
}

}  // namespace
}  // namespace vendrika
