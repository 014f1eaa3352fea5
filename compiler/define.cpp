/*
 * Compiles the DEFINE blocks of a program, one source line per call, into resource bodies in the
 * current module level's area. compiledefine keeps the block's state in D between calls and passes
 * the line to the handler for its kind, which uses D.sub to know what it expects next. Handlers
 * write above the area fill through bodyat, and registerbody enters the finished body in the
 * directory and moves the fill. After a handled line the dispatcher looks at the session message
 * and, if it is set, drops the rest of the block up to its matching end.
 */
#include "compiler/define.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/bmpfile.h"
#include "compiler/compstate.h"
#include "compiler/defstmt.h"
#include "compiler/defsyntax.h"
#include "compiler/dump.h"
#include "compiler/langdesc.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "compiler/scanuse.h"
#include "compiler/when.h"
#include "interp/areawords.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/stmtinput.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika {

using namespace scan;

namespace {

constexpr uint32_t kEndCode = namecodeconst("end");
constexpr int32_t kPrefsCleared = 1000;
// Room for the default bytes of one properties block. Default offsets are single bytes, so
// propdefline stops a block at 255 before this size is reached.
constexpr int32_t kInitBuffer = 500;
constexpr int32_t kWindowRecord = 48;  // the default bytes "dialog" must give

// Messages used here.
enum : int32_t {
  eNoEquals = 141, eNoControl = 144, eDecimals = 146, eNotName = 149, eDefined = 150,
  eBadDatatypeLine = 190, eNoBase = 194, eDefineInterface = 200, eNoControlName = 213,
  eNoType = 222, eNoValue = 223, eNoWord = 228, eNoBracket = 230, eNoInteger = 231,
  eNoResource = 232, eNoClose = 233, eTrailing = 234, eNoRoot = 174, eNoPrefs = 227,
  eNoEntry = 236, eBaseAfterInit = 258, ePictureSize = 297, ePictureChar = 298, eNoDialog = 580, eCodeFull = 562, eDataLimit = 564, eDictFull = 570,
};


// The state of the open definition: one set for the system, since only one
// definition is open at a time.
struct tRecord {
  // Runs from the type itself at index 0 to its root at chainlen - 1. Property lookup follows this
  // order, so a type's own property hides one of the same name in its base.
  uint32_t chain[kBaseChainMax] = {};
  int32_t chainlen = 0;
  int32_t deflen = 0;
  int32_t reader = 0;      // 0 build, 1 reading lines, -1 closed by "define"
  // Byte 0 counts the entries. Each entry takes 6 bytes: the value kind, the byte offset in the
  // default block, and the u32 reference that packedref made.
  uint8_t overrides[1 + 6 * kOverrideMax] = {};
  int32_t whenlist = 0;    // 0 no list started yet
  int32_t nameidx = 0;     // name-table index in front; 0 none
  uint32_t root = 0;       // required last handle of the chain; 0 none
  int32_t length = 0;      // the record's length once closed
};

// Whatever must outlive a source line sits here. sub selects the handler for the next line; it is
// 0 before the first line and is set to 0 again by registerbody, and the dispatcher takes a 0
// after a line without an error as the end of the definition. A handler that waits for more lines
// must therefore leave it nonzero.
struct tDefine {
  int32_t kind = 0, sub = 0, level = 0;
  int32_t depth = 0;       // open blocks of the definition
  bool skipping = false;   // a failed block's lines are dropped
  bool suspended = false;  // a procedure member is being compiled
  // entry and bodystart are byte offsets in the level's area, while bodylen and outpos count from
  // bodystart. Offsets are kept instead of pointers, and bodyat turns them into a checked address
  // at the point of use.
  int32_t entry = 0, bodystart = 0, bodylen = 0, outpos = 0;
  std::string name, control;  // the resource's and the current control's
  // Records built from properties (screens and controls).
  tRecord rec;
  uint32_t root = 0;       // "control", which every control's chain must reach
  int32_t screenlen = 0;   // the screen's own record, the control count behind it
  int32_t controls = 0;
  // Data types.
  int32_t values = 0;
  // Preferences.
  int32_t settings = 0, reclen = 0, writepos = 0, deflength = 0;
  // Datasets.
  int32_t members = 0, datastart = 0, datapos = 0;
  int32_t member = 0;      // body offset of the current member's value bytes
  std::string membername;  // its name, which its END line may repeat
  // vartype is the scanned type number: above 0 a text of that many bytes, -1 an integer, -7 a
  // keyword of a data type, -8 a constant list. vardesc is the dictionary position of the three
  // descriptor words, varcell the data cell that takes the value.
  int32_t vartype = 0, varextra = 0, vardesc = 0, varcell = 0;
  // Bytes 0-1 hold the offset of the interface link list, 2-3 the length of the default bytes and
  // 4-5 where those lie, each 0 when there is none. The keyword table of properties starts at byte
  // 8 with its count.
  std::string propdef;     // the property-definition record under construction
  std::vector<std::string> lines;  // the text lines of a constant list
  // Pull-down menus: the nesting depth (0 the bar) and each depth's last
  // entry (0 none yet).
  int32_t mdepth = 0;
  // These are body offsets. 0 can stand for none because the first entry of a menu lies at offset
  // 2, behind the body's length word.
  int32_t mlast[kMenuDepthMax + 1] = {};
  // Pictures: size, background, the row being filled (from the top) and
  // the pixel reached in it.
  int32_t pwidth = 0, pheight = 0, pback = 0, prow = 0, ppixel = 0;
  bool pimage = false;
  // Folders and list boxes: the fixed part of the record, the item or column
  // list, the current item's or column's position in it, and the action-area
  // offset of the WHEN list built last.
  uint8_t fixed[42] = {};
  std::string list;
  int32_t current = 0, lastlist = 0;
  uint8_t init[kInitBuffer] = {};
  int32_t propcount = 0, offset = 0;
  // Interfaces: the list being built (body offset and length), the last
  // statement record (list offset, 0 none) and the shape's value byte.
  int32_t ilist = 0, ilistlen = 0, lastrec = 0, shapebyte = 0;
};

tDefine D;

// D.level must be a loaded level here. compiledefine tests that before it calls a handler, so the
// handlers do not test it again.
tModuleLevel& lvl() { return modulestate().level[D.level]; }

// The first message of a line is kept: a later and vaguer one from an outer call does not replace
// it. To replace a message on purpose, clear it with setmsg(0) first. The false result lets
// callers report and return in one statement.
bool fail(int32_t n) {
  if (!msg()) setmsg(n);
  return false;
}

// Bytes of the body under construction, checked against the area.
uint8_t* bodyat(int32_t off, int32_t n) {
  // The sum is made in 64 bits, so large offsets cannot wrap past the limit test. A null result
  // comes with the message set, so the caller can simply return.
  tModuleLevel& m = lvl();
  if (off < 0 || n < 0 || int64_t(D.bodystart) + off + n > m.areasize) {
    fail(kErrModuleFull);
    return nullptr;
  }
  return m.bytes() + D.bodystart + off;
}

// The first word of the line, without moving the scan.
bool startswith(const char* word) {
  // The scan is put back in both cases, so the dispatcher can count define and end words and the
  // handler still reads the line from its start.
  int32_t save = scanpos();
  bool yes = matchword(word) != 0;
  scanpos() = save;
  return yes;
}

// The comma between values, read as a character whatever the lexer's
// comma mode.
bool takecomma() {
  while (charat(scanpos()) == ' ') ++scanpos();
  // A comma beyond lineend is not part of this line and does not count. Where none is found the
  // blanks stay skipped, which does no harm to the token read next.
  if (charat(scanpos()) != ',' || scanpos() > sessionstate().lineend) return false;
  ++scanpos();
  return true;
}

bool lineends() {
  gettoken();
  if (!atend()) return fail(eTrailing);
  return true;
}

// The rest of an "end" line: nothing, or the name of what it closes.
bool endofblock(const std::string& name) {
  // The name is compared without regard to case. A different name, or anything behind the right
  // one, is a trailing-text error.
  gettoken();
  if (atend()) return true;
  std::string t(toktext());
  if (toktype() != kName || t.size() != name.size() ||
      !std::equal(t.begin(), t.end(), name.begin(),
                  [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); }))
    return fail(eTrailing);
  return lineends();
}

// Completes the definition: the body is registered and the fill advanced.
bool registerbody(int32_t length) {
  // Until this point the body is only bytes above the area fill, which a failed definition leaves
  // to the next one. The directory entry, made by startentry, gets its start and u16 length here,
  // and the fill moves last. Setting sub to 0 tells the dispatcher that the block is complete.
  tModuleLevel& m = lvl();
  if (length > 0xffff) return fail(kErrModuleFull);
  if (!bodyat(0, length)) return false;
  int32_t e = D.entry;
  putu32(m.bytes() + e, uint32_t(D.bodystart));
  putu16(m.bytes() + e + 4, uint16_t(length));
  m.areafill = D.bodystart + length;
  D.sub = 0;
  return true;
}

// Starts a definition of the name at the scan position in a class: the
// entry, and the body at the area fill.
bool startentry(int32_t head) {
  // The word is read once to test that it is a name, and the scan goes back because
  // defineentryhere takes the name from the scan position. The body then begins at the current
  // fill, and nothing else may claim area bytes before registerbody.
  int32_t save = scanpos();
  gettoken();
  if (toktype() != kName) return fail(eNotName);
  scanpos() = save;
  D.entry = defineentryhere(head, 0);
  if (!D.entry) return fail(eDefined);
  gettoken();  // the name itself
  D.name = std::string(toktext());
  D.bodystart = lvl().areafill;
  D.bodylen = 0;
  return true;
}

// ---- Data types --------------------------------------------------------

void typelistline() {
  // A value line appends a record of length byte, name, 0 and value number behind the 5-byte head.
  // END appends an array with the u16 name index of each value and puts its offset in bytes 0-1.
  // Red and Blue make records of 6 and 7 bytes, so the array starts at 5 + 13 = 18 and the body is
  // 22 bytes long.
  gettoken();
  if (atend()) return;  // an empty line
  if (toktype() != kName) {
    fail(eBadDatatypeLine);
    return;
  }
  if (tokvalue() == kEndCode) {
    if (!endofblock(D.name)) return;
    uint8_t* b = bodyat(0, D.bodylen);
    if (!b) return;
    int32_t arr = D.bodylen;
    if (!bodyat(arr, 2 * D.values)) return;
    b = bodyat(0, arr + 2 * D.values);
    putu16(b, uint16_t(arr));
    int32_t at = 5;
    for (int32_t k = 0; k < D.values; ++k) {
      int32_t len = b[at];
      char* name = reinterpret_cast<char*>(b + at + 1);
      int32_t n = int32_t(strnlen(name, size_t(len - 1)));
      // The name table gets the spelling as typed, and only then is the record's copy lowered.
      // Swapping the two steps would lose the capitals.
      uint16_t idx = internname(name, n);
      if (!idx) return;
      for (int32_t i = 0; i < n; ++i) name[i] = char(std::tolower(uint8_t(name[i])));
      putu16(b + arr + 2 * k, idx);
      at += len;
    }
    registerbody(arr + 2 * D.values);
    return;
  }
  if (D.values >= 255) {
    fail(kErrModuleFull);  // the count is one byte
    return;
  }
  std::string name(toktext());
  if (name.size() > 250) {
    fail(eBadDatatypeLine);
    return;
  }
  int32_t rl = int32_t(name.size()) + 3;
  uint8_t* r = bodyat(D.bodylen, rl);
  if (!r) return;
  r[0] = uint8_t(rl);
  std::memcpy(r + 1, name.data(), name.size());
  r[1 + name.size()] = 0;
  // Value numbers start at 1, which leaves 0 free as the failure result of lookupvalue.
  r[2 + name.size()] = uint8_t(1 + D.values);
  D.bodylen += rl;
  D.values += 1;
  bodyat(0, 5)[4] = uint8_t(D.values);
  lineends();
}

// ---- Control-type table -----------------------------------------------

// The table and its size within the loaded body.
const uint8_t* controltable(size_t* size) {
  const uint8_t* t = langtable(LT_CONTROLS);
  if (!t || !langdesc.body) return nullptr;
  const uint8_t* body = rtptr<uint8_t>(langdesc.body);
  *size = langdesc.size - size_t(t - body);
  // The table's head is seven u16 slots. This code reads the type list at +2, the operation sets
  // at +4 and the four template sets from +6, so with fewer than 14 bytes they could not be read.
  return *size >= 14 ? t : nullptr;
}

// Length of a keyword table (either count form) within size bytes; 0 bad.
size_t tablesize(const uint8_t* t, size_t size) {
  // A table starts with a one-byte count, or with 0 and a u16 count. Each record begins with its
  // own length. A count of 2 with records of 3 and 4 bytes gives 1 + 3 + 4 = 8.
  if (size < 1) return 0;
  size_t at = 1;
  uint32_t count = t[0];
  if (count == 0) {
    if (size < 3) return 0;
    count = getu16(t + 1);
    at = 3;
  }
  for (uint32_t k = 0; k < count; ++k) {
    // The position is tested before the length byte is read, and the length before it is added. A
    // record under 2 bytes is refused, so the walk goes forward at each step.
    if (at >= size || t[at] < 2 || at + t[at] > size) return 0;
    at += t[at];
  }
  return at;
}

