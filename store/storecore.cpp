// Stores: header records on page 1, the free-page and free-link chains,
// blobs, and the carrier/logical pairs of compressed files.
#include <cstring>

#include "runtime/arena.h"
#include "store/store.h"
#include "store/storeint.h"

namespace vendrika {

tStoreDriver* storelevel(tStore* st) { return sptr<tStoreDriver>(st->level); }

// The handle of a compressing store is the address of the item list that holds its pages, and that
// list names the store it lives in. The level's operations are tested first, because another
// level's handle would not be such an address. A memory store has handle 0 and no carrier.
tStore* storecarrier(tStore* st) {
  tStoreDriver* lv = storelevel(st);
  if (!st->handle || levelops(lv) != &kCompressDriver) return nullptr;
  return sptr<tStore>(sptr<tItemList>(st->handle)->store);
}

void storegather(tStore* st) {
  if (st && st->handle) mediumgather(st);
}

// Widened before the multiplication, so the byte size does not wrap at 32 bits.
uint64_t storesize(tStore* st) { return uint64_t(st->pagecount) * storelevel(st)->pagesize; }

uint32_t storeheadercount(tStore* st) {
  tRecTable* t = sptr<tRecTable>(st->hdrtab);
  return t ? t->count : 0;
}

// Number 0 with create asks for a new record: its number, the table's count after the put, goes
// into its first word. Without create, number 0 gives null.
uint8_t* storeheader(tStore* st, uint32_t n, int create) {
  tRecTable* t = sptr<tRecTable>(st->hdrtab);
  if (!t) return nullptr;
  if (n == 0) {
    if (!create) return nullptr;
    uint8_t* h = static_cast<uint8_t*>(rectabput(t, 0));
    if (h) putu32(h, t->count);
    return h;
  }
  if (create) return static_cast<uint8_t*>(rectabput(t, n));
  // A record in a block never written reads as zeros; the caller gets its
  // own copy, never the shared zero page.
  const uint8_t* r = static_cast<const uint8_t*>(rectabget(t, n));
  if (r != zeropageconst()) return const_cast<uint8_t*>(r);
  // One buffer serves all blank records, so it is cleared again on each use and its contents last
  // until the next blank is handed out.
  static uint8_t blank[kHeaderRecSize];
  std::memset(blank, 0, sizeof blank);
  return blank;
}

// ---------------------------------------------------------------- pages

uint8_t* pagealloc(tStore* st, uint32_t* pageno) {
  *pageno = 0;
  // The head of the free chain is reused first. Only when it is 0 does the store grow, by fetching
  // the page after the last one for writing.
  uint32_t pn = st->freepage;
  uint8_t* pg;
  if (pn == 0) {
    pn = st->pagecount + 1;
    pg = pagefetch(st, pn, 1);
  } else {
    if (pn > st->pagecount) {
      storelevel(st)->status = kStatusCorrupt;
      return nullptr;
    }
    pg = pagefetch(st, pn, 1);
    if (pg) {
      // The first word of a free page names the next free one. With 9 pages and page 4 at the
      // head, a word of 7 makes 7 the new head, while 12 or 4 itself ends the chain at 0.
      uint32_t next = getu32(pg);
      // A chain pointing outside the store is cut rather than followed.
      st->freepage = next <= st->pagecount && next != pn ? next : 0;
    }
  }
  if (pg) *pageno = pn;
  return pg;
}

// Puts a link record and its page on the two free chains and returns the link that followed it, so
// a caller can free a list by walking it. The neighbours in the list are not changed. A result of
// 0 means the end of the list or a refused link.
uint32_t pagefree(tStore* st, uint32_t link) {
  tRecTable* lt = sptr<tRecTable>(st->linktab);
  if (!lt || link == 0 || link > lt->count) return 0;
  uint8_t* r = static_cast<uint8_t*>(rectabput(lt, link));
  if (!r) return 0;
  uint32_t next = getu32(r + 4), page = getu32(r + 12);
  // The record's first word, prev while in use, now holds the old chain head.
  putu32(r, st->freelink);
  st->freelink = link;
  // Page 1 holds the header records and must not enter the free chain.
  if (page >= 2 && page <= st->pagecount) {
    uint8_t* pg = pagefetch(st, page, 1);
    if (pg) {
      putu32(pg, st->freepage);
      st->freepage = page;
    }
  }
  // Without this flag closeone would not write the new chain heads to record 1.
  st->flags |= kStoreDirty;
  return next;
}

uint32_t blobread(tStore* st, void* buf, uint32_t offset, uint32_t len) {
  const uint32_t ps = storelevel(st)->pagesize;
  // Pages count from 1. With pages of 4096 bytes, offset 5000 is byte 904 of page 2; the pages
  // after it are read from byte 0.
  uint32_t page = offset / ps + 1, pos = offset % ps;
  uint8_t* out = static_cast<uint8_t*>(buf);
  uint32_t left = len;
  while (left > 0) {
    const uint8_t* pg = pagefetch(st, page, 0);
    if (!pg) return 0;
    uint32_t n = ps - pos < left ? ps - pos : left;
    std::memcpy(out, pg + pos, n);
    out += n;
    left -= n;
    pos = 0;
    ++page;
  }
  // Returns where the next word-aligned item would start: offset 10 and length 5 end at 15, which
  // gives 16. The sum is taken in 64 bits so that it cannot wrap before rounding.
  uint64_t end = uint64_t(offset) + len;
  return uint32_t((end + 3) & ~uint64_t(3));
}

// Appends the bytes on fresh pages and returns the byte offset that blobread takes. The loop asks
// for pagecount + 1 each time and relies on pagefetch to raise pagecount. Free pages are not used,
// since a blob has to lie on consecutive pages.
uint32_t blobwrite(tStore* st, const void* buf, uint32_t len) {
  const uint32_t ps = storelevel(st)->pagesize;
  uint32_t start = st->pagecount;
  const uint8_t* in = static_cast<const uint8_t*>(buf);
  for (uint32_t done = 0; done < len && len > 0;) {
    uint8_t* pg = pagefetch(st, st->pagecount + 1, 1);
    if (!pg) break;
    uint32_t n = len - done < ps ? len - done : ps;
    std::memcpy(pg, in + done, n);
    done += n;
  }
  return start * ps;
}

// ---------------------------------------------------------------- create, open, close

static tStore* storealloc(tStoreDriver* lv, uint32_t flags, bool memory) {
  auto* st = static_cast<tStore*>(getmem(sizeof(tStore)));
  if (!st) return nullptr;
  // A memory store's map entry has to hold the 32-bit address of a page, which storediscard reads
  // back and frees.
  tBlockTable* pm = blocktablenew(lv->pagesize, memory ? 4 : 2);
  if (!pm) {
    freemem(st);
    return nullptr;
  }
  st->pagemap = rtaddr(pm);
  st->level = rtaddr(lv);
  st->flags = flags;
  return st;
}

static void storediscard(tStore* st) {
  // The tables are closed while the page map still exists.
  if (st->linktab) rectabclose(sptr<tRecTable>(st->linktab));
  if (st->hdrtab) rectabclose(sptr<tRecTable>(st->hdrtab));
  st->linktab = st->hdrtab = 0;
  tBlockTable* pm = sptr<tBlockTable>(st->pagemap);
  // Without a handle the map owns its pages as separate allocations, so they are freed one by one
  // before the map.
  if (!st->handle) {
    for (uint32_t i = 1; i <= pm->count; ++i) {
      void* e = blockpeek(pm, i);
      if (e && getu32(e)) freemem(rtptr(getu32(e)));
    }
  }
  blocktablefree(pm);
  freemem(st);
}

// Header table and page-link table of a fresh store; page 1 is made here.
static bool storeinit(tStore* st) {
  tRecTable* ht = rectabopen(st, 0);
  if (!ht) return false;
  st->hdrtab = rtaddr(ht);
  uint8_t* p1 = pagefetch(st, 1, 1);
  if (!p1) return false;
  // The header table describes itself in record 2, so two records exist before the link table is
  // made. That table then takes record 3, where storeload looks for it.
  ht->count = 2;
  ht->hdrno = 2;
  uint32_t r1[5] = {kMagicLast, 1, 0, 0, 0};
  uint32_t r2[5] = {0, kHeaderRecSize, 1, 2, 1};
  for (int i = 0; i < 5; ++i) {
    putu32(p1 + 4 * i, r1[i]);
    putu32(p1 + 20 + 4 * i, r2[i]);
  }
  tRecTable* lt = rectabnew(st, kPageLinkSize);
  if (!lt) return false;
  st->linktab = rtaddr(lt);
  return true;
}

// Closes one store; returns the next store beneath (or 0). Sets *err on
// any failure of the medium.
static tStore* closeone(tStore* st, int* err) {
  tStoreDriver* lv = storelevel(st);
  if (!st->handle) {
    storediscard(st);
    return nullptr;
  }
  if (st->hdrtab && (st->flags & kStoreDirty)) {
    // These are the offsets storeload reads: page count at 4, free page at 8, free link at 16.
    // They must be set before the tables close and the level is flushed, or they would miss the
    // file.
    uint8_t* r1 = storeheader(st, 1, 1);
    if (r1) {
      putu32(r1 + 4, st->pagecount);
      putu32(r1 + 8, st->freepage);
      putu32(r1 + 16, st->freelink);
    } else {
      *err = 1;
    }
  }
  if (st->linktab) rectabclose(sptr<tRecTable>(st->linktab));
  if (st->hdrtab) rectabclose(sptr<tRecTable>(st->hdrtab));
  st->linktab = st->hdrtab = 0;
  if (levelflush(lv, st) != 0) *err = 1;
  if (st->flags & kStoreMediumError) *err = 1;
  // The handle outlives the store: the pages are flushed and the store freed first, then the level
  // closes its medium and returns the store beneath, if there is one.
  uint32_t h = st->handle;
  st->handle = 0;
  blocktablefree(sptr<tBlockTable>(st->pagemap));
  freemem(st);
  int e = 0;
  uint32_t next = levelops(lv)->close(h, &e);
  if (e) *err = 1;
  return sptr<tStore>(next);
}

// Closes from the top level down to the file. A failure on one level does not stop the others from
// closing; it shows in the result as 1.
int storeclose(tStore* st, uint32_t* out) {
  int err = 0;
  if (st) keyfilesettle(st);
  while (st) st = closeone(st, &err);
  if (out) *out = 0;
  return err;
}

// Builds the levels from the bottom up and returns the top one. The first store is made on the
// named file, and each further one uses the store before it as its medium. A null name gives a
// memory store of a single level.
tStore* storecreate(const char* name, tStoreDriver* lv, uint32_t flags) {
  if (!lv) return nullptr;
  flags &= ~kStoreReadOnly;
  if (!name) {
    tStore* st = storealloc(lv, flags, true);
    if (!st) return nullptr;
    if (!storeinit(st)) {
      storediscard(st);
      return nullptr;
    }
    return st;
  }
  const void* medium = name;
  tStore* below = nullptr;
  for (;;) {
    tStore* st = storealloc(lv, flags, false);
    uint32_t h = st ? levelops(lv)->create(medium) : 0;
    if (!h) {
      if (st) storediscard(st);
      // The new level has no handle yet, so it cannot lead storeclose to the store beneath, which
      // is closed here by itself.
      if (below) storeclose(below);
      return nullptr;
    }
    st->handle = h;
    if (!storeinit(st)) {
      // From here on the handle is set, and closing this store also closes those beneath it.
      storeclose(st);
      return nullptr;
    }
    if (!lv->upper || (flags & kStoreLastLevel)) return st;
    uint8_t* r1 = storeheader(st, 1, 1);
    if (!r1) {
      storeclose(st);
      return nullptr;
    }
    // storeinit marked the store as the last level; now that another goes on top, record 1 must
    // say so, or storeopen would stop here.
    putu32(r1, kMagicCarrier);
    mediumgather(st);
    medium = st;
    below = st;
    lv = sptr<tStoreDriver>(lv->upper);
  }
}

// Reads and checks records 1 to 3 of a store whose medium is open.
static bool storeload(tStore* st, uint32_t* magic) {
  tStoreDriver* lv = storelevel(st);
  tRecTable* ht = rectabopen(st, 0);
  if (!ht) return false;
  st->hdrtab = rtaddr(ht);
  // A provisional count that lets page 1 be read before the real count is known.
  st->pagecount = 1;
  // A level that cannot tell its extent gets the largest value, so the page count is then not
  // bounded by it.
  uint64_t have = levelops(lv)->extent ? levelops(lv)->extent(st->handle, lv->pagesize) : ~uint64_t(0);
  if (have < 1) return false;
  const uint8_t* r1 = storeheader(st, 1, 0);
  if (!r1) return false;
  *magic = getu32(r1);
  uint32_t pages = getu32(r1 + 4), freepage = getu32(r1 + 8), freelink = getu32(r1 + 16);
  if (*magic != kMagicLast && *magic != kMagicCarrier) return false;
  if (pages < 1 || pages > have || freepage > pages) return false;
  const uint8_t* r2 = storeheader(st, 2, 0);
  if (!r2) return false;
  uint32_t recsize = getu32(r2 + 4), root = getu32(r2 + 8), count = getu32(r2 + 12), span = getu32(r2 + 16);
  st->pagecount = pages;
  st->freepage = freepage;
  st->freelink = freelink;
  // Span is the number of records under one entry of the root: 1 when the root itself holds
  // records, else e times a power of p. With 4096-byte pages and 20-byte records, e is 204 and p
  // is 1024, so 204 and 208896 are sane spans. A count of 300 is refused with span 1, whose limit
  // is 204, but fits span 204.
  uint32_t e = lv->pagesize / kHeaderRecSize, p = lv->pagesize / 4;
  bool spanok = span == 1;
  for (uint64_t s = e; !spanok && s <= span; s *= p) spanok = s == span;
  uint64_t cap = span == 1 ? e : uint64_t(span) * p;
  if (recsize != kHeaderRecSize || root < 1 || root > pages || count < 3 || !spanok || count > cap) return false;
  ht->root = root;
  ht->count = count;
  ht->span = span;
  ht->hdrno = 2;
  const uint8_t* r3 = storeheader(st, 3, 0);
  if (!r3 || getu32(r3 + 4) != kPageLinkSize) return false;
  tRecTable* lt = rectabopen(st, 3);
  if (!lt) return false;
  st->linktab = rtaddr(lt);
  // Can be checked only now that the link table's count is known.
  if (freelink > lt->count) return false;
  return true;
}

tStore* storeopen(const char* name, tStoreDriver* lv, uint32_t flags) {
  if (!lv || !name) return nullptr;
  const void* medium = name;
  tStore* below = nullptr;
  for (;;) {
    tStore* st = storealloc(lv, flags, false);
    uint32_t h = st ? levelops(lv)->open(medium, (flags & kStoreReadOnly) != 0) : 0;
    if (!h) {
      if (st) storediscard(st);
      if (below) storeclose(below);
      return nullptr;
    }
    st->handle = h;
    uint32_t magic = 0;
    if (!storeload(st, &magic)) {
      // Nothing of a malformed file is written back.
      st->flags &= ~kStoreDirty;
      // Closes the levels beneath as well, so below needs no call of its own.
      storeclose(st);
      return nullptr;
    }
    if (magic == kMagicLast) st->flags |= kStoreLastLevel;
    // With kStoreLastLevel the caller gets the carrier itself, even when a logical store lies on
    // it.
    if (magic == kMagicLast || !lv->upper || (flags & kStoreLastLevel)) return st;
    mediumgather(st);
    medium = st;
    below = st;
    lv = sptr<tStoreDriver>(lv->upper);
  }
}

}  // namespace vendrika
