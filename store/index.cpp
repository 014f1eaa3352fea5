// Indexes: B+-trees whose levels are item lists. Level 0 holds [leaf data]
// [key] in key order; every higher level holds [u32 child page link][first
// key of that child]. The top level is one page, the root.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/arena.h"
#include "runtime/handles.h"
#include "store/keyfile.h"
#include "store/store.h"
#include "store/storeint.h"

namespace vendrika {

namespace {

inline tStore* ixstore(tIndex* ix) { return sptr<tStore>(sptr<tItemList>(ix->level[0])->store); }
inline tItemList* lvl(tIndex* ix, uint32_t j) { return sptr<tItemList>(ix->level[j]); }
void setstatus(tStore* st, uint32_t v) { storelevel(st)->status = v; }

// Compares key a with key b of the index's type: -1, 0, 1.
int keycmp(const uint8_t* a, uint32_t alen, const uint8_t* b, uint32_t blen, int32_t type) {
  switch (type) {
    case kKeyI16: {
      int d = int(geti16(a)) - int(geti16(b));
      return d < 0 ? -1 : d > 0;
    }
    case kKeyI32: {
      // Compared directly: a difference would overflow for keys far apart.
      int32_t x = geti32(a), y = geti32(b);
      return x < y ? -1 : x > y;
    }
    case kKeyF64: {
      double x = getf64(a), y = getf64(b);
      if (x < y - kZeroTolerance) return -1;
      if (x > y + kZeroTolerance) return 1;
      return 0;
    }
    case kKeyF32: {
      float x = getf32(a), y = getf32(b), t = float(kZeroTolerance);
      if (x < y - t) return -1;
      if (x > y + t) return 1;
      return 0;
    }
    default: {
      uint32_t n = alen < blen ? alen : blen;
      int c = n ? std::memcmp(a, b, n) : 0;
      if (c) return c < 0 ? -1 : 1;
      return alen < blen ? -1 : alen > blen;
    }
  }
}

struct Loc {
  uint32_t link;
  uint32_t slot;
};

}  // namespace

uint32_t idxkeysize(int32_t type, int32_t keylen) {
  switch (type) {
    case kKeyI16: return keylen == kKeyI16 ? 2 : 0;
    case kKeyF64: return keylen == kKeyF64 ? 8 : 0;
    case kKeyI32: return keylen == kKeyI32 ? 4 : 0;
    case kKeyF32: return keylen == kKeyF32 ? 4 : 0;
    default: return type >= 1 && keylen >= 1 ? uint32_t(keylen) : 0;
  }
}

uint32_t indexmaxkey(tStore* st, uint32_t leafwidth) {
  uint32_t ps = storelevel(st)->pagesize;
  // A new root holds two separators of [4-byte link][key] with their offset words.
  uint32_t upper = (ps - 4) / 2 - 6;
  uint32_t leaf = ps - 6 > leafwidth ? ps - 6 - leafwidth : 0;
  return upper < leaf ? upper : leaf;
}

namespace {

// The first eight bytes of a text key as a number that orders as the bytes
// do, zeros after a shorter key. Two keys whose heads differ order as their
// heads; only equal heads need the whole comparison.
inline uint64_t keyhead(const uint8_t* p, uint32_t n) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  uint64_t x = 0;
  if (n >= 8)
    std::memcpy(&x, p, 8);
  else
    std::memcpy(&x, p, n);
  return __builtin_bswap64(x);
}

}  // namespace