// The name is resolved to a data type when the line is compiled, so a missing type shows as an
// error on the line that needs it. 0 means failure, with the message set here or left by
// classkeyword.
int32_t lookupvalue(const char* type) {
  uint32_t h = findresource(kHeadTypes, type);
  if (!h) {
    fail(eNoType);
    return 0;
  }
  return classkeyword(h);
}

// Stores one preference value of a type at p; false after an error.
bool preferencevalue(int32_t type, uint8_t* p) {
  static const char* kTypes[] = {"color", "alignment", "bordertype", "fonttype", "fontweight"};
  // Types 0 to 2 are integers of 1, 2 and 4 bytes, 3 a marked text, 4 a picture and 5 to 9
  // keywords from kTypes. The bytes written for a type must agree with preferencesize, since the
  // callers check and advance by that size.
  switch (type) {
    case 0: case 1: case 2: {
      gettoken();
      bool neg = issym(cMinus);
      if (neg) gettoken();
      if (toktype() != kInteger) return fail(eNoInteger);
      // The number is cut to the width of the field, so 300 in a one-byte setting is stored as 44.
      int32_t v = neg ? -int32_t(tokvalue()) : int32_t(tokvalue());
      if (type == 0) p[0] = uint8_t(v);
      else if (type == 1) putu16(p, uint16_t(v));
      else putu32(p, uint32_t(v));
      return true;
    }
    case 3: {
      char buf[kStringMax + 2];
      expectstring(buf, 0, 0);
      if (msg()) return false;
      uint8_t* t = reinterpret_cast<uint8_t*>(buf);
      // underlinemark changes the text in place, so the length byte is read after it. The mark
      // goes in front of the text in the name table, which makes the same text with another mark a
      // different entry.
      int32_t mark = underlinemark(t);
      int32_t n = int32_t(strnlen(buf + 1, size_t(t[0])));
      std::string s(1, char(mark));
      s.append(buf + 1, size_t(n));
      uint16_t idx = internname(s.data(), int32_t(s.size()));
      if (!idx) return false;
      putu16(p, idx);
      return true;
    }
    case 4: {
      gettoken();
      int32_t h = toktype() == kName ? findsymbol(tokvalue(), kClsPicture) : 0;
      if (!h) return fail(eNoResource);
      putu16(p, uint16_t(h));
      return true;
    }
    default: {
      if (type < 5 || type > 9) return fail(eNoWord);
      int32_t v = lookupvalue(kTypes[type - 5]);
      if (!v) return false;
      p[0] = uint8_t(v);
      return true;
    }
  }
}

// ---- Values of properties ----------------------------------------------

// The packed reference of the operand at the scan position; 0 with 232.
uint32_t packedref() {
  // The upper half of the result tells the kinds apart: 1 for a dictionary variable, else the
  // dataset's handle with the member's value below it, or 0 below for the dataset itself. A
  // variable at entry 300 gives 65536 + 300 = 65836.
  gettoken();
  if (toktype() != kName) {
    fail(eNoResource);
    return 0;
  }
  parseoperand();
  // Other messages of parseoperand are dropped here, and the class it found decides below whether
  // the operand can be used.
  if (msg() && msg() != eNoResource) setmsg(0);
  switch (compilestate().operandclass) {
    case kClsVariable: return 65536u + uint32_t(compilestate().foundentry);
    case kClsDataset: return uint32_t(compilestate().foundentry) << 16 | (uint32_t(compilestate().foundvalue) & 0xffff);
    case kClsDatasetName: return uint32_t(compilestate().foundentry) << 16;
    default:
      setmsg(0);
      fail(eNoResource);
      return 0;
  }
}

// The kinds are those of kKindWords, with 0 for a keyword of the data type whose handle is in
// extra. Each case writes as many bytes at p as valuesize gives for the kind, and the caller must
// have checked that room.
bool storevalue(int32_t kind, int32_t extra, uint8_t* p) {
  switch (kind) {
    case 0: {
      int32_t v = classkeyword(uint32_t(extra));
      if (!v) return false;
      p[0] = uint8_t(v);
      return true;
    }
    case 1: case 2: case 3: {
      gettoken();
      bool neg = issym(cMinus);
      if (neg) gettoken();
      if (toktype() != kInteger) return fail(eNoInteger);
      // The minus is applied in 64 bits, because a token value may use all 32 bits of its unsigned
      // type.
      uint32_t v = neg ? uint32_t(-int64_t(tokvalue())) : tokvalue();
      if (kind == 1) p[0] = uint8_t(v);
      else if (kind == 2) putu16(p, uint16_t(v));
      else putu32(p, v);
      return true;
    }
    case 4: {
      bool on;
      if (matchword("yes") || matchword("true")) on = true;
      else if (matchword("no") || matchword("false")) on = false;
      else return fail(eNoValue);
      if (extra < 1 || extra > 15) return fail(eNoValue);
      // Up to 15 flags share one u16, so the word is read, one bit changed and the rest kept. With
      // extra 3 the bit is 1 << 2 = 4. A caller must hand over bytes that already hold a value.
      uint16_t v = getu16(p), bit = uint16_t(1u << (extra - 1));
      putu16(p, on ? uint16_t(v | bit) : uint16_t(v & ~bit));
      return true;
    }
    case 5: case 10: case 11: {
      gettoken();
      int32_t cls = kind == 5 ? kClsPicture : kind == 10 ? kClsPulldown : kClsScreen;
      int32_t h = toktype() == kName ? findsymbol(tokvalue(), cls) : 0;
      if (!h) return fail(eNoResource);
      putu16(p, uint16_t(h));
      return true;
    }
    case 6: {
      // The first WHEN clause of a record starts a list and later ones continue it. A negative
      // result is a failure; the property's bytes are written when there is a list offset to
      // store.
      int32_t at = compilewhen(D.rec.whenlist ? 1 : 0);
      if (at < 0) return false;
      if (at > 0) {
        D.rec.whenlist = at;
        putu16(p, uint16_t(at));
      }
      return true;
    }
    case 7: case 8: {
      char buf[kStringMax + 2];
      expectstring(buf, 0, 0);
      if (msg()) return false;
      uint8_t* t = reinterpret_cast<uint8_t*>(buf);
      std::string s;
      if (kind == 8) s.push_back(char(underlinemark(t)));
      s.append(buf + 1, strnlen(buf + 1, size_t(t[0])));
      uint16_t idx = internname(s.data(), int32_t(s.size()));
      if (!idx) return false;
      putu16(p, idx);
      return true;
    }
    case 9: {
      uint32_t r = packedref();
      if (!r) return false;
      putu32(p, r);
      return true;
    }
    default:
      return fail(eNoWord);
  }
}

// ---- Records built from properties -------------------------------------

// The property-definition record of an instance, and its size, or null.
const uint8_t* propdefof(uint32_t handle, size_t* size) {
  // A dataset body holds at +8 the word index of its property definitions in the level's code
  // area, 0 for none. The level comes from the handle's bits above 14, as selfhandle packs them.
  // The size returned runs to the end of the code words and is an upper bound, so readers must
  // still check what they find inside.
  int32_t len = 0;
  const uint8_t* body = resourcebody(handle, kHeadDatasets, &len);
  if (!body || len < 15) return nullptr;
  uint32_t idx = getu32(body + 8);
  const tModuleLevel& m = modulestate().level[handle >> 14];
  if (!idx || idx >= uint32_t(m.codewords)) return nullptr;
  *size = size_t(m.codewords - int32_t(idx)) * 4;
  return rtptr<uint8_t>(m.codebase) + idx * 4;
}

// The property at the scan position in the chain, type first: its 7 value
// bytes, or null.
const uint8_t* findproperty(const tRecord& r) {
  // The scan is set back before each table is tried, since a failed match need not leave it where
  // it was. After a match it stays behind the property's name, where compilevalue goes on.
  int32_t start = scanpos();
  for (int32_t i = 0; i < r.chainlen; ++i) {
    size_t size = 0;
    const uint8_t* rec = propdefof(r.chain[i], &size);
    if (!rec || size < 9) continue;
    size_t ts = tablesize(rec + 8, size - 8);
    scanpos() = start;
    if (int32_t off = ts ? matchin(rec + 8, ts) : 0) return rec + 8 + off;
  }
  scanpos() = start;
  return nullptr;
}

// First call: the base chain and the default bytes at the output position.
bool buildrecord(tRecord& r, uint32_t type) {
  r.chainlen = 0;
  for (uint32_t h = type; h;) {
    for (int32_t i = 0; i < r.chainlen; ++i)
      if (r.chain[i] == h) return fail(eNoRoot);  // a chain that loops
    if (r.chainlen >= kBaseChainMax) return fail(eNoRoot);
    r.chain[r.chainlen++] = h;
    int32_t len = 0;
    const uint8_t* body = resourcebody(h, kHeadDatasets, &len);
    // A handle without a readable body ends the chain there, and the root test below decides
    // whether that is good enough.
    if (!body || len < 15) break;
    int32_t base = getu16(body + 4);
    h = base ? uint32_t(base) : 0;
  }
  // The last handle must be the required root, which is how a dataset that does not descend from
  // "control" is kept off a screen.
  if (r.root && r.chain[r.chainlen - 1] != r.root) return fail(eNoRoot);
  int32_t at = D.outpos;
  if (r.nameidx) {
    uint8_t* p = bodyat(at, 2);
    if (!p) return false;
    putu16(p, uint16_t(r.nameidx));
    at += 2;
  }
  r.deflen = 0;
  int32_t givers = 0;
  // Walked from the root towards the type. Types without default bytes are passed over, so the one
  // block that is allowed may come from any place in the chain.
  for (int32_t i = r.chainlen - 1; i >= 0; --i) {
    size_t size = 0;
    const uint8_t* rec = propdefof(r.chain[i], &size);
    if (!rec) continue;
    int32_t len = getu16(rec + 2), pos = getu16(rec + 4);
    if (len == 0) continue;
    // Property offsets count in each type's own block: two blocks would overlap.
    if (++givers > 1) return fail(eNoRoot);
    if (size_t(pos) + size_t(len) > size) return fail(eNoRoot);
    uint8_t* p = bodyat(at + r.deflen, len);
    if (!p) return false;
    std::memcpy(p, rec + pos, size_t(len));
    r.deflen += len;
  }
  r.overrides[0] = 0;
  r.whenlist = 0;
  r.reader = 1;
  return true;
}

// A line of a record: "end", "define" or a property line.
void propertyline(tRecord& r) {
  bool end = matchword("end"), def = !end && matchword("define");
  if (end || def) {
    // The override table goes in front of the defaults, but its length is known only now, so the
    // defaults are moved up to make room. With 48 default bytes and 2 overrides, ovlen is 13 and
    // the record is 61 bytes, or 63 with a name index. The two ranges overlap, hence memmove, and
    // bodyat has checked the grown size first.
    int32_t ovlen = r.overrides[0] * 6 + 1;
    int32_t at = D.outpos + (r.nameidx ? 2 : 0);
    uint8_t* p = bodyat(at, r.deflen + ovlen);
    if (!p) return;
    std::memmove(p + ovlen, p, size_t(r.deflen));
    std::memcpy(p, r.overrides, size_t(ovlen));
    r.length = r.deflen + ovlen + (r.nameidx ? 2 : 0);
    r.reader = end ? 0 : -1;
    // After "define" the scan stays behind that word, because compilescreen reads the next control
    // from the same line.
    if (end) endofblock(D.sub == 1 ? D.name : D.control);
    return;
  }
  gettoken();
  if (atend()) return;
  if (toktype() != kName) {
    fail(eNoWord);
    return;
  }
  scanpos() = tokstart();
  const uint8_t* v = findproperty(r);
  if (!v) {
    fail(eNoWord);
    return;
  }
  // Byte 2 holds twice the kind, less 1 if the property had an initial value. Kind 3 is stored as
  // 5 or 6, and both come back as 3 through (d + 1) / 2.
  int32_t d = v[2], kind = d > 0 ? (d + 1) / 2 : 0;
  int32_t defs = D.outpos + (r.nameidx ? 2 : 0);
  uint8_t* base = bodyat(defs, r.deflen);
  if (!base) return;
  // The limit is the length of the default block, so a property whose offset does not fit this
  // record is refused instead of writing behind it.
  if (compilevalue(kind, geti16(v + 5), v[4], base, v[3], r.deflen, r.overrides) < 0) return;
  lineends();
}

// ---- Screens -----------------------------------------------------------

void fixedcontrolstart(bool folders);

// A control's name behind its word: put in the name table, counted, its
// record to start at the body's end. False after a failure.
bool controlname(uint16_t* idx) {
  // Sets outpos to the end of the body, where the control's record will be built. bodylen itself
  // moves when the control is closed.
  gettoken();
  if (toktype() != kName) {
    fail(eNoControlName);
    return false;
  }
  std::string_view name = toktext();
  *idx = internname(name.data(), int32_t(name.size()));
  if (!*idx) return false;
  D.control = std::string(name);
  D.controls += 1;
  D.outpos = D.bodylen;
  return true;
}

