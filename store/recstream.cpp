// Record streams: seekable byte runs over pages of a store, either on
// consecutive page numbers or listed in a page table. The stream keeps its
// page index and offset, never a pointer into a cached page: other stores on
// the level may evict the page between calls, so each call fetches it again.
#include <cstring>

#include "runtime/arena.h"
#include "store/store.h"
#include "store/storeint.h"

namespace vendrika {

namespace {

inline tStore* sstore(const tRecStream* s) { return sptr<tStore>(s->store); }
inline uint32_t spagesize(const tRecStream* s) { return slevel(sstore(s))->pagesize; }

// Adds pages to the stream up to page index idx (0-based). On a contiguous
// stream *last gets the bytes of the last page added, which is still cached.
bool extend(tRecStream* s, uint32_t idx, uint8_t** last = nullptr) {
  tStore* st = sstore(s);
  while (s->pages <= idx) {
    if (s->pagetab) {
      uint32_t pn;
      if (!pagealloc(st, &pn)) return false;
      tRecTable* pt = sptr<tRecTable>(s->pagetab);
      uint8_t* r = static_cast<uint8_t*>(rectabput(pt, s->pages + 1));
      if (!r) return false;
      putu32(r, pn);
    } else {
      // A contiguous stream grows only at the end of the store; a page
      // behind it that belongs to another object is never taken.
      uint64_t pn = uint64_t(s->first) + s->pages;
      uint8_t* pg = pn == uint64_t(st->pagecount) + 1 ? pagefetch(st, uint32_t(pn), 1) : nullptr;
      if (!pg) {
        slevel(st)->status = kStatusCorrupt;
        return false;
      }
      if (last) *last = pg;
    }
    s->pages++;
    s->fill = 0;
  }
  return true;
}

// The store page number of page idx of the stream, or 0.
uint32_t streampn(tRecStream* s, uint32_t idx) {
  if (!s->pagetab) return s->first + idx;
  tStore* st = sstore(s);
  const uint8_t* r = static_cast<const uint8_t*>(rectabget(sptr<tRecTable>(s->pagetab), idx + 1));
  if (!r) return 0;
  uint32_t pn = getu32(r);
  if (pn < 1 || pn > st->pagecount) {
    slevel(st)->status = kStatusCorrupt;
    return 0;
  }
  return pn;
}

// The bytes of page idx of the stream, or none.
uint8_t* streampage(tRecStream* s, uint32_t idx, int forwrite) {
  if (idx >= s->pages) {
    uint8_t* last = nullptr;
    if (!forwrite || !extend(s, idx, &last)) return nullptr;
    if (last) return last;
  }
  uint32_t pn = streampn(s, idx);
  return pn ? pagefetch(sstore(s), pn, forwrite) : nullptr;
}

}  // namespace

uint32_t streamsize(const tRecStream* s) {
  return s->pages == 0 ? 0 : (s->pages - 1) * spagesize(s) + s->fill;
}

uint32_t streampos(const tRecStream* s) { return s->pageidx * spagesize(s) + s->offset; }

tRecStream* streamcreate(tStore* st) {
  auto* s = static_cast<tRecStream*>(getmem(sizeof(tRecStream)));
  if (!s) {
    slevel(st)->status = kStatusNoMemory;
    return nullptr;
  }
  // The header record first: should the header table need a page, it must
  // not take one behind the stream's first page.
  uint8_t* h = storeheader(st, 0, 1);
  if (!h) {
    freemem(s);
    return nullptr;
  }
  uint32_t hdrno = getu32(h);
  uint32_t first = st->pagecount + 1;
  if (!pagefetch(st, first, 1)) {
    freemem(s);
    return nullptr;
  }
  h = storeheader(st, hdrno, 1);
  if (!h) {
    freemem(s);
    return nullptr;
  }
  putu32(h, 0);
  putu32(h + 4, 0);
  putu32(h + 8, first);
  putu32(h + 12, 1);
  putu32(h + 16, 0);
  s->kind = kKindRecStream;
  s->hdrno = hdrno;
  s->store = rtaddr(st);
  s->first = first;
  s->pages = 1;
  return s;
}

tRecStream* streamopen(tStore* st, uint32_t hdrno) {
  const uint8_t* h = hdrno ? storeheader(st, hdrno, 0) : nullptr;
  if (!h) return nullptr;
  const uint32_t ps = slevel(st)->pagesize;
  uint32_t fill = getu32(h), layout = getu32(h + 4), first = getu32(h + 8), pages = getu32(h + 12);
  if (fill > ps || (layout != 0 && layout != 4)) {
    slevel(st)->status = kStatusCorrupt;
    return nullptr;
  }
  tRecTable* pt = nullptr;
  if (layout == 0) {
    if (pages < 1 || first < 2 || uint64_t(first) + pages - 1 > st->pagecount) {
      slevel(st)->status = kStatusCorrupt;
      return nullptr;
    }
  } else {
    pt = rectabopen(st, hdrno);
    if (!pt) return nullptr;
    pages = pt->count;
    first = 0;
  }
  auto* s = static_cast<tRecStream*>(getmem(sizeof(tRecStream)));
  if (!s) {
    if (pt) rectabclose(pt);
    slevel(st)->status = kStatusNoMemory;
    return nullptr;
  }
  s->kind = kKindRecStream;
  s->hdrno = hdrno;
  s->store = rtaddr(st);
  s->pagetab = pt ? rtaddr(pt) : 0;
  s->first = first;
  s->pages = pages;
  s->fill = fill;
  return s;
}

uint32_t streamclose(tRecStream* s) {
  if (!s) return 0;
  tStore* st = sstore(s);
  uint32_t hdrno = s->hdrno;
  bool dirty = (st->flags & kStoreDirty) != 0;
  if (s->pagetab) rectabclose(sptr<tRecTable>(s->pagetab));
  if (dirty) {
    uint8_t* h = storeheader(st, hdrno, 1);
    if (h) {
      putu32(h, s->fill);
      if (!s->pagetab) putu32(h + 12, s->pages);
    }
  }
  freemem(s);
  return hdrno;
}

uint32_t streamseek(tRecStream* s, int whence, int32_t offset, int forwrite) {
  const uint32_t ps = spagesize(s);
  int64_t pos;
  if (whence == 1) {
    if (offset == 0) return streampos(s);
    pos = int64_t(streampos(s)) + offset;
  } else if (whence == 2) {
    if (offset == 0 && s->fill == ps) {
      // A full last page: the stream gains an empty one to write into.
      uint32_t pages = s->pages, fill = s->fill;
      if (!extend(s, s->pages)) {
        s->pages = pages;
        s->fill = fill;
      }
    }
    pos = int64_t(streamsize(s)) - offset;
  } else {
    pos = offset;
  }
  if (pos < 0) pos = 0;
  if (pos > int64_t(kStreamMax)) {
    // Beyond what a position word holds: stay at the largest size.
    pos = kStreamMax;
    if (forwrite) s->failed = 1;
  }
  s->pageidx = uint32_t(pos / ps);
  s->offset = uint32_t(pos % ps);
  if (forwrite && !streampage(s, s->pageidx, 1)) s->failed = 1;
  return streampos(s);
}

tRecStream* streamread(tRecStream* s, void* buf, uint32_t len) {
  const uint32_t ps = spagesize(s);
  uint8_t* out = static_cast<uint8_t*>(buf);
  uint64_t end = uint64_t(streampos(s)) + len;
  bool past = end > streamsize(s);
  while (len > 0) {
    if (s->offset == ps) {
      if (s->pageidx + 1 >= s->pages) break;
      s->pageidx++;
      s->offset = 0;
    }
    if (s->pageidx >= s->pages) break;
    if (s->offset == 0 && len >= ps && (s->pageidx + 1 < s->pages || s->fill == ps)) {
      // A whole page goes to the caller without a frame in between.
      uint32_t pn = streampn(s, s->pageidx);
      if (!pn || pagereadinto(sstore(s), pn, out) != 0) {
        s->failed = 1;
        return nullptr;
      }
      out += ps;
      len -= ps;
      s->offset = ps;
      continue;
    }
    const uint8_t* pg = streampage(s, s->pageidx, 0);
    if (!pg) {
      s->failed = 1;
      return nullptr;
    }
    uint32_t k = ps - s->offset < len ? ps - s->offset : len;
    std::memcpy(out, pg + s->offset, k);
    out += k;
    len -= k;
    s->offset += k;
  }
  // Asking for bytes behind the end of the stream is an error, not a short success.
  return past ? nullptr : s;
}

tRecStream* streamwrite(tRecStream* s, const void* buf, uint32_t len) {
  const uint32_t ps = spagesize(s);
  if (uint64_t(streampos(s)) + len > kStreamMax) {
    s->failed = 1;
    return nullptr;
  }
  const uint8_t* in = static_cast<const uint8_t*>(buf);
  while (len > 0) {
    if (s->offset == ps) {
      s->pageidx++;
      s->offset = 0;
    }
    uint32_t k = ps - s->offset < len ? ps - s->offset : len;
    // Bytes that are already there leave the page clean, so it is not
    // encoded and written again: rows rewritten with what they hold (zero
    // rows of a fresh bank above all) cost a read. Only inside the stream's
    // fill and on a store already dirty, so nothing else changes.
    // A whole page that is not cached is not read for that: a zero page
    // is told by its stored length where the level can, and other bytes
    // go over the page without reading it first.
    bool same = false;
    int mode = 1;
    uint32_t pn = 0;
    if ((sstore(s)->flags & kStoreDirty) && s->pageidx < s->pages &&
        (s->pageidx + 1 < s->pages || s->offset + k <= s->fill)) {
      pn = k == ps ? streampn(s, s->pageidx) : 0;
      const uint8_t* cur = pn ? pagepeek(sstore(s), pn) : nullptr;
      int zero = -1;
      if (pn && !cur) {
        if (std::memcmp(in, zeropageconst(), ps) != 0)
          mode = kFetchOverwrite;
        else if ((zero = pageiszero(sstore(s), pn)) >= 0)
          same = zero == 1, mode = kFetchOverwrite;
      }
      if (mode != kFetchOverwrite) {
        if (!cur) cur = streampage(s, s->pageidx, 0);
        same = cur && std::memcmp(cur + s->offset, in, k) == 0;
      }
    }
    // A whole page not cached goes to a compressing level straight from
    // the caller's bytes (rows of a bank written one after another).
    int direct = -1;
    if (!same && mode == kFetchOverwrite && (direct = pagewritewhole(sstore(s), pn, in)) > 0) {
      s->failed = 1;
      return nullptr;
    }
    uint8_t* pg = same || direct == 0 ? nullptr : streampage(s, s->pageidx, mode);
    if (!same && direct != 0 && !pg) {
      s->failed = 1;
      return nullptr;
    }
    if (pg) std::memcpy(pg + s->offset, in, k);
    in += k;
    len -= k;
    s->offset += k;
    if (s->pageidx + 1 == s->pages && s->offset > s->fill) s->fill = s->offset;
  }
  return s;
}

}  // namespace vendrika
