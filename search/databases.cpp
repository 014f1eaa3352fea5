/*
 * Names and copies the files of a search database, gives terms numbers through a key file, and
 * collects the links of a run with their counts. The collection is one state shared by the Link
 * functions: a key file holds the texts and counts, and a hash map in front of it catches repeats.
 * LinkCollectStart opens it, LinkDbAddUrl counts into it, LinkGet first brings the waiting counts
 * into the records, and LinkCollectStop drops everything. The error codes of the start are among
 * those LinkDbWriteError turns into text.
 */
#include "search/databases.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/arena.h"
#include "runtime/ossvc.h"
#include "runtime/rtfile.h"
#include "runtime/rtstring.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

// An empty result means failure: no name, a name longer than 4095 characters, or one pathmerge
// rejects. The name is copied because pathmerge changes its buffer in place.
std::string DbFileName(const char* name, const char* ext) {
  if (!name) return {};
  char buf[4096];
  size_t n = std::strlen(name);
  if (n >= sizeof buf) return {};
  std::memcpy(buf, name, n + 1);
  if (pathmerge(buf, sizeof buf, ext) < 0) return {};
  return buf;
}

namespace {
// Only a regular file counts; a folder of that name does not.
bool exists(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

int32_t SearchDbCopy(const char* a, const char* b) {
  if (!a || !b) return -1;
  std::string adba = DbFileName(a, "dba"), bdba = DbFileName(b, "dba");
  std::string aifs = DbFileName(a, "ifs"), bifs = DbFileName(b, "ifs");
  if (adba.empty() || bdba.empty() || aifs.empty() || bifs.empty()) return -1;
  // Both source files are looked for before either is copied, so a database with one missing does
  // not replace half of the target.
  if (!exists(adba) || !exists(aifs)) return -1;
  std::string au = strupper(adba.c_str());
  // Names that differ only in case count as the same database; nothing is copied and the call
  // succeeds.
  if (au == strupper(bdba.c_str())) return 0;
  if (!filecopy(adba.c_str(), bdba.c_str(), 1)) return -1;
  return filecopy(aifs.c_str(), bifs.c_str(), 1) ? 0 : -1;
}


// Term numbers start at 1, so 0 can stand for no index, an empty key or a failed put.
uint32_t StoreTermIndex::put(std::string_view key) {
  if (!kf_ || key.empty()) return 0;
  return keyfileput(kf_, key.data(), int32_t(key.size()), nullptr);
}

uint32_t StoreTermIndex::find(std::string_view key) const {
  uint32_t n = 0;
  if (!kf_ || key.empty() || !keyfilefind(kf_, key.data(), int32_t(key.size()), 0, &n)) return 0;
  return n;
}

// A number outside 1 to count gives an empty string without asking the key file.
std::string StoreTermIndex::key(uint32_t n) const {
  uint32_t len = 0;
  const uint8_t* k = kf_ && n >= 1 && n <= count() ? keyfileget(kf_, n, &len) : nullptr;
  return k ? std::string(reinterpret_cast<const char*>(k), len) : std::string();
}

uint32_t StoreTermIndex::count() const { return kf_ ? keyfilecount(kf_) : 0; }

namespace {

// Together with equal_to<> this lets the map be searched by a string_view, so a repeated link
// builds no string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct Links {
  tStore* store = nullptr;
  tKeyFile* urls = nullptr;
  // Limits the different links kept; repeats do not raise count.
  int32_t capacity = 0;
  int32_t count = 0;
  // The record of every link kept, so that a link seen again is counted
  // without a search of the keyed file: most links of a run come again.
  // Such counts wait here until the records are read.
  struct Seen {
    uint32_t rec = 0;
    uint32_t more = 0;  // occurrences not yet added to the record
  };
  std::unordered_map<std::string, Seen, TextHash, std::equal_to<>> seen;
  bool waiting = false;  // some link has occurrences waiting
};

Links& links() {
  static Links l;
  return l;
}

}  // namespace

int LinkCollectStart(int32_t capacity) {
  // A collection still open is dropped first, with all its counts.
  LinkCollectStop();
  Links& l = links();
  if (!(l.store = storecreate(nullptr, sharedlevel(), kStoreDirty))) return 1003;
  if (!(l.urls = keyfilecreate(l.store, 1, 0, 4))) {
    LinkCollectStop();
    return 1076;
  }
  l.capacity = std::max(capacity, 0);
  l.count = 0;
  return 0;
}

bool LinkCollecting() { return links().urls != nullptr; }

// A link in the map only raises its waiting number; one found in the key file alone has its record
// raised and joins the map; a new one is stored if there is room.
void LinkDbAddUrl(const char* text, int32_t limit) {
  Links& l = links();
  if (!l.urls || !text) return;
  // At most 254 characters, and never past a double quote.
  size_t n = 0, most = size_t(std::clamp<int32_t>(limit, 0, int32_t(dbfmt::kLinkTextMax)));
  while (n < most && text[n] && text[n] != '"') ++n;
  if (n == 0) return;
  // Points into the caller's text; the map gets its own copy when the link is kept.
  const std::string_view link(text, n);
  auto it = l.seen.find(link);
  if (it != l.seen.end()) {
    // A link met 5 times has 1 in its record and 4 waiting here until LinkGet adds them.
    ++it->second.more;
    l.waiting = true;
    return;
  }
  uint32_t rec = 0;
  if (uint8_t* c = keyfilefind(l.urls, text, int32_t(n), 1, &rec)) {
    putu32(c, getu32(c) + 1);
    if (rec) l.seen.emplace(std::string(link), Links::Seen{rec, 0});
    return;
  }
  // A full collection turns away only new links; known ones were counted above.
  if (l.count >= l.capacity) return;
  uint8_t one[4];
  putu32(one, 1);
  if ((rec = keyfileput(l.urls, text, int32_t(n), one)) != 0) {
    ++l.count;
    l.seen.emplace(std::string(link), Links::Seen{rec, 0});
  }
}

int32_t LinkCount() { return links().count; }

bool LinkGet(uint32_t n, std::string& text, uint32_t& count) {
  Links& l = links();
  // Done once for all links, so reading numbers 1, 2, 3 in turn walks the map only for the first,
  // unless a repeat comes in between.
  if (l.waiting && l.urls) {
    for (auto& [link, s] : l.seen) {
      if (!s.more) continue;
      if (uint8_t* c = keyfiledata(l.urls, s.rec, 1)) putu32(c, getu32(c) + s.more);
      // Without this the next round would add the same occurrences again.
      s.more = 0;
    }
    l.waiting = false;
  }
  uint32_t len = 0;
  const uint8_t* k = l.urls && n >= 1 && n <= keyfilecount(l.urls) ? keyfileget(l.urls, n, &len) : nullptr;
  if (!k) return false;
  text.assign(reinterpret_cast<const char*>(k), len);
  const uint8_t* c = keyfiledata(l.urls, n, 0);
  count = c ? getu32(c) : 0;
  return true;
}

void LinkCollectStop() {
  Links& l = links();
  // The key file goes before the store it lies in. The fresh Links then clears the map and both
  // numbers, so a second stop finds nothing to close.
  if (l.urls) keyfileclose(l.urls);
  if (l.store) storeclose(l.store);
  l = Links{};
}

// Returns the code it was given once the message is written, or 1071 if the file cannot be opened.
// Mode w+ replaces an earlier message.
int32_t LinkDbWriteError(int32_t code) {
  const char* msg;
  switch (code) {
    case 1002: msg = " raw stream open failed."; break;
    case 1003: msg = " Url Raw Stream create failed."; break;
    case 1070: msg = ".idb file not found or copy failed."; break;
    case 1072: msg = " UrlName array not found."; break;
    case 1073: msg = " UrlName array open failed."; break;
    case 1074: msg = " UrlCount array open failed."; break;
    case 1075: msg = " UrlCount array not found."; break;
    case 1076: msg = " Url Index create failed."; break;
    case 1077: msg = " UrlName set size open failed."; break;
    default: msg = " error default case - unknown error."; break;
  }
  std::FILE* f = std::fopen("VendrikaLink.err", "w+");
  if (!f) return 1071;
  std::fprintf(f, "VendrikaLink%s\n", msg);
  std::fclose(f);
  return code;
}

}  // namespace vendrika
