/*
 * Wraps key files, lists, trees and record tables in C++ objects and hands them out as 32-bit
 * handles, normally the arena address of the wrapped object. The map in objs() owns them: a create
 * function builds the object, registers it and notes it as a child of its store, and the lookups
 * give null for a handle that is unknown or of another kind. Closing a store drops its children
 * first, because their destructors still work on it. Key, record and list positions count from 1
 * in the underlying calls, with 0 for none.
 */
#include "search/uspcstore.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <variant>

#include "runtime/arena.h"
#include "runtime/handles.h"
#include "store/grouptree.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

// This form makes a private store and closes it in the destructor. If either creation fails, kf_
// stays null and the methods act as on an empty table.
KeyTable::KeyTable(uint32_t width) : width_(width) {
  own_ = storecreate(nullptr, sharedlevel(), 0);
  if (own_) kf_ = keyfilecreate(own_, 1, 0, width);
}

// The store is borrowed here and must outlive the table.
KeyTable::KeyTable(tStore* st, uint32_t width) : width_(width) {
  if (st) kf_ = keyfilecreate(st, 1, 0, width);
}

KeyTable::~KeyTable() {
  // The key file lives in the store, so it is closed first.
  if (kf_) keyfileclose(kf_);
  if (own_) storeclose(own_);
}

uint32_t KeyTable::count() const { return kf_ ? keyfilecount(kf_) : 0; }

// Returns the key's number, or 0 on failure or for an empty key. No value is passed; setvalue
// fills it in afterwards.
uint32_t KeyTable::put(std::string_view key) {
  if (!kf_ || key.empty()) return 0;
  return keyfileput(kf_, key.data(), int32_t(key.size()), nullptr);
}

uint32_t KeyTable::find(std::string_view key) const {
  if (!kf_ || key.empty()) return 0;
  uint32_t n = 0;
  if (!keyfilefind(kf_, key.data(), int32_t(key.size()), 0, &n)) return 0;
  return n;
}

std::optional<std::string> KeyTable::key(uint32_t n) const {
  if (!kf_ || n == 0 || n > count()) return std::nullopt;
  uint32_t len = 0;
  const uint8_t* k = keyfileget(kf_, n, &len);
  if (!k) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(k), len);
}

char* KeyTable::value(uint32_t n) {
  if (!kf_ || n == 0 || n > count() || width_ == 0) return nullptr;
  return reinterpret_cast<char*>(keyfiledata(kf_, n, 1));
}

std::string KeyTable::valuetext(uint32_t n) const {
  if (!kf_ || n == 0 || n > count() || width_ == 0) return {};
  const char* v = reinterpret_cast<const char*>(keyfiledata(kf_, n, 0));
  if (!v) return {};
  // The length is bounded by the width, so a value that fills its field without a terminator is
  // not read past its end.
  return std::string(v, strnlen(v, width_));
}

void KeyTable::setvalue(uint32_t n, std::string_view text) {
  char* v = value(n);
  if (!v) return;
  // The whole field is cleared so that nothing of a longer old value remains. One byte is kept for
  // the terminator: at width 8, "12345678" is stored as "1234567". Width 0 never gets here, since
  // value() gives null for it.
  std::memset(v, 0, width_);
  std::memcpy(v, text.data(), std::min<size_t>(text.size(), width_ - 1));
}

// The table handles are kept and looked up again on each add, so add fails once either table has
// been closed.
GroupTree::GroupTree(tStore* st, uint32_t n, uint32_t m) : names(n), members(m) {
  KeyTable* nt = speckeys(n);
  KeyTable* mt = speckeys(m);
  if (st && nt && mt) root_ = kvtreeopen(st, nt->keyfile(), mt->keyfile());
}

GroupTree::~GroupTree() {
  if (!root_) return;
  // The root is still needed by listclose, so these two calls must keep this order.
  kvtreeclose(root_);
  listclose(root_);
}

