/*
 * Ties numbered units to text files or to record streams over stores, and moves words between
 * them, the data area and the dictionary. Variables are dictionary entries whose word 3 says where
 * the values live: 0 for nowhere, a small index for the data area, or a packed reference for a
 * unit. diskvar finds a variable's bank entry through dbcatalogread, then either records such a
 * reference or gives the variable an arena block and copies the values with arraycopy. The arena
 * grows down from the data limit while the data fill lies below it, so both compete for one area.
 * Failures show up in the session's iostatus, in the message number, or in both, and callers test
 * these as well as return values.
 */
#include "runtime/fileunit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compiler/lexer.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/handles.h"
#include "runtime/rtfile.h"
#include "store/array.h"
#include "store/databank.h"
#include "store/store.h"

namespace vendrika {

namespace {

// Counted in bytes, while the data area is indexed in 4-byte words, so the code divides by 4 and
// keeps 250 words free.
constexpr int32_t kStackBytes = 1000;  // kept free above the data fill

// One buffer serves every packed-reference transfer, so words fetched by getwords last until the
// next one. For putwords the caller fills it first through transferbuf().
int32_t gtransfer[kTransferWords + 1];

HandleTable<FILE*>& textfiles() {
  static HandleTable<FILE*> t;
  return t;
}

tUnitState& us() { return sessionstate().units; }

// The first failure wins: a later code does not replace one already set. Operations that need a
// fresh verdict therefore zero iostatus before they start.
void status(int32_t v) {
  if (workstate().iostatus == 0) workstate().iostatus = v;
}

bool validunit(int32_t n) { return n >= 1 && n <= kUnits; }

// The stream of a unit for a word or byte operation; status 23 when it has none.
tRecStream* wordstream(int32_t n) {
  workstate().iostatus = 0;
  tRecStream* s = unitstream(n);
  if (!s) status(kStatusWrongKind);
  return s;
}

// Index 0 and indexes outside the dictionary read as 0, so lookups can be chained through empty
// links without a test at each step.
int32_t dictword(int32_t i) {
  tArea& d = workstate().dictionary;
  return i > 0 && d.holds(i) ? d.at(i) : 0;
}

// A write outside the dictionary, or to index 0, is dropped without a message.
void setdict(int32_t i, int32_t v) {
  tArea& d = workstate().dictionary;
  if (i > 0 && d.holds(i)) d.at(i) = v;
}

// Follows word 2 while word 1 is 0; 0 when the chain ends without a size.
int32_t sizedentry(int32_t e) {
  // The guard ends the walk after 1000 steps, so a chain that loops back on itself gives 0 instead
  // of hanging.
  for (int32_t guard = 0; e > 0 && guard < 1000; ++guard) {
    if (dictword(e + 1) != 0) return e;
    e = dictword(e + 2);
  }
  return 0;
}

// A unit closed under a disk variable mapped to it: its file definition
// opens it again (the definition's unit is fixed at its first use).
bool reopenclosed(int32_t n) {
  // The busy flag stops recursion: if the hook itself touches a closed unit through a packed
  // reference, that inner call returns at once instead of calling the hook again.
  static bool busy = false;
  if (!validunit(n) || us().kind[n - 1] != kUnitClosed || !unitreopenhook || busy) return true;
  int32_t before = msg();
  busy = true;
  unitreopenhook(n);
  busy = false;
  // Only a message raised by the hook counts as failure; one that was already set is ignored. True
  // does not promise an open unit, since it is also the answer when there is no hook. The word
  // operation that follows then reports the missing stream.
  return before != 0 || msg() == 0;
}

// A negative mark means not yet set, and the first use puts it at the data limit, an empty arena.
// The result is a reference into the session, so assigning to it moves the mark.
int32_t& freemark() {
  int32_t& fm = us().freemark;
  if (fm < 0) fm = workstate().datalimit;
  return fm;
}

}  // namespace

int32_t* transferbuf() { return gtransfer; }

tRecStream* unitstream(int32_t n) {
  if (!validunit(n) || us().kind[n - 1] != kUnitStream) return nullptr;
  return rtptr<tRecStream>(us().handle[n - 1]);
}

int32_t unitkind(int32_t n) { return validunit(n) ? int32_t(us().kind[n - 1]) : int32_t(kUnitClosed); }

void* unitfile(int32_t n) {
  if (!validunit(n) || us().kind[n - 1] != kUnitText) return nullptr;
  FILE** f = textfiles().get(us().handle[n - 1]);
  return f ? *f : nullptr;
}

// ---------------------------------------------------------------- units

int32_t unitclose(int32_t n) {
  // Cleared even for a unit that is already closed, so closing wipes any earlier status. Whatever
  // the outcome of the close, the unit ends up closed with handle 0.
  workstate().iostatus = 0;
  if (!validunit(n)) return 0;
  int32_t r = 0;
  uint32_t h = us().handle[n - 1];
  if (us().kind[n - 1] == kUnitText) {
    auto f = textfiles().take(h);
    if (f && *f && std::fclose(*f) != 0) {
      r = -1;
      status(kStatusFailed);
    }
  } else if (us().kind[n - 1] == kUnitStream && h) {
    tRecStream* s = rtptr<tRecStream>(h);
    // The store is fetched before streamclose because the stream must not be read afterwards. The
    // stream goes first, then the store beneath it.
    tStore* st = rtptr<tStore>(s->store);
    streamclose(s);
    if (storeclose(st) != 0) {
      r = -1;
      status(kStatusFailed);
    }
  }
  us().kind[n - 1] = kUnitClosed;
  us().handle[n - 1] = 0;
  return r;
}

void unitcloseall() {
  for (int32_t n = 1; n <= kUnits; ++n) unitclose(n);
}

namespace {

int32_t opentext(int32_t n, const char* name, const char* mode) {
  if (!validunit(n)) {
    status(kStatusFailed);
    return -1;
  }
  // The unit's old file is closed before the new one is tried, so a failed open leaves the unit
  // closed and not on its former file.
  unitclose(n);
  FILE* f = rtblankname(name) ? nullptr : std::fopen(rtfilename(name), mode);
  if (!f) {
    status(kStatusFailed);
    return -1;
  }
  uint32_t h = textfiles().put(f);
  if (!h) {
    std::fclose(f);
    status(kStatusFailed);
    return -1;
  }
  us().kind[n - 1] = kUnitText;
  us().handle[n - 1] = h;
  return 0;
}

// On success the unit owns both the stream and its store, and unitclose gives them up together.
// The result is the stream's address, or 0 on failure with the unit left closed.
uint32_t opendb(int32_t n, const char* name, bool create) {
  if (!validunit(n)) {
    status(kStatusFailed);
    return 0;
  }
  unitclose(n);
  if (rtblankname(name)) {
    status(kStatusFailed);
    return 0;
  }
  const char* path = rtfilename(name);
  tStore* st;
  if (create) {
    st = storecreate(path, sharedlevel(), 0);
  } else {
    // Read-only can be asked for by the session flag or by the hook's flag. Both are cleared
    // before the open is tried, so a request covers one attempt even if that fails. Creating a
    // store leaves them untouched.
    int32_t* other = extrareadonly ? extrareadonly() : nullptr;
    bool ro = us().readonly || (other && *other);
    us().readonly = 0;
    if (other) *other = 0;
    st = storeopen(path, sharedlevel(), ro ? kStoreReadOnly : 0);
  }
  if (!st) {
    status(kStatusFailed);
    return 0;
  }
  tRecStream* s = create ? streamcreate(st) : streamopen(st, kFirstObject);
  if (!s) {
    // No unit refers to the store yet, so it has to be closed here or it would stay open with no
    // owner.
    storeclose(st);
    status(kStatusFailed);
    return 0;
  }
  us().kind[n - 1] = kUnitStream;
  us().handle[n - 1] = rtaddr(s);
  return rtaddr(s);
}

}  // namespace

// Mode "w+" empties an existing file, while "r+" needs the file to exist and keeps its content.
// Both allow reading and writing.
int32_t unitcreatetext(int32_t n, const char* name) { return opentext(n, name, "w+"); }
int32_t unitopentext(int32_t n, const char* name) { return opentext(n, name, "r+"); }
uint32_t unitcreatedb(int32_t n, const char* name) { return opendb(n, name, true); }
uint32_t unitopendb(int32_t n, const char* name) { return opendb(n, name, false); }

int32_t unitappendwords(int32_t n, const int32_t* from, int32_t count, int32_t* offset) {
  tRecStream* s = wordstream(n);
  if (!s) return -1;
  tWordIO io = streamwordio(s);
  uint32_t pos = 0;
  // The stream's word operations return nonzero on failure, the reverse of streamread and
  // streamwrite below.
  if (count < 0 || io.append(io.ctx, reinterpret_cast<const uint32_t*>(from), uint32_t(count), &pos)) {
    status(kStatusFailed);
    return -1;
  }
  if (offset) *offset = int32_t(pos);
  return 0;
}

int32_t unitwritewords(int32_t n, const int32_t* from, int32_t count, int32_t offset) {
  tRecStream* s = wordstream(n);
  if (!s) return -1;
  tWordIO io = streamwordio(s);
  if (count < 0 || offset < 0 ||
      io.write(io.ctx, uint32_t(offset), reinterpret_cast<const uint32_t*>(from), uint32_t(count))) {
    status(kStatusFailed);
    return -1;
  }
  return 0;
}

int32_t unitreadwords(int32_t n, int32_t* to, int32_t count, int32_t offset) {
  tRecStream* s = wordstream(n);
  if (!s) return -1;
  tWordIO io = streamwordio(s);
  if (count < 0 || offset < 0 || io.read(io.ctx, uint32_t(offset), reinterpret_cast<uint32_t*>(to), uint32_t(count))) {
    status(kStatusFailed);
    return -1;
  }
  return 0;
}

int32_t unitwritebytes(int32_t n, const void* buffer, int32_t count) {
  tRecStream* s = wordstream(n);
  // A negative count gives 0 with iostatus still 0, whereas a failed write gives 0 with a status
  // set.
  if (!s || count < 0) return 0;
  if (!streamwrite(s, buffer, uint32_t(count))) {
    status(kStatusFailed);
    return 0;
  }
  return count;
}

int32_t unitreadbytes(int32_t n, void* buffer, int32_t count) {
  tRecStream* s = wordstream(n);
  if (!s || count < 0) return 0;
  if (!streamread(s, buffer, uint32_t(count))) {
    status(kStatusFailed);
    return 0;
  }
  return count;
}

// whence 0 is absolute, 1 the current place and 2 the end; the offset counts for 0 alone. On a
// text file whence 1 merely reports the position. The result is the new position, or negative with
// a status.
int64_t unitseek(int32_t n, int64_t offset, int32_t whence) {
  workstate().iostatus = 0;
  int64_t r = -1;
  if (FILE* f = static_cast<FILE*>(unitfile(n))) {
    if (whence == 1 || std::fseek(f, whence == 2 ? 0 : long(offset), whence == 2 ? SEEK_END : SEEK_SET) == 0)
      r = std::ftell(f);
  } else if (tRecStream* s = unitstream(n)) {
    if (whence == 0 && (offset < 0 || offset > INT32_MAX)) r = -1;
    else r = int64_t(streamseek(s, whence == 0 ? 0 : whence == 2 ? 2 : 1, whence == 0 ? int32_t(offset) : 0, 0));
  }
  if (r < 0) {
    status(kStatusFailed);
    return r < 0 ? r : -1;
  }
  return r;
}

// Appends count copies of value and returns the offset of the first, or 0 on failure. One staged
// block is reused: with room for 4000 words, a count of 10000 goes out as 4000, 4000 and 2000. A
// failure partway does not take back blocks already appended.
int32_t unitextend(int32_t n, int32_t count, int32_t value) {
  tArea& d = workstate().dataarea;
  // Stage below the arena and above the value stack's room.
  int32_t room = freemark() - d.fill - kStackBytes / 4;
  int32_t block = count < 4000 ? count : 4000;
  if (block > room) block = room;
  if (count < 1 || block < 1) return 0;
  int32_t* buf = d.word(d.fill + kStackBytes / 4);
  for (int32_t i = 0; i < block; ++i) buf[i] = value;
  int32_t first = 0;
  if (unitappendwords(n, buf, block, &first) != 0) return 0;
  for (int32_t done = block; done < count;) {
    int32_t k = count - done < block ? count - done : block;
    int32_t at = 0;
    if (unitappendwords(n, buf, k, &at) != 0) return 0;
    done += k;
  }
  return first;
}

// ---------------------------------------------------------------- banks

void dbopenunit(const char* name, int32_t unit, int32_t mode) {
  if (unit < 1 || unit > 6) {
    setmsg(kMsgBadUnit);
    return;
  }
  // Mode 0 opens an existing bank, a negative mode opens or else creates, and a positive mode
  // creates without trying to open. The header ends up in btreenode() on success either way.
  if (mode < 1) {
    if (unitopendb(unit, name)) {
      tWordIO io = streamwordio(unitstream(unit));
      if (io.read(io.ctx, 0, btreenode(), kBankHeaderWords)) setmsg(kMsgBankHeaderUnreadable);
      return;
    }
    // A negative mode makes a bank only where no file is: a file that
    // cannot be opened as one (text, a store cut short) stays as it is.
    struct stat sb;
    if (mode == 0 || name == nullptr || ::stat(rtfilename(name), &sb) == 0 || errno != ENOENT) {
      setmsg(kMsgBankOpenFailed);
      return;
    }
  }
  if (!unitcreatedb(unit, name)) {
    setmsg(kMsgBankCreateFailed);
    return;
  }
  const int32_t header[kBankHeaderWords] = {2, 0, 0, 0, 0, 0, 0, 0};
  int32_t at = 0;
  if (unitappendwords(unit, header, kBankHeaderWords, &at) != 0) setmsg(kMsgBankHeaderUnwritten);
  else std::memcpy(btreenode(), header, sizeof header);
}

// Returns the entry's length in words, or 0 with a message. The key is a packed name, or a
// catalogue number given as its negative.
int32_t dbcatalogread(int32_t unit, int32_t key, int32_t* buffer, int32_t cap) {
  tRecStream* s = unitstream(unit);
  if (!s) {
    status(kStatusWrongKind);
    setmsg(kMsgCatNotFound);
    return 0;
  }
  tWordIO io = streamwordio(s);
  uint32_t h[kBankHeaderWords];
  if (io.read(io.ctx, 0, h, kBankHeaderWords)) {
    status(kStatusFailed);
    setmsg(kMsgCatNotFound);
    return 0;
  }
  uint32_t root, k;
  int32_t type;
  // A first header word of 0 marks the older layout, with one tree, keyed by name, rooted at word
  // 1. Otherwise word 3 is the root for numbers and word 5 the root for names.
  if (h[0] == 0) {
    root = h[1];
    type = kBankKeyName;
    k = namepad(uint32_t(key));
  } else if (key < 1) {
    root = h[3];
    type = kBankKeyInt;
    k = uint32_t(-key);
  } else {
    // A name made only of digits is a catalogue number.
    char text[8];
    int32_t len = codename(text, uint32_t(key));
    bool digits = len > 0;
    int32_t number = 0;
    for (int32_t i = 0; i < len && digits; ++i) {
      digits = text[i] >= '0' && text[i] <= '9';
      number = number * 10 + (text[i] - '0');
    }
    // The name "12" is thus looked up as number 12 in the number tree, and "A12" goes to the name
    // tree.
    if (digits) {
      root = h[3];
      type = kBankKeyInt;
      k = uint32_t(number);
    } else {
      root = h[5];
      type = kBankKeyName;
      k = namepad(uint32_t(key));
    }
  }
  uint32_t pos = 0;
  if (!root || btreelookup(&io, &k, type, root, &pos) != kBankOk || !pos) {
    setmsg(kMsgCatNotFound);
    return 0;
  }
  // The entry's first word is its own length and counts itself, so the whole entry is read again
  // from the same position once the length is known to fit.
  uint32_t n = 0;
  if (io.read(io.ctx, pos, &n, 1)) {
    setmsg(kMsgCatLength);
    return 0;
  }
  if (int32_t(n) < 1 || int32_t(n) > cap) {
    status(10);
    setmsg(kMsgCatEntry);
    return 0;
  }
  if (io.read(io.ctx, pos, reinterpret_cast<uint32_t*>(buffer), n)) {
    setmsg(kMsgCatEntry);
    return 0;
  }
  if (h[0] == 0) {
    // Old entries are widened to the current shape.
    int32_t w = int32_t(n);
    int32_t dims = buffer[5] - 1;
    // Widening adds three words plus one per dimension. An entry of 9 words with word 5 equal to 3
    // has two dimensions and grows to 9 + 3 + 2 = 14, which must still fit in cap.
    if (w + 3 + (dims > 0 ? dims : 0) > cap) {
      setmsg(kMsgCatEntry);
      return 0;
    }
    buffer[w++] = buffer[2] > 0 ? buffer[2] : 8;
    buffer[w++] = 0;
    for (int32_t i = 0; i < dims; ++i) buffer[w++] = -buffer[6 + i];
    buffer[w++] = 0;
    buffer[0] = w;
    n = uint32_t(w);
  }
  return int32_t(n);
}

// ---------------------------------------------------------------- packed references

namespace {

// The top four bits of a reference choose the area and the lower 28 the word index: 0x30000010 is
// word 16 of unit 3. Area 0 is the data area, 1 to 6 are units and 7 is the dictionary.
bool transfer(int32_t ref, int32_t bytes, bool read) {
  if (bytes > kTransferBytes) {
    setmsg(kMsgTransferTooLong);
    return false;
  }
  // Bytes are rounded up to whole words, so 10 bytes move 3 words; a count of 0 or less still
  // moves one.
  int32_t words = bytes <= 0 ? 1 : (bytes - 1) / 4 + 1;
  uint32_t area = uint32_t(ref) >> 28;
  int32_t index = int32_t(uint32_t(ref) & 0x0fffffffu);
  if (ref < 0) area = 7;  // top bit set: the dictionary
  if (area == 0 || area >= 7) {
    tArea& a = area == 0 ? workstate().dataarea : workstate().dictionary;
    if (!a.holds(index, words)) {
      setmsg(read ? kMsgReadWords : kMsgWriteWords);
      return false;
    }
    if (read) std::memcpy(gtransfer, a.word(index), size_t(words) * 4);
    else std::memcpy(a.word(index), gtransfer, size_t(words) * 4);
    return true;
  }
  if (!reopenclosed(int32_t(area))) return false;
  if (read) unitreadwords(int32_t(area), gtransfer, words, index);
  else unitwritewords(int32_t(area), gtransfer, words, index);
  // The word calls reset iostatus on entry, so what is seen here belongs to this transfer and not
  // to an earlier one.
  if (workstate().iostatus != 0) {
    setmsg(read ? kMsgReadWords : kMsgWriteWords);
    return false;
  }
  return true;
}

}  // namespace

// Unit 2 at position 5 gives 0x20000005. With units up to 6 the result stays positive, and since
// the unit is at least 1 a valid reference is never 0, which leaves 0 free to mean failure.
int32_t unitref(int32_t unit, int64_t position, int64_t words) {
  if (unit < 1 || unit > 6 || position < 0 || words < 0 || position + words > kUnitWords) {
    setmsg(kMsgPastUnit);
    return 0;
  }
  return int32_t((uint32_t(unit) << 28) + uint32_t(position));
}

void getwords(int32_t ref, int32_t bytes) { transfer(ref, bytes, true); }
void putwords(int32_t ref, int32_t bytes) { transfer(ref, bytes, false); }

// ---------------------------------------------------------------- arena

int32_t arenafreemark() { return freemark(); }

// Mode 0 gives an entry a zeroed block and any other mode frees its block. A block is a back link
// holding the entry number, followed by the values, and the mark is the word below the newest
// block. With limit 1000 and size 10, the mark becomes 989, the back link is word 990 and the
// values are 991 to 1000. Word 3 of the entry points at the values.
void arenaalloc(int32_t mode, int32_t entry) {
  tArea& d = workstate().dataarea;
  int32_t& fm = freemark();
  if (mode == 0) {
    int32_t size = dictword(entry + 1);
    if (size == 0) size = dictword(entry + 5);
    // The arena shares the top with the work blocks and keeps the value
    // stack's room above the data fill.
    bool workblocks = d.top != fm;
    if (size < 0 || workblocks || int64_t(size) + 1 > int64_t(fm) - d.fill - kStackBytes / 4) {
      setmsg(kMsgArenaFull);
      // Here iostatus carries the number of the entry that found no room, and it replaces any
      // earlier value.
      workstate().iostatus = entry;
      return;
    }
    fm -= size + 1;
    d.top = fm;
    d.at(fm + 1) = entry;
    for (int32_t i = 0; i < size; ++i) d.at(fm + 2 + i) = 0;
    setdict(entry + 3, fm + 2);
    return;
  }
  int32_t v = dictword(entry + 3);
  int32_t head = v - 1;
  // Frees nothing unless word 3 points into the arena and the back link names this very entry. The
  // bound is limit + 1 because a block of size 0 at the very top has its values index one past the
  // limit.
  if (v <= fm + 1 || v > workstate().datalimit + 1 || d.at(head) != entry) return;
  int32_t size = dictword(entry + 1);
  if (size == 0) size = dictword(entry + 5);
  if (size < 0 || head + size > workstate().datalimit) return;
  setdict(entry + 3, 0);
  // Newer blocks (below this one) move up by size + 1.
  for (int32_t b = fm + 1; b < head;) {
    int32_t e = d.at(b);
    int32_t bs = dictword(e + 1) ? dictword(e + 1) : dictword(e + 5);
    if (bs < 0) break;  // a damaged back link: stop rather than loop
    setdict(e + 3, dictword(e + 3) + size + 1);
    b += bs + 1;
  }
  // Source and target can overlap and the words move upwards, so the copy must run from the
  // highest index down.
  for (int32_t i = head + size; i >= fm + 1 + size + 1; --i) d.at(i) = d.at(i - size - 1);
  // Compared before the mark moves, because the top follows the mark only if no work block lies
  // below it.
  bool top = d.top == fm;
  fm += size + 1;
  if (top) d.top = fm;
}

// Empties the whole arena. It walks the blocks from newest to oldest by their back links and
// clears each owner's word 3, so that no entry keeps pointing at released words.
void arenaunmark() {
  tArea& d = workstate().dataarea;
  int32_t& fm = freemark();
  for (int32_t b = fm + 1; b <= workstate().datalimit;) {
    int32_t e = d.at(b);
    int32_t bs = dictword(e + 1) ? dictword(e + 1) : dictword(e + 5);
    setdict(e + 3, 0);
    if (bs < 0) break;
    b += bs + 1;
  }
  if (d.top == fm) d.top = workstate().datalimit;
  fm = workstate().datalimit;
}

// ---------------------------------------------------------------- disk variables

namespace {

constexpr int32_t kMaxVarDims = 9;
constexpr int32_t kCatWords = 100;

// Per dimension: the selected index and the selection kind (0 the given
// index; k + 2 iterate over the variable's dimension set k).
struct tDimSel {
  int32_t index[kMaxVarDims] = {};
  int32_t kind[kMaxVarDims] = {};
  bool whole = true;
};

// Reads a variable as an integer. Type 0 is a float rounded half away from zero, so 2.5 gives 3
// and -2.5 gives -3. A variable with no values in the data area, including one mapped to a unit,
// reads as 0.
int32_t varvalue(int32_t e) {
  int32_t at = dictword(e + 3);
  tArea& d = workstate().dataarea;
  if (at <= 0 || at >= (1 << 28) || !d.holds(at)) return 0;
  int32_t type = dictword(e + 5);
  if (type == 0) {
    float f = getf32(d.word(at));
    double x = f + (f < 0 ? -0.5 : 0.5);
    return int32_t(x);
  }
  return d.at(at);
}

// Falls back to 1 when the set has no member list or an empty one.
int32_t firstmember(int32_t set) {
  int32_t l = dictword(set + 3);
  return dictword(l) > 0 ? dictword(l + 1) : 1;
}

// Decodes the selection lists at code index *at (modes 5 and 6) or in the
// dictionary at *at (a descriptor); returns false on a malformed list.
void decodelist(int32_t entry, const int32_t* list, int32_t n, int32_t* used, tDimSel& unitside, tDimSel& memside) {
  // Items start at word 2, and *used counts from word 0. With 2, 0, 5, 40 from word 2 on, the
  // marker 2 announces two items: the literal index 5, then the value of variable 40; *used ends
  // at 6. A positive marker applies its items to both sides, -1 starts a list for the unit and -2
  // one for memory. Marker 0 or -3 selects everything.
  int32_t dims = dictword(entry + 6);
  int32_t p = 2;
  auto item = [&](tDimSel& sel, int32_t k, bool memory, bool skipsets) {
    int32_t v = p < n ? list[p++] : 0;
    sel.whole = false;
    if (v == 0 && !memory) {
      int32_t i = p < n ? list[p++] : 0;  // consumed even beyond the dimensions held
      if (k < kMaxVarDims) sel.index[k] = i;
      return;
    }
    if (k >= kMaxVarDims) return;
    if (v == 0) {
      sel.kind[k] = 0;
      sel.index[k] = 0;  // the whole dimension
      return;
    }
    // On the unit side a positive word is a variable holding the index and a negative one is a
    // set. On the memory side the word is used as it stands. A set that is one of the variable's
    // own dimensions is iterated, except in a -1 list; otherwise its first member serves as a
    // fixed index.
    int32_t e = memory ? v : (v > 0 ? v : -v);
    if (!memory && v > 0) {
      sel.index[k] = varvalue(v);
      return;
    }
    if (!skipsets)
      for (int32_t j = 0; j < dims && j < kMaxVarDims; ++j)
        if (dictword(entry + 7 + j) == e) {
          sel.kind[k] = j + 2;
          return;
        }
    sel.index[k] = firstmember(e);
  };
  int32_t marker = p < n ? list[p++] : 0;
  if (marker == 0 || marker == -3) {
    *used = p;
    return;
  }
  if (marker > 0) {
    for (int32_t k = 0; k < marker; ++k) {
      int32_t save = p;
      item(unitside, k, false, false);
      int32_t after = p;
      p = save;
      item(memside, k, false, false);
      p = after;
    }
    *used = p;
    return;
  }
  while (marker == -1 || marker == -2) {
    int32_t count = p < n ? list[p++] : 0;
    for (int32_t k = 0; k < count; ++k) item(marker == -1 ? unitside : memside, k, marker == -2, marker == -1);
    marker = p < n ? list[p++] : 0;
  }
  *used = p;
}

// A positive word is an entry whose word 1 holds the size; a negative one is the size itself, so
// -12 means 12.
int32_t dimsize(int32_t w) {
  if (w > 0) return dictword(w + 1);
  return -w;
}

}  // namespace

// Modes 1, 2 and 5 read, and 3 and 6 write; 5 and 6 take their selection from the code at pc, the
// others from the descriptor in word 4. Mode 1 does nothing for a variable that already has a
// place. Mode 4 releases one variable, or the whole arena for entry 0.
void diskvar(int32_t mode, int32_t entry) {
  if (mode == 4) {
    if (entry == 0) {
      arenaunmark();
      return;
    }
    int32_t e = sizedentry(entry);
    if (!e) return;
    int32_t w3 = dictword(e + 3);
    // A mapped variable owns no memory, so dropping the reference is enough. Values at or below
    // the data fill are not in the arena and stay put.
    if (w3 >= (1 << 28) || w3 < 0) setdict(e + 3, 0);
    else if (w3 > workstate().dataarea.fill) arenaalloc(1, e);
    return;
  }
  int32_t e = sizedentry(entry);
  if (!e) {
    setmsg(kMsgNoStorage);
    if (workstate().iostatus == 0) workstate().iostatus = entry;
    return;
  }
  int32_t w3 = dictword(e + 3);
  int32_t desc = dictword(e + 4);
  auto done = [&]() {
    if (msg() && workstate().iostatus == 0) workstate().iostatus = e;
  };
  if (mode == 1 && w3 != 0) return;
  // A selection marker of 0 means the whole variable, which mode 1 can map to the unit without
  // copying, so no arena block is taken.
  bool mapping = mode == 1 && desc && dictword(desc + 2) == 0;
  if (!mapping && (w3 == 0 || w3 >= (1 << 28) || w3 < 0)) {
    bool mapped = w3 >= (1 << 28) || w3 < 0;
    if (!((mode == 3 || mode == 6) && mapped)) {
      arenaalloc(0, e);
      if (msg()) return done();
      w3 = dictword(e + 3);
    } else {
      return;  // stores go straight to the unit
    }
  }
  // The selection list.
  int32_t listbuf[64] = {};
  int32_t listn = 0;
  if (mode == 5 || mode == 6) {
    tArea& c = workstate().codearea;
    for (int32_t i = 0; i < 64 && c.holds(workstate().pc + i); ++i) listbuf[listn++] = c.at(workstate().pc + i);
  } else {
    if (!desc) return;
    tArea& d = workstate().dictionary;
    for (int32_t i = 0; i < 64 && d.holds(desc + i); ++i) listbuf[listn++] = d.at(desc + i);
  }
  if (listbuf[0] <= 0) {
    setmsg(kMsgNoSelection);
    return done();
  }
  int32_t unit, key;
  if (listbuf[0] <= 10) {
    unit = listbuf[0];
    // The number is negated so that dbcatalogread takes it as a catalogue number: a list starting
    // 3, 12 means entry 12 in unit 3.
    key = -listbuf[1];
    if (!reopenclosed(unit)) return done();
  } else {
    // A file definition's unit is opened when it is first needed.
    if (fileopenhook) {
      fileopenhook(listbuf[0]);
      if (msg()) return done();
    }
    unit = dictword(listbuf[0] + 10);
    key = listbuf[1];
  }
  // A packed reference reaches units 1 to 6 only.
  if (unit < 1 || unit > 6) {
    setmsg(kMsgBadUnit);
    return done();
  }
  int32_t cat[kCatWords] = {};
  int32_t catn = dbcatalogread(unit, key, cat, kCatWords);
  if (msg() || catn < 6) {
    if (!msg()) setmsg(kMsgCatEntry);
    return done();
  }
  if (mode == 1 && dictword(e + 3) == 0) {
    const int32_t ref = unitref(unit, cat[3], cat[1]);
    if (!ref) return done();
    setdict(e + 3, ref);
    return;
  }
  tDimSel unitside, memside;
  int32_t used = 2;
  decodelist(e, listbuf, listn, &used, unitside, memside);
  // pc stood on the list's first word, so this leaves it on the last word used.
  if (mode == 5 || mode == 6) workstate().pc += used - 1;
  // Move the values with the array copy: the catalogue record is the
  // array's table (the words of a value count as its first dimension).
  int32_t dims = dictword(e + 6);
  // The fixed arrays below hold nine dimensions plus the one for a value's words, and the
  // catalogue's count includes that extra one.
  if (dims > kMaxVarDims || cat[4] - 1 != dims) {
    setmsg(kMsgCatEntry);
    return done();
  }
  // Every memory dimension is a transfer dimension over the whole variable
  // in memory; a fixed index on either side moves one slice. A side without
  // a selection of its own follows the other side's fixed index, so a slice
  // lands at the same place unless the memory list names another.
  int32_t wpv = cat[5];
  int32_t start[kMaxVarDims + 1], bufsizes[kMaxVarDims + 1], extents[kMaxVarDims + 1], dimmap[kMaxVarDims + 1];
  start[0] = 1;
  bufsizes[0] = extents[0] = wpv;
  dimmap[0] = 1;
  int32_t nt = dims + 1;
  tArea& d = workstate().dataarea;
  int64_t memwords = wpv, offset = 0;
  if (wpv < 1) {
    setmsg(kMsgCatEntry);
    return done();
  }
  for (int32_t k = 0; k < dims; ++k) {
    int32_t memsize = dimsize(dictword(e + 7 + k));
    int32_t unitsize = cat[6 + k];
    // Checking the product at each step in 64 bits keeps it within the data area, so the later
    // narrowing to 32 bits loses nothing.
    if (memsize < 0 || memwords * memsize > d.words) {
      setmsg(kMsgArenaFull);
      return done();
    }
    int32_t ui = unitside.whole || unitside.kind[k] != 0 ? 0 : unitside.index[k];
    int32_t mi = memside.whole || memside.kind[k] != 0 ? 0 : memside.index[k];
    if (ui == 0) ui = mi;
    if (mi == 0) mi = ui;
    bufsizes[k + 1] = memsize;
    dimmap[k + 1] = k + 2;
    if (ui == 0) {
      start[k + 1] = 1;
      // Where the bank and the variable differ in size, just the part they share is moved.
      extents[k + 1] = unitsize < memsize ? unitsize : memsize;
    } else {
      // An index outside its dimension would reach a neighbouring slice.
      if (mi < 1 || ui < 1 || mi > memsize || ui > unitsize) {
        setmsg(int32_t(mi < 1 || ui < 1 ? kArrayBeforeFirst : kArrayBeyondLast));
        return done();
      }
      start[k + 1] = ui;
      extents[k + 1] = 1;
      // memwords is still the stride of this dimension here. With one word per value and sizes 4
      // by 3, fixing the second index at 2 gives an offset of (2 - 1) * 4 = 4 words.
      offset += (mi - 1) * memwords;
    }
    memwords *= memsize;
  }
  int32_t at = dictword(e + 3);
  // The whole variable must lie inside the data area, even when a single slice is moved.
  if (at <= 0 || at >= (1 << 28) || !d.holds(at, int32_t(memwords))) {
    setmsg(kMsgArenaFull);
    return done();
  }
  bool read = mode == 1 || mode == 2 || mode == 5;
  uint32_t r = arraycopy(read ? 1 : 0, unitstream(unit), cat, reinterpret_cast<uint32_t*>(d.word(at + int32_t(offset))), start,
                         bufsizes, extents, dimmap, uint32_t(nt));
  if (r == kArrayIOFailed) setmsg(read ? kMsgReadWords : kMsgWriteWords);
  else if (r != 0) setmsg(int32_t(r));
  done();
}

// Advances the reader described by dictionary record r by one step. Word 4 chooses the kind, word
// 12 is the limit and word 13 the progress, which must persist between calls. At the limit the
// result is 0 and nothing is read.
int32_t unitreadnext(int32_t r) {
  int32_t progress = dictword(r + 13), limit = dictword(r + 12);
  if (progress >= limit) return 0;
  int32_t len = dictword(r + 5), unit = dictword(r + 10);
  tArea& d = workstate().dataarea;
  switch (dictword(r + 4)) {
    case 1: {
      int32_t dest = dictword(r + 7);
      if (len < 1 || !d.holds(dest, (len + 3) / 4)) return -1;
      // Both counters advance before the read, so a record that cannot be read is still counted.
      setdict(r + 13, progress + len);
      setdict(r + 11, dictword(r + 11) + 1);
      return unitreadbytes(unit, d.word(dest), len);
    }
    case 4: {
      int32_t answer = dsreadnext(uint32_t(dictword(r + 9)));
      workstate().iostatus = answer;
      if (answer != 0) return -1;
      setdict(r + 13, progress + 1);
      return 1;
    }
    case 3: {
      // The value goes into the last word of the len-byte record. A block spends its first word on
      // the link to the next one, so a block size of 5 leaves 4 values per block.
      int32_t dest = dictword(r + 7) + len / 4 - 1;
      int32_t per = dictword(r + 6) - 1;
      if (per < 1 || !d.holds(dest)) return -1;
      int32_t block = dictword(r + 11);
      // A negative block is no block at all but the single value itself, negated, and needs no
      // reading.
      if (progress == 0 && block < 0) {
        d.at(dest) = -block;
        setdict(r + 13, 1);
        return 1;
      }
      // The current block is used up, so its link word is followed before the value is read. With
      // 4 values per block, progress 4 moves to the next block and takes its word 1, and progress
      // 6 then takes word 3.
      if (progress > 0 && progress % per == 0) {
        int32_t link = 0;
        if (unitreadwords(unit, &link, 1, block) != 0) return -1;
        block = link;
        setdict(r + 11, block);
      }
      int32_t v = 0;
      unitreadwords(unit, &v, 1, block + progress % per + 1);
      d.at(dest) = v;
      setdict(r + 13, progress + 1);
      return workstate().iostatus > 0 ? -1 : 1;
    }
    default:
      return -1;
  }
}

// Defined for kind 1 readers: a limit of 1000 with length 80 gives 12.5, the fraction being kept.
// Other kinds, and a zero or negative limit or length, give 0.
double varratio(int32_t entry) {
  if (dictword(entry + 4) != 1) return 0.0;
  int32_t limit = dictword(entry + 12), len = dictword(entry + 5);
  if (limit <= 0 || len <= 0) return 0.0;
  return double(limit) / double(len);
}

}  // namespace vendrika
