// The compressing level: logical pages kept as the items of an item list in
// a carrier store, each compressed with LZO1X.
#include <lzo/lzo1x.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "runtime/arena.h"
#include "runtime/handles.h"
#include "store/store.h"
#include "store/storeint.h"

namespace vendrika {

// ---------------------------------------------------------------- LZO

namespace {
bool glzoready = false;
alignas(16) uint8_t gwrk[LZO1X_1_11_MEM_COMPRESS];
alignas(16) uint8_t gzbuf[2 * kMaxPageSize + 1024];
}  // namespace

int lzoselect(int mode, const void* in, uint32_t inlen, void* out, uint32_t* outlen) {
  if (!glzoready) {
    if (lzo_init() != LZO_E_OK) return 1;
    glzoready = true;
  }
  lzo_uint ol = *outlen;
  int r;
  if (mode == 1) {
    // LZO1X-1 writes without a bound; its worst case is in + in/16 + 67.
    if (ol < inlen + inlen / 16 + 67) return 1;
    // The smaller dictionary: same format, same decompressor, so pages
    // written by either read back alike. On 1024-byte store pages (HTML
    // text, slotted pages, zeros, noise; benchmarks/compress.cpp) it
    // compressed at 723-761 MB/s against 573-615 MB/s for the full
    // dictionary (ratio 1.24-1.26), storing 0.05% more bytes.
    r = lzo1x_1_11_compress(static_cast<const unsigned char*>(in), inlen, static_cast<unsigned char*>(out), &ol,
                            gwrk);
  } else {
    r = lzo1x_decompress_safe(static_cast<const unsigned char*>(in), inlen, static_cast<unsigned char*>(out), &ol,
                              nullptr);
  }
  *outlen = uint32_t(ol);
  return r == LZO_E_OK ? 0 : 1;
}

namespace {

// Bit j set when the j-th eight-byte word of the 512 bytes at p is nonzero,
// found without a branch per word.
[[gnu::always_inline]] inline uint64_t nonzerowords(const uint8_t* p) {
#if defined(__SSE2__)
  // Bit i of each 64-bit half: dword i of its 256 bytes is zero.
  const __m128i zero = _mm_setzero_si128();
  uint64_t zd[2] = {0, 0};
  for (uint32_t h = 0; h < 2; ++h) {
    for (uint32_t j = 0; j < 4; ++j) {
      const auto* v = reinterpret_cast<const __m128i*>(p + 256 * h + 64 * j);
      const __m128i ab = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(v), zero),
                                         _mm_cmpeq_epi32(_mm_loadu_si128(v + 1), zero));
      const __m128i cd = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(v + 2), zero),
                                         _mm_cmpeq_epi32(_mm_loadu_si128(v + 3), zero));
      zd[h] |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(ab, cd)))) << (16 * j);
    }
  }
  // A word is zero when both its dwords are: its bit, at place 2k, is
  // gathered to place k.
  uint64_t zw = 0;
  for (uint32_t h = 0; h < 2; ++h) {
    uint64_t m = zd[h] & (zd[h] >> 1) & 0x5555555555555555ull;
    m = (m | (m >> 1)) & 0x3333333333333333ull;
    m = (m | (m >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    m = (m | (m >> 4)) & 0x00FF00FF00FF00FFull;
    m = (m | (m >> 8)) & 0x0000FFFF0000FFFFull;
    m = (m | (m >> 16)) & 0x00000000FFFFFFFFull;
    zw |= m << (32 * h);
  }
  return ~zw;
#else
  uint64_t mask = 0;
  for (uint32_t j = 0; j < 64; ++j) {
    uint64_t w;
    std::memcpy(&w, p + 8 * j, 8);
    mask |= uint64_t(w != 0) << j;
  }
  return mask;
#endif
}

// The bytes of a match of m bytes one byte back, 3 <= m <= 288, padded
// with zeros to four: up to 8 bytes, an opcode holding the length and a
// zero distance byte; up to 33, an opcode with the length and two distance
// bytes; beyond, an opcode, one length byte and the two distance bytes.
struct MatchCodes {
  uint64_t code[289] = {};  // the bytes, and above them how many there are
  constexpr MatchCodes() {
    for (uint64_t m = 3; m <= 288; ++m) {
      const uint64_t bytes = m <= 8 ? (m - 1) << 5 : m <= 33 ? 32 | (m - 2) : 32 | (m - 33) << 8;
      code[m] = bytes | uint64_t(2 + (m > 8) + (m > 33)) << 32;
    }
  }
};
constexpr MatchCodes kMatchCodes;

// What a run of k literals adds to the match before it: k itself up to 3,
// beyond that nothing (the run has an opcode of its own).
constexpr uint8_t kShortRun[17] = {0, 1, 2, 3};

}  // namespace

