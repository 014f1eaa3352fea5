// Slotted pages and item lists. A slotted page is an i16 item count, then a
// table of item boundaries growing up from byte 2 while the items pack down
// from the page end. An item list chains such pages through the store's
// page-link table and walks them with a cursor.
#include <cstring>

#include "runtime/arena.h"
#include "store/store.h"
#include "store/storeint.h"

namespace vendrika {

// ---------------------------------------------------------------- slotted pages

namespace {
// Word 0 is the item count, word 1 the page end, and word k+1 the start of item k. An item ends
// where the previous one starts, so item k spans W(k+1) up to W(k) and item 1 lies highest.
inline uint32_t W(const uint8_t* p, uint32_t i) { return getu16(p + 2 * i); }
inline void setW(uint8_t* p, uint32_t i, uint32_t v) { putu16(p + 2 * i, uint16_t(v)); }
inline uint32_t N(const uint8_t* p) { return getu16(p); }

// Adds d (mod 2^16) to offset words first..last. Runs of offsets move by one
// amount on every insert, resize and delete; on a little-endian host the
// loop works on whole words and vectorises.
void addwords(uint8_t* p, uint32_t first, uint32_t last, uint32_t d) {
  // An empty run must leave here, or the unsigned count below would wrap. Callers subtract by
  // passing 0u - size: 500 with d = 0u - 10 becomes 490.
  if (last < first) return;
  uint8_t* w = p + 2 * size_t(first);
  const size_t n = size_t(last - first) + 1;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (size_t j = 0; j < n; ++j) {
    uint16_t v;
    std::memcpy(&v, w + 2 * j, 2);
    v = uint16_t(v + d);
    std::memcpy(w + 2 * j, &v, 2);
  }
#else
  for (size_t j = 0; j < n; ++j) putu16(w + 2 * j, uint16_t(getu16(w + 2 * j) + d));
#endif
}
}  // namespace

bool slotcheck(const uint8_t* page, uint32_t ps) {
  // Read as signed, so a count word of 0x8000 or more is refused as negative.
  int16_t n = geti16(page);
  if (n < 0 || 2u * (uint32_t(n) + 2) > ps || W(page, 1) != ps) return false;
  // Starts may repeat, since an item can have zero length, but may not rise.
  for (uint32_t i = 1; i <= uint32_t(n); ++i)
    if (W(page, i + 1) > W(page, i)) return false;
  return W(page, uint32_t(n) + 1) >= 2u * (uint32_t(n) + 2);
}

// The bounds of item k when they are sane for the page; every slot
// operation checks the offsets it uses, so a damaged page cannot make it
// touch bytes outside the page.
// The checks that cost nothing per item: count, page end, table end.
bool slotquick(const uint8_t* page, uint32_t ps) {
  int16_t n = geti16(page);
  // Boundaries between the first and last are not compared here; slotget, slotdelete and slotshift
  // put theirs through itembounds.
  return n >= 0 && 2u * (uint32_t(n) + 2) <= ps && W(page, 1) == ps && W(page, uint32_t(n) + 1) >= 2u * (uint32_t(n) + 2) &&
         W(page, uint32_t(n) + 1) <= ps;
}

// Items count from 1. The result points into the page, so a later insert, delete or shift on that
// page can leave it on other bytes.
uint8_t* slotget(uint8_t* page, int k, uint32_t* len) {
  uint32_t s, e;
  if (k < 1 || !itembounds(page, uint32_t(k), &s, &e)) return nullptr;
  if (len) *len = e - s;
  return page + s;
}

uint32_t slotfree(const uint8_t* page, int fornew) {
  uint32_t n = N(page);
  // The free space is the gap between the table end and the lowest item. Signed 64-bit arithmetic
  // turns an overlap into 0 instead of a huge number. An empty 1024-byte page gives 1024 - 4 =
  // 1020, or 1018 once a new item's boundary word is set aside.
  int64_t f = int64_t(W(page, n + 1)) - 2 * int64_t(n + 2);
  if (fornew) f -= 2;
  return f > 0 ? uint32_t(f) : 0;
}

// Opens size bytes for a new item behind item after and leaves them for the caller to fill. 0 puts
// it first; a negative or too large value appends. With items at 1000..1024 and 980..1000,
// inserting 10 bytes after item 1 moves the second to 970..990 and returns offset 990.
uint8_t* slotinsert(uint8_t* page, int after, uint32_t size) {
  uint32_t n = N(page);
  if (slotfree(page, 0) < size + 2) return nullptr;
  uint32_t a = after < 0 || uint32_t(after) > n ? n : uint32_t(after);
  uint32_t lo = W(page, n + 1), hi = W(page, a + 1);
  // The table is about to grow by one word, so the lowered items must still start at or above 2 *
  // (n + 3).
  if (hi < lo || hi > W(page, 1) || lo < 2 * (n + 2) + size + 2) return nullptr;
  std::memmove(page + lo - size, page + lo, hi - lo);
  if (n + 1 >= a + 2) {
    // Open the gap in the table first; the words of the items behind the new one then sit one
    // place higher, and those are the ones to lower.
    std::memmove(page + 2 * size_t(a + 3), page + 2 * size_t(a + 2), 2 * size_t(n - a));
    addwords(page, a + 3, n + 2, 0u - size);
  }
  setW(page, a + 2, hi - size);
  putu16(page, uint16_t(n + 1));
  return page + hi - size;
}

// Returns 1 when the page ends up empty, 0 when items remain and -1 for a bad slot.
int slotdelete(uint8_t* page, int k) {
  uint32_t n = N(page);
  if (n <= 1) {
    putu16(page, 0);
    return 1;
  }
  uint32_t s, e;
  if (k < 1 || !itembounds(page, uint32_t(k), &s, &e)) return -1;
  uint32_t size = e - s, lo = W(page, n + 1);
  // Items behind k lie lower on the page, so they slide up over it. With starts 1000, 990 and 970,
  // deleting item 2 moves the third item from 970 to 980, and its word takes the place of the
  // deleted one.
  std::memmove(page + lo + size, page + lo, s - lo);
  if (uint32_t(k) < n) {
    std::memmove(page + 2 * size_t(k + 1), page + 2 * size_t(k + 2), 2 * size_t(n - uint32_t(k)));
    addwords(page, uint32_t(k) + 1, n, size);
  }
  putu16(page, uint16_t(n - 1));
  return 0;
}

// Grows item k by delta bytes at offset, or cuts -delta bytes there. The result is the start of
// the gap, or the first byte after the cut. An offset equal to the item length works at its end.
uint8_t* slotshift(uint8_t* page, int k, uint32_t offset, int delta) {
  uint32_t n = N(page), s, e;
  if (k < 1 || !itembounds(page, uint32_t(k), &s, &e)) return nullptr;
  uint32_t lo = W(page, n + 1);
  if (offset > e - s) return nullptr;
  if (delta > 0) {
    if (slotfree(page, 0) < uint32_t(delta)) return nullptr;
  } else if (uint32_t(-delta) > e - s - offset) {
    return nullptr;
  }
  // Bytes below the point move down (growth) or up (shrink).
  std::memmove(page + lo - delta, page + lo, s + offset - lo);
  // Item k's own start moves too, while its end, word k, stays. A delta of 8 lowers the words by
  // 8; a delta of -5 raises them by 5.
  addwords(page, uint32_t(k) + 1, n + 1, 0u - uint32_t(delta));
  return page + s - delta + offset;
}

// Moves items k+1..n to dst, replacing what dst held, and returns how many moved, 0 if none. A
// negative k splits at n / 2: of 5 items, 2 stay and 3 move.
uint32_t slotmove(uint8_t* src, uint8_t* dst, int k) {
  uint32_t n = N(src), ps = W(src, 1);
  uint32_t kk = k < 0 ? n / 2 : uint32_t(k);
  if (kk >= n) return 0;
  uint32_t hi = W(src, kk + 1), lo = W(src, n + 1);
  if (hi < lo || hi > ps || lo < 2 * (n + 2)) return 0;
  // The first moved item must end at the page end of dst. If it ended at 1000 on a 1024-byte page,
  // all the moved bytes and offsets rise by 24.
  uint32_t shift = ps - hi;
  std::memcpy(dst + lo + shift, src + lo, hi - lo);
  setW(dst, 1, ps);
  std::memcpy(dst + 4, src + 2 * size_t(kk + 2), 2 * size_t(n - kk));
  addwords(dst, 2, n - kk + 1, shift);
  putu16(dst, uint16_t(n - kk));
  // The items that stay are the highest on the page and keep their offsets, so lowering the count
  // is enough to drop the others.
  putu16(src, uint16_t(kk));
  return n - kk;
}

// ---------------------------------------------------------------- page links

namespace {
inline tStore* lstore(tItemList* l) { return sptr<tStore>(l->store); }
// Only records the status; the caller still has to return its own failure.
void corrupt(tStore* st) { slevel(st)->status = kStatusCorrupt; }
}  // namespace

// A link record is four 32-bit words: prev, next, count, page. Link 0 means no link, so it passes
// as a neighbour but not as L itself.
bool linkget(tStore* st, uint32_t L, Link& o) {
  tRecTable* lt = sptr<tRecTable>(st->linktab);
  if (!lt || L == 0 || L > lt->count) {
    corrupt(st);
    return false;
  }
  const uint8_t* r = static_cast<const uint8_t*>(rectabget(lt, L));
  if (!r) return false;
  o = {getu32(r), getu32(r + 4), getu32(r + 8), getu32(r + 12)};
  if (o.page < 2 || o.page > st->pagecount || o.prev > lt->count || o.next > lt->count) {
    corrupt(st);
    return false;
  }
  return true;
}

bool linkput(tStore* st, uint32_t L, const Link& o) {
  uint8_t* r = static_cast<uint8_t*>(rectabput(sptr<tRecTable>(st->linktab), L));
  if (!r) return false;
  // Every link record written through here changes listgen.
  ++st->listgen;
  putu32(r, o.prev);
  putu32(r + 4, o.next);
  putu32(r + 8, o.count);
  putu32(r + 12, o.page);
  return true;
}

// The page of link L, checked against its link record.
uint8_t* linkpage(tStore* st, const Link& k, int forwrite) {
  uint8_t* pg = pagefetch(st, k.page, forwrite);
  if (!pg) return nullptr;
  // The item count is held both on the page and in the link record. Code that changes one must
  // write the other before the page comes through here again, or the store is marked corrupt.
  if (!slotquick(pg, slevel(st)->pagesize) || N(pg) != k.count) {
    corrupt(st);
    return nullptr;
  }
  return pg;
}

// The 6 bytes are the count word, the page end word and one boundary word. The limit covers an
// item's fixed and variable parts together.
uint32_t listmaxitem(tStore* st) { return slevel(st)->pagesize - 6; }

// Returns an unattached link with an empty page, or 0 on failure.
uint32_t listnewpage(tStore* st) {
  tRecTable* lt = sptr<tRecTable>(st->linktab);
  if (!lt) return 0;
  uint32_t L = st->freelink;
  if (L) {
    if (L > lt->count) {
      corrupt(st);
      return 0;
    }
    uint8_t* r = static_cast<uint8_t*>(rectabput(lt, L));
    if (!r) return 0;
    // In a free link the first word names the next free one. It has to be read before linkput
    // writes prev over it.
    uint32_t next = getu32(r);
    // A successor out of range or equal to the link itself ends the free chain.
    st->freelink = next <= lt->count && next != L ? next : 0;
  } else {
    if (!rectabput(lt, 0)) return 0;
    L = lt->count;
  }
  uint32_t pn;
  uint8_t* pg = pagealloc(st, &pn);
  if (!pg) return 0;
  std::memset(pg, 0, 4);
  setW(pg, 1, slevel(st)->pagesize);
  if (!linkput(st, L, {0, 0, 0, pn})) return 0;
  st->flags |= kStoreDirty;
  return L;
}

// ---------------------------------------------------------------- lists

tItemList* listcreate(tStore* st, uint32_t width) {
  if (width > listmaxitem(st)) return nullptr;
  auto* l = static_cast<tItemList*>(getmem(sizeof(tItemList)));
  if (!l) {
    slevel(st)->status = kStatusNoMemory;
    return nullptr;
  }
  uint8_t* h = storeheader(st, 0, 1);
  if (!h) {
    freemem(l);
    return nullptr;
  }
  // The first word of the new header hands over its number, so take it before clearing the word.
  l->hdrno = getu32(h);
  putu32(h, 0);
  putu32(h + 4, width);
  putu32(h + 8, 0);
  putu32(h + 12, 0);
  putu32(h + 16, 0);
  l->kind = kKindItemList;
  l->store = rtaddr(st);
  l->width = width;
  return l;
}

tItemList* listopen(tStore* st, uint32_t hdrno) {
  const uint8_t* h = hdrno ? storeheader(st, hdrno, 0) : nullptr;
  if (!h) return nullptr;
  uint32_t width = getu32(h + 4), first = getu32(h + 8), count = getu32(h + 12), last = getu32(h + 16);
  tRecTable* lt = sptr<tRecTable>(st->linktab);
  uint32_t links = lt ? lt->count : 0;
  // Count, first and last must be zero together or nonzero together; a count of 3 with first 0 is
  // corrupt.
  if (width > listmaxitem(st) || first > links || last > links || (count == 0) != (first == 0) ||
      (first == 0) != (last == 0)) {
    corrupt(st);
    return nullptr;
  }
  auto* l = static_cast<tItemList*>(getmem(sizeof(tItemList)));
  if (!l) {
    slevel(st)->status = kStatusNoMemory;
    return nullptr;
  }
  l->kind = kKindItemList;
  l->store = rtaddr(st);
  l->width = width;
  l->first = first;
  l->last = last;
  l->count = count;
  l->hdrno = hdrno;
  l->link = first;
  // A list with items opens with the cursor on item 1.
  if (count) {
    l->slot = 1;
    l->position = 1;
  }
  return l;
}

void listclose(tItemList* l, uint32_t* out) {
  if (!l) return;
  tStore* st = lstore(l);
  // While the list is open, first, count and last are updated only in memory; this is where they
  // reach the header.
  if (st->flags & kStoreDirty) {
    uint8_t* h = storeheader(st, l->hdrno, 1);
    if (h) {
      putu32(h + 8, l->first);
      putu32(h + 12, l->count);
      putu32(h + 16, l->last);
    }
  }
  if (out) *out = l->hdrno;
  freemem(l);
}

// An item is width fixed bytes followed by the variable part. The result points at the variable
// part and fixed at the item start, both inside the page. A cursor before the first item yields
// null without marking corruption.
uint8_t* listget(tItemList* l, uint32_t* varlen, uint8_t** fixed, int forwrite) {
  if (l->count == 0 || l->position == 0 || l->link == 0) return nullptr;
  tStore* st = lstore(l);
  Link k;
  if (!linkget(st, l->link, k)) return nullptr;
  uint8_t* pg = linkpage(st, k, forwrite);
  if (!pg) return nullptr;
  uint32_t len;
  uint8_t* item = slotget(pg, int(l->slot), &len);
  if (!item || len < l->width) {
    corrupt(st);
    return nullptr;
  }
  if (varlen) *varlen = len - l->width;
  if (fixed) *fixed = item;
  return item + l->width;
}

// Splices L2 in directly behind L; L2 keeps its own count and page.
bool listlinkpage(tItemList* l, uint32_t L, uint32_t L2) {
  tStore* st = lstore(l);
  Link a, b;
  if (!linkget(st, L, a) || !linkget(st, L2, b)) return false;
  b.prev = L;
  b.next = a.next;
  if (a.next) {
    Link c;
    if (!linkget(st, a.next, c)) return false;
    c.prev = L2;
    if (!linkput(st, a.next, c)) return false;
  } else {
    l->last = L2;
  }
  a.next = L2;
  return linkput(st, L, a) && linkput(st, L2, b);
}

uint32_t listsplitpage(tItemList* l, int resize) {
  tStore* st = lstore(l);
  uint32_t L2 = listnewpage(st);
  if (!L2 || !listlinkpage(l, l->link, L2)) return 0;
  // Read both links again, since listlinkpage has just rewritten their prev and next.
  Link a, b;
  if (!linkget(st, l->link, a) || !linkget(st, L2, b)) return 0;
  // Repeated appends thus leave full pages behind instead of half-filled ones. A resize needs room
  // for the item under the cursor itself, so it must really divide the page.
  if (l->slot == a.count && !resize) {
    // An insert after the page's last item starts the new page instead.
    l->link = L2;
    l->slot = 0;
    return L2;
  }
  uint8_t* src = linkpage(st, a, 1);
  if (!src) return 0;
  uint8_t* dst = pagefetch(st, b.page, 1);
  if (!dst) return 0;
  src = pagefetch(st, a.page, 1);  // still cached: the fetch above evicts only the LRU tail
  if (!src) return 0;
  uint32_t moved = slotmove(src, dst, -1);
  a.count -= moved;
  b.count = moved;
  if (!linkput(st, l->link, a) || !linkput(st, L2, b)) return 0;
  // The cursor follows its item: with 2 items kept, slot 4 becomes slot 2 of the new page. Item
  // order is unchanged, so position stays as it is.
  if (l->slot > a.count) {
    l->link = L2;
    l->slot -= a.count;
  }
  return L2;
}

// Inserts behind the cursor and moves the cursor onto the new item. Returns 0 on success, 1 on
// failure.
int listinsert(tItemList* l, const void* bytes, uint32_t len, const void* fixed) {
  tStore* st = lstore(l);
  // Summed in 64 bits so that a huge len cannot wrap below the limit.
  uint64_t size = uint64_t(l->width) + len;
  if (size > listmaxitem(st)) return 1;
  if (l->link == 0 || l->first == 0) {
    uint32_t L = listnewpage(st);
    if (!L) return 1;
    l->first = l->last = l->link = L;
    l->position = l->slot = l->count = 0;
  }
  // Each split halves the cursor's page or starts an empty one, so this ends.
  for (int tries = 0; tries < 40; ++tries) {
    Link k;
    if (!linkget(st, l->link, k)) return 1;
    uint8_t* pg = linkpage(st, k, 1);
    if (!pg) return 1;
    if (l->slot > k.count) {
      corrupt(st);
      return 1;
    }
    uint8_t* item = slotinsert(pg, int(l->slot), uint32_t(size));
    if (item) {
      if (fixed) std::memcpy(item, fixed, l->width);
      else std::memset(item, 0, l->width);
      if (len) std::memcpy(item + l->width, bytes, len);
      // slotinsert has already raised the count on the page; the link record must match it.
      k.count++;
      if (!linkput(st, l->link, k)) return 1;
      l->slot++;
      l->position++;
      l->count++;
      return 0;
    }
    if (!listsplitpage(l, 0)) return 1;
  }
  return 1;
}

// Grows or cuts the variable part at offset and returns that point. Bytes gained by growth keep
// stale page content until the caller writes them. An empty list first gets an item with no
// variable part.
uint8_t* listresize(tItemList* l, int delta, uint32_t offset) {
  tStore* st = lstore(l);
  if (l->count == 0 && listinsert(l, nullptr, 0, nullptr) != 0) return nullptr;
  for (int tries = 0; tries < 40; ++tries) {
    uint32_t vl;
    if (!listget(l, &vl, nullptr, 1)) return nullptr;
    if (offset > vl) return nullptr;
    if (delta < 0 && uint32_t(-delta) > vl - offset) return nullptr;
    // A negative delta wraps in the unsigned sum but comes out right, because the check above
    // keeps the total from going below zero: 4 + 10 - 5 gives 9.
    if (uint64_t(l->width) + vl + int64_t(delta) > listmaxitem(st)) return nullptr;
    Link k;
    if (!linkget(st, l->link, k)) return nullptr;
    uint8_t* pg = linkpage(st, k, 1);
    if (!pg) return nullptr;
    uint8_t* p = slotshift(pg, int(l->slot), l->width + offset, delta);
    if (p) return p;
    // Passing 1 forces a real split even when the cursor is on the page's last item.
    if (!listsplitpage(l, 1)) return nullptr;
  }
  return nullptr;
}

// Replaces the current item. A null fixed keeps the old fixed bytes, whereas listinsert zeroes
// them.
int listsetitem(tItemList* l, const void* bytes, uint32_t len, const void* fixed) {
  tStore* st = lstore(l);
  if (l->count == 0 || l->position == 0 || l->link == 0) return 1;
  if (uint64_t(l->width) + len > listmaxitem(st)) return 1;
  {
    // In place when the item fits on its page as it is.
    Link k;
    if (!linkget(st, l->link, k)) return 1;
    uint8_t* pg = linkpage(st, k, 1);
    if (!pg) return 1;
    uint32_t s, e;
    if (l->slot < 1 || !itembounds(pg, l->slot, &s, &e) || e - s < l->width) {
      corrupt(st);
      return 1;
    }
    uint32_t vl = e - s - l->width;
    uint8_t* p = pg + s + l->width;
    // Shifting just behind the fixed part carries those bytes along, so p - width is still the
    // item start. A null result leads to the splitting path below.
    if (vl != len) p = slotshift(pg, int(l->slot), l->width, int(len) - int(vl));
    if (p) {
      if (len) std::memcpy(p, bytes, len);
      if (fixed && l->width) std::memcpy(p - l->width, fixed, l->width);
      return 0;
    }
  }
  uint32_t vl;
  if (!listget(l, &vl, nullptr, 1)) return 1;
  if (vl != len && !listresize(l, int(len) - int(vl), 0)) return 1;
  uint8_t* fx;
  // Look the item up again, as a split may have moved it to another page.
  uint8_t* p = listget(l, &vl, &fx, 1);
  if (!p || vl != len) return 1;
  if (len) std::memcpy(p, bytes, len);
  if (fixed && l->width) std::memcpy(fx, fixed, l->width);
  return 0;
}

int listdelete(tItemList* l) {
  tStore* st = lstore(l);
  if (l->count == 0 || l->position == 0) return 1;
  if (l->count == 1) {
    tRecTable* lt = sptr<tRecTable>(st->linktab);
    uint32_t L = l->first;
    // pagefree's result is taken as the next link to free; the guard bounds the walk if the chain
    // loops.
    for (uint32_t guard = 0; L && guard <= lt->count; ++guard) L = pagefree(st, L);
    l->first = l->last = l->link = 0;
    l->position = l->slot = l->count = 0;
    return 0;
  }
  Link k;
  if (!linkget(st, l->link, k)) return 1;
  uint8_t* pg = linkpage(st, k, 1);
  if (!pg || l->slot < 1 || l->slot > k.count) return 1;
  if (slotdelete(pg, int(l->slot)) < 0) {
    corrupt(st);
    return 1;
  }
  k.count--;
  l->count--;
  if (!linkput(st, l->link, k)) return 1;
  if (k.count > 0) {
    // If the list's last item went, the cursor steps back: deleting item 5 of 5 leaves position 5
    // against count 4. Otherwise position stays and now names the item that followed.
    if (l->position == l->count + 1) {
      l->slot--;
      l->position--;
    } else if (l->slot > k.count) {
      // The page's last item went but the list goes on, so the follower is the first item of the
      // next page.
      l->link = k.next;
      l->slot = 1;
    }
    return 0;
  }
  // The page is empty: free it and unlink it.
  uint32_t L = l->link;
  // k is a local copy, so prev and next remain usable after the page is freed.
  pagefree(st, L);
  if (k.prev) {
    Link p;
    if (!linkget(st, k.prev, p)) return 1;
    p.next = k.next;
    if (!linkput(st, k.prev, p)) return 1;
  } else {
    l->first = k.next;
  }
  if (k.next) {
    Link n;
    if (!linkget(st, k.next, n)) return 1;
    n.prev = k.prev;
    if (!linkput(st, k.next, n)) return 1;
  } else {
    l->last = k.prev;
  }
  if (k.next) {
    l->link = k.next;
    l->slot = 1;
  } else {
    Link p;
    if (!linkget(st, k.prev, p)) return 1;
    l->link = k.prev;
    l->slot = p.count;
    l->position--;
  }
  return 0;
}

int listnext(tItemList* l, uint32_t n) {
  tStore* st = lstore(l);
  if (l->count == 0 || l->position >= l->count || l->link == 0) return 1;
  // Moving past the end stops on the last item and succeeds; only a cursor already there fails.
  if (uint64_t(l->position) + n >= l->count) {
    Link k;
    if (!linkget(st, l->last, k)) return 1;
    l->link = l->last;
    l->slot = k.count;
    l->position = l->count;
    return 0;
  }
  // Walk on local copies, so a failure leaves the cursor where it was. With pages of 3 and 4
  // items, going 4 on from slot 2 uses up 1 on the first page and ends at slot 3 of the second,
  // position 6.
  uint32_t link = l->link, slot = l->slot, rem = n;
  Link k;
  if (!linkget(st, link, k)) return 1;
  // Each step passes at least one item, so a damaged chain cannot loop.
  while (k.count < slot || k.count - slot < rem) {
    if (k.count < slot || k.count == 0 || k.next == 0) {
      corrupt(st);
      return 1;
    }
    rem -= k.count - slot;
    link = k.next;
    slot = 0;
    if (!linkget(st, link, k)) return 1;
  }
  l->link = link;
  l->slot = slot + rem;
  l->position += n;
  return 0;
}

int listprev(tItemList* l, uint32_t n) {
  tStore* st = lstore(l);
  if (l->position < 2) return 1;
  if (uint64_t(n) + 1 >= l->position) {
    l->link = l->first;
    l->slot = 1;
    l->position = 1;
    return 0;
  }
  uint32_t link = l->link, slot = l->slot, rem = n;
  // Slot 0 is no item, so rem equal to slot must also go back a page. From slot 2 behind a page of
  // 3 items, going back 3 leaves rem 1 and ends at slot 2 of that page.
  while (rem >= slot) {
    Link k, p;
    if (!linkget(st, link, k) || k.prev == 0 || !linkget(st, k.prev, p) || p.count == 0) {
      corrupt(st);
      return 1;
    }
    rem -= slot;
    link = k.prev;
    slot = p.count;
  }
  l->link = link;
  l->slot = slot - rem;
  l->position -= n;
  return 0;
}

int listseek(tItemList* l, int n) {
  if (n > 0) return listnext(l, uint32_t(n));
  // Widened before negating, since the lowest int has no positive counterpart in int.
  if (n < 0) return listprev(l, uint32_t(-int64_t(n)));
  return 0;
}

int listrewind(tItemList* l) {
  if (l->count == 0) return 1;
  l->link = l->first;
  l->slot = 1;
  l->position = 1;
  return 0;
}

// Here listget returns null, listnext by 1 reaches item 1, and listinsert puts its item first.
void listbeforefirst(tItemList* l) {
  l->link = l->first;
  l->slot = 0;
  l->position = 0;
}

// Walks from the nearest of the start, the end and the cursor. With 100 items and the cursor at
// 50, item 90 is 40 from the cursor but 10 from the end, so it is reached backwards from the last
// item.
int listgoto(tItemList* l, uint32_t n) {
  if (n < 1 || n > l->count) return 1;
  if (n == l->position) return 0;
  uint32_t fromcur = n > l->position ? n - l->position : l->position - n;
  uint32_t fromend = l->count - n;
  if (n - 1 <= fromcur && n - 1 <= fromend) {
    listrewind(l);
    return n == 1 ? 0 : listnext(l, n - 1);
  }
  if (fromend < fromcur) {
    Link k;
    if (!linkget(lstore(l), l->last, k)) return 1;
    l->link = l->last;
    l->slot = k.count;
    l->position = l->count;
    return fromend == 0 ? 0 : listprev(l, fromend);
  }
  return n > l->position ? listnext(l, n - l->position) : listprev(l, l->position - n);
}

}  // namespace vendrika
