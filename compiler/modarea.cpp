/*
 * Keeps the resource storage of each module level: finds or adds class names, hands out directory
 * entries, and reads bodies back. A definition runs through defineentry, which moves the class
 * list to the area's end, takes an entry and appends the name record there. Bodies move as the
 * area changes, so callers keep entry offsets and name handles and turn them into pointers again
 * with resourcebody. The writing functions act on the level that compilinglevel returns and fail
 * through the message number, while the readers answer 0 or null. Offsets in a loaded area are
 * checked by modvalid.
 */
#include "compiler/modarea.h"

#include <cstring>

#include "interp/workarea.h"

namespace vendrika {

namespace {

// Folds A to Z only; name lists hold this folded form, and tablefind folds just the name it looks
// for.
uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

void putentry(uint8_t* a, int32_t entry, uint32_t body, uint16_t len) {
  putu32(a + entry, body);
  putu16(a + entry + 4, len);
}

}  // namespace

// Null when there is no module state, when current is outside the level array (-1 means none), or
// when that level has no area.
tModuleLevel* compilinglevel() {
  if (!curmodules) return nullptr;
  int32_t c = curmodules->current;
  if (c < 0 || c >= kModuleLevels || !curmodules->level[c].loaded()) return nullptr;
  return &curmodules->level[c];
}

// The level is changed only after all three allocations have succeeded, so a failure leaves m as
// it was. The minimum sizes leave room for the first directory and for the two header words of the
// name table.
bool modulecreate(tModuleLevel& m, int32_t areasize, int32_t namewords, int32_t actionsize) {
  if (areasize < kDirStart || namewords < 2 || actionsize < 2) return false;
  void* a = getmem(size_t(areasize));
  void* n = getmem(size_t(namewords) * 4);
  void* w = getmem(size_t(actionsize));
  if (!a || !n || !w) {
    freemem(a);
    freemem(n);
    freemem(w);
    return false;
  }
  m.area = rtaddr(a);
  m.areasize = areasize;
  // 68 bytes are the i16 length and eleven 6-byte entries, at offsets 2 to 62. Bodies start behind
  // them, so the fill starts at 68 too.
  putu16(a, kDirStart);
  m.areafill = kDirStart;
  m.names = rtaddr(n);
  m.namewords = namewords;
  // Records start at word 2, behind the fill and the count. No name can therefore have index 0,
  // which internname returns for failure.
  m.nametable()[0] = 2;
  m.nametable()[1] = 0;
  m.actions = rtaddr(w);
  m.actionsize = actionsize;
  m.actionfill = 2;
  return true;
}

void modulefree(tModuleLevel& m) {
  freemem(rtptr(m.area));
  freemem(rtptr(m.names));
  freemem(rtptr(m.actions));
  // Clears the addresses as well, so loaded() turns false and nothing can reach the freed stores
  // through this level.
  m = tModuleLevel{};
}

int32_t dirlength(const tModuleLevel& m) { return geti16(m.bytes()); }
uint32_t entrybody(const tModuleLevel& m, int32_t entry) { return getu32(m.bytes() + entry); }
uint16_t entrylength(const tModuleLevel& m, int32_t entry) { return getu16(m.bytes() + entry + 4); }

// A level that is not loaded passes. The checks go from the directory to the lists and then the
// name table, each resting on the bounds proved before it.
bool modvalid(const tModuleLevel& m) {
  if (!m.loaded()) return true;
  if (m.areafill < 2 || m.areafill > m.areasize) return false;
  const uint8_t* a = m.bytes();
  int32_t dl = dirlength(m);
  // The length counts its own two bytes, so a whole number of entries gives 2 + 6k, such as 68 for
  // eleven.
  if (dl < 2 || dl > m.areasize || (dl - 2) % 6 != 0) return false;
  for (int32_t off = 2; off + 6 <= dl; off += 6) {
    uint32_t body = entrybody(m, off);
    // The sum is formed in 64 bits because a large u32 body offset plus the length could wrap and
    // look small.
    if (body != 0 && int64_t(body) + entrylength(m, off) > m.areasize) return false;
  }
  // The class name lists: counted records whose value bytes start with the
  // u16 directory offset of the resource.
  for (int32_t head = kHeadScreens; head <= kHeadInterfaces && head + 6 <= dl; head += 6) {
    uint32_t len = entrylength(m, head);
    if (entrybody(m, head) == 0 || len == 0) continue;
    const uint8_t* list = a + entrybody(m, head);
    uint32_t at = 1;
    int32_t count = list[0];
    // A first byte of 0 means that the real count is the i16 behind it and that records start at
    // byte 3 instead of 1.
    if (count == 0) {
      if (len < 3 || geti16(list + 1) < 0) return false;
      count = geti16(list + 1);
      at = 3;
    }
    for (int32_t k = 0; k < count; ++k) {
      if (at >= len) return false;
      uint32_t rl = list[at];
      // The record length includes its own length byte, so adding it to at reaches the next
      // record.
      if (rl < 2 || at + rl > len) return false;
      const void* nul = std::memchr(list + at + 1, 0, rl - 1);
      if (!nul) return false;
      uint32_t value = uint32_t(static_cast<const uint8_t*>(nul) - list) + 1;
      // The value bytes begin behind the name's NUL, and the u16 offset must still fit inside this
      // same record.
      if (value + 2 > at + rl) return false;
      uint32_t dir = getu16(list + value);
      if (dir < 2 || int64_t(dir) + 6 > dl) return false;
      at += rl;
    }
  }
  // The name table: fill word, record count, then u8-counted texts in words.
  if (m.names) {
    const int32_t* t = m.nametable();
    int32_t fill = t[0], count = t[1];
    if (fill < 2 || fill > m.namewords || count < 0) return false;
    int32_t i = 2;
    for (int32_t k = 0; k < count; ++k) {
      if (i >= fill) return false;
      // A record takes its length byte and text rounded up to whole words: 3 characters need one
      // word, 4 need two.
      i += reinterpret_cast<const uint8_t*>(t + i)[0] / 4 + 1;
    }
    if (i > fill) return false;
  }
  return m.actionfill >= 0 && m.actionfill <= m.actionsize;
}

// Returns the word index of the text, reusing a record with the same bytes. Case counts here,
// unlike in the name lists, because this table keeps names as they were typed.
uint16_t internname(const char* text, int32_t len) {
  tModuleLevel* m = compilinglevel();
  if (!m || len < 0 || len > 255) {
    setmsg(kErrNameTableFull);
    return 0;
  }
  int32_t* t = m->nametable();
  int32_t fill = t[0], count = t[1];
  int32_t i = 2;
  for (int32_t k = 0; k < count && i < fill; ++k) {
    const uint8_t* r = reinterpret_cast<const uint8_t*>(t + i);
    if (r[0] == len && std::memcmp(r + 1, text, size_t(len)) == 0) return uint16_t(i);
    i += r[0] / 4 + 1;
  }
  int32_t nf = fill + len / 4 + 1;
  // Indexes are kept in u16 fields.
  if (nf >= m->namewords || fill > 0xffff) {
    setmsg(kErrNameTableFull);
    return 0;
  }
  uint8_t* r = reinterpret_cast<uint8_t*>(t + fill);
  r[0] = uint8_t(len);
  std::memcpy(r + 1, text, size_t(len));
  t[0] = nf;
  t[1] = count + 1;
  return uint16_t(fill);
}

// Returns the offset of an entry with length 0, growing the directory when there is none. The
// search starts at 50, behind the class heads. Growth moves every body, so pointers to bodies or
// name lists taken earlier are stale afterwards.
int32_t newdirentry() {
  tModuleLevel* m = compilinglevel();
  if (!m) {
    setmsg(kErrModuleFull);
    return 0;
  }
  uint8_t* a = m->bytes();
  int32_t len = dirlength(*m);
  for (int32_t e = 50; e + 6 <= len; e += 6)
    if (entrylength(*m, e) == 0) return e;
  // Growing needs 60 free bytes, and entry offsets must stay 14-bit.
  if (m->areafill + kDirGrow > m->areasize || len + kDirGrow > kMaxOffset + 1) {
    setmsg(kErrModuleFull);
    return 0;
  }
  std::memmove(a + len + kDirGrow, a + len, size_t(m->areafill - len));
  for (int32_t e = 2; e + 6 <= len; e += 6) {
    uint32_t b = entrybody(*m, e);
    // Bodies lie behind the directory and have just moved up by 60 bytes. Offset 0 means no body
    // and must stay 0.
    if (b) putu32(a + e, b + kDirGrow);
  }
  std::memset(a + len, 0, kDirGrow);
  m->areafill += kDirGrow;
  putu16(a, uint16_t(len + kDirGrow));
  // The old length is the offset of the first new entry: growing from 68 to 128 returns 68.
  return len;
}

// Makes a body the last one in the area so that it can be extended in place. It needs free room
// for a second copy of the body while it works.
bool moveentrytoend(int32_t entry) {
  tModuleLevel* m = compilinglevel();
  if (!m) {
    setmsg(kErrModuleFull);
    return false;
  }
  uint8_t* a = m->bytes();
  uint32_t body = entrybody(*m, entry);
  int32_t len = entrylength(*m, entry);
  if (len == 0 || int64_t(body) + len == m->areafill) return true;
  if (int64_t(m->areafill) + len > m->areasize || int64_t(body) + len > m->areafill) {
    setmsg(kErrModuleFull);
    return false;
  }
  uint32_t oldend = body + uint32_t(len);
  std::memcpy(a + m->areafill, a + body, size_t(len));
  putu32(a + entry, uint32_t(m->areafill));
  m->areafill += len;
  // Closes the gap the body left. With body 100, length 20 and fill 200, the copy goes to 200,
  // bytes 120 to 219 slide down to 100, and the copy ends up at 180, ending at the fill again.
  std::memmove(a + body, a + oldend, size_t(m->areafill - int32_t(oldend)));
  m->areafill -= len;
  int32_t dl = dirlength(*m);
  for (int32_t e = 2; e + 6 <= dl; e += 6) {
    uint32_t b = entrybody(*m, e);
    // This also corrects the moved entry itself, whose offset was set to the old fill above.
    if (b >= oldend) putu32(a + e, b - uint32_t(len));
  }
  return true;
}

// Appends a record of length byte, folded name, NUL, u16 entry, u8 kind and u16 index of the typed
// name, which is n + 7 bytes. Returns the offset of the entry field within the list.
int32_t addentryname(int32_t head, int32_t kind, int32_t entry, std::string_view name) {
  tModuleLevel* m = compilinglevel();
  if (!m) {
    setmsg(kErrModuleFull);
    return 0;
  }
  int32_t n = int32_t(name.size());
  int32_t reclen = n + 7;
  int32_t listlen = entrylength(*m, head);
  // The record goes at the fill, which must be the end of this list; the
  // list must stay addressable by 14-bit handles and its length by a u8.
  if (reclen > 255 || listlen + reclen > kMaxOffset || m->areafill + reclen > m->areasize ||
      int64_t(entrybody(*m, head)) + listlen != m->areafill) {
    setmsg(kErrModuleFull);
    return 0;
  }
  uint16_t typed = internname(name.data(), n);
  // Failure is read from the message number, so it must be clear on entry. Interning comes before
  // any write to the list, which stays unchanged if the name table is full.
  if (msg()) return 0;
  uint8_t* a = m->bytes();
  uint8_t* list = a + entrybody(*m, head);
  putu16(list + 1, uint16_t(getu16(list + 1) + 1));
  uint8_t* r = a + m->areafill;
  r[0] = uint8_t(reclen);
  for (int32_t i = 0; i < n; ++i) r[1 + i] = lower(uint8_t(name[size_t(i)]));
  r[1 + n] = 0;
  putu16(r + 2 + n, uint16_t(entry));
  r[4 + n] = uint8_t(kind);
  putu16(r + 5 + n, typed);
  m->areafill += reclen;
  putu16(a + head + 4, uint16_t(listlen + reclen));
  // For a 4-letter name in a new list of 3 bytes, the record starts at 3, the name at 4 and the
  // NUL is at 8, giving 3 + 4 + 2 = 9.
  return listlen + n + 2;
}

int32_t defineentry(int32_t head, int32_t kind, std::string_view name) {
  tModuleLevel* m = compilinglevel();
  if (!m) {
    setmsg(kErrModuleFull);
    return 0;
  }
  uint8_t* a = m->bytes();
  if (entrylength(*m, head) == 0) {
    if (m->areafill + 3 > m->areasize) {
      setmsg(kErrModuleFull);
      return 0;
    }
    // Three zero bytes form an empty list: a 0 that selects the wide count, then an i16 count of
    // 0.
    std::memset(a + m->areafill, 0, 3);
    putentry(a, head, uint32_t(m->areafill), 3);
    m->areafill += 3;
  }
  int32_t entry = 0;
  if (int32_t off = tablefind(namelist(*m, head), name)) {
    entry = getu16(namelist(*m, head) + off);
    if (entrylength(*m, entry) > 0) {
      setmsg(kErrDefined);
      return 0;
    }
    // A name whose earlier definition failed: reuse its entry and record.
    modulestate().defnameoff = off;
    return entry;
  }
  // addentryname writes at the fill, so the list must end there. Growth in newdirentry shifts list
  // and fill by the same amount and keeps this true.
  if (!moveentrytoend(head)) return 0;
  entry = newdirentry();
  if (!entry) return 0;
  int32_t off = addentryname(head, kind, entry, name);
  if (!off) return 0;
  modulestate().defnameoff = off;
  return entry;
}

// Takes no table size, so the count and record lengths must be right beforehand. In prefix mode
// the first match in table order wins.
int32_t tablefind(const uint8_t* table, std::string_view name, bool exact) {
  if (!table) return 0;
  int32_t count = table[0];
  int32_t at = 1;
  if (count == 0) {
    count = geti16(table + 1);
    at = 3;
  }
  for (int32_t k = 0; k < count; ++k) {
    int32_t len = table[at];
    if (len == 0) return 0;
    const char* kw = reinterpret_cast<const char*>(table + at + 1);
    size_t kwlen = strnlen(kw, size_t(len - 1));
    bool hit = exact ? kwlen == name.size() : kwlen >= name.size();
    for (size_t i = 0; hit && i < name.size(); ++i) hit = uint8_t(kw[i]) == lower(uint8_t(name[i]));
    if (hit) return at + 1 + int32_t(kwlen) + 1;
    at += len;
  }
  return 0;
}

const uint8_t* namelist(const tModuleLevel& m, int32_t head) {
  if (!m.loaded() || entrylength(m, head) == 0) return nullptr;
  return m.bytes() + entrybody(m, head);
}

// Inner levels hide outer ones. Level 2 with offset 9 gives 2 * 16384 + 9 = 32777; value offsets
// are never 0, so 0 can mean not found.
uint32_t findresource(int32_t head, std::string_view name) {
  if (!curmodules) return 0;
  for (int32_t l = modulestate().current; l >= 0; --l) {
    const tModuleLevel& m = modulestate().level[l];
    if (int32_t off = tablefind(namelist(m, head), name)) return uint32_t(l) << 14 | uint32_t(off);
  }
  return 0;
}

// The handle leads to the name record, and its u16 to the directory entry, so handles survive
// moved bodies. Null also covers a name whose body is still empty; length is written only on
// success.
uint8_t* resourcebody(uint32_t handle, int32_t head, int32_t* length) {
  if (!curmodules) return nullptr;
  uint32_t l = handle >> 14, off = handle & 0x3fff;
  if (l >= uint32_t(kModuleLevels)) return nullptr;
  const tModuleLevel& m = modulestate().level[l];
  const uint8_t* list = namelist(m, head);
  if (!list || off + 2 > entrylength(m, head)) return nullptr;
  int32_t entry = getu16(list + off);
  if (entry < 2 || entry + 6 > dirlength(m)) return nullptr;
  uint32_t body = entrybody(m, entry);
  uint16_t len = entrylength(m, entry);
  if (!len || int64_t(body) + len > m.areafill) return nullptr;
  if (length) *length = len;
  return m.bytes() + body;
}

// Edits in place and needs one writable byte behind the text for the NUL. "&File" becomes "File"
// with mark 1; if several marks occur, the last one counts.
int32_t underlinemark(uint8_t* t) {
  int32_t n = t[0];
  t[n + 1] = 0;
  int32_t mark = 0;
  int32_t i = 1;
  while (i <= n) {
    if (t[i] == '&') {
      std::memmove(t + i, t + i + 1, size_t(n - i + 1));
      --n;
      if (i <= n) mark = i;
      ++i;  // the character now in its place is taken as it is, even a '&'
      continue;
    }
    if (t[i] == '\\' && i < n && t[i + 1] == 't') {
      // Splits at a typed backslash and t: "Open\tF3" keeps count 4, then byte 5 holds the count
      // 2, byte 6 a NUL, and "F3" follows from byte 7.
      int32_t rest = n - (i + 1);
      t[0] = uint8_t(i - 1);
      t[i] = uint8_t(rest);
      t[i + 1] = 0;
      // The part behind the tab keeps its own NUL at the end.
      t[n + 1] = 0;
      return mark;
    }
    ++i;
  }
  t[0] = uint8_t(n);
  return mark;
}

// With handle 0 the member is itself a word index in the current work area's dictionary. Otherwise
// it is an offset into the member list that starts 12 bytes into the dataset body.
int32_t* vardescriptor(uint32_t handle, int32_t member) {
  tWorkState* w = curwork;
  if (handle == 0) {
    if (!w || !w->dictionary.holds(member)) return nullptr;
    return w->dictionary.word(member);
  }
  uint8_t* body = resourcebody(handle, kHeadDatasets);
  if (!body || member < 3) return nullptr;
  const uint8_t* list = body + 12;
  // The member's value bytes: u8 kind, u32 dictionary index.
  int32_t len = 0;
  resourcebody(handle, kHeadDatasets, &len);
  if (12 + member + 5 > len) return nullptr;
  uint32_t idx = getu32(list + member + 1);
  const tModuleLevel& m = modulestate().level[handle >> 14];
  // The index comes from a module body: it must name a word of that level's
  // dictionary with room for an entry.
  if (!m.dictbase || idx < 1 || int64_t(idx) + 7 > m.dictwords) return nullptr;
  return rtptr<int32_t>(m.dictbase) + idx;
}

uint8_t* vardimension(uint32_t handle, int32_t member) {
  int32_t len = 0;
  uint8_t* body = resourcebody(handle, kHeadDatasets, &len);
  if (!body || len < 12 || member < 2) return nullptr;
  const tModuleLevel& m = modulestate().level[handle >> 14];
  uint32_t rec = getu32(body + 8);
  // The record and the 7 value bytes must lie inside the level's code area.
  int64_t at = int64_t(rec) * 4 + 8 + member;
  if (!rec || !m.codebase || at + 7 > int64_t(m.codewords) * 4) return nullptr;
  return rtptr<uint8_t>(m.codebase) + at;
}

// Returns the first word of the member's descriptor and puts the second in length, or returns 0 if
// a check fails. Kinds 1 and 2 have no descriptor lookup: they return -11 or -12, with length
// holding the body's byte offset in its module area.
int32_t varinfo(uint32_t handle, int32_t member, int32_t* length) {
  if (length) *length = 0;
  int32_t kind = 0;
  if (handle) {
    int32_t blen = 0;
    uint8_t* body = resourcebody(handle, kHeadDatasets, &blen);
    if (!body || member < 3 || 12 + member + 5 > blen) return 0;
    kind = body[12 + member];
    if (kind == 1 || kind == 2) {
      if (length) *length = int32_t(body - modulestate().level[handle >> 14].bytes());
      return kind == 1 ? -11 : -12;
    }
  }
  int32_t* e = vardescriptor(handle, member);
  if (!e) return 0;
  // vardescriptor checked only the first word for handle 0, and word 5 is read next.
  if (!handle && !curwork->dictionary.holds(member, 6)) return 0;
  int32_t desc = e[5];
  if (desc <= 0) return 0;
  const tModuleLevel& lv = modulestate().level[handle >> 14];
  int32_t words = handle ? lv.dictwords : curwork->dictionary.words;
  if (int64_t(desc) + 3 > words) return 0;
  const int32_t* d = handle ? rtptr<int32_t>(lv.dictbase) + desc : curwork->dictionary.word(desc);
  if (length) *length = d[1];
  return d[0];
}

}  // namespace vendrika