uint32_t lzozeroruns(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t cap, bool* allzero) {
  uint8_t* op = out;
  uint8_t* const end = out + cap;
  uint8_t* state = nullptr;  // holds, in its low two bits, a run of 1 to 3 literals behind a match
  const uint8_t* const inend = in + n;
  // Both check their room first, counting each length byte of a long run.
  auto literals = [&](const uint8_t* p, uint32_t k) {
    if (uint32_t(end - op) < k + k / 255 + 3) return false;
    if (k <= 3 && state) {
      *state |= uint8_t(k);
    } else if (k <= 3) {
      *op++ = uint8_t(17 + k);  // a stream's first instruction may be a short run
    } else if (k <= 18) {
      *op++ = uint8_t(k - 3);
    } else {
      *op++ = 0;
      uint32_t r = k - 18;
      for (; r > 255; r -= 255) *op++ = 0;
      *op++ = uint8_t(r);
    }
    // Most runs are a few bytes: one fixed copy when both sides have room.
    if (k <= 16 && end - op >= 16 && p + 16 <= inend)
      std::memcpy(op, p, 16);
    else
      std::memcpy(op, p, k);
    op += k;
    return true;
  };
  // A match of m >= 3 bytes one byte back: the last byte written, repeated.
  auto repeat = [&](uint32_t m) {
    if (uint32_t(end - op) < m / 255 + 4) return false;
    if (m <= 8) {
      state = op;
      *op++ = uint8_t((m - 1) << 5);
      *op++ = 0;
      return true;
    }
    if (m - 2 <= 31) {
      *op++ = uint8_t(32 | (m - 2));
    } else {
      *op++ = 32;
      uint32_t r = m - 2 - 31;
      for (; r > 255; r -= 255) *op++ = 0;
      *op++ = uint8_t(r);
    }
    state = op;
    *op++ = 0;
    *op++ = 0;
    return true;
  };
  // Eight bytes at a time: a zero word goes on the current run of zeros;
  // another ends it at its first nonzero byte and starts the next after its
  // last. Zeros between a word's nonzero bytes stay literals. A run of four
  // or more goes out with its first zero as a literal, so that a match
  // always has a byte behind it. The last, short word is read padded with
  // zeros, which only lengthen the last run; it is cut at the end.
  const uint8_t* lp = in;  // the first byte not yet written out
  const uint8_t* zs = in;  // the start of the current run of zeros
  static_assert(std::endian::native == std::endian::little, "a word's low byte comes first");
  auto nonzero = [&](const uint8_t* wp, uint64_t w) {
    const uint8_t* ze = wp + (uint32_t(__builtin_ctzll(w)) >> 3);
    if (ze - zs >= 4) {
      const uint32_t k = uint32_t(zs + 1 - lp), m = uint32_t(ze - zs - 1);
      const uint8_t* p = lp;
      lp = ze;
      // The common case, a few literals and a match of one length byte at
      // most, with room for both at their longest: written as the two
      // below would, without a branch on either length.
      if (k <= 16 && m <= 288 && state && end - op >= 40 && inend - p >= 16) {
        *state |= kShortRun[k];
        *op = uint8_t(k - 3);  // the copy overwrites it when the run went into the state
        op += k > 3;
        std::memcpy(op, p, 16);
        op += k;
        // A match's last two bytes are the distance's, its first of them
        // the one a short literal run behind it goes into.
        const uint64_t code = kMatchCodes.code[m];
        std::memcpy(op, &code, 4);
        op += code >> 32;
        state = op - 2;
      } else if (!literals(p, k) || !repeat(m)) {
        return false;
      }
    }
    zs = wp + 1 + (uint32_t(63 ^ __builtin_clzll(w)) >> 3);
    return true;
  };
  // Which words hold data is what a count row leaves to chance: they are
  // found 64 at a time first, without a branch per word.
  uint32_t q = 0;
  for (; q + 512 <= n; q += 512) {
    const uint8_t* const block = in + q;
    for (uint64_t mask = nonzerowords(block); mask; mask &= mask - 1) {
      const uint8_t* wp = block + 8 * __builtin_ctzll(mask);
      uint64_t w;
      std::memcpy(&w, wp, 8);
      if (!nonzero(wp, w)) return 0;
    }
  }
  for (; q + 8 <= n; q += 8) {
    uint64_t w;
    std::memcpy(&w, in + q, 8);
    if (w && !nonzero(in + q, w)) return 0;
  }
  if (q < n) {
    uint64_t w = 0;
    std::memcpy(&w, in + q, n - q);
    if (w && !nonzero(in + q, w)) return 0;
  }
  uint32_t lit = uint32_t(lp - in), zstart = uint32_t(zs - in);
  if (allzero) *allzero = zstart == 0 && lit == 0;
  if (zstart + 4 <= n) {
    if (!literals(in + lit, zstart + 1 - lit) || !repeat(n - zstart - 1)) return 0;
    lit = n;
  }
  if (lit < n && !literals(in + lit, n - lit)) return 0;
  if (end - op < 3) return 0;
  // The end: a far match of distance zero.
  *op++ = 17;
  *op++ = 0;
  *op++ = 0;
  return uint32_t(op - out);
}

