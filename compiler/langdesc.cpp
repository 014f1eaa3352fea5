/*
 * Brings a language description into memory and hands out its tables, texts, prompts and messages.
 * A description arrives from a file found by langload or as bytes given to langloadimage; both end
 * in installbody, which puts the body through langcheckbody before it replaces the one in use. The
 * readers walk counted and linked data with few bounds tests of their own and rely on those
 * checks. The shared state is langdesc with its companions langbody and langsize, which
 * installbody and langfree keep in step. Pointers from langtable, and from langtext and langprompt
 * when the entry exists, point into the loaded body, so the next successful load or langfree ends
 * their life.
 */
#include "compiler/langdesc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "compiler/compstate.h"
#include "compiler/define.h"
#include "compiler/pakfile.h"
#include "runtime/arena.h"

namespace vendrika {

tLangDesc langdesc;

namespace {

// One length per operation in the order of lang/ops.def. langcheckbody compares these bytes with
// the table in the body, so changing a length here makes it refuse descriptions that carry the
// former one.
constexpr uint8_t kOpLengths[] = {
#define OP(code, name, length) length,
#include "lang/ops.def"
#undef OP
};
constexpr size_t kOpCount = sizeof kOpLengths;

// A counted text of length zero, which lets langtext and langprompt answer a bad number with a
// readable text instead of null.
const uint8_t kEmptyText[2] = {0, 0};

// Returns false whatever happens, so that a check can report and leave in one statement. why may
// be null when the caller wants no reason.
bool fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Gives the node count of the keyword tree, at most 4095. With octal 500200000, d5 is 2 and d8 is
// 5, the others used are 0, and the result is 2 * 8 + 5 = 21.
uint32_t treeoffset(uint32_t h) {
  // Octal digits d3, d4, d5 and d8 of the tree header, d3 most significant.
  auto d = [&](int i) { return (h >> (3 * i)) & 7u; };
  return d(3) * 512 + d(4) * 64 + d(5) * 8 + d(8);
}

// A counted text or a variant list at off lies inside the body.
bool textfits(const uint8_t* body, size_t size, size_t off) {
  if (off >= size) return false;
  // 255 marks a variant list, so a plain text is at most 254 bytes long. Each variant is a nonzero
  // code, a length and its bytes; a zero ends the list and the default text follows. In 255, 7, 2,
  // x, x, 0, 3, a, b, c the walk goes from 1 to 5, meets the zero, and checks the text at 6, which
  // ends at 10.
  if (body[off] == 255) {
    size_t p = off + 1;
    for (;;) {
      if (p >= size) return false;
      if (body[p] == 0) {
        ++p;
        break;
      }
      if (p + 1 >= size) return false;
      p += 2 + body[p + 1];
    }
    off = p;
    if (off >= size) return false;
  }
  return off + 1 + body[off] <= size;
}

// Offsets of table 14 run until the lowest text they point at.
bool checktexts(const uint8_t* body, size_t size, size_t t, std::string* why) {
  // The table stores no count. Each offset can lower the limit, and the loop stops once the next
  // entry would overlap the lowest text: a first offset of 6, with none lower after it, leaves
  // room for three entries. langtext repeats this walk and must keep the same stop rule.
  size_t lowest = size - t;
  size_t n = 0;
  while (2 * n + 2 <= lowest) {
    int16_t off = geti16(body + t + 2 * n);
    if (off < 2 || !textfits(body, size, t + size_t(off)))
      return fail(why, "interpreter text " + std::to_string(n + 1) + " lies outside the body");
    if (size_t(off) < lowest) lowest = size_t(off);
    ++n;
  }
  return true;
}

bool checkprompts(const uint8_t* body, size_t size, size_t t, std::string* why) {
  if (t + 2 > size) return fail(why, "prompt table lies outside the body");
  int16_t count = geti16(body + t);
  if (count < 0 || t + 2 + 2 * size_t(count) > size) return fail(why, "prompt table lies outside the body");
  for (int i = 1; i <= count; ++i) {
    // The count fills the first slot, so prompt i has its offset at 2 * i, counted from the
    // table's start; langprompt reads it the same way.
    int16_t off = geti16(body + t + 2 * size_t(i));
    if (off < 2 || t + size_t(off) >= size || t + size_t(off) + 1 + body[t + size_t(off)] > size)
      return fail(why, "prompt " + std::to_string(i) + " lies outside the body");
  }
  return true;
}

// A counted keyword table at t lies inside the body; records hold a NUL
// and at least minvalue value bytes. Returns the largest of value byte
// maxbyte over the records through *largest (when given); each record's
// value position goes to valueok (when given), which may refuse it.
bool checkkeywords(const uint8_t* body, size_t size, size_t t, size_t minvalue, std::string* why, const char* what,
                   int maxbyte = -1, int* largest = nullptr,
                   const std::function<bool(size_t)>& valueok = nullptr) {
  if (t + 1 > size) return fail(why, std::string(what) + " lies outside the body");
  size_t count = body[t], at = t + 1;
  // A zero count byte means that the real count follows as an i16, which moves the first record
  // from t + 1 to t + 3.
  if (count == 0) {
    if (t + 3 > size || geti16(body + t + 1) < 0) return fail(why, std::string(what) + " lies outside the body");
    count = size_t(geti16(body + t + 1));
    at = t + 3;
  }
  for (size_t r = 0; r < count; ++r) {
    if (at >= size) return fail(why, std::string(what) + " runs past the body");
    size_t len = body[at];
    // The length byte counts itself, so 2 is the least that can hold it and a NUL. The same rule
    // keeps the walk moving, since a zero length would leave it on one record.
    if (len < 2 || at + len > size) return fail(why, std::string(what) + " has a record running past the body");
    const void* nul = std::memchr(body + at + 1, 0, len - 1);
    if (!nul) return fail(why, std::string(what) + " has a record without its end");
    // Index of the first byte after the NUL. For a record at 100 of length 8 with a three-letter
    // keyword, the NUL is at 104, value is 105 and 3 value bytes remain.
    size_t value = at + 1 + size_t(static_cast<const uint8_t*>(nul) - (body + at + 1)) + 1;
    if (at + len - value < minvalue) return fail(why, std::string(what) + " has a record without its value bytes");
    if (largest && maxbyte >= 0 && body[value + size_t(maxbyte)] > *largest) *largest = body[value + size_t(maxbyte)];
    if (valueok && !valueok(value)) return fail(why, std::string(what) + " has a record whose value lies outside the body");
    at += len;
  }
  return true;
}

bool checkoperators(const uint8_t* body, size_t size, std::string* why) {
  int16_t conv = geti16(body + 2 * LT_CONVERSIONS);
  size_t T = 0;
  // The conversion table gives T, the number of types, which also sets the size of the operator
  // cells. It holds a count byte, T bytes and a T by T square, so T = 8 needs 1 + 8 + 64 = 73
  // bytes.
  if (conv != 0) {
    T = body[conv];
    if (T == 0 || size_t(conv) + 1 + T + T * T > size) return fail(why, "the conversion table runs past the body");
  }
  for (int slot : {LT_PREFIXOPS, LT_INFIXOPS}) {
    int16_t t = geti16(body + 2 * slot);
    if (t == 0) continue;
    if (T == 0) return fail(why, "operators without a conversion table");
    if (size_t(t) + 2 > size) return fail(why, "an operator table lies outside the body");
    // Starts at -1 so that a table without records needs no cells. The keyword walk raises it to
    // the largest row number found in value byte 3.
    int rows = -1;
    if (!checkkeywords(body, size, size_t(t) + 2, 4, why, "an operator table", 3, &rows)) return false;
    size_t cells = size_t(t) + size_t(geti16(body + t));
    // Prefix operators have one two-byte cell per row and type, infix operators one per row and
    // pair of types. With T = 8 and a largest row of 4 that is 40 cells, or 320 for infix.
    size_t n = size_t(rows + 1) * T * (slot == LT_INFIXOPS ? T : 1);
    if (geti16(body + t) < 2 || cells + 2 * n > size) return fail(why, "operator cells run past the body");
  }
  if (int16_t t = geti16(body + 2 * LT_FUNCTIONS); t != 0 && !checkkeywords(body, size, size_t(t), 3, why, "the function table"))
    return false;
  if (int16_t t = geti16(body + 2 * LT_EMISSION); t != 0 && !checkkeywords(body, size, size_t(t), 1, why, "the emission keyword table"))
    return false;
  return true;
}

// The control-type table: i16 offsets (from the table) of the type list at
// +2 and of the lists at +4 to +12; each type record's value bytes begin
// with the offset of its property keyword table.
bool checkcontrols(const uint8_t* body, size_t size, size_t t, std::string* why) {
  if (t + 14 > size) return fail(why, "the control-type table lies outside the body");
  for (size_t k = 2; k <= 12; k += 2) {
    int16_t off = geti16(body + t + k);
    if (off < 0 || t + size_t(off) >= size) return fail(why, "the control-type table names a list outside the body");
  }
  int16_t types = geti16(body + t + 2);
  if (types == 0) return true;
  // Each type's property table is checked through the callback, with its offset counted from t and
  // not from the record. The inner check gets no why, because the outer one reports the refused
  // record. A zero offset means no properties.
  return checkkeywords(body, size, t + size_t(types), 2, why, "the control-type list", -1, nullptr, [&](size_t value) {
    int16_t props = geti16(body + value);
    return props == 0 ||
           (props > 0 && checkkeywords(body, size, t + size_t(props), 0, nullptr, "a property table"));
  });
}

// Checks the array of 32-bit words behind the statement grammar. The word in front of it holds the
// count, which is why o must leave 4 bytes after the offset table.
bool checkgrammar(const uint8_t* body, size_t size, size_t o, std::string* why) {
  if (o < kPakOffsetTable + 4 || o % 4 != 0 || o > size) return fail(why, "grammar array lies outside the body");
  int32_t count = geti32(body + o - 4);
  if (count < 10 || uint64_t(o) + 4 * uint64_t(count) > size) return fail(why, "grammar array lies outside the body");
  // Indexes count from 1, as the values stored in the array do. Callers must keep i within 1 to
  // count, because nothing is tested here.
  auto W = [&](int64_t i) { return geti32(body + o + 4 * size_t(i - 1)); };
  // Word 10 holds the index of the last grammar entry, and the tree header follows at e + 1. This
  // is why entry 10 is skipped or refused wherever entries are treated as grammar indexes.
  int32_t e = W(10);
  if (e < 10 || e >= count) return fail(why, "statement keyword tree lies outside the grammar array");
  int64_t h = int64_t(e) + 1;
  uint32_t t = treeoffset(uint32_t(W(h)));
  // After the header come two runs of t words, the second holding the nodes. With e = 30 and t =
  // 50 the header is word 31, the nodes are words 82 to 131, and count must be at least 131.
  if (t < 1 || h + 2 * int64_t(t) > count) return fail(why, "statement keyword tree lies outside the grammar array");
  for (int32_t i = 1; i <= e; ++i) {
    if (i == 10) continue;
    int32_t w = W(i);
    if (w < 0 || w >= count) return fail(why, "grammar entry " + std::to_string(i) + " lies outside the array");
  }
  int16_t one = geti16(body + 2 * LT_ENTRY1);
  if (one != 0 && (one < 1 || one > e || one == 10 || W(one) == 0))
    return fail(why, "grammar entry 1 names no grammar");
  // Templates: an i16 count stands in front of the index array.
  int16_t tindex = geti16(body + 2 * LT_TEMPLATEINDEX);
  int32_t templates = 0;
  // The count is read only when the index starts at least 2 bytes past the offset table, so that
  // it cannot be taken from the offsets. Otherwise templates stays 0 and any statement naming a
  // template is refused below.
  if (geti16(body + 2 * LT_TEMPLATES) != 0 && tindex >= int16_t(kPakOffsetTable) + 2) {
    templates = geti16(body + tindex - 2);
    if (templates < 0 || size_t(tindex) + 2 * size_t(templates) > size) return fail(why, "the template index lies outside the body");
    int16_t base = geti16(body + 2 * LT_TEMPLATES);
    for (int32_t n = 0; n < templates; ++n) {
      int32_t at = int32_t(base) + geti16(body + tindex + 2 * n);
      if (at < int32_t(kPakOffsetTable) || size_t(at) + 2 > size) return fail(why, "template " + std::to_string(n) + " lies outside the body");
    }
  }
  for (uint32_t j = 1; j <= t; ++j) {
    uint32_t node = uint32_t(W(h + t + j));
    // The low 6 bits count a node's children, the next 8 say where they start, and the rest is the
    // result, zero when no statement ends at this node.
    uint32_t start = (node >> 6) & 255, n = node & 63;
    if (n != 0 && start + n > t) return fail(why, "statement keyword tree node " + std::to_string(j) + " has children outside the tree");
    uint32_t result = node >> 14;
    if (result == 0) continue;
    uint32_t kind = result >> 12, y = result & 63;
    if (kind < 1 || kind > 16) return fail(why, "statement keyword tree holds a code that is no statement");
    // These kinds take grammar entry y + 10, past the ten leading words, with y = 0 meaning none.
    // A result of 8197 is 2 * 4096 + 5, so kind 2 with y = 5, and entry 15 must exist and be
    // nonzero.
    if ((kind == 2 || kind == 6 || kind == 13 || kind == 14) && y > 0) {
      int64_t g = int64_t(y) + 10;
      if (g > e || W(g) == 0) return fail(why, "a statement names grammar " + std::to_string(y) + ", which is missing");
    }
    // Here y is one more than the template number, so 0 is refused and y = templates names the
    // last one.
    if (kind == 15 && (y < 1 || int32_t(y) > templates))
      return fail(why, "a statement names template " + std::to_string(int(y) - 1) + ", which is missing");
  }
  return true;
}

}  // namespace

// Splits a message number into category, index and table set. 562 becomes index 61 of the primary
// run messages, 320 index 19 of the secondary ones. The gaps, such as 300 or 600, return false and
// leave *p untouched.
bool msgplace(int32_t n, tMsgPlace* p) {
  if (n >= 101 && n <= 299) *p = {MC_COMPILE, n - 101, false};
  else if (n >= 301 && n <= 499) *p = {MC_RUN, n - 301, true};
  else if (n >= 501 && n <= 599) *p = {MC_RUN, n - 501, false};
  else if (n >= 601 && n <= 699) *p = {MC_COMPILE, n - 601, true};
  else if (n >= 701) *p = {MC_FILE, n - 701, false};
  else return false;
  return true;
}

// Values from 10 up are the size itself; smaller ones count hundreds, or thousands for area 2. So
// 5 gives 500, or 5000 for area 2, while 10 gives just 10.
int32_t areaunits(int which, uint8_t b) {
  if (b >= 10) return b;
  return b * (which == 2 ? 1000 : 100);
}

// The order matters: the sizes and slot offsets are checked first, and the table checks that
// follow start from those offsets. bodypos is the body's place in the file, needed because plot
// devices and message directories hold file positions. secondary may be null when seclen is 0.
bool langcheckbody(const uint8_t* body, size_t size, uint32_t bodypos, const uint8_t* secondary,
                   size_t seclen, std::string* why) {
  if (size < kPakOffsetTable) return fail(why, "the body is shorter than its offset table");
  if (size > 0x7fffffff) return fail(why, "the body is too large");
  for (int slot : {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 14, 15, 29, 30, 31}) {
    int16_t off = geti16(body + 2 * slot);
    if (off != 0 && (off < int16_t(kPakOffsetTable) || size_t(off) >= size))
      return fail(why, "table " + std::to_string(slot) + " lies outside the body");
  }
  int16_t ops = geti16(body + 2 * LT_OPLENGTHS);
  if (ops == 0) return fail(why, "the operation length table is missing");
  if (size_t(ops) + kOpCount > size || std::memcmp(body + ops, kOpLengths, kOpCount) != 0)
    return fail(why, "the operation length table differs from the machine's operations");
  if (int16_t t = geti16(body + 2 * LT_TEXTS); t != 0 && !checktexts(body, size, size_t(t), why)) return false;
  if (int16_t t = geti16(body + 2 * LT_PROMPTS); t != 0 && !checkprompts(body, size, size_t(t), why)) return false;
  if (int16_t g = geti16(body + 2 * LT_GRAMMAR); g != 0 && !checkgrammar(body, size, size_t(g), why)) return false;
  if (!checkoperators(body, size, why)) return false;
  if (int16_t t = geti16(body + 2 * LT_CONTROLS); t != 0 && !checkcontrols(body, size, size_t(t), why)) return false;
  // The settings of each control type must also lie inside its record.
  if (!controltablecheck(body, size, why)) return false;
  // Plot devices: the device list chains inside the body, and the device
  // record and definition bodies lie in it.
  auto inbody = [&](uint32_t pos, uint32_t n) {
    return pos >= bodypos && pos - bodypos <= size && n <= size - (pos - bodypos);
  };
  // Each device record starts with the offset of the next, so a chain could lead back into itself.
  // The guard ends the walk by refusing more than 1000 records.
  int guard = 0;
  for (int16_t e = geti16(body + 2 * LT_PLOTLIST); e != 0; e = geti16(body + e)) {
    if (e < int16_t(kPakOffsetTable) || size_t(e) + 14 > size || ++guard > 1000 ||
        geti16(body + e + 8) < 0 || !inbody(getu32(body + e + 10), uint32_t(geti16(body + e + 8))))
      return fail(why, "the plot device list is malformed");
  }
  if (int16_t t = geti16(body + 2 * LT_PLOTDEVICE); t != 0 && (size_t(t) + 8 > size || !inbody(getu32(body + t + 4), 255)))
    return fail(why, "the plot device record lies outside the body");
  auto checkdir = [&](const uint8_t* entry, int cat, const char* which) {
    uint32_t pos = getu32(entry);
    int16_t hi = geti16(entry + 4);
    if (pos == 0) return true;
    // hi is the highest message index and not a count, so -1 stands for an empty table. Only the
    // index of offsets is checked here; fetch tests each message when it is read.
    if (pos < bodypos || hi < -1 || uint64_t(pos - bodypos) + 2 * uint64_t(hi + 1) > size)
      return fail(why, std::string(which) + " message table " + std::to_string(cat) + " lies outside the body");
    return true;
  };
  for (int c = 1; c <= 4; ++c) {
    if (!checkdir(body + kPakPrimaryDir + 6 * c, c, "primary")) return false;
    // A secondary block may be too short for all categories. Entries not wholly inside it are
    // skipped here, and msgfetchcat applies the same limit when reading.
    if (kPakSecondaryDir + 6 * size_t(c) + 6 <= seclen &&
        !checkdir(secondary + kPakSecondaryDir + 6 * c, c, "secondary"))
      return false;
  }
  return true;
}

bool langcheckimage(const uint8_t* s, size_t n, std::string* why) {
  if (n < kPakHeaderSize + 8) return fail(why, "the file is shorter than its header");
  if (getu32(s) != kPakVersion) return fail(why, "the version is not " + std::to_string(kPakVersion));
  uint32_t pos = getu32(s + 24), len = getu32(s + 28);
  // Comparing len with n - pos, once pos <= n is known, avoids a sum that could overflow.
  if (pos < kPakHeaderSize + 8 || pos > n || len > n - pos) return fail(why, "the body lies outside the file");
  uint32_t spos = getu32(s + kPakSecondaryPtr), slen = getu32(s + kPakSecondaryPtr + 4);
  // langloadimage cuts the length in the same way, so the part checked here is the part installed.
  if (slen > kPakSecondaryRead) slen = kPakSecondaryRead;
  if (spos != 0 && (spos > n || slen > n - spos)) return fail(why, "the secondary message block lies outside the file");
  return langcheckbody(s + pos, len, pos, spos ? s + spos : nullptr, spos ? slen : 0, why);
}

namespace {

// Callers must already have cut seclen to kPakSecondaryRead. body is copied into runtime memory,
// so the vector can go once this returns.
bool installbody(const uint8_t* header, const uint8_t* secondary, uint32_t seclen, std::vector<uint8_t>& body,
                 std::string* why) {
  uint32_t pos = getu32(header + 24);
  if (!langcheckbody(body.data(), body.size(), pos, secondary, seclen, why)) return false;
  void* p = getmem(body.size());
  if (!p) return fail(why, "Insufficient memory for language description.");
  std::memcpy(p, body.data(), body.size());
  // The old description goes only after the new one has passed its checks and been copied, so a
  // failed load leaves it in use. langfree also resets langdesc, so the fields must be filled
  // after this call.
  langfree();
  langdesc.body = rtaddr(p);
  langdesc.size = uint32_t(body.size());
  langdesc.bodypos = pos;
  langbody = static_cast<const uint8_t*>(p);
  langsize = int32_t(body.size());
  std::memcpy(langdesc.areas, header + 8, 3);
  std::memset(langdesc.secondary, 0, sizeof langdesc.secondary);
  if (secondary) std::memcpy(langdesc.secondary, secondary, seclen);
  langdesc.seclen = seclen;
  return true;
}

std::string notwellformed(const std::string& path) {
  return "The Language Description File '" + path + "' is not well-formed.";
}

}  // namespace

// Leaves langdesc.path as langfree reset it, since an image in memory has no file name.
bool langloadimage(const uint8_t* s, size_t n, std::string* why) {
  if (!langcheckimage(s, n, why)) return false;
  uint32_t pos = getu32(s + 24), len = getu32(s + 28);
  uint32_t spos = getu32(s + kPakSecondaryPtr), slen = getu32(s + kPakSecondaryPtr + 4);
  if (slen > kPakSecondaryRead) slen = kPakSecondaryRead;
  std::vector<uint8_t> body(s + pos, s + pos + len);
  return installbody(s, spos ? s + spos : nullptr, spos ? slen : 0, body, why);
}

bool langload(std::string* why, const char* name) {
  // The name as given, then each PATH directory. A file that is there but
  // does not open as a store does not stop the search; when nothing opens,
  // the first such file is reported as not well-formed.
  std::string path = name, broken;
  // Tells a missing file from one that pakopen refuses by trying a plain open. Only the first
  // refused path is kept, for the message after the search.
  auto tryopen = [&](const std::string& p) {
    tPakReader* r = pakopen(p);
    if (!r && broken.empty()) {
      if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        std::fclose(f);
        broken = p;
      }
    }
    return r;
  };
  tPakReader* r = tryopen(path);
  // A name containing a slash is taken as a path and is not looked up in PATH.
  if (!r && path.find('/') == std::string::npos) {
    const char* env = std::getenv("PATH");
    std::string list = env ? env : "";
    size_t at = 0;
    // Using <= lets the last directory through, and at then becomes size + 1, which ends the loop.
    // Empty entries are skipped: /a::/b/ tries the name in /a and /b only.
    while (!r && at <= list.size()) {
      size_t end = list.find(':', at);
      if (end == std::string::npos) end = list.size();
      std::string dir = list.substr(at, end - at);
      at = end + 1;
      if (dir.empty()) continue;
      path = dir + (dir.back() == '/' ? "" : "/") + name;
      r = tryopen(path);
    }
  }
  if (!r && !broken.empty()) return fail(why, notwellformed(broken));
  if (!r) return fail(why, std::string("The Language Description File '") + name + "' cannot be located.");
  uint8_t header[kPakHeaderSize + 8];
  std::string detail;
  // From here on ok gathers every failure and the values read after one fall back to 0, so the
  // reader is closed in a single place below.
  bool ok = pakread(r, 0, header, sizeof header) && getu32(header) == kPakVersion;
  uint32_t pos = ok ? getu32(header + 24) : 0, len = ok ? getu32(header + 28) : 0;
  uint64_t total = ok ? paksize(r) : 0;
  ok = ok && pos >= sizeof header && pos <= total && len <= total - pos;
  uint8_t secondary[kPakSecondaryRead] = {};
  uint32_t spos = ok ? getu32(header + kPakSecondaryPtr) : 0;
  uint32_t slen = ok ? getu32(header + kPakSecondaryPtr + 4) : 0;
  if (slen > kPakSecondaryRead) slen = kPakSecondaryRead;
  if (ok && spos != 0) ok = pakread(r, spos, secondary, slen);
  std::vector<uint8_t> body;
  if (ok) {
    body.resize(len);
    ok = pakread(r, pos, body.data(), len);
  }
  pakclose(r);
  if (!ok) return fail(why, notwellformed(path));
  if (!installbody(header, spos ? secondary : nullptr, spos ? slen : 0, body, &detail)) {
    // Lack of memory is not the file's fault and is passed on as it is. It is recognised by its
    // first word, so the text in installbody must go on starting with it.
    if (detail.rfind("Insufficient", 0) == 0) return fail(why, detail);
    return fail(why, notwellformed(path) + " (" + detail + ")");
  }
  // Set last, because installbody goes through langfree, which would clear it.
  langdesc.path = path;
  return true;
}

