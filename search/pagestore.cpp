#include "search/pagestore.h"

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
  tStore* st = IfsStoreOf(kf);
  if (!st || !name || !*name || (!bytes && length)) return -1;
  if (keyfilefind(kf, name, int32_t(std::strlen(name)), 0)) return -1;
  uint32_t pages = st->pagecount;
  uint32_t offset = length ? blobwrite(st, bytes, length) : 0;
  uint32_t ps = storelevel(st)->pagesize;
  if (length && uint64_t(st->pagecount - pages) * ps < length) return -1;  // the pages could not all be had
  uint8_t data[kPageItemWidth];
  putu32(data, offset);
  putu32(data + 4, length);
  uint32_t status = 0;
  if (keyfileinsert(kf, name, int32_t(std::strlen(name)), data, &status) == 0 || status != 0) return -1;
  return 0;
}

}  // namespace vendrika
