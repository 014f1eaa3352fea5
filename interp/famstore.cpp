/*
 * Gives programs access to stores, lists, record tables, keyed files, tree cursors and streams
 * through two operation families, engstore and engdata. A call reads its items from the frame,
 * turns handles into objects, runs the service, writes results to the program's variables and
 * returns the position behind the items. Two shared tables decide what a program may reach: the
 * handles given out or dropped, and the last 64 addresses granted. Closing a store ends the
 * handles and grants recorded under it. installstorefamilies must run before callfamily can reach
 * these operations.
 */
#include "interp/famstore.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "interp/catalog.h"
#include "interp/evalexpr.h"
#include "interp/strm.h"
#include "interp/workarea.h"
#include "runtime/famframe.h"
#include "store/grouptree.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

namespace {

// A handle handed out: its kind, the store it belongs to (0 = none known),
// and whether a family operation made it (else the run time registered it
// and keeps it).
struct tHeld {
  int32_t kind;
  uint32_t owner;
  bool made;
};

// Keyed by the object's arena address. Being static inside the function, the table is built at its
// first use, so it is ready even for a call made while other globals are still being set up.
std::unordered_map<uint32_t, tHeld>& handles() {
  static std::unordered_map<uint32_t, tHeld> h;
  return h;
}

// Handles closed, or dropped with their store: their memory is freed, so a
// later use is refused before anything is read there.
std::unordered_set<uint32_t>& dropped() {
  // An address leaves this set when give hands it out again, since new objects may be placed where
  // old ones were freed.
  static std::unordered_set<uint32_t> d;
  return d;
}

// Addresses handed out (pages, items, fixed data) that the word operations
// may reach. The rule: a program may use the last 64 addresses it was given;
// an older one is no longer reachable (a bad address, message 512). A grant
// also ends with its page: when the page's frame is taken for another page,
// and when the store it came from is closed.
struct tGrant {
  // An addr of 0 marks a free entry. The owner is the store's handle, or 0 when the address
  // belongs to no known store.
  uint32_t addr = 0, len = 0, owner = 0;
};
constexpr int kGrants = 64;
tGrant grants[kGrants];
// The entry written next. The array is used as a ring, so once it has gone round this is the
// oldest grant.
int nextgrant = 0;
int livegrants = 0;  // so that evictions cost nothing while none is held

void ungrant(tGrant& g) {
  // Counted down just for a live entry, so clearing a free one leaves livegrants right.
  if (g.addr) --livegrants;
  g = tGrant{};
}

void grant(uint32_t addr, uint32_t len, uint32_t owner) {
  // Null addresses and empty ranges take no entry, so a zero-length item does not push out an
  // older grant.
  if (!addr || !len) return;
  // Replacing a live grant leaves the count as it was: with 64 held, the next one overwrites the
  // oldest and livegrants stays 64. The same address granted twice takes two entries.
  if (!grants[nextgrant].addr) ++livegrants;
  grants[nextgrant] = {addr, len, owner};
  nextgrant = (nextgrant + 1) % kGrants;
}

// The bytes [buffer, buffer + size) of a page left its frame.
void pagegone(uint32_t buffer, uint32_t size) {
  // Grants are matched by where they start, so those of items inside the page end together with
  // that of the page itself.
  if (livegrants == 0) return;
  for (tGrant& g : grants)
    if (g.addr && g.addr >= buffer && uint64_t(g.addr) < uint64_t(buffer) + size) ungrant(g);
}

// Set whenever this file is linked in, families installed or not.
const bool ghooked = (storehooks.pagegone = pagegone, true);

// "File operation failed": the close could not write everything back.
constexpr int32_t kMsgStoreCloseFailed = 730;

bool granted(uint32_t addr, uint32_t len) {
  // The range must fit within a single grant; two adjoining ones are not joined. With 16 bytes
  // granted at 1000, 4 bytes at 1012 pass and 4 bytes at 1013 do not. The sums are 64-bit so that
  // high addresses cannot wrap.
  for (const tGrant& g : grants)
    if (g.addr && addr >= g.addr && uint64_t(addr) + len <= uint64_t(g.addr) + g.len) return true;
  return false;
}

// Addresses the word operations may touch: the data area, or what was handed out.
uint8_t* reach(uint32_t addr, uint32_t len) {
  // Address 0 is refused quietly; another address that fails also sets fambadaddress.
  if (addr == 0) return nullptr;
  if (famaddrok(addr, len) || (granted(addr, len) && rtvalid(addr, len))) return rtptr<uint8_t>(addr);
  fambadaddress = 1;
  return nullptr;
}

// While no data area is described (size 0) nothing counts as lying in it, whatever famaddrok
// answers.
bool inprogramdata(uint32_t addr, uint32_t len) { return famdata.size != 0 && famaddrok(addr, len); }

// The word found at the start of an object of this kind. 0 means the kind has none to check, as
// for stores, levels and cursors, and obj then relies on other tests.
uint32_t kindword(int32_t kind) {
  switch (kind) {
    case kHandleRecTable: return kKindRecTable;
    case kHandleList: return kKindItemList;
    case kHandleKeyFile: return kKindKeyFile;
    default: return 0;
  }
}

// The extent that must be valid memory before an object of this kind is read.
size_t kindsize(int32_t kind) {
  switch (kind) {
    case kHandleStore: return sizeof(tStore);
    case kHandleLevel: return sizeof(tStoreDriver);
    case kHandleRecTable: return sizeof(tRecTable);
    case kHandleList: return sizeof(tItemList);
    case kHandleKeyFile: return sizeof(tKeyFile);
    case kHandleCursor: return sizeof(tTreeCursor);
    default: return 4;
  }
}

bool knownlevel(uint32_t h) {
  if (h == 0) return false;
  // The shared level counts as known without having been registered.
  if (h == rtaddr(sharedlevel())) return true;
  auto it = handles().find(h);
  return it != handles().end() && it->second.kind == kHandleLevel;
}

// The object behind a handle when it may be used as that kind, else null.
// Objects the program could have forged in its own data area count only
// when they were handed out. A handle closed or dropped with its store is
// a bad address.
template <class T>
T* obj(uint32_t h, int32_t kind) {
  // This test stands first because the memory behind a dropped handle may be gone. It marks a bad
  // address, while the refusals below just return null.
  if (h != 0 && dropped().count(h)) {
    fambadaddress = 1;
    return nullptr;
  }
  if (h == 0 || !rtvalid(h, uint32_t(kindsize(kind)))) return nullptr;
  // A registered handle must be asked for as the kind it was given out as.
  auto it = handles().find(h);
  if (it != handles().end()) {
    // Memory freed by another road may hold something else by now.
    uint32_t k = kindword(kind);
    bool same = it->second.kind == kind && (!k || getu32(rtptr<uint8_t>(h)) == k);
    return same ? rtptr<T>(h) : nullptr;
  }
  // From here on the handle is not registered. A level must be the shared one, a store must name a
  // known level, and the rest must start with their kind word; a cursor has no such word, so an
  // unregistered one is refused.
  if (inprogramdata(h, uint32_t(kindsize(kind)))) return nullptr;
  if (kind == kHandleLevel) return knownlevel(h) ? rtptr<T>(h) : nullptr;
  if (kind == kHandleStore) return knownlevel(rtptr<tStore>(h)->level) ? rtptr<T>(h) : nullptr;
  uint32_t k = kindword(kind);
  return k && getu32(rtptr<uint8_t>(h)) == k ? rtptr<T>(h) : nullptr;
}

uint32_t give(const void* p, int32_t kind, uint32_t owner, bool made = true) {
  // A null result registers nothing and gives 0, so callers can pass what a service returned
  // straight in. An address already in the table gets its entry replaced.
  if (!p) return 0;
  uint32_t a = rtaddr(p);
  handles()[a] = tHeld{kind, owner, made};
  dropped().erase(a);
  return a;
}

void forget(uint32_t h) {
  handles().erase(h);
  dropped().insert(h);
}

void closechild(uint32_t h, int32_t kind) {
  forget(h);
  // Closed only while it still is what was handed out.
  const uint32_t k = kindword(kind);
  // The kind word can be tested because it is read after rtvalid has agreed. Cursors have no such
  // word, so for them the memory test is the whole check.
  if (!rtvalid(h, uint32_t(kindsize(kind))) || (k && getu32(rtptr<uint8_t>(h)) != k)) return;
  switch (kind) {
    case kHandleList: listclose(rtptr<tItemList>(h)); break;
    case kHandleRecTable: rectabclose(rtptr<tRecTable>(h)); break;
    case kHandleKeyFile: keyfileclose(rtptr<tKeyFile>(h)); break;
    case kHandleCursor: {
      tTreeCursor* c = rtptr<tTreeCursor>(h);
      TreeCursorFree(&c);
      break;
    }
    default: break;
  }
}

// Closes the store and what the program still holds of it: the lists,
// tables, keyed files and cursors the families made of it are closed first
// (cursors before the lists they walk), so their records reach the store;
// those the run time registered stay its own. Every handle and address of
// the store is dropped. Nonzero when the medium failed.
int closestore(uint32_t st) {
  for (int32_t pass = 0; pass < 2; ++pass) {
    // Collected first and closed afterwards: closechild and forget erase from the handle table,
    // which must not happen while it is being walked. The first pass takes the cursors, the second
    // the other kinds.
    std::vector<std::pair<uint32_t, int32_t>> kids;
    for (const auto& [h, held] : handles())
      if (held.owner == st && h != st && (held.kind == kHandleCursor) == (pass == 0))
        kids.push_back({h, held.made ? held.kind : 0});
    for (const auto& [h, kind] : kids) {
      // Kind 0 stands for a handle the run time registered, which is dropped but not closed.
      if (kind) closechild(h, kind);
      else forget(h);
    }
  }
  for (tGrant& g : grants)
    if (g.addr && g.owner == st) ungrant(g);
  // The store's own handle was left out of both passes, since a store is recorded as its own
  // owner. It is dropped before the close, so it is refused afterwards even when storeclose
  // reports a failure.
  forget(st);
  return storeclose(rtptr<tStore>(st));
}

tStore* storeof(uint32_t h) { return obj<tStore>(h, kHandleStore); }
tItemList* listof(uint32_t h) { return obj<tItemList>(h, kHandleList); }
tKeyFile* keyfileof(uint32_t h) { return obj<tKeyFile>(h, kHandleKeyFile); }
tRecTable* tableof(uint32_t h) { return obj<tRecTable>(h, kHandleRecTable); }
tTreeCursor* cursorof(uint32_t h) { return obj<tTreeCursor>(h, kHandleCursor); }

uint32_t pagesize(tStore* st) { return storelevel(st)->pagesize; }

}  // namespace