void langfree() {
  if (langdesc.body) {
    // langbody is cleared only while it points at this body; if it has been set to another one, it
    // and langsize stay as they are.
    if (langbody == rtptr<uint8_t>(langdesc.body)) {
      langbody = nullptr;
      langsize = 0;
    }
    freemem(rtptr(langdesc.body));
  }
  langdesc = tLangDesc{};
}

// Null means that no description is loaded, the slot is outside 1 to 31, or the slot's offset is
// zero, so callers must test the result.
const uint8_t* langtable(int slot) {
  if (!langdesc.body || slot < 1 || slot > 31) return nullptr;
  const uint8_t* b = rtptr<uint8_t>(langdesc.body);
  int16_t off = geti16(b + 2 * slot);
  return off > 0 ? b + off : nullptr;
}

const uint8_t* langtext(int32_t n) {
  const uint8_t* t = langtable(LT_TEXTS);
  if (!t || n < 1) return kEmptyText;
  const uint8_t* b = rtptr<uint8_t>(langdesc.body);
  size_t base = size_t(t - b);
  // The offsets end where the lowest text begins.
  size_t lowest = langdesc.size - base;
  // Follows the offsets from the first entry, because only the lowest text seen so far tells where
  // they end. Going straight to entry n could take text bytes for an offset.
  for (int32_t i = 0; 2 * size_t(i) + 2 <= lowest; ++i) {
    size_t off = size_t(geti16(t + 2 * i));
    if (off < lowest) lowest = off;
    if (i == n - 1) {
      const uint8_t* p = t + off;
      // For a variant list this steps over the variants and returns the default text behind the
      // closing zero. The result points at a length byte, not at the first character.
      if (*p != 255) return p;
      ++p;
      while (*p != 0) p += 2 + p[1];
      return p + 1;
    }
  }
  return kEmptyText;
}

