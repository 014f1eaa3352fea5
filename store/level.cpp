// Level chain and page cache: levels hand whole pages to stores and keep
// them in a cache of frames shared by every store on the level; a frame
// reaches its medium when it is evicted or its store closes.
#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "runtime/arena.h"
#include "runtime/handles.h"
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
inline tCacheFrame* frameat(tStoreDriver* lv, uint32_t fn) {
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
inline uint8_t* mapslot(const tBlockTable* t, uint32_t n) {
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

void unlinkframe(tStoreDriver* lv, tCacheFrame* f) {
  if (f->older) frameat(lv, f->older)->newer = f->newer;
  else lv->lru = f->newer;
  if (f->newer) frameat(lv, f->newer)->older = f->older;
  else lv->mru = f->older;
  f->older = f->newer = 0;
}

void linkmru(tStoreDriver* lv, tCacheFrame* f, uint32_t fn) {
  f->older = lv->mru;
  f->newer = 0;
  if (lv->mru) frameat(lv, lv->mru)->newer = fn;
  lv->mru = fn;
  if (!lv->lru) lv->lru = fn;
}

// Frame dirty bits. A page added at the end of a store reaches its medium
// only when its frame is written back, so the medium gets the page's final
// bytes in one append instead of a blank page and a rewrite. Pages behind the
// medium's end are therefore always cached, and go out in page order.
constexpr uint32_t kFrameDirty = 1;
constexpr uint32_t kFrameNew = 2;  // not yet on the medium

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
    g->dirty = 0;
    if (ops->append(st->handle, rtptr(g->buffer), p, lv->pagesize) != 0) return 1;
  }
  f->dirty = 0;
  return ops->append(st->handle, rtptr(f->buffer), f->page, lv->pagesize);
}

