#include "search/ranking.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/arena.h"
#include "runtime/ossvc.h"
#include "search/databases.h"
#include "search/pagestore.h"
#include "search/query.h"
#include "search/searchlog.h"
#include "search/queryengine.h"
#include "search/services.h"
#include "search/settings.h"
#include "search/uspc.h"
#include "store/array.h"
#include "store/keyfile.h"
#include "store/store.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace vendrika {

namespace {

constexpr size_t kWordMax = 50;
RankStats g_stats;  // the last run's, for the program and the results page

constexpr bool isletter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isdigit_(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool iswordchar(unsigned char c) { return isletter(c) || isdigit_(c) || c == '_'; }
constexpr bool isspace_(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
constexpr char lowerc(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// What the scanner makes of a byte, looked up rather than tested.
enum : uint8_t { kSkip, kLetter, kDigit, kSingle, kOpen };
struct ByteTable {
  uint8_t kind[256] = {};
  bool word[256] = {};  // letters, digits and '_'
  char lower[256] = {};
  constexpr ByteTable() {
    for (int c = 0; c < 256; ++c) {
      const auto u = (unsigned char)c;
      kind[c] = isletter(u) ? kLetter : isdigit_(u) ? kDigit : u == '<' ? kOpen : kSkip;
      word[c] = iswordchar(u);
      lower[c] = lowerc(char(u));
    }
    for (unsigned char c : {'\'', ',', '-', '.', '_'}) kind[c] = kSingle;
  }
};
constexpr ByteTable kBytes;

bool matchnocase(const char* p, const char* end, const char* word) {
  for (; *word; ++p, ++word)
    if (p >= end || lowerc(*p) != *word) return false;
  return true;
}

// Short rows of consecutive pages (names, scores, links), gathered per
// array to go out in one write each: written one by one, a kept page's
// dozen rows cost a dozen store calls.
class PageRows {
 public:
  // Takes page d's row of array a: n words, zeros after them up to the
  // row's width.
  void put(tArray* a, int32_t d, const uint32_t* words, size_t n) {
    if (!a || d < 1 || uint32_t(d) > ArrayRows(a)) return;
    Batch* b = nullptr;
    for (Batch& x : batches_)
      if (x.array == a) b = &x;
    if (!b) b = &batches_.emplace_back();
    const uint32_t width = std::max<uint32_t>(ArrayRowWords(a), 1);
    if (b->rows && d != b->first + int32_t(b->rows)) flush(*b);
    if (b->rows == 0) {
      b->array = a;
      b->first = d;
      // At most half a megabyte or 256 rows, however wide a row is.
      b->cap = std::clamp<uint32_t>(kBatchBytes / (4 * width), 1, 256);
      b->words.resize(size_t(b->cap) * width);
    }
    uint32_t* row = b->words.data() + size_t(b->rows) * width;
    const size_t k = std::min<size_t>(n, width);
    std::memcpy(row, words, k * 4);
    std::fill(row + k, row + width, 0u);
    if (++b->rows == b->cap) flush(*b);
  }
  // Writes every batch.
  void flush() {
    for (Batch& b : batches_) flush(b);
  }
  // The pages some row of which could not be written, each counted once.
  int32_t lost() {
    std::sort(lost_.begin(), lost_.end());
    int32_t n = 0, upto = 0;
    for (const auto& [first, end] : lost_) {
      n += std::max(end, upto) - std::max(first, upto);
      upto = std::max(upto, end);
    }
    return n;
  }
  // Forgets the arrays (they close with the run).
  void clear() {
    flush();
    batches_.clear();
    lost_.clear();
  }

 private:
  static constexpr uint32_t kBatchBytes = 512 * 1024;
  struct Batch {
    tArray* array = nullptr;
    int32_t first = 0;
    uint32_t rows = 0, cap = 0;
    std::vector<uint32_t> words;
  };
  void flush(Batch& b) {
    if (b.rows == 0) return;
    if (arrayrwrows(b.array, 0, b.words.data(), uint32_t(b.first), b.rows) != 0)
      lost_.push_back({b.first, b.first + int32_t(b.rows)});
    b.rows = 0;
  }
  std::vector<Batch> batches_;
  std::vector<std::pair<int32_t, int32_t>> lost_;  // [first, end) page ranges
};

// Row helpers over the result database's arrays (missing arrays are
// skipped). Given `rows`, the row joins its array's batch there.
void writewords(tArray* a, int32_t row, const int32_t* words, size_t n, std::vector<uint32_t>& buf,
                PageRows* rows = nullptr) {
  if (!a || row < 1 || uint32_t(row) > ArrayRows(a)) return;
  if (rows) {
    rows->put(a, row, reinterpret_cast<const uint32_t*>(words), n);
    return;
  }
  const uint32_t width = ArrayRowWords(a);
  if (width >= 1 && n >= width) {
    // A full row goes out as it stands; a write only reads the buffer.
    arrayrwrow(a, 0, const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(words)), uint32_t(row));
    return;
  }
  buf.assign(std::max<uint32_t>(width, 1), 0);
  for (size_t i = 0; i < n && i < width; ++i) buf[i] = uint32_t(words[i]);
  arrayrwrow(a, 0, buf.data(), uint32_t(row));
}

void writetext(tArray* a, int32_t row, const char* text, size_t max, std::vector<uint32_t>& buf,
               PageRows* rows = nullptr) {
  if (!a || row < 1 || uint32_t(row) > ArrayRows(a)) return;
  uint32_t words = ArrayRowWords(a);
  buf.assign(std::max<uint32_t>(words, 1), 0);
  size_t n = std::min({std::strlen(text), max, size_t(words) * 4 - (words ? 1 : 0)});
  std::memcpy(buf.data(), text, n);
  if (rows)
    rows->put(a, row, buf.data(), buf.size());
  else
    arrayrwrow(a, 0, buf.data(), uint32_t(row));
}

bool readwords(tArray* a, int32_t row, std::vector<uint32_t>& buf) {
  if (!a || row < 1 || uint32_t(row) > ArrayRows(a)) return false;
  buf.assign(std::max<uint32_t>(ArrayRowWords(a), 1), 0);
  return arrayrwrow(a, 1, buf.data(), uint32_t(row)) == 0;
}

// An array's rows read in runs of up to 256, for a walk over them in order
// (the search database's rows, page by page): one store call a run, not
// one a row.
class RowsAhead {
 public:
  explicit RowsAhead(tArray* a) : a_(a) {}
  // Row `row` into buf, as readwords reads it.
  bool read(int32_t row, std::vector<uint32_t>& buf) {
    if (!a_ || row < 1 || uint32_t(row) > ArrayRows(a_)) return false;
    const uint32_t width = std::max<uint32_t>(ArrayRowWords(a_), 1);
    if (row < first_ || row >= first_ + int32_t(rows_)) {
      first_ = row;
      rows_ = std::min(std::clamp<uint32_t>(kRunBytes / (4 * width), 1, 256), ArrayRows(a_) - uint32_t(row) + 1);
      words_.assign(size_t(rows_) * width, 0);
      if (arrayrwrows(a_, 1, words_.data(), uint32_t(row), rows_) != 0) {
        // Row by row, so that only the rows that cannot be read fail.
        rows_ = 0;
        return readwords(a_, row, buf);
      }
    }
    const uint32_t* p = words_.data() + size_t(row - first_) * width;
    buf.assign(p, p + width);
    return true;
  }

 private:
  static constexpr uint32_t kRunBytes = 256 * 1024;
  tArray* a_;
  int32_t first_ = 0;
  uint32_t rows_ = 0;
  std::vector<uint32_t> words_;
};

// Memory guard: true when the page may go on. The counts since the last
// check are the session's.
bool memoryok(RankSession& r, int32_t length, bool virtualmem) {
  r.bytes += length;
  r.pagecount += 1;
  if (r.bytes <= r.bytethreshold && r.pagecount <= r.countthreshold) return true;
  uint64_t availpage = 0, availvirtual = 0;
  memstatus(nullptr, nullptr, nullptr, nullptr, &availpage, nullptr, &availvirtual);
  if ((virtualmem ? availvirtual : availpage) < r.minmemory) return false;
  r.bytes = r.pagecount = 0;
  return true;
}

bool inkeyfile(tKeyFile* kf, std::string_view w, uint32_t* rec = nullptr) {
  return kf && keyfilefind(kf, w.data(), int32_t(w.size()), 0, rec) != nullptr;
}

// What the run's lists say of a word: excluded, a stop word, its term id,
// or unknown (0). The exclusion and stop-word lists do not change during a
// run and the term index grows only through this pass, so each word is
// looked up in the indexes once per run.
constexpr int32_t kExcluded = -1, kStopWord = -2;
// Marks a term id that some group reads, so that the pass need not look
// it up for every occurrence. Term ids stay far below it: the matrices
// hold a row per term.
constexpr int32_t kGrouped = 1 << 30;

int32_t termkind(const QueryEngine* e, uint32_t id) {
  const PosMatrix* m = e ? e->term : nullptr;
  const bool grouped = !m || !m->linked || (id >= 1 && id - 1 < m->linked->size() && (*m->linked)[id - 1]);
  return int32_t(id) | (grouped ? kGrouped : 0);
}

struct WordHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// A word as the pass hands it on: its bytes followed by zeros up to the
// next multiple of 8, so that it is hashed and compared a word of memory
// at a time.
constexpr size_t kWordBuf = (kWordMax + 1 + 7) / 8 * 8 + 8;
struct PaddedWord {
  const char* p;  // n bytes, then zeros up to a multiple of 8
  size_t n;
  std::string_view view() const { return {p, n}; }
  uint64_t word(size_t i) const {
    uint64_t v;
    std::memcpy(&v, p + 8 * i, 8);
    return v;
  }
};

// Open addressing over the words seen in the run: a lookup per word of
// every page is the hottest step of the pass, so an entry is 16 bytes
// holding the first 8 bytes of its word; the rest of a longer word is in
// one pool.
class WordCache {
 public:
  void clear() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size(), Slot{});
    shift_ = 64 - std::countr_zero(slots_.size());
    pool_.clear();
    used_ = 0;
  }
  // Two multiplications: the table takes its slot from the top bits, which
  // every byte of the word reaches. (One alone leaves words that differ
  // only in a digit or two clustered.) The scanner hands the first eight
  // bytes over as it makes them, so they need not be read back from memory
  // just after being stored.
  static uint64_t hash(const PaddedWord& w, uint64_t head) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = (head ^ (uint64_t(w.n) << 56)) * k;
    for (size_t i = 1; 8 * i < w.n; ++i) h = (h ^ (h >> 31) ^ w.word(i)) * k;
    return (h ^ (h >> 29)) * k;
  }
  static uint64_t hash(const PaddedWord& w) { return hash(w, w.word(0)); }
  // Starts loading the slot a word hashed to h is looked up at first.
  void prefetch(uint64_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[slot(h)]);
  }
  // The entry of w, or none.
  const int32_t* find(const PaddedWord& w, uint64_t h) const {
    if (slots_.empty()) return nullptr;
    const Slot* e = probe(w, h);
    return e->len ? &e->kind : nullptr;
  }
  void set(const PaddedWord& w, uint64_t h, int32_t kind) {
    if (w.n == 0 || w.n > kLongest) return;
    // Kept at most half full, so that most words are found at the first slot.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot* e = probe(w, h);
    if (!e->len) {
      uint32_t off = 0;
      if (w.n > 8) {
        if (pool_.size() + w.n > kPoolMax) return;  // a word not kept is looked up again
        off = uint32_t(pool_.size());
        pool_.append(w.p + 8, w.n - 8);
      }
      e->head = w.word(0);
      e->len = uint8_t(w.n);
      e->off = off;
      ++used_;
    }
    e->kind = kind;
  }

 private:
  static constexpr size_t kLongest = 255;
  static constexpr size_t kPoolMax = size_t(1) << 30;
  struct Slot {
    uint64_t head = 0;  // the word's first 8 bytes, zero-padded
    int32_t kind = 0;
    uint32_t len : 8 = 0;  // 0: empty
    uint32_t off : 24 = 0;  // where the rest of a longer word begins in the pool
  };
  static_assert(sizeof(Slot) == 16);
  size_t slot(uint64_t h) const { return size_t(h >> shift_); }
  Slot* probe(const PaddedWord& w, uint64_t h) const {
    const size_t mask = slots_.size() - 1;
    const uint64_t head = w.word(0);
    for (size_t i = slot(h);; i = (i + 1) & mask) {
      const Slot& e = slots_[i];
      if (!e.len) return const_cast<Slot*>(&e);
      if (e.head == head && e.len == w.n && (w.n <= 8 || std::memcmp(pool_.data() + e.off, w.p + 8, w.n - 8) == 0))
        return const_cast<Slot*>(&e);
    }
  }
  void grow() {
    std::vector<Slot> old(slots_.size() ? slots_.size() * 2 : 1024);
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slots_.size());
    const size_t mask = slots_.size() - 1;
    for (const Slot& e : old) {
      if (!e.len) continue;
      char buf[kLongest + 8] = {};
      std::memcpy(buf, &e.head, 8);
      if (e.len > 8) std::memcpy(buf + 8, pool_.data() + e.off, e.len - 8u);
      size_t i = slot(hash(PaddedWord{buf, e.len}));
      while (slots_[i].len) i = (i + 1) & mask;
      slots_[i] = e;
    }
  }
  std::vector<Slot> slots_;
  int shift_ = 54;  // 64 less log2 of the slot count
  std::string pool_;
  size_t used_ = 0;
};