// Creates the group if needed, then adds the member if one is given; a null member adds the group
// alone. Adding what is already there counts as success.
bool GroupTree::add(const std::string& group, const std::string* member) {
  KeyTable* nt = speckeys(names);
  KeyTable* mt = speckeys(members);
  // A '/' would read as a path of the tree.
  if (!root_ || !nt || !mt || group.empty() || group.find('/') != std::string::npos) return false;
  // The name must be in the table first, because a new folder is made with its record number.
  uint32_t rec = nt->put(group);
  if (!rec) return false;
  tItemList* level = nullptr;
  int32_t pos = 0, id = 0;
  bool known = kvtreewalk(root_, group.c_str(), nt->keyfile(), &level, &pos, &id) == 0 && pos > 0;
  if (!known && kvtreeaddfolder(root_, group.c_str(), int32_t(rec), -1, kTreeFolder, nt->keyfile(), mt->keyfile()) != 0)
    return false;
  if (!member) return true;
  if (member->empty() || !mt->put(*member)) return false;
  if (kvtreeset(root_, group.c_str(), member->c_str(), kTreeItem, -1) == 0) return true;
  // kvtreeset also ends up here for a repeated member, so the tree is searched before the add is
  // called a failure.
  for (const Group& g : list())  // already a member of the group
    if (g.name == group && std::find(g.members.begin(), g.members.end(), *member) != g.members.end()) return true;
  return false;
}

// The walk meets a folder before its items, so each item goes to the folder last seen; an item
// with no folder before it is left out.
std::vector<GroupTree::Group> GroupTree::list() const {
  std::vector<Group> out;
  tTreeCursor* c = root_ ? TreeCursorCreate(root_) : nullptr;
  if (!c) return out;
  TreeReset(c);
  char name[kTreeTextMax + 1];
  while (TreeNextDeep(c) == 0) {
    int32_t kind = 0;
    if (TreeGetNode(c, name, sizeof name, &kind, nullptr, 0, nullptr) != 0) continue;
    if (kind == kTreeFolder) out.push_back(Group{name, {}});
    else if (kind == kTreeItem && !out.empty()) out.back().members.push_back(name);
  }
  TreeCursorFree(&c);
  return out;
}

RecTable::RecTable(tStore* st, uint32_t size) : size_(size) {
  if (st && size > 0) table_ = rectabnew(st, size);
}

RecTable::~RecTable() {
  if (table_) rectabclose(table_);
}

uint32_t RecTable::count() const { return table_ ? table_->count : 0; }

// Copies a whole record, so out needs room for the size given at construction.
bool RecTable::read(uint32_t n, char* out) const {
  if (!table_ || n == 0 || n > table_->count) return false;
  const void* p = rectabget(table_, n);
  if (!p) return false;
  std::memcpy(out, p, size_);
  return true;
}

// With create, n may lie past the count; without it such a number gives null.
char* RecTable::get(uint32_t n, bool create) {
  if (!table_ || n == 0 || (!create && n > table_->count)) return nullptr;
  // Handed out writable, so fetched for writing (a record never written is
  // then made, not the shared zero page).
  return static_cast<char*>(rectabput(table_, n));
}

// Takes numbers past the current count too, unlike read.
bool RecTable::write(uint32_t n, const char* in) {
  if (!table_ || n == 0) return false;
  void* p = rectabput(table_, n);
  if (!p) return false;
  std::memcpy(p, in, size_);
  return true;
}

ItemList::ItemList(tStore* st) {
  if (st) list_ = listcreate(st, 0);
}

ItemList::~ItemList() {
  if (list_) listclose(list_);
}

uint32_t ItemList::size() const { return list_ ? list_->count : 0; }

