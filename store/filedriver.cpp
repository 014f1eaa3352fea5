// The file level: each medium is a descriptor, pages move with pread and
// pwrite.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/arena.h"
#include "runtime/handles.h"
#include "store/store.h"
#include "store/storeint.h"

namespace vendrika {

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
  if (at >= m->size && size <= kMaxPageSize && std::memcmp(buf, zeropageconst(), size) == 0 &&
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

int filewriteat(uint32_t h, uint64_t at, const void* bytes, uint32_t len) {
  FileMedium* m = files().get(h);
  if (!m || fdrvtouch(m, at, len) != 0) return 1;
  if (!pwriteall(m->fd, static_cast<const uint8_t*>(bytes), len, at)) return 1;
  m->size = std::max(m->size, at + len);
  return 0;
}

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
}  // namespace

const tLevelOps kFileDriver = {fdrvcreate, fdrvopen, fdrvread, fdrvappend, fdrvwrite, fdrvclose, fdrvextent};

}  // namespace vendrika