void controlstart() {
  if (D.controls >= 255) {
    fail(kErrModuleFull);  // the control count is one byte
    return;
  }
  gettoken();
  if (toktype() != kName) {
    fail(eNoWord);
    return;
  }
  // A dataset of that name is tried first, so a type the program defines as "folders" takes the
  // place of the fixed control.
  uint32_t type = uint32_t(findsymbol(tokvalue(), kClsDataset));
  if (!type) {
    // findsymbol used the token already read, so the scan goes back for matchword to see the same
    // word.
    scanpos() = tokstart();
    bool folders = matchword("folders");
    if (folders || matchword("multicolumnlistbox")) {
      fixedcontrolstart(folders);
      return;
    }
    // Scroll bars are made at run time; no record is compiled for them.
    fail(eNoWord);
    return;
  }
  uint16_t idx = 0;
  if (!controlname(&idx)) return;
  D.rec.nameidx = idx;
  D.rec.root = D.root;
  D.sub = 12;
  if (!buildrecord(D.rec, type)) return;
  lineends();
}

void screencomplete() {
  // The count byte was reserved behind the screen's own record when that was closed. It is filled
  // in here because the number of controls is known only at the screen's end.
  uint8_t* p = bodyat(D.screenlen, 1);
  if (!p) return;
  p[0] = uint8_t(D.controls);
  registerbody(D.bodylen);
}

}  // namespace

// Bytes of one value: 1 for kinds 0 and 1, 4 for kinds 3 and 9, otherwise 2. storevalue writes
// these widths, so a new kind must be added in both places.
int32_t valuesize(int32_t kind) { return kind <= 1 ? 1 : kind == 3 || kind == 9 ? 4 : 2; }

// Must agree with the widths preferencevalue writes. controltablecheck uses it too, to prove that
// a setting stays within its record.
int32_t preferencesize(int32_t type) {
  switch (type) {
    case 1: case 3: case 4: return 2;
    case 2: return 4;
    default: return 1;
  }
}

// Reads "= value" for a count of 1 and "[value, value]" for any other count; a WHEN clause, kind
// 6, has neither sign. Returns the offset behind the last value, or -1 with the message set. Four
// values of kind 2 at offset 10 go to 10, 12, 14 and 16, and the result is 18. Values stored
// before a failure stay in base.
int32_t compilevalue(int32_t kind, int32_t extra, int32_t count, uint8_t* base, int32_t offset,
                     int32_t limit, uint8_t* overrides) {
  if (kind != 6) {
    gettoken();
    if (count == 1) {
      if (!issym(cEquals)) return fail(eNoEquals), -1;
    } else if (!issym(CH_LBRACKET)) {
      return fail(eNoBracket), -1;
    }
  }
  int32_t size = valuesize(kind), at = offset;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (!takecomma()) return fail(eNoClose), -1;
    }
    // Tested before each value, as the list is read while it is stored. The 255 comes from the
    // override entry, which keeps the offset in one byte.
    if (at + size > limit || at > 255) return fail(eNoWord), -1;
    // "valueof(name)" records a reference for this offset and leaves the default bytes as they
    // are. Callers that pass no override table do not have the word, and storevalue then sees it
    // as a value.
    if (overrides && matchword("valueof")) {
      gettoken();
      if (!issym(cLParen)) return fail(eNoBracket), -1;
      uint32_t ref = packedref();
      if (!ref) return -1;
      gettoken();
      if (!issym(cRParen)) return fail(eNoClose), -1;
      if (overrides[0] >= kOverrideMax) return fail(kErrModuleFull), -1;
      uint8_t* e = overrides + 1 + 6 * overrides[0];
      e[0] = uint8_t(kind);
      e[1] = uint8_t(at);
      putu32(e + 2, ref);
      overrides[0] += 1;
    } else if (!storevalue(kind, extra, base + at)) {
      return -1;
    }
    at += size;
  }
  if (kind != 6 && count != 1) {
    gettoken();
    if (!issym(CH_RBRACKET)) return fail(eNoClose), -1;
  }
  return at;
}

// ---- Preferences ---------------------------------------------------------

bool preferenceitem(const char* type) {
  size_t size = 0;
  const uint8_t* t = controltable(&size);
  int32_t list = t ? getu16(t + 2) : 0;
  if (!t || !list || size_t(list) >= size) return fail(eNoPrefs);
  size_t ts = tablesize(t + list, size - size_t(list));
  int32_t off = ts ? findtext(t + list, ts, type, 1) : 0;
  // A type's four value bytes are the u16 offset of its settings table and the u16 length of its
  // record; both must lie inside the control table before they are read.
  if (!off || size_t(list + off + 4) > size) return fail(eNoPrefs);
  int32_t settings = getu16(t + list + off);
  // The settings table is walked once here to see that its records hold together, before the first
  // settings line is matched against it.
  if (!settings || size_t(settings) >= size || !tablesize(t + settings, size - size_t(settings)))
    return fail(eNoPrefs);
  D.settings = settings;
  D.deflength = getu16(t + list + off + 2);
  return true;
}

void compilepreferences() {
  if (!startentry(kHeadPrefs)) return;
  gettoken();
  if (!atend()) {
    fail(eNoInteger);
    return;
  }
  if (!preferenceitem("preferences")) return;
  tModuleLevel& m = lvl();
  // Settings the block leaves out must read as zero, so the space is cleared over 1000 bytes or
  // over the record if that is longer. This runs before bodyat has checked the room, so the length
  // is clipped to the area: with 400 bytes left, 400 are cleared and a longer record is then
  // refused.
  int32_t clear = std::min(std::max(kPrefsCleared, D.deflength), m.areasize - D.bodystart);
  std::memset(m.bytes() + D.bodystart, 0, size_t(std::max(clear, 0)));
  if (!bodyat(0, D.deflength)) return;
  D.reclen = D.deflength;
  D.writepos = 0;
  D.sub = 1;
}

void preferenceline() {
  D.reclen = std::max(D.reclen, D.writepos);
  if (matchword("end")) {
    if (endofblock(D.name)) registerbody(D.reclen);
    return;
  }
  gettoken();
  if (atend()) return;
  scanpos() = tokstart();
  size_t size = 0;
  const uint8_t* t = controltable(&size);
  size_t ts = t ? tablesize(t + D.settings, size - size_t(D.settings)) : 0;
  int32_t off = ts ? matchin(t + D.settings, ts) : 0;
  if (!off) {
    fail(eNoWord);
    return;
  }
  const uint8_t* v = t + D.settings + off;
  // A setting's value bytes are an i16 type, an i16 offset in the record and, at +4, the number of
  // values.
  int32_t type = geti16(v), count = v[4];
  D.writepos = geti16(v + 2);
  gettoken();
  if (count == 1 ? !issym(cEquals) : !issym(CH_LBRACKET)) {
    fail(count == 1 ? eNoEquals : eNoBracket);
    return;
  }
  int32_t size1 = preferencesize(type);
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (!takecomma()) {
        fail(eNoClose);
        return;
      }
    }
    // Settings come from the description: none may write past its record.
    if (D.writepos < 0 || D.writepos + size1 > D.deflength) {
      fail(eNoWord);
      return;
    }
    uint8_t* p = bodyat(D.writepos, size1);
    if (!p || !preferencevalue(type, p)) return;
    D.writepos += size1;
  }
  if (count != 1) {
    gettoken();
    if (!issym(CH_RBRACKET)) {
      fail(eNoClose);
      return;
    }
  }
  if (lineends()) D.reclen = std::max(D.reclen, D.writepos);
}

void compiletypelist() {
  if (D.sub == 0) {
    if (!startentry(kHeadTypes)) return;
    if (!lineends()) return;
    uint8_t* b = bodyat(0, 5);
    if (!b) return;
    // Head of the body: bytes 0-1 get the offset of the index array at END, byte 2 is 1, and byte
    // 4 counts the values as they arrive.
    std::memset(b, 0, 5);
    b[2] = 1;
    D.bodylen = 5;
    D.values = 0;
    D.sub = 1;
    return;
  }
  typelistline();
}

// ---- Screens ---------------------------------------------------------------

void compileproperties() { propertyline(D.rec); }

void compilescreen() {
  // State 1 reads the screen's own properties, 2 waits between controls, 12 reads a control built
  // from a dataset type, 11 a folders control and 14 a multicolumn list box. The last three return
  // to 2, where END completes the screen.
  switch (D.sub) {
    case 0: {
      // Kept in D for the whole block, since the chain of each control built from a type is tested
      // against it.
      D.root = findresource(kHeadDatasets, "control");
      if (!D.root) {
        fail(eNoControl);
        return;
      }
      if (!startentry(kHeadScreens) || !lineends()) return;
      uint32_t dialog = findresource(kHeadDatasets, "dialog");
      if (!dialog) {
        fail(eNoDialog);
        return;
      }
      D.outpos = 0;
      D.controls = 0;
      D.rec = tRecord{};
      D.rec.root = D.root;
      D.sub = 1;
      if (!buildrecord(D.rec, dialog)) return;
      // The window system reads the control count at byte 48 of the record.
      if (D.rec.deflen != kWindowRecord) fail(eNoDialog);
      return;
    }
    case 11: compilefolders(); return;
    case 14: compilemclistbox(); return;
    case 1:
    case 12:
      compileproperties();
      if (msg() || D.rec.reader == 1) return;
      if (D.sub == 1) {
        // The screen's record is followed by the one-byte control count and then by the controls,
        // so bodylen starts one behind the record.
        D.screenlen = D.rec.length;
        D.bodylen = D.rec.length + 1;
        if (!bodyat(D.rec.length, 1)) return;
      } else {
        D.bodylen += D.rec.length;
      }
      if (D.rec.reader == 0) {
        if (D.sub == 1) screencomplete();  // the screen's own "end"
        else D.sub = 2;
        return;
      }
      // Closed by "define": the next control starts on the same line. A
      // control closed that way ends where the next begins.
      if (D.sub == 12) D.depth -= 1;
      D.sub = 2;
      controlstart();
      return;
    case 2:
      if (matchword("define")) {
        controlstart();
        return;
      }
      if (matchword("end")) {
        if (endofblock(D.name)) screencomplete();
        return;
      }
      gettoken();
      if (!atend()) fail(eNoWord);
      return;
    default:
      fail(eNoWord);
  }
}

// ---- Tab folders and multicolumn list boxes ---------------------------------

namespace {

// Lengths of the parts that lie in D.fixed and come before the item or column list. The offsets
// used in the two line handlers must stay below them.
constexpr int32_t kFoldersFixed = 22, kListboxFixed = 42, kFoldersMax = 20;

// Compiles a WHEN clause into the list whose offset is at p (u16, 0 none).
// A list is continued only while it is the one built last: the compiler
// takes back the end mark of whatever list ends the action area.
bool whenat(uint8_t* p) {
  int32_t list = getu16(p);
  if (list && list != D.lastlist) return fail(eNoEntry);
  int32_t at = compilewhen(list ? 1 : 0);
  if (at < 0) return false;
  if (!list) {
    putu16(p, uint16_t(at));
    D.lastlist = at;
  }
  return true;
}

// "=" behind the word just read; false (and the error) without it.
bool equalsnext() {
  gettoken();
  if (!issym(cEquals)) return fail(eNoEquals);
  return true;
}

// A yesno, color or alignment value behind '=': the value number, 0 after an error.
int32_t typedvalue(const char* type) {
  gettoken();
  if (!issym(cEquals)) return fail(eNoEquals), 0;
  return lookupvalue(type);
}

// "= integer" into one byte.
bool bytevalue(uint8_t* p) {
  gettoken();
  if (!issym(cEquals)) return fail(eNoEquals);
  gettoken();
  if (toktype() != kInteger) return fail(eNoInteger);
  *p = uint8_t(tokvalue());
  return true;
}

// Appends an item or column: u8 text length + 1, u8 mark, the text, then
// tail bytes of zeros.
bool listentry(int32_t tail) {
  char buf[kStringMax + 2];
  expectstring(buf, 0, 0);
  if (msg()) return false;
  uint8_t* t = reinterpret_cast<uint8_t*>(buf);
  int32_t mark = underlinemark(t);
  int32_t n = t[0];
  // The readers walk the list by its length byte.
  if (D.list.empty()) D.list.assign(2, '\0');  // u8 length, u8 count
  if (D.list.size() + 2 + size_t(n) + size_t(tail) > 255) return fail(kErrModuleFull);
  // Position of the entry's tail, for the lines that follow it. The first item "Home" starts at 2
  // behind the list's head, so its tail is at 2 + 2 + 4 = 8; with two tail bytes the list is then
  // 10 long and its first two bytes are 10 and 1.
  D.current = int32_t(D.list.size()) + 2 + n;
  D.list.push_back(char(n + 1));
  D.list.push_back(char(mark));
  D.list.append(buf + 1, size_t(n));
  D.list.append(size_t(tail), '\0');
  D.list[1] = char(D.list[1] + 1);
  D.list[0] = char(D.list.size());
  return true;
}

// Closes the record: the fixed part, the list, a pad byte.
void fixedcontrolend(int32_t fixedlen) {
  if (!endofblock(D.control)) return;
  // A list box without columns has an empty list, not even its two head bytes, and comes to 42 + 0
  // + 1 = 43 bytes.
  int32_t len = fixedlen + int32_t(D.list.size()) + 1;
  uint8_t* p = bodyat(D.outpos, len);
  if (!p) return;
  std::memcpy(p, D.fixed, size_t(fixedlen));
  std::memcpy(p + fixedlen, D.list.data(), D.list.size());
  p[len - 1] = 0;
  D.bodylen += len;
  // Back to the state between controls, with bodylen behind this record so that the next control
  // starts there.
  D.sub = 2;
}

}  // namespace

