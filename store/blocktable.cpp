// Block tables (in memory) and record tables (in store pages): radix trees
// of equal blocks addressed by a 1-based record number, grown at the root.
#include <cstring>

#include "runtime/arena.h"
#include "store/store.h"
#include "store/storeint.h"

namespace vendrika {

// ---------------------------------------------------------------- block tables

tBlockTable* blocktablenew(uint32_t blocksize, uint32_t recsize) {
  // A block must hold one record and, as an inner block, at least two four-byte slots. Root, count
  // and span are not set here, so a new table relies on getmem returning cleared memory.
  if (recsize == 0 || blocksize < recsize || blocksize < 8) return nullptr;
  auto* t = static_cast<tBlockTable*>(getmem(sizeof(tBlockTable)));
  if (!t) return nullptr;
  t->blocksize = blocksize;
  t->recsize = recsize;
  return t;
}

// Records a tree can hold: span is how many lie under each slot of the root, and 1 marks a root
// that is itself a leaf. With 64-byte blocks and 16-byte records, e is 4 and p is 16, so spans 1,
// 4 and 64 give 4, 64 and 1024. The product is 64-bit because it can pass 32 bits.
static uint64_t capacity(uint32_t span, uint32_t e, uint32_t p) {
  return span == 1 ? e : uint64_t(span) * p;
}

void* blockget(tBlockTable* t, uint32_t n) {
  const uint32_t e = t->blocksize / t->recsize;
  const uint32_t p = t->blocksize / 4;
  // Zero asks for the record after the highest one used; the second test catches the count
  // wrapping round.
  if (n == 0) n = t->count + 1;
  if (n == 0) return nullptr;
  while (t->root == 0 || n > capacity(t->span, e, p)) {
    void* b = getmem(t->blocksize);
    if (!b) return nullptr;
    if (t->root == 0) {
      t->span = 1;
    } else {
      // The old root becomes slot 0 of the new one, so existing records keep both their numbers
      // and their addresses.
      putu32(b, t->root);
      uint64_t ns = t->span == 1 ? e : uint64_t(t->span) * p;
      if (ns > 0xFFFFFFFFull) {
        freemem(b);
        return nullptr;
      }
      t->span = uint32_t(ns);
    }
    t->root = rtaddr(b);
  }
  uint8_t* blk = sptr<uint8_t>(t->root);
  uint32_t span = t->span, k = n;
  // At each level k is the 1-based position within the current subtree. With e 4, p 16 and root
  // span 64, record 70 takes slot 1 leaving k = 6, then slot 1 leaving k = 2, and ends 16 bytes
  // into its leaf.
  while (span != 1) {
    uint32_t s = (k - 1) / span;
    k -= s * span;
    uint8_t* slot = blk + 4 * s;
    uint32_t child = getu32(slot);
    if (child == 0) {
      void* b = getmem(t->blocksize);
      if (!b) return nullptr;
      child = rtaddr(b);
      putu32(slot, child);
    }
    blk = sptr<uint8_t>(child);
    span = span == e ? 1 : span / p;
  }
  // The count is the highest number asked for, not the number of records filled in, and rises only
  // once the block exists.
  if (n > t->count) t->count = n;
  return blk + size_t(k - 1) * t->recsize;
}

// Looks up without allocating: a number in a gap whose block was never made gives null, though it
// is within the count.
void* blockpeek(const tBlockTable* t, uint32_t n) {
  if (n == 0 || n > t->count || t->root == 0) return nullptr;
  const uint32_t e = t->blocksize / t->recsize;
  const uint32_t p = t->blocksize / 4;
  uint8_t* blk = sptr<uint8_t>(t->root);
  uint32_t span = t->span, k = n;
  while (span != 1) {
    uint32_t s = (k - 1) / span;
    k -= s * span;
    uint32_t child = getu32(blk + 4 * s);
    if (child == 0) return nullptr;
    blk = sptr<uint8_t>(child);
    span = span == e ? 1 : span / p;
  }
  return blk + size_t(k - 1) * t->recsize;
}

static void freeblock(uint32_t addr, uint32_t span, uint32_t e, uint32_t p) {
  // Covers both unused slots and a table that never got a root. Children are freed before the
  // block that holds their addresses.
  if (addr == 0) return;
  if (span != 1) {
    uint8_t* blk = sptr<uint8_t>(addr);
    uint32_t child = span == e ? 1 : span / p;
    for (uint32_t s = 0; s < p; ++s) freeblock(getu32(blk + 4 * s), child, e, p);
  }
  freemem(rtptr(addr));
}

void blocktablefree(tBlockTable* t) {
  if (!t) return;
  // The depth is at most a handful of levels (spans grow by P each time).
  freeblock(t->root, t->span, t->blocksize / t->recsize, t->blocksize / 4);
  freemem(t);
}

// ---------------------------------------------------------------- record tables

static tRecTable* rectaballoc(tStore* st, uint32_t recsize) {
  uint32_t ps = slevel(st)->pagesize;
  if (recsize == 0 || recsize > ps) return nullptr;
  auto* t = static_cast<tRecTable*>(getmem(sizeof(tRecTable)));
  if (!t) return nullptr;
  t->kind = kKindRecTable;
  t->store = rtaddr(st);
  t->recsize = recsize;
  t->perpage = ps / recsize;
  t->ptrsperpage = ps / 4;
  return t;
}

// A span must be 1, E, E*P, E*P*P, ...
static bool validspan(uint32_t span, uint32_t e, uint32_t p) {
  // The descent in tablerec divides the span by P until it meets E; a value outside this series
  // could reach zero and then be used as a divisor. With E = 10 and P = 256, 2560 passes and 2561
  // does not.
  if (span == 1) return true;
  uint64_t s = e;
  while (s <= span) {
    if (s == span) return true;
    s *= p;
  }
  return false;
}

tRecTable* rectabnew(tStore* st, uint32_t recsize) {
  tRecTable* t = rectaballoc(st, recsize);
  if (!t) {
    slevel(st)->status = kStatusNoMemory;
    return nullptr;
  }
  uint8_t* h = storeheader(st, 0, 1);
  if (!h) {
    freemem(t);
    return nullptr;
  }
  // The header's first word gives its number and has to be read before the next line clears it.
  t->hdrno = getu32(h);
  putu32(h + 0, 0);
  putu32(h + 4, recsize);
  putu32(h + 12, 0);
  putu32(h + 16, 0);
  return t;
}

tRecTable* rectabopen(tStore* st, uint32_t hdrno) {
  tStoreDriver* lv = slevel(st);
  // The table of headers has no header describing it, so its starting shape is fixed here: one
  // leaf, page 1, with three records.
  if (hdrno == 0) {
    tRecTable* t = rectaballoc(st, kHeaderRecSize);
    if (!t) return nullptr;
    t->root = 1;
    t->count = 3;
    t->span = 1;
    return t;
  }
  const uint8_t* h = storeheader(st, hdrno, 0);
  if (!h) return nullptr;
  uint32_t recsize = getu32(h + 4), root = getu32(h + 8), count = getu32(h + 12), span = getu32(h + 16);
  tRecTable* t = rectaballoc(st, recsize);
  if (!t) {
    // rectaballoc returns null for a bad record size as well as for lack of memory, so the size is
    // tested again to choose the status.
    lv->status = recsize == 0 || recsize > lv->pagesize ? kStatusBadTable : kStatusNoMemory;
    return nullptr;
  }
  bool ok = true;
  if (count != 0 && span == 0) ok = false;
  if (span != 0 && !validspan(span, t->perpage, t->ptrsperpage)) ok = false;
  // A count beyond the capacity would let a mere read enter tablerec's growth loop and add pages.
  if (span != 0 && count > capacity(span, t->perpage, t->ptrsperpage)) ok = false;
  if ((root == 0) != (span == 0) || root > st->pagecount) ok = false;
  if (!ok) {
    freemem(t);
    lv->status = kStatusBadTable;
    return nullptr;
  }
  t->root = root;
  t->count = count;
  t->span = span;
  t->hdrno = hdrno;
  return t;
}

// A fresh page of the table, cleared.
static uint8_t* newtablepage(tStore* st, uint32_t* pageno) {
  uint8_t* pg = pagealloc(st, pageno);
  // Zero means a missing child in an inner page and an empty record in a leaf, so old contents
  // must not show through.
  if (pg) std::memset(pg, 0, slevel(st)->pagesize);
  return pg;
}

namespace {

// The record, fetched for writing or not; only a reader ever gets the zero page.
const void* tablerec(tRecTable* t, uint32_t n, int forwrite) {
  tStore* st = sptr<tStore>(t->store);
  const uint32_t e = t->perpage, p = t->ptrsperpage;
  if (n == 0) {
    if (!forwrite) return nullptr;
    n = t->count + 1;
    if (n == 0) return nullptr;
  }
  if (n > t->count && !forwrite) return nullptr;
  if (t->root == 0 && !forwrite) return zeropageconst();
  while (t->root == 0 || n > capacity(t->span, e, p)) {
    uint32_t pn;
    uint8_t* pg = newtablepage(st, &pn);
    if (!pg) return nullptr;
    if (t->root == 0) {
      t->span = 1;
    } else {
      putu32(pg, t->root);
      uint64_t ns = t->span == 1 ? e : uint64_t(t->span) * p;
      if (ns > 0xFFFFFFFFull) return nullptr;
      t->span = uint32_t(ns);
    }
    t->root = pn;
  }
  // Leaf pages keep their page numbers when the tree grows above them, so a remembered one lets
  // later calls skip the descent. With 10 records a page, record 25 is in leaf 2 at index 4.
  // Entries store leaf + 1, so a cleared entry matches nothing.
  const uint32_t leaf = (n - 1) / e, memo = leaf % tRecTable::kLeafMemo;
  if (t->span != 1 && t->leafidx[memo] == leaf + 1) {
    uint8_t* pg = pagefetch(st, t->leafpage[memo], forwrite);
    if (!pg) return nullptr;
    if (n > t->count) t->count = n;
    return pg + size_t((n - 1) % e) * t->recsize;
  }
  uint32_t page = t->root, span = t->span, k = n;
  while (span != 1) {
    uint32_t s = (k - 1) / span;
    k -= s * span;
    uint8_t* pg = pagefetch(st, page, 0);
    if (!pg) return nullptr;
    uint32_t child = getu32(pg + 4 * s);
    if (child == 0) {
      if (!forwrite) return zeropageconst();  // missing blocks read as zero records
      uint32_t pn;
      if (!newtablepage(st, &pn)) return nullptr;
      // The parent was fetched only for reading, and another page has been allocated since; it is
      // fetched again for writing before the new child is linked in.
      pg = pagefetch(st, page, 1);
      if (!pg) return nullptr;
      putu32(pg + 4 * s, pn);
      // A child number comes from the file, so one past the store's last page is reported as
      // corruption instead of being followed.
      child = pn;
    } else if (child > st->pagecount) {
      slevel(st)->status = kStatusCorrupt;
      return nullptr;
    }
    page = child;
    span = span == e ? 1 : span / p;
  }
  uint8_t* pg = pagefetch(st, page, forwrite);
  if (!pg) return nullptr;
  if (n > t->count) t->count = n;
  if (t->span != 1) {
    t->leafidx[memo] = leaf + 1;
    t->leafpage[memo] = page;
  }
  return pg + size_t(k - 1) * t->recsize;
}

}  // namespace

const void* rectabget(tRecTable* t, uint32_t n) { return tablerec(t, n, 0); }

void* rectabput(tRecTable* t, uint32_t n) { return const_cast<void*>(tablerec(t, n, 1)); }

// Root, count and span change only in memory while the table is open; they reach its header here,
// and only if the store is marked dirty. The table of headers, number 0, is not written back. The
// number passed out is the one rectabopen takes.
void rectabclose(tRecTable* t, uint32_t* out) {
  if (!t) return;
  tStore* st = sptr<tStore>(t->store);
  if ((st->flags & kStoreDirty) && t->hdrno != 0) {
    uint8_t* h = storeheader(st, t->hdrno, 1);
    if (h) {
      putu32(h + 8, t->root);
      putu32(h + 12, t->count);
      putu32(h + 16, t->span);
    }
  }
  if (out) *out = t->hdrno;
  freemem(t);
}

}  // namespace vendrika
