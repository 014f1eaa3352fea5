/*
 * Keeps named items in a store file: the bytes go into pages, and a keyed record of offset and
 * length finds them again. Reading goes through itemof for that record and then copies from the
 * store. IfsItemAppend writes the bytes first and the key last, and its caller can carry an
 * IfsTail from call to call so that small items share a page.
 */
#include "search/pagestore.h"

#include <algorithm>
#include <cstring>

#include "runtime/arena.h"

namespace vendrika {

namespace {
bool itemof(tKeyFile* kf, const char* name, uint32_t* offset, uint32_t* length) {
  if (!kf || !name || !*name) return false;
  const uint8_t* d = keyfilefind(kf, name, int32_t(std::strlen(name)), 0);
  if (!d) return false;
  *offset = getu32(d);
  *length = getu32(d + 4);
  return true;
}
}  // namespace

tStore* IfsStoreOf(tKeyFile* kf) {
  if (!kf || !kf->records) return nullptr;
  return rtptr<tStore>(rtptr<tItemList>(kf->records)->store);
}

int32_t IfsItemSize(tKeyFile* kf, const char* name) {
  uint32_t off, len;
  if (!itemof(kf, name, &off, &len) || len > 0x7FFFFFFF) return -1;
  return int32_t(len);
}

int32_t IfsItemRead(tKeyFile* kf, const char* name, char* buffer, int32_t size) {
  if (!kf || !name || !buffer || size < 1) return -1;
  uint32_t off, len;
  if (!itemof(kf, name, &off, &len)) return -1;
  // One byte is kept for the NUL: size 10 reads at most 9 bytes. An empty item gives an empty
  // string without a blobread.
  uint32_t n = len < uint32_t(size - 1) ? len : uint32_t(size - 1);
  tStore* st = IfsStoreOf(kf);
  if (!st) return -1;
  if (n > 0 && blobread(st, buffer, off, n) == 0) {
    buffer[0] = 0;
    return -1;
  }
  buffer[n] = 0;
  return 0;
}

int32_t IfsItemAdd(tKeyFile* kf, const char* name, const void* bytes, uint32_t length) {
  return IfsItemAppend(kf, name, bytes, length, nullptr);
}

int32_t IfsItemAppend(tKeyFile* kf, const char* name, const void* bytes, uint32_t length, IfsTail* tail) {
  tStore* st = IfsStoreOf(kf);
  if (!st || !name || !*name || (!bytes && length)) return -1;
  // A name already keyed is refused before any page is written.
  if (keyfilefind(kf, name, int32_t(std::strlen(name)), 0)) return -1;
  const uint32_t ps = storelevel(st)->pagesize;
  uint32_t offset = 0;
  if (length) {
    // The free end of the page the last item ended in, when that page is
    // still the store's last.
    const uint32_t room = tail && tail->pages == st->pagecount && tail->pages > 0 && tail->end % ps != 0 &&
                                  (tail->end - 1) / ps + 1 == st->pagecount
                              ? ps - tail->end % ps
                              : 0;
    // With 4096-byte pages, an end of 5000 in page 2 leaves room for 3192 bytes; of a 4000-byte
    // item these go there and 808 to a new page, and its offset is 5000.
    const uint32_t first = std::min(room, length);
    if (first) {
      uint8_t* pg = pagefetch(st, st->pagecount, 1);
      if (!pg) return -1;
      std::memcpy(pg + (ps - room), bytes, first);
      offset = tail->end;
    }
    if (length > first) {
      const uint32_t pages = st->pagecount;
      const uint32_t at = blobwrite(st, static_cast<const uint8_t*>(bytes) + first, length - first);
      if (uint64_t(st->pagecount - pages) * ps < length - first) return -1;  // the pages could not all be had
      if (!first) offset = at;
    }
    if (tail) {
      tail->end = offset + length;
      tail->pages = st->pagecount;
    }
  }
  uint8_t data[kPageItemWidth];
  putu32(data, offset);
  putu32(data + 4, length);
  uint32_t status = 0;
  if (keyfileinsert(kf, name, int32_t(std::strlen(name)), data, &status) == 0 || status != 0) return -1;
  return 0;
}

}  // namespace vendrika