tTreeCursor* famcursor(uint32_t handle) { return cursorof(handle); }

namespace {

// listget for ops 2 to 5: none on an empty list or without a current item.
uint32_t itemget(tItemList* l, uint32_t lenaddr, uint32_t fixedaddr, int forwrite, bool wantfixed) {
  // The owner is kept with both grants made below, so that closestore can end them.
  const uint32_t owner = l ? l->store : 0;
  // No list, no items or no current item sets the length and the fixed address to 0. A listget
  // that returns null further down leaves those variables untouched.
  if (!l || l->count == 0 || l->position == 0) {
    famput(lenaddr, 0);
    if (wantfixed) famput(fixedaddr, 0);
    return 0;
  }
  uint32_t n = 0;
  uint8_t* fixed = nullptr;
  uint8_t* p = listget(l, &n, wantfixed ? &fixed : nullptr, forwrite);
  if (!p) return 0;
  grant(rtaddr(p), n, owner);
  famput(lenaddr, int32_t(n));
  if (wantfixed) {
    // The fixed part has its own address, so it gets its own grant, as long as the list's width.
    if (fixed) grant(rtaddr(fixed), l->width, owner);
    famput(fixedaddr, fixed ? int32_t(rtaddr(fixed)) : 0);
  }
  return rtaddr(p);
}

// The page of a page operation: one handed out, whose offsets are sound.
uint8_t* pageof(uint32_t addr, uint32_t* owner) {
  // The address must be the very start of a grant, so a place inside a page does not pass as one.
  // The page's owner is handed back for the grants of items found in it.
  for (const tGrant& g : grants)
    if (g.addr == addr && g.len >= 16 && rtvalid(addr, g.len) && slotcheck(rtptr<uint8_t>(addr), g.len)) {
      *owner = g.owner;
      return rtptr<uint8_t>(addr);
    }
  return nullptr;
}

std::string nametext(const char* t, uint32_t n) { return std::string(t, n); }

}  // namespace