// Returns 1 when the line was one of the words here, and 0 with the scan back at its start when it
// is left to the caller. A missing '=' also gives 0, but with the message set, so a caller must
// test msg() before it tries its own words.
int32_t compilestyle(uint16_t* flags) {
  static const struct {
    const char* word;
    const char* value;
    uint16_t flag;
    bool strict;  // another value leaves the line to the control's own words
  } kStyles[] = {
      {"visible", "no", 4, true},       {"tabstop", "yes", 8, true},  {"borderstyle", "single", 16, true},
      {"vertscrollbar", "yes", 32, true}, {"hortscrollbar", "yes", 64, false}, {"enable", "no", 128, false},
  };
  int32_t start = scanpos();
  for (const auto& st : kStyles) {
    if (!matchword(st.word)) continue;
    gettoken();
    if (!issym(cEquals)) return fail(eNoEquals), 0;
    if (matchword(st.value)) {
      *flags = uint16_t(*flags | st.flag);
    } else if (st.strict) {
      // "tabstop = yes" sets a flag here, while "tabstop = 3" is given back whole and then read as
      // a byte by the control's own table.
      scanpos() = start;
      return 0;
    } else {
      gettoken();  // any other value sets nothing
    }
    lineends();
    return 1;
  }
  scanpos() = start;
  return 0;
}

bool compilecoords(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  gettoken();
  if (!issym(CH_LBRACKET)) return fail(eNoBracket);
  int32_t* out[4] = {x, y, w, h};
  for (int32_t i = 0; i < 4; ++i) {
    // The comma is optional: its result is not used, so "[1 2 3 4]" is taken as well. If the line
    // fails, the values read up to then have already been stored through the pointers.
    if (i) takecomma();
    gettoken();
    bool neg = issym(cMinus);
    if (neg) gettoken();
    if (toktype() != kInteger) return fail(eNoInteger);
    *out[i] = neg ? -int32_t(tokvalue()) : int32_t(tokvalue());
  }
  gettoken();
  if (!issym(CH_RBRACKET)) return fail(eNoClose);
  return lineends();
}

namespace {

// Lines both kinds share: style, coordinates, "end". 1 taken, 0 not, -1 failed.
int32_t sharedline(int32_t fixedlen, int32_t items) {
  // The style flags are the u16 at +4 and the coordinates four u16 from +6 to +13. They are
  // gathered in locals and stored after the line has passed, and the message is tested first
  // because compilestyle reports an error with the same 0 as an unknown word.
  uint16_t flags = getu16(D.fixed + 4);
  int32_t taken = compilestyle(&flags);
  if (msg()) return -1;
  putu16(D.fixed + 4, flags);
  if (taken) return 1;
  if (matchword("coordinates")) {
    int32_t c[4];
    if (!compilecoords(c, c + 1, c + 2, c + 3)) return -1;
    for (int32_t i = 0; i < 4; ++i) putu16(D.fixed + 6 + 2 * i, uint16_t(c[i]));
    return 1;
  }
  if (matchword("end")) {
    // A folders control without pages has nothing to show or divide by.
    if (D.fixed[3] == 5 && items == 0) return fail(eNoWord), -1;
    fixedcontrolend(fixedlen);
    return msg() ? -1 : 1;
  }
  return 0;
}

}  // namespace

void compilefolders() {
  int32_t items = D.list.empty() ? 0 : uint8_t(D.list[1]);
  int32_t r = sharedline(kFoldersFixed, items);
  if (r) return;
  uint8_t* f = D.fixed;
  static const char* kBytes[] = {"fontsize", "tabfontsize", "tabheight", "tabwidth", "tabselected", "taborder", "tabstop"};
  // fontsize and tabfontsize share byte 14, so the later of the two lines decides. tabstop at 19
  // is reached when compilestyle has handed the line back.
  static const int32_t kAt[] = {14, 14, 15, 16, 17, 18, 19};
  for (int32_t i = 0; i < 7; ++i)
    if (matchword(kBytes[i])) {
      if (bytevalue(f + kAt[i])) lineends();
      return;
    }
  if (matchword("item")) {
    if (items >= kFoldersMax) {
      fail(kErrModuleFull);  // the window system keeps 20 pages
      return;
    }
    // The two tail bytes are the offset of the item's WHEN list, 0 until a "when" line follows.
    if (listentry(2)) lineends();
    return;
  }
  if (matchword("alignment")) {
    if (!equalsnext()) return;
    static const char* kAlign[] = {"up", "down", "left", "right"};
    for (int32_t i = 0; i < 4; ++i)
      if (matchword(kAlign[i])) {
        f[20] = uint8_t(i);
        lineends();
        return;
      }
    fail(eNoValue);
    return;
  }
  if (matchword("autopaint")) {
    if (int32_t v = typedvalue("yesno")) {
      f[21] = uint8_t(v);
      lineends();
    }
    return;
  }
  if (matchword("when")) {
    if (!items) {
      fail(eNoWord);
      return;
    }
    // D.current is the tail of the newest item, so a WHEN line belongs to the item above it.
    // whenat works on a copy, which is written back once the clause has compiled.
    std::vector<uint8_t> off(D.list.begin() + D.current, D.list.begin() + D.current + 2);
    if (whenat(off.data())) std::memcpy(D.list.data() + D.current, off.data(), 2);
    return;
  }
  gettoken();
  if (!atend()) fail(eNoWord);
}

void compilemclistbox() {
  int32_t r = sharedline(kListboxFixed, 0);
  if (r) return;
  uint8_t* f = D.fixed;
  static const char* kColours[] = {"fontcolor", "backgroundcolor", "disabledfontcolor", "disabledbackgroundcolor",
                                   "disabledhighlightfontcolor", "disabledhighlightbackgroundcolor",
                                   "highlightfontcolor", "highlightbackgroundcolor", "headerfontcolor",
                                   "headerbackgroundcolor", "headerdisabledfontcolor", "headerdisabledbackgroundcolor"};
  for (int32_t i = 0; i < 12; ++i)
    if (matchword(kColours[i])) {
      if (int32_t v = typedvalue("color")) {
        // The twelve colours take bytes 22 to 33 in the order of kColours, so a word may not
        // change its place in that array without the record's layout changing too.
        f[22 + i] = uint8_t(v);
        lineends();
      }
      return;
    }
  static const char* kYesno[] = {"disable", "vertscrollbar", "horzscrollbar"};
  static const int32_t kYesnoAt[] = {21, 34, 35};
  for (int32_t i = 0; i < 3; ++i)
    if (matchword(kYesno[i])) {
      if (int32_t v = typedvalue("yesno")) {
        f[kYesnoAt[i]] = uint8_t(v);
        lineends();
      }
      return;
    }
  static const char* kBytes[] = {"fontsize", "taborder", "tabstop"};
  static const int32_t kAt[] = {16, 19, 20};
  for (int32_t i = 0; i < 3; ++i)
    if (matchword(kBytes[i])) {
      if (bytevalue(f + kAt[i])) lineends();
      return;
    }
  if (matchword("shortcutkey")) {
    // A marked text whose u16 name index goes to +14. The limit of 16 leaves room for just this
    // one value, and without an override table "valueof" is not accepted here.
    if (compilevalue(8, 0, 1, f, 14, 16, nullptr) >= 0) lineends();
    return;
  }
  if (matchword("column")) {
    // A column's 13 tail bytes are the u16 width, the alignment at +2, the references of its data
    // source at +3 and its bitmaps at +7, and the WHEN list offset at +11. The column lines that
    // follow fill them in for the newest column.
    if (!listentry(13)) return;
    D.list[size_t(D.current) + 2] = 1;  // align's default
    lineends();
    return;
  }
  if (matchword("when")) {
    whenat(f + 36);
    return;
  }
  if (matchword("selectionvector")) {
    if (uint32_t ref = packedref()) {
      putu32(f + 38, ref);
      lineends();
    }
    return;
  }
  static const char* kColumn[] = {"columnwidth", "align", "datasource", "bitmapvector", "whenheader"};
  for (int32_t i = 0; i < 5; ++i) {
    if (!matchword(kColumn[i])) continue;
    // Without a column there is no tail to write to, and D.current would point into an empty
    // string.
    if (D.list.empty()) {
      fail(eNoWord);
      return;
    }
    uint8_t* c = reinterpret_cast<uint8_t*>(D.list.data()) + D.current;
    switch (i) {
      case 0: {
        if (!equalsnext()) return;
        gettoken();
        if (toktype() != kInteger) {
          fail(eNoInteger);
          return;
        }
        putu16(c, uint16_t(tokvalue()));
        lineends();
        return;
      }
      case 1:
        if (int32_t v = typedvalue("alignment")) {
          c[2] = uint8_t(v);
          lineends();
        }
        return;
      case 2: case 3:
        if (uint32_t ref = packedref()) {
          // datasource, i = 2, goes to +3 and bitmapvector, i = 3, to +7.
          putu32(c + 3 + 4 * (i - 2), ref);
          lineends();
        }
        return;
      default:
        whenat(c + 11);
        return;
    }
  }
  gettoken();
  if (!atend()) fail(eNoWord);
}

namespace {

void fixedcontrolstart(bool folders) {
  uint16_t idx = 0;
  if (!controlname(&idx)) return;
  std::memset(D.fixed, 0, sizeof D.fixed);
  // The record starts with the control's name index. Byte 3 tells the two kinds apart: 5 for
  // folders and 15 for a list box, and sharedline tests it at END.
  putu16(D.fixed, idx);
  D.list.clear();
  D.current = 0;
  uint8_t* f = D.fixed;
  if (folders) {
    f[3] = 5;
    f[19] = 2;
    f[21] = 2;
    D.sub = 11;
  } else {
    // Fifteen bytes for offsets 21 to 35: the disable byte, the twelve colours in the order of
    // kColours, and the two scroll bar bytes. A property line overwrites its own byte.
    static const uint8_t kDefaults[] = {1, 1, 9, 2, 10, 10, 2, 9, 7, 1, 10, 2, 10, 2, 2};
    f[3] = 15;
    f[20] = 2;
    std::memcpy(f + 21, kDefaults, sizeof kDefaults);
    D.sub = 14;
  }
  lineends();
}

}  // namespace

// ---- Datasets and interface instances ---------------------------------------