void linklru(tStoreDriver* lv, tCacheFrame* f, uint32_t fn) {
  f->newer = lv->lru;
  f->older = 0;
  if (lv->lru) frameat(lv, lv->lru)->older = fn;
  lv->lru = fn;
  if (!lv->mru) lv->mru = fn;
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
    tStoreDriver* up = levelnew(frames, logicalpagesize, &kCompressDriver);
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
    if (fn != lv->mru) {
      unlinkframe(lv, f);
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
    unlinkframe(lv, f);
    if (f->owner) {
      tStore* ow = sptr<tStore>(f->owner);
      void* os = mapentry(sptr<tBlockTable>(ow->pagemap), f->page);
      if (os) putu16(os, 0);
      if (f->dirty && ow->handle && framewrite(lv, ow, f) != 0) storefail(ow);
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
  linkmru(lv, f, fn);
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

namespace {
int zdrvzero(uint32_t h, uint32_t page);
bool compressing(const tStoreDriver* lv) { return levelops(lv) == &kCompressDriver; }
}  // namespace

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
  return compressing(lv) ? zdrvzero(st->handle, n) : -1;
}

int levelflush(tStoreDriver* lv, tStore* st) {
  int err = 0;
  tBlockTable* ft = sptr<tBlockTable>(lv->frames);
  uint32_t me = rtaddr(st);
  for (uint32_t i = 1; i <= ft->count; ++i) {
    tCacheFrame* f = static_cast<tCacheFrame*>(blockpeek(ft, i));
    if (!f || f->owner != me) continue;
    if (f->dirty && st->handle && framewrite(lv, st, f) != 0) err = 1;
  }
  // Detached only now: a new page's write looks up the new pages before it.
  for (uint32_t i = 1; i <= ft->count; ++i) {
    tCacheFrame* f = static_cast<tCacheFrame*>(blockpeek(ft, i));
    if (!f || f->owner != me) continue;
    f->dirty = 0;
    f->owner = 0;
  }
  return err;
}

// ---------------------------------------------------------------- LZO

namespace {
bool glzoready = false;
alignas(16) uint8_t gwrk[LZO1X_1_MEM_COMPRESS];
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
    r = lzo1x_1_compress(static_cast<const unsigned char*>(in), inlen, static_cast<unsigned char*>(out), &ol, gwrk);
  } else {
    r = lzo1x_decompress_safe(static_cast<const unsigned char*>(in), inlen, static_cast<unsigned char*>(out), &ol,
                              nullptr);
  }
  *outlen = uint32_t(ol);
  return r == LZO_E_OK ? 0 : 1;
}

// ---------------------------------------------------------------- file driver

namespace {

// The file level keeps each medium as a descriptor and moves pages with
// pread and pwrite. On a carrier's file, pages appended one after another
// are gathered and go out in one write of several pages; a failed write
// then shows at the next call that writes them or at the latest at close. Pages read one after
// another are read several at a time. It also keeps the file's length as
// far as it knows it, so a zero page added at the end grows the file
// without writing its bytes.
constexpr uint32_t kRun = 262144;  // most bytes gathered or read ahead at once

struct FileMedium {
  int fd = -1;
  uint64_t size = 0;
  std::unique_ptr<uint8_t[]> wbuf;  // appended pages not yet written
  uint64_t wat = 0;
  uint32_t wlen = 0;
  std::unique_ptr<uint8_t[]> rbuf;  // pages read ahead
  uint64_t rat = 0;
  uint32_t rlen = 0;
  uint32_t rwin = 0;  // bytes the next read ahead takes: grows along a long run
  uint64_t nextread = ~uint64_t(0);  // offset behind the last page read
  bool gather = false;
};

HandleTable<FileMedium>& files() {
  static HandleTable<FileMedium> t;
  return t;
}

bool pwriteall(int fd, const uint8_t* buf, size_t len, uint64_t at) {
  size_t put = 0;
  while (put < len) {
    ssize_t n = ::pwrite(fd, buf + put, len - put, off_t(at + put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += size_t(n);
  }
  return true;
}

// Writes the gathered pages; nonzero when that failed.
int fdrvdrain(FileMedium* m) {
  if (m->wlen == 0) return 0;
  // A page read ahead before its gathered bytes went out is out of date.
  if (m->rlen && m->wat < m->rat + m->rlen && m->rat < m->wat + m->wlen) m->rlen = 0;
  bool ok = pwriteall(m->fd, m->wbuf.get(), m->wlen, m->wat);
  m->wlen = 0;
  return ok ? 0 : 1;
}

// Bytes [at, at + len) change: pending pages there go out first and the
// read-ahead copy no longer holds.
int fdrvtouch(FileMedium* m, uint64_t at, uint32_t len) {
  if (m->rlen && at < m->rat + m->rlen && m->rat < at + len) m->rlen = 0;
  if (m->wlen && at < m->wat + m->wlen && m->wat < at + len) return fdrvdrain(m);
  return 0;
}

uint32_t fdrvput(int fd) {
  if (fd < 0) return 0;
  struct stat sb;
  FileMedium m;
  m.fd = fd;
  m.size = ::fstat(fd, &sb) == 0 && sb.st_size > 0 ? uint64_t(sb.st_size) : 0;
  uint32_t h = files().put(std::move(m));
  if (!h) ::close(fd);
  return h;
}

uint32_t fdrvcreate(const void* name) {
  return fdrvput(::open(static_cast<const char*>(name), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

uint32_t fdrvopen(const void* name, int readonly) {
  return fdrvput(::open(static_cast<const char*>(name), (readonly ? O_RDONLY : O_RDWR) | O_CLOEXEC));
}

int fdrvread(uint32_t h, void* buf, uint32_t page, uint32_t size) {
  FileMedium* m = files().get(h);
  if (!m) {
    std::memset(buf, 0, size);
    return 1;
  }
  const uint64_t at = uint64_t(page - 1) * size;
  bool ahead = at == m->nextread && size <= kRun / 2;
  m->nextread = at + size;
  if (m->wlen && at < m->wat + m->wlen && m->wat < at + size && fdrvdrain(m) != 0) {
    std::memset(buf, 0, size);
    return 1;
  }
  if (m->rlen && at >= m->rat && at + size <= m->rat + m->rlen) {
    std::memcpy(buf, m->rbuf.get() + (at - m->rat), size);
    return 0;
  }
  if (ahead) {
    // A run of pages: read the next ones with this one.
    if (!m->rbuf) m->rbuf.reset(new (std::nothrow) uint8_t[kRun]);
    m->rwin = m->rlen && at == m->rat + m->rlen ? std::min(kRun, 2 * m->rwin) : 4 * size;
    m->rlen = 0;
    ssize_t n = -1;
    if (m->rbuf) {
      do n = ::pread(m->fd, m->rbuf.get(), m->rwin, off_t(at));
      while (n < 0 && errno == EINTR);
    }
    if (n >= ssize_t(size)) {
      m->rat = at;
      m->rlen = uint32_t(n) / size * size;
      std::memcpy(buf, m->rbuf.get(), size);
      return 0;
    }
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(m->fd, static_cast<char*>(buf) + got, size - got, off_t(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got == size) return 0;
  std::memset(static_cast<char*>(buf) + got, 0, size - got);
  return 1;
}

int fdrvwrite(uint32_t h, const void* buf, uint32_t page, uint32_t size) {
  FileMedium* m = files().get(h);
  if (!m) return 1;
  const uint64_t at = uint64_t(page - 1) * size;
  if (fdrvtouch(m, at, size) != 0) return 1;
  if (!pwriteall(m->fd, static_cast<const uint8_t*>(buf), size, at)) return 1;
  m->size = std::max(m->size, at + size);
  return 0;
}

// Appends at the page's own place, so a file longer than its page count
// does not misplace the page. A zero page at or behind the end of the file
// only lengthens it: the bytes read back as zeros all the same.
int fdrvappend(uint32_t h, const void* buf, uint32_t page, uint32_t size) {
  FileMedium* m = files().get(h);
  if (!m) return 1;
  const uint64_t at = uint64_t(page - 1) * size;
  if (m->rlen && at < m->rat + m->rlen && m->rat < at + size) m->rlen = 0;
  if (m->gather && m->wlen && at == m->wat + m->wlen && m->wlen + size <= kRun) {
    std::memcpy(m->wbuf.get() + m->wlen, buf, size);
    m->wlen += size;
    m->size = std::max(m->size, at + size);
    return 0;
  }
  if (at >= m->size && size <= kMaxPageSize && std::memcmp(buf, gzero, size) == 0 &&
      ::ftruncate(m->fd, off_t(at + size)) == 0) {
    m->size = at + size;
    return 0;
  }
  if (!m->gather) return fdrvwrite(h, buf, page, size);
  if (fdrvdrain(m) != 0) return 1;
  if (!m->wbuf) m->wbuf.reset(new (std::nothrow) uint8_t[kRun]);
  if (!m->wbuf || size > kRun) return fdrvwrite(h, buf, page, size);
  std::memcpy(m->wbuf.get(), buf, size);
  m->wat = at;
  m->wlen = size;
  m->size = std::max(m->size, at + size);
  return 0;
}

}  // namespace

void mediumgather(tStore* st) {
  FileMedium* m = levelops(slevel(st)) == &kFileDriver ? files().get(st->handle) : nullptr;
  if (m) m->gather = true;
}

namespace {

uint64_t fdrvextent(uint32_t h, uint32_t size) {
  FileMedium* m = files().get(h);
  struct stat sb;
  if (!m || fdrvdrain(m) != 0 || ::fstat(m->fd, &sb) != 0 || sb.st_size < 0) return 0;
  return uint64_t(sb.st_size) / size;
}

uint32_t fdrvclose(uint32_t h, int* err) {
  auto m = files().take(h);
  int e = 1;
  if (m) {
    e = fdrvdrain(&*m);
    if (::close(m->fd) != 0) e = 1;
  }
  if (err) *err = e;
  return 0;
}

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
const uint8_t* zitem(uint32_t h, uint32_t K, uint32_t* len) {
  ZHandle* z = zh(h);
  if (uint8_t* pg = zpage(z, K, 0)) {
    if (const uint8_t* item = slotget(pg, int(z->cur[0].slot), len)) return item;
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
  } else {
    uint32_t out = size;
    if (lzoselect(0, item, len, buf, &out) != 0 || out != size) {
      std::memset(buf, 0, size);
      return 1;
    }
  }
  return 0;
}

// 1 when page K is stored as nothing (all zero), 0 when it is not, -1
// when the item cannot be had.
int zdrvzero(uint32_t h, uint32_t page) {
  uint32_t len = 0;
  return zitem(h, page, &len) ? len == 0 : -1;
}

// Encodes a page into gzbuf; returns its stored length.
uint32_t zencode(const void* buf, uint32_t size) {
  if (size < 1 || std::memcmp(buf, gzero, size) == 0) return 0;
  uint32_t out = sizeof(gzbuf);
  if (lzoselect(1, buf, size, gzbuf, &out) != 0 || out >= size) {
    std::memcpy(gzbuf, buf, size);
    return size;
  }
  return out;
}

int zdrvput(uint32_t h, const void* buf, uint32_t page, uint32_t size) {
  ZHandle* z = zh(h);
  uint32_t len = zencode(buf, size);
  // The item resized in place on its page, as the list would do it: the
  // page's links and the directory stay as they are.
  if (uint8_t* pg = zpage(z, page, 1)) {
    uint32_t s, e;
    if (itembounds(pg, z->cur[0].slot, &s, &e)) {
      uint8_t* p = e - s == len ? pg + s : slotshift(pg, int(z->cur[0].slot), 0, int(len) - int(e - s));
      if (p) {
        if (len) std::memcpy(p, gzbuf, len);
        return 0;
      }
    }
  }
  long d = zgoto(z, page);
  if (d < 0) return 1;
  // A split takes a new page link, from the free chain or behind the
  // table; without one the list's pages and directory stay as they are.
  tStore* st = sptr<tStore>(z->cur[0].store);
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

const tLevelOps kFileDriver = {fdrvcreate, fdrvopen, fdrvread, fdrvappend, fdrvwrite, fdrvclose, fdrvextent};
const tLevelOps kCompressDriver = {zdrvcreate, zdrvattach, zdrvget, zdrvappend, zdrvput, zdrvclose, zdrvextent};

}  // namespace vendrika