// What a word is to the run (see kExcluded), looked up in the indexes and
// kept in the run's cache.
[[gnu::noinline]] int32_t lookup(RankSession& r, WordCache& cache, const PaddedWord& w, uint64_t h) {
  const std::string_view v = w.view();
  int32_t k = 0;
  uint32_t id = 0;
  if (inkeyfile(r.exclusion, v))
    k = kExcluded;
  else if (inkeyfile(r.terms, v, &id))
    k = termkind(r.engine, id);
  else if (inkeyfile(r.lexicon, v))
    k = kStopWord;
  cache.set(w, h, k);
  return k;
}

inline int32_t classify(RankSession& r, WordCache& cache, const PaddedWord& w, uint64_t h) {
  if (const int32_t* k = cache.find(w, h)) return *k;
  return lookup(r, cache, w, h);
}

void cacheterm(WordCache& cache, const QueryEngine* e, std::string_view w, uint32_t id) {
  if (w.size() > kWordMax) return;
  char buf[kWordBuf] = {};
  std::memcpy(buf, w.data(), w.size());
  PaddedWord p{buf, w.size()};
  cache.set(p, WordCache::hash(p), termkind(e, id));
}

void writetermsfound(RankSession& r, uint32_t id, std::string_view word, std::vector<uint32_t>& buf) {
  std::string text(word.substr(0, 51));
  writetext(r.termsfound, int32_t(id), text.c_str(), 51, buf);
}