namespace {

// The level sits above bit 14 and the name offset below, so level 1 and offset 300 give 16384 +
// 300 = 16684. propdefof gets the level back with a shift by 14.
uint32_t selfhandle() { return uint32_t(D.level) << 14 | uint32_t(modulestate().defnameoff); }

// Appends a member record; false after an error.
bool addmember(int32_t kind) {
  gettoken();
  if (toktype() != kName) return fail(eNotName);
  std::string typed(toktext());
  // Keeps the record's length in its one byte: 240 characters with 9 more bytes, or 11 for a
  // procedure, make 251 at most.
  if (typed.size() > 240) return fail(eNotName);
  std::string low = typed;
  for (char& c : low) c = char(std::tolower(uint8_t(c)));
  uint16_t idx = internname(typed.data(), int32_t(typed.size()));
  if (!idx) return false;
  int32_t extra = kind ? 2 : 0;
  // Length byte, lowered name, 0, then 7 value bytes: the kind, the u32 dictionary entry at +1 and
  // the u16 name index at +5. Procedures and methods add the u16 data cell at +7. A procedure
  // "Run" takes 1 + 3 + 1 + 7 + 2 = 14 bytes.
  int32_t rl = 1 + int32_t(low.size()) + 1 + 7 + extra;
  uint8_t* r = bodyat(D.bodylen, rl);
  if (!r) return false;
  std::memset(r, 0, size_t(rl));
  r[0] = uint8_t(rl);
  std::memcpy(r + 1, low.data(), low.size());
  // Kept as an offset because the dictionary entry is filled in later: for a variable at its END
  // line, for a procedure right after this call.
  D.member = D.bodylen + 1 + int32_t(low.size()) + 1;
  D.membername = low;
  uint8_t* v = r + 1 + low.size() + 1;
  v[0] = uint8_t(kind);
  putu16(v + 5, idx);
  D.bodylen += rl;
  D.members += 1;
  putu16(bodyat(13, 2), uint16_t(D.members));
  return true;
}

void propdefline();

void datasetline() {
  modulestate().thisobject = 0;
  if (matchword("end")) {
    if (!endofblock(D.name)) return;
    tWorkState& w = workstate();
    putu16(bodyat(6, 2), uint16_t(D.datapos - w.dataarea.fill));
    if (!registerbody(D.bodylen)) return;
    w.dataarea.fill = D.datapos;
    return;
  }
  if (matchword("datasource")) {
    int32_t v = typedvalue("datasource");
    if (!v) return;
    bodyat(0, 1)[0] = uint8_t(v);
    lineends();
    return;
  }
  if (matchword("define")) {
    int32_t kind = matchword("variable") ? 0 : matchword("procedure") ? 1 : matchword("method") ? 2 : -1;
    if (kind >= 0) {
      if (!addmember(kind)) return;
      // Set while a member is being compiled; the next line of the dataset block clears it again.
      modulestate().thisobject = selfhandle();
      if (kind == 0) {
        D.sub = 2;
        D.vartype = D.varextra = D.vardesc = 0;
        D.varcell = D.datapos;
        return;
      }
      tWorkState& w = workstate();
      int32_t e = dictarea().fill;
      // Room for the data cell and the dictionary entry is tested before either is touched, so a
      // full area leaves both fills where they were.
      if (!w.dataarea.holds(D.datapos) || D.datapos >= w.datalimit || !dictarea().holds(e, 11) || e + 10 >= dictarea().top) {
        fail(D.datapos >= w.datalimit ? eDataLimit : eDictFull);
        return;
      }
      uint8_t* v = bodyat(D.member, 9);
      putu32(v + 1, uint32_t(e));
      putu16(v + 7, uint16_t(D.datapos));
      // The data cell holds the procedure's dictionary entry number, and the member record keeps
      // both the entry and the cell.
      w.dataarea.at(D.datapos) = e;
      D.datapos += 1;
      w.dataarea.fill += 1;
      // The first word of a member's entry is its dataset's handle, negated. Variables get the
      // same mark in variableline.
      dictarea().at(e) = -int32_t(selfhandle());
      dictarea().fill = e + 1;
      if (!newsymbol(e, kind)) return;
      // The procedure's statements are compiled by the driver up to its END.
      D.suspended = true;
      // compiledefine counted this "define", but the matching END belongs to the procedure and is
      // taken by the driver, so the count is undone here.
      D.depth -= 1;
      rstate() = 0;
      return;
    }
    if (matchword("properties")) {
      if (!lineends()) return;
      // Eight head bytes and the count byte of an empty keyword table, so findtext can search the
      // table from the first property on.
      D.propdef.assign(9, '\0');
      std::memset(D.init, 0, sizeof D.init);
      D.offset = 0;
      D.propcount = 0;
      D.sub = 4;
      return;
    }
    fail(eNoValue);
    return;
  }
  gettoken();
  if (!atend()) fail(eNoWord);
}

void variableline() {
  gettoken();
  if (atend()) return;
  if (toktype() != kName) {
    fail(eNotName);
    return;
  }
  scanpos() = tokstart();
  tWorkState& w = workstate();
  if (matchword("end")) {
    if (!endofblock(D.membername)) return;
    int32_t e = dictarea().fill;
    if (!dictarea().holds(e, 7) || e + 7 >= dictarea().top) {
      fail(eDictFull);
      return;
    }
    // Texts take whole words: a length of 10 gives (10 - 1) / 4 + 1 = 3. Other types, and a
    // variable without a datatype line, take one.
    int32_t words = D.vartype > 0 ? (D.vartype - 1) / 4 + 1 : 1;
    if (D.datapos + words > w.datalimit || !w.dataarea.holds(D.datapos, words)) {
      fail(eDataLimit);
      return;
    }
    // The entry is written at the variable's END, when its type is known: the owner, the number of
    // words, the data cell at +3 and the type descriptor at +5. Its position then goes into the
    // member record. datapos moves here as well, while the area's own fill waits until the dataset
    // is registered.
    dictarea().at(e) = -int32_t(selfhandle());
    dictarea().at(e + 1) = words;
    dictarea().at(e + 2) = 0;
    dictarea().at(e + 3) = D.varcell;
    dictarea().at(e + 4) = 0;
    dictarea().at(e + 5) = D.vardesc;
    dictarea().at(e + 6) = 0;
    dictarea().fill = e + 7;
    putu32(bodyat(D.member + 1, 4), uint32_t(e));
    D.datapos += words;
    D.sub = 1;
    return;
  }
  if (matchword("datatype")) {
    int32_t e = dictarea().fill;
    if (!dictarea().holds(e, 3) || e + 3 >= dictarea().top) {
      fail(eDictFull);
      return;
    }
    int32_t desc[3];
    int32_t t = scandatatype(desc);
    if (msg()) return;
    // The descriptor goes into the dictionary in front of the variable's entry, which refers to it
    // by this position. Room was tested before the type was scanned.
    for (int32_t i = 0; i < 3; ++i) dictarea().at(e + i) = desc[i];
    dictarea().fill = e + 3;
    D.vartype = t;
    D.varextra = desc[2];
    D.vardesc = e;
    lineends();
    return;
  }
  if (matchword("initialvalue")) {
    gettoken();
    if (!issym(cEquals)) {
      // A constant list is the one type that may leave out the '=', and then nothing else may
      // stand on the line.
      if (D.vartype != -8 || !atend()) {
        fail(eNoEquals);
        return;
      }
      // A constant list: its text lines follow up to their own "end".
      D.lines.clear();
      // The list has an "end" of its own, which compiledefine will subtract from the depth. It
      // opens without the word "define", so it is counted here.
      D.depth += 1;
      D.sub = 3;
      return;
    }
    int32_t words = D.vartype > 0 ? (D.vartype - 1) / 4 + 1 : 1;
    // The value is stored before the cells are claimed at END, so the room is tested here too. The
    // datatype line must come first, as it fixes how many words there are.
    if (!w.dataarea.holds(D.varcell, words) || D.varcell + words > w.datalimit) {
      fail(eDataLimit);
      return;
    }
    if (D.vartype == -1) {
      gettoken();
      bool neg = issym(cMinus);
      if (neg) gettoken();
      if (toktype() != kInteger) {
        fail(eNoInteger);
        return;
      }
      w.dataarea.at(D.varcell) = neg ? -int32_t(tokvalue()) : int32_t(tokvalue());
    } else if (D.vartype > 0) {
      char buf[kStringMax + 2];
      expectstring(buf, 0, 0);
      if (msg()) return;
      uint8_t* cells = reinterpret_cast<uint8_t*>(w.dataarea.word(D.varcell));
      std::memset(cells, 0, size_t(words) * 4);
      // A longer text is cut to the variable's words and a shorter one is followed by the zeros
      // set above. A length of 10 has 3 words, so up to 12 bytes are kept.
      int32_t n = std::min<int32_t>(uint8_t(buf[0]), words * 4);
      std::memcpy(cells, buf + 1, size_t(n));
    } else if (D.vartype == -7) {
      int32_t v = classkeyword(uint32_t(D.varextra));
      if (!v) return;
      w.dataarea.at(D.varcell) = v;
    } else {
      // Reals, money and dates have no sound initial value here.
      fail(eNoValue);
      return;
    }
    lineends();
    return;
  }
  fail(eNoWord);
}

// The position fixes the kind: the word at index k is kind k + 1, from bytevalue as 1 to screen as
// 11. storevalue and valuesize go by these numbers, and they are also part of stored property
// records, so the order must not change.
constexpr const char* kKindWords[] = {"bytevalue", "shortvalue", "longvalue", "binaryflag", "bitmap", "executable",
                                      "text", "underlinedtext", "variable", "menu", "screen"};

// A property line of a properties block.
void propdefline() {
  gettoken();
  if (atend()) return;
  if (toktype() != kName) {
    fail(eNotName);
    return;
  }
  scanpos() = tokstart();
  if (matchword("end")) {
    matchword("properties");  // "END PROPERTIES", as the writer writes it
    if (!lineends()) return;
    std::string& r = D.propdef;
    uint8_t* rb = reinterpret_cast<uint8_t*>(r.data());
    // The default bytes are added behind the table, and behind the link list if there is one.
    // Without any, both the length and the position stay 0 and buildrecord passes the type over.
    putu16(rb + 2, uint16_t(D.offset));
    if (D.offset) {
      putu16(rb + 4, uint16_t(r.size()));
      r.append(reinterpret_cast<const char*>(D.init), size_t(D.offset));
    }
    // The record is stored in the code area in whole words: 21 bytes take (21 - 1) / 4 + 1 = 6.
    // The rest of the last word is cleared.
    int32_t words = int32_t(r.size() - 1) / 4 + 1;
    int32_t at = codearea().fill;
    if (!codearea().holds(at, words) || at + words > codearea().top) {
      fail(eCodeFull);
      return;
    }
    std::memset(codearea().word(at), 0, size_t(words) * 4);
    std::memcpy(codearea().word(at), r.data(), r.size());
    codearea().fill = at + words;
    // The code area has grown by the record, so the emitter's positions are moved behind it. The
    // dataset body then gets the record's word index at +8, where propdefof looks for it.
    workstate().emitbase = workstate().pc = codearea().fill;
    putu32(bodyat(8, 4), uint32_t(at));
    D.sub = 1;
    return;
  }
  if (matchword("define")) {
    if (!matchword("interface")) {
      fail(eDefineInterface);
      return;
    }
    // The interface link list, headed by the interface's name (0 none).
    if (getu16(D.propdef.data()) != 0) {
      fail(eDefineInterface);  // one list to a block
      return;
    }
    uint16_t idx = 0;
    gettoken();
    if (!atend()) {
      std::string_view name = toktext();
      if (toktype() != kName || !(idx = internname(name.data(), int32_t(name.size())))) {
        fail(eNotName);
        return;
      }
      if (!lineends()) return;
    }
    // The list starts where the table ends, so this offset also tells compilemember how long the
    // table is. Its first two bytes are the name index.
    putu16(D.propdef.data(), uint16_t(D.propdef.size()));
    D.propdef.push_back(char(idx & 0xff));
    D.propdef.push_back(char(idx >> 8));
    D.sub = 5;
    return;
  }
  // The table must stay in front of the interface link list.
  if (getu16(D.propdef.data()) != 0) {
    fail(eNoWord);
    return;
  }
  gettoken();
  // The spelling as typed goes to the name table and the lowered one into the record, where
  // properties are searched.
  std::string typed(toktext());
  std::string low = typed;
  for (char& c : low) c = char(std::tolower(uint8_t(c)));
  if (low.size() > 240) {
    fail(eNotName);
    return;
  }
  int32_t kind = -1, extra = 0, count = 1, shared = -1;
  bool init = false;
  for (;;) {
    gettoken();
    if (atend()) break;
    scanpos() = tokstart();
    // The clauses may follow in any order, but for two rules: the data type comes before an
    // initial value, and the base property does too, because the value is stored at once and must
    // know its bytes.
    if (matchword("datatype")) {
      if (!equalsnext()) return;
      kind = -1;
      for (int32_t k = 0; k < 11 && kind < 0; ++k)
        if (matchword(kKindWords[k])) kind = k + 1;
      if (kind < 0) {
        gettoken();
        int32_t h = toktype() == kName ? findsymbol(tokvalue(), kClsTypeValue) : 0;
        if (!h) {
          fail(eTrailing);
          return;
        }
        kind = 0;
        extra = h;
      }
      int32_t save = scanpos();
      gettoken();
      if (issym(cLParen)) {
        gettoken();
        if (toktype() != kInteger) {
          fail(eNoInteger);
          return;
        }
        // For binaryflag the number is the bit and the count stays 1; for the other kinds it is
        // the count. shortvalue(4) is four values in 8 bytes, binaryflag(3) is bit 3 of one u16.
        if (kind == 4) extra = int32_t(tokvalue());
        else count = int32_t(tokvalue());
        gettoken();
        if (!issym(cRParen)) {
          fail(eDecimals);
          return;
        }
      } else {
        scanpos() = save;
      }
    } else if (matchword("initialvalue")) {
      // A value needs its kind first; a WHEN clause is not a default value.
      if (kind < 0 || kind == 6 || init) {
        fail(eNoValue);
        return;
      }
      int32_t size = valuesize(kind) * count;
      // A property with a base property uses that one's bytes, others the next free ones. The same
      // choice is made again after the loop for properties without an initial value.
      int32_t at = shared >= 0 ? shared : D.offset;
      if (at + size > 255 || at + size > kInitBuffer) {
        fail(kErrModuleFull);
        return;
      }
      if (compilevalue(kind, extra, count, D.init, at, at + size, nullptr) < 0) return;
      init = true;
    } else if (matchword("baseproperty")) {
      if (init) {
        fail(eBaseAfterInit);
        return;
      }
      if (!equalsnext()) return;
      gettoken();
      std::string bname(toktext());
      for (char& c : bname) c = char(std::tolower(uint8_t(c)));
      const uint8_t* rb = reinterpret_cast<const uint8_t*>(D.propdef.data());
      int32_t off = findtext(rb + 8, D.propdef.size() - 8, bname.c_str(), 1);
      if (toktype() != kName || !off) {
        fail(eTrailing);
        return;
      }
      // Value byte 3 of the found record is its offset in the default bytes. findtext counts from
      // the table, which starts at byte 8.
      shared = rb[8 + off + 3];
    } else {
      fail(eNoValue);
      return;
    }
  }
  if (kind < 0) {
    fail(eNoValue);  // a property needs its data type
    return;
  }
  if (count < 0 || count > 255 || D.propcount >= 255) {
    fail(kErrModuleFull);
    return;
  }
  int32_t size = valuesize(kind) * count;
  int32_t at = shared >= 0 ? shared : D.offset;
  if (at + size > 255 || at + size > kInitBuffer) {
    fail(kErrModuleFull);  // offsets are single bytes
    return;
  }
  uint16_t idx = internname(typed.data(), int32_t(typed.size()));
  if (!idx) return;
  // Packs the kind and whether a default was given: longvalue, kind 3, is 6 without and 5 with
  // one. propertyline undoes it with (d + 1) / 2, so a change here needs one there.
  int32_t d = kind == 0 ? 0 : 2 * kind - (init ? 1 : 0);
  std::string rec;
  // The length byte covers itself, the name, its 0 and the 7 value bytes: "width" gives 5 + 9 =
  // 14. The 240 limit on names keeps it in one byte.
  rec.push_back(char(low.size() + 9));
  rec += low;
  rec.push_back(0);
  uint8_t v[7];
  putu16(v, idx);
  v[2] = uint8_t(d);
  v[3] = uint8_t(at);
  v[4] = uint8_t(count);
  putu16(v + 5, uint16_t(extra));
  rec.append(reinterpret_cast<const char*>(v), 7);
  D.propdef += rec;
  D.propcount += 1;
  D.propdef[8] = char(D.propcount);
  // A property that shares its base's bytes adds none of its own, so the offset stays for the next
  // one.
  if (shared < 0) D.offset += size;
}

}  // namespace