void famhandleadd(uint32_t addr, int32_t kind) {
  // The extent is checked before the fields below are read to find the owner.
  if (!addr || !rtvalid(addr, uint32_t(kindsize(kind)))) return;
  // The store it belongs to, so that closing that store drops it too.
  uint32_t owner = 0;
  switch (kind) {
    case kHandleStore: owner = addr; break;
    case kHandleRecTable: owner = rtptr<tRecTable>(addr)->store; break;
    case kHandleList: owner = rtptr<tItemList>(addr)->store; break;
    case kHandleKeyFile: {
      // A keyed file leads to its store through its list of records. When that list cannot be read
      // the owner is 0, and closing a store will then not drop this handle.
      uint32_t records = rtptr<tKeyFile>(addr)->records;
      owner = records && rtvalid(records, sizeof(tItemList)) ? rtptr<tItemList>(records)->store : 0;
      break;
    }
    case kHandleCursor: {
      uint32_t root = rtptr<tTreeCursor>(addr)->root;
      owner = root && rtvalid(root, sizeof(tItemList)) ? rtptr<tItemList>(root)->store : 0;
      break;
    }
    default: break;
  }
  // Entered as not made by a family, so closestore drops the handle without closing the object.
  give(rtptr<void>(addr), kind, owner, false);
}

void famhandledrop(uint32_t addr) {
  // Just the handle goes; the object is not closed here. A later use of the handle is a bad
  // address.
  if (addr) forget(addr);
}

// With owner 0 the grant does not end when a store is closed. It lasts until its page leaves the
// frame or 64 newer grants have been made.
void famgrant(uint32_t addr, uint32_t length) { grant(addr, length, 0); }

