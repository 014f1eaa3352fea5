#include "search/ranking.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/arena.h"
#include "runtime/ossvc.h"
#include "search/databases.h"
#include "search/pagestore.h"
#include "search/query.h"
#include "search/queryengine.h"
#include "search/services.h"
#include "search/settings.h"
#include "search/uspc.h"
#include "store/array.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

namespace {

constexpr size_t kWordMax = 50;
RankStats g_stats;

bool isletter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isdigit_(unsigned char c) { return c >= '0' && c <= '9'; }
bool iswordchar(unsigned char c) { return isletter(c) || isdigit_(c) || c == '_'; }
bool isspace_(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
char lowerc(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool matchnocase(const char* p, const char* end, const char* word) {
  for (; *word; ++p, ++word)
    if (p >= end || lowerc(*p) != *word) return false;
  return true;
}

// Row helpers over the result database's arrays (missing arrays are skipped).
void writewords(tArray* a, int32_t row, const int32_t* words, size_t n) {
  if (!a || row < 1 || uint32_t(row) > ArrayRows(a)) return;
  const uint32_t width = ArrayRowWords(a);
  if (width >= 1 && n >= width) {
    // A full row goes out as it stands; a write only reads the buffer.
    arrayrwrow(a, 0, const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(words)), uint32_t(row));
    return;
  }
  static std::vector<uint32_t> buf;
  buf.assign(std::max<uint32_t>(width, 1), 0);
  for (size_t i = 0; i < n && i < width; ++i) buf[i] = uint32_t(words[i]);
  arrayrwrow(a, 0, buf.data(), uint32_t(row));
}

void writetext(tArray* a, int32_t row, const char* text, size_t max) {
  if (!a || row < 1 || uint32_t(row) > ArrayRows(a)) return;
  uint32_t words = ArrayRowWords(a);
  static std::vector<uint32_t> buf;  // kept: a row per page and name
  buf.assign(std::max<uint32_t>(words, 1), 0);
  size_t n = std::min({std::strlen(text), max, size_t(words) * 4 - (words ? 1 : 0)});
  std::memcpy(buf.data(), text, n);
  arrayrwrow(a, 0, buf.data(), uint32_t(row));
}

bool readwords(tArray* a, int32_t row, std::vector<uint32_t>& buf) {
  if (!a || row < 1 || uint32_t(row) > ArrayRows(a)) return false;
  buf.assign(std::max<uint32_t>(ArrayRowWords(a), 1), 0);
  return arrayrwrow(a, 1, buf.data(), uint32_t(row)) == 0;
}

// The run's state beside the session record.
struct Pass {
  int32_t bytes = 0, pages = 0;  // since the last memory check
};
Pass g_pass;

// Memory guard: true when the page may go on.
bool memoryok(int32_t length, bool virtualmem) {
  RankSession& r = CurrentRankSession();
  g_pass.bytes += length;
  g_pass.pages += 1;
  if (g_pass.bytes <= r.bytethreshold && g_pass.pages <= r.countthreshold) return true;
  uint64_t availpage = 0, availvirtual = 0;
  memstatus(nullptr, nullptr, nullptr, nullptr, &availpage, nullptr, &availvirtual);
  if ((virtualmem ? availvirtual : availpage) < r.minmemory) return false;
  g_pass.bytes = g_pass.pages = 0;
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
  const QueryEngine* engine = nullptr;  // the run the entries belong to

  void clear() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size(), Slot{});
    pool_.clear();
    used_ = 0;
  }
  static uint64_t hash(const PaddedWord& w) {
    uint64_t h = w.word(0) ^ (uint64_t(w.n) << 56);
    for (size_t i = 1; 8 * i < w.n; ++i) h = (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull ^ w.word(i);
    // Every bit of the word reaches the low bits the table looks at.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }
  // The entry of w, or none.
  const int32_t* find(const PaddedWord& w, uint64_t h) const {
    if (slots_.empty()) return nullptr;
    const Slot* e = probe(w, h);
    return e->len ? &e->kind : nullptr;
  }
  // Starts loading the slot of a word with hash h.
  void prefetch(uint64_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[size_t(h) & (slots_.size() - 1)]);
  }
  void set(const PaddedWord& w, uint64_t h, int32_t kind) {
    if (w.n == 0 || w.n > kLongest) return;
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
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
  Slot* probe(const PaddedWord& w, uint64_t h) const {
    const size_t mask = slots_.size() - 1;
    const uint64_t head = w.word(0);
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
      const Slot& e = slots_[i];
      if (!e.len) return const_cast<Slot*>(&e);
      if (e.head == head && e.len == w.n && (w.n <= 8 || std::memcmp(pool_.data() + e.off, w.p + 8, w.n - 8) == 0))
        return const_cast<Slot*>(&e);
    }
  }
  void grow() {
    std::vector<Slot> old(slots_.size() ? slots_.size() * 2 : 1024);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& e : old) {
      if (!e.len) continue;
      char buf[kLongest + 8] = {};
      std::memcpy(buf, &e.head, 8);
      if (e.len > 8) std::memcpy(buf + 8, pool_.data() + e.off, e.len - 8u);
      size_t i = size_t(hash(PaddedWord{buf, e.len})) & mask;
      while (slots_[i].len) i = (i + 1) & mask;
      slots_[i] = e;
    }
  }
  std::vector<Slot> slots_;
  std::string pool_;
  size_t used_ = 0;
};
WordCache g_cache;