void compiledataset() {
  switch (D.sub) {
    case 0: {
      uint32_t base = 0;
      // An instance names its base first and its own name second. The base must be known already,
      // as its handle is stored in the head.
      if (D.kind == kDefInstance) {
        gettoken();
        base = toktype() == kName ? uint32_t(findsymbol(tokvalue(), kClsDataset)) : 0;
        if (!base) {
          fail(eNoBase);
          return;
        }
      }
      if (!startentry(kHeadDatasets) || !lineends()) return;
      uint8_t* b = bodyat(0, 15);
      if (!b) return;
      // Head of a dataset body: the data source at +0, the first data cell at +2, the base's
      // handle at +4, the u16 at +6 that END fills, the property definitions at +8 and the member
      // count at +13. Member records follow from byte 15.
      std::memset(b, 0, 15);
      tWorkState& w = workstate();
      D.datastart = D.datapos = w.dataarea.fill;
      putu16(b + 2, uint16_t(D.datastart));
      if (base) {
        putu16(b + 4, uint16_t(base));
        int32_t len = 0;
        const uint8_t* bb = resourcebody(base, kHeadDatasets, &len);
        // The instance's own cells start behind as many cells as the base has recorded at +6, so
        // its variables do not fall on those.
        if (bb && len >= 15) D.datapos += getu16(bb + 6);
      }
      D.bodylen = 15;
      D.members = 0;
      D.sub = 1;
      return;
    }
    case 1: datasetline(); return;
    case 2: variableline(); return;
    case 3: compileprocbody(); return;
    case 4: compilepropdef(); return;
    case 5: compilemember(); return;
    default: fail(eNoWord);
  }
}

void compilepropdef() { propdefline(); }
// Interface link lists and constant lists come with the interface compiler.
void compilemember() {
  gettoken();
  if (atend()) return;
  scanpos() = tokstart();
  if (matchword("end")) {
    if (!lineends()) return;
    // A 0 where the next entry's tag would be ends the list, since the tags are 1 and 2.
    D.propdef.push_back(0);
    D.sub = 4;
    return;
  }
  gettoken();
  std::string name(toktext());
  for (char& c : name) c = char(std::tolower(uint8_t(c)));
  // Only the table of this block is searched: it lies before the list.
  const uint8_t* rb = reinterpret_cast<const uint8_t*>(D.propdef.data());
  // The list offset is counted from the record's start and the table begins at byte 8, hence the
  // subtraction.
  size_t table = size_t(getu16(rb)) - 8;
  int32_t pos = toktype() == kName ? findtext(rb + 8, table, name.c_str(), 1) : 0;
  if (!pos) {
    fail(eTrailing);
    return;
  }
  // An entry is a tag and the property's position in the table. Tag 1 has 3 bytes; tag 2 adds a
  // second name's index and has 5.
  uint8_t e[5] = {1};
  putu16(e + 1, uint16_t(pos));
  gettoken();
  if (!atend()) {
    std::string_view second = toktext();
    uint16_t idx = toktype() == kName ? internname(second.data(), int32_t(second.size())) : 0;
    if (!idx) {
      fail(eNotName);
      return;
    }
    e[0] = 2;
    putu16(e + 3, idx);
    if (!lineends()) return;
  }
  if (D.propdef.size() + 5 > 0xffff) {
    fail(eCodeFull);
    return;
  }
  D.propdef.append(reinterpret_cast<const char*>(e), e[0] == 2 ? 5 : 3);
}
void compileprocbody() {
  int32_t start = scanpos();
  gettoken();
  if (atend()) return;
  scanpos() = start;
  if (matchword("end")) {
    if (!lineends()) return;
    // u16 0, then a slotted page exactly full of the lines in order.
    size_t sum = 0;
    for (const std::string& l : D.lines) sum += l.size();
    // Six bytes are the leading u16, the line count and the page size, and each line has a u16
    // slot besides its text. "ab" and "cde" give 5 + 4 + 6 = 15 bytes in 4 words, with a page of
    // 13.
    size_t total = sum + 2 * D.lines.size() + 6, page = total - 2;
    int32_t words = int32_t(total - 1) / 4 + 1, e = dictarea().fill;
    if (page > 32767 || !dictarea().holds(e, words) || e + words >= dictarea().top) {
      fail(eDictFull);
      return;
    }
    uint8_t* b = reinterpret_cast<uint8_t*>(dictarea().word(e));
    std::memset(b, 0, size_t(words) * 4);
    uint8_t* p = b + 2;
    int32_t n = int32_t(D.lines.size());
    putu16(p, uint16_t(n));
    putu16(p + 2, uint16_t(page));
    size_t end = page;
    for (int32_t k = 0; k < n; ++k) {
      const std::string& l = D.lines[size_t(k)];
      // Texts fill the page from its end downwards while the slots stay in line order. In a page
      // of 13, "ab" lies at 11 and "cde" at 8, which is just where the two slots end.
      end -= l.size();
      std::memcpy(p + end, l.data(), l.size());
      putu16(p + 2 * (k + 2), uint16_t(end));
    }
    dictarea().fill = e + words;
    // The list is kept at the type's third word.
    if (D.vardesc && dictarea().holds(D.vardesc + 2)) dictarea().at(D.vardesc + 2) = e;
    D.lines.clear();
    D.sub = 2;
    return;
  }
  while (charat(scanpos()) == ' ') ++scanpos();
  char c = charat(scanpos());
  if (c == '"' || c == '\'') {
    char buf[kStringMax + 2];
    scanstring(buf);
    if (msg()) return;
    D.lines.emplace_back(buf + 1, uint8_t(buf[0]));
    lineends();
    return;
  }
  // A bare line is its text, without the blanks around it.
  std::string line(sessionstate().linebuf + scanpos(), size_t(sessionstate().lineend + 1 - scanpos()));
  line.erase(line.find_last_not_of(' ') + 1);
  if (line.size() > size_t(kStringMax)) {
    fail(560);  // longer than a text the lexer keeps
    return;
  }
  D.lines.push_back(line);
}

// ---- Pull-down menus ----------------------------------------------------------

namespace {

// "word = yes|no" behind a flag word: the value, -1 after an error.
int32_t flagvalue() {
  gettoken();
  if (!issym(cEquals)) return fail(eNoEquals), -1;
  int32_t v = matchword("yes") ? 1 : matchword("no") ? 0 : -1;
  if (v < 0) return fail(eNoValue), -1;
  if (!lineends()) return -1;
  return v;
}

// A new entry ("item" or "cascade" and its text) at the current depth.
void menuentry(bool cascade) {
  if (cascade) D.depth += 1;  // its "end" closes it, even after a failure
  if (cascade && D.mdepth >= kMenuDepthMax) {
    fail(eNoEntry);  // the state holds no deeper cascade
    return;
  }
  char buf[kStringMax + 2];
  expectstring(buf, 0, 0);
  if (msg()) return;
  uint8_t* t = reinterpret_cast<uint8_t*>(buf);
  int32_t mark = underlinemark(t);
  int32_t n = t[0];
  // underlinemark leaves "m, 0, m bytes" behind a text that had a tab part.
  bool shortcut = t[n + 1] != 0;
  int32_t m = shortcut ? t[n + 1] : 0;
  // The text starts at +8 and its length is at +6. A shortcut follows as length, 0 and bytes:
  // "Open" with "Ctrl+O" takes 8 + 4 + 6 + 2 = 20, the shortcut's length at 12 and its bytes from
  // 14.
  int32_t len = 8 + n + (shortcut ? m + 2 : 0);
  if (!lineends()) return;
  if (int64_t(D.bodylen) + len > 0xffff) {
    fail(kErrModuleFull);  // offsets are u16
    return;
  }
  uint8_t* e = bodyat(D.bodylen, len);
  if (!e) return;
  int32_t at = D.bodylen;
  std::memset(e, 0, size_t(len));
  // Bit 1 marks an item and is clear for a cascade, 16 an entry of the bar, 8 a shortcut. The flag
  // lines add 2, 4 and 64 later.
  e[0] = uint8_t((cascade ? 0 : 1) | (D.mdepth == 0 ? 16 : 0) | (shortcut ? 8 : 0));
  e[1] = uint8_t(mark);
  e[6] = uint8_t(n);
  std::memcpy(e + 8, t + 1, size_t(n));
  if (shortcut) {
    e[8 + n] = uint8_t(m);
    std::memcpy(e + 10 + n, t + n + 3, size_t(m));
  }
  uint8_t* b = bodyat(0, at);
  // Entries of a depth are chained through the u16 at +4, and a cascade points to its first entry
  // at +2. The bar's first entry needs no link, as it lies at offset 2.
  if (int32_t last = D.mlast[D.mdepth]) putu16(b + last + 4, uint16_t(at));
  else if (D.mdepth > 0) putu16(b + D.mlast[D.mdepth - 1] + 2, uint16_t(at));
  D.mlast[D.mdepth] = at;
  D.bodylen += len;
  // A cascade opens the next depth with no last entry, so that the first entry in it is linked
  // from the cascade itself.
  if (cascade) D.mlast[++D.mdepth] = 0;
}

}  // namespace

void compilepulldown() {
  if (D.sub == 0) {
    if (!startentry(kHeadPulldowns)) return;
    // The first two bytes are kept for the body's length, written at END. This also means that no
    // entry has offset 0, which the links use for none.
    D.bodylen = 2;
    D.mdepth = 0;
    std::fill(std::begin(D.mlast), std::end(D.mlast), 0);
    D.sub = 1;
    return;
  }
  gettoken();
  if (atend()) return;
  scanpos() = tokstart();
  if (matchword("end")) {
    if (D.mdepth > 0) {
      lineends();
      // The outer depth's last entry is again the cascade just closed, so flag lines behind its
      // end apply to that cascade.
      D.mdepth -= 1;
      return;
    }
    if (!endofblock(D.name)) return;
    uint8_t* b = bodyat(0, D.bodylen);
    if (!b) return;
    putu16(b, uint16_t(D.bodylen));
    registerbody(D.bodylen);
    return;
  }
  bool item = matchword("item");
  if (item || matchword("cascade")) {
    menuentry(!item);
    return;
  }
  int32_t last = D.mlast[D.mdepth];
  int32_t flag = matchword("separator") ? 2 : matchword("checkmark") ? 4 : matchword("enabled") ? 64 : 0;
  if (flag) {
    int32_t v = flagvalue();
    if (v < 0) return;
    // Flags go to the last entry of the depth. A separator before the first entry of a cascade is
    // put on the cascade itself; the other flags have no entry to go to there and are refused.
    int32_t target = last ? last : flag == 2 && D.mdepth > 0 ? D.mlast[D.mdepth - 1] : 0;
    if (!target) {
      fail(eNoEntry);
      return;
    }
    if (flag == 64) v = !v;  // "enabled = no" sets the flag
    uint8_t* e = bodyat(target, 1);
    if (!e) return;
    e[0] = uint8_t(v ? e[0] | flag : e[0] & ~flag);
    return;
  }
  if (!matchword("when")) {
    fail(eNoWord);
    return;
  }
  // A cascade's offset 2 is its first entry, not a WHEN list.
  uint8_t* e = last ? bodyat(last, 4) : nullptr;
  if (!e || !(e[0] & 1)) {
    if (!msg()) fail(eNoEntry);
    return;
  }
  int32_t list = getu16(e + 2);
  // An item's offset 2 is 0 until its first WHEN clause has compiled; later clauses continue that
  // list and leave the offset as it is.
  int32_t at = compilewhen(list ? 1 : 0);
  if (at < 0) return;
  if (!list) putu16(bodyat(last, 4) + 2, uint16_t(at));
}