// Records a word at a position, with the truncated terms it matches.
void recordword(QueryEngine* e, uint32_t id, int32_t position, std::string_view word) {
  PosMatrixRecord(e->term, int32_t(id), position, 0);
  if (e->work.states > 0 && !e->work.table.empty()) {
    uint32_t value = 0;
    int32_t error = 0;
    dfascan(word, e->work.table.data(), e->work.states, value, error);
    if (!error && (value & kTruncMatch)) PosMatrixRecord(e->term, int32_t(value & ~kTruncMatch), position, 0);
  }
}

// What QueryEngineCountHits does, as a straight loop over the count row:
// every term the page holds adds one to its page count.
void counthits(QueryEngine* e) {
  const PosMatrix* m = e ? e->term : nullptr;
  if (!m) return;
  const int32_t n = std::min({e->termcount, m->R, e->T});
  const int32_t* c = m->counts.data();
  int32_t* pc = e->pagecounts.data();
  if (e->A == 1 && m->A == 1) {
    // Only the rows the page recorded can hold a count; in batch mode the
    // page's counts reach the run's totals in the same pass.
    PosMatrixFlushHits(e->term, pc, n);
    return;
  }
  PosMatrixFlush(e->term);
  for (int32_t t = 0; t < n; ++t)
    for (int32_t a = 0; a < e->A; ++a)
      if (c[size_t(t) * size_t(m->A) + size_t(a)]) ++pc[t];
}

// A kept page: its text, names, counts and scores. Its rows join their
// batches in `rows` when given, else go straight to the result database.
int32_t storepage(RankSession& r, QueryEngine* e, const char* url, const char* title, const char* text,
                  int32_t length, int32_t relevance, int32_t links, bool vsm, std::vector<uint32_t>& buf,
                  std::vector<int32_t>& row, PageRows* rows) {
  int32_t d = e->doc;
  // The texts are packed one behind the other.
  IfsTail tail{r.ifsend, r.ifspages};
  const int32_t added = IfsItemAppend(r.pages, url, text, uint32_t(length), &tail);
  r.ifsend = tail.end;
  r.ifspages = tail.pages;
  if (added != 0 || keyfilecount(r.pages) != uint32_t(d)) return -1;
  writetext(r.urlname, d, url, dbfmt::kUrlNameMax, buf, rows);
  writetext(r.urltitle, d, title ? title : "", dbfmt::kTitleMax, buf, rows);
  const int32_t cells = e->A * e->T;
  // A count row goes out at once, as it stands: wider than a store page,
  // it gains nothing from a batch but a copy.
  writewords(r.count, d, e->term->counts.data(), std::min<size_t>(size_t(cells), e->term->counts.size()), buf);
  if (!vsm) writewords(r.finalscore, d, &relevance, 1, buf, rows);
  ScoreTable* t = e->table;
  row.assign(size_t(t->Q), 0);
  auto scores = [&](tArray* a, int32_t m) {
    for (int32_t q = 1; q <= t->Q; ++q) row[size_t(q - 1)] = t->holds(d, m) ? t->score(d, m, q) : 0;
    writewords(a, d, row.data(), row.size(), buf, rows);
  };
  scores(r.mebir, 1);
  scores(r.ebir, 2);
  scores(r.boolean, 3);
  if (vsm)
    scores(r.fuzzy, 5);
  else
    scores(r.vsm, 4);
  writewords(r.links, d, &links, 1, buf, rows);
  e->termcount = int32_t(keyfilecount(r.terms));
  counthits(e);
  return 0;
}