// What a word is to the run (see kExcluded); the cache is the run's.
int32_t classify(RankSession& r, const PaddedWord& w, uint64_t h) {
  if (const int32_t* k = g_cache.find(w, h)) return *k;
  const std::string_view v = w.view();
  int32_t k = 0;
  uint32_t id = 0;
  if (inkeyfile(r.exclusion, v))
    k = kExcluded;
  else if (inkeyfile(r.terms, v, &id))
    k = int32_t(id);
  else if (inkeyfile(r.lexicon, v))
    k = kStopWord;
  g_cache.set(w, h, k);
  return k;
}

void cacheterm(std::string_view w, uint32_t id) {
  if (w.size() > kWordMax) return;
  char buf[kWordBuf] = {};
  std::memcpy(buf, w.data(), w.size());
  PaddedWord p{buf, w.size()};
  g_cache.set(p, WordCache::hash(p), int32_t(id));
}

void writetermsfound(uint32_t id, std::string_view word) {
  RankSession& r = CurrentRankSession();
  std::string text(word.substr(0, 51));
  writetext(r.termsfound, int32_t(id), text.c_str(), 51);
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
    for (int32_t t = 0; t < n; ++t) pc[t] += c[t] != 0;
    return;
  }
  for (int32_t t = 0; t < n; ++t)
    for (int32_t a = 0; a < e->A; ++a)
      if (c[size_t(t) * size_t(m->A) + size_t(a)]) ++pc[t];
}

// A kept page: its text, names, counts and scores.
int32_t storepage(QueryEngine* e, const char* url, const char* title, const char* text, int32_t length,
                  int32_t relevance, int32_t links, bool vsm) {
  RankSession& r = CurrentRankSession();
  int32_t d = e->doc;
  // The texts are packed one behind the other.
  IfsTail tail{r.ifsend, r.ifspages};
  const int32_t added = IfsItemAppend(r.pages, url, text, uint32_t(length), &tail);
  r.ifsend = tail.end;
  r.ifspages = tail.pages;
  if (added != 0 || keyfilecount(r.pages) != uint32_t(d)) return -1;
  writetext(r.urlname, d, url, dbfmt::kUrlNameMax);
  writetext(r.urltitle, d, title ? title : "", dbfmt::kTitleMax);
  const int32_t cells = e->A * e->T;
  writewords(r.count, d, e->term->counts.data(), std::min<size_t>(size_t(cells), e->term->counts.size()));
  if (!vsm) writewords(r.finalscore, d, &relevance, 1);
  ScoreTable* t = e->table;
  static std::vector<int32_t> row;
  row.assign(size_t(t->Q), 0);
  auto scores = [&](tArray* a, int32_t m) {
    for (int32_t q = 1; q <= t->Q; ++q) row[size_t(q - 1)] = t->holds(d, m) ? t->score(d, m, q) : 0;
    writewords(a, d, row.data(), row.size());
  };
  scores(r.mebir, 1);
  scores(r.ebir, 2);
  scores(r.boolean, 3);
  if (vsm)
    scores(r.fuzzy, 5);
  else
    scores(r.vsm, 4);
  writewords(r.links, d, &links, 1);
  e->termcount = int32_t(keyfilecount(r.terms));
  counthits(e);
  return 0;
}

