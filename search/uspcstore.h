// The containers a user specification and a query parse keep their data in:
// keyed tables (text keys, records numbered in insertion order, a fixed
// value part), text item lists, one-level group trees over two keyed tables,
// and record tables of fixed-size records in the run-time arena.
//
// Each container is named by a 32-bit word, an arena address: for keyed
// tables and item lists the address of the store's own tKeyFile or
// tItemList, so a program can hand the word to the data-store services;
// for the others a token of its own. Every container belongs to a store
// handle; closing it closes whatever the store still holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

struct tStore;
struct tKeyFile;

// A keyed file with text keys (at least one byte) on a store.
class KeyTable {
 public:
  // On a memory store of its own.
  explicit KeyTable(uint32_t width);
  // On a store of the caller's (which outlives it).
  KeyTable(tStore* st, uint32_t width);
  ~KeyTable();
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  bool ok() const { return kf_ != nullptr; }
  tKeyFile* keyfile() const { return kf_; }
  uint32_t width() const { return width_; }
  uint32_t count() const;

  // Adds a key as record count + 1 (value zeroed) and answers its record
  // number; an existing key answers its record number and changes nothing.
  // 0 for an empty key, a key too long for the store, or a full store.
  uint32_t put(std::string_view key);
  // Record number of a key, 0 when absent.
  uint32_t find(std::string_view key) const;
  // Key of record n (1-based); none when there is no record n.
  std::optional<std::string> key(uint32_t n) const;
  // Value part of record n (width bytes, writable), nullptr when absent.
  // Valid until the next access to the store.
  char* value(uint32_t n);
  // The value part as a NUL-terminated text.
  std::string valuetext(uint32_t n) const;
  // Stores text cut to width - 1 characters, NUL-padded.
  void setvalue(uint32_t n, std::string_view text);

 private:
  uint32_t width_;
  tStore* own_ = nullptr;
  tKeyFile* kf_ = nullptr;
};

struct tItemList;

// An item list of texts (no fixed data part) on a store.
class ItemList {
 public:
  explicit ItemList(tStore* st);
  ~ItemList();
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  bool ok() const { return list_ != nullptr; }
  tItemList* itemlist() const { return list_; }
  uint32_t size() const;
  // Appends a text; false when the store cannot take it.
  bool push_back(std::string_view text);
  // Item i (0-based); empty when there is none.
  std::string at(uint32_t i) const;
  std::vector<std::string> all() const;

 private:
  tItemList* list_ = nullptr;
};

// A group tree of the store, one level deep: folders named by keys of the
// names table holding items named by keys of the members table. The store
// keeps both levels sorted by name.
class GroupTree {
 public:
  GroupTree(tStore* st, uint32_t names, uint32_t members);
  ~GroupTree();
  GroupTree(const GroupTree&) = delete;
  GroupTree& operator=(const GroupTree&) = delete;

  bool ok() const { return root_ != nullptr; }
  tItemList* root() const { return root_; }
  uint32_t names = 0;    // KeyTable handles
  uint32_t members = 0;

  // Adds the group when it is new and, when a member is given, the member
  // to it (and to the members table when absent). false on failure.
  bool add(const std::string& group, const std::string* member = nullptr);
  struct Group {
    std::string name;
    std::vector<std::string> members;
  };
  std::vector<Group> list() const;

 private:
  tItemList* root_ = nullptr;
};

struct tRecTable;

// A record table of the store: records of a fixed size numbered from 1.
// Records are copied in and out whole, since a page of the store may move
// out of the cache at the next access.
class RecTable {
 public:
  RecTable(tStore* st, uint32_t size);
  ~RecTable();
  RecTable(const RecTable&) = delete;
  RecTable& operator=(const RecTable&) = delete;

  bool ok() const { return table_ != nullptr; }
  tRecTable* table() const { return table_; }
  uint32_t size() const { return size_; }
  uint32_t count() const;
  // Copies record n out; false when there is no record n.
  bool read(uint32_t n, char* out) const;
  // Writes record n, making (zeroed) records up to n; false when it cannot.
  bool write(uint32_t n, const char* in);
  // Record n in place (made up to n when create is set), or nullptr. Valid
  // only until the next access to the store: read or write it at once.
  char* get(uint32_t n, bool create);

 private:
  uint32_t size_;
  tRecTable* table_ = nullptr;
};

enum SpecKind : int { SPEC_STORE = 1, SPEC_KEYS, SPEC_LIST, SPEC_TREE, SPEC_RECS };

// Creates a memory store; its handle, 0 when it cannot be made.
uint32_t uspcstorecreate();
// The store behind a store handle.
tStore* uspcstoreof(uint32_t store);
// Closes a store and every container still in it; false for a bad handle.
bool uspcstoreclose(uint32_t store);

// Containers made on a store; 0 when the store handle is bad.
uint32_t speckeyscreate(uint32_t store, uint32_t width);
uint32_t speclistcreate(uint32_t store);
uint32_t spectreecreate(uint32_t store, uint32_t names, uint32_t members);
uint32_t specrecscreate(uint32_t store, uint32_t recsize);
// Closes one container; false for a bad handle.
bool specclose(uint32_t h);

// The container behind a handle, nullptr when it is not one of that kind.
KeyTable* speckeys(uint32_t h);
ItemList* speclist(uint32_t h);
GroupTree* spectree(uint32_t h);
RecTable* specrecs(uint32_t h);
int speckind(uint32_t h);
// Number of open containers and stores (for leak checks in tests).
uint32_t specopencount();

}  // namespace vendrika
