/*
 * Turns resource names, handles and variable references into runtime addresses. A handle carries
 * the module level above bit 13 and, in its low 14 bits, an offset into a class's name list; the
 * word stored there is the offset of a directory entry, which in turn locates the body in the
 * module's area. The lookups pass through levelof and check each offset against its list,
 * directory or area before reading, and a failure comes back as 0. Variable references take a
 * separate path, through dictionary entries to words of a data area.
 */
#include "gui/resources.h"

#include <cstring>

#include "gui/sessions.h"
#include "interp/workarea.h"

namespace vendrika {

namespace {

const tModuleLevel* levelof(int32_t l) {
  if (!curmodules || l < 0 || l >= kModuleLevels) return nullptr;
  const tModuleLevel& m = curmodules->level[l];
  if (!m.loaded() || m.areasize < 2) return nullptr;
  return &m;
}

// A class number is itself the directory offset of its name list: entries are 6 bytes long and
// follow a 2-byte length, so valid ones are 2, 8, 14 and so on.
bool isclass(int32_t cls) { return cls >= kHeadScreens && cls <= kHeadInterfaces && (cls - 2) % 6 == 0; }

int32_t dirlen(const tModuleLevel& m) {
  int32_t n = geti16(m.bytes());
  // A bad length becomes 0, which makes entryok refuse every offset.
  return n >= 2 && n <= m.areasize ? n : 0;
}

// A directory entry at off: inside the directory, whole.
bool entryok(const tModuleLevel& m, uint32_t off) { return off >= 2 && int64_t(off) + 6 <= dirlen(m); }

// The body of the entry at off, when it lies inside the area.
const uint8_t* entrybodyat(const tModuleLevel& m, uint32_t off, uint32_t* len = nullptr) {
  if (!entryok(m, off)) return nullptr;
  uint32_t body = getu32(m.bytes() + off);
  uint32_t n = getu16(m.bytes() + off + 4);
  // The sum is taken in 64 bits, since a large body offset plus n could wrap round in 32 and pass
  // the test.
  if (body == 0 || int64_t(body) + n > m.areasize) return nullptr;
  if (len) *len = n;
  return m.bytes() + body;
}

// A class's name list with its length.
const uint8_t* listof(const tModuleLevel& m, int32_t cls, uint32_t* len) {
  if (!isclass(cls)) return nullptr;
  const uint8_t* p = entrybodyat(m, uint32_t(cls), len);
  return p && *len > 0 ? p : nullptr;
}

// Walks the records of a name list; f(name, namelen, valueoffset, valuelen)
// returns true to stop. False when the list is malformed.
template <class F>
bool eachrecord(const uint8_t* list, uint32_t len, F f) {
  uint32_t at = 1;
  int32_t count = list[0];
  if (count == 0) {
    if (len < 3) return false;
    count = geti16(list + 1);
    at = 3;
    if (count < 0) return false;
  }
  for (int32_t k = 0; k < count; ++k) {
    if (at >= len) return false;
    uint32_t rl = list[at];
    if (rl < 2 || at + rl > len) return false;
    const uint8_t* name = list + at + 1;
    const void* nul = std::memchr(name, 0, rl - 1);
    if (!nul) return false;
    uint32_t namelen = uint32_t(static_cast<const uint8_t*>(nul) - name);
    // For a record at 1 of length 7 named ABC, the name starts at 2, the value at 6, and 2 value
    // bytes remain.
    uint32_t value = at + 1 + namelen + 1;
    if (f(name, namelen, value, at + rl - value)) return true;
    at += rl;
  }
  return true;
}

// Offset of the value bytes of the record named name, 0 when none.
uint32_t findin(const uint8_t* list, uint32_t len, const char* name) {
  size_t n = std::strlen(name);
  uint32_t found = 0;
  eachrecord(list, len, [&](const uint8_t* rec, uint32_t rl, uint32_t value, uint32_t vlen) {
    // The value must hold a whole word for dirat, and its offset must fit the handle's 14 bits.
    if (rl == n && std::memcmp(rec, name, n) == 0 && vlen >= 2 && value <= 0x3fff) {
      found = value;
      return true;
    }
    return false;
  });
  return found;
}

// The directory offset stored at a name-list handle, 0 when the handle does
// not lie inside the list.
uint32_t dirat(uint32_t handle, int32_t cls, const tModuleLevel** level) {
  const tModuleLevel* m = levelof(int32_t(handle >> 14));
  uint32_t len = 0;
  const uint8_t* list = m ? listof(*m, cls, &len) : nullptr;
  uint32_t off = handle & 0x3fff;
  if (!list || off < 1 || off + 2 > len) return 0;
  uint32_t dir = getu16(list + off);
  if (!entryok(*m, dir)) return 0;
  if (level) *level = m;
  return dir;
}

}  // namespace

uint32_t resfindname(int32_t cls, const char* name) {
  if (!name) return 0;
  // The highest level is searched first, so its names hide equal ones below.
  for (int32_t l = kModuleLevels - 1; l >= 0; --l) {
    const tModuleLevel* m = levelof(l);
    uint32_t len = 0;
    const uint8_t* list = m ? listof(*m, cls, &len) : nullptr;
    if (!list) continue;
    if (uint32_t off = findin(list, len, name)) return uint32_t(l) << 14 | off;
  }
  return 0;
}

uint32_t resfindid(int32_t cls, const char* name) {
  uint32_t h = resfindname(cls, name);
  return h ? resword(h, cls) : 0;
}

// Keeps the level and swaps the list offset for the directory offset: 0x8012 whose stored word is
// 0x20 becomes 0x8020. resbase takes this form, resaddr the original handle.
uint32_t resword(uint32_t handle, int32_t cls) {
  uint32_t dir = dirat(handle, cls, nullptr);
  return dir ? (handle & ~0x3fffu) | dir : 0;
}

uint32_t resaddr(int32_t cls, uint32_t handle) {
  const tModuleLevel* m = nullptr;
  uint32_t dir = dirat(handle, cls, &m);
  const uint8_t* body = dir ? entrybodyat(*m, dir) : nullptr;
  return body ? rtaddr(body) : 0;
}

uint32_t resaddrof(int32_t cls, const uint8_t* field) {
  if (!field) return 0;
  int16_t h = geti16(field);
  // The cast through uint16_t stops sign extension, which would spoil the level of handles from
  // 0x8000 up.
  return h == 0 ? 0 : resaddr(cls, uint32_t(uint16_t(h)));
}

uint32_t resbase(uint32_t handle) {
  const tModuleLevel* m = levelof(int32_t(handle >> 14));
  const uint8_t* body = m ? entrybodyat(*m, handle & 0x3fff) : nullptr;
  return body ? rtaddr(body) : 0;
}

uint32_t resitemaddr(int32_t level, const uint8_t* field) {
  if (!field) return 0;
  int16_t n = geti16(field);
  const tModuleLevel* m = levelof(level);
  if (n <= 0 || !m || !m->names || n >= m->namewords) return 0;
  return rtaddr(m->nametable() + n);
}

int32_t* builtinwords() {
  static uint32_t table = 0;
  if (!table) table = rtaddr(getmem(size_t(kBuiltinWords) * 4));
  return rtptr<int32_t>(table);
}

uint32_t refaddr(const uint8_t* ref) {
  if (!ref) return 0;
  // The high part selects the module and the low part the item: 65541 is module 1, item 5. Module
  // 0 means the built-in words.
  int32_t r = geti32(ref);
  int32_t module = r / 65536, item = r % 65536;
  if (module == 0) {
    if (item <= 0 || item >= kBuiltinWords) return 0;
    int32_t* t = builtinwords();
    return t ? rtaddr(t + item) : 0;
  }
  if (!curwork || item < 0) return 0;
  // The variable's dictionary entry holds its data-area word index at +3.
  const tArea* data = nullptr;
  const int32_t* entry = nullptr;
  if (module == 1) {
    if (!workstate().dictionary.holds(item, 4)) return 0;
    entry = vardescriptor(0, item);
    data = &workstate().dataarea;
  } else {
    int32_t level = int32_t(uint32_t(module) >> 14);
    entry = vardescriptor(uint32_t(module), item);
    // Only the current session's data area, or the main one for level 0, can be reached; otherwise
    // the result is 0.
    if (sessions.current && sessions.current->slot == level) data = &workstate().dataarea;
    else if (level == 0 && sessions.main.state) data = &sessions.main.state->work.dataarea;
  }
  if (!entry || !data) return 0;
  int32_t index = entry[3];
  if (index < 1 || !data->holds(index)) return 0;
  return rtaddr(data->word(index));
}

bool resvalid(const tModuleLevel& m) { return modvalid(m); }

}  // namespace vendrika