uint32_t engstore(int32_t op, uint32_t frame) {
  tFrameReader f{frame};
  // Items must be read in frame order, and the operations below read theirs before testing f.ok.
  // When one cannot be read the caller gets its own frame position back, and nothing has been
  // done.
  auto done = [&]() { return f.ok ? f.pos : frame; };
  switch (op) {
    case 0: case 1: {
      // Operation 0 carries one more item than operation 1, which fetches the page for reading.
      int32_t forwrite = op == 0 ? f.value() : 0;
      uint32_t page = f.word(), st = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStore* s = storeof(st);
      // Pages are added one at a time, in memory stores as in files.
      uint8_t* p = s && page <= s->pagecount + 1 ? pagefetch(s, page, forwrite) : nullptr;
      // Granting the whole page lets its address serve as the page of operations 6 and 7 and as a
      // pointer for 13 to 19. When the store is refused or the page lies too far on, the result is
      // 0.
      if (p) grant(rtaddr(p), pagesize(s), st);
      famput(r, p ? int32_t(rtaddr(p)) : 0);
      return done();
    }
    case 2: case 3: case 4: case 5: {
      // Operations 2 and 3 also return the fixed part, 4 and 5 do not; 3 and 5 fetch the item for
      // writing.
      int32_t forwrite = op == 3 || op == 5 ? f.value() : 0;
      uint32_t fixedaddr = op <= 3 ? f.word() : 0;
      uint32_t lenaddr = f.word(), list = f.word(), r = f.word();
      if (!f.ok) return frame;
      famput(r, int32_t(itemget(listof(list), lenaddr, fixedaddr, forwrite, op <= 3)));
      return done();
    }
    case 6: {
      uint32_t lenaddr = f.word(), item = f.word(), page = f.word(), r = f.word();
      if (!f.ok) return frame;
      uint32_t owner = 0, n = 0;
      // The page must have been handed out before, by operation 0 or 1 for example; a number made
      // up by the program finds no grant and gives 0.
      uint8_t* pg = pageof(page, &owner);
      uint8_t* p = pg ? slotget(pg, int32_t(item), &n) : nullptr;
      if (p) grant(rtaddr(p), n, owner);
      famput(lenaddr, p ? int32_t(n) : 0);
      famput(r, p ? int32_t(rtaddr(p)) : 0);
      return done();
    }
    case 7: {
      uint32_t size = f.word(), after = f.word(), page = f.word(), r = f.word();
      if (!f.ok) return frame;
      uint32_t owner = 0;
      uint8_t* pg = pageof(page, &owner);
      uint8_t* p = pg ? slotinsert(pg, int32_t(after), size) : nullptr;
      // The new item belongs to the same store as its page, so both grants end when that store
      // closes.
      if (p) grant(rtaddr(p), size, owner);
      famput(r, p ? int32_t(rtaddr(p)) : 0);
      return done();
    }
    case 8: f.word(); return done();
    case 9: case 10: {
      uint32_t rec = f.word(), buffer = f.word(), table = f.word();
      if (!f.ok) return frame;
      tRecTable* t = tableof(table);
      if (!t) return done();
      // The program's buffer must hold a full record of recsize bytes. Without one nothing is
      // copied, and operation 9 also leaves the buffer alone when the record has no data.
      uint8_t* b = famvar(buffer, t->recsize);
      if (b && op == 9) {
        if (const void* p = rectabget(t, rec)) std::memcpy(b, p, t->recsize);
      } else if (b) {
        if (void* p = rectabput(t, rec)) std::memcpy(p, b, t->recsize);
      }
      return done();
    }
    case 11: {
      uint32_t size = f.word(), st = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStore* s = storeof(st);
      famput(r, int32_t(give(s && size ? rectabnew(s, size) : nullptr, kHandleRecTable, st)));
      return done();
    }
    case 12: {
      uint32_t out = f.word(), table = f.word();
      if (!f.ok) return frame;
      if (tRecTable* t = tableof(table)) {
        // The handle is dropped before the table is closed. The program's variable is set to 0
        // below even when the handle was refused.
        forget(table);
        rectabclose(t);
      }
      famput(out, 0);
      return done();
    }
    case 13: case 14: {
      uint32_t ptr = f.word(), r = f.word();
      if (!f.ok) return frame;
      uint32_t n = op == 13 ? 4 : 8;
      // ptr names a variable holding the reading position, which moves on by what was read: from
      // 1000 to 1004 for a word, to 1008 for a real. When the place cannot be reached, neither
      // position nor result changes.
      uint32_t at = uint32_t(famget(ptr));
      const uint8_t* p = reach(at, n);
      if (!p) return done();
      if (op == 13) famput(r, geti32(p));
      else if (uint8_t* out = famvar(r, 8)) std::memcpy(out, p, 8);
      famput(ptr, int32_t(at + n));
      return done();
    }
    case 15: {
      int32_t cap = f.value();
      uint32_t ptr = f.word(), text = f.word();
      if (!f.ok) return frame;
      uint32_t at = uint32_t(famget(ptr));
      // The length word must be reachable before it is read, then the whole entry: length, bytes
      // and NUL. The upper limit on n keeps n + 5 from wrapping.
      const uint8_t* p = reach(at, 4);
      uint32_t n = p ? getu32(p) : 0;
      if (!p || n > 0x7FFFFFF0u || !reach(at, n + 5)) return done();
      // A text longer than the variable is cut to it.
      uint32_t keep = cap > 0 ? std::min(n, uint32_t(cap - 1)) : 0;
      famputtext(text, cap, std::string(reinterpret_cast<const char*>(p + 4), keep).c_str());
      // The position moves by the stored text and not by what was kept: a text of 20 bytes read
      // into a variable of 10 keeps 9 and still moves by 25.
      famput(ptr, int32_t(at + n + 5));
      return done();
    }
    case 16: f.word(); f.word(); return done();
    case 17: case 18: {
      // For operation 17 the second item is the word itself; for 18 it is the address of the
      // 8-byte variable to copy.
      uint32_t ptr = f.word(), value = f.word();
      if (!f.ok) return frame;
      uint32_t n = op == 17 ? 4 : 8;
      uint32_t at = uint32_t(famget(ptr));
      uint8_t* p = reach(at, n);
      const uint8_t* src = op == 18 ? famvar(value, 8) : nullptr;
      // Both places are checked before anything is written, so a refused call leaves the target
      // and the position as they were.
      if (!p || (op == 18 && !src)) return done();
      if (op == 17) putu32(p, value);
      else std::memcpy(p, src, 8);
      famput(ptr, int32_t(at + n));
      return done();
    }
    case 19: {
      // This item is read just to keep the frame in step; its value is not used.
      f.word();
      uint32_t ptr = f.word(), n = 0;
      const char* t = f.text(&n);
      if (!f.ok) return frame;
      uint32_t at = uint32_t(famget(ptr));
      // Room for the length word, the bytes and a NUL, the same layout operation 15 reads back.
      uint8_t* p = reach(at, n + 5);
      if (!p) return done();
      putu32(p, n);
      std::memcpy(p + 4, t, n);
      p[4 + n] = 0;
      famput(ptr, int32_t(at + n + 5));
      return done();
    }
    case 20: {
      uint32_t r = f.word();
      if (!f.ok) return frame;
      tStore* s = storecreate(nullptr, sharedlevel(), 0);
      // A store is entered as its own owner. closestore relies on this to tell it from the objects
      // made of it.
      famput(r, int32_t(give(s, kHandleStore, s ? rtaddr(s) : 0)));
      return done();
    }
    case 21: case 22: case 23: case 25: case 26: {
      uint32_t flags = f.word(), n = 0;
      const char* name = f.text(&n);
      // Operation 22 has no level item. Operation 23 has one, which must be read to keep the frame
      // in step, but works on the shared level like 22.
      uint32_t level = op == 22 ? 0 : f.word();
      uint32_t r = f.word();
      if (!f.ok) return frame;
      tStoreDriver* lv = op == 21 || op == 25 || op == 26 ? obj<tStoreDriver>(level, kHandleLevel) : sharedlevel();
      std::string file = nametext(name, n);
      tStore* s = nullptr;
      if (lv) {
        // 25 and 26 open an existing store, 21 to 23 create one. An empty name is accepted by 23
        // alone, which then creates a store without a name; for the others it gives 0.
        bool open = op >= 25;
        if (op == 23 && file.empty()) s = storecreate(nullptr, lv, flags);
        else if (!file.empty()) s = open ? storeopen(file.c_str(), lv, flags) : storecreate(file.c_str(), lv, flags);
      }
      famput(r, int32_t(give(s, kHandleStore, s ? rtaddr(s) : 0)));
      return done();
    }
    case 24: {
      // A refused handle closes nothing and sets no message of its own here. After a failed close,
      // a message that is already set is kept, since it came first.
      uint32_t out = f.word(), st = f.word();
      if (!f.ok) return frame;
      // A failed write-back is reported: the program's data may not be on
      // the file.
      if (storeof(st) && closestore(st) != 0 && !msg()) setmsg(kMsgStoreCloseFailed);
      famput(out, 0);
      return done();
    }
    case 27: {
      uint32_t st = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStore* s = storeof(st);
      uint64_t n = s ? storesize(s) : 0;
      // The size is a 64-bit count but the variable a signed word, so larger sizes read as
      // 0x7fffffff.
      famput(r, int32_t(n > 0x7fffffff ? 0x7fffffff : n));
      return done();
    }
    case 28: {
      uint32_t width = f.word(), st = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStore* s = storeof(st);
      // Recorded under st, so that closing the store also closes a list the program still holds.
      famput(r, int32_t(give(s ? listcreate(s, width) : nullptr, kHandleList, st)));
      return done();
    }
    case 29: case 34: case 36: {
      uint32_t n = f.word(), list = f.word(), r = f.word();
      if (!f.ok) return frame;
      tItemList* l = listof(list);
      // A refused list gives 1, as a refused insert does in operations 33 and 35. 29 and 34 pass n
      // on as a count, 36 as a signed position.
      int32_t v = !l ? 1 : op == 29 ? listprev(l, n) : op == 34 ? listnext(l, n) : listseek(l, int32_t(n));
      famput(r, v);
      return done();
    }
    case 30: {
      uint32_t list = f.word();
      if (!f.ok) return frame;
      if (tItemList* l = listof(list)) listdelete(l);
      return done();
    }
    case 31: {
      uint32_t out = f.word(), list = f.word();
      if (!f.ok) return frame;
      if (tItemList* l = listof(list)) {
        // Dropped first, since the memory behind the handle must not be used once listclose has
        // run.
        forget(list);
        listclose(l);
      }
      famput(out, 0);
      return done();
    }
    case 32: {
      uint32_t offset = f.word();
      int32_t delta = f.value();
      uint32_t list = f.word(), r = f.word();
      if (!f.ok) return frame;
      tItemList* l = listof(list);
      uint32_t n = 0;
      // listget runs first because it supplies n, the item's present length. An offset equal to n
      // is accepted and resizes at the very end.
      uint8_t* p = l && l->position && listget(l, &n, nullptr, 0) && offset <= n ? listresize(l, delta, offset) : nullptr;
      // What is left of the item from the offset on.
      int64_t left = int64_t(n) + delta - offset;
      // An item of 20 bytes resized by 4 at offset 8 leaves 16 bytes from p on, and those are
      // granted. When nothing is left the address is still returned, but without a grant.
      if (p && left > 0) grant(rtaddr(p), uint32_t(left), l->store);
      famput(r, p ? int32_t(rtaddr(p)) : 0);
      return done();
    }
    case 33: case 35: {
      uint32_t fixed = op == 33 ? f.word() : 0;
      uint32_t len = f.word(), bytes = f.word(), list = f.word(), r = f.word();
      if (!f.ok) return frame;
      tItemList* l = listof(list);
      // An item may be empty, and then its address is not looked at.
      const uint8_t* b = len ? famvar(bytes, len) : nullptr;
      const uint8_t* fx = op == 33 && l && l->width ? famvar(fixed, l->width) : nullptr;
      // A list with a fixed part needs those bytes from operation 33; operation 35 has no item for
      // them and inserts with a null.
      bool ok = l && (len == 0 || b) && (op == 35 || !l->width || fx);
      famput(r, ok ? listinsert(l, b, len, fx) : 1);
      return done();
    }
    case 37: {
      uint32_t desc = f.word();
      int32_t keytype = f.value();
      uint32_t st = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStore* s = storeof(st);
      famput(r, int32_t(give(s ? keyfilecreate(s, keytype, desc, 0) : nullptr, kHandleKeyFile, st)));
      return done();
    }
    case 38: {
      uint32_t data = f.word();
      int32_t keylen = f.value();
      uint32_t key = f.word(), kf = f.word(), r = f.word();
      if (!f.ok) return frame;
      tKeyFile* k = keyfileof(kf);
      int32_t type = k ? rtptr<tIndex>(k->index)->keytype : 0;
      // The key's extent follows from the index's key type and keylen, so it is worked out before
      // the key is looked up in the program's data. A size of 0 refuses the call with 0.
      uint32_t ks = k ? idxkeysize(type, keylen) : 0;
      uint32_t w = k ? keyfilewidth(k) : 0;
      const uint8_t* kb = ks ? famvar(key, ks) : nullptr;
      // The data is needed just when the keyed file has a width; the program must then supply that
      // many bytes.
      const uint8_t* db = w ? famvar(data, w) : nullptr;
      famput(r, kb && (w == 0 || db) ? int32_t(keyfileput(k, kb, keylen, db)) : 0);
      return done();
    }
    case 39: {
      uint32_t hdr = f.word(), st = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStore* s = storeof(st);
      famput(r, int32_t(give(s && hdr ? rectabopen(s, hdr) : nullptr, kHandleRecTable, st)));
      return done();
    }
    case 40: case 49: {
      uint32_t slot = f.word(), n = 0;
      const char* name = f.text(&n);
      // Operation 40 passes a width to open the named list with; 49 looks an existing one up and
      // has no such item.
      uint32_t width = op == 40 ? f.word() : 0;
      uint32_t st = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStore* s = storeof(st);
      tItemList* l = nullptr;
      if (s) l = op == 40 ? listopennamed(s, width, name, n, slot) : listfind(s, name, n, slot);
      famput(r, int32_t(give(l, kHandleList, st)));
      return done();
    }
    case 41: {
      uint32_t st = f.word(), n = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStore* s = storeof(st);
      famput(r, int32_t(give(s ? indexopen(s, n) : nullptr, kHandleKeyFile, st)));
      return done();
    }
    case 42: {
      uint32_t n = 0;
      const char* path = f.text(&n);
      uint32_t kf = f.word();
      if (!f.ok) return frame;
      if (tKeyFile* k = keyfileof(kf)) indexdump(k, nametext(path, n).c_str());
      return done();
    }
    case 43: {
      uint32_t out = f.word(), kf = f.word();
      if (!f.ok) return frame;
      if (tKeyFile* k = keyfileof(kf)) {
        // As with tables and lists, the handle goes before the object, and the variable is set to
        // 0 in either case.
        forget(kf);
        keyfileclose(k);
      }
      famput(out, 0);
      return done();
    }
    case 44: {
      uint32_t width = f.word(), n = f.word(), st = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStore* s = storeof(st);
      famput(r, int32_t(give(s ? indexcreate(s, n, width) : nullptr, kHandleKeyFile, st)));
      return done();
    }
    case 45: {
      uint32_t list = f.word(), r = f.word();
      if (!f.ok) return frame;
      tItemList* l = listof(list);
      tStream* s = l ? strmopenfile(l, "VAR", 0, 0) : nullptr;
      // Streams are returned by address without an entry in the handle table. Operations that take
      // one look it up through strmget.
      famput(r, s ? int32_t(rtaddr(s)) : 0);
      return done();
    }
    case 46: case 47: case 48: case 50: return frame;
    case 51: case 52: {
      uint32_t second = f.word(), stream = f.word(), other = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStream* a = strmget(stream);
      // The second stream is optional: 0 means none, but a nonzero one that strmget refuses fails
      // the call with -1.
      tStream* b = second ? strmget(second) : nullptr;
      bool ok = a && (second == 0 || b);
      uint32_t target = 0;
      // Operation 51 copies into a list or a keyed file, 52 into a list. A target that is neither
      // stays 0 and gives -1.
      if (op == 51) {
        if (listof(other)) target = other;
        else if (keyfileof(other)) target = other;
      } else if (listof(other)) {
        target = other;
      }
      famput(r, ok && target ? (op == 51 ? strmcopy(target, a, b) : strmcopyfile(target, a, b)) : -1);
      return done();
    }
    default: return frame;
  }
}

