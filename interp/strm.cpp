/*
 * Gives dictionary chains, variables, item lists, slotted pages and bare counts one cursor
 * interface. A stream is an arena block of 32-bit words: a head with kind, sizes and positions,
 * then a tail laid out per kind. newstream registers it in live() under the current session, and
 * tOwnerScope switches back to that session for the length of a call. Variable text is loaded into
 * a line buffer, edited there and stored by commitline once it is marked. filenamecheck, strmopen
 * and strmclose open a definition file, list its catalogue as a directory stream and close it.
 */
#include "interp/strm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/areawords.h"
#include "interp/catalog.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/fileunit.h"
#include "runtime/format.h"
#include "store/databank.h"
#include "store/keyfile.h"

namespace vendrika {

namespace {

// Word offsets of the head.
constexpr int32_t W_KIND = 0, W_ARG = 1, W_DIMS = 2, W_SIZE = 3, W_POS = 13, W_WORK = 23, W_SLOTS = 35, W_TAIL = 47;

// Kind 1 tail.
constexpr int32_t V_TYPE = 47, V_WIDTH = 48, V_TYPE2 = 49, V_DIM = 50;  // 4 words per dimension
// V_LEN is -1 while no text is loaded, otherwise the length in the line buffer. V_FLAG is 1 when
// that text is to be written back; commitline resets both.
constexpr int32_t V_REF = 58, V_LEN = 59, V_FLAG = 60, V_BASE = 61, V_LINE = 62;  // line bytes from word 62
// The line buffer starts at byte 62 * 4 = 248, which leaves 384 bytes. kStrmLineMax characters and
// a NUL have to fit in them, so the two constants must change together.
constexpr int32_t kVarBytes = 632;
// Kinds 2 and 5: the name (u8 length, characters) from word 48; kind 5 keeps its list in word 47.
constexpr int32_t N_LIST = 47, N_NAME = 48;
// Kind 4: the page's arena address and its size in bytes.
constexpr int32_t P_PAGE = 47, P_BYTES = 48;
// Size of the stream block, not of the page it points to: the words up to P_BYTES (48) take 49 * 4
// = 196 bytes.
constexpr int32_t kPageBytes = 200;

// Every live stream and the session it was opened in. A stream reads the
// dictionary and data area of that session, whichever session is current
// when a window paints or a control edits through it.
struct tOwner {
  tWorkState* work;
  tSessionState* session;
};
// Keyed by arena address. strmvalid trusts nothing but this map, so a block has to leave it before
// or together with its release.
std::unordered_map<uint32_t, tOwner>& live() {
  static std::unordered_map<uint32_t, tOwner> s;
  return s;
}

// Makes the stream's own session current for the scope's length.
class tOwnerScope {
 public:
  explicit tOwnerScope(const tStream* s) : work_(curwork), session_(cursession) {
    // A null or unregistered stream leaves the current session as it is, so callers can open the
    // scope before they test the pointer.
    auto it = s ? live().find(rtaddr(s)) : live().end();
    if (it == live().end() || !it->second.work) return;
    curwork = it->second.work;
    if (it->second.session) cursession = it->second.session;
  }
  // Runs on every return path. It restores the pointers saved at entry and does not look at the
  // map again, so strmrelease may erase the stream's record inside the scope.
  ~tOwnerScope() {
    curwork = work_;
    cursession = session_;
  }
  // A copy would restore the saved pointers a second time, possibly after another scope has
  // switched them.
  tOwnerScope(const tOwnerScope&) = delete;
  tOwnerScope& operator=(const tOwnerScope&) = delete;

