/*
 * Builds, loads, saves and frees a user specification: an arena block whose first word names a
 * store and whose other words name the lists, tables and trees made in it. Loading walks kSections
 * in order, seeks each header in the text file and hands the lines below it to the reader for that
 * kind; saving uses the same table to write text sections back. The set of live block addresses
 * decides which handles are accepted. A block is registered before its fields are filled, because
 * a failed creation is undone through UserSpecDestroy.
 */
#include "search/uspc.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "runtime/arena.h"
#include "search/engine.h"
#include "search/searchlog.h"
#include "search/uspcstore.h"

namespace vendrika {
namespace {

// Set only by a successful load and reset when that specification is destroyed, so it does not
// keep a freed address.
UserSpec gcurrent = 0;

// An address enters in UserSpecCreate and leaves in UserSpecDestroy. Membership alone makes a
// handle valid, so the check never has to read the block.
std::set<uint32_t>& livespecs() {
  static std::set<uint32_t> s;
  return s;
}

uint32_t* block(UserSpec s) { return UserSpecValid(s) ? rtptr<uint32_t>(s) : nullptr; }

enum SectionKind { SEC_LIST, SEC_KEYS, SEC_GROUP, SEC_ENGINE };

// The names and members fields serve reading only; writing a group section needs just the tree.
struct Section {
  const char* header;
  SectionKind kind;
  int field;    // list, keyed table or tree
  int names;    // group sections: the group-name table
  int members;  // group sections: the member table
};

// The loader's order; the engine file is read right after the query strings.
const Section kSections[] = {
    {"[User Query Strings]", SEC_LIST, US_UserQueryStrings, 0, 0},
    {nullptr, SEC_ENGINE, 0, 0, 0},
    {"[Engine List]", SEC_KEYS, US_EngineList, 0, 0},
    {"[Engine Groups]", SEC_GROUP, US_EngineGroups, US_EngineGroupNames, US_EngineList},
    {"[Filter Domain List]", SEC_KEYS, US_FilterDomainList, 0, 0},
    {"[Filter Domain Group List]", SEC_GROUP, US_FilterGroups, US_FilterGroupNames, US_FilterDomainList},
    {"[Weighted Terms]", SEC_KEYS, US_WeightedTerms, 0, 0},
    {"[Exclude List]", SEC_KEYS, US_ExcludeList, 0, 0},
    {"[Exclude Words Group]", SEC_GROUP, US_ExcludeGroups, US_ExcludeGroupNames, US_ExcludeList},
    {"[Weight Values]", SEC_KEYS, US_WeightValues, 0, 0},
    {"[Limit Values]", SEC_KEYS, US_LimitValues, 0, 0},
    {"[Filter Values]", SEC_KEYS, US_FilterValues, 0, 0},
    {"[Network Values]", SEC_KEYS, US_NetworkValues, 0, 0},
    {"[Network Strings]", SEC_KEYS, US_NetworkStrings, 0, 0},
    {"[Application Values]", SEC_KEYS, US_ApplicationValues, 0, 0},
    {"[Application Strings]", SEC_KEYS, US_ApplicationStrings, 0, 0},
    {"[Relevance Feedback Document Numbers]", SEC_KEYS, US_FeedbackDocNumbers, 0, 0},
};

}  // namespace

// Derived from kSections, so it follows the loader's order; the engine entry has a null header and
// is left out.
const std::vector<std::string>& UserSpecSectionHeaders() {
  static const std::vector<std::string> headers = [] {
    std::vector<std::string> h;
    for (const Section& s : kSections)
      if (s.header) h.push_back(s.header);
    return h;
  }();
  return headers;
}

namespace {

// Wide enough for the byte and memory thresholds (up to 1073741824); at 8
// their values would be cut to 7 digits on load.
constexpr uint32_t kAppValuesWidth = 16;

// Called before chomp, while the line still has its line break, so only the first three characters
// are compared. Any line that begins with END closes a section.
bool isend(const std::string& line) { return line.compare(0, 3, "END") == 0; }

// Gives 0 at END or at the end of the file, and -1 for an unknown list, a blank line or a failed
// append.
int readlist(LineFile& f, uint32_t list) {
  ItemList* l = speclist(list);
  if (!l) return -1;
  std::string line;
  while (f.read(line)) {
    if (line[0] == '\n') return -1;
    if (isend(line)) return 0;
    // Only the text before the first bar is kept: "cats|3" is stored as "cats", and a line without
    // a bar is stored whole.
    std::string t = chomp(line);
    if (!l->push_back(t.substr(0, t.find('|')))) return -1;
  }
  return 0;
}

bool writeall(std::FILE* f, const std::string& s) { return std::fwrite(s.data(), 1, s.size(), f) == s.size(); }

// Empty items are skipped because readlist fails on a blank line. The loader pads the list with
// empty items, so they do occur here.
bool writelist(std::FILE* f, uint32_t list) {
  ItemList* l = speclist(list);
  if (!l) return false;
  for (const auto& it : l->all())
    if (!it.empty() && !writeall(f, it + "\n")) return false;
  return writeall(f, "END\n\n");
}

// Keys go out in number order, starting at 1. A table of width 0 writes the bare key; others write
// "key|value", with the bar even when the value is empty.
bool writekeys(std::FILE* f, uint32_t table) {
  KeyTable* t = speckeys(table);
  if (!t) return false;
  for (uint32_t n = 1; n <= t->count(); ++n) {
    std::string s = t->key(n).value_or(std::string());
    if (t->width() > 0) {
      s += '|';
      s += t->valuetext(n);
    }
    s += '\n';
    if (!writeall(f, s)) return false;
  }
  return writeall(f, "END\n\n");
}

// A group is "name=", its members one to a line, and END; one more END closes the section.
// ReadGroupSection relies on both levels of END.
bool writegroups(std::FILE* f, uint32_t tree) {
  GroupTree* g = spectree(tree);
  if (!g) return false;
  for (const auto& grp : g->list()) {
    if (!writeall(f, grp.name + "=\n")) return false;
    for (const std::string& m : grp.members)
      if (!writeall(f, m + "\n")) return false;
    if (!writeall(f, "END\n")) return false;
  }
  return writeall(f, "END\n\n");
}

}  // namespace

int32_t SpecAtoi(const char* p) {
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  // Unsigned arithmetic makes overflow wrap instead of being undefined: "-12" gives 0 - 12 modulo
  // 2^32, which converts back to -12, and "4294967297" reads as 1.
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + uint32_t(*p++ - '0');
  return int32_t(neg ? 0u - v : v);
}

bool UserSpecValid(UserSpec spec) { return spec != 0 && livespecs().count(spec) != 0; }

uint32_t UserSpecField(UserSpec spec, int field) {
  uint32_t* b = block(spec);
  return b && field >= 0 && field < US_FieldCount ? b[field] : 0;
}

// Failure comes in two forms. Refused at the first check, the block and store are left to the
// caller; after registration, UserSpecDestroy has released both. The block must therefore come
// from getmem, and it must be zeroed, since each nonzero word is taken for a handle to close.
int UserSpecCreate(uint32_t blockaddr, uint32_t store) {
  uint32_t* b = rtcheck<uint32_t>(blockaddr, US_FieldCount * 4);
  if (!b || !store || speckind(store) != SPEC_STORE) return -1;
  livespecs().insert(blockaddr);
  b[US_Store] = store;
  auto keys = [&](int f, uint32_t w) { return (b[f] = speckeyscreate(store, w)) != 0; };
  // The chain stops at the first failure and leaves the later words 0. Each tree comes after its
  // name and member tables, because spectreecreate refuses handles that are not live tables.
  bool ok = (b[US_UserQueryStrings] = speclistcreate(store)) != 0 && keys(US_QueryStrings, 8) &&
            (b[US_EngineRecords] = specrecscreate(store, engrec::kSize)) != 0 && keys(US_EngineList, 8) &&
            keys(US_EngineNames, 0) && keys(US_EngineGroupNames, 0) &&
            (b[US_EngineGroups] = spectreecreate(store, b[US_EngineGroupNames], b[US_EngineList])) != 0 &&
            keys(US_FilterDomainList, 8) && keys(US_FilterGroupNames, 0) &&
            (b[US_FilterGroups] = spectreecreate(store, b[US_FilterGroupNames], b[US_FilterDomainList])) != 0 &&
            keys(US_ExcludeList, 8) && keys(US_ExcludeGroupNames, 0) &&
            (b[US_ExcludeGroups] = spectreecreate(store, b[US_ExcludeGroupNames], b[US_ExcludeList])) != 0 &&
            keys(US_WeightedTerms, 8) && keys(US_WeightValues, 8) && keys(US_LimitValues, 8) &&
            keys(US_FilterValues, 256) && keys(US_NetworkValues, 8) && keys(US_ApplicationValues, kAppValuesWidth) &&
            keys(US_NetworkStrings, 256) && keys(US_ApplicationStrings, 256) && keys(US_FeedbackDocNumbers, 0);
  if (!ok) {
    UserSpecDestroy(blockaddr);
    return -1;
  }
  return 0;
}

UserSpec UserSpecNew(uint32_t store) {
  void* p = getmem(US_FieldCount * 4);
  if (!p) {
    uspcstoreclose(store);
    return 0;
  }
  uint32_t a = rtaddr(p);
  // After a late failure the block and store are already gone, so only a block that never became
  // valid is released here.
  if (UserSpecCreate(a, store) != 0) {
    if (!UserSpecValid(a)) {  // refused before it took the block
      uspcstoreclose(store);
      freemem(p);
    }
    return 0;
  }
  return a;
}

int UserSpecDestroy(UserSpec spec) {
  uint32_t* b = block(spec);
  if (!b) return -1;
  // Runs while the record table is still open, as the loop below closes it.
  if (b[US_EngineRecords]) EngineTableClear(b[US_EngineRecords]);
  // Starts at 1 because word 0 is the store, which the other objects live in and which is closed
  // after them.
  for (int f = 1; f < US_FieldCount; ++f)
    if (b[f]) {
      specclose(b[f]);
      b[f] = 0;
    }
  uspcstoreclose(b[US_Store]);
  b[US_Store] = 0;
  livespecs().erase(spec);
  if (gcurrent == spec) gcurrent = 0;
  freemem(b);
  return 0;
}

UserSpec CurrentUserSpec() { return gcurrent; }

// Rewinding each time lets sections stand in any order in the file. On success the next read gives
// the first line below the header, where the section readers begin.
bool FindSection(LineFile& f, const char* header) {
  f.rewind();
  std::string line;
  while (f.read(line))
    if (line.find(header) != std::string::npos) return true;
  return false;
}

int ReadKeyedSection(LineFile& f, uint32_t table) {
  KeyTable* t = speckeys(table);
  if (!t) return -1;
  std::string line;
  while (f.read(line)) {
    if (line[0] == '\n') return -1;
    if (isend(line)) return 0;
    std::string s = chomp(line);
    size_t bar = s.find('|');
    uint32_t n = t->put(s.substr(0, bar));
    if (n == 0) return -1;
    // Only the first bar splits, so "a|b|c" is key "a" with value "b|c". Without a bar the value
    // is empty, and setvalue cuts one that is too long for the table.
    t->setvalue(n, bar == std::string::npos ? std::string() : s.substr(bar + 1));
  }
  return 0;
}

int ReadGroupSection(LineFile& f, uint32_t names, uint32_t tree, uint32_t members) {
  KeyTable* nt = speckeys(names);
  // Both tables are only checked here; the tree reaches them through the handles it was created
  // with.
  KeyTable* mt = speckeys(members);
  GroupTree* g = spectree(tree);
  if (!nt || !mt || !g) return -1;
  std::string line;
  while (f.read(line)) {
    if (isend(line)) return 0;
    // A name line is the name followed by "="; one too short to hold both
    // is refused rather than cut into, and so is an empty name or member.
    std::string s = chomp(line);
    if (s.empty()) return -1;
    // The last character is dropped whatever it is: "News=" gives "News", and a lone "=" leaves an
    // empty name that add refuses.
    s.pop_back();
    if (!g->add(s)) return -1;
    while (f.read(line)) {
      // This END closes the group; one read by the outer loop closes the section.
      if (isend(line)) break;
      std::string m = chomp(line);
      if (!g->add(s, &m)) return -1;
    }
  }
  return 0;
}

// All or nothing: a missing header or a failed section destroys the whole specification and gives
// 0.
UserSpec LoadUserSpecifications(const char* path) {
  if (!path || !*path) {
    searchlog("Null user spec file name in LoadUserSpecifications");
    return 0;
  }
  LineFile spc;
  if (!spc.open(path)) {
    char buf[1200];
    std::snprintf(buf, sizeof buf, "rdotxtf failed opening %s user spec file name in LoadUserSpecifications", path);
    searchlog(buf);
    return 0;
  }
  // Both input files are opened before the store is made, so these early returns have nothing to
  // release. The engine names are relative to the working directory, and engine.une is preferred.
  LineFile eng;
  int plain = 1;
  if (!eng.open("engine.une")) {
    plain = 0;
    if (!eng.open("engine.dat")) {
      searchlog("rdotxtf failed opening engine.dat engine file name in LoadUserSpecifications");
      return 0;
    }
  }
  uint32_t store = uspcstorecreate();
  UserSpec spec = store ? UserSpecNew(store) : 0;
  if (!spec) {
    searchlog("UserSpecCreate failed in LoadUserSpecifications");
    return 0;
  }
  uint32_t* b = rtptr<uint32_t>(spec);
  for (const Section& s : kSections) {
    int rc;
    if (s.kind == SEC_ENGINE) {
      // The query list is padded to at least five items: two loaded queries get three empty ones,
      // and a longer list is left alone.
      ItemList* q = speclist(b[US_UserQueryStrings]);
      rc = 0;
      while (rc == 0 && q->size() < 5) rc = q->push_back("") ? 0 : -1;
      if (rc == 0) rc = LoadEngineFile(eng, b[US_EngineRecords], b[US_EngineNames], b[US_Store], plain);
    } else if (!FindSection(spc, s.header)) {
      rc = -1;
    } else if (s.kind == SEC_LIST) {
      rc = readlist(spc, b[s.field]);
    } else if (s.kind == SEC_KEYS) {
      rc = ReadKeyedSection(spc, b[s.field]);
    } else {
      rc = ReadGroupSection(spc, b[s.names], b[s.field], b[s.members]);
    }
    if (rc != 0) {
      UserSpecDestroy(spec);
      return 0;
    }
  }
  // The previous current specification is replaced, not destroyed; it stays live until someone
  // destroys it.
  gcurrent = spec;
  return spec;
}

int SaveUserSpecifications(const char* path, UserSpec spec) {
  uint32_t* b = block(spec);
  if (!b || !path || !*path) return -1;
  // Written beside the target and renamed over it, so a failed save never
  // leaves half a file in place of the old one.
  std::string tmp = std::string(path) + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "w+");
  if (!f) return -1;
  // The query strings are written here by name because kSections has no entry for them.
  bool ok = writeall(f, "[User Query Strings]\n") && writelist(f, b[US_UserQueryStrings]) &&
            writeall(f, "[Query Strings]\n") && writekeys(f, b[US_QueryStrings]);
  for (const Section& s : kSections) {
    if (!ok) break;
    // The list section has been written above, and the engine entry has no text in this file.
    if (s.kind == SEC_LIST || s.kind == SEC_ENGINE) continue;
    ok = writeall(f, std::string(s.header) + "\n") &&
         (s.kind == SEC_KEYS ? writekeys(f, b[s.field]) : writegroups(f, b[s.field]));
  }
  // fclose stands first so that the file is closed even after a failed write; buffered data may
  // also fail only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path) != 0) {
    std::remove(tmp.c_str());
    return -1;
  }
  return 0;
}