uint32_t engdata(int32_t op, uint32_t frame) {
  tFrameReader f{frame};
  auto done = [&]() { return f.ok ? f.pos : frame; };
  // The plain cursor moves share one shape, a cursor and a result. Operation 15 carries more items
  // and has its own case below, but keeps its place in the table so that op - 11 stays the index:
  // 13 takes moves[2], 16 takes moves[5].
  if (op >= 11 && op <= 22 && op != 15) {
    uint32_t c = f.word(), r = f.word();
    if (!f.ok) return frame;
    // Slots in the order the family numbers them.
    static const uint32_t moves[12] = {kMoveDown,     kMoveLastDeep, kMoveNext, kMoveLast,   kMoveGoto,     kMoveNextDeep,
                                       kMoveNextOpen, kMovePrevDeep, kMoveUp,   kMovePrevOpen, kMovePrev, kMoveReset};
    tTreeCursor* tc = cursorof(c);
    famput(r, tc ? TreeMoveSlot(tc, moves[op - 11]) : -1);
    return done();
  }
  switch (op) {
    case 0: {
      int32_t element = f.value(), set = f.value();
      if (!f.ok) return frame;
      // The frame holds the element before the set, the reverse of the order setselectadd takes
      // them in.
      setselectadd(set, element);
      return done();
    }
    case 1: {
      int32_t cls = f.value(), entry = f.value();
      uint32_t r = f.word();
      if (!f.ok) return frame;
      tStream* s = cls >= 1 && cls <= 10 ? strmdirlist(cls, entry) : nullptr;
      famput(r, s ? int32_t(rtaddr(s)) : 0);
      return done();
    }
    case 2: {
      int32_t what = f.value();
      uint32_t handle = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStream* st = strmopen(handle, what);
      famput(r, st ? int32_t(rtaddr(st)) : 0);
      return done();
    }
    case 3: {
      uint32_t buffer = f.word(), handleaddr = f.word(), r = f.word();
      if (!f.ok) return frame;
      uint32_t h = uint32_t(famget(handleaddr));
      char text[32] = {};
      // strmclose works on a copy of the handle, and whatever it leaves there is written back to
      // the program's variable. A message text is stored when there is one and a buffer was given.
      int32_t v = strmclose(&h, text, int32_t(sizeof text));
      if (buffer && text[0]) famputtext(buffer, famroom(buffer, int32_t(std::strlen(text)) + 1), text);
      famput(handleaddr, int32_t(h));
      famput(r, v);
      return done();
    }
    case 4: {
      uint32_t root = f.word(), r = f.word();
      if (!f.ok) return frame;
      tItemList* l = listof(root);
      // The cursor is recorded under the list's store, which lets closestore free it before it
      // closes the list.
      famput(r, int32_t(give(l ? TreeCursorCreate(l) : nullptr, kHandleCursor, l ? l->store : 0)));
      return done();
    }
    case 5: {
      int32_t entry = f.value();
      uint32_t r = f.word();
      if (!f.ok) return frame;
      tStream* s = strmopenprog(entry);
      famput(r, s ? int32_t(rtaddr(s)) : 0);
      return done();
    }
    case 6: {
      int32_t n = f.value();
      uint32_t stream = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStream* s = strmget(stream);
      // n from 0 to 9 selects words 3 to 12 of the stream; outside that range the result is 0.
      famput(r, s && n >= 0 && n < 10 ? s[3 + n] : 0);
      return done();
    }
    case 7: case 30: {
      int32_t kind = f.value();
      uint32_t n = 0, pn = 0;
      const char* name = f.text(&n);
      const char* path = f.text(&pn);
      uint32_t target = f.word(), r = f.word();
      if (!f.ok) return frame;
      std::string nm = nametext(name, n), ph = nametext(path, pn);
      if (op == 7) {
        tTreeCursor* c = cursorof(target);
        famput(r, c ? TreeRemove(c, ph.c_str(), nm.c_str(), kind) : -1);
      } else {
        // For operation 30 target is the address of a variable holding the root list. A root of 0
        // goes to TreeAddNode as a null list; a nonzero one that is refused gives -1 and leaves
        // the variable alone.
        uint32_t root = uint32_t(famget(target));
        tItemList* l = root ? listof(root) : nullptr;
        if (root && !l) {
          famput(r, -1);
          return done();
        }
        int v = TreeAddNode(&l, ph.c_str(), nm.c_str(), kind);
        // TreeAddNode gets the address of l and may set it, so the root is entered and stored
        // again after the call, whatever its result.
        famput(target, int32_t(give(l, kHandleList, l ? l->store : 0)));
        famput(r, v);
      }
      return done();
    }
    case 8: {
      uint32_t stream = f.word();
      if (!f.ok) return frame;
      strmrelease(strmget(stream));
      return done();
    }
    case 9: {
      uint32_t addr = f.word();
      if (!f.ok) return frame;
      uint32_t c = uint32_t(famget(addr));
      if (tTreeCursor* tc = cursorof(c)) {
        // Dropped before it is freed; the program's variable becomes 0 even if it held no usable
        // cursor.
        forget(c);
        TreeCursorFree(&tc);
      }
      famput(addr, 0);
      return done();
    }
    case 10: {
      uint32_t text = f.word(), n = 0;
      const char* cmd = f.text(&n);
      if (!f.ok) return frame;
      std::string line;
      // Running the command needs the hook. Without one line stays empty, and that empty text is
      // still stored.
      if (famruncapture) famruncapture(cmd, int32_t(n), line);
      famputtext(text, famroom(text, int32_t(line.size()) + 1), line.c_str());
      return done();
    }
    case 15: {
      int32_t kind = f.value(), level = f.value(), id = f.value();
      uint32_t c = f.word(), r = f.word();
      if (!f.ok) return frame;
      tTreeCursor* tc = cursorof(c);
      // A level of 0 means none was given and passes as null; any other value must be a list
      // handle, or the call gives -1.
      tItemList* lv = level ? listof(uint32_t(level)) : nullptr;
      famput(r, tc && (level == 0 || lv) ? TreeGoto(tc, id, lv, kind) : -1);
      return done();
    }
    case 23: {
      int32_t size = f.value();
      uint32_t buffer = f.word(), c = f.word(), r = f.word();
      if (!f.ok) return frame;
      tTreeCursor* tc = cursorof(c);
      // The buffer must lie in the program's data for its full size, since the title is written
      // straight into it.
      char* b = size > 0 ? reinterpret_cast<char*>(famvar(buffer, uint32_t(size))) : nullptr;
      famput(r, tc && b ? TreeGetTitle(tc, b, size_t(size)) : -1);
      return done();
    }
    case 24: {
      uint32_t idaddr = f.word();
      int32_t tsize = f.value();
      uint32_t tbuf = f.word(), kindaddr = f.word();
      int32_t nsize = f.value();
      uint32_t nbuf = f.word(), c = f.word(), r = f.word();
      if (!f.ok) return frame;
      tTreeCursor* tc = cursorof(c);
      char* tb = tsize > 0 ? reinterpret_cast<char*>(famvar(tbuf, uint32_t(tsize))) : nullptr;
      char* nb = nsize > 0 ? reinterpret_cast<char*>(famvar(nbuf, uint32_t(nsize))) : nullptr;
      // Both text buffers are required. A refused call leaves the kind and id variables untouched,
      // while after TreeGetNode they are written whatever it returned.
      if (!tc || !tb || !nb) {
        famput(r, -1);
        return done();
      }
      int32_t kind = 0, id = 0;
      int v = TreeGetNode(tc, nb, size_t(nsize), &kind, tb, size_t(tsize), &id);
      famput(kindaddr, kind);
      famput(idaddr, id);
      famput(r, v);
      return done();
    }
    case 25: {
      uint32_t idaddr = f.word(), c = f.word(), r = f.word();
      if (!f.ok) return frame;
      tTreeCursor* tc = cursorof(c);
      int32_t id = 0;
      int v = tc ? TreeGetId(tc, &id) : -1;
      // Written even when the call failed, so the variable then normally reads 0 and not its
      // earlier value.
      famput(idaddr, id);
      famput(r, v);
      return done();
    }
    case 26: {
      uint32_t countaddr = f.word(), stream = f.word(), r = f.word();
      if (!f.ok) return frame;
      int32_t count = 0;
      int32_t v = strmcount(strmget(stream), &count);
      // The count is stored on success alone; otherwise the variable keeps its value and just the
      // result tells.
      if (v == 0) famput(countaddr, count);
      famput(r, v);
      return done();
    }
    case 27: case 31: case 35: case 36: {
      uint32_t stream = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStream* s = strmget(stream);
      int32_t v = 0;
      if (op == 27) v = s ? s[23] : 0;
      if (op == 31) v = s ? strmloadline(s) : 0;
      if (op == 35) v = s ? s[2] : 0;
      if (op == 36) {
        tStream* n = strmreopenprog(s);
        v = n ? int32_t(rtaddr(n)) : 0;
      }
      famput(r, v);
      return done();
    }
    case 28: {
      int32_t dim = f.value();
      uint32_t stream = f.word(), r = f.word();
      if (!f.ok) return frame;
      // The program counts dimensions from 1 and strmopenstr gets them from 0, so 1 is passed as
      // 0.
      tStream* n = strmopenstr(strmget(stream), dim - 1);
      famput(r, n ? int32_t(rtaddr(n)) : 0);
      return done();
    }
    case 29: {
      uint32_t out = f.word();
      int32_t mode = f.value();
      uint32_t n = 0;
      const char* name = f.text(&n);
      int32_t def = f.value();
      uint32_t r = f.word();
      if (!f.ok) return frame;
      char text[512] = {};
      uint32_t h = filenamecheck(def, nametext(name, n).c_str(), mode, text, int32_t(sizeof text));
      // The text is stored when the check returns 0; otherwise the nonzero value reaches the
      // program through r and out is left alone.
      if (!h) famputtext(out, famroom(out, int32_t(std::strlen(text)) + 1), text);
      famput(r, int32_t(h));
      return done();
    }
    case 32: {
      int32_t dim = f.value();
      uint32_t stream = f.word(), r = f.word();
      if (!f.ok) return frame;
      tStream* s = strmget(stream);
      famput(r, s ? strmsize(s, dim) : 0);
      return done();
    }
    case 33: {
      uint32_t n = 0;
      const char* title = f.text(&n);
      uint32_t c = f.word(), r = f.word();
      if (!f.ok) return frame;
      tTreeCursor* tc = cursorof(c);
      famput(r, tc ? TreeRename(tc, nametext(title, n).c_str()) : -1);
      return done();
    }
    case 34: {
      int32_t flag = f.value();
      uint32_t c = f.word(), r = f.word();
      if (!f.ok) return frame;
      tTreeCursor* tc = cursorof(c);
      famput(r, tc ? TreeSetOpen(tc, flag) : -1);
      return done();
    }
    case 37: {
      int32_t dim = f.value();
      uint32_t stream = f.word(), text = f.word();
      if (!f.ok) return frame;
      tStream* s = strmget(stream);
      const uint8_t* l = s ? strmlabel(s, dim) : nullptr;
      // A label starts with a length byte, so it has at most 255 bytes and is copied by that
      // count. No label gives an empty text.
      std::string t = l ? std::string(reinterpret_cast<const char*>(l + 1), l[0]) : "";
      famputtext(text, famroom(text, int32_t(t.size()) + 1), t.c_str());
      return done();
    }
    default: return frame;
  }
}

void installstorefamilies() {
  // The index is the family number less 185, the same slot callfamily works out. Until these are
  // set, a call to 187 or 196 reports the engine as not operational and takes no items.
  exprhooks.family[187 - 185] = engstore;
  exprhooks.family[196 - 185] = engdata;
}

}  // namespace vendrika
