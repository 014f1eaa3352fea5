// The run time's own 32-bit address space.
//
// Records, frames and tables of the run time hold addresses in 32-bit words.
// Everything such a word may point at is allocated from one arena of up to
// 4 GiB of reserved address space; a word holds the offset into the arena,
// and 0 is null. Host objects that cannot live in the arena are reached
// through handle tables (runtime/handles.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vendrika {

// Reserves the arena; called implicitly by the first allocation.
void arenainit();

// Allocates n zero-filled bytes in the arena, 16-byte aligned. Returns nullptr
// when the arena is exhausted. getmem(0) returns a valid unique block.
void* getmem(size_t n);
// Frees a block from getmem; nullptr is ignored.
void freemem(void* p);
// Usable size of a block from getmem (the size asked for).
size_t memsize(const void* p);

// Arena base (host address of arena offset 0) and the extent handed out so far.
char* arenabase();
uint32_t arenatop();
// Bytes currently allocated (for leak checks in tests).
size_t arenainuse();

// Host pointer -> arena address. p must be null or lie inside the arena.
uint32_t rtaddr(const void* p);

// Arena address -> host pointer, unchecked: for addresses the run time made
// itself. 0 gives nullptr.
template <class T = void>
inline T* rtptr(uint32_t addr) {
  return addr == 0 ? nullptr : reinterpret_cast<T*>(arenabase() + addr);
}

// True when [addr, addr+len) lies inside the part of the arena handed out so
// far (and not in the null page). Use for addresses from programs or files.
bool rtvalid(uint32_t addr, uint32_t len);

// Checked conversion: nullptr unless [addr, addr+len) is valid.
template <class T = void>
inline T* rtcheck(uint32_t addr, uint32_t len = sizeof(std::conditional_t<std::is_void_v<T>, char, T>)) {
  return rtvalid(addr, len) ? reinterpret_cast<T*>(arenabase() + addr) : nullptr;
}

// A region of the arena that an address must lie in, e.g. a work area.
struct rtregion {
  uint32_t base = 0;
  uint32_t size = 0;
  bool holds(uint32_t addr, uint32_t len) const {
    return addr >= base && len <= size && addr - base <= size - len;
  }
  template <class T = char>
  T* ptr(uint32_t addr, uint32_t len = sizeof(T)) const {
    return holds(addr, len) ? rtptr<T>(addr) : nullptr;
  }
};

// Little-endian field access for byte-exact file and record layouts.
inline uint16_t getu16(const void* p) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t getu32(const void* p) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline int16_t geti16(const void* p) { return int16_t(getu16(p)); }
inline int32_t geti32(const void* p) { return int32_t(getu32(p)); }
inline void putu16(void* p, uint16_t v) {
  unsigned char* b = static_cast<unsigned char*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
}
inline void putu32(void* p, uint32_t v) {
  unsigned char* b = static_cast<unsigned char*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}
inline double getf64(const void* p) {
  uint64_t v = uint64_t(getu32(p)) | (uint64_t(getu32(static_cast<const char*>(p) + 4)) << 32);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}
inline void putf64(void* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  putu32(p, uint32_t(v));
  putu32(static_cast<char*>(p) + 4, uint32_t(v >> 32));
}
inline float getf32(const void* p) {
  uint32_t v = getu32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
inline void putf32(void* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  putu32(p, v);
}

}  // namespace vendrika