 private:
  tWorkState* work_;
  tSessionState* session_;
};

// Shared by strmlabel and strmdata: the next counted() call overwrites the text an earlier one
// returned, so a caller that keeps a label has to copy it.
uint8_t gtext[kStrmLineMax + 2];

// The length has to fit one byte, so longer text is cut to 255 characters. The NUL behind it is
// not part of the counted length.
const uint8_t* counted(const char* t, size_t n) {
  if (n > 255) n = 255;
  gtext[0] = uint8_t(n);
  std::memcpy(gtext + 1, t, n);
  gtext[n + 1] = 0;
  return gtext;
}
const uint8_t* counted(const std::string& t) { return counted(t.data(), t.size()); }

// Sets the parts of the head common to the kinds: one dimension, position 1 and the slots numbered
// 0 to 11. The caller fills in sizes and tail. The session current at this moment becomes the
// owner, so a stream must be opened while its own session is current.
tStream* newstream(int32_t kind, int32_t bytes) {
  auto* s = static_cast<tStream*>(getmem(size_t(bytes)));
  if (!s) return nullptr;
  s[W_KIND] = kind;
  s[W_DIMS] = 1;
  s[W_POS] = 1;
  for (int32_t i = 0; i < 12; ++i) s[W_SLOTS + i] = i;
  live()[rtaddr(s)] = tOwner{curwork, cursession};
  return s;
}

// ---------------------------------------------------------------- kind 0

int32_t chainfirst(int32_t cls) {
  // The head is an offset into the code area, and the word stored there is the first entry. An
  // offset the area does not hold reads as an empty chain.
  int32_t h = chainhead(cls);
  return workstate().codearea.holds(h) ? workstate().codearea.at(h) : 0;
}

// The first entry: a catalogue listing walks its definition's import chain.
int32_t streamfirst(tStream* s) { return s[W_WORK + 1] ? s[W_WORK + 1] : chainfirst(s[W_ARG]); }

// Label text of a dictionary entry, else its decoded name.
std::string entrytext(int32_t e) {
  // The label is a length word followed by characters packed four to a word, so 5 characters need
  // (5 + 3) / 4 = 2 words. A length outside 1 to 255, or text running past the area, falls back to
  // the coded name.
  int32_t lp = dictword(e + 2);
  if (lp > 0 && dictarea().holds(lp, 1)) {
    int32_t n = dictarea().at(lp);
    if (n > 0 && n <= 255 && dictarea().holds(lp + 1, (n + 3) / 4))
      return std::string(reinterpret_cast<const char*>(dictarea().word(lp + 1)), size_t(n));
  }
  char b[8] = {};
  int32_t n = codename(b, uint32_t(dictword(e - 1)));
  return std::string(b, size_t(n > 0 ? n : 0));
}

// ---------------------------------------------------------------- kind 1

char* linebytes(tStream* s) { return reinterpret_cast<char*>(s + V_LINE); }

// A positive type is a character field of that many bytes; the numeric types take one 4-byte word.
int32_t elembytes(tStream* s) { return s[V_TYPE] > 0 ? s[V_TYPE] : 4; }

// Adds (position - 1) * stride for the first two dimensions to the base. In a 2 by 3 table of
// one-word elements the strides are 3 and 1, so position (2, 3) is base + 3 + 2.
int32_t elemref(tStream* s) {
  int64_t ref = s[V_BASE];
  for (int32_t d = 0; d < s[W_DIMS] && d < 2; ++d) ref += int64_t(s[W_POS + d] - 1) * s[V_DIM + 4 * d + 3];
  return int32_t(ref);
}

// Reads the element at the current position through the shared transfer buffer, so the words must
// be used before another transfer. If a message is pending after the read, the text is empty.
std::string elemtext(tStream* s) {
  int32_t ref = elemref(s);
  int32_t bytes = elembytes(s);
  getwords(ref, bytes);
  if (msg()) return "";
  const int32_t* t = transferbuf();
  char buf[FMTNUMMAX];
  if (s[V_TYPE] > 0) {
    const char* c = reinterpret_cast<const char*>(t);
    // A full field has no NUL, so the scan is bounded by its width. Trailing blanks are padding
    // and are dropped.
    size_t n = strnlen(c, size_t(bytes));
    while (n > 0 && c[n - 1] == ' ') --n;
    return std::string(c, n);
  }
  if (s[V_TYPE] == -1) {
    std::snprintf(buf, sizeof buf, "%d", t[0]);
    return buf;
  }
  float f;
  // The word holds the bits of a float, so they are copied over, not converted as an integer would
  // be.
  std::memcpy(&f, t, 4);
  // Enough digits that the text reads back as the same value.
  std::snprintf(buf, sizeof buf, "%.7g", double(f));
  return buf;
}

// Counterpart of elemtext: converts the text to the element's type and stores it at the current
// position.
void putelem(tStream* s, const char* text, int32_t len) {
  int32_t bytes = elembytes(s);
  int32_t* t = transferbuf();
  // Clears whole words: a 6-byte field clears 8 bytes. A short text is thereby followed by NULs,
  // where elemtext stops, and nothing from an earlier transfer is stored.
  std::memset(t, 0, size_t((bytes + 3) / 4 * 4));
  if (s[V_TYPE] > 0) {
    std::memcpy(t, text, size_t(len < bytes ? len : bytes));
  } else {
    int st = 0;
    // Empty text stores zero.
    double v = len > 0 ? rdnumber(text, len, &st) : 0;
    if (s[V_TYPE] == -1) {
      // Values beyond the 32-bit range are held at its ends, as the conversion would otherwise be
      // undefined: 3000000000 becomes 2147483647.
      t[0] = int32_t(v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? -2147483647 - 1 : roundhalf(v));
    } else {
      float f = float(v);
      std::memcpy(t, &f, 4);
    }
  }
  // The target is worked out from the position at this moment, so a pending line has to be stored
  // before the cursor moves.
  putwords(elemref(s), bytes);
}

// Writes the buffer back only if it was marked; unmarked changes are dropped. Either way the
// buffer then counts as empty, and the next strmline or strmedit reads the element afresh.
void commitline(tStream* s) {
  if (s[V_FLAG] && s[V_LEN] >= 0) putelem(s, linebytes(s), s[V_LEN]);
  s[V_LEN] = -1;
  s[V_FLAG] = 0;
}

void loadtext(tStream* s) {
  std::string t = elemtext(s);
  if (t.size() > size_t(kStrmLineMax)) t.resize(size_t(kStrmLineMax));
  std::memcpy(linebytes(s), t.data(), t.size());
  linebytes(s)[t.size()] = 0;
  s[V_LEN] = int32_t(t.size());
}

// ---------------------------------------------------------------- kind 5

tItemList* itemlist(tStream* s) { return rtptr<tItemList>(uint32_t(s[N_LIST])); }

// An unnamed stream shows its size instead, such as (12).
const uint8_t* namelabel(tStream* s) {
  const uint8_t* n = reinterpret_cast<const uint8_t*>(s + N_NAME);
  if (n[0] > 0) return counted(reinterpret_cast<const char*>(n + 1), n[0]);
  return counted("(" + std::to_string(s[W_SIZE]) + ")");
}

void setname(tStream* s, const char* name, size_t n, size_t cap) {
  uint8_t* t = reinterpret_cast<uint8_t*>(s + N_NAME);
  if (n > cap) n = cap;
  t[0] = uint8_t(n);
  std::memcpy(t + 1, name, n);
}

// Accepts an item list or a key file, whose record list is used. The kind word is read after a
// 12-byte check, and the full size is checked only once the kind is known. Anything else gives
// null.
tItemList* sourcelist(uint32_t h) {
  const uint32_t* k = rtcheck<uint32_t>(h, 12);
  if (!k) return nullptr;
  if (k[0] == kKindItemList && rtcheck(h, sizeof(tItemList))) return rtptr<tItemList>(h);
  if (k[0] == kKindKeyFile && rtcheck(h, sizeof(tKeyFile))) {
    uint32_t r = rtptr<tKeyFile>(h)->records;
    const uint32_t* rk = rtcheck<uint32_t>(r, sizeof(tItemList));
    return rk && rk[0] == kKindItemList ? rtptr<tItemList>(r) : nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------- kind 4

// The page, when it still lies in the arena and reads as a slotted page.
uint8_t* streampage(tStream* s) {
  // The stream stores the page's address but does not own the page, which may go away or change
  // between calls. It is therefore checked again on each use.
  uint32_t a = uint32_t(s[P_PAGE]);
  uint32_t n = uint32_t(s[P_BYTES]);
  uint8_t* p = rtcheck<uint8_t>(a, n);
  return p && slotcheck(p, n) ? p : nullptr;
}

int32_t pagecount(tStream* s) {
  uint8_t* p = streampage(s);
  return p ? int32_t(getu16(p)) : 0;
}

// The current item of the page, or null before the first or past the last.
uint8_t* pageitem(tStream* s, uint32_t* len) {
  uint8_t* p = streampage(s);
  *len = 0;
  int32_t k = s[W_POS];
  if (!p || k < 1 || k > int32_t(getu16(p))) return nullptr;
  return slotget(p, k, len);
}

}  // namespace

bool strmvalid(uint32_t addr) { return addr != 0 && live().count(addr) != 0; }
tStream* strmget(uint32_t addr) { return strmvalid(addr) ? rtptr<tStream>(addr) : nullptr; }

// Walks the chain once to count it and to find the entry: a third entry out of five gives size 5
// and position 3. An entry not on the chain leaves the cursor on the first, and an empty chain
// gives null. The g counter ends the walk if the links form a loop.
tStream* strmdirlist(int32_t cls, int32_t entry) {
  int32_t count = 0, pos = 1, cur = 0;
  for (int32_t e = chainfirst(cls), g = dictarea().words; e > 0 && dictarea().holds(e) && g > 0; e = dictword(e), --g) {
    ++count;
    if (e == entry) {
      pos = count;
      cur = e;
    }
  }
  if (count == 0) return nullptr;
  tStream* s = newstream(kStrmDirectory, 192);
  if (!s) return nullptr;
  s[W_ARG] = cls;
  s[W_SIZE] = count;
  s[W_POS] = pos;
  s[W_WORK] = cur ? cur : chainfirst(cls);
  return s;
}

tStream* strmopenprog(int32_t entry) {
  // The variable, or the first it is based on, that has storage.
  int32_t e = entry, ref = 0;
  for (int32_t g = 0; e > 0 && g < 16; ++g) {
    // Word 3 is the storage reference and word 4 the variable this one is based on. A
    // self-reference ends the search, and the limit of 16 steps ends longer loops.
    ref = dictword(e + 3);
    if (ref != 0) break;
    e = dictword(e + 4) > 0 && dictword(e + 4) != e ? dictword(e + 4) : 0;
  }
  if (!dictarea().holds(entry, 7) || ref == 0) {
    setmsg(kMsgStrmNoStorage);
    return nullptr;
  }
  tStream* s = newstream(kStrmVariable, kVarBytes);
  if (!s) return nullptr;
  // Type and dimensions come from the variable asked for; only the storage reference may come from
  // one it is based on.
  int32_t type = dictword(entry + 5);
  int32_t kind = type > 0 ? dictword(type) : 0;
  // After this the kind is a character width, -1 for an integer, or 0 or -2, which elemtext and
  // putelem treat as a float.
  if (kind < -2) kind = -1;
  s[W_ARG] = entry;
  s[V_TYPE] = kind;
  s[V_WIDTH] = type > 0 && dictword(type + 1) > 0 ? dictword(type + 1) : 8;
  s[V_TYPE2] = type > 0 ? dictword(type + 2) : 0;
  int32_t dims = dictword(entry + 6);
  if (dims < 0) dims = 0;
  // The head has ten size and ten position words, hence the limit. A variable without dimensions
  // is handled as one dimension with a single element.
  s[W_DIMS] = dims < 1 ? 1 : dims > 10 ? 10 : dims;
  // Rounds a character width up to words: 8 characters take 2 words, 9 take 3.
  int32_t words = kind > 0 ? (kind - 1) / 4 + 1 : 1;
  int32_t sizes[2] = {1, 1};
  for (int32_t d = 0; d < dims && d < 10; ++d) {
    int32_t set = dictword(entry + 7 + d);
    // A negative set word is a plain size, so -5 means 5 elements; otherwise it is the offset of a
    // set entry whose word 1 holds the count.
    int32_t n = set < 0 ? -set : dictword(set + 1);
    if (n < 1) n = 1;
    s[W_SIZE + d] = n;
    s[W_POS + d] = 1;
    if (d < 2) {
      sizes[d] = n;
      s[V_DIM + 4 * d] = set;
      s[V_DIM + 4 * d + 1] = set > 0 ? dictword(set + 3) : 0;
      s[V_DIM + 4 * d + 2] = 1;
    }
  }
  if (dims == 0) s[W_SIZE] = 1;
  // The last dimension runs fastest.
  s[V_DIM + 3] = dims >= 2 ? words * sizes[1] : words;
  // With 2 by 3 elements of 8 characters, words is 2, so the first dimension has stride 2 * 3 = 6
  // and the second stride 2.
  s[V_DIM + 4 + 3] = words;
  s[V_BASE] = ref;
  s[V_REF] = ref;
  s[V_LEN] = -1;
  return s;
}

// Opens a stream that has a name and a count but no data behind it; strmline makes up lines such
// as (3) from the position.
tStream* strmnewmem(const uint8_t* name, int32_t count) {
  tStream* s = newstream(kStrmCounted, 216);
  if (!s) return nullptr;
  s[W_SIZE] = count < 0 ? 0 : count;
  if (name) setname(s, reinterpret_cast<const char*>(name + 1), name[0], 60);
  return s;
}

tStream* strmopenfile(tItemList* l, const char* name, int32_t namelen, int32_t lines) {
  if (!l) return nullptr;
  tStream* s = newstream(kStrmItems, 220);
  if (!s) return nullptr;
  // An empty list is given one empty item, so that there is a current item to show and edit.
  if (l->count == 0) listinsert(l, "", 0, nullptr);
  s[N_LIST] = int32_t(rtaddr(l));
  size_t n = name ? (namelen > 0 ? size_t(namelen) : std::strlen(name)) : 0;
  // The name starts at byte 192, so a length byte and 24 characters end at byte 217 of the 220.
  setname(s, name, n, 24);
  if (lines > 0) {
    s[W_ARG] = lines;
    listgoto(l, uint32_t(lines));
    // Size and position are taken from the list after the move, not from the requested line.
    s[W_SIZE] = int32_t(l->count);
    s[W_POS] = int32_t(l->position);
  } else {
    listrewind(l);
    s[W_SIZE] = int32_t(l->count);
    s[W_POS] = 1;
  }
  return s;
}

tStream* strmopenpage(uint8_t* page, int32_t item) {
  uint32_t a = page ? rtaddr(page) : 0;
  // The first 4 bytes are checked on their own because the page's size is read from them; only
  // then can the whole page be checked.
  if (!a || !rtcheck<uint8_t>(a, 4)) return nullptr;
  uint32_t bytes = getu16(page + 2);
  if (!rtcheck<uint8_t>(a, bytes) || !slotcheck(page, bytes)) return nullptr;
  tStream* s = newstream(kStrmPage, kPageBytes);
  if (!s) return nullptr;
  s[P_PAGE] = int32_t(a);
  s[P_BYTES] = int32_t(bytes);
  int32_t n = int32_t(getu16(page));
  s[W_SIZE] = n;
  // An item out of range falls back to the first one, or to 0 on an empty page.
  s[W_POS] = item >= 1 && item <= n ? item : n > 0 ? 1 : 0;
  return s;
}

tStream* strmopenstr(tStream* s, int32_t dim) {
  tOwnerScope owner(s);
  if (!s || s[W_KIND] != kStrmDirectory) return nullptr;
  int32_t e = s[W_WORK];
  // Only storage of the entry itself counts here. A variable that merely is based on another gets
  // a counted stream; strmreopenprog is the call that follows the base.
  if (dictword(e + 3) != 0 && s[W_ARG] != 1) return strmopenprog(e);
  int32_t n = s[W_ARG] == 1 ? dictword(e + 1) : s[W_SIZE + (dim > 0 && dim < 10 ? dim : 0)];
  std::string t = entrytext(e);
  const uint8_t* c = counted(t);
  uint8_t copy[258];
  std::memcpy(copy, c, size_t(c[0]) + 1);
  return strmnewmem(copy, n);
}

tStream* strmreopenprog(tStream* s) {
  tOwnerScope owner(s);
  if (!s || s[W_KIND] != kStrmDirectory) return nullptr;
  return strmopenprog(s[W_WORK]);
}

// A marked line is stored while the stream is still registered and its session current; only then
// is the block dropped and freed.
void strmrelease(tStream* s) {
  tOwnerScope owner(s);
  if (!s || !strmvalid(rtaddr(s))) return;
  if (s[W_KIND] == kStrmVariable) commitline(s);
  live().erase(rtaddr(s));
  freemem(s);
}

// Frees the streams opened under this work state. Unlike strmrelease it does not store marked
// lines. erase returns the next iterator, so the loop advances only past entries it keeps.
void strmdropowner(const tWorkState* work) {
  for (auto it = live().begin(); it != live().end();) {
    if (it->second.work != work) {
      ++it;
      continue;
    }
    freemem(rtptr<tStream>(it->first));
    it = live().erase(it);
  }
}

int32_t strmcount(tStream* s, int32_t* count) {
  tOwnerScope owner(s);
  if (!s || s[W_KIND] != kStrmVariable) return -1;
  if (count) *count = dictword(s[W_ARG] + 1);
  return 0;
}

// For a variable the result is the stream's own line buffer; for the other kinds it is one static
// string that the next call overwrites. length must not be null.
const char* strmline(tStream* s, int32_t* length) {
  tOwnerScope owner(s);
  static std::string t;
  t.clear();
  switch (s ? s[W_KIND] : -1) {
    case kStrmDirectory: t = entrytext(s[W_WORK]); break;
    case kStrmVariable:
      if (s[V_LEN] < 0) loadtext(s);
      *length = s[V_LEN] < 0 ? 0 : s[V_LEN];
      return linebytes(s);
    case kStrmCounted: t = "(" + std::to_string(s[W_POS]) + ")"; break;
    case kStrmPage: {
      uint32_t n = 0;
      const uint8_t* p = pageitem(s, &n);
      if (p) t.assign(reinterpret_cast<const char*>(p), n);
      break;
    }
    case kStrmItems: {
      uint32_t n = 0;
      // The item comes from the list's own cursor, not from W_POS, so streams opened on the same
      // list share their place in it.
      const uint8_t* p = listget(itemlist(s), &n, nullptr, 0);
      if (p) t.assign(reinterpret_cast<const char*>(p), n);
      break;
    }
    default: break;
  }
  *length = int32_t(t.size());
  return t.c_str();
}

// Returns 1 when the position does not exist and 0 on success. A dimension the stream does not
// have also gives 0, but nothing moves.
int32_t strmseek(tStream* s, int32_t dim, int32_t n) {
  tOwnerScope owner(s);
  if (!s) return 1;
  int32_t kind = s[W_KIND];
  if (kind != kStrmVariable && dim != 0) return 0;
  if (dim < 0 || dim >= s[W_DIMS] || dim >= 10) return 0;
  // The page may have gained or lost items through other calls, so its size is read again before
  // the range test.
  if (kind == kStrmPage) s[W_SIZE] = pagecount(s);
  if (n < 1 || n > s[W_SIZE + dim]) return 1;
  switch (kind) {
    case kStrmDirectory: {
      // Forward from the current entry, from the head when going back.
      int32_t pos = s[W_POS], e = s[W_WORK];
      // The chain links forward only. From 5 to 7 takes two links; from 5 to 3 restarts at the
      // first entry and also takes two.
      if (n < pos) {
        pos = 1;
        e = streamfirst(s);
      }
      for (int32_t g = dictarea().words; pos < n && e > 0 && g > 0; --g, ++pos) e = dictword(e);
      if (e <= 0) return 1;
      s[W_WORK] = e;
      break;
    }
    case kStrmVariable:
      // Must come before the position changes below, or a marked line would be stored in the
      // element being moved to.
      commitline(s);
      break;
    case kStrmItems: {
      tItemList* l = itemlist(s);
      if (n == 1 ? listrewind(l) != 0 : listgoto(l, uint32_t(n)) != 0) return 1;
      break;
    }
    default: break;
  }
  s[W_POS + dim] = n;
  return 0;
}

const uint8_t* strmlabel(tStream* s, int32_t dim) {
  tOwnerScope owner(s);
  if (!s) return counted("");
  switch (s[W_KIND]) {
    case kStrmDirectory: {
      if (dim != 0) return counted(" ");
      static const char* const names[] = {"none", "sets", "variables", "none", "functions", "procedures", "datafiles"};
      int32_t c = s[W_ARG];
      return counted(c >= 1 && c <= 6 ? names[c] : "none");
    }
    case kStrmVariable: {
      if (dim == 0) {
        char b[8] = {};
        int32_t n = codename(b, uint32_t(dictword(s[W_ARG] - 1)));
        return counted(b, size_t(n > 0 ? n : 0));
      }
      // Dimension 0 is the variable itself and 1 onwards are its sets. The stream keeps the first
      // two; dimension 3 is read from word 6 + 3 = 9 of the entry, the third word after the
      // dimension count.
      int32_t set = dim <= 2 ? s[V_DIM + 4 * (dim - 1)] : dictword(s[W_ARG] + 6 + dim);
      if (set < 0) return counted("(" + std::to_string(-set) + ")");
      char b[8] = {};
      int32_t n = codename(b, uint32_t(dictword(set - 1)));
      return counted(b, size_t(n > 0 ? n : 0));
    }
    case kStrmCounted:
    case kStrmItems: return namelabel(s);
    case kStrmPage: return counted("(" + std::to_string(pagecount(s)) + ")");
    default: return counted("");
  }
}

// Opens a gap of delta blanks at offset, or removes -delta characters there, and returns the
// address of that spot for the caller to write to. On a variable this changes only the line
// buffer: without strmmark the edit is lost at the next commitline.
char* strmedit(tStream* s, int32_t delta, int32_t offset) {
  tOwnerScope owner(s);
  if (!s) return nullptr;
  if (s[W_KIND] == kStrmVariable) {
    if (s[V_LEN] < 0) loadtext(s);
    char* b = linebytes(s);
    int32_t len = s[V_LEN];
    if (offset < 0) offset = 0;
    if (offset > len) offset = len;
    if (delta > 0) {
      // The line never grows past its buffer.
      if (delta > kStrmLineMax - len) delta = kStrmLineMax - len;
      std::memmove(b + offset + delta, b + offset, size_t(len - offset));
      std::memset(b + offset, ' ', size_t(delta));
      len += delta;
    } else if (delta < 0) {
      // Removal stops at the end of the text. Taking 3 characters at offset 2 from abcdef moves
      // the f down and leaves abf.
      int32_t k = -delta > len - offset ? len - offset : -delta;
      std::memmove(b + offset, b + offset + k, size_t(len - offset - k));
      len -= k;
    }
    b[len] = 0;
    s[V_LEN] = len;
    return b + offset;
  }
  if (s[W_KIND] == kStrmPage) {
    // In place on the page: a growth that does not fit answers none.
    uint32_t n = 0;
    if (!pageitem(s, &n)) return nullptr;
    // Here a bad offset is refused, whereas a variable's offset is brought into range.
    if (offset < 0 || uint32_t(offset) > n) return nullptr;
    // Taking 5 characters at offset 7 of a 10-character item is cut to the 3 that are there.
    if (delta < 0 && uint32_t(-delta) > n - uint32_t(offset)) delta = -int32_t(n - uint32_t(offset));
    return reinterpret_cast<char*>(slotshift(streampage(s), s[W_POS], uint32_t(offset), delta));
  }
  if (s[W_KIND] == kStrmItems) {
    tItemList* l = itemlist(s);
    uint32_t n = 0;
    if (!listget(l, &n, nullptr, 0)) return nullptr;
    if (offset < 0 || uint32_t(offset) > n) return nullptr;
    if (delta < 0 && uint32_t(-delta) > n - uint32_t(offset)) delta = -int32_t(n - uint32_t(offset));
    return reinterpret_cast<char*>(listresize(l, delta, uint32_t(offset)));
  }
  return nullptr;
}

// Answers the fixed data only if it is a single character wide; other widths and kinds give an
// empty text.
const uint8_t* strmdata(tStream* s) {
  if (s && s[W_KIND] == kStrmItems) {
    tItemList* l = itemlist(s);
    uint8_t* fixed = nullptr;
    uint32_t n = 0;
    if (l->width == 1 && listget(l, &n, &fixed, 0) && fixed) return counted(reinterpret_cast<const char*>(fixed), 1);
  }
  return counted("");
}

int32_t strminsert(tStream* s, const void* bytes, int32_t length, const void* data) {
  if (s && s[W_KIND] == kStrmPage && length >= 0) {
    uint8_t* page = streampage(s);
    // Position 0 is allowed and stands before the first item. The new item follows the current one
    // and becomes current itself, so repeated calls append in order.
    int32_t k = s[W_POS];
    if (!page || k < 0 || k > int32_t(getu16(page))) return 1;
    uint8_t* p = slotinsert(page, k, uint32_t(length));
    if (!p) return 1;
    if (length > 0) std::memcpy(p, bytes, size_t(length));
    s[W_POS] = k + 1;
    s[W_SIZE] = pagecount(s);
    return 0;
  }
  if (!s || s[W_KIND] != kStrmItems || length < 0) return 1;
  tItemList* l = itemlist(s);
  if (listinsert(l, bytes, uint32_t(length), data) != 0) return 1;
  s[W_SIZE] = int32_t(l->count);
  s[W_POS] = int32_t(l->position);
  return 0;
}

int32_t strmwidth(tStream* s) {
  tOwnerScope owner(s);
  if (!s) return 0;
  switch (s[W_KIND]) {
    case kStrmDirectory: {
      // Names shorter than 6 still give a column of 6.
      int32_t w = 6;
      for (int32_t e = streamfirst(s), g = dictarea().words; e > 0 && dictarea().holds(e) && g > 0; e = dictword(e), --g)
        w = std::max(w, int32_t(entrytext(e).size()));
      return w;
    }
    case kStrmVariable: return s[V_WIDTH];
    case kStrmPage: {
      uint8_t* p = streampage(s);
      uint32_t w = 0, n = 0;
      for (int32_t k = 1; p && k <= int32_t(getu16(p)); ++k)
        if (slotget(p, k, &n) && n > w) w = n;
      return int32_t(w);
    }
    case kStrmCounted: {
      const uint8_t* n = reinterpret_cast<const uint8_t*>(s + N_NAME);
      // Room for the name, the digits of the count and two parentheses: a 2-character name and a
      // count of 12 give 2 + 2 + 2 = 6.
      return n[0] + int32_t(std::to_string(s[W_SIZE]).size()) + 2;
    }
    case kStrmItems: {
      tItemList* l = itemlist(s);
      // Measuring moves the list's shared cursor, so its place is kept and restored; 0 means
      // before the first item.
      uint32_t keep = l->position, w = 0, n = 0;
      listrewind(l);
      for (uint32_t i = 0; i < l->count; ++i) {
        if (listget(l, &n, nullptr, 0) && n > w) w = n;
        listnext(l, 1);
      }
      if (keep) listgoto(l, keep);
      else listbeforefirst(l);
      return int32_t(w);
    }
    default: return 0;
  }
}

// Puts the cursor ahead of the first item so that the next strminsert adds at the front.
void strmbeforefirst(tStream* s) {
  if (s && s[W_KIND] == kStrmPage) s[W_POS] = 0;
  if (s && s[W_KIND] == kStrmItems) {
    listbeforefirst(itemlist(s));
    s[W_POS] = 0;
  }
}

void strmdelete(tStream* s) {
  if (s && s[W_KIND] == kStrmPage) {
    uint32_t n = 0;
    if (!pageitem(s, &n)) return;
    uint8_t* page = streampage(s);
    // The last item goes: the cursor moves back to the new last one.
    if (slotdelete(page, s[W_POS]) < 0) return;
    int32_t count = int32_t(getu16(page));
    // On a page that is now empty this leaves position 0, from which strminsert can still add.
    if (s[W_POS] > count) s[W_POS] = count;
    s[W_SIZE] = count;
    return;
  }
  if (s && s[W_KIND] == kStrmItems) {
    tItemList* l = itemlist(s);
    if (listdelete(l) == 0) {
      s[W_SIZE] = int32_t(l->count);
      s[W_POS] = int32_t(l->position);
    }
  }
}

void strmcommit(tStream* s) {
  tOwnerScope owner(s);
  if (s && s[W_KIND] == kStrmVariable) commitline(s);
}

// Nothing is stored yet; the write happens on the next seek, commit or release.
void strmmark(tStream* s) {
  if (s && s[W_KIND] == kStrmVariable) s[V_FLAG] = 1;
}

int32_t strmsize(tStream* s, int32_t dim) {
  if (!s) return 0;
  if (s[W_KIND] == kStrmVariable) return dim >= 0 && dim < s[W_DIMS] && dim < 10 ? s[W_SIZE + dim] : 0;
  if (s[W_KIND] == kStrmPage) return s[W_SIZE] = pagecount(s);
  return s[W_SIZE];
}

// Refuses with -1 while a marked edit is pending. Otherwise it passes the element through its text
// form, so trailing blanks in a character field come back as NULs.
int32_t strmloadline(tStream* s) {
  tOwnerScope owner(s);
  if (!s || s[W_KIND] != kStrmVariable) return 0;
  if (s[V_FLAG]) return -1;
  loadtext(s);
  s[V_FLAG] = 1;
  commitline(s);
  return 0;
}

// Copies item i of the list to element i: its text to first and its fixed data to second, which
// may be null. Kinds and sizes are tested before anything is written, but a failure during the
// copy leaves the earlier elements changed.
int32_t strmcopy(uint32_t source, tStream* first, tStream* second) {
  tItemList* l = sourcelist(source);
  auto usable = [](tStream* s) { return s && s[W_KIND] == kStrmVariable && s[W_DIMS] == 1; };
  if (!l || !usable(first) || (second && !usable(second))) return -1;
  // Every item needs an element: a list longer than the streams is refused.
  if (int64_t(l->count) > first[W_SIZE] || (second && int64_t(l->count) > second[W_SIZE])) return -1;
  listrewind(l);
  for (uint32_t i = 1; i <= l->count; ++i) {
    uint32_t n = 0;
    uint8_t* fixed = nullptr;
    uint8_t* p = listget(l, &n, &fixed, 0);
    if (!p) return -1;
    std::string text(reinterpret_cast<const char*>(p), n);
    std::string data = fixed ? std::string(reinterpret_cast<const char*>(fixed), l->width) : "";
    for (auto [s, t] : {std::pair{first, &text}, std::pair{second, &data}}) {
      if (!s) continue;
      // The seek stores any pending line and empties the buffer, so it has to come before the new
      // text is put there.
      strmseek(s, 0, int32_t(i));
      size_t cut = std::min({t->size(), size_t(elembytes(s) > 0 && s[V_TYPE] > 0 ? elembytes(s) : kStrmLineMax),
                             size_t(kStrmLineMax)});
      std::memcpy(linebytes(s), t->data(), cut);
      s[V_LEN] = int32_t(cut);
      s[V_FLAG] = 1;
      commitline(s);
      if (msg()) return -1;
    }
    listnext(l, 1);
  }
  return 0;
}

// Replaces the contents of the target list with lines from first, and fixed data from second if
// given. Returns the number of items written, or -1; as the list is emptied first, a failure
// leaves it partly filled.
int32_t strmcopyfile(uint32_t target, tStream* first, tStream* second) {
  const uint32_t* k = rtcheck<uint32_t>(target, 4);
  if (!k || k[0] != kKindItemList || !rtcheck(target, sizeof(tItemList))) return -1;
  if (!first || first[W_KIND] != kStrmVariable || (second && second[W_KIND] != kStrmVariable)) return -1;
  tItemList* l = rtptr<tItemList>(target);
  listrewind(l);
  while (l->count > 0)
    if (listdelete(l) != 0) return -1;
  int32_t written = 0;
  std::string data(l->width, '\0');
  for (int32_t i = 2; i <= first[W_SIZE]; ++i) {
    strmseek(first, 0, i);
    int32_t n = 0;
    const char* t = strmline(first, &n);
    std::string line(t, size_t(n));
    if (second && i <= second[W_SIZE]) {
      strmseek(second, 0, i);
      const char* d = strmline(second, &n);
      // Cleared to the full width first, so a shorter text is followed by NULs and not by the tail
      // of the previous item.
      data.assign(l->width, '\0');
      std::memcpy(data.data(), d, std::min(size_t(n), data.size()));
    }
    if (listinsert(l, line.data(), uint32_t(line.size()), l->width ? data.data() : nullptr) != 0) return -1;
    ++written;
  }
  return written;
}

}  // namespace vendrika

namespace vendrika {

namespace {

// Handles given out by filenamecheck. They are kept apart from live() because a listing handle is
// not a stream.
std::unordered_set<uint32_t>& listings() {
  static std::unordered_set<uint32_t> s;
  return s;
}

constexpr int32_t kListingBytes = 208;

// Cuts to size - 1 characters so the NUL fits: abcdefg into 5 bytes gives abcd. A null or empty
// buffer is left alone.
void copyout(char* out, int32_t size, const std::string& t) {
  if (!out || size <= 0) return;
  size_t n = std::min(t.size(), size_t(size - 1));
  std::memcpy(out, t.data(), n);
  out[n] = 0;
}

}  // namespace

uint32_t filenamecheck(int32_t def, const char* name, int32_t mode, char* out, int32_t outsize) {
  std::string n = name ? name : "";
  while (!n.empty() && n.back() == ' ') n.pop_back();
  if (n.empty()) {
    copyout(out, outsize, "Invalid file name");
    return 0;
  }
  setmsg(0);
  if (openfiledef(def, mode, n.c_str(), int32_t(n.size())) == 0) {
    auto* h = static_cast<int32_t*>(getmem(kListingBytes));
    if (!h) return 0;
    // The handle records the definition together with the bases of the areas it was opened in,
    // because def is only an offset and means nothing in another dictionary.
    h[0] = def;
    h[1] = int32_t(workstate().dictionary.base);
    h[2] = int32_t(workstate().codearea.base);
    uint32_t a = rtaddr(h);
    listings().insert(a);
    return a;
  }
  // Not opened: the name shown with every point but the last as a blank.
  size_t last = n.rfind('.');
  // For example my.old.dat is shown as my old.dat.
  for (size_t i = 0; i < n.size(); ++i)
    if (n[i] == '.' && i != last) n[i] = ' ';
  copyout(out, outsize, n);
  return 0;
}

bool listingvalid(uint32_t h) { return h != 0 && listings().count(h) != 0; }

// Lists the sets (what 1) or the other entries (what 2) of an opened file. It walks the name tree,
// imports each matching entry into the definition and returns a directory stream over the import
// chain. An empty result gives null.
tStream* strmopen(uint32_t handle, int32_t what) {
  if (!listingvalid(handle) || (what != 1 && what != 2)) return nullptr;
  const int32_t* h = rtptr<int32_t>(handle);
  int32_t def = h[0];
  // Only the work areas the listing was made in.
  if (h[1] != int32_t(workstate().dictionary.base) || !dictarea().holds(def, 14)) return nullptr;
  int32_t unit = dictword(def + 10);
  tRecStream* rs = unitstream(unit);
  if (!rs) return nullptr;
  tWordIO io = streamwordio(rs);
  uint32_t root = uint32_t(dictword(def + 9));
  uint32_t cursor = 0, key[kMaxKeyWords] = {}, value = 0;
  int32_t count = 0;
  // A catalogue without a root skips the loop and so counts as empty, not as damaged.
  uint32_t walk = kBankNotFound;
  for (int32_t guard = 0; root && guard < 1000000; ++guard) {
    walk = btreenext(&io, key, kBankKeyName, root, &cursor, &value);
    if (walk != kBankOk) break;
    int32_t entry[kCatWords];
    uint32_t saved[kNodeWords];
    // The catalogue read and the imports run between two steps of the walk, and the walk's current
    // node sits in a shared buffer. It is saved and put back so that btreenext continues from the
    // same node.
    std::memcpy(saved, btreenode(), sizeof saved);
    setmsg(0);
    int32_t n = dbcatalogread(unit, int32_t(key[0]), entry, kCatWords);
    bool isset = n > 1 && entry[1] == 0;
    if (n > 1) {
      if (what == 2 && !isset) dbimportvariable(def, int32_t(key[0]));
      if (what == 1 && isset) dbimportset(def, int32_t(key[0]), 0);
      // True for sets when sets are wanted and for non-sets when they are not. The count only
      // decides whether there is anything to list.
      if ((what == 1) == isset) ++count;
    }
    setmsg(0);
    std::memcpy(btreenode(), saved, sizeof saved);
  }
  // A damaged name tree is reported, not listed as if it were the whole
  // catalogue.
  if (walk != kBankOk && walk != kBankNotFound) {
    setmsg(kMsgCatEntry);
    return nullptr;
  }
  // The listing walks the definition's chain of imports, so the program's
  // own chains stay as they are.
  int32_t first = dictword(def + (what == 1 ? 5 : 6));
  if (count == 0 || first <= 0) return nullptr;
  int32_t chain = 0;
  // The size is measured on the chain itself, since that is what strmseek steps along.
  for (int32_t e = first, g = dictarea().words; e > 0 && g > 0; e = dictword(e), --g) ++chain;
  tStream* s = newstream(kStrmDirectory, 192);
  if (!s) return nullptr;
  s[W_ARG] = what;
  s[W_SIZE] = chain;
  s[W_WORK] = first;
  // The chain's head is kept here so that streamfirst returns to it when seeking backwards;
  // otherwise it would start on the program's own chain.
  s[W_WORK + 1] = first;
  return s;
}

// Closes the unit and gives up the handle, returning the result of unitclose. Streams opened
// through strmopen are registered separately and still need strmrelease.
int32_t strmclose(uint32_t* handleaddr, char* msgbuf, int32_t msgsize) {
  uint32_t h = handleaddr ? *handleaddr : 0;
  if (!listingvalid(h)) {
    copyout(msgbuf, msgsize, "File not currently opened!");
    return 0;
  }
  int32_t def = rtptr<int32_t>(h)[0];
  int32_t unit = dictword(def + 10);
  // A unit number outside 1 to kUnits is not passed on, and the result is then 0.
  int32_t r = unit >= 1 && unit <= kUnits ? unitclose(unit) : 0;
  if (dictarea().holds(def + 11)) dictarea().at(def + 11) = 0;
  listings().erase(h);
  freemem(rtptr<void>(h));
  *handleaddr = 0;
  return r;
}

}  // namespace vendrika