// The name is pasted into both the function and the field, so VK_GETTER(Store) defines
// UserSpecGetStore, which reads US_Store.
#define VK_GETTER(name) \
  uint32_t UserSpecGet##name(UserSpec s) { return UserSpecField(s, US_##name); }
VK_GETTER(Store)
VK_GETTER(UserQueryStrings)
VK_GETTER(EngineGroupNames)
VK_GETTER(EngineGroups)
VK_GETTER(EngineNames)
VK_GETTER(EngineRecords)
VK_GETTER(EngineList)
VK_GETTER(FilterGroupNames)
VK_GETTER(FilterGroups)
VK_GETTER(FilterDomainList)
VK_GETTER(FilterValues)
VK_GETTER(ExcludeList)
VK_GETTER(ExcludeGroupNames)
VK_GETTER(ExcludeGroups)
VK_GETTER(WeightedTerms)
VK_GETTER(WeightValues)
VK_GETTER(LimitValues)
VK_GETTER(NetworkValues)
VK_GETTER(NetworkStrings)
VK_GETTER(ApplicationValues)
VK_GETTER(ApplicationStrings)
VK_GETTER(FeedbackDocNumbers)
#undef VK_GETTER

int32_t GetSpecIntValue(uint32_t table, const char* key) {
  KeyTable* t = speckeys(table);
  // A bad table or null key gives -1 and an absent key 0; a stored value may be either number too.
  if (!t || !key) return -1;
  uint32_t n = t->find(key);
  if (n == 0) return 0;
  return SpecAtoi(t->valuetext(n).c_str());
}

