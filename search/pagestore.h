// Page stores (".ifs"): store files whose keyed file 1 maps an item name
// (a page's URL) to {u32 byte offset, u32 length} of the item's bytes,
// which are kept in whole pages of the same store.
#pragma once

#include <cstdint>

#include "store/keyfile.h"

namespace vendrika {

constexpr uint32_t kPageItemWidth = 8;

// The length of the named item, -1 when the name is empty or absent.
int32_t IfsItemSize(tKeyFile* kf, const char* name);
// Copies at most size - 1 bytes of the item and a NUL; 0, or -1 when an
// argument is null, size is below 1, the item is absent or cannot be read.
int32_t IfsItemRead(tKeyFile* kf, const char* name, char* buffer, int32_t size);
// Appends an item's bytes to the store and keys them by name; 0, or -1 when
// the bytes cannot be written or the name cannot be keyed (a name keyed
// already keeps its first bytes, and -1 is answered).
int32_t IfsItemAdd(tKeyFile* kf, const char* name, const void* bytes, uint32_t length);
// Where the bytes of the last item appended ended, for IfsItemAppend.
struct IfsTail {
  uint32_t end = 0;    // byte offset behind the item
  uint32_t pages = 0;  // the store's page count then
};
// IfsItemAdd for a store filled item after item: an item starts right
// behind the one appended before it when no page was taken in between (its
// last page is then shared), else on a page of its own. Readers go by the
// {offset, length} of an item alone, so they read either layout.
int32_t IfsItemAppend(tKeyFile* kf, const char* name, const void* bytes, uint32_t length, IfsTail* tail);
// The store a keyed file lives in.
tStore* IfsStoreOf(tKeyFile* kf);

}  // namespace vendrika
