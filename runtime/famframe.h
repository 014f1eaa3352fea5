// Argument frames of the run-time library's intrinsic families.
//
// A frame is the value stack at the call, seen from its top: the call's last
// argument first. Items are 4-byte words (values, or addresses of the
// caller's variables) and inline texts (u32 length, the bytes, a NUL). Every
// address a program hands in must lie in the region the caller allows (the
// session's data area); one that does not is never written or read.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/arena.h"

namespace vendrika {

// The region program addresses must lie in; size 0 allows the whole arena.
// The expression machine sets it to the data area before each call.
inline rtregion famdata{0, 0};

// Set when a program passed an address outside famdata (tests read it; the
// machine turns it into its message number).
inline int32_t fambadaddress = 0;

inline bool famaddrok(uint32_t addr, uint32_t len) {
  if (addr == 0) return false;
  if (famdata.size == 0) return rtvalid(addr, len);
  return addr >= famdata.base && uint64_t(addr) + len <= uint64_t(famdata.base) + famdata.size;
}

// Reads frame items in order; ok turns false at the first item that cannot
// be read, and the dispatcher then consumes nothing.
struct tFrameReader {
  uint32_t pos;
  bool ok = true;

  uint32_t word() {
    const uint8_t* p = ok ? rtcheck<uint8_t>(pos, 4) : nullptr;
    if (!p) {
      ok = false;
      return 0;
    }
    pos += 4;
    return getu32(p);
  }
  int32_t value() { return int32_t(word()); }
  const char* text(uint32_t* length = nullptr) {
    const uint8_t* p = ok ? rtcheck<uint8_t>(pos, 4) : nullptr;
    uint32_t n = p ? getu32(p) : 0;
    if (!p || n > 0x7FFFFFF0u || !rtvalid(pos + 4, n + 1) || p[4 + n] != 0) {
      ok = false;
      return "";
    }
    pos += n + 5;
    if (length) *length = n;
    return reinterpret_cast<const char*>(p + 4);
  }
};

// The caller's i32 variable at addr, or null (and fambadaddress set) when the
// address is outside the allowed region. A zero address means "none" and is
// not a fault.
inline uint8_t* famvar(uint32_t addr, uint32_t len = 4) {
  if (addr == 0) return nullptr;
  if (!famaddrok(addr, len)) {
    fambadaddress = 1;
    return nullptr;
  }
  return rtptr<uint8_t>(addr);
}

inline void famput(uint32_t addr, int32_t v) {
  if (uint8_t* p = famvar(addr)) putu32(p, uint32_t(v));
}

inline int32_t famget(uint32_t addr, int32_t fallback = 0) {
  const uint8_t* p = famvar(addr);
  return p ? geti32(p) : fallback;
}

// A text variable of the caller: the address of its bytes and its capacity.
// A program variable holds a fixed number of bytes; the copy is bounded by
// them and padded with NULs.
inline void famputtext(uint32_t addr, int32_t capacity, const char* text) {
  if (capacity <= 0) return;
  uint8_t* p = famvar(addr, uint32_t(capacity));
  if (!p) return;
  size_t n = text ? strnlen(text, size_t(capacity)) : 0;
  std::memcpy(p, text, n);
  std::memset(p + n, 0, size_t(capacity) - n);
}

// Capacity of a text variable at addr when the frame does not say: up to the
// end of the allowed region, at most limit bytes.
inline int32_t famroom(uint32_t addr, int32_t limit) {
  if (!famaddrok(addr, 1)) return 0;
  uint64_t end = famdata.size ? uint64_t(famdata.base) + famdata.size : uint64_t(arenatop());
  uint64_t room = end > addr ? end - addr : 0;
  return int32_t(room < uint64_t(limit) ? room : uint64_t(limit));
}

}  // namespace vendrika