// A result equal to size means the value was cut. With size 4, "abc" fits and gives 3, while
// "abcd" leaves "abc" in the buffer and gives 4.
int32_t GetSpecStringValue(uint32_t table, const char* key, char* buffer, int32_t size) {
  KeyTable* t = speckeys(table);
  if (!t || !key || !buffer || size < 1) return -1;
  uint32_t n = t->find(key);
  if (n == 0) return -1;
  std::string v = t->valuetext(n);
  if (v.size() <= size_t(size - 1)) {
    std::memcpy(buffer, v.c_str(), v.size() + 1);
    return int32_t(v.size());
  }
  std::memcpy(buffer, v.data(), size_t(size - 1));
  buffer[size - 1] = 0;
  return size;
}

int32_t SetSpecStringValue(uint32_t table, const char* key, const char* text) {
  KeyTable* t = speckeys(table);
  if (!t || !key || !text) return -1;
  uint32_t n = t->find(key);
  // Changes existing keys only. Width is tested first because width - 2 is unsigned and would
  // wrap; a table of width 8 takes at most 6 characters.
  if (n == 0 || t->width() < 2 || std::strlen(text) > t->width() - 2) return -1;
  t->setvalue(n, text);
  return 0;
}

// The digits obey the same limit: at width 8, 123456 is stored and 1234567 is refused with -1.
int32_t SetSpecIntValue(uint32_t table, const char* key, int32_t value) {
  return SetSpecStringValue(table, key, std::to_string(value).c_str());
}

}  // namespace vendrika
