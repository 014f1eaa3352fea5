// Internals shared by the store's source files.
#pragma once

#include <cstdint>

#include "runtime/arena.h"
#include "store/store.h"

namespace vendrika {

// rtptr with the arena base kept at hand: the page paths convert addresses
// many times per page. Taken once at start-up (the arena never moves), so
// a conversion costs no check of a local static's guard.
inline char* const gstorebase = arenabase();
inline char* sbase() { return gstorebase; }
template <class T = void>
inline T* sptr(uint32_t a) {
  return a == 0 ? nullptr : reinterpret_cast<T*>(sbase() + a);
}

// storelevel() for the hot paths, inline.
inline tStoreDriver* slevel(const tStore* st) { return sptr<tStoreDriver>(st->level); }

constexpr uint32_t kMaxPageSize = 16384;  // slotted pages hold u16 offsets

// A page of zeros that readers get for blocks that do not exist yet.
const uint8_t* zeropageconst();

const tLevelOps* levelops(const tStoreDriver* lv);

// Writes back and detaches every frame of the level owned by the store.
// Returns nonzero when a write failed.
int levelflush(tStoreDriver* lv, tStore* st);

// A record of the page-link table.
struct Link {
  uint32_t prev, next, count, page;
};
bool linkget(tStore* st, uint32_t L, Link& o);
bool linkput(tStore* st, uint32_t L, const Link& o);
// The slotted page of a link, checked against it.
uint8_t* linkpage(tStore* st, const Link& k, int forwrite);
// Links the new page L2 after page L of the list.
bool listlinkpage(tItemList* l, uint32_t L, uint32_t L2);
// Bounds [s, e) of item k when they are sane for the page. Inline: a
// search of a page asks for them at every probe.
inline bool itembounds(const uint8_t* page, uint32_t k, uint32_t* s, uint32_t* e) {
  const uint32_t n = getu16(page);
  if (k < 1 || k > n) return false;
  *s = getu16(page + 2 * (k + 1));
  *e = getu16(page + 2 * k);
  return *s <= *e && *e <= getu16(page + 2) && *s >= getu16(page + 2 * (n + 1));
}
// The page's item count, page end and table end are sane for the page size.
bool slotquick(const uint8_t* page, uint32_t pagesize);

// The store carries a compressed level: its file may gather appended pages
// and write them in runs (a failed write then shows later, at close at the
// latest). Other stores' evicted pages reach the file at once.
void mediumgather(tStore* st);

// Copies page n of a file-backed store into out, which holds a page. A page
// not cached is read from the medium straight into out and not kept, so a
// run of whole pages read once need not pass through frames. Nonzero on failure.
int pagereadinto(tStore* st, uint32_t n, void* out);

// Writes the whole page n of a compressed store straight from bytes when
// it is not cached: it is encoded while the caller's bytes are still near
// the processor, and takes no frame. 0 when written, 1 when the medium
// failed (recorded on the store), -1 when the page must go through the
// cache instead (cached, not on the medium, or not a compressing level).
int pagewritewhole(tStore* st, uint32_t n, const void* bytes);

// Writes len bytes at offset at of page n of a file-backed store straight
// to its medium when the page is not cached, without reading the page. 0
// when written, 1 when the medium failed (recorded on the store), -1 when
// it must go through the cache instead (cached, or not a file level).
int pagewritepart(tStore* st, uint32_t n, uint32_t at, const void* bytes, uint32_t len);
// The file level's write of bytes at an offset of its medium; nonzero on failure.
int filewriteat(uint32_t h, uint64_t at, const void* bytes, uint32_t len);

// The bytes of page n when they are at hand (cached, or a memory store's),
// else none. Nothing is read and the cache order stays as it is.
const uint8_t* pagepeek(tStore* st, uint32_t n);

// 1 when page n of the store is all zero, 0 when it is not, -1 when that
// cannot be told without reading the page. A compressed page not cached is
// told by its stored length alone.
int pageiszero(tStore* st, uint32_t n);

// 1 when page K of a compressing level's medium is stored as nothing (all
// zero), 0 when it is not, -1 when its item cannot be had.
int zdrvzero(uint32_t h, uint32_t page);

// LZO1X output for pages that are mostly zero, read by any LZO1X
// decompressor: each run of four or more zeros is its first zero and a
// match one byte back over the rest; every other byte is a literal. The
// bytes written, or 0 when they would not fit in cap; *allzero (if given)
// tells whether every input byte was zero.
uint32_t lzozeroruns(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t cap, bool* allzero = nullptr);
// How many of the n bytes at p are not zero.
uint32_t nonzerobytes(const uint8_t* p, uint32_t n);

struct tKeyFile;
// Copies a data part handed out for writing by a keyed file of the store
// to its other place (see keyfilefind); storeclose calls it first.
void keyfilesettle(tStore* st);
// A keyed file laid out as before data parts were also kept in the leaves,
// whatever its data width: what files written by earlier versions hold.
tKeyFile* keyfilecreaterecordsonly(tStore* st, int32_t keytype, uint32_t desc, uint32_t width);

// Records the first failure of the medium on the store.
inline void storefail(tStore* st) { st->flags |= kStoreMediumError; }

}  // namespace vendrika