// ---- Bitmaps and pictures -----------------------------------------------------

namespace {

// Two pixels to a byte, rounded up to 4 bytes, as in bmpbody: 9 pixels take (5 + 3) & ~3 = 8
// bytes.
int32_t picturerow() { return ((D.pwidth + 1) / 2 + 3) & ~3; }

// One line of image rows: 80 characters at most, a short line padded with
// blanks (colour 8).
void pictureline() {
  // Indentation is not part of a row: one line source keeps it, another drops it.
  int32_t lead = 0;
  while (lead <= sessionstate().lineend && sessionstate().linebuf[lead] == ' ') ++lead;
  const char* text = sessionstate().linebuf + lead;
  int32_t len = sessionstate().lineend + 1 - lead;
  int32_t row = picturerow();
  // Rows arrive from the top and are stored from the bottom, so with 3 rows the first line goes to
  // the third place, 5 + 2 * row.
  uint8_t* r = bodyat(5 + row * (D.pheight - 1 - D.prow), row);
  if (!r) return;
  // A row of 100 pixels takes 80 from one line and 20 from the next; ppixel stays in D between
  // them. Text beyond the 80th column or beyond the row's width is ignored.
  for (int32_t col = 0; col < 80 && D.ppixel < D.pwidth; ++col, ++D.ppixel) {
    char c = col < len ? char(std::tolower(uint8_t(text[col]))) : ' ';
    int32_t v = c == ' ' ? 8 : c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) {
      fail(ePictureChar);
      return;
    }
    uint8_t& b = r[D.ppixel / 2];
    // Even pixels go in the high half and odd ones in the low half, and the mask keeps the
    // neighbour.
    b = uint8_t(D.ppixel % 2 ? (b & 0xf0) | v : (b & 0x0f) | v << 4);
  }
  if (D.ppixel < D.pwidth) return;  // the row goes on on the next line
  D.ppixel = 0;
  if (++D.prow < D.pheight) return;
  D.sub = 1;  // registered at the block's end, so a later fault leaves nothing
}

void pictureword() {
  if (matchword("end")) {
    if (!endofblock(D.name)) return;
    if (!D.pimage) {
      fail(ePictureSize);  // a picture needs its image
      return;
    }
    registerbody(5 + picturerow() * D.pheight);
    return;
  }
  if (matchword("picturesize")) {
    gettoken();
    if (!issym(CH_LBRACKET)) {
      fail(eNoBracket);
      return;
    }
    int32_t v[2];
    for (int32_t i = 0; i < 2; ++i) {
      if (i) takecomma();
      gettoken();
      if (toktype() != kInteger) {
        fail(eNoInteger);
        return;
      }
      // Cut to 65536 so that the number fits an int32_t and still fails the 65535 test at the
      // image line.
      v[i] = int32_t(std::min<uint32_t>(tokvalue(), 65536));
    }
    gettoken();
    if (!issym(CH_RBRACKET)) {
      fail(eNoClose);
      return;
    }
    if (!lineends()) return;
    D.pwidth = v[0];
    D.pheight = v[1];
    return;
  }
  if (matchword("backgroundcolor")) {
    int32_t v = typedvalue("color");
    if (!v) return;
    D.pback = v;
    lineends();
    return;
  }
  if (matchword("pictureimage")) {
    // The '=' may be left out, in which case the scan goes back for the end-of-line test.
    int32_t save = scanpos();
    gettoken();
    if (!issym(cEquals)) scanpos() = save;
    if (!lineends()) return;
    if (D.pimage || D.pwidth < 1 || D.pheight < 1 || D.pwidth > 65535 || D.pheight > 65535) {
      fail(ePictureSize);  // one image to a block
      return;
    }
    int64_t size = 5 + int64_t(picturerow()) * D.pheight;
    if (size > 0xffff) {
      fail(kErrModuleFull);  // the directory's length is u16
      return;
    }
    uint8_t* b = bodyat(0, int32_t(size));
    if (!b) return;
    std::memset(b, 0, size_t(size));
    putu16(b, uint16_t(D.pwidth));
    putu16(b + 2, uint16_t(D.pheight));
    b[4] = uint8_t(D.pback);
    D.pimage = true;
    D.prow = D.ppixel = 0;
    D.sub = 2;
    return;
  }
  gettoken();
  if (!atend()) fail(eNoWord);
}

}  // namespace

void compilepicture() {
  // State 1 takes words and 2 takes pixel rows. While rows are being read a line is not searched
  // for words; the last row switches back to 1.
  switch (D.sub) {
    case 0:
      if (!startentry(kHeadPictures) || !lineends()) return;
      D.pwidth = D.pheight = D.pback = 0;
      D.pimage = false;
      D.sub = 1;
      return;
    case 1: pictureword(); return;
    default: pictureline(); return;
  }
}

// Each line inside the block is a picture of its own, a name and a file path. Those registered
// before a failing line therefore stay.
void compilebitmap() {
  if (D.sub == 0) {
    if (lineends()) D.sub = 1;
    return;
  }
  if (matchword("end")) {
    if (lineends()) D.sub = 0;
    return;
  }
  int32_t name = scanpos();
  gettoken();
  if (atend()) return;
  if (toktype() != kName) {
    fail(eNotName);
    return;
  }
  char buf[kStringMax + 2];
  expectstring(buf, 0, 0);
  if (msg() || !lineends()) return;
  // The file is read and checked whole before anything is registered.
  std::vector<uint8_t> body;
  if (int32_t n = bmpfilebody(std::string(buf + 1, uint8_t(buf[0])), &body)) {
    fail(n);
    return;
  }
  // The scan returns to the name because startentry reads it. The path was read first, so a bad
  // file or a trailing word leaves no entry behind.
  scanpos() = name;
  if (!startentry(kHeadPictures)) return;
  uint8_t* b = bodyat(0, int32_t(body.size()));
  if (!b) return;
  std::memcpy(b, body.data(), body.size());
  // registerbody sets sub to 0, which the dispatcher would take for the end of the whole block.
  // Back to 1, the block goes on to its next line.
  if (registerbody(int32_t(body.size()))) D.sub = 1;
}

// ---- Interfaces ----------------------------------------------------------------

std::function<bool(std::string& line)> definesource;

