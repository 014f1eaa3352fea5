/*
 * Hands out zeroed blocks from one reserved address range, so that a block can be named by a
 * 32-bit offset from its base. Pages become usable in steps as the top offset grows. Freed small
 * blocks wait in lists by capacity; freed large ones merge with free neighbours or go back to the
 * top. The allocator calls share one mutex, and rtaddr turns pointers into offsets.
 */
#include "runtime/arena.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#if defined(VENDRIKA_ASAN)
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vendrika {
namespace {

// Blocks carry a 16-byte header: the capacity of the block (header excluded),
// the size asked for, and a tag telling live from free blocks.
constexpr uint32_t kLive = 0x4C495645;  // "LIVE"
constexpr uint32_t kFree = 0x46524545;  // "FREE"
constexpr size_t kHeader = 16;
constexpr size_t kAlign = 16;
constexpr size_t kSmallMax = 4096;        // capacities up to here go to class lists
// Keeps offset 0 free to mean null in rtaddr and "nothing found" in alloc.
constexpr size_t kNullPage = 4096;        // offsets below this are never handed out
constexpr uint64_t kReserve = 1ull << 32;  // 4 GiB of address space
constexpr size_t kCommitStep = 1u << 20;

struct Header {
  uint32_t cap;
  uint32_t size;
  uint32_t tag;
  uint32_t pad;
};

struct Arena {
  // reserve, commit, addlarge and checkedheader do not lock; their callers must hold this.
  std::mutex mu;
  char* base = nullptr;
  // 64 bits wide because it can reach 4 GiB itself, one more than 32 bits hold.
  uint64_t top = kNullPage;        // next unallocated offset
  uint64_t committed = 0;          // bytes from base that are read/write
  size_t inuse = 0;
  // Small free blocks by capacity class (cap / 16).
  std::vector<std::vector<uint32_t>> small = std::vector<std::vector<uint32_t>>(kSmallMax / kAlign + 1);
  // Large free blocks: by (cap, offset) for best fit, by offset for merging.
  std::set<std::pair<uint32_t, uint32_t>> bysize;
  std::map<uint32_t, uint32_t> byaddr;

  Header* hdr(uint32_t off) { return reinterpret_cast<Header*>(base + off); }

  void reserve() {
    if (base) return;
    // Takes address space only; the pages cannot be touched until commit opens them.
    void* p = mmap(nullptr, kReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      std::fprintf(stderr, "vendrika: cannot reserve the run-time address space\n");
      std::abort();
    }
    base = static_cast<char*>(p);
  }

  // Rounds up to whole steps, so a first need of 4128 bytes opens 1 MiB. False when the range is
  // used up or the system refuses.
  bool commit(uint64_t upto) {
    if (upto <= committed) return true;
    if (upto > kReserve) return false;
    uint64_t want = (upto + kCommitStep - 1) / kCommitStep * kCommitStep;
    if (want > kReserve) want = kReserve;
    if (mprotect(base + committed, want - committed, PROT_READ | PROT_WRITE) != 0) return false;
    ARENA_POISON(base + committed, want - committed);
    committed = want;
    return true;
  }

  // 0 gives 16, 17 gives 32, and 4097 goes through 4112 to 8192.
  static uint32_t capfor(size_t n) {
    size_t c = n == 0 ? kAlign : (n + kAlign - 1) / kAlign * kAlign;
    if (c > kSmallMax) c = (c + 4095) / 4096 * 4096;
    return uint32_t(c);
  }

  // Each change must reach both byaddr and bysize, which describe the same blocks. An absorbed
  // neighbour's header becomes usable space: 8192 and 8192 merge to 16400.
  void addlarge(uint32_t off, uint32_t cap) {
    // Merge with free neighbours so large blocks do not fragment for ever.
    auto next = byaddr.find(off + uint32_t(kHeader) + cap);
    if (next != byaddr.end()) {
      bysize.erase({next->second, next->first});
      cap += uint32_t(kHeader) + next->second;
      byaddr.erase(next);
    }
    auto it = byaddr.lower_bound(off);
    if (it != byaddr.begin()) {
      auto prev = std::prev(it);
      if (prev->first + kHeader + prev->second == off) {
        bysize.erase({prev->second, prev->first});
        off = prev->first;
        cap += uint32_t(kHeader) + prev->second;
        byaddr.erase(prev);
      }
    }
    if (off + kHeader + cap == top) {  // give the tail back to the bump pointer
      top = off;
      return;
    }
    Header* h = hdr(off);
    ARENA_UNPOISON(h, kHeader);
    h->cap = cap;
    h->size = 0;
    h->tag = kFree;
    ARENA_POISON(h, kHeader);
    byaddr[off] = cap;
    bysize.insert({cap, off});
  }

  void* alloc(size_t n) {
    if (n > 0xF0000000u) return nullptr;
    std::lock_guard<std::mutex> lock(mu);
    reserve();
    uint32_t cap = capfor(n);
    uint32_t off = 0;
    if (cap <= kSmallMax) {
      auto& list = small[cap / kAlign];
      if (!list.empty()) {
        off = list.back();
        list.pop_back();
      }
    } else {
      auto it = bysize.lower_bound({cap, 0});
      if (it != bysize.end()) {
        off = it->second;
        uint32_t have = it->first;
        bysize.erase(it);
        byaddr.erase(off);
        // Splits only if the rest can hold its own header and 4096 bytes: 16400 cut for 8192
        // leaves a block of 8192. Otherwise the whole block is taken and its full capacity
        // recorded, so none is lost on release.
        if (have - cap >= 4096 + kHeader) {
          addlarge(off + uint32_t(kHeader) + cap, have - cap - uint32_t(kHeader));
        } else {
          cap = have;
        }
      }
    }
    if (off == 0) {
      uint64_t end = top + kHeader + cap;
      // top moves only after the pages are open, so a failed request takes no space.
      if (!commit(end)) return nullptr;
      off = uint32_t(top);
      top = end;
    }
    Header* h = hdr(off);
    ARENA_UNPOISON(h, kHeader);
    h->cap = cap;
    h->size = uint32_t(n);
    h->tag = kLive;
    ARENA_POISON(h, kHeader);
    char* p = base + off + kHeader;
    // Only the bytes asked for are opened, so the sanitizer also reports use of the rounding
    // beyond them.
    ARENA_UNPOISON(p, n);
    // Reused blocks still hold their old contents.
    std::memset(p, 0, n);
    inuse += n;
    return p;
  }

  // Aborts on a pointer that fails the checks, null included. The header is left unpoisoned for
  // the caller to read.
  Header* checkedheader(const void* p, const char* what) {
    const char* c = static_cast<const char*>(p);
    if (!base || c < base + kNullPage + kHeader || c >= base + top || (c - base) % kAlign != 0) {
      std::fprintf(stderr, "vendrika: %s of a pointer outside the run-time arena\n", what);
      std::abort();
    }
    Header* h = reinterpret_cast<Header*>(const_cast<char*>(c) - kHeader);
    ARENA_UNPOISON(h, kHeader);
    if (h->tag != kLive) {
      std::fprintf(stderr, "vendrika: %s of a block that is not allocated\n", what);
      std::abort();
    }
    return h;
  }

  void release(void* p) {
    if (!p) return;
    std::lock_guard<std::mutex> lock(mu);
    Header* h = checkedheader(p, "freemem");
    uint32_t off = uint32_t(reinterpret_cast<char*>(h) - base);
    inuse -= h->size;
    ARENA_POISON(p, h->cap);
    uint32_t cap = h->cap;
    if (cap <= kSmallMax) {
      // A second free of this small block finds this tag and aborts, as long as the block has not
      // been handed out again.
      h->tag = kFree;
      ARENA_POISON(h, kHeader);
      small[cap / kAlign].push_back(off);
    } else {
      addlarge(off, cap);
    }
  }

  size_t sizeof_(const void* p) {
    std::lock_guard<std::mutex> lock(mu);
    Header* h = checkedheader(p, "memsize");
    size_t n = h->size;
    ARENA_POISON(h, kHeader);
    return n;
  }
};

Arena& arena() {
  static Arena* a = new Arena;  // never destroyed: blocks may be freed during exit
  return *a;
}

}  // namespace

void arenainit() {
  Arena& a = arena();
  std::lock_guard<std::mutex> lock(a.mu);
  a.reserve();
}

void* getmem(size_t n) { return arena().alloc(n); }
void freemem(void* p) { arena().release(p); }
size_t memsize(const void* p) { return arena().sizeof_(p); }

char* arenabase() {
  Arena& a = arena();
  // arenainit takes the mutex, so this must not be called with it held.
  if (!a.base) arenainit();
  return a.base;
}

uint32_t arenatop() { return uint32_t(arena().top); }
size_t arenainuse() { return arena().inuse; }

uint32_t rtaddr(const void* p) {
  if (!p) return 0;
  const char* c = static_cast<const char*>(p);
  char* b = arenabase();
  // Checks against the whole reserved range, not against live blocks.
  if (c < b || uint64_t(c - b) >= kReserve) {
    std::fprintf(stderr, "vendrika: host pointer stored as a run-time address\n");
    std::abort();
  }
  return uint32_t(c - b);
}

bool rtvalid(uint32_t addr, uint32_t len) {
  // The sum is 64 bits wide so that it cannot wrap: 0xFFFFFFF0 plus 0x20 stays above top. Only the
  // range is checked, so freed blocks below top pass too.
  uint64_t end = uint64_t(addr) + len;
  return addr >= kNullPage && end <= arena().top;
}

}  // namespace vendrika