int idxkeycompare(const uint8_t* page, const void* key, uint32_t keysize, int32_t type, uint32_t desc,
                  uint32_t width) {
  uint32_t n = getu16(page);
  int lo = 1, hi = int(n), below = 0;
  const auto* k = static_cast<const uint8_t*>(key);
  const bool text = type >= 1;
  const uint64_t head = text ? keyhead(k, keysize) : 0;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    uint32_t s, e;
    if (!itembounds(page, uint32_t(mid), &s, &e) || e - s < width) return 0;
    int c;
    const uint64_t other = text ? keyhead(page + s + width, e - s - width) : 0;
    if (head != other)
      c = head < other ? -1 : 1;
    else
      c = keycmp(k, keysize, page + s + width, e - s - width, type);
    if (desc) c = -c;
    if (c == 0) return mid;
    if (c > 0) {
      below = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -below;
}

// ---------------------------------------------------------------- handles

static tIndex* ixalloc(tStore* st) {
  auto* ix = static_cast<tIndex*>(getmem(sizeof(tIndex)));
  if (!ix) setstatus(st, kStatusNoMemory);
  return ix;
}

tIndex* indexnew(tStore* st, int32_t keytype, uint32_t desc, uint32_t leafwidth) {
  tIndex* ix = ixalloc(st);
  if (!ix) return nullptr;
  tItemList* l0 = listcreate(st, leafwidth);
  if (!l0) {
    freemem(ix);
    setstatus(st, kStatusNoMemory);
    return nullptr;
  }
  uint8_t* h = storeheader(st, 0, 1);
  if (!h) {
    listclose(l0);
    freemem(ix);
    setstatus(st, kStatusNoMemory);
    return nullptr;
  }
  ix->hdrno = getu32(h);
  putu32(h, l0->hdrno);
  putu32(h + 4, 0);
  putu32(h + 8, uint32_t(keytype));
  putu32(h + 12, desc);
  putu32(h + 16, 0);
  ix->kind = kKindIndex;
  ix->keytype = keytype;
  ix->desc = desc;
  ix->level[0] = rtaddr(l0);
  return ix;
}

tIndex* indexload(tStore* st, uint32_t hdrno) {
  const uint8_t* h = hdrno ? storeheader(st, hdrno, 0) : nullptr;
  if (!h) {
    setstatus(st, kStatusNoMemory);
    return nullptr;
  }
  uint32_t l0 = getu32(h), levels = getu32(h + 16);
  int32_t type = geti32(h + 8);
  uint32_t desc = getu32(h + 12);
  if (levels > kMaxIndexLevels || type < kKeyI16) {
    setstatus(st, kStatusCorrupt);
    return nullptr;
  }
  tIndex* ix = ixalloc(st);
  if (!ix) return nullptr;
  ix->kind = kKindIndex;
  ix->keytype = type;
  ix->desc = desc;
  ix->hdrno = hdrno;
  ix->levels = levels;
  uint32_t next = l0;
  bool ok = true;
  uint32_t want = levels ? levels : 1;
  for (uint32_t j = 0; j < want && ok; ++j) {
    const uint8_t* lh = next ? storeheader(st, next, 0) : nullptr;
    uint32_t after = lh ? getu32(lh) : 0;
    tItemList* l = lh ? listopen(st, next) : nullptr;
    if (!l || (j > 0 && l->width != 4) || (levels && l->count == 0)) {
      if (l) listclose(l);
      ok = false;
      break;
    }
    ix->level[j] = rtaddr(l);
    next = after;
  }
  // The top level is a single page.
  if (ok && levels) {
    tItemList* top = lvl(ix, levels - 1);
    if (top->first != top->last) ok = false;
  }
  if (!ok) {
    for (uint32_t j = 0; j < kMaxIndexLevels; ++j)
      if (ix->level[j]) listclose(lvl(ix, j));
    freemem(ix);
    setstatus(st, kStatusCorrupt);
    return nullptr;
  }
  return ix;
}

void indexclose(tIndex* ix, uint32_t* out) {
  if (!ix) return;
  tStore* st = ixstore(ix);
  for (uint32_t j = 0; j < kMaxIndexLevels; ++j)
    if (ix->level[j]) listclose(lvl(ix, j));
  if (st->flags & kStoreDirty) {
    uint8_t* h = storeheader(st, ix->hdrno, 1);
    if (h) putu32(h + 16, ix->levels);
  }
  if (out) *out = ix->hdrno;
  freemem(ix);
}

// ---------------------------------------------------------------- search

namespace {

// The page of link L at level j, checked.
uint8_t* levelpage(tIndex* ix, uint32_t L, int forwrite) {
  Link k;
  tStore* st = ixstore(ix);
  if (!linkget(st, L, k)) return nullptr;
  return linkpage(st, k, forwrite);
}

// Descends to the leaf for the key, recording at each level the page and
// the slot: above level 0 the separator followed, at level 0 the item
// equal to the key (found) or the one after which it belongs. *leaf (if
// given) gets the leaf page's bytes, valid until the next fetch.
int descend(tIndex* ix, const uint8_t* key, uint32_t ks, Loc* path, bool* found, uint8_t** leaf = nullptr) {
  tStore* st = ixstore(ix);
  uint32_t L = lvl(ix, ix->levels - 1)->first;
  for (uint32_t j = ix->levels; j-- > 0;) {
    uint32_t w = lvl(ix, j)->width;
    uint8_t* pg = levelpage(ix, L, 0);
    if (!pg) return -1;
    int r = idxkeycompare(pg, key, ks, ix->keytype, ix->desc, w);
    if (j == 0) {
      path[0] = {L, uint32_t(r < 0 ? -r : r)};
      *found = r > 0;
      if (leaf) *leaf = pg;
      return 0;
    }
    uint32_t c = r > 0 ? uint32_t(r) : r < 0 ? uint32_t(-r) : 1;
    uint32_t s, e;
    if (!itembounds(pg, c, &s, &e) || e - s < 4) {
      setstatus(st, kStatusCorrupt);
      return -1;
    }
    path[j] = {L, c};
    L = getu32(pg + s);
  }
  return -1;
}

}  // namespace

namespace {

// The leaf item of the key, its page fetched for writing when asked.
uint8_t* leaflookup(tIndex* ix, const void* key, int32_t keylen, int forwrite) {
  tStore* st = ixstore(ix);
  uint32_t ks = idxkeysize(ix->keytype, keylen);
  if (ks == 0) {
    setstatus(st, kStatusBadKeyType);
    return nullptr;
  }
  if (ix->levels == 0) {
    listbeforefirst(lvl(ix, 0));
    return nullptr;
  }
  Loc path[kMaxIndexLevels];
  bool found = false;
  uint8_t* pg = nullptr;
  if (descend(ix, static_cast<const uint8_t*>(key), ks, path, &found, &pg) != 0 || !found) return nullptr;
  // Cached by the descent: fetched again only to mark it changed.
  if (forwrite && !(pg = levelpage(ix, path[0].link, 1))) return nullptr;
  uint32_t s, e;
  tItemList* l0 = lvl(ix, 0);
  if (!itembounds(pg, path[0].slot, &s, &e) || e - s < l0->width) {
    setstatus(st, kStatusCorrupt);
    return nullptr;
  }
  l0->link = path[0].link;
  l0->slot = path[0].slot;
  return pg + s;
}

}  // namespace

uint8_t* indexlookup(tIndex* ix, const void* key, int32_t keylen) { return leaflookup(ix, key, keylen, 0); }

// ---------------------------------------------------------------- insert

namespace {

// The first key of page L of level j, copied.
bool firstkey(tIndex* ix, uint32_t j, uint32_t L, std::vector<uint8_t>& out) {
  const uint8_t* pg = levelpage(ix, L, 0);
  uint32_t s, e, w = lvl(ix, j)->width;
  if (!pg || !itembounds(pg, 1, &s, &e) || e - s < w) return false;
  out.assign(pg + s + w, pg + e);
  return true;
}

// Splits the page at cur of level j. For an insert after cur.slot on the
// last page of the level at its end, the new page starts empty; otherwise
// the upper half moves. cur follows its item (or insert point).
bool splitpage(tIndex* ix, uint32_t j, Loc& cur, bool forinsert, std::vector<uint32_t>& splits) {
  tStore* st = ixstore(ix);
  tItemList* l = lvl(ix, j);
  bool waslast = l->last == cur.link;
  uint32_t N = listnewpage(st);
  if (!N || !listlinkpage(l, cur.link, N)) return false;
  splits.push_back(N);
  Link a, b;
  if (!linkget(st, cur.link, a) || !linkget(st, N, b)) return false;
  if (forinsert && waslast && cur.slot >= a.count) {
    cur = {N, 0};
    return true;
  }
  uint8_t* src = linkpage(st, a, 1);
  uint8_t* dst = src ? pagefetch(st, b.page, 1) : nullptr;
  src = dst ? pagefetch(st, a.page, 1) : nullptr;
  if (!src) return false;
  uint32_t moved = slotmove(src, dst, -1);
  a.count -= moved;
  b.count = moved;
  if (!linkput(st, cur.link, a) || !linkput(st, N, b)) return false;
  if (forinsert ? cur.slot >= a.count : cur.slot > a.count) cur = {N, cur.slot - a.count};
  return true;
}

// Inserts the item after cur on level j, splitting as needed; cur ends on
// the new item.
bool insertat(tIndex* ix, uint32_t j, Loc& cur, const uint8_t* item, uint32_t len, std::vector<uint32_t>& splits) {
  tStore* st = ixstore(ix);
  tItemList* l = lvl(ix, j);
  for (int tries = 0; tries < 8; ++tries) {
    Link k;
    if (!linkget(st, cur.link, k)) return false;
    uint8_t* pg = linkpage(st, k, 1);
    if (!pg || cur.slot > k.count) return false;
    uint8_t* p = slotinsert(pg, int(cur.slot), len);
    if (p) {
      std::memcpy(p, item, len);
      k.count++;
      if (!linkput(st, cur.link, k)) return false;
      l->count++;
      cur.slot++;
      return true;
    }
    if (!splitpage(ix, j, cur, true, splits)) return false;
  }
  return false;
}

// Replaces the key of the separator at cur on level j (its link kept).
bool replacekey(tIndex* ix, uint32_t j, Loc& cur, const std::vector<uint8_t>& key, std::vector<uint32_t>& splits) {
  tStore* st = ixstore(ix);
  for (int tries = 0; tries < 8; ++tries) {
    Link k;
    if (!linkget(st, cur.link, k)) return false;
    uint8_t* pg = linkpage(st, k, 1);
    uint32_t s, e;
    if (!pg || !itembounds(pg, cur.slot, &s, &e) || e - s < 4) return false;
    int delta = int(key.size()) - int(e - s - 4);
    uint8_t* p = delta ? slotshift(pg, int(cur.slot), 4, delta) : pg + s + 4;
    if (p) {
      if (!key.empty()) std::memcpy(p, key.data(), key.size());
      return true;
    }
    if (!splitpage(ix, j, cur, false, splits)) return false;
  }
  return false;
}

// Level j changed: page orig (whose separator is path[j + 1]) may have a new
// first key, and the pages in splits were linked after it. Carries the
// changes up, making a new top level when the top splits.
uint32_t propagate(tIndex* ix, uint32_t j, Loc* path, uint32_t orig, bool firstchanged,
                   const std::vector<uint32_t>& splits) {
  tStore* st = ixstore(ix);
  if (splits.empty() && !firstchanged) return 0;
  // The new pages follow orig in the chain.
  std::vector<uint32_t> pages;
  uint32_t L = orig;
  while (pages.size() < splits.size()) {
    Link k;
    if (!linkget(st, L, k) || !k.next) return kStatusNoMemory;
    L = k.next;
    pages.push_back(L);
  }
  std::vector<uint8_t> key, item;
  if (j + 1 == ix->levels) {
    if (pages.empty()) return 0;
    if (ix->levels == kMaxIndexLevels) return kStatusNoMemory;
    // A new top level above the old root.
    tItemList* top = listcreate(st, 4);
    if (!top) return kStatusNoMemory;
    uint8_t* h = storeheader(st, lvl(ix, j)->hdrno, 1);
    if (!h) {
      listclose(top);
      return kStatusNoMemory;
    }
    putu32(h, top->hdrno);
    ix->level[j + 1] = rtaddr(top);
    ix->levels++;
    uint8_t lk[4];
    putu32(lk, orig);
    if (!firstkey(ix, j, orig, key) || listinsert(top, key.data(), uint32_t(key.size()), lk) != 0)
      return kStatusNoMemory;
    path[j + 1] = {top->first, 1};
    firstchanged = false;
  }
  Loc anchor = path[j + 1];
  const uint32_t parent = anchor.link;
  std::vector<uint32_t> up;
  bool fc = false;
  if (firstchanged) {
    if (!firstkey(ix, j, orig, key) || !replacekey(ix, j + 1, anchor, key, up)) return kStatusNoMemory;
    fc = anchor.link == parent && anchor.slot == 1;
  }
  for (uint32_t N : pages) {
    if (!firstkey(ix, j, N, key)) return kStatusNoMemory;
    item.resize(4 + key.size());
    putu32(item.data(), N);
    std::memcpy(item.data() + 4, key.data(), key.size());
    if (!insertat(ix, j + 1, anchor, item.data(), uint32_t(item.size()), up)) return kStatusNoMemory;
  }
  return propagate(ix, j + 1, path, parent, fc, up);
}

}  // namespace

uint32_t indexinsert(tIndex* ix, const void* key, int32_t keylen, const void* leafdata) {
  tStore* st = ixstore(ix);
  uint32_t ks = idxkeysize(ix->keytype, keylen);
  tItemList* l0 = lvl(ix, 0);
  if (ks == 0 || ks > indexmaxkey(st, l0->width)) {
    setstatus(st, kStatusBadKeyType);
    return kStatusBadKeyType;
  }
  // Fits: the key size was checked against the page above.
  uint8_t itembuf[kMaxPageSize];
  const uint32_t itemlen = l0->width + ks;
  uint8_t* item = itembuf;
  if (leafdata) std::memcpy(item, leafdata, l0->width);
  else std::memset(item, 0, l0->width);
  std::memcpy(item + l0->width, key, ks);
  if (ix->levels == 0) {
    if (l0->count != 0) {
      setstatus(st, kStatusCorrupt);
      return kStatusNoMemory;
    }
    listbeforefirst(l0);
    if (listinsert(l0, item + l0->width, ks, item) != 0) {
      setstatus(st, kStatusNoMemory);
      return kStatusNoMemory;
    }
    ix->levels = 1;
    return 0;
  }
  Loc path[kMaxIndexLevels];
  bool found = false;
  if (descend(ix, item + l0->width, ks, path, &found) != 0) {
    setstatus(st, kStatusNoMemory);
    return kStatusNoMemory;
  }
  if (found) {
    // The existing key's leaf data word, for keyed files its record number.
    const uint8_t* pg = levelpage(ix, path[0].link, 0);
    uint32_t s, e;
    ix->found = pg && itembounds(pg, path[0].slot, &s, &e) && e - s >= 4 ? getu32(pg + s) : 0;
    setstatus(st, kStatusKeyExists);
    return kStatusKeyExists;
  }
  Loc cur = path[0];
  const uint32_t orig = cur.link;
  std::vector<uint32_t> splits;
  if (!insertat(ix, 0, cur, item, itemlen, splits)) {
    setstatus(st, kStatusNoMemory);
    return kStatusNoMemory;
  }
  bool firstchanged = cur.link == orig && cur.slot == 1;
  uint32_t r = propagate(ix, 0, path, orig, firstchanged, splits);
  if (r) setstatus(st, r);
  return r;
}

// ---------------------------------------------------------------- keyed files

// ---------------------------------------------------------------- records by number

namespace {

// Where each page of a keyed file's records begins, so that a record named
// by a lookup is reached by a binary search instead of a walk along the
// page chain. A million keys looked up in an order other than the one they
// went in took 27 s walking, 3.4 s with the directory. Any change of a page
// link of the store renumbers it away; it is made again only once the walks
// since have cost about as much as making it.
struct RecDir {
  uint32_t gen = 0;
  bool valid = false;
  uint64_t walked = 0;  // items walked past since the store's lists last changed
  std::vector<uint32_t> first, link;  // each page's first record and its link
};

HandleTable<RecDir>& recdirs() {
  static HandleTable<RecDir> t;
  return t;
}

bool recdirbuild(tItemList* l, RecDir& d) {
  tStore* st = sptr<tStore>(l->store);
  const tRecTable* lt = sptr<tRecTable>(st->linktab);
  d.first.clear();
  d.link.clear();
  uint32_t n = 1, steps = 0;
  for (uint32_t L = l->first; L; ++steps) {
    Link k;
    if (!lt || steps > lt->count || !linkget(st, L, k)) return false;
    if (k.count) {
      d.first.push_back(n);
      d.link.push_back(L);
      n += k.count;
    }
    L = k.next;
  }
  return n - 1 == l->count;
}

// Puts the records' cursor on record n, as listgoto does.
int recgoto(tKeyFile* kf, uint32_t n) {
  tItemList* l = sptr<tItemList>(kf->records);
  if (n < 1 || n > l->count) return 1;
  constexpr uint32_t kNear = 256;  // a walk of a page or two
  const uint32_t walk = std::min({n > l->position ? n - l->position : l->position - n, n - 1, l->count - n});
  if (walk <= kNear) return listgoto(l, n);
  RecDir* d = recdirs().get(kf->recdir);
  if (!d && (kf->recdir = recdirs().put(RecDir{})) != 0) d = recdirs().get(kf->recdir);
  if (!d) return listgoto(l, n);
  const uint32_t gen = sptr<tStore>(l->store)->listgen;
  if (d->gen != gen) {
    d->gen = gen;
    d->valid = false;
    d->walked = 0;
  }
  if (!d->valid) {
    d->walked += walk;
    if (d->walked < l->count) return listgoto(l, n);
    d->valid = recdirbuild(l, *d);
    d->walked = 0;
    if (!d->valid) return listgoto(l, n);  // which reports what is wrong
  }
  const size_t i = size_t(std::upper_bound(d->first.begin(), d->first.end(), n) - d->first.begin()) - 1;
  l->link = d->link[i];
  l->slot = n - d->first[i] + 1;
  l->position = n;
  return 0;
}

}  // namespace

uint32_t keyfilecount(tKeyFile* kf) { return sptr<tItemList>(kf->records)->count; }
uint32_t keyfilewidth(tKeyFile* kf) { return sptr<tItemList>(kf->records)->width; }

namespace {

// The data part is also in the leaves, behind the record number.
inline bool leafheld(tKeyFile* kf) { return lvl(sptr<tIndex>(kf->index), 0)->width > 4; }

// A data part handed out for writing by a keyed file that keeps two copies
// of it. The caller writes through the pointer before its next call on the
// store, so the other copy is brought in line at the next call on any keyed
// file, or when the keyed file or its store closes.
struct Pending {
  uint32_t kf = 0;  // tKeyFile, 0 = none
  uint32_t rec = 0;
  bool fromleaf = false;  // the leaf's copy was handed out, else the record's
  int32_t keylen = 0;
  std::vector<uint8_t> key;
};

Pending& pending() {
  static Pending p;
  return p;
}

uint8_t* recdata(tKeyFile* kf, uint32_t n, int forwrite, uint8_t** key = nullptr, uint32_t* keylen = nullptr) {
  tItemList* rec = sptr<tItemList>(kf->records);
  uint8_t* fixed;
  uint8_t* k = recgoto(kf, n) == 0 ? listget(rec, keylen, &fixed, forwrite) : nullptr;
  if (!k) return nullptr;
  if (key) *key = k;
  return fixed;
}

// The leaf's copy of record n's data part, the key given.
uint8_t* leafdata(tKeyFile* kf, uint32_t n, const void* key, int32_t keylen, int forwrite) {
  uint8_t* leaf = leaflookup(sptr<tIndex>(kf->index), key, keylen, forwrite);
  return leaf && getu32(leaf) == n ? leaf + 4 : nullptr;
}

void settle() {
  Pending& p = pending();
  if (!p.kf) return;
  tKeyFile* kf = sptr<tKeyFile>(p.kf);
  p.kf = 0;
  tItemList* rec = sptr<tItemList>(kf->records);
  tStore* st = sptr<tStore>(rec->store);
  const uint32_t w = rec->width;
  uint8_t was[kLeafDataMax];
  auto place = [&](bool leaf, int forwrite) {
    return leaf ? leafdata(kf, p.rec, p.key.data(), p.keylen, forwrite) : recdata(kf, p.rec, forwrite);
  };
  const uint8_t* from = place(p.fromleaf, 0);
  bool ok = from != nullptr;
  if (ok) std::memcpy(was, from, w);
  const uint8_t* to = ok ? place(!p.fromleaf, 0) : nullptr;
  ok = to != nullptr;
  if (ok && std::memcmp(to, was, w) != 0) {
    uint8_t* t = place(!p.fromleaf, 1);
    ok = t != nullptr;
    if (ok) std::memcpy(t, was, w);
  }
  if (!ok) {
    // The two copies differ: the store must not report a clean close.
    setstatus(st, kStatusCorrupt);
    storefail(st);
  }
}

void handout(tKeyFile* kf, uint32_t n, bool fromleaf, const uint8_t* key, uint32_t ks, int32_t keylen) {
  Pending& p = pending();
  p.kf = rtaddr(kf);
  p.rec = n;
  p.fromleaf = fromleaf;
  p.keylen = keylen;
  p.key.assign(key, key + ks);
}

tKeyFile* keyfilemake(tStore* st, int32_t keytype, uint32_t desc, uint32_t width, bool inleaf) {
  auto* kf = static_cast<tKeyFile*>(getmem(sizeof(tKeyFile)));
  tItemList* rec = kf ? listcreate(st, width) : nullptr;
  tIndex* ix = rec ? indexnew(st, keytype, desc, inleaf ? 4 + width : 4) : nullptr;
  if (!ix) {
    if (rec) listclose(rec);
    freemem(kf);
    setstatus(st, kStatusNoMemory);
    return nullptr;
  }
  putu32(storeheader(st, ix->hdrno, 1) + 4, rec->hdrno);
  kf->kind = kKindKeyFile;
  kf->index = rtaddr(ix);
  kf->records = rtaddr(rec);
  return kf;
}

}  // namespace

tKeyFile* keyfilecreate(tStore* st, int32_t keytype, uint32_t desc, uint32_t width) {
  return keyfilemake(st, keytype, desc, width, width >= 1 && width <= kLeafDataMax);
}

tKeyFile* keyfilecreaterecordsonly(tStore* st, int32_t keytype, uint32_t desc, uint32_t width) {
  return keyfilemake(st, keytype, desc, width, false);
}

void keyfilesettle(tStore* st) {
  const Pending& p = pending();
  if (p.kf && sptr<tItemList>(sptr<tKeyFile>(p.kf)->records)->store == rtaddr(st)) settle();
}

tKeyFile* keyfileopen(tStore* st, uint32_t hdrno) {
  settle();
  const uint8_t* h = hdrno ? storeheader(st, hdrno, 0) : nullptr;
  uint32_t rh = h ? getu32(h + 4) : 0;
  tIndex* ix = rh ? indexload(st, hdrno) : nullptr;
  if (!ix) {
    setstatus(st, kStatusNoMemory);
    return nullptr;
  }
  tItemList* rec = listopen(st, rh);
  auto* kf = rec ? static_cast<tKeyFile*>(getmem(sizeof(tKeyFile))) : nullptr;
  // Leaves of the record number alone, or of it and a small data part.
  const uint32_t lw = lvl(ix, 0)->width;
  if (!kf || !(lw == 4 || (lw == 4 + rec->width && rec->width <= kLeafDataMax))) {
    if (rec) listclose(rec);
    indexclose(ix);
    freemem(kf);
    setstatus(st, kStatusNoMemory);
    return nullptr;
  }
  kf->kind = kKindKeyFile;
  kf->index = rtaddr(ix);
  kf->records = rtaddr(rec);
  return kf;
}

void keyfileclose(tKeyFile* kf, uint32_t* out) {
  if (!kf) return;
  settle();
  indexclose(sptr<tIndex>(kf->index), out);
  listclose(sptr<tItemList>(kf->records));
  recdirs().remove(kf->recdir);
  freemem(kf);
}

uint32_t keyfileinsert(tKeyFile* kf, const void* key, int32_t keylen, const void* data, uint32_t* status) {
  settle();
  tIndex* ix = sptr<tIndex>(kf->index);
  tItemList* rec = sptr<tItemList>(kf->records);
  tStore* st = sptr<tStore>(rec->store);
  const uint32_t lw = lvl(ix, 0)->width;
  uint32_t ks = idxkeysize(ix->keytype, keylen);
  if (ks == 0 || ks > indexmaxkey(st, lw) || uint64_t(ks) + rec->width > listmaxitem(st)) {
    setstatus(st, kStatusBadKeyType);
    *status = kStatusBadKeyType;
    return 0;
  }
  // The record first, so that the index never names a record that is not
  // there; it is taken back when the index refuses the key.
  uint32_t n = rec->count + 1;
  if (rec->count) listgoto(rec, rec->count);
  else listbeforefirst(rec);
  if (listinsert(rec, key, ks, data) != 0) {
    setstatus(st, kStatusNoMemory);
    *status = kStatusNoMemory;
    return 0;
  }
  uint8_t leaf[4 + kLeafDataMax] = {};
  putu32(leaf, n);
  if (data && lw > 4) std::memcpy(leaf + 4, data, lw - 4);
  uint32_t r = indexinsert(ix, key, keylen, leaf);
  if (r) {
    if (listgoto(rec, n) == 0) listdelete(rec);
    *status = r;
    return 0;
  }
  *status = 0;
  return n;
}

uint32_t keyfileput(tKeyFile* kf, const void* key, int32_t keylen, const void* data) {
  tIndex* ix = sptr<tIndex>(kf->index);
  uint32_t status;
  uint32_t n = keyfileinsert(kf, key, keylen, data, &status);
  if (status == kStatusKeyExists) {
    setstatus(ixstore(ix), 0);
    return ix->found;
  }
  return status ? 0 : n;
}

uint8_t* keyfiledata(tKeyFile* kf, uint32_t n, int forwrite) {
  settle();
  uint8_t* key = nullptr;
  uint32_t len = 0;
  uint8_t* d = recdata(kf, n, forwrite, &key, &len);
  if (d && forwrite && leafheld(kf)) {
    const int32_t type = sptr<tIndex>(kf->index)->keytype;
    handout(kf, n, false, key, len, type >= 1 ? int32_t(len) : type);
  }
  return d;
}

uint8_t* keyfilefind(tKeyFile* kf, const void* key, int32_t keylen, int forwrite, uint32_t* recno) {
  settle();
  tIndex* ix = sptr<tIndex>(kf->index);
  const bool inleaf = leafheld(kf);
  uint8_t* leaf = leaflookup(ix, key, keylen, inleaf ? forwrite : 0);
  if (!leaf) return nullptr;
  uint32_t n = getu32(leaf);
  if (recno) *recno = n;
  if (!inleaf) return keyfiledata(kf, n, forwrite);
  if (forwrite) handout(kf, n, true, static_cast<const uint8_t*>(key), idxkeysize(ix->keytype, keylen), keylen);
  return leaf + 4;
}

uint8_t* keyfileget(tKeyFile* kf, uint32_t n, uint32_t* keylen) {
  settle();
  tItemList* rec = sptr<tItemList>(kf->records);
  if (recgoto(kf, n) != 0) return nullptr;  // numbers beyond the count name nothing
  return listget(rec, keylen, nullptr, 0);
}

// ---------------------------------------------------------------- keyed files by number

tKeyFile* indexcreate(tStore* st, uint32_t n, uint32_t width) {
  if (n < 1 || n > kKeyFileSlots) return nullptr;
  while (storeheadercount(st) < kFirstObject) {
    uint8_t* h = storeheader(st, 0, 1);
    if (!h) return nullptr;
    std::memset(h, 0, kHeaderRecSize);
  }
  tKeyFile* kf = keyfilecreate(st, 1, 0, width);
  if (!kf) return nullptr;
  uint8_t* dir = storeheader(st, kFirstObject, 1);
  if (!dir) {
    keyfileclose(kf);
    return nullptr;
  }
  putu32(dir + 4 * (n - 1), sptr<tIndex>(kf->index)->hdrno);
  return kf;
}

tKeyFile* indexopen(tStore* st, uint32_t n) {
  if (n < 1 || n > kKeyFileSlots) return nullptr;
  const uint8_t* dir = storeheader(st, kFirstObject, 0);
  uint32_t h = dir ? getu32(dir + 4 * (n - 1)) : 0;
  return h ? keyfileopen(st, h) : nullptr;
}

int indexdump(tKeyFile* kf, const char* path) {
  settle();
  FILE* fp = std::fopen(path, "w+");
  if (!fp) return -1;
  tItemList* rec = sptr<tItemList>(kf->records);
  uint32_t count = rec->count;
  for (uint32_t i = 1; i <= count; ++i) {
    uint32_t len;
    uint8_t* fixed;
    if (listgoto(rec, i) != 0) break;
    uint8_t* key = listget(rec, &len, &fixed, 0);
    if (!key) break;
    if (rec->width == 2)
      std::fprintf(fp, "%5d %.*s (%d)\n", int(i), int(len), reinterpret_cast<char*>(key), int(geti16(fixed)));
    else
      std::fprintf(fp, "%5d %.*s\n", int(i), int(len), reinterpret_cast<char*>(key));
  }
  tIndex* ix = sptr<tIndex>(kf->index);
  for (uint32_t j = ix->levels; j-- > 0;) {
    tItemList* l = lvl(ix, j);
    std::fprintf(fp, "There are %d records at level %d\n", int(l->count), int(j));
    for (uint32_t i = 1; i <= l->count; ++i) {
      uint32_t len;
      uint8_t* fixed;
      if ((i == 1 ? listrewind(l) : listnext(l, 1)) != 0) break;
      uint8_t* key = listget(l, &len, &fixed, 0);
      if (!key) break;
      std::fprintf(fp, "%5d %5d %5d %.*s\n", int(j), int(i), int(getu32(fixed)), int(len),
                   reinterpret_cast<char*>(key));
    }
  }
  bool ok = std::ferror(fp) == 0;
  if (std::fclose(fp) != 0) ok = false;
  return ok ? 0 : -1;
}

// ---------------------------------------------------------------- named lists

tItemList* listopennamed(tStore* st, uint32_t width, const void* name, uint32_t namelen, uint32_t n) {
  if (n == 0) n = 1;
  if (namelen == 0) return nullptr;
  tKeyFile* kf = indexopen(st, n);
  if (!kf) kf = indexcreate(st, n, 4);
  if (!kf) return nullptr;
  if (indexlookup(sptr<tIndex>(kf->index), name, int32_t(namelen))) {
    keyfileclose(kf);
    return nullptr;
  }
  tItemList* l = listcreate(st, width);
  if (!l) {
    keyfileclose(kf);
    return nullptr;
  }
  uint8_t data[4];
  putu32(data, l->hdrno);
  uint32_t status;
  keyfileinsert(kf, name, int32_t(namelen), data, &status);
  keyfileclose(kf);
  if (status) {
    listclose(l);
    return nullptr;
  }
  return l;
}

tItemList* listfind(tStore* st, const void* name, uint32_t namelen, uint32_t n) {
  if (n == 0) n = 1;
  if (namelen == 0) return nullptr;
  tKeyFile* kf = indexopen(st, n);
  if (!kf) return nullptr;
  const uint8_t* data = keyfilefind(kf, name, int32_t(namelen), 0);
  uint32_t h = data ? getu32(data) : 0;
  keyfileclose(kf);
  return h ? listopen(st, h) : nullptr;
}

}  // namespace vendrika