// Inserting goes by the list's current position, so it is first moved to the last item; an empty
// list has none to go to and starts before the first.
bool ItemList::push_back(std::string_view text) {
  if (!list_) return false;
  if (list_->count == 0) listbeforefirst(list_);
  else if (listgoto(list_, list_->count) != 0) return false;
  return listinsert(list_, text.data(), uint32_t(text.size()), nullptr) == 0;
}

// Counts from 0, so at(0) goes to list position 1. It moves the list's position although it is
// const, and a bad index gives the same empty text as an empty item.
std::string ItemList::at(uint32_t i) const {
  if (!list_ || i >= list_->count || listgoto(list_, i + 1) != 0) return {};
  uint32_t len = 0;
  uint8_t* fixed = nullptr;
  const uint8_t* p = listget(list_, &len, &fixed, 0);
  return p ? std::string(reinterpret_cast<const char*>(p), len) : std::string();
}

std::vector<std::string> ItemList::all() const {
  std::vector<std::string> v;
  for (uint32_t i = 0; i < size(); ++i) v.push_back(at(i));
  return v;
}

namespace {

// The store pointer is raw: erasing this entry does not close the store, which uspcstoreclose does
// itself.
struct StoreObj {
  tStore* store = nullptr;
  std::vector<uint32_t> children;
};

// Held through unique_ptr in the map, so the pointers that speckeys and the other lookups give
// into v stay good when the map grows.
struct Obj {
  int kind = 0;
  uint32_t store = 0;
  uint32_t token = 0;  // arena word standing for an object without an address of its own
  std::variant<std::monostate, StoreObj, KeyTable, ItemList, GroupTree, std::unique_ptr<RecTable>> v;
  ~Obj() { freemem(rtptr<void>(token)); }
};

// Never destroyed: what is still open at exit is not closed behind the
// store's back while the process ends.
std::unordered_map<uint32_t, std::unique_ptr<Obj>>& objs() {
  static auto* t = new std::unordered_map<uint32_t, std::unique_ptr<Obj>>();
  return *t;
}

Obj* obj(uint32_t h) {
  auto it = objs().find(h);
  return it == objs().end() ? nullptr : it->second.get();
}

// Registers an object under its word: addr, or a fresh token when 0.
uint32_t enrol(std::unique_ptr<Obj> o, uint32_t addr) {
  if (!addr) {
    void* t = getmem(4);
    if (!t) return 0;
    o->token = addr = rtaddr(t);
  }
  objs().emplace(addr, std::move(o));
  return addr;
}

// On refusal the object is destroyed with o, which closes what it wraps, so the create functions
// need no cleanup of their own.
uint32_t addchild(uint32_t store, std::unique_ptr<Obj> o, uint32_t addr) {
  Obj* s = obj(store);
  if (!s || s->kind != SPEC_STORE) return 0;
  o->store = store;
  uint32_t h = enrol(std::move(o), addr);
  if (h) std::get<StoreObj>(s->v).children.push_back(h);
  return h;
}

// Erasing the entry runs the wrapper's destructor, which closes the underlying object.
bool drop(uint32_t h) { return objs().erase(h) != 0; }

}  // namespace

uint32_t uspcstorecreate() {
  tStore* st = storecreate(nullptr, sharedlevel(), 0);
  if (!st) return 0;
  auto o = std::make_unique<Obj>();
  o->kind = SPEC_STORE;
  o->v = StoreObj{st, {}};
  return enrol(std::move(o), rtaddr(st));
}

tStore* uspcstoreof(uint32_t store) {
  Obj* s = obj(store);
  return s && s->kind == SPEC_STORE ? std::get<StoreObj>(s->v).store : nullptr;
}

// The child list and store pointer are copied out first because drop(store) destroys the entry
// holding them. The store itself goes last. An unknown or already closed handle gives false.
bool uspcstoreclose(uint32_t store) {
  Obj* s = obj(store);
  if (!s || s->kind != SPEC_STORE) return false;
  std::vector<uint32_t> kids = std::get<StoreObj>(s->v).children;
  tStore* st = std::get<StoreObj>(s->v).store;
  for (uint32_t h : kids) drop(h);
  drop(store);
  if (st) storeclose(st);
  return true;
}