// The first eight bytes of a word as the scanner writes it (lower case,
// zeros after its n bytes), made from the text rather than read back from
// where they were just stored. Word bytes are letters, digits and '_',
// so only 'A' to 'Z' change.
inline uint64_t lowerhead(const unsigned char* text, size_t n) {
  constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  uint64_t x;
  std::memcpy(&x, text, 8);
  const uint64_t fromA = (x | high) - 0x41 * ones;  // top bit kept: byte >= 'A'
  const uint64_t pastZ = (x | high) - 0x5B * ones;  // top bit kept: byte > 'Z'
  x |= (fromA & ~pastZ & high) >> 2;
  return n >= 8 ? x : x & ((uint64_t(1) << (8 * n)) - 1);
}
// Where the word bytes (letters, digits, '_') at the start of the eight
// bytes at p end: 0 to 7, or 8 when all eight are word bytes. A word's
// length is what the byte-by-byte loop mispredicted most.
inline uint32_t wordbytes8(const unsigned char* p) {
  constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  uint64_t x;
  std::memcpy(&x, p, 8);
  const uint64_t y = x | high;
  // Top bit of each byte: its low seven bits are at least c.
  auto ge = [y](uint64_t c) { return (y - c * ones) & high; };
  const uint64_t word = ~x & high &  // below 0x80
                        ((ge('0') & ~ge(':')) | (ge('A') & ~ge('[')) | (ge('_') & ~ge('`')) | (ge('a') & ~ge('{')));
  const uint64_t stop = ~word & high;
  return stop ? uint32_t(__builtin_ctzll(stop)) >> 3 : 8;
}
#if defined(__SSE2__) && defined(__x86_64__)
// Sixteen bytes of text at once, for the words that fit in them (nearly
// all): a bit for each byte that is a word byte (letter, digit or '_'), a
// letter (where a word starts), or a byte the scanner stops on when it
// ends a word ('<' and the one-byte tokens; any other byte that ends a
// word is passed over). Each range test moves its range to the bottom of
// the signed bytes, so that one signed compare bounds it.
struct Bytes16 {
  uint32_t word, letter, stop;
};
inline Bytes16 bytes16(__m128i x) {
  const auto below = [](__m128i v, int from, int count) {
    return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(char(0x80 - from))), _mm_set1_epi8(char(-128 + count)));
  };
  const auto is = [x](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  const __m128i letter = below(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 26);
  const __m128i digit = below(x, '0', 10);
  const __m128i stop =
      _mm_or_si128(_mm_or_si128(is('<'), is('\'')), _mm_or_si128(_mm_or_si128(is(','), is('-')), is('.')));
  return {uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), is('_')))),
          uint32_t(_mm_movemask_epi8(letter)), uint32_t(_mm_movemask_epi8(stop))};
}
// The first n bytes of x lowered (only 'A' to 'Z' change), the rest zero.
inline __m128i lowerword16(__m128i x, uint32_t n) {
  alignas(16) static constexpr uint8_t kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i upper =
      _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(char(0x80 - 'A'))), _mm_set1_epi8(char(-128 + 26)));
  const __m128i lowered = _mm_or_si128(x, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
  return _mm_and_si128(lowered, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 16 - n)));
}
#endif
inline uint64_t loadhead(const char* w) {
  uint64_t x;
  std::memcpy(&x, w, 8);
  return x;
}

// The scanner behind RankWords, inlined into the pass so that a word costs
// no indirect call. The sink gives the room for the next word
// (room(): kWordBuf bytes) and takes it (put(n, head): its n bytes are
// there, followed by eight zero bytes, and head holds the first eight of
// them; false stops the scan).
// link(start) handles the anchor tag whose 'a' is at text[start] and
// answers where the scan goes on looking for the tag's '>'.
template <class S, class L>
void scanwords(const char* text, int32_t length, S&& sink, L&& link) {
  if (!text || length <= 0) return;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const int32_t last = length - 1;
  const uint64_t zero = 0;
  int32_t i = 0;
  while (i <= last) {
    const unsigned char c = t[i];
    switch (kBytes.kind[c]) {
      case kSingle: {
        char* w = sink.room();
        w[0] = char(c);
        std::memcpy(w + 1, &zero, 8);
        ++i;
        if (!sink.put(1, c)) return;
        break;
      }
      case kDigit:
        ++i;
        while (i <= last) {
          unsigned char d = t[i];
          unsigned char n = i + 1 <= last ? t[i + 1] : 0;
          if (isdigit_(d)) {
            ++i;
          } else if ((d == '.' || d == ',') && isdigit_(n)) {
            i += 2;
          } else if ((d == 'E' || d == 'e') && (n == '+' || n == '-' || isdigit_(n))) {
            i += 2;
          } else {
            break;
          }
        }
        break;
      case kOpen:
        ++i;
        if (i <= last && isspace_(t[i])) continue;
        if (i <= last && (t[i] == 'a' || t[i] == 'A')) i = link(i);
        if (i <= last) {
          const void* gt = std::memchr(t + i, '>', size_t(length - i));
          i = gt ? int32_t(static_cast<const unsigned char*>(gt) - t) : length;
        }
        ++i;
        break;
      case kLetter: {
        char* w = sink.room();
        const int32_t start = i;
        ++i;
#if defined(__SSE2__) && defined(__x86_64__)
        if (length - start >= 16) {
          const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + start));
          const Bytes16 b = bytes16(x);
          const uint32_t k = uint32_t(__builtin_ctz(~b.word));  // bit 16 of ~word is set
          if (k < 16) {
            // The word and the zeros behind it up to sixteen bytes, then
            // eight more zeros for a word that reaches past eight.
            const __m128i v = lowerword16(x, k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
            std::memcpy(w + k, &zero, 8);
            if (!sink.put(k, uint64_t(_mm_cvtsi128_si64(v)))) return;
            // The byte that ended it, mostly a space, is passed over here
            // rather than by another turn of the loop.
            uint32_t at = k + ((b.stop >> k & 1) ^ 1);
            // The words behind it that start and end in the same sixteen
            // bytes are found from their bits, so that where each starts
            // waits for no load; their bytes are loaded after (inside the
            // text, since it goes on for thirty-two bytes).
            const uint32_t ends = ~b.word & 0xFFFF;
            if (length - start >= 32)
              while (at < 16 && (b.letter >> at & 1) && (ends >> at) != 0) {
                const uint32_t n = uint32_t(__builtin_ctz(ends >> at)), end = at + n;
                char* more = sink.room();
                const __m128i y =
                    lowerword16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + start + int32_t(at))), n);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(more), y);
                std::memcpy(more + n, &zero, 8);
                if (!sink.put(n, uint64_t(_mm_cvtsi128_si64(y)))) return;
                at = end + ((b.stop >> end & 1) ^ 1);
              }
            i = start + int32_t(at);
            break;
          }
          i = start + 16;  // a longer word goes on below
        }