// The scanner behind RankWords, inlined into the pass so that a word costs
// no indirect call. With Padded the word handed over is followed by zeros
// up to a multiple of 8 (a PaddedWord).
// link(start) handles the anchor tag whose 'a' is at text[start] and
// answers where the scan goes on looking for the tag's '>'.
template <bool Padded, class F, class L>
void scanwords(const char* text, int32_t length, F&& word, L&& link) {
  if (!text || length <= 0) return;
  const int32_t last = length - 1;
  alignas(8) char buf[kWordBuf];
  const uint64_t zero = 0;
  int32_t i = 0;
  while (i <= last) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\'' || c == ',' || c == '-' || c == '.' || c == '_') {
      buf[0] = char(c);
      ++i;
      if (Padded) std::memcpy(buf + 1, &zero, 8);
      if (!word(std::string_view(buf, 1))) return;
    } else if (isdigit_(c)) {
      ++i;
      while (i <= last) {
        unsigned char d = (unsigned char)text[i];
        unsigned char n = i + 1 <= last ? (unsigned char)text[i + 1] : 0;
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
    } else if (c == '<') {
      ++i;
      if (i <= last && isspace_((unsigned char)text[i])) continue;
      if (i <= last && (text[i] == 'a' || text[i] == 'A')) i = link(i);
      while (i <= last && text[i] != '>') ++i;
      ++i;
    } else if (isletter(c)) {
      size_t n = 0;
      while (i <= last && iswordchar((unsigned char)text[i])) {
        if (n < kWordMax) buf[n++] = lowerc(text[i]);
        ++i;
      }
      if (Padded) std::memcpy(buf + n, &zero, 8);
      if (!word(std::string_view(buf, n))) return;
    } else {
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

// A page split into its words and web links before they are handled, so
// that the word table's slot of a word coming up is fetched while the
// words before it are handled.
struct PageTokens {
  struct Token {
    uint64_t hash;  // a word's; a link's length
    uint32_t at;    // a word's place in `words`; a link's in the text
    int32_t len;    // a word's length; -1: a link
  };
  // Room for the most a page can give: a token and 8 bytes of words for
  // every byte of text, had once and grown with the pages.
  std::unique_ptr<Token[]> tokens;
  std::unique_ptr<uint64_t[]> words;  // PaddedWords, each from a multiple of 8
  size_t count = 0, room = 0;

  bool split(const char* text, int32_t length) {
    count = 0;
    const size_t need = size_t(std::max(length, 0)) + 1;
    if (room < need) {
      tokens.reset(new (std::nothrow) Token[need]);
      words.reset(new (std::nothrow) uint64_t[need + kWordBuf / 8]);
      room = tokens && words ? need : 0;
      if (!room) return false;
    }
    Token* t = tokens.get();
    char* const base = reinterpret_cast<char*>(words.get());
    char* out = base;
    scanwords<true>(
        text, length,
        [&](std::string_view w) {
          const size_t bytes = (w.size() / 8 + 1) * 8;  // the word and its zeros
          std::memcpy(out, w.data(), bytes);
          *t++ = {WordCache::hash(PaddedWord{w.data(), w.size()}), uint32_t(out - base), int32_t(w.size())};
          out += bytes;
          return true;
        },
        [&](int32_t i) {
          int32_t at = 0, len = 0;
          const int32_t next = hrefscan(text, i, length - 1, &at, &len);
          if (len > 0) *t++ = {uint64_t(len), uint32_t(at), -1};
          return next;
        });
    count = size_t(t - tokens.get());
    return true;
  }
  PaddedWord word(const Token& t) const { return {reinterpret_cast<const char*>(words.get()) + t.at, size_t(t.len)}; }
};

// Splits the next page on a helper thread while the pass handles the
// current one. Between pages the helper looks for work in a tight loop (a
// wake-up per page would cost more than the split), and it sleeps when no
// page came for a while.
// A page to make ready on the helper: its compressed pages decoded into
// text (when coded holds any), then split into out.
struct PageJob {
  PageTokens* out = nullptr;
  char* text = nullptr;
  int32_t length = 0;
  const tCodedRead* coded = nullptr;
};
// The outcomes of a job: done; the split ran out of memory; decoding
// failed; left to a helper that took too long (its page is not to be used).
constexpr int kJobSplit = 0, kJobUnsplit = 1, kJobUndecoded = 2, kJobLeft = 3;

int runjob(const PageJob& j) {
  if (j.coded && !j.coded->parts.empty() && !blobdecode(j.text, *j.coded)) return kJobUndecoded;
  return j.out->split(j.text, j.length) ? kJobSplit : kJobUnsplit;
}

class Splitter {
 public:
  // Never destroyed, like the helper, which ends with the process.
  static Splitter& get() {
    static Splitter* s = new Splitter();
    return *s;
  }
  // Starts the job; false when there is no helper, or it is still busy
  // with a job left to it.
  bool post(const PageJob& job) {
    if (!start()) return false;
    if (left_) {
      if (state_.load(std::memory_order_acquire) != kDone) return false;
      state_.store(kIdle, std::memory_order_relaxed);
      left_ = nullptr;
    }
    job_ = job;
    state_.store(kPosted);
    if (sleeping_.load()) {
      std::lock_guard<std::mutex> lk(m_);
      cv_.notify_one();
    }
    return true;
  }
  // The outcome of the job posted last (kJob*): when the helper has not
  // begun it, the caller does it (the helper may have lost its processor).
  // A helper that has begun but takes far longer than a page needs (it
  // lost its processor) is left to finish alone: kJobLeft.
  int wait() {
    int posted = kPosted;
    if (state_.compare_exchange_strong(posted, kIdle, std::memory_order_acq_rel)) return runjob(job_);
    for (uint32_t spins = 0; state_.load(std::memory_order_acquire) != kDone; ++spins) {
      if (spins > kPatience) {
        left_ = job_.text;
        return kJobLeft;
      }
      __builtin_ia32_pause();
    }
    state_.store(kIdle, std::memory_order_relaxed);
    return result_;
  }
  // Before text (and the tokens of its job) is used again: waits for a job
  // left with it.
  void settle(const char* text) {
    if (!left_ || left_ != text) return;
    while (state_.load(std::memory_order_acquire) != kDone) std::this_thread::yield();
    state_.store(kIdle, std::memory_order_relaxed);
    left_ = nullptr;
  }

 private:
  static constexpr int kIdle = 0, kPosted = 1, kDone = 2, kRunning = 3;
  static constexpr uint32_t kLook = 200000;     // pauses the helper looks for a page before it sleeps
  static constexpr uint32_t kPatience = 40000;  // pauses the pass waits for a job under way

  Splitter() = default;
  bool start() {
    if (started_) return usable_ && !forked_.load();
    started_ = true;
    if (std::thread::hardware_concurrency() < 2) return false;
    pthread_atfork(nullptr, nullptr, [] { Splitter::get().forked_ = true; });
    try {
      t_ = std::thread([this] { run(); });
      usable_ = true;
    } catch (const std::exception&) {
      usable_ = false;
    }
    return usable_;
  }
  void run() {
    for (;;) {
      for (uint32_t spins = 0; state_.load(std::memory_order_acquire) != kPosted;) {
        if (++spins < kLook) {
          __builtin_ia32_pause();
          continue;
        }
        std::unique_lock<std::mutex> lk(m_);
        sleeping_.store(true);
        cv_.wait(lk, [this] { return state_.load() == kPosted; });
        sleeping_.store(false);
        spins = 0;
      }
      int posted = kPosted;
      if (!state_.compare_exchange_strong(posted, kRunning, std::memory_order_acq_rel)) continue;  // taken back
      result_ = runjob(job_);
      state_.store(kDone, std::memory_order_release);
    }
  }

  bool started_ = false, usable_ = false;
  std::thread t_;
  std::mutex m_;
  std::condition_variable cv_;
  std::atomic<int> state_{kIdle};
  std::atomic<bool> sleeping_{false}, forked_{false};
  PageJob job_;
  int result_ = kJobSplit;
  const char* left_ = nullptr;  // the text of a job left to the helper
};

// pre: the page already split (by the Splitter), or none.
int32_t indexpage(const char* url, const char* title, const char* text, int32_t length, bool vsm,
                  const PageTokens* pre = nullptr) {
  RankSession& r = CurrentRankSession();
  QueryEngine* e = r.engine;
  if (!e || !r.terms || !url || (!text && length > 0) || length < 0) return -1;
  QueryEngineNextDoc(e);
  const uint32_t T = uint32_t(e->T);
  if (keyfilecount(r.terms) >= T) {
    --e->doc;
    return -7;
  }
  if (e->doc >= e->U) {
    --e->doc;
    return -6;
  }
  if (!memoryok(length, vsm)) {
    --e->doc;
    return -8;
  }
  // The page vocabulary: new words of the page in order of first
  // occurrence, numbered after the index's terms.
  // Kept from page to page so that their memory is had once.
  static std::unordered_map<std::string, uint32_t, WordHash, std::equal_to<>> vocab;
  static std::vector<std::string> vocabwords;
  if (!vocab.empty()) vocab.clear();  // clearing an empty map still wipes its buckets
  vocabwords.clear();
  const uint32_t base = keyfilecount(r.terms);
  int32_t position = 0, links = 0, result = 0;
  if (g_cache.engine != r.engine) {
    g_cache.clear();
    g_cache.engine = r.engine;
  }
  static PageTokens own;
  if (!pre && !own.split(text, length)) {
    --e->doc;
    return -8;
  }
  const PageTokens& page = pre ? *pre : own;
  // How many words ahead the table slot is fetched.
  constexpr size_t kAhead = 6;
  const size_t count = page.count;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) g_cache.prefetch(page.tokens[i + kAhead].hash);
    const PageTokens::Token& t = page.tokens[i];
    if (t.len < 0) {
      ++links;
      if (LinkCollecting()) {
        std::string link(text + t.at, size_t(t.hash));
        LinkDbAddUrl(link.c_str(), int32_t(link.size()));
      }
      continue;
    }
    const PaddedWord pw = page.word(t);
    const std::string_view w = pw.view();
    int32_t k = classify(r, pw, t.hash);
    if (k == kExcluded) {
      result = -2;
      break;
    }
    if (k == kStopWord) {
      ++position;
      continue;
    }
    uint32_t id = uint32_t(k);
    if (k == 0) {
      if (vsm) {
        id = keyfileput(r.terms, w.data(), int32_t(w.size()), nullptr);
        if (!id) continue;
        writetermsfound(id, w);
        cacheterm(w, id);
      } else {
        auto it = vocab.find(w);
        if (it == vocab.end()) {
          it = vocab.emplace(std::string(w), uint32_t(vocabwords.size() + 1)).first;
          vocabwords.emplace_back(w);
        }
        id = base + it->second;
      }
    }
    ++position;
    recordword(e, id, position, w);
    if (id >= T) break;
  }
  if (vsm) {
    // Excluded or not, every page is kept under the vector-space method.
    e->termcount = int32_t(keyfilecount(r.terms));
    if (storepage(e, url, title, text, length, 0, links, true) != 0) {
      QueryEngineDropDoc(e);
      return -1;
    }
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
      writetermsfound(id, word);
      cacheterm(word, id);
    }
    if (storepage(e, url, title, text, length, result, links, false) != 0) {
      QueryEngineDropDoc(e);
      result = -1;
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
    if (LinkCollecting()) {
      std::string t(text + at, size_t(len));
      LinkDbAddUrl(t.c_str(), int32_t(t.size()));
    }
  }
  return next;
}