namespace {

enum : int32_t {
  eNotDefine = 104, eShapeName = 135, eQuotedText = 167, eNoOperation = 206, eUnknownWord = 208,
  eOperationForm = 229, eNoOpSet = 248,
};
// The head holds the operation count at +0, the offsets of the operations list at +1 and the
// statements list at +3, and the operation set's value at +5.
constexpr int32_t kInterfaceHead = 11;
constexpr int32_t kOperationValues = 10;

// The operation-set list of the control-type table (+4), or null.
const uint8_t* opsetlist() {
  size_t size = 0;
  const uint8_t* t = controltable(&size);
  int32_t at = t ? getu16(t + 4) : 0;
  if (!at || size_t(at) >= size || !tablesize(t + at, size - size_t(at))) return nullptr;
  return t + at;
}

// Moves the scan over blanks and tabs even when the answer is no.
bool quotenext() {
  while (charat(scanpos()) == ' ' || charat(scanpos()) == '\t') ++scanpos();
  return charat(scanpos()) == '"';
}

// An optional quoted text at the end of the line: its name-table index
// (0 none), -1 after an error.
int32_t optionaltext() {
  if (!quotenext()) {
    if (!lineends()) {
      // lineends has already set its own message and fail keeps the first one, so it is cleared to
      // let the quoted-text error through.
      setmsg(0);
      fail(eQuotedText);
      return -1;
    }
    return 0;
  }
  char buf[kStringMax + 2];
  expectstring(buf, 0, 0);
  if (msg()) return -1;
  uint16_t idx = internname(buf + 1, uint8_t(buf[0]));
  if (!idx || !lineends()) return -1;
  return idx;
}

// The record of the named operation in the body's operations list (its
// value bytes), or null.
uint8_t* findoperation(const std::string& name) {
  uint8_t* b = bodyat(0, kInterfaceHead);
  int32_t list = b ? getu16(b + 1) : 0;
  if (!list) return nullptr;
  uint8_t* l = bodyat(list, 1);
  int32_t off = l ? tablefind(l, name) : 0;
  return off ? l + off : nullptr;
}

// The lines after a statement's first come from the block's own source: the
// file or text being compiled. Typed at the console there is none.
bool sourceline(std::string& line) {
  // A source set by the caller is asked first. Without one the input file is read directly, and
  // its line counters are moved along so that they stay in step with the lines taken here.
  if (definesource) {
    if (!definesource(line)) return false;
  } else {
    if (workstate().inputmode == 0) return false;
    char buf[kSourceLine];
    if (srcreadline(buf, int32_t(sizeof buf)) == 0) return false;
    tInputState& in = inputstate();
    in.readline = ++in.linecount;
    line = buf;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

// An empty line, or the "end" that closes the list being built (its length
// joins the body's): true when the line is done with.
bool listline() {
  // On false the line's first token has been read and is still current. interfaceoperations goes
  // on from it, while interfacestatements puts the scan back to the line's start.
  gettoken();
  if (atend()) return true;
  if (toktype() != kName || tokvalue() != kEndCode) return false;
  if (lineends()) {
    // While a list is open it lies behind bodylen and has its own length; the body takes it in at
    // the "end" line.
    D.bodylen += D.ilistlen;
    D.sub = 1;
  }
  return true;
}

void interfaceoperations() {
  if (listline()) return;
  if (toktype() != kName) {
    fail(eNoOperation);
    return;
  }
  std::string name(toktext());
  for (char& c : name) c = char(std::tolower(uint8_t(c)));
  uint8_t* b = bodyat(0, kInterfaceHead);
  if (!b) return;
  // The counts are one byte each.
  if (b[0] >= 255 || name.size() + 2 + kOperationValues > 255) {
    fail(kErrModuleFull);
    return;
  }
  int32_t len = int32_t(name.size()) + 2 + kOperationValues;
  uint8_t* r = bodyat(D.ilist + D.ilistlen, len);
  if (!r) return;
  std::memset(r, 0, size_t(len));
  r[0] = uint8_t(len);
  std::memcpy(r + 1, name.data(), name.size());
  uint8_t* v = r + 2 + name.size();
  // The operation's number is the count before this one is added, so numbers start at 0.
  v[0] = bodyat(0, 1)[0];
  v[1] = 1;
  int32_t text = optionaltext();
  // The record lies beyond the list's counted length up to here. If the text fails, neither the
  // counts nor the length have changed and the record does not exist for the readers.
  if (text < 0) return;
  putu16(v + 2, uint16_t(text));
  b = bodyat(0, kInterfaceHead);
  b[0] += 1;
  bodyat(D.ilist, 1)[0] += 1;
  D.ilistlen += len;
}

void interfacestatements() {
  int32_t save = scanpos();
  if (listline()) return;
  scanpos() = save;
  if (!quotenext()) {
    fail(eBadDatatypeLine);
    return;
  }
  uint8_t* list = bodyat(D.ilist, 1);
  if (!list) return;
  if (list[0] >= 255) {
    fail(kErrModuleFull);  // the count is one byte
    return;
  }
  // Seven head bytes: the next record's offset at +0, that of the names at +2, that of the
  // template at +4 and the phrase count at +6. Offsets count from the list's start, and a next
  // offset of 0 ends the chain.
  std::vector<uint8_t> rec(7, 0);
  int32_t phrases = 0;
  while (quotenext()) {
    char buf[kStringMax + 2];
    expectstring(buf, 0, 0);
    if (msg()) return;
    if (++phrases > 255) {
      fail(kErrModuleFull);
      return;
    }
    for (int32_t i = 1; i <= uint8_t(buf[0]); ++i) rec.push_back(uint8_t(std::tolower(uint8_t(buf[i]))));
    rec.push_back(0);
  }
  rec[6] = uint8_t(phrases);
  std::string rest(sessionstate().linebuf + scanpos(), size_t(std::max(0, sessionstate().lineend + 1 - scanpos())));
  tDefSyntax syn;
  bool ended = false;
  // Remembers whether the last line handed out was an "end". After a failure the loop below then
  // knows if the definition's closing line has been read already or must still be looked for.
  tDefLines more = [&](std::string& line) {
    if (!sourceline(line)) return false;
    std::string w = line.substr(line.find_first_not_of(" \t") == std::string::npos ? line.size()
                                                                                   : line.find_first_not_of(" \t"));
    ended = w.size() >= 3 && std::tolower(uint8_t(w[0])) == 'e' && std::tolower(uint8_t(w[1])) == 'n' &&
            std::tolower(uint8_t(w[2])) == 'd' && (w.size() == 3 || w[3] == ' ' || w[3] == '\t');
    return true;
  };
  if (!defsyntax(rest, more, &syn)) {
    int32_t n = msg();
    // The failed definition's lines up to its "end" go with it, so the
    // block's own "end" lines still close the block.
    std::string line;
    while (!ended && more(line)) {
    }
    setmsg(0);
    fail(n ? n : kErrDefSection);
    return;
  }
  int32_t at = D.ilistlen;
  // The phrases end where the template begins, and the names follow that. For the first record at
  // 1 with the phrase "go", head and phrase take 7 + 3 = 10 bytes, so the template is at 11; with
  // 20 template bytes the names are at 31.
  int32_t tpl = at + int32_t(rec.size());
  int32_t end = tpl + int32_t(syn.bytes.size());
  int64_t total = int64_t(rec.size()) + int64_t(syn.bytes.size()) + int64_t(syn.names.size());
  if (int64_t(D.ilist) + at + total > 0xffff) {
    fail(kErrModuleFull);  // offsets are u16
    return;
  }
  putu16(rec.data() + 2, uint16_t(end));
  putu16(rec.data() + 4, uint16_t(tpl));
  rec.insert(rec.end(), syn.bytes.begin(), syn.bytes.end());
  rec.insert(rec.end(), syn.names.begin(), syn.names.end());
  uint8_t* r = bodyat(D.ilist + at, int32_t(rec.size()));
  if (!r) return;
  std::memcpy(r, rec.data(), rec.size());
  list = bodyat(D.ilist, 1);
  // The previous record is linked once the new one is in place. lastrec 0 means none, as offset 0
  // of the list is its count byte.
  if (D.lastrec) putu16(list + D.lastrec, uint16_t(at));
  D.lastrec = at;
  list[0] += 1;
  D.ilistlen += int32_t(rec.size());
}

void interfaceshape() {
  gettoken();
  if (atend()) return;
  if (toktype() == kName && tokvalue() == kEndCode) {
    if (lineends()) D.sub = 1;
    return;
  }
  std::string name(toktext());
  for (char& c : name) c = char(std::tolower(uint8_t(c)));
  // Without an operations list there is no operation to name.
  uint8_t* v = toktype() == kName ? findoperation(name) : nullptr;
  if (!v) {
    fail(eNoOperation);
    return;
  }
  gettoken();
  if (toktype() != kInteger || tokvalue() > 255) {
    fail(eOperationForm);
    return;
  }
  int32_t number = int32_t(tokvalue());
  int32_t text = optionaltext();
  if (text < 0) return;
  v = findoperation(name);
  // Each shape has three of the operation's ten value bytes, a number and a u16 text index. The
  // shape word chose 4 or 7, so a record can hold both shapes side by side.
  v[D.shapebyte] = uint8_t(number);
  putu16(v + D.shapebyte + 1, uint16_t(text));
}

}  // namespace

void compileinterfacedef() {
  switch (D.sub) {
    case 0: {
      if (!startentry(kHeadInterfaces) || !lineends()) return;
      uint8_t* b = bodyat(0, kInterfaceHead);
      if (!b) return;
      std::memset(b, 0, kInterfaceHead);
      D.bodylen = kInterfaceHead;
      D.sub = 1;
      return;
    }
    case 2: interfaceoperations(); return;
    case 3: interfacestatements(); return;
    case 4: interfaceshape(); return;
    default: break;
  }
  gettoken();
  if (atend()) return;
  if (toktype() != kName) {
    fail(eBadDatatypeLine);
    return;
  }
  if (tokvalue() == kEndCode) {
    if (endofblock(D.name)) registerbody(D.bodylen);
    return;
  }
  scanpos() = tokstart();
  if (!matchword("define")) {
    fail(eNotDefine);
    return;
  }
  // Opens a list at the body's end and puts its offset in the head at the given field. The list
  // begins with its count byte, which is why its length starts at 1.
  auto startlist = [](int32_t field) {
    uint8_t* b = bodyat(0, D.bodylen + 1);
    if (!b) return false;
    putu16(b + field, uint16_t(D.bodylen));
    b[D.bodylen] = 0;
    D.ilist = D.bodylen;
    D.ilistlen = 1;
    D.lastrec = 0;
    return true;
  };
  if (matchword("operations")) {
    gettoken();
    const uint8_t* sets = opsetlist();
    int32_t off = toktype() == kName && sets ? tablefind(sets, toktext()) : 0;
    if (!off) {
      fail(eNoOpSet);
      return;
    }
    uint8_t value = sets[off];
    if (!lineends() || !startlist(1)) return;
    uint8_t* b = bodyat(0, kInterfaceHead);
    b[0] = 0;
    b[5] = value;
    D.sub = 2;
  } else if (matchword("statements")) {
    if (lineends() && startlist(3)) D.sub = 3;
  } else if (matchword("shape")) {
    D.shapebyte = matchword("glimmoral") ? 4 : matchword("c") ? 7 : 0;
    if (!D.shapebyte) {
      fail(eShapeName);
      return;
    }
    if (lineends()) D.sub = 4;
  } else {
    fail(eUnknownWord);
  }
}

// ---- Dispatcher ----------------------------------------------------------------

bool defineskipping() { return D.skipping; }

// Puts the dispatcher in the skipping state as if a block had been opened and had failed, so the
// lines up to the matching "end" are dropped without being compiled.
void definerefuse(int32_t n) {
  D = tDefine{};
  D.skipping = true;
  D.depth = 1;
  rstate() = kResumeDefine;
  setmsg(n);
}

void defineclear() { D = tDefine{}; }

void compiledefine(int32_t kind) {
  // The resume state tells a first line from a later one. A first line also ends any skipping, and
  // D is rebuilt from nothing for it.
  bool first = rstate() != kResumeDefine;
  rstate() = kResumeDefine;
  // A block left open by another session (its text ended inside it) is stale.
  if (first) D.skipping = false;
  if (D.skipping) {
    // The lines of a failed block, up to its closing "end".
    if (startswith("define") || (D.kind == kDefPulldown && startswith("cascade"))) D.depth += 1;
    else if (startswith("end")) D.depth -= 1;
    if (D.depth <= 0) {
      D = tDefine{};
      rstate() = 0;
    }
    return;
  }
  if (first) {
    D = tDefine{};
    D.kind = kind;  // an instance is a dataset with a base
    // The level is fixed for the whole block, so its lines go to one module area even if the
    // current level changes in between.
    D.level = curmodules && modulestate().current >= 0 ? modulestate().current : -1;
    D.depth = 1;
  } else {
    D.suspended = false;  // a member procedure's END brought the block back
    // Counted before the handler runs, which corrects it where a block opens or closes in another
    // way. The depth matters after a failure, as the number of "end" lines to drop: an error
    // inside a screen's control leaves 2, so both the control's and the screen's end go with it.
    if (startswith("define")) D.depth += 1;
    else if (startswith("end")) D.depth -= 1;
  }
  if (D.level < 0 || !modulestate().level[D.level].loaded()) {
    fail(kErrModuleFull);
  } else {
    switch (D.kind) {
      case kDefPrefs:
        if (first) compilepreferences();
        else preferenceline();
        break;
      case kDefDataset: case kDefInstance: compiledataset(); break;
      case kDefScreen: compilescreen(); break;
      case kDefDatatype: compiletypelist(); break;
      case kDefPulldown: compilepulldown(); break;
      case kDefBitmap: compilebitmap(); break;
      case kDefPicture: compilepicture(); break;
      case kDefInterface: compileinterfacedef(); break;
      default:
        D = tDefine{};
        rstate() = 0;
        return;
    }
  }
  if (msg()) {
    modulestate().thisobject = 0;
    // The block's remaining lines are dropped up to its closing "end".
    int32_t depth = D.depth, kind = D.kind;
    D = tDefine{};
    if (depth > 0) {
      D.kind = kind;
      D.skipping = true;
      D.depth = depth;
    } else {
      rstate() = 0;
    }
    return;
  }
  if (D.suspended) return;  // rstate 0 while the member procedure compiles
  // Reached without a message, sub 0 means that a handler has finished the block, so D is given up
  // and the next line is an ordinary statement again.
  if (D.sub == 0) {
    // Complete: the session's copy of the name-table fill follows.
    tModuleLevel& m = lvl();
    m.namefill = m.nametable()[0];
    modulestate().thisobject = 0;
    D = tDefine{};
    rstate() = 0;
  }
}

// ---- The control-type table's check ------------------------------------------

bool controltablecheck(const uint8_t* body, size_t size, std::string* why) {
  // Tests the raw description bytes in the order in which they lead to each other: the table's
  // slot, the template sets, the operation sets, then the type list with the settings of each
  // type. An offset of 0 means the part is absent and passes; the first fault found goes into why.
  auto bad = [&](const std::string& s) {
    if (why) *why = "control-type table: " + s;
    return false;
  };
  if (size < kPakOffsetTable) return bad("no offset table");
  int32_t slot = getu16(body + 2 * LT_CONTROLS);
  if (slot == 0) return true;
  if (size_t(slot) + 14 > size) return bad("outside the description");
  const uint8_t* t = body + slot;
  size_t tsize = size - size_t(slot);
  // The writers' template sets: 256 entries whose length kinds follow the
  // operations table and whose templates lie inside the table.
  for (int32_t s = 0; s < 4; ++s) {
    const int32_t set = getu16(t + 6 + 2 * s);
    if (!set) continue;
    const std::string which = "template set " + std::to_string(s + 1);
    // A set is one byte and 256 entries of 14, so 3585 bytes must follow its offset.
    if (size_t(set) + 1 + 14 * 256 > tsize) return bad(which + " outside the table");
    for (int32_t op = 0; op < 256; ++op) {
      const uint8_t* e = t + set + 1 + 14 * op;
      const int32_t text = getu16(e + 12);
      if (!text) continue;
      const std::string name = which + " operation " + std::to_string(op);
      // Entry bytes 9, 10 and 11 are the length kind, precedence and operand count, and 12-13 the
      // template's offset. An entry without a template is not looked at further.
      if (e[9] != templatekind(op)) return bad(name + " has length kind " + std::to_string(e[9]));
      if (e[10] > 7 || e[11] > 10) return bad(name + " has precedence or operand count out of range");
      if (size_t(text) >= tsize || size_t(text) + 1 + t[text] > tsize) return bad(name + ": template outside the table");
    }
  }
  if (int32_t sets = getu16(t + 4)) {
    if (size_t(sets) >= tsize || !tablesize(t + sets, tsize - size_t(sets)))
      return bad("the operation-set list is not a keyword table inside the table");
  }
  int32_t list = getu16(t + 2);
  if (!list) return true;
  if (size_t(list) >= tsize) return bad("type list outside the table");
  size_t ls = tablesize(t + list, tsize - size_t(list));
  if (!ls) return bad("type list is not a keyword table");
  size_t at = 1;
  uint32_t count = t[list];
  if (!count) {
    count = getu16(t + list + 1);
    at = 3;
  }
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* r = t + list + at;
    size_t nl = strnlen(reinterpret_cast<const char*>(r + 1), size_t(r[0] - 1));
    std::string name(reinterpret_cast<const char*>(r + 1), nl);
    // A type's record is its length, the name, a 0 and at least four value bytes. This is tested
    // before the two offsets are read from them.
    if (size_t(r[0]) < nl + 2 + 4) return bad("type " + name + " has no value bytes");
    int32_t settings = getu16(r + nl + 2), length = getu16(r + nl + 4);
    // The position moves on before the settings are looked at, so a type without settings can be
    // left with continue.
    at += r[0];
    if (!settings) continue;
    if (size_t(settings) >= tsize) return bad("settings of " + name + " outside the table");
    size_t ss = tablesize(t + settings, tsize - size_t(settings));
    if (!ss) return bad("settings of " + name + " are not a keyword table");
    size_t sat = 1;
    uint32_t sc = t[settings];
    if (!sc) {
      sc = getu16(t + settings + 1);
      sat = 3;
    }
    for (uint32_t s = 0; s < sc; ++s) {
      const uint8_t* e = t + settings + sat;
      size_t sl = strnlen(reinterpret_cast<const char*>(e + 1), size_t(e[0] - 1));
      std::string sname(reinterpret_cast<const char*>(e + 1), sl);
      if (size_t(e[0]) != sl + 2 + 7) return bad("setting " + sname + " has not 7 value bytes");
      const uint8_t* v = e + sl + 2;
      int32_t type = geti16(v), off = geti16(v + 2), n = v[4];
      if (type < 0 || type > 9) return bad("setting " + sname + " has type " + std::to_string(type));
      // The type was tested just above, as preferencesize answers 1 for numbers it does not know.
      // Three values of type 2 at offset 10 end at 10 + 3 * 4 = 22, which the record's length must
      // reach.
      if (off < 0 || off + n * preferencesize(type) > length)
        return bad("setting " + sname + " ends beyond its record of " + std::to_string(length) + " bytes");
      if (n < 1) return bad("setting " + sname + " has no values");
      sat += e[0];
    }
  }
  return true;
}

// The operation's own length where oplength gives one; of those without, 28 has kind 0 and the
// rest 9. controltablecheck holds the template sets to this.
int32_t templatekind(int32_t op) {
  const int32_t n = oplength(op);
  return n ? n : op == 28 ? 0 : 9;
}

}  // namespace vendrika