#endif
        for (;;) {
          if (i + 8 > length) {
            while (i <= last && kBytes.word[t[i]]) ++i;
            break;
          }
          const uint32_t k = wordbytes8(t + i);
          i += int32_t(k);
          if (k < 8) break;
        }
        const size_t n = std::min(size_t(i - start), kWordMax);
        const unsigned char* s = t + start;
        uint64_t head;
        if (size_t(start) + (n + 7) / 8 * 8 <= size_t(length)) {
          // Lowered eight bytes at a time, the last eight cut to the word.
          head = lowerhead(s, n);
          std::memcpy(w, &head, 8);
          for (size_t k = 8; k < n; k += 8) {
            const uint64_t x = lowerhead(s + k, n - k);
            std::memcpy(w + k, &x, 8);
          }
          std::memcpy(w + n, &zero, 8);
        } else {
          for (size_t k = 0; k < n; ++k) w[k] = kBytes.lower[s[k]];
          std::memcpy(w + n, &zero, 8);
          head = loadhead(w);
        }
        if (!sink.put(n, head)) return;
        break;
      }
      default:
        ++i;
    }
  }
}

// HtmlHrefScan without its effects: *at and *len receive the web link the
// tag holds (*len 0: none).
int32_t hrefscan(const char* text, int32_t start, int32_t last, int32_t* at, int32_t* len) {
  const char* end = text + last + 1;
  const char* p = text + start + 1;
  const char* link = nullptr;
  *len = 0;
  while (p < end && *p != '>') {
    if (matchnocase(p, end, "href")) {
      p += 4;
      while (p < end && (*p == '=' || *p == '"')) ++p;
      if (matchnocase(p, end, "http")) {
        link = p;
        p += 4;
        break;
      }
      continue;
    }
    ++p;
  }
  if (!link) return int32_t(p - text);
  while (p < end && *p != '>') {
    if (*p == '.' && (matchnocase(p, end, ".gif") || matchnocase(p, end, ".jpg") || matchnocase(p, end, ".jpeg")))
      return int32_t(p - text);
    ++p;
  }
  *at = int32_t(link - text);
  *len = int32_t(p - link);
  return int32_t(p - text);
}

// A page split into its words and web links, then handed to the caller's
// `each` token by token; `each` answers false to stop. Splitting the whole
// page first keeps the scanner's loop small; the word table lookups that
// follow then run in a loop of their own, where they overlap.
struct PageTokens {
  static constexpr size_t kAhead = 16;
  struct Token {
    uint64_t hash;  // a word's; a link's length
    uint32_t at;    // a word's place in `words`; a link's in the text
    int32_t len;    // a word's length; -1: a link
  };
  // Room for the most a page can give: a token and 8 bytes of words for
  // every byte of text, had once and grown with the pages.
  std::unique_ptr<Token[]> tokens;
  std::unique_ptr<uint64_t[]> words;  // PaddedWords, each from a multiple of 8
  std::unique_ptr<int32_t[]> kinds;   // for the caller: what each token is
  size_t count = 0, room = 0;

  bool reserve(int32_t length) {
    const size_t need = size_t(std::max(length, 0)) + 1;
    if (room < need) {
      tokens.reset(new (std::nothrow) Token[need]);
      words.reset(new (std::nothrow) uint64_t[need + kWordBuf / 8]);
      kinds.reset(new (std::nothrow) int32_t[need]);
      room = tokens && words && kinds ? need : 0;
    }
    return room != 0;
  }
  // Splits the text (reserve() first) and hands every token on; answers
  // how many were handed on. The words are looked up in `table` after the
  // split: their slots are loaded as they are hashed. The table outgrows
  // the processor's nearest caches, and the store's work between pages
  // pushes it out of the others, so waiting for each slot in turn took
  // half the time of the lookups.
  template <class F>
  size_t split(const char* text, int32_t length, const WordCache& table, F&& each) {
    struct Sink {
      const WordCache& table;
      Token* t;
      char* const base;
      char* out;
      char* room() { return out; }
      bool put(size_t n, uint64_t head) {
        const uint64_t h = WordCache::hash(PaddedWord{out, n}, head);
        table.prefetch(h);
        *t++ = {h, uint32_t(out - base), int32_t(n)};
        out += (n / 8 + 1) * 8;  // the word and its zeros
        return true;
      }
    } sink{table, tokens.get(), reinterpret_cast<char*>(words.get()), reinterpret_cast<char*>(words.get())};
    scanwords(text, length, sink, [&](int32_t i) {
      int32_t at = 0, len = 0;
      const int32_t next = hrefscan(text, i, length - 1, &at, &len);
      if (len > 0) *sink.t++ = {uint64_t(len), uint32_t(at), -1};
      return next;
    });
    count = size_t(sink.t - tokens.get());
    size_t done = 0;
    while (done < count) {
      // Nearer still, a few tokens ahead.
      if (done + kAhead < count) table.prefetch(tokens[done + kAhead].hash);
      if (!each(done++)) break;
    }
    return done;
  }
  PaddedWord word(const Token& t) const { return {reinterpret_cast<const char*>(words.get()) + t.at, size_t(t.len)}; }
};

}  // namespace

// What the page passes of one run keep from page to page, so that their
// memory is had once and the words they have looked up are known: a run's
// own, made with its first page and gone when the run closes.
struct RankPassState {
  WordCache cache;
  // The page vocabulary: new words of the page in order of first
  // occurrence, numbered after the index's terms.
  std::unordered_map<std::string, uint32_t, WordHash, std::equal_to<>> vocab;
  std::vector<std::string> vocabwords;
  PageTokens page;
  struct Rest {
    uint32_t token;
    int32_t word;  // the word's number on the page, from 1
  };
  std::vector<Rest> rest;
  std::vector<uint32_t> rowbuf;  // a row on its way to the result database
  // A whole run's pages gather their count rows; pages indexed one by one
  // by the program write theirs at once, since it may read them next.
  PageRows rows;
  bool gather = false;
  std::vector<int32_t> scorerow;
  // Pages ranked on part of their words, the term index being full, and
  // the words left out of it.
  int32_t partial = 0;
  int64_t unindexed = 0;
};