void RankWords(const char* text, int32_t length, int32_t* links, const std::function<bool(std::string_view)>& word) {
  scanwords<false>(text, length, word, [&](int32_t i) { return links ? HtmlHrefScan(text, i, length - 1, links) : i; });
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
  std::string specpath = DbFileName(b, "spc");
  UserSpec spec = LoadUserSpecifications(specpath.c_str());
  if (!spec) return 1026;
  g_pass = Pass{};
  int32_t method = 1;
  int32_t rc = RankDbOpen(b, UserSpecGetUserQueryStrings(spec), 0, &method);
  auto finish = [&](int32_t code) {
    SearchDbClose();
    RankDbFinish();
    UserSpecDestroy(spec);
    return code;
  };
  if (rc != 0) {
    UserSpecDestroy(spec);
    return rc;
  }
  RankSession& r = CurrentRankSession();
  // A new run: nothing known of its words yet (an engine may reuse the
  // address of the last run's).
  g_cache.clear();
  g_cache.engine = r.engine;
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
  tKeyFile* store = SearchDbPageStore();
  if (!store) {
    arrayfree(stitle);
    freeall();
    return finish(-1);
  }
  const int32_t E = SearchDbEngineCount();
  std::vector<uint32_t> row, row2;
  // A page read from the search database, to be indexed.
  struct Page {
    uint32_t n = 0;
    std::string url;
    // The page's bytes and a NUL; grown with the pages, never cleared, since
    // the read fills it.
    std::unique_ptr<char[]> text;
    size_t room = 0;
    char title[dbfmt::kTitleRead + 1] = {0};
    int32_t size = 0;
    uint32_t offset = 0;  // where the bytes are, when read by place
    bool byplace = false;
    bool read = false, split = false;
    PageTokens* tokens = nullptr;
    tCodedRead coded;  // its compressed pages, decoded with the split
  };
  static PageTokens tokens[2];
  Page pages[2];
  std::unique_ptr<char[]> spare;  // a page read again when its job was left to the helper
  size_t spareroom = 0;
  pages[0].tokens = &tokens[0];
  pages[1].tokens = &tokens[1];
  const uint32_t count = keyfilecount(store);
  uint32_t next = 1;
  // Reads the next page to index into p; false when there is none.
  auto fetch = [&](Page& p) {
    while (next <= count) {
      const uint32_t n = next++;
      uint32_t keylen = 0;
      const uint8_t* k = keyfileget(store, n, &keylen);
      if (!k) {
        next = count + 1;
        return false;
      }
      p.url.assign(reinterpret_cast<const char*>(k), keylen);
      ++g_stats.pages;
      // The page's place {offset, length} is in its own record, so the key
      // need not be looked up twice more by name. A key holding a NUL would
      // be looked up cut short by name: such a page keeps the lookups.
      const uint8_t* place =
          keylen > 0 && !std::memchr(p.url.data(), 0, keylen) ? keyfiledata(store, n, 0) : nullptr;
      uint32_t offset = place ? getu32(place) : 0, length = place ? getu32(place + 4) : 0;
      int32_t size = place ? (length > 0x7FFFFFFF ? -1 : int32_t(length)) : IfsItemSize(store, p.url.c_str());
      if (size <= 0) continue;
      if (readwords(sdel, int32_t(n), row) && row[0] != 0) continue;
      Splitter::get().settle(p.text.get());
      std::memset(p.title, 0, sizeof p.title);
      if (readwords(stitle, int32_t(n), row)) {
        std::memcpy(p.title, row.data(), std::min<size_t>(row.size() * 4, dbfmt::kTitleRead));
      }
      if (p.room < size_t(size) + 1) {
        p.text.reset(new (std::nothrow) char[size_t(size) + 1]);
        p.room = p.text ? size_t(size) + 1 : 0;
      }
      p.coded.parts.clear();
      p.offset = offset;
      p.byplace = place != nullptr;
      if (!p.text) {
        p.read = false;
      } else if (place) {
        tStore* ps = IfsStoreOf(store);
        p.read = ps && blobreadcoded(ps, p.text.get(), offset, length, p.coded) != 0;
        p.text[size] = 0;
      } else {
        p.read = IfsItemRead(store, p.url.c_str(), p.text.get(), size + 1) == 0;
      }
      p.n = n;
      p.size = size;
      p.split = false;
      return true;
    }
    return false;
  };
  // Pages are read and split one ahead of the one indexed; the search
  // database is only read, so what is written comes out as page by page.
  // Hands page p to the helper, to be decoded and split while the page
  // before it is indexed; without the helper its pages are decoded now.
  auto post = [&](Page& p) {
    p.split = p.read && Splitter::get().post({p.tokens, p.text.get(), p.size, &p.coded});
    if (p.read && !p.split && !p.coded.parts.empty() && !blobdecode(p.text.get(), p.coded))
      p.read = blobread(IfsStoreOf(store), p.text.get(), p.offset, uint32_t(p.size)) != 0;
  };
  bool have = fetch(pages[0]);
  if (have) post(pages[0]);
  for (int cur = 0; have; cur ^= 1) {
    Page& p = pages[cur];
    // The next page is read while the helper works on this one.
    have = fetch(pages[cur ^ 1]);
    const int job = p.split ? Splitter::get().wait() : kJobUnsplit;
    if (have) post(pages[cur ^ 1]);
    char* text = p.text.get();
    if (job == kJobUndecoded) {
      p.read = blobread(IfsStoreOf(store), text, p.offset, uint32_t(p.size)) != 0;
    } else if (job == kJobLeft) {
      // The page is read again into a buffer of the pass's own.
      if (spareroom < size_t(p.size) + 1) {
        spare.reset(new (std::nothrow) char[size_t(p.size) + 1]);
        spareroom = spare ? size_t(p.size) + 1 : 0;
      }
      text = spare.get();
      if (!text)
        p.read = false;
      else if (p.byplace)
        p.read = blobread(IfsStoreOf(store), text, p.offset, uint32_t(p.size)) != 0;
      else
        p.read = IfsItemRead(store, p.url.c_str(), text, p.size + 1) == 0;
      if (text) text[p.size] = 0;
    }
    const bool split = job == kJobSplit;
    const uint32_t n = p.n;
    int32_t result;
    if (!p.read)
      result = -1;
    else
      result = indexpage(p.url.c_str(), p.title, text, p.size, method == 4, split ? p.tokens : nullptr);
    g_stats.last = result;
    if (result > 0 || (method == 4 && result == 0)) ++g_stats.kept;
    else if (result == 0 || result == -2) ++g_stats.rejected;
    else ++g_stats.failed;
    // A page kept is the page index's last record; a URL holding a NUL was
    // keyed cut short and is looked up as it stands (and not found).
    uint32_t rec = 0;
    if (result > 0 && (std::memchr(p.url.data(), 0, p.url.size()) ? inkeyfile(r.pages, p.url, &rec)
                                                                    : (rec = keyfilecount(r.pages)) != 0)) {
      // The search program's words for this page, copied unchanged.
      for (int32_t e = 1; e <= E; ++e) {
        uint32_t one = 0;
        if (arrayrw(shits, 1, &one, n, uint32_t(e)) == 0 && r.hits) arrayrw(r.hits, 0, &one, rec, uint32_t(e));
      }
      if (E >= 1 && readwords(sann, int32_t(n), row) && r.annotation && rec <= ArrayRows(r.annotation)) {
        row.resize(ArrayRowWords(r.annotation), 0);
        arrayrwrow(r.annotation, 0, row.data(), rec);
      }
      if (readwords(srel, int32_t(n), row)) writewords(rrel, int32_t(rec), reinterpret_cast<int32_t*>(row.data()), 1);
      if (readwords(sstat, int32_t(n), row)) writewords(rstat, int32_t(rec), reinterpret_cast<int32_t*>(row.data()), 1);
    }
  }
  // A job left to the helper writes into the pages' buffers until it ends.
  for (Page& q : pages) Splitter::get().settle(q.text.get());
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
      writewords(r.vsm, d, scores.data(), scores.size());
      int32_t mean = ScoreMethodMean(e->table, d, 4);
      writewords(r.finalscore, d, &mean, 1);
    }
  }
  arrayfree(stitle);
  freeall();
  return finish(0);
}

}  // namespace vendrika
