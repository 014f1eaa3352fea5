// Group trees: every level is an item list of [kind word, 0][4-byte
// variable part]. The root level starts with {0}, the folder-names and the
// item-names keyed files; a child level starts with its parent level. Each
// folder entry is followed by its companion holding the child level.
#include "store/grouptree.h"

#include <cctype>
#include <cstring>
#include <string>

#include "runtime/arena.h"
#include "store/storeint.h"

namespace vendrika {

namespace {

// Stores a tree as linked item lists and lets a cursor walk it. Names become ids through two keyed
// files, an id being the name's record number, and entries hold only the id. Edits resolve a '/'
// path with kvtreewalk to a level and item number, then insert or delete there. The cursor keeps
// its level and item number in tTreeState, and its moves go through TreeLoadNode, which refills
// the other fields from the item. Item numbers shift when a level is edited, so a number kept from
// before the edit may name another item. Close a tree with kvtreeclose, then close the root list
// itself.
struct Item {
  uint32_t f0 = 0, f1 = 0, var = 0;
};

// Moves the list's own cursor to item n and copies the item out, so the caller holds no pointer
// into a page. Fails on a null list, on a list whose fixed part is not 8 bytes, and on a variable
// part under 4 bytes.
bool readitem(tItemList* l, uint32_t n, Item& it) {
  if (!l || l->width != 8 || listgoto(l, n) != 0) return false;
  uint32_t len;
  uint8_t* fx;
  uint8_t* v = listget(l, &len, &fx, 0);
  if (!v || len < 4) return false;
  it = {getu32(fx), getu32(fx + 4), getu32(v)};
  return true;
}

// Overwrites an existing item in place and never adds one, so the item numbers of the level stay
// as they are.
bool writeitem(tItemList* l, uint32_t n, const Item& it) {
  if (listgoto(l, n) != 0) return false;
  uint32_t len;
  uint8_t* fx;
  uint8_t* v = listget(l, &len, &fx, 1);
  if (!v || len < 4) return false;
  putu32(fx, it.f0);
  putu32(fx + 4, it.f1);
  putu32(v, it.var);
  return true;
}

// Position 0 puts the item first; position n puts it after item n, where it becomes n + 1 and
// later items move up by one.
bool insertafter(tItemList* l, uint32_t pos, const Item& it) {
  if (pos == 0) listbeforefirst(l);
  else if (listgoto(l, pos) != 0) return false;
  uint8_t fx[8], v[4];
  putu32(fx, it.f0);
  putu32(fx + 4, it.f1);
  putu32(v, it.var);
  return listinsert(l, v, 4, fx) == 0;
}

// The low half of the word is the kind and the high half the open state, so an open folder,
// 0x00010001, still gives 1. A companion holds 0 or 0xFFFFFFFF and gives 0 or -1, which matches
// neither kind.
int32_t kindof(uint32_t f0) { return int16_t(f0 & 0xFFFF); }
// Ids are compared as signed 16-bit values; the upper half of the word is ignored.
int32_t idof(uint32_t var) { return int16_t(var & 0xFFFF); }

// Level handles held in items are checked before use: they are arena
// addresses of item lists.
tItemList* levelat(uint32_t addr) {
  tItemList* l = rtcheck<tItemList>(addr);
  return l && l->kind == kKindItemList && l->width == 8 ? l : nullptr;
}
tKeyFile* keyfileat(uint32_t addr) {
  tKeyFile* k = rtcheck<tKeyFile>(addr);
  return k && k->kind == kKindKeyFile ? k : nullptr;
}

// A zero in the variable part of item 1 marks the root, since a child level keeps its parent's
// address there. An unreadable item 1 also counts as not root.
bool isroot(tItemList* l) {
  Item it;
  return readitem(l, 1, it) && it.var == 0;
}
// Entries start at item 4 on the root, behind its three own items, and at item 2 on a child level,
// behind the parent link.
uint32_t firstentry(tItemList* l) { return isroot(l) ? 4 : 2; }

// An id that names no record gives an empty string, the same as a missing keyed file.
std::string nameof(tKeyFile* kf, int32_t id) {
  uint32_t len;
  uint8_t* p = (kf && id > 0) ? keyfileget(kf, uint32_t(id), &len) : nullptr;
  return p ? std::string(reinterpret_cast<char*>(p), len) : std::string();
}

// Looks the name up without adding it. Record numbers start at 1, so 0 is free to mean not found,
// and an empty or null name is never found.
int32_t findid(tKeyFile* kf, const char* name) {
  uint32_t n = 0;
  if (!kf || !name || !*name) return 0;
  return keyfilefind(kf, name, int32_t(std::strlen(name)), 0, &n) ? int32_t(n) : 0;
}

// Adds the name, or returns the number it already has, so folders of the same name on different
// levels share one id.
int32_t putname(tKeyFile* kf, const char* name) {
  if (!kf || !name || !*name) return 0;
  return int32_t(keyfileput(kf, name, int32_t(std::strlen(name)), nullptr));
}

// Position after which a new entry goes: -1 sorted, else the given item,
// or after the last entry when outside the level's entries. Never between
// a folder and its companion, nor among the root's own items.
int32_t placeafter(tItemList* l, int32_t pos, int32_t id, int32_t kind, tKeyFile* f, tKeyFile* i) {
  if (pos == -1) return kvtreeinspos(l, id, kind, f, i);
  // On a root lo is 3, which puts the entry before all others. With a folder at 4 and its
  // companion at 5, position 4 becomes 5, 3 stays 3, and 0 is outside and gives the end.
  int32_t lo = int32_t(firstentry(l)) - 1;
  if (pos < lo || pos > int32_t(l->count)) return int32_t(l->count);
  Item it;
  if (pos > lo && readitem(l, uint32_t(pos), it) && kindof(it.f0) == kTreeFolder) ++pos;
  return pos;
}

// The entry of the kind and id in the level, 0 when none.
uint32_t findentry(tItemList* l, int32_t id, int32_t kind) {
  // Steps through companions too, which is harmless for the two entry kinds because a companion's
  // kind is neither.
  for (uint32_t n = firstentry(l); n <= l->count; ++n) {
    Item it;
    if (!readitem(l, n, it)) return 0;
    if (kindof(it.f0) == kind && idof(it.var) == id && it.var != 0) return n;
  }
  return 0;
}

// Makes the child level of the folder at pos of level l.
tItemList* makechild(tItemList* l, uint32_t pos, int32_t id) {
  tItemList* c = listcreate(sptr<tStore>(l->store), 8);
  if (!c) return nullptr;
  // The header keeps the folder's id beside the parent's address, and TreeUp needs both to find
  // the folder again. The companion must already exist at pos + 1, because it is overwritten and
  // not inserted.
  if (!insertafter(c, 0, Item{uint32_t(id), 0, rtaddr(l)}) ||
      !writeitem(l, pos + 1, Item{0xFFFFFFFFu, 0, rtaddr(c)})) {
    listclose(c);
    return nullptr;
  }
  return c;
}

}  // namespace

// The order of the three items is fixed: kvtreeindex reads the folder names from item 2 and the
// item names from item 3. Both keyed files are held by address, so they must stay open as long as
// the tree is used.
tItemList* kvtreeopen(tStore* st, tKeyFile* folders, tKeyFile* items) {
  if (!st || !folders || !items) return nullptr;
  tItemList* r = listcreate(st, 8);
  if (!r) return nullptr;
  if (!insertafter(r, 0, Item{0, 0, 0}) || !insertafter(r, 1, Item{0, 0, rtaddr(folders)}) ||
      !insertafter(r, 2, Item{0, 0, rtaddr(items)})) {
    listclose(r);
    return nullptr;
  }
  return r;
}

// Works on the root only; a child level has a parent address in item 1 and gives null.
tKeyFile* kvtreeindex(tItemList* root, int which) {
  Item it;
  if (!root || (which != 2 && which != 3) || !readitem(root, 1, it) || it.var != 0) return nullptr;
  return readitem(root, uint32_t(which), it) ? keyfileat(it.var) : nullptr;
}

// With "a/b/c" the component becomes "a" and the path "b/c"; the last component leaves the path
// empty. A component that does not fit is cut to cap - 1 bytes, but the whole of it is still
// removed from the path.
void kvpathsplit(char* path, char* component, size_t cap) {
  char* slash = std::strchr(path, '/');
  size_t n = slash ? size_t(slash - path) : std::strlen(path);
  size_t k = n < cap ? n : (cap ? cap - 1 : 0);
  if (cap) {
    std::memcpy(component, path, k);
    component[k] = 0;
  }
  // The two ranges overlap, hence memmove; the extra byte carries the terminating zero.
  if (slash) std::memmove(path, slash + 1, std::strlen(slash + 1) + 1);
  else path[0] = 0;
}

// Consumes path as it goes. On success outlevel and outpos give the level that holds the last
// folder and the folder's item number there, not the folder's own child level. An empty path
// returns 0 and leaves the outputs untouched, so callers set outpos to 0 first and test it as well
// as the result.
int kvtreedescend(tItemList* level, char* path, tKeyFile* folders, tItemList** outlevel, int32_t* outpos,
                  int32_t* outid) {
  tItemList* l = level;
  // Each component goes one level down; a path longer than the text is impossible.
  for (int guard = 0; guard < 4096 && path[0]; ++guard) {
    char comp[256];
    kvpathsplit(path, comp, sizeof comp);
    // A name absent from the keyed file is on no level, so the search can stop here. A leading '/'
    // gives an empty component and ends here too.
    int32_t id = findid(folders, comp);
    if (!id || !l) {
      *outlevel = nullptr;
      *outpos = 0;
      *outid = 0;
      return -1;
    }
    *outid = id;
    *outpos = 0;
    uint32_t n = findentry(l, id, kTreeFolder);
    if (n) {
      *outlevel = l;
      *outpos = int32_t(n);
    }
    // A trailing '/' leaves no text behind it, so "a/" resolves like "a".
    if (!path[0] || !n) return n ? 0 : -1;
    // More components follow: the companion right after the folder leads to the next level.
    Item comp2;
    if (!readitem(l, n + 1, comp2)) return -1;
    l = levelat(comp2.var);
    if (!l) {
      *outpos = 0;
      return -1;
    }
  }
  return 0;
}

int kvtreewalk(tItemList* level, const char* path, tKeyFile* folders, tItemList** outlevel, int32_t* outpos,
               int32_t* outid) {
  // The descent cuts its path apart, so it gets a copy; a null path counts as empty.
  std::string copy = path ? path : "";
  return kvtreedescend(level, copy.data(), folders, outlevel, outpos, outid);
}

// Returns the item number to insert after. Folders and items are sorted together by name without
// regard to case, and an equal name goes before the one already there.
int32_t kvtreeinspos(tItemList* level, int32_t id, int32_t kind, tKeyFile* folders, tKeyFile* items) {
  if (!level || !folders || !items) return -1;
  uint32_t start = firstentry(level);
  // An empty level gives the last of its own items: 3 on a root, 1 on a child level.
  if (level->count < start) return int32_t(start) - 1;
  auto upper = [](std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::string want = upper(nameof(kind == kTreeFolder ? folders : items, id));
  for (uint32_t n = start; n <= level->count;) {
    Item it;
    if (!readitem(level, n, it)) return -1;
    int32_t k = kindof(it.f0);
    std::string have = upper(nameof(k == kTreeFolder ? folders : items, idof(it.var)));
    // On a child level with "Alpha" at 2 and "Gamma" at 3, "beta" passes ALPHA and stops at GAMMA,
    // giving 2. The scan stops at the first name not below the wanted one, so a level filled at
    // explicit positions need not end up sorted.
    if (!(have < want)) return int32_t(n) - 1;
    // A folder takes two items, and its companion has no name to compare.
    n += k == kTreeFolder ? 2 : 1;
  }
  return int32_t(level->count);
}

int kvtreeaddfolder(tItemList* level, const char* path, int32_t id, int32_t position, int32_t,
                    tKeyFile* folders, tKeyFile* items) {
  if (!level || id <= 0) return -1;
  tItemList* ol;
  int32_t op = 0, oid;
  kvtreewalk(level, path, folders, &ol, &op, &oid);
  // The walk serves as the duplicate test: its failure is the normal case, and a position above 0
  // means the folder is already there.
  if (op > 0) return -1;
  int32_t at = placeafter(level, position, id, kTreeFolder, folders, items);
  if (at < 0) return -1;
  // The companion goes in empty right behind the folder, so that makechild has an item to write
  // the new level's address into.
  if (!insertafter(level, uint32_t(at), Item{uint32_t(kTreeFolder), 0, uint32_t(id)}) ||
      !insertafter(level, uint32_t(at) + 1, Item{0, 0, 0}))
    return -1;
  return makechild(level, uint32_t(at) + 1, id) ? 0 : -1;
}

// A name already known from another level keeps its id; only a folder of that name on the root
// itself makes the insertion fail.
int kvtreeputlevel1(tItemList* root, const char* name, int32_t position) {
  tKeyFile* f = kvtreeindex(root, 2);
  tKeyFile* i = kvtreeindex(root, 3);
  int32_t id = putname(f, name);
  if (!id) return -1;
  return kvtreeaddfolder(root, name, id, position, kTreeFolder, f, i);
}

int kvtreeputlevel2(tItemList* root, const char* name, int32_t position) {
  tKeyFile* f = kvtreeindex(root, 2);
  tKeyFile* i = kvtreeindex(root, 3);
  // The test must come before putname, which returns the old number for a known name and so would
  // hide the duplicate.
  if (!i || !name || !*name || findid(i, name)) return -1;  // item names are unique in the tree
  int32_t id = putname(i, name);
  if (!id) return -1;
  int32_t at = placeafter(root, position, id, kTreeItem, f, i);
  if (at < 0) return -1;
  return insertafter(root, uint32_t(at), Item{uint32_t(kTreeItem), 0, uint32_t(id)}) ? 0 : -1;
}

// The path must lead to an existing folder; folders missing on the way are not made.
int kvtreesetsection(tItemList* root, const char* path, const char* name, int32_t kind, int32_t position,
                     tKeyFile* folders, tKeyFile* items) {
  tItemList* ol = nullptr;
  int32_t op = 0, oid = 0;
  if (kvtreewalk(root, path, folders, &ol, &op, &oid) != 0 || op <= 0 || !ol) return -1;
  Item comp;
  if (!readitem(ol, uint32_t(op) + 1, comp)) return -1;
  // A nested folder starts without a child level, its companion holding 0, and gets one when the
  // first entry is put into it.
  tItemList* child = comp.var ? levelat(comp.var) : makechild(ol, uint32_t(op), oid);
  if (!child) return -1;
  // Anything other than the folder kind is stored as an item.
  int32_t k = kind == kTreeFolder ? kTreeFolder : kTreeItem;
  int32_t id = putname(k == kTreeFolder ? folders : items, name);
  // Only this child level is searched, and by kind as well, so a folder and an item with the same
  // number do not clash.
  if (!id || findentry(child, id, k)) return -1;
  int32_t at = placeafter(child, position, id, k, folders, items);
  if (at < 0 || !insertafter(child, uint32_t(at), Item{uint32_t(k), 0, uint32_t(id)})) return -1;
  if (k == kTreeFolder && !insertafter(child, uint32_t(at) + 1, Item{0, 0, 0})) return -1;
  return 0;
}

int kvtreeset(tItemList* root, const char* path, const char* name, int32_t kind, int32_t position) {
  if (!root) return -1;
  if (!path || !*path)
    return kind == kTreeFolder ? kvtreeputlevel1(root, name, position) : kvtreeputlevel2(root, name, position);
  return kvtreesetsection(root, path, name, kind, position, kvtreeindex(root, 2), kvtreeindex(root, 3));
}

// Closes all levels below this one but not the level itself, which stays with the caller.
int kvtreeclose(tItemList* level) {
  if (!level) return -1;
  // Every folder's subtree is closed, not only those before the first item.
  for (uint32_t n = firstentry(level); n <= level->count; ++n) {
    Item it;
    if (!readitem(level, n, it)) return -1;
    if (kindof(it.f0) != kTreeFolder) continue;
    Item comp;
    if (!readitem(level, n + 1, comp)) return -1;
    if (tItemList* c = comp.var ? levelat(comp.var) : nullptr) {
      // The subtree goes first, because the child's own items hold the addresses of the levels
      // under it.
      kvtreeclose(c);
      listclose(c);
      // Clearing the address keeps a later walk or a second close from following a closed level.
      comp.var = 0;
      writeitem(level, n + 1, comp);
    }
    // Passes over the companion; the loop's own step then reaches the next entry.
    ++n;
  }
  return 0;
}

// The path is relative to level, and its last component names the folder to remove with everything
// below it. The name stays in the keyed file, so ids held elsewhere keep their meaning.
int kvtreedelfolder(tItemList* level, tKeyFile* folders, const char* path) {
  tItemList* ol = nullptr;
  int32_t op = 0, oid;
  if (kvtreewalk(level, path, folders, &ol, &op, &oid) != 0 || op <= 0 || !ol) return -1;
  Item comp;
  if (!readitem(ol, uint32_t(op) + 1, comp)) return -1;
  if (tItemList* c = comp.var ? levelat(comp.var) : nullptr) {
    kvtreeclose(c);
    listclose(c);
  }
  // Both deletes use the same number: with the folder at 4 and its companion at 5, removing 4
  // moves the companion down to 4.
  if (listgoto(ol, uint32_t(op)) != 0 || listdelete(ol) != 0) return -1;
  if (listgoto(ol, uint32_t(op)) != 0 || listdelete(ol) != 0) return -1;
  return 0;
}

int kvtreedelentry(tItemList* level, const char* name, int32_t id, int32_t kind) {
  if (!level) return -1;
  tItemList* l = level;
  // The folder-names keyed file is on the root: climb to it.
  for (int guard = 0; guard < 4096 && !isroot(l); ++guard) {
    Item up;
    if (!readitem(l, 1, up) || !(l = levelat(up.var))) return -1;
  }
  // Folders are found by name and removed with their subtree; an item is one list entry, found by
  // its id.
  if (kind == kTreeFolder) return kvtreedelfolder(level, kvtreeindex(l, 2), name);
  uint32_t n = findentry(level, id, kind);
  if (!n || listgoto(level, n) != 0) return -1;
  return listdelete(level) == 0 ? 0 : -1;
}

// The path names the parent folder and must not be empty. The parent's child level stays even when
// its last entry goes.
int kvtreedeletepath(tItemList* root, const char* path, const char* name, int32_t id, int32_t kind) {
  tKeyFile* f = kvtreeindex(root, 2);
  tItemList* ol = nullptr;
  int32_t op = 0, oid;
  if (kvtreewalk(root, path, f, &ol, &op, &oid) != 0 || op <= 0 || !ol) return -1;
  Item comp;
  if (!readitem(ol, uint32_t(op) + 1, comp)) return -1;
  tItemList* child = comp.var ? levelat(comp.var) : nullptr;
  if (!child) return -1;
  if (kind == kTreeFolder) return kvtreedelfolder(child, f, name);
  uint32_t n = findentry(child, id, kind);
  if (!n || listgoto(child, n) != 0) return -1;
  return listdelete(child) == 0 ? 0 : -1;
}

int kvtreedelete(tItemList* root, const char* path, const char* name, int32_t kind) {
  int32_t k = kind == kTreeFolder ? kTreeFolder : kTreeItem;
  // An unknown name fails before the tree is searched. The lookup also picks the id space, since
  // folders and items are numbered separately.
  int32_t id = findid(kvtreeindex(root, k == kTreeFolder ? 2 : 3), name);
  if (!id) return -1;
  if (path && *path) return kvtreedeletepath(root, path, name, id, k);
  return kvtreedelentry(root, name, id, k);
}

// ---------------------------------------------------------------- tree cursor

namespace {

tTreeState* stateof(tTreeCursor* c) { return c ? sptr<tTreeState>(c->state) : nullptr; }

void copytext(char* dst, size_t cap, const std::string& s) {
  // Longer text is cut so that the zero fits. cap must be at least 1, because cap - 1 would wrap
  // at 0; callers with a size from outside test for that.
  size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

// Number of entries in a level, counting a folder and its companion once.
bool hasentries(tItemList* l) { return l && l->count >= firstentry(l); }

// Moves one entry within the current level and never changes level. From the position before the
// first entry, either direction lands on the first. At an end it returns -1 and the cursor stays.
int TreeStep(tTreeCursor* c, int dir) {
  tTreeState* s = stateof(c);
  tItemList* l = s ? sptr<tItemList>(s->level) : nullptr;
  if (!l || !hasentries(l)) return -1;
  int32_t start = int32_t(firstentry(l)), count = int32_t(l->count), n;
  if (s->item == 0) {
    n = start;
  } else if (dir > 0) {
    // With a folder at 4, its companion at 5 and an item at 6, forward from 4 gives 6; backward
    // from 6 meets the companion at 5 and goes on to 4.
    n = s->item + (s->kind == kTreeFolder ? 2 : 1);
    if (n > count) return -1;
  } else {
    if (s->item <= start) return -1;
    n = s->item - 1;
    Item it;
    if (!readitem(l, uint32_t(n), it)) return -1;
    int32_t k = kindof(it.f0);
    if (k != kTreeFolder && k != kTreeItem) --n;  // a companion
  }
  int32_t old = s->item;
  s->item = n;
  if (TreeLoadNode(c) != 0) {
    // Loading the old item again brings the node fields back in line with the restored number.
    s->item = old;
    TreeLoadNode(c);
    return -1;
  }
  return 0;
}

bool candescend(tTreeState* s, bool deep) {
  // An empty child level counts as nothing to enter. A closed folder is entered only by the deep
  // moves.
  return s->kind == kTreeFolder && s->child && hasentries(sptr<tItemList>(s->child)) && (deep || s->open);
}

// Runs to the last entry of the level, enters it if it can be entered, and repeats. The caller
// resets the cursor first, so the run starts at the root's first entry.
int TreeToEnd(tTreeCursor* c, bool deep) {
  tTreeState* s = stateof(c);
  for (int guard = 0; guard < 100000; ++guard) {
    while (TreeStep(c, 1) == 0) {
    }
    if (!candescend(s, deep)) return s->item ? 0 : -1;
    if (TreeDown(c) != 0) return -1;
  }
  return -1;
}

// Visits a folder before its contents: children first, then the next sibling, then the next
// sibling of the nearest ancestor that has one. With folder A holding x and followed by B, the
// order is A, x, B.
int TreeWalkNext(tTreeCursor* c, bool deep) {
  tTreeState* s = stateof(c);
  if (!s) return -1;
  if (s->item && candescend(s, deep)) return TreeDown(c);
  if (TreeStep(c, 1) == 0) return 0;
  for (int guard = 0; guard < 100000; ++guard) {
    // Parent 0 means the root level has run out. The cursor is placed by TreeLastDeep, and -1
    // reports the end.
    if (s->parent == 0) {
      TreeLastDeep(c);
      return -1;
    }
    if (TreeUp(c) != 0) return -1;
    if (TreeStep(c, 1) == 0) return 0;
  }
  return -1;
}

// The reverse order: the previous sibling's last reachable descendant, or the parent when there is
// no previous sibling. From B this gives x, then A.
int TreeWalkPrev(tTreeCursor* c, bool deep) {
  tTreeState* s = stateof(c);
  if (!s || s->item == 0) return -1;
  if (TreeStep(c, -1) != 0) return s->parent ? TreeUp(c) : -1;
  for (int guard = 0; guard < 100000 && candescend(s, deep); ++guard) {
    if (TreeDown(c) != 0) return -1;
    while (TreeStep(c, 1) == 0) {
    }
  }
  return 0;
}

}  // namespace

tTreeCursor* TreeCursorCreate(tItemList* root) {
  if (!root || !kvtreeindex(root, 2)) return nullptr;
  auto* c = static_cast<tTreeCursor*>(getmem(sizeof(tTreeCursor)));
  auto* s = c ? static_cast<tTreeState*>(getmem(sizeof(tTreeState))) : nullptr;
  // Titles live in a store of the cursor's own and not in the tree, so each cursor has its own
  // set. Each allocation runs only if the one before succeeded, so testing the last covers them
  // all.
  tStore* ts = s ? storecreate(nullptr, sharedlevel(), 0) : nullptr;
  tKeyFile* ft = ts ? keyfilecreate(ts, kKeyI32, 0, kTreeTitleWidth) : nullptr;
  tKeyFile* it = ft ? keyfilecreate(ts, kKeyI32, 0, kTreeTitleWidth) : nullptr;
  if (!it) {
    if (ft) keyfileclose(ft);
    if (ts) storeclose(ts);
    freemem(s);
    freemem(c);
    return nullptr;
  }
  c->root = rtaddr(root);
  c->ftitles = rtaddr(ft);
  c->ititles = rtaddr(it);
  c->inames = rtaddr(kvtreeindex(root, 3));
  c->fnames = rtaddr(kvtreeindex(root, 2));
  c->state = rtaddr(s);
  c->titles = rtaddr(ts);
  static const uint32_t order[12] = {kMoveReset, kMoveNext,    kMoveLastDeep, kMoveLast,
                                     kMovePrev,  kMoveDown,    kMoveGoto,     kMoveUp,
                                     kMoveNextDeep, kMoveNextOpen, kMovePrevDeep, kMovePrevOpen};
  // Each slot starts with the movement of its own number, for example slot 5 with kMovePrev, which
  // is 5.
  std::memcpy(c->slot, order, sizeof order);
  TreeReset(c);
  return c;
}

void TreeCursorFree(tTreeCursor** cp) {
  if (!cp || !*cp) return;
  tTreeCursor* c = *cp;
  // The titles go with the cursor.
  keyfileclose(sptr<tKeyFile>(c->ftitles));
  keyfileclose(sptr<tKeyFile>(c->ititles));
  // The store goes after its two keyed files, whose closing still works on it.
  storeclose(sptr<tStore>(c->titles));
  freemem(sptr<void>(c->state));
  freemem(c);
  *cp = nullptr;
}

int TreeMoveSlot(tTreeCursor* c, uint32_t slot) {
  if (!c || slot < 1 || slot > 12) return -1;
  switch (c->slot[slot - 1]) {
    case kMoveReset: return TreeReset(c);
    case kMoveNext: return TreeNext(c);
    case kMoveLastDeep: return TreeLastDeep(c);
    case kMoveLast: return TreeLast(c);
    case kMovePrev: return TreePrev(c);
    case kMoveDown: return TreeDown(c);
    case kMoveUp: return TreeUp(c);
    case kMoveNextDeep: return TreeNextDeep(c);
    case kMoveNextOpen: return TreeNextOpen(c);
    case kMovePrevDeep: return TreePrevDeep(c);
    case kMovePrevOpen: return TreePrevOpen(c);
    default: return -1;
  }
}

// Puts the cursor before the root's first entry, with no current node: item and kind are 0.
int TreeReset(tTreeCursor* c) {
  tTreeState* s = stateof(c);
  if (!s) return -1;
  std::memset(s, 0, sizeof *s);
  s->level = c->root;
  return 0;
}

int TreeNext(tTreeCursor* c) { return TreeStep(c, 1); }
int TreePrev(tTreeCursor* c) { return TreeStep(c, -1); }

int TreeDown(tTreeCursor* c) {
  tTreeState* s = stateof(c);
  if (!s || s->kind != kTreeFolder || !s->child || !hasentries(sptr<tItemList>(s->child))) return -1;
  // The whole state is saved, because the level changes before it is known whether the first child
  // loads.
  tTreeState keep = *s;
  s->level = s->child;
  s->item = 0;
  s->depth = keep.depth + 1;
  if (TreeStep(c, 1) != 0) {
    *s = keep;
    return -1;
  }
  return 0;
}

int TreeUp(tTreeCursor* c) {
  tTreeState* s = stateof(c);
  if (!s) return -1;
  tItemList* l = sptr<tItemList>(s->level);
  Item head;
  if (!l || isroot(l) || !readitem(l, 1, head)) {
    // On the root there is nothing above: the move fails and also puts the cursor back before the
    // first entry.
    TreeReset(c);
    return -1;
  }
  tItemList* p = levelat(head.var);
  // The header gives the folder's id, not its item number, which may have shifted since the level
  // was made; so the parent is searched.
  int32_t pos = p ? TreeFindPos(p, int32_t(head.f0), kTreeFolder) : 0;
  if (pos <= 0) return -1;
  tTreeState keep = *s;
  s->level = rtaddr(p);
  s->item = pos;
  s->depth = keep.depth - 1;
  if (TreeLoadNode(c) != 0) {
    *s = keep;
    return -1;
  }
  return 0;
}

int TreeLast(tTreeCursor* c) {
  if (TreeReset(c) != 0) return -1;
  return TreeToEnd(c, false);
}

int TreeLastDeep(tTreeCursor* c) {
  if (TreeReset(c) != 0) return -1;
  return TreeToEnd(c, true);
}

int TreeNextOpen(tTreeCursor* c) { return TreeWalkNext(c, false); }
int TreeNextDeep(tTreeCursor* c) { return TreeWalkNext(c, true); }
int TreePrevOpen(tTreeCursor* c) { return TreeWalkPrev(c, false); }
int TreePrevDeep(tTreeCursor* c) { return TreeWalkPrev(c, true); }

int32_t TreeFindPos(tItemList* level, int32_t id, int32_t kind) {
  if (!level) return -1;
  return int32_t(findentry(level, id, kind));
}

// The level must belong to this cursor's tree. Nothing changes when the entry is not found or does
// not load.
int TreeGoto(tTreeCursor* c, int32_t id, tItemList* level, int32_t kind) {
  tTreeState* s = stateof(c);
  int32_t pos = TreeFindPos(level, id, kind);
  if (!s || pos <= 0) return -1;
  tTreeState keep = *s;
  s->level = rtaddr(level);
  s->item = pos;
  int32_t depth = 0;
  // Depth is counted by climbing to the root, which has depth 0; a child level of a root folder
  // gives 1.
  for (tItemList* l = level; l && !isroot(l) && depth < 4096; ++depth) {
    Item head;
    l = readitem(l, 1, head) ? levelat(head.var) : nullptr;
  }
  s->depth = depth;
  if (TreeLoadNode(c) != 0) {
    *s = keep;
    return -1;
  }
  return 0;
}

// Fills the state from the item at level and item. Failures return before anything is written, so
// callers need only restore what they changed themselves.
int TreeLoadNode(tTreeCursor* c) {
  tTreeState* s = stateof(c);
  tItemList* l = s ? sptr<tItemList>(s->level) : nullptr;
  Item it;
  if (!l || s->item <= 0 || !readitem(l, uint32_t(s->item), it)) return -1;
  int32_t k = kindof(it.f0);
  if (k != kTreeFolder && k != kTreeItem) return -1;
  s->id = int16_t(idof(it.var));
  s->kind = k;
  s->open = int32_t(it.f0 >> 16);
  s->child = 0;
  if (k == kTreeFolder) {
    Item comp;
    // The child address is kept only if it still checks as a level; otherwise the folder looks
    // childless.
    if (readitem(l, uint32_t(s->item) + 1, comp) && comp.var) s->child = levelat(comp.var) ? comp.var : 0;
  }
  Item head;
  s->parent = isroot(l) ? 0 : (readitem(l, 1, head) ? head.var : 0);
  s->folderpos = 0;
  // The results are ignored on purpose of loading: a node without a name or title still loads,
  // with empty text.
  TreeReadLabel(c, s);
  TreeReadTitle(c);
  return 0;
}

int TreeReadLabel(tTreeCursor* c, tTreeState* s) {
  if (!c || !s) return -1;
  tKeyFile* kf = sptr<tKeyFile>(s->kind == kTreeFolder ? c->fnames : c->inames);
  std::string n = nameof(kf, s->id);
  copytext(s->name, sizeof s->name, n);
  return n.empty() ? -1 : 0;
}

int TreeReadTitle(tTreeCursor* c) {
  tTreeState* s = stateof(c);
  if (!s) return -1;
  tKeyFile* kf = sptr<tKeyFile>(s->kind == kTreeFolder ? c->ftitles : c->ititles);
  uint8_t key[4];
  putu32(key, uint32_t(int32_t(s->id)));
  // For number keys the length argument must be the type code itself, here kKeyI32, and not the
  // byte count 4; idxkeysize rejects anything else.
  const uint8_t* d = keyfilefind(kf, key, kKeyI32, 0);
  // A title that fills all 255 bytes has no zero at its end, so the length is bounded. The
  // cursor's copy then holds its first 254 bytes.
  std::string t = d ? std::string(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), kTreeTitleWidth)) : "";
  copytext(s->title, sizeof s->title, t);
  return 0;
}

// Titles are keyed by id alone, so folders that share a name on different levels share the title
// too.
int TreeRename(tTreeCursor* c, const char* title) {
  tTreeState* s = stateof(c);
  if (!s || !title || s->kind == 0 || std::strlen(title) > kTreeTitleWidth) return -1;
  tKeyFile* kf = sptr<tKeyFile>(s->kind == kTreeFolder ? c->ftitles : c->ititles);
  uint8_t key[4], data[kTreeTitleWidth] = {};
  putu32(key, uint32_t(int32_t(s->id)));
  std::memcpy(data, title, std::strlen(title));
  uint32_t n = keyfileput(kf, key, kKeyI32, data);
  // keyfileput leaves the data of an existing key unchanged, so the title is written through the
  // record in either case. The full width is copied, and the zero padding clears the rest of a
  // longer old title.
  uint8_t* d = n ? keyfiledata(kf, n, 1) : nullptr;
  if (!d) return -1;
  std::memcpy(d, data, kTreeTitleWidth);
  return TreeReadTitle(c);
}

int TreeSetOpen(tTreeCursor* c, int32_t open) {
  tTreeState* s = stateof(c);
  tItemList* l = s ? sptr<tItemList>(s->level) : nullptr;
  Item it;
  if (!l || s->item <= 0 || !readitem(l, uint32_t(s->item), it)) return -1;
  // Only the high half changes; opening a folder turns 0x00000001 into 0x00010001. The flag is
  // stored in the tree, so other cursors see it when they load the node.
  it.f0 = (it.f0 & 0xFFFF) | (uint32_t(open & 0xFFFF) << 16);
  if (!writeitem(l, uint32_t(s->item), it)) return -1;
  s->open = open;
  return 0;
}

int TreeGetNode(tTreeCursor* c, char* name, size_t namesize, int32_t* kind, char* title, size_t titlesize,
                int32_t* id) {
  tTreeState* s = stateof(c);
  if (!s || !name || namesize == 0) return -1;
  // No name means no current node or an id without a record; name is emptied and the other outputs
  // are left as they were.
  if (!s->name[0]) {
    name[0] = 0;
    return -1;
  }
  copytext(name, namesize, s->name);
  if (title && titlesize) copytext(title, titlesize, s->title);
  if (kind) *kind = s->kind;
  if (id) *id = s->id;
  return 0;
}

int TreeGetTitle(tTreeCursor* c, char* buf, size_t size) {
  tTreeState* s = stateof(c);
  if (!s || !buf || size == 0) return -1;
  // A node without a title gives an empty string and still returns 0.
  copytext(buf, size, s->title);
  return 0;
}

int TreeGetId(tTreeCursor* c, int32_t* id) {
  tTreeState* s = stateof(c);
  if (!s || !id) return -1;
  *id = s->id;
  return 0;
}

int TreeAddNode(tItemList** root, const char* path, const char* name, int32_t kind) {
  if (!root || !*root) return -1;
  // Position -1 asks for the place by name order.
  return kvtreeset(*root, path, name, kind, -1);
}

// The entry to remove is chosen by path and name from the root, not by where the cursor stands.
int TreeRemove(tTreeCursor* c, const char* path, const char* name, int32_t kind) {
  if (!c) return -1;
  TreePrevOpen(c);
  if (kvtreedelete(sptr<tItemList>(c->root), path, name, kind) != 0) {
    TreeNextOpen(c);
    return -1;
  }
  return 0;
}

}  // namespace vendrika