namespace {

RankPassState& passof(RankSession& r) {
  if (!r.pass) {
    r.pass = std::make_shared<RankPassState>();
    r.pass->cache.clear();
  }
  return *r.pass;
}

int32_t indexpage(const char* url, const char* title, const char* text, int32_t length, bool vsm) {
  RankSession& r = CurrentRankSession();
  QueryEngine* e = r.engine;
  if (!e || !r.terms || !url || (!text && length > 0) || length < 0) return -1;
  RankPassState& st = passof(r);
  QueryEngineNextDoc(e);
  const uint32_t T = uint32_t(e->T);
  // Rows 1 to U of the result database take pages.
  if (e->doc > e->U) {
    --e->doc;
    return -6;
  }
  if (!memoryok(r, length, vsm)) {
    --e->doc;
    return -8;
  }
  auto& vocab = st.vocab;
  auto& vocabwords = st.vocabwords;
  if (!vocab.empty()) vocab.clear();  // clearing an empty map still wipes its buckets
  vocabwords.clear();
  const uint32_t base = keyfilecount(r.terms);
  int32_t links = 0, result = 0;
  int64_t unindexed = 0;  // words of this page the full term index left out
  WordCache& cache = st.cache;
  PageTokens& page = st.page;
  if (!page.reserve(length)) {
    --e->doc;
    return -8;
  }
  PosMatrix* const m = e->term;
  // Truncated terms are matched word by word; without them a word is
  // counted straight into the matrix.
  const bool plain = m && !(e->work.states > 0 && !e->work.table.empty());
  // Most words are terms of the index that no group reads: with one area
  // they are only counted, as the page is split. The rest of the tokens
  // are handled in order afterwards. Such a word's kind, less one, is below
  // plainkinds (grouped ids, and the kinds that are no term, are not).
  const uint32_t plainkinds = plain && m->A == 1 ? std::min(T - 1, uint32_t(m->R)) : 0;
  // The page's counts reach the run's totals in one go after the loop.
  if (plain) m->batch = true;
  constexpr int32_t kLink = -3;
  using Rest = RankPassState::Rest;
  std::vector<Rest>& rest = st.rest;
  rest.clear();
  const PageTokens::Token* const tokens = page.tokens.get();
  int32_t* const kinds = page.kinds.get();
  int32_t words = 0;
  const size_t handled = page.split(text, length, cache, [&](size_t i) {
    const PageTokens::Token& t = tokens[i];
    if (t.len < 0) {
      kinds[i] = kLink;
      rest.push_back({uint32_t(i), 0});
      return true;
    }
    ++words;
    const int32_t k = kinds[i] = classify(r, cache, page.word(t), t.hash);
    if (uint32_t(k) - 1 < plainkinds) return true;  // counted below
    rest.push_back({uint32_t(i), words});
    return k != kExcluded;  // nothing behind an excluded word counts
  });
  // Words whose place in the index could not be had take no position.
  int32_t skipped = 0;
  // Plain words are counted in one run after the split, where the loads
  // of their cells overlap.
  const size_t counted = handled;
  for (const Rest& x : rest) {
    const PageTokens::Token& t = tokens[x.token];
    int32_t k = kinds[x.token];
    if (k == kLink) {
      ++links;
      // The link is read no further than its length.
      if (LinkCollecting()) LinkDbAddUrl(text + t.at, int32_t(t.hash));
      continue;
    }
    const PaddedWord pw = page.word(t);
    const std::string_view w = pw.view();
    // A word new to the run may have joined the term index since.
    if (k == 0 && vsm) k = classify(r, cache, pw, t.hash);
    if (k == kExcluded) {
      result = -2;
      break;
    }
    if (k == kStopWord) continue;
    uint32_t id = uint32_t(k & ~kGrouped);
    bool grouped = k & kGrouped;
    if (k == 0) {
      // A word the full term index has no room for is left out of the
      // page's counts; it keeps its position, and the page is ranked on
      // the words the index holds (the query's words are always there).
      if (vsm) {
        if (keyfilecount(r.terms) >= T) {
          ++unindexed;
          continue;
        }
        id = keyfileput(r.terms, w.data(), int32_t(w.size()), nullptr);
        if (!id) {
          ++skipped;
          continue;
        }
        writetermsfound(r, id, w, st.rowbuf);
        cacheterm(cache, e, w, id);
      } else {
        auto it = vocab.find(w);
        if (it == vocab.end()) {
          if (base + vocabwords.size() >= T) {
            ++unindexed;
            continue;
          }
          it = vocab.emplace(std::string(w), uint32_t(vocabwords.size() + 1)).first;
          vocabwords.emplace_back(w);
        }
        id = base + it->second;
      }
      grouped = termkind(e, id) & kGrouped;
    }
    const int32_t position = x.word - skipped;
    if (!plain) {
      recordword(e, id, position, w);
    } else if (id >= 1 && int64_t(id) <= m->R) {
      if (!grouped && plainkinds)
        PosMatrixCountPlain(m, int32_t(id));
      else if (PosMatrixCount(m, int32_t(id), position, 0))
        PosMatrixGroups(m, int32_t(id), position, 0);
    }
  }
  if (plainkinds) PosMatrixCountPlainRun(m, kinds, counted, plainkinds);
  // A page that is kept flushes its counts when its hits are counted; a
  // dropped one never had them reach the totals.
  if (!plainkinds) PosMatrixFlush(m);
  auto noteunindexed = [&]() {
    if (!unindexed) return;
    ++st.partial;
    st.unindexed += unindexed;
  };
  if (vsm) {
    // Excluded or not, every page is kept under the vector-space method.
    e->termcount = int32_t(keyfilecount(r.terms));
    if (storepage(r, e, url, title, text, length, 0, links, true, st.rowbuf, st.scorerow, st.gather ? &st.rows : nullptr) != 0) {
      QueryEngineDropDoc(e);
      return -1;
    }
    noteunindexed();
    return 0;
  }
  if (result != -2) result = QueryEngineRelevance(e);
  if (result <= 0) {
    QueryEngineDropDoc(e);
  } else {
    // The page's new words join the term index in the order they came.
    for (const std::string& word : vocabwords) {
      uint32_t id = keyfileput(r.terms, word.data(), int32_t(word.size()), nullptr);
      if (!id) break;
      writetermsfound(r, id, word, st.rowbuf);
      cacheterm(cache, e, word, id);
    }
    if (storepage(r, e, url, title, text, length, result, links, false, st.rowbuf, st.scorerow, st.gather ? &st.rows : nullptr) != 0) {
      QueryEngineDropDoc(e);
      result = -1;
    } else {
      noteunindexed();
    }
  }
  return result;
}

}  // namespace

const RankStats& RankLastRun() { return g_stats; }