namespace {

// ------------------------------------------------------------ compressing driver
// Item K of the carrier's list holds logical page K: empty = all zero,
// shorter than a page = LZO1X-1 output, a full page = raw.

// The handle holds two cursors on the carrier's list, [0] for the pages
// read and written back and [1] at the end for appends, and the number of
// its page directory: the first item number and link of every page of the
// list in chain order. Items are only appended or resized, never inserted
// in the middle or deleted, so item K stays in the page whose range holds
// it, and a split only adds a page behind the one split. Page K is then
// found by a binary search instead of a walk along the chain.
struct ZDir {
  std::vector<uint32_t> first;  // item number of each page's first item
  std::vector<uint32_t> link;
  std::vector<uint32_t> page;  // the carrier page of each link (a link keeps its page)
  // Where the pages read lately lie on their carrier pages, so that one
  // written back at its old length goes straight to the file without its
  // carrier page being read first: a keyed file's leaves come and go
  // through the cache above at random, and that read was one in three of
  // all a million random inserts made. A spot holds while its carrier page's
  // stamp is unchanged; every change that may move items on a page bumps
  // it. Both tables are small and direct-mapped (pages sharing a stamp only
  // lose spots): about 210 KB for each compressed store in use.
  struct Spot {
    uint32_t page = 0, carrier = 0, stamp = 0, epoch = 0;
    uint16_t at = 0, len = 0;
    uint16_t dense = 0;  // nonzero bytes of the page when it was stored raw, else 0
  };
  uint32_t epoch = 0;  // bumped when pages other than known ones may have changed
  static constexpr uint32_t kSpots = 8192, kStamps = 4096;
  std::vector<Spot> spots = std::vector<Spot>(kSpots);
  std::vector<uint32_t> stamps = std::vector<uint32_t>(kStamps);
  uint32_t& stamp(uint32_t carrier) { return stamps[carrier % kStamps]; }
  Spot& spot(uint32_t K) { return spots[K % kSpots]; }
  void note(uint32_t K, uint32_t carrier, uint32_t at, uint32_t len, uint32_t dense = 0) {
    if (at > 0xFFFF || len > 0xFFFF || dense > 0xFFFF) return;
    spot(K) = {K, carrier, stamp(carrier), epoch, uint16_t(at), uint16_t(len), uint16_t(dense)};
  }
  // How many nonzero bytes page K had when last seen stored raw, or 0 when
  // it was not seen so (where it lies need not hold).
  uint32_t rawdense(uint32_t K) {
    const Spot& t = spot(K);
    return t.page == K ? t.dense : 0;
  }
  void setdense(uint32_t K, uint32_t dense) {
    if (spot(K).page == K && dense <= 0xFFFF) spot(K).dense = uint16_t(dense);
  }
  void moved(uint32_t carrier) {
    ++stamp(carrier);
  }
  void forget(uint32_t K) {
    if (spot(K).page == K) spot(K).page = 0;
  }
  // The spot of page K when it still holds, else none.
  const Spot* held(uint32_t K) {
    const Spot& t = spot(K);
    return t.page == K && t.carrier && t.stamp == stamp(t.carrier) && t.epoch == epoch ? &t : nullptr;
  }
};

HandleTable<ZDir>& zdirs() {
  static HandleTable<ZDir> t;
  return t;
}

struct ZHandle {
  tItemList cur[2];
  uint32_t dir;
  uint32_t tailok;  // [1] still stands on the last item: nothing was written through [0] since
  uint32_t near;    // directory entry of the last page looked up: pages go in runs
};

ZHandle* zh(uint32_t h) { return sptr<ZHandle>(h); }
tItemList* zcursors(uint32_t h) { return zh(h)->cur; }

// Brings the directory up to date behind entry d (pages added by splits).
bool zdirsync(ZHandle* z, size_t d) {
  ZDir* dir = zdirs().get(z->dir);
  tStore* st = sptr<tStore>(z->cur[0].store);
  if (!dir) return false;
  if (dir->link.empty()) {
    if (z->cur[0].first == 0) return true;
    dir->link.push_back(z->cur[0].first);
    dir->first.push_back(1);
    dir->page.push_back(0);
    d = 0;
  }
  const uint32_t total = z->cur[0].count;
  for (uint32_t guard = 0; guard <= total; ++guard) {
    Link k;
    if (!linkget(st, dir->link[d], k)) return false;
    dir->page[d] = k.page;
    uint32_t after = dir->first[d] + k.count;
    if (k.next == 0 || (d + 1 < dir->link.size() && dir->link[d + 1] == k.next)) {
      if (d + 1 < dir->link.size()) dir->first[d + 1] = after;
      return true;
    }
    if (k.count == 0 || after > total) return false;
    dir->link.insert(dir->link.begin() + long(d) + 1, k.next);
    dir->first.insert(dir->first.begin() + long(d) + 1, after);
    dir->page.insert(dir->page.begin() + long(d) + 1, 0);
    ++d;
  }
  return false;
}

// Index of the directory entry holding item K; entry d and the one
// behind it are tried first.
size_t zdirfind(const ZDir& dir, uint32_t K, size_t d) {
  const size_t n = dir.first.size();
  for (size_t e = d; e < n && e <= d + 1; ++e)
    if (dir.first[e] <= K && (e + 1 == n || K < dir.first[e + 1])) return e;
  size_t i = size_t(std::upper_bound(dir.first.begin(), dir.first.end(), K) - dir.first.begin());
  return i ? i - 1 : 0;
}

// Puts cursor [0] on item K; returns its directory entry, or -1.
long zgoto(ZHandle* z, uint32_t K) {
  ZDir* dir = zdirs().get(z->dir);
  tItemList& l = z->cur[0];
  if (!dir || K < 1 || K > l.count || dir->link.empty()) return -1;
  size_t d = zdirfind(*dir, K, z->near);
  z->near = uint32_t(d);
  l.link = dir->link[d];
  l.slot = K - dir->first[d] + 1;
  l.position = K;
  return long(d);
}

uint32_t zdrvwrap(tItemList* l) {
  if (!l) return 0;
  auto* z = static_cast<ZHandle*>(getmem(sizeof(ZHandle)));
  uint32_t dh = z ? zdirs().put(ZDir{}) : 0;
  if (!dh) {
    freemem(z);
    listclose(l);
    return 0;
  }
  z->cur[0] = *l;
  z->cur[1] = *l;
  z->dir = dh;
  z->tailok = 0;
  z->near = 0;
  freemem(l);
  if (!zdirsync(z, 0)) {
    zdirs().remove(dh);
    freemem(z);
    return 0;
  }
  return rtaddr(z);
}

uint32_t zdrvcreate(const void* carrier) {
  return zdrvwrap(listcreate(const_cast<tStore*>(static_cast<const tStore*>(carrier)), 0));
}

uint32_t zdrvattach(const void* carrier, int) {
  tStore* st = const_cast<tStore*>(static_cast<const tStore*>(carrier));
  const uint8_t* h = storeheader(st, kFirstObject, 0);
  if (!h || getu32(h + 4) != 0) return 0;
  return zdrvwrap(listopen(st, kFirstObject));
}

// Puts cursor [0] on item K and gives the carrier page that holds it as the
// directory knows it, without reading the page's link record. None when the
// page does not have the item count the directory gives it: the list's own
// path then looks again and reports what is wrong.
uint8_t* zpage(ZHandle* z, uint32_t K, int forwrite) {
  const long d = zgoto(z, K);
  ZDir* dir = d >= 0 ? zdirs().get(z->dir) : nullptr;
  if (!dir) return nullptr;
  const size_t e = size_t(d);
  const uint32_t pn = dir->page[e];
  const uint32_t end = e + 1 < dir->first.size() ? dir->first[e + 1] : z->cur[0].count + 1;
  tStore* st = sptr<tStore>(z->cur[0].store);
  if (pn < 2 || pn > st->pagecount || end <= dir->first[e]) return nullptr;
  uint8_t* pg = pagefetch(st, pn, forwrite);
  if (!pg || !slotquick(pg, slevel(st)->pagesize) || getu16(pg) != end - dir->first[e]) return nullptr;
  return pg;
}

// The stored bytes of page K, through the directory or else the list.
// Read through the directory, where they lie is noted.
const uint8_t* zitem(uint32_t h, uint32_t K, uint32_t* len) {
  ZHandle* z = zh(h);
  if (uint8_t* pg = zpage(z, K, 0)) {
    if (const uint8_t* item = slotget(pg, int(z->cur[0].slot), len)) {
      ZDir* dir = zdirs().get(z->dir);
      if (dir) dir->note(K, dir->page[z->near], uint32_t(item - pg), *len);
      return item;
    }
  }
  return zgoto(z, K) >= 0 ? listget(&z->cur[0], len, nullptr, 0) : nullptr;
}

int zdrvget(uint32_t h, void* buf, uint32_t page, uint32_t size) {
  uint32_t len = 0;
  const uint8_t* item = zitem(h, page, &len);
  if (!item) {
    std::memset(buf, 0, size);
    return 1;
  }
  if (len == 0) {
    std::memset(buf, 0, size);
  } else if (len >= size) {
    std::memcpy(buf, item, size);
    if (ZDir* dir = zdirs().get(zh(h)->dir)) dir->setdense(page, nonzerobytes(static_cast<const uint8_t*>(buf), size));
  } else {
    uint32_t out = size;
    if (lzoselect(0, item, len, buf, &out) != 0 || out != size) {
      std::memset(buf, 0, size);
      return 1;
    }
  }
  return 0;
}

}  // namespace