const uint8_t* langprompt(int32_t n) {
  const uint8_t* t = langtable(LT_PROMPTS);
  if (!t || n < 1 || n > geti16(t)) return kEmptyText;
  return t + geti16(t + 2 * n);
}

namespace {

// Message n of the table that a directory entry names; the primary tables
// hold a length byte and the text, the secondary ones one byte more in front.
int32_t fetch(uint32_t* to, int32_t n, const uint8_t* entry, bool secondary) {
  if (!langdesc.body || n < 0) return 0;
  uint32_t pos = getu32(entry);
  int16_t hi = geti16(entry + 4);
  if (pos == 0 || n > hi || pos < langdesc.bodypos) return 0;
  size_t table = pos - langdesc.bodypos;
  const uint8_t* b = rtptr<uint8_t>(langdesc.body);
  size_t size = langdesc.size;
  if (table + 2 * size_t(n) + 2 > size) return 0;
  int16_t rel = geti16(b + table + 2 * size_t(n));
  if (rel <= 0) return 0;  // no message at this index
  size_t at = table + size_t(rel) + (secondary ? 1 : 0);
  if (at >= size) return 0;
  size_t len = b[at];
  // The limit of 199 bytes bounds the output at 51 words, so that is the room callers must
  // provide.
  if (len > 199 || at + 1 + len > size) return 0;
  std::memset(to, 0, 4 * ((len + 3) / 4 + 1));
  putu32(to, uint32_t(len));
  std::memcpy(to + 1, b + at + 1, len);
  return int32_t(len == 0 ? 2 : (len - 1) / 4 + 2);
}

std::string fetchtext(int32_t n, int category, bool secondary) {
  // Holds the longest message, 51 words, with one to spare.
  uint32_t words[52];
  int32_t w = secondary ? msgfetchcat(words, n, category) : msgfetch(words, n, category);
  if (w == 0) return {};
  return std::string(reinterpret_cast<const char*>(words + 1), getu32(words));
}

}  // namespace

int32_t msgfetch(uint32_t* to, int32_t n, int32_t category) {
  if (category < 1 || category > 4 || !langdesc.body) return 0;
  return fetch(to, n, rtptr<uint8_t>(langdesc.body) + kPakPrimaryDir + 6 * category, false);
}

int32_t msgfetchcat(uint32_t* to, int32_t n, int32_t category) {
  // An entry is 6 bytes and must lie wholly inside the part of the secondary block that was kept.
  // The message tables it names are still read from the body.
  if (category < 1 || category > 4 || langdesc.seclen < kPakSecondaryDir + 6 * uint32_t(category) + 6) return 0;
  return fetch(to, n, langdesc.secondary + kPakSecondaryDir + 6 * category, true);
}

// An unassigned number and an absent message both give an empty string.
std::string msgtext(int32_t number) {
  tMsgPlace p;
  if (!msgplace(number, &p)) return {};
  return fetchtext(p.index, p.category, p.secondary);
}

// Status 1 is index 0. A status of 0 or less gives a negative index, which fetch turns into an
// empty string.
std::string iostatustext(int32_t status) { return fetchtext(status - 1, MC_IOSTATUS, false); }

}  // namespace vendrika