int32_t HtmlHrefScan(const char* text, int32_t start, int32_t last, int32_t* links) {
  int32_t at = 0, len = 0;
  const int32_t next = hrefscan(text, start, last, &at, &len);
  if (len > 0) {
    ++*links;
    if (LinkCollecting()) LinkDbAddUrl(text + at, len);
  }
  return next;
}

void RankWords(const char* text, int32_t length, int32_t* links, const std::function<bool(std::string_view)>& word) {
  struct Sink {
    const std::function<bool(std::string_view)>& word;
    alignas(8) char buf[kWordBuf];
    char* room() { return buf; }
    bool put(size_t n, uint64_t) { return word(std::string_view(buf, n)); }
  } sink{word, {}};
  scanwords(text, length, sink, [&](int32_t i) { return links ? HtmlHrefScan(text, i, length - 1, links) : i; });
}

int32_t RankIndexPage(const char* url, const char* title, const char* text, int32_t length) {
  return indexpage(url, title, text, length, false);
}

int32_t RankIndexPageVsm(const char* url, const char* title, const char* text, int32_t length) {
  return indexpage(url, title, text, length, true);
}

int32_t RankSearchResults(const char* a, const char* b) {
  g_stats = RankStats{};
  if (!a || !b) return 1025;
  if (std::strcmp(a, b) == 0) return 1066;
  g_stats.database = DbFileName(b, "dba");
  std::string specpath = DbFileName(b, "spc");
  UserSpec spec = LoadUserSpecifications(specpath.c_str());
  if (!spec) return 1026;
  int32_t method = 1;
  int32_t rc = RankDbOpen(b, UserSpecGetUserQueryStrings(spec), 0, &method);
  auto finish = [&](int32_t code) {
    SearchDbClose();
    int32_t closed = RankDbFinish();
    UserSpecDestroy(spec);
    // A result database that could not be written back loses every page:
    // that outweighs pages lost one by one.
    return code != 0 && !(code == kRankPagesLost && closed != 0) ? code : closed;
  };
  if (rc != 0) {
    UserSpecDestroy(spec);
    return rc;
  }
  RankSession& r = CurrentRankSession();
  if (!r.dba || !r.pages || !r.terms) return finish(1029);
  if (SearchDbOpen(a) != 0) return finish(1032);
  uint32_t st = 0;
  DimensionSize(r.stream, "url", &st);
  if (st) return finish(1030);
  DimensionSize(r.stream, "engines", &st);
  if (st) return finish(1031);
  tRecStream* s = SearchDbSet();
  struct Need {
    tRecStream* stream;
    const char* name;
    int32_t code;
    tArray* a = nullptr;
  } need[] = {{s, "relevance", 1060}, {r.stream, "relevance", 1061}, {s, "status", 1062}, {r.stream, "status", 1063},
              {s, "hits", 1064},      {s, "annotations", 1065},     {s, "urlsdeleted", 1067}};
  auto freeall = [&]() {
    for (Need& n : need) arrayfree(n.a);
  };
  for (Need& n : need)
    if (!(n.a = arrayopen(n.stream, n.name, &st))) {
      freeall();
      return finish(n.code);
    }
  tArray *srel = need[0].a, *rrel = need[1].a, *sstat = need[2].a, *rstat = need[3].a, *shits = need[4].a,
         *sann = need[5].a, *sdel = need[6].a;
  tArray* stitle = arrayopen(s, "urltitle", &st);
  // The search database's rows, read ahead page by page.
  RowsAhead relrows(srel), statrows(sstat), annrows(sann), delrows(sdel), titlerows(stitle);
  tKeyFile* store = SearchDbPageStore();
  if (!store) {
    arrayfree(stitle);
    freeall();
    return finish(-1);
  }
  const int32_t E = SearchDbEngineCount();
  RankStats& g = g_stats;
  g.terms = r.engine ? r.engine->T : 0;
  g.maxpages = GetSpecIntValue(UserSpecGetLimitValues(spec), "MaxPages");
  // The search program's count of the pages it found, when its limit kept
  // fewer of them.
  if (tArray* found = arrayopen(s, "pagesfound", &st)) {
    std::vector<uint32_t> v;
    if (readwords(found, 1, v) && v[0] <= 0x7FFFFFFF) g.found = int32_t(v[0]);
    arrayfree(found);
  }
  int32_t told = 0;  // lost pages named in the search log
  auto lost = [&](const std::string& page, const char* why) {
    if (++told <= 10) searchlog("The page " + page + " was not ranked: " + why + ".");
  };
  std::vector<uint32_t> row, row2;
  // The page's bytes and a NUL; grown with the pages, never cleared, since
  // the read fills it.
  std::unique_ptr<char[]> text;
  size_t room = 0;
  std::string url;
  const uint32_t count = keyfilecount(store);
  passof(r).gather = true;
  for (uint32_t n = 1; n <= count; ++n) {
    uint32_t keylen = 0;
    const uint8_t* k = keyfileget(store, n, &keylen);
    if (!k) break;
    url.assign(reinterpret_cast<const char*>(k), keylen);
    ++g_stats.pages;
    // The page's place {offset, length} is in its own record, so the key
    // need not be looked up twice more by name. A key holding a NUL would
    // be looked up cut short by name: such a page keeps the lookups.
    const uint8_t* place = keylen > 0 && !std::memchr(url.data(), 0, keylen) ? keyfiledata(store, n, 0) : nullptr;
    uint32_t offset = place ? getu32(place) : 0, length = place ? getu32(place + 4) : 0;
    int32_t size = place ? (length > 0x7FFFFFFF ? -1 : int32_t(length)) : IfsItemSize(store, url.c_str());
    if (delrows.read(int32_t(n), row) && row[0] != 0) {
      ++g.deleted;
      continue;
    }
    if (size < 0) {
      ++g.unread;
      lost(url, "its text cannot be found in the page store");
      continue;
    }
    if (size == 0) {  // nothing to rank
      ++g.rejected;
      continue;
    }
    char title[dbfmt::kTitleRead + 1] = {0};
    if (titlerows.read(int32_t(n), row)) {
      std::memcpy(title, row.data(), std::min<size_t>(row.size() * 4, dbfmt::kTitleRead));
    }
    if (room < size_t(size) + 1) {
      text.reset(new (std::nothrow) char[size_t(size) + 1]);
      room = text ? size_t(size) + 1 : 0;
    }
    bool read;
    if (!text) {
      read = false;
    } else if (place) {
      tStore* ps = IfsStoreOf(store);
      read = ps && blobread(ps, text.get(), offset, length) != 0;
    } else {
      read = IfsItemRead(store, url.c_str(), text.get(), size + 1) == 0;
    }
    if (text) text[size] = 0;
    int32_t result;
    if (!read)
      result = -1;
    else
      result = indexpage(url.c_str(), title, text.get(), size, method == 4);
    g.last = result;
    if (result > 0 || (method == 4 && result == 0)) {
      ++g.kept;
    } else if (result == 0 || result == -2) {
      ++g.rejected;
    } else if (!read) {
      ++g.unread;
      lost(url, "its text cannot be read");
    } else if (result == -6) {
      ++g.norow;
      lost(url, "the result database has no free URL row");
    } else if (result == -8) {
      ++g.memory;
      lost(url, "too little free memory");
    } else {
      ++g.unstored;
      lost(url, "it cannot be written to the result database");
    }
    // A page kept is the page index's last record; a URL holding a NUL was
    // keyed cut short and is looked up as it stands (and not found).
    uint32_t rec = 0;
    if (result > 0 && (std::memchr(url.data(), 0, url.size()) ? inkeyfile(r.pages, url, &rec)
                                                               : (rec = keyfilecount(r.pages)) != 0)) {
      // The search program's words for this page, copied unchanged.
      for (int32_t e = 1; e <= E; ++e) {
        uint32_t one = 0;
        if (arrayrw(shits, 1, &one, n, uint32_t(e)) == 0 && r.hits) arrayrw(r.hits, 0, &one, rec, uint32_t(e));
      }
      RankPassState& ps = passof(r);
      if (E >= 1 && annrows.read(int32_t(n), row) && r.annotation && rec <= ArrayRows(r.annotation))
        ps.rows.put(r.annotation, int32_t(rec), row.data(), row.size());
      if (relrows.read(int32_t(n), row) && rrel && rec <= ArrayRows(rrel))
        ps.rows.put(rrel, int32_t(rec), row.data(), 1);
      if (statrows.read(int32_t(n), row) && rstat && rec <= ArrayRows(rstat))
        ps.rows.put(rstat, int32_t(rec), row.data(), 1);
    }
  }
  {
    // Every gathered row goes out before anything reads the rows back.
    RankPassState& ps = passof(r);
    ps.rows.flush();
    ps.gather = false;
    if (const int32_t unwritten = ps.rows.lost()) {
      g.kept -= unwritten;
      g.unstored += unwritten;
      searchlog("The rows of " + std::to_string(unwritten) + " ranked pages could not be written to the result database.");
    }
    ps.rows.clear();
  }
  if (method == 4 && r.engine) {
    int32_t P = int32_t(keyfilecount(r.pages));
    QueryEngine* e = r.engine;
    QueryEngineScoreVsm(e, P, [&](int32_t d, std::vector<int32_t>& out) {
      if (!readwords(r.count, d, row2)) return false;
      out.assign(row2.begin(), row2.end());
      return true;
    });
    std::vector<int32_t> scores(size_t(e->table->Q), 0);
    for (int32_t d = 1; d <= P; ++d) {
      if (!e->table->holds(d, 4)) continue;
      for (int32_t q = 1; q <= e->table->Q; ++q) scores[size_t(q - 1)] = e->table->score(d, 4, q);
      writewords(r.vsm, d, scores.data(), scores.size(), passof(r).rowbuf);
      int32_t mean = ScoreMethodMean(e->table, d, 4);
      writewords(r.finalscore, d, &mean, 1, passof(r).rowbuf);
    }
  }
  arrayfree(stitle);
  freeall();
  if (r.pass) {
    g.partial = r.pass->partial;
    g.unindexed = r.pass->unindexed;
  }
  g.dropped = g.norow + g.memory;
  g.failed = g.unread + g.unstored;
  const bool pageslost = g.dropped > 0 || g.failed > 0;
  searchlog(RankReport(g), pageslost ? "ERROR" : "General");
  return finish(pageslost ? kRankPagesLost : 0);
}

