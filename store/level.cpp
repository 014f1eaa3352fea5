// Level chain and page cache: levels hand whole pages to stores and keep
// them in a cache of frames shared by every store on the level; a frame
// reaches its medium when it is evicted or its store closes.
#include <algorithm>
#include <cstring>

#include "runtime/arena.h"
#include "store/store.h"
#include "store/storeint.h"

namespace vendrika {

namespace {

alignas(16) uint8_t gzero[kMaxPageSize];

constexpr uint32_t kMaxOps = 16;
const tLevelOps* gops[kMaxOps + 1];
uint32_t gopscount = 0;

tStoreDriver* gshared = nullptr;

// Frame fn (1..count). The frame table has 3072-byte blocks of 128 frames
// and at most 65535 frames, so its root is a leaf or one pointer block.
[[gnu::always_inline]] inline tCacheFrame* frameat(tStoreDriver* lv, uint32_t fn) {
  const tBlockTable* ft = sptr<tBlockTable>(lv->frames);
  uint8_t* root = sptr<uint8_t>(ft->root);
  uint32_t i = fn - 1;
  if (ft->span == 1) return reinterpret_cast<tCacheFrame*>(root + size_t(i) * sizeof(tCacheFrame));
  uint8_t* leaf = sptr<uint8_t>(getu32(root + 4 * (i >> 7)));
  return reinterpret_cast<tCacheFrame*>(leaf + size_t(i & 127) * sizeof(tCacheFrame));
}

// The page map entry of page n when its block exists, whatever the map's
// count says. Page maps hold u16 entries in blocks of a power-of-two page
// size, so every span is a power of two and the walk needs only shifts.
[[gnu::always_inline]] inline uint8_t* mapslot(const tBlockTable* t, uint32_t n) {
  if (n == 0 || t->root == 0) return nullptr;
  uint8_t* blk = sptr<uint8_t>(t->root);
  uint32_t i = n - 1;
  if (t->span == 1) return i < (t->blocksize >> 1) ? blk + 2 * size_t(i) : nullptr;
  const uint32_t eb = uint32_t(__builtin_ctz(t->blocksize >> 1)), pb = uint32_t(__builtin_ctz(t->blocksize >> 2));
  uint32_t sh = uint32_t(__builtin_ctz(t->span));
  if ((i >> sh) >= (1u << pb)) return nullptr;  // beyond the root's reach
  for (;;) {
    uint32_t child = getu32(blk + 4 * (i >> sh));
    if (child == 0) return nullptr;
    blk = sptr<uint8_t>(child);
    i &= (1u << sh) - 1;
    if (sh == eb) return blk + 2 * size_t(i);
    sh -= pb;
  }
}

// The page map entry of page n when it exists.
inline uint8_t* mapentry(const tBlockTable* t, uint32_t n) { return n > t->count ? nullptr : mapslot(t, n); }

// The LRU list has two parts. A page read from its medium goes to the
// head of the old part, behind the young part; it joins the young part
// when it is fetched again after another page was read. Pages wanted often
// (page-link tables, upper index levels) then stay cached while a stream
// of pages each wanted once (random leaves, a scan) passes through the old
// part only. A million random keys in a keyed file of a compressed store
// read their link-table pages back from the carrier on about every fifth
// lookup under a single list.
constexpr uint32_t kFrameYoung = 4;  // a bit of tCacheFrame::dirty

// Most frames of the young part: five eighths of the level's frames, and
// none on a small level. A page just read is pushed out of the old part by
// the pages read and the young frames let go after it, and an operation
// may hold two pages of a level while it reads others (a split, a page
// written back through the level below): the old part keeps room for them.
constexpr uint32_t kOldLeast = 8;
inline uint32_t youngquota(const tStoreDriver* lv) {
  const uint32_t old = std::max(lv->limit * 3 / 8, kOldLeast);
  return lv->limit > old ? lv->limit - old : 0;
}

[[gnu::always_inline]] inline void unlinkframe(tStoreDriver* lv, tCacheFrame* f, uint32_t fn) {
  if (fn == lv->mid) lv->mid = f->older;
  if (f->dirty & kFrameYoung) {
    f->dirty &= ~kFrameYoung;
    --lv->young;
  }
  if (f->older) frameat(lv, f->older)->newer = f->newer;
  else lv->lru = f->newer;
  if (f->newer) frameat(lv, f->newer)->older = f->older;
  else lv->mru = f->older;
  f->older = f->newer = 0;
}

// The oldest young frames join the old part while the young part is too large.
inline void trimyoung(tStoreDriver* lv) {
  while (lv->young > youngquota(lv)) {
    const uint32_t y = lv->mid ? frameat(lv, lv->mid)->newer : lv->lru;
    if (!y) return;
    frameat(lv, y)->dirty &= ~kFrameYoung;
    --lv->young;
    lv->mid = y;
  }
}

[[gnu::always_inline]] inline void linkmru(tStoreDriver* lv, tCacheFrame* f, uint32_t fn) {
  f->older = lv->mru;
  f->newer = 0;
  if (lv->mru) frameat(lv, lv->mru)->newer = fn;
  lv->mru = fn;
  if (!lv->lru) lv->lru = fn;
  f->dirty |= kFrameYoung;
  ++lv->young;
  trimyoung(lv);
}

// A page just read: the head of the old part.
inline void linkold(tStoreDriver* lv, tCacheFrame* f, uint32_t fn) {
  if (!lv->mid) {
    f->newer = lv->lru;
    f->older = 0;
    if (lv->lru) frameat(lv, lv->lru)->older = fn;
    lv->lru = fn;
    if (!lv->mru) lv->mru = fn;
  } else {
    tCacheFrame* m = frameat(lv, lv->mid);
    f->older = lv->mid;
    f->newer = m->newer;
    if (m->newer) frameat(lv, m->newer)->older = fn;
    else lv->mru = fn;
    m->newer = fn;
  }
  lv->mid = fn;
}

// Frame dirty bits. A page added at the end of a store reaches its medium
// only when its frame is written back, so the medium gets the page's final
// bytes in one append instead of a blank page and a rewrite. Pages behind the
// medium's end are therefore always cached, and go out in page order.
constexpr uint32_t kFrameDirty = 1;
constexpr uint32_t kFrameNew = 2;  // not yet on the medium
constexpr uint32_t kFrameChanged = kFrameDirty | kFrameNew;

// Writes frame f of store st back to the medium; a new page first brings
// out the new pages before it, which are all still cached.
int framewrite(tStoreDriver* lv, tStore* st, tCacheFrame* f) {
  const tLevelOps* ops = levelops(lv);
  if (!(f->dirty & kFrameNew)) return ops->write(st->handle, rtptr(f->buffer), f->page, lv->pagesize);
  tBlockTable* pm = sptr<tBlockTable>(st->pagemap);
  uint32_t from = f->page;
  while (from > 1) {
    void* slot = mapentry(pm, from - 1);
    uint32_t fn = slot ? getu16(slot) : 0;
    if (!fn || !(frameat(lv, fn)->dirty & kFrameNew)) break;
    --from;
  }
  for (uint32_t p = from; p < f->page; ++p) {
    tCacheFrame* g = frameat(lv, getu16(mapentry(pm, p)));
    g->dirty &= ~kFrameChanged;
    if (ops->append(st->handle, rtptr(g->buffer), p, lv->pagesize) != 0) return 1;
  }
  f->dirty &= ~kFrameChanged;
  return ops->append(st->handle, rtptr(f->buffer), f->page, lv->pagesize);
}

// The LRU tail: the old part's oldest frame.
void linklru(tStoreDriver* lv, tCacheFrame* f, uint32_t fn) {
  f->newer = lv->lru;
  f->older = 0;
  if (lv->lru) frameat(lv, lv->lru)->older = fn;
  lv->lru = fn;
  if (!lv->mru) lv->mru = fn;
  if (!lv->mid) lv->mid = fn;
}

}  // namespace

const uint8_t* zeropageconst() { return gzero; }

uint32_t levelopsregister(const tLevelOps* ops) {
  for (uint32_t i = 1; i <= gopscount; ++i)
    if (gops[i] == ops) return i;
  if (gopscount == kMaxOps) return 0;
  gops[++gopscount] = ops;
  return gopscount;
}

const tLevelOps* levelops(const tStoreDriver* lv) { return gops[lv->ops]; }

// ---------------------------------------------------------------- levels

static tStoreDriver* levelnew(uint32_t frames, uint32_t pagesize, const tLevelOps* ops) {
  uint32_t id = levelopsregister(ops);
  if (id == 0) return nullptr;
  auto* lv = static_cast<tStoreDriver*>(getmem(sizeof(tStoreDriver)));
  if (!lv) return nullptr;
  tBlockTable* ft = blocktablenew(3072, sizeof(tCacheFrame));
  if (!ft) {
    freemem(lv);
    return nullptr;
  }
  lv->frames = rtaddr(ft);
  lv->limit = frames;
  lv->pagesize = pagesize;
  lv->ops = id;
  return lv;
}

static void levelrelease(tStoreDriver* lv) {
  tBlockTable* ft = sptr<tBlockTable>(lv->frames);
  for (uint32_t i = 1; i <= ft->count; ++i) {
    tCacheFrame* f = static_cast<tCacheFrame*>(blockpeek(ft, i));
    if (f && f->buffer) freemem(rtptr(f->buffer));
  }
  blocktablefree(ft);
  freemem(lv);
}

tStoreDriver* cachecreate(uint32_t frames, uint32_t pagesize, uint32_t logicalpagesize, const tLevelOps* ops) {
  if (frames == 0) frames = kDefaultFrames;
  // An operation may hold two pages of a level at once; keep room for them.
  if (frames < 4) frames = 4;
  if (frames > 65535) frames = 65535;  // page maps hold u16 frame numbers
  auto pow2 = [](uint32_t v) { return v && (v & (v - 1)) == 0; };
  if (pagesize < 64 || pagesize > kMaxPageSize || !pow2(pagesize)) return nullptr;
  if (logicalpagesize && (logicalpagesize < 64 || !pow2(logicalpagesize) || logicalpagesize + 6 > pagesize))
    return nullptr;
  tStoreDriver* lv = levelnew(frames, pagesize, ops);
  if (!lv) return nullptr;
  if (logicalpagesize) {
    // Twice the bytes of the pages below: a hit there costs neither a
    // decompression nor a read of the carrier page, and a large keyed
    // file's page-link table and upper index level (about 2000 pages of
    // 1 KB for a million keys) fit in it beside the leaves passing through.
    // Against a plain store of as many bytes in all, a million random keys
    // went in and were found at 0.52 of its speed, 0.42 with the same bytes
    // on both levels (and 1.4 to 1.8 times faster than that again with a
    // quarter of the bytes above).
    const uint32_t upframes = uint32_t(std::min<uint64_t>(65535, 2 * uint64_t(frames) * pagesize / logicalpagesize));
    tStoreDriver* up = levelnew(upframes, logicalpagesize, &kCompressDriver);
    if (!up) {
      levelrelease(lv);
      return nullptr;
    }
    lv->upper = rtaddr(up);
  }
  return lv;
}

tStoreDriver* filestorecreate(uint32_t frames, uint32_t pagesize) {
  if (pagesize == 0) pagesize = kDefaultPageSize;
  return cachecreate(frames, pagesize, pagesize / 4, &kFileDriver);
}

void storefree(tStoreDriver* lv) {
  if (!lv) return;
  if (lv->upper) storefree(sptr<tStoreDriver>(lv->upper));
  levelrelease(lv);
}

tStoreDriver* sharedlevel() {
  if (!gshared) gshared = filestorecreate(0, 0);
  return gshared;
}

void sharedlevelfree() {
  storefree(gshared);
  gshared = nullptr;
}

// ---------------------------------------------------------------- page fetch

static uint8_t* memfetch(tStore* st, uint32_t n, int forwrite) {
  tStoreDriver* lv = slevel(st);
  void* e = blockget(sptr<tBlockTable>(st->pagemap), n);
  if (!e) return nullptr;
  uint32_t b = getu32(e);
  if (b == 0) {
    // Pages skipped over by a jump are made when first touched.
    void* buf = getmem(lv->pagesize);
    if (!buf) return nullptr;
    b = rtaddr(buf);
    putu32(e, b);
  }
  if (n > st->pagecount) st->pagecount = n;
  if (forwrite) st->flags |= kStoreDirty;
  return sptr<uint8_t>(b);
}

uint8_t* pagefetch(tStore* st, uint32_t n, int forwrite) {
  if (!st || n == 0) return nullptr;
  if (st->handle == 0) return memfetch(st, n, forwrite);
  tStoreDriver* lv = slevel(st);
  const bool ro = (st->flags & kStoreReadOnly) != 0;
  if (forwrite && ro) return nullptr;
  // Pages are added one at a time at the end; a larger jump is a bad page number.
  if (n > st->pagecount + 1 || (n == st->pagecount + 1 && ro)) return nullptr;
  tBlockTable* pm = sptr<tBlockTable>(st->pagemap);
  void* slot = mapentry(pm, n);
  uint32_t fn = slot ? getu16(slot) : 0;
  tCacheFrame* f;
  if (fn) {
    f = frameat(lv, fn);
    // The page read last stays where it is: one operation often fetches
    // its page several times.
    if (fn != lv->mru && fn != lv->mid) {
      unlinkframe(lv, f, fn);
      linkmru(lv, f, fn);
    }
    if (forwrite) {
      st->flags |= kStoreDirty;
      f->dirty |= kFrameDirty;
    }
    return sptr<uint8_t>(f->buffer);
  }
  if (!slot) {
    slot = mapslot(pm, n);
    if (slot) pm->count = std::max(pm->count, n);
    else slot = blockget(pm, n);
    if (!slot) return nullptr;
  }
  f = nullptr;
  tBlockTable* ft = sptr<tBlockTable>(lv->frames);
  if (!lv->allused) {
    void* buf = getmem(lv->pagesize);
    if (buf) {
      f = static_cast<tCacheFrame*>(blockget(ft, 0));
      if (!f) {
        freemem(buf);
        return nullptr;
      }
      fn = ft->count;
      f->buffer = rtaddr(buf);
      if (fn >= lv->limit) lv->allused = 1;
    } else {
      lv->allused = 1;
    }
  }
  if (!f) {
    fn = lv->lru;
    if (fn == 0) return nullptr;  // not a single frame could ever be had
    f = frameat(lv, fn);
    unlinkframe(lv, f, fn);
    if (storehooks.pagegone) storehooks.pagegone(f->buffer, lv->pagesize);
    if (f->owner) {
      tStore* ow = sptr<tStore>(f->owner);
      void* os = mapentry(sptr<tBlockTable>(ow->pagemap), f->page);
      if (os) putu16(os, 0);
      if ((f->dirty & kFrameChanged) && ow->handle && framewrite(lv, ow, f) != 0) storefail(ow);
    }
    f->dirty = 0;
    f->owner = 0;
  }
  uint8_t* buf = sptr<uint8_t>(f->buffer);
  if (n > st->pagecount) {
    std::memset(buf, 0, lv->pagesize);
    f->dirty = kFrameDirty | kFrameNew;
    st->pagecount = n;
  } else if (forwrite == kFetchOverwrite) {
    // The caller writes every byte: what the medium holds is not wanted.
    f->dirty = 0;
  } else {
    if (levelops(lv)->read(st->handle, buf, n, lv->pagesize) != 0) {
      // Zero-filled by the callback; the frame goes back unowned.
      storefail(st);
      linklru(lv, f, fn);
      return nullptr;
    }
    f->dirty = 0;
  }
  f->page = n;
  f->owner = rtaddr(st);
  putu16(slot, uint16_t(fn));
  // A page written whole where it was not cached is most often one of a run
  // (a long row of a bank): on a compressing level it goes out first, and so
  // is encoded while its bytes are still near the processor instead of after
  // a cache's worth of other pages. Read again, it costs a decompression.
  if (forwrite == kFetchOverwrite && levelops(lv) == &kCompressDriver)
    linklru(lv, f, fn);
  else
    linkold(lv, f, fn);
  if (forwrite) {
    st->flags |= kStoreDirty;
    f->dirty |= kFrameDirty;
  }
  return buf;
}

int pagereadinto(tStore* st, uint32_t n, void* out) {
  tStoreDriver* lv = slevel(st);
  if (st->handle && n >= 1 && n <= st->pagecount) {
    void* slot = mapentry(sptr<tBlockTable>(st->pagemap), n);
    if (!slot || getu16(slot) == 0) {
      // Pages behind the medium's end are always cached, so this one is there.
      if (levelops(lv)->read(st->handle, out, n, lv->pagesize) == 0) return 0;
      storefail(st);
      return 1;
    }
  }
  const uint8_t* pg = pagefetch(st, n, 0);
  if (!pg) return 1;
  std::memcpy(out, pg, lv->pagesize);
  return 0;
}

int pagewritewhole(tStore* st, uint32_t n, const void* bytes) {
  tStoreDriver* lv = slevel(st);
  if (!st->handle || (st->flags & kStoreReadOnly) || n == 0 || n > st->pagecount) return -1;
  if (levelops(lv) != &kCompressDriver) return -1;
  void* slot = mapentry(sptr<tBlockTable>(st->pagemap), n);
  if (slot && getu16(slot) != 0) return -1;
  // Not cached, so on the medium (pages behind its end always are cached).
  st->flags |= kStoreDirty;
  if (levelops(lv)->write(st->handle, bytes, n, lv->pagesize) == 0) return 0;
  storefail(st);
  return 1;
}

int pagewritepart(tStore* st, uint32_t n, uint32_t at, const void* bytes, uint32_t len) {
  tStoreDriver* lv = slevel(st);
  if (!st->handle || (st->flags & kStoreReadOnly) || n == 0 || n > st->pagecount) return -1;
  if (levelops(lv) != &kFileDriver || uint64_t(at) + len > lv->pagesize) return -1;
  void* slot = mapentry(sptr<tBlockTable>(st->pagemap), n);
  if (slot && getu16(slot) != 0) return -1;
  // Not cached, so on the medium (pages behind its end always are cached).
  st->flags |= kStoreDirty;
  if (filewriteat(st->handle, uint64_t(n - 1) * lv->pagesize + at, bytes, len) == 0) return 0;
  storefail(st);
  return 1;
}

const uint8_t* pagepeek(tStore* st, uint32_t n) {
  if (!st || n == 0 || n > st->pagecount) return nullptr;
  if (st->handle == 0) return memfetch(st, n, 0);
  void* slot = mapentry(sptr<tBlockTable>(st->pagemap), n);
  const uint32_t fn = slot ? getu16(slot) : 0;
  return fn ? sptr<uint8_t>(frameat(slevel(st), fn)->buffer) : nullptr;
}

int pageiszero(tStore* st, uint32_t n) {
  if (!st || n == 0 || n > st->pagecount) return -1;
  tStoreDriver* lv = slevel(st);
  if (st->handle == 0) {
    const uint8_t* pg = memfetch(st, n, 0);
    return pg ? std::memcmp(pg, gzero, lv->pagesize) == 0 : -1;
  }
  void* slot = mapentry(sptr<tBlockTable>(st->pagemap), n);
  const uint32_t fn = slot ? getu16(slot) : 0;
  if (fn) return std::memcmp(sptr<uint8_t>(frameat(lv, fn)->buffer), gzero, lv->pagesize) == 0;
  // A compressed page that is all zero is stored as nothing.
  return levelops(lv) == &kCompressDriver ? zdrvzero(st->handle, n) : -1;
}

int levelflush(tStoreDriver* lv, tStore* st) {
  int err = 0;
  tBlockTable* ft = sptr<tBlockTable>(lv->frames);
  uint32_t me = rtaddr(st);
  for (uint32_t i = 1; i <= ft->count; ++i) {
    tCacheFrame* f = static_cast<tCacheFrame*>(blockpeek(ft, i));
    if (!f || f->owner != me) continue;
    if ((f->dirty & kFrameChanged) && st->handle && framewrite(lv, st, f) != 0) err = 1;
  }
  // Detached only now: a new page's write looks up the new pages before it.
  for (uint32_t i = 1; i <= ft->count; ++i) {
    tCacheFrame* f = static_cast<tCacheFrame*>(blockpeek(ft, i));
    if (!f || f->owner != me) continue;
    f->dirty &= ~kFrameChanged;
    f->owner = 0;
  }
  return err;
}

}  // namespace vendrika