// 1 when page K is stored as nothing (all zero), 0 when it is not, -1
// when the item cannot be had.
int zdrvzero(uint32_t h, uint32_t page) {
  uint32_t len = 0;
  return zitem(h, page, &len) ? len == 0 : -1;
}

uint32_t nonzerobytes(const uint8_t* p, uint32_t n) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  uint32_t k = 0, i = 0;
#if defined(__SSE2__)
  // Sixteen at a time: a zero byte compares to 0xFF, and the sums of
  // absolute differences add 255 for each.
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_cmpeq_epi8(v, zero), zero));
  }
  const uint64_t zeros =
      uint64_t(_mm_cvtsi128_si64(sums)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  k = i - uint32_t(zeros / 255);
#endif
  // Eight at a time: the top bit of each byte of t is set exactly where
  // the byte is zero.
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t t = ~(((w & low7) + low7) | w | low7);
    k += 8 - uint32_t(((t >> 7) * 0x0101010101010101ull) >> 56);  // no popcount instruction assumed
  }
  for (; i < n; ++i) k += p[i] != 0;
  return k;
}

namespace {

// Encodes a page into gzbuf; returns its stored length. Mostly zero pages
// (count rows, slotted pages with room left) go through the zero-run
// encoder, several times faster than the library's compressor there.
uint32_t zencode(const void* buf, uint32_t size) {
  if (size < 1) return 0;
  // Half the page or less from the zero-run encoder; text and other pages
  // it cannot shorten that far go to the library's compressor. Its look at
  // every word also tells a zero page, stored as nothing. It writes every
  // nonzero byte as a literal, so a page with more of them than half its
  // size goes to the library without that look (text pages above all).
  // They are counted only when the page's first bytes are mostly nonzero:
  // count rows, mostly zero, are not counted first.
  bool zero = false;
  const auto* in = static_cast<const uint8_t*>(buf);
  constexpr uint32_t kHead = 128;
  const bool dense = size <= kHead || nonzerobytes(in, kHead) > kHead / 2;
  uint32_t out = dense && nonzerobytes(in, size) > size / 2 ? 0 : lzozeroruns(in, size, gzbuf, size / 2, &zero);
  if (zero) return 0;
  if (out == 0) {
    out = sizeof(gzbuf);
    if (lzoselect(1, buf, size, gzbuf, &out) != 0) out = size;
  }
  // A page that would keep four fifths of its bytes or more is kept raw:
  // it is read back by a copy instead of a decompression, and as it keeps
  // its length when it changes, it is written back where it lies (see
  // ZDir). A keyed file of random keys compresses to 80-90%: a million of
  // them went in and were found 20% faster, in a file 8% larger (raw pages
  // go three to a carrier page, not four).
  if (out >= size - size / 5) {
    std::memcpy(gzbuf, buf, size);
    return size;
  }
  return out;
}

int zdrvput(uint32_t h, const void* buf, uint32_t page, uint32_t size) {
  ZHandle* z = zh(h);
  ZDir* dir = zdirs().get(z->dir);
  if (!dir) return 1;
  // A page last seen stored raw, and no sparser now, is stored raw again
  // without trying the compressor, which seldom shortens such a page by a
  // fifth and takes longer over it than over any other (a keyed file's full
  // leaves of random keys: about a second of a million inserts). One such
  // write in eight still tries, so a page whose bytes changed kind is
  // compressed again.
  static uint32_t retry = 0;
  const auto* in = static_cast<const uint8_t*>(buf);
  const uint32_t was = dir->rawdense(page);
  uint32_t len, nz = 0;
  if (was && (++retry & 7) != 0 && (nz = nonzerobytes(in, size)) >= was) {
    std::memcpy(gzbuf, in, size);
    len = size;
  } else {
    len = zencode(buf, size);
  }
  const uint32_t dense = len == size ? (nz ? nz : nonzerobytes(in, size)) : 0;
  tStore* st = sptr<tStore>(z->cur[0].store);
  // At its old length, where it was read: written over in the file when its
  // carrier page is not cached.
  if (const ZDir::Spot* t = dir->held(page); t && t->len == len && len) {
    const int r = pagewritepart(st, t->carrier, t->at, gzbuf, len);
    if (r == 0) dir->setdense(page, dense);
    if (r >= 0) return r;
  }
  // The item resized in place on its page, as the list would do it: the
  // page's links and the directory stay as they are.
  uint8_t* pg = zpage(z, page, 1);
  if (pg) {
    uint32_t s, e;
    const uint32_t carrier = dir->page[z->near];
    if (itembounds(pg, z->cur[0].slot, &s, &e)) {
      uint8_t* p = e - s == len ? pg + s : slotshift(pg, int(z->cur[0].slot), 0, int(len) - int(e - s));
      if (p) {
        if (e - s != len) dir->moved(carrier);
        if (len) std::memcpy(p, gzbuf, len);
        dir->note(page, carrier, uint32_t(p - pg), len, dense);
        return 0;
      }
    }
  }
  long d = zgoto(z, page);
  if (d < 0) return 1;
  // The list's own path may move items of this page and split it: what was
  // noted of its items no longer holds. Where the directory did not match
  // the page, nothing noted is trusted.
  if (pg)
    dir->moved(dir->page[size_t(d)]);
  else
    ++dir->epoch;
  dir->forget(page);
  // A split takes a new page link, from the free chain or behind the
  // table; without one the list's pages and directory stay as they are.
  const tRecTable* lt = sptr<tRecTable>(st->linktab);
  const uint32_t links = lt ? lt->count : 0, freelink = st->freelink;
  if (listsetitem(&z->cur[0], gzbuf, len, nullptr) != 0) {
    z->tailok = 0;
    return 1;
  }
  if (lt && lt->count == links && st->freelink == freelink) return 0;
  z->tailok = 0;
  return zdirsync(z, size_t(d)) ? 0 : 1;
}

int zdrvappend(uint32_t h, const void* buf, uint32_t page, uint32_t size) {
  ZHandle* z = zh(h);
  tItemList* c = z->cur;
  if (page != c[0].count + 1) return 1;
  tItemList& t = c[1];
  t.first = c[0].first;
  t.last = c[0].last;
  t.count = c[0].count;
  if (t.count == 0) {
    listbeforefirst(&t);
  } else if (!z->tailok) {
    // Writes through [0] may have split the last page: find the end again.
    ZDir* dir = zdirs().get(z->dir);
    if (!dir || dir->link.empty()) return 1;
    Link k;
    if (!linkget(sptr<tStore>(t.store), dir->link.back(), k)) return 1;
    t.link = dir->link.back();
    t.slot = k.count;
    t.position = t.count;
  }
  uint32_t len = zencode(buf, size);
  if (listinsert(&t, gzbuf, len, nullptr) != 0) return 1;
  bool wasempty = c[0].count == 0;
  if (wasempty) {
    c[0] = t;
  } else {
    c[0].first = t.first;
    c[0].last = t.last;
    c[0].count = t.count;
  }
  ZDir* dir = zdirs().get(z->dir);
  if (!dir) return 1;
  // An append that stayed on the last page leaves the directory as it is;
  // one that started a new page adds it.
  z->tailok = !dir->link.empty() && dir->link.back() == t.link;
  if (z->tailok) return 0;
  z->tailok = zdirsync(z, dir->link.empty() ? 0 : dir->link.size() - 1);
  return z->tailok ? 0 : 1;
}

uint64_t zdrvextent(uint32_t h, uint32_t) { return zcursors(h)->count; }

uint32_t zdrvclose(uint32_t h, int* err) {
  ZHandle* z = zh(h);
  uint32_t carrier = z->cur[0].store;
  zdirs().remove(z->dir);
  auto* l = static_cast<tItemList*>(getmem(sizeof(tItemList)));
  if (l) {
    *l = z->cur[0];
    listclose(l);  // writes the descriptor
  }
  freemem(z);
  if (err) *err = l ? 0 : 1;
  return carrier;
}

}  // namespace

const tLevelOps kCompressDriver = {zdrvcreate, zdrvattach, zdrvget, zdrvappend, zdrvput, zdrvclose, zdrvextent};

}  // namespace vendrika