std::string RankReport(const RankStats& s) {
  if (s.pages == 0 && s.found == 0) return {};
  auto n = [](int64_t v) { return std::to_string(v); };
  std::string t = "Ranked " + n(s.pages) + (s.pages == 1 ? " page: " : " pages: ") + n(s.kept) + " kept, " +
                  n(s.rejected) + " not relevant or excluded";
  if (s.deleted) t += ", " + n(s.deleted) + " deleted by the search";
  t += ", " + n(s.dropped) + " dropped";
  std::string why;
  auto reason = [&](int32_t v, const char* text) {
    if (!v) return;
    why += why.empty() ? " (" : ", ";
    why += n(v) + " " + text;
  };
  reason(s.norow, "for want of a URL row in the result database");
  reason(s.memory, "for want of free memory");
  t += why.empty() ? "" : why + ")";
  t += ", " + n(s.failed) + " failed";
  why.clear();
  reason(s.unread, "unreadable");
  reason(s.unstored, "not written to the result database");
  t += why.empty() ? "" : why + ")";
  t += ".";
  if (s.partial)
    t += " The term index is full at " + n(s.terms) + " terms: " + n(s.partial) +
         (s.partial == 1 ? " page was" : " pages were") + " ranked without " + n(s.unindexed) +
         " of their words.";
  if (s.found > s.pages)
    t += " The search kept " + n(s.pages) + " of the " + n(s.found) + " pages it found (MaxPages " +
         n(s.maxpages) + ").";
  return t;
}

std::string RankReportFor(const char* name) {
  if (!name || g_stats.database.empty() || DbFileName(name, "dba") != g_stats.database) return {};
  return RankReport(g_stats);
}

int32_t RankCount(const char* name) {
  const RankStats& s = g_stats;
  const std::string_view k = name ? name : "";
  const std::pair<std::string_view, int32_t> counts[] = {
      {"pages", s.pages},     {"kept", s.kept},     {"rejected", s.rejected}, {"deleted", s.deleted},
      {"dropped", s.dropped}, {"failed", s.failed}, {"partial", s.partial},   {"found", s.found},
      {"norow", s.norow},     {"memory", s.memory}, {"unread", s.unread},     {"unstored", s.unstored}};
  for (const auto& [key, v] : counts)
    if (k == key) return v;
  return -1;
}

}  // namespace vendrika