uint32_t speckeyscreate(uint32_t store, uint32_t width) {
  tStore* st = uspcstoreof(store);
  if (!st) return 0;
  auto o = std::make_unique<Obj>();
  o->kind = SPEC_KEYS;
  KeyTable& t = o->v.emplace<KeyTable>(st, width);
  if (!t.ok()) return 0;
  // The address is read before o is moved away.
  uint32_t addr = rtaddr(t.keyfile());
  return addchild(store, std::move(o), addr);
}

uint32_t speclistcreate(uint32_t store) {
  tStore* st = uspcstoreof(store);
  if (!st) return 0;
  auto o = std::make_unique<Obj>();
  o->kind = SPEC_LIST;
  ItemList& l = o->v.emplace<ItemList>(st);
  if (!l.ok()) return 0;
  uint32_t addr = rtaddr(l.itemlist());
  return addchild(store, std::move(o), addr);
}

uint32_t spectreecreate(uint32_t store, uint32_t names, uint32_t members) {
  tStore* st = uspcstoreof(store);
  // Both tables must already be open, which fixes the order of creation for callers.
  if (!st || !speckeys(names) || !speckeys(members)) return 0;
  auto o = std::make_unique<Obj>();
  o->kind = SPEC_TREE;
  GroupTree& t = o->v.emplace<GroupTree>(st, names, members);
  if (!t.ok()) return 0;
  uint32_t addr = rtaddr(t.root());
  return addchild(store, std::move(o), addr);
}

uint32_t specrecscreate(uint32_t store, uint32_t recsize) {
  tStore* st = uspcstoreof(store);
  if (!st) return 0;
  auto r = std::make_unique<RecTable>(st, recsize);
  if (!r->ok()) return 0;
  uint32_t addr = rtaddr(r->table());
  auto o = std::make_unique<Obj>();
  o->kind = SPEC_RECS;
  o->v = std::move(r);
  return addchild(store, std::move(o), addr);
}

// Closes any kind of handle, a store with all its children included.
bool specclose(uint32_t h) {
  Obj* o = obj(h);
  if (!o) return false;
  if (o->kind == SPEC_STORE) return uspcstoreclose(h);
  if (Obj* s = obj(o->store)) {
    auto& kids = std::get<StoreObj>(s->v).children;
    // The handle leaves the parent's list before the drop. Left there, it could later match a new
    // object at the same address, and closing the store would drop that one.
    kids.erase(std::remove(kids.begin(), kids.end(), h), kids.end());
  }
  return drop(h);
}

// The pointer is borrowed and good only until the handle or its store is closed; the same holds
// for the three lookups below.
KeyTable* speckeys(uint32_t h) {
  Obj* o = obj(h);
  return o && o->kind == SPEC_KEYS ? &std::get<KeyTable>(o->v) : nullptr;
}
ItemList* speclist(uint32_t h) {
  Obj* o = obj(h);
  return o && o->kind == SPEC_LIST ? &std::get<ItemList>(o->v) : nullptr;
}
GroupTree* spectree(uint32_t h) {
  Obj* o = obj(h);
  return o && o->kind == SPEC_TREE ? &std::get<GroupTree>(o->v) : nullptr;
}
RecTable* specrecs(uint32_t h) {
  Obj* o = obj(h);
  return o && o->kind == SPEC_RECS ? std::get<std::unique_ptr<RecTable>>(o->v).get() : nullptr;
}
// Gives 0 for an unknown handle, so callers can test a kind without a separate check.
int speckind(uint32_t h) {
  Obj* o = obj(h);
  return o ? o->kind : 0;
}
// Stores count as well as the objects made in them.
uint32_t specopencount() { return uint32_t(objs().size()); }

}  // namespace vendrika
