/*
 * Prints the resources of a program as text and can draw its pictures into PNG files.
 * klvcresources() is the way in: klvcopen() loads the program into a headless session, then
 * printresources() walks the class name lists of module level 0 and hands each body to the printer
 * for its class. The printers share records(), which splits keyword tables, and nametext(),
 * resname() and reference(), which turn stored numbers into names. They read the module, work and
 * language state directly, so the session has to stay alive until the last of them returns.
 */
#include "tools/klvc/resources.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "compiler/define.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "gui/canvas.h"
#include "interp/headless.h"
#include "interp/segment.h"
#include "interp/workarea.h"
#include "platform/png.h"
#include "platform/queue.h"
#include "platform/window.h"
#include "runtime/arena.h"
#include "runtime/fileunit.h"
#include "store/databank.h"
#include "tools/klvc/segment.h"

namespace vendrika {

namespace {

// One record of a keyword table: its name, its value bytes and the offset
// of those within the table.
struct Rec {
  std::string name;
  // Points into the table itself, so a record is usable only while the table stays where it is;
  // the name is a copy.
  const uint8_t* value;
  size_t length;
  // Counted from the table's count byte. Name handles and member references store this same
  // number, which is how resname() and reference() find their record.
  size_t offset;
};

// Splits a keyword table: a count, then records made of a length byte that counts itself, a
// zero-terminated name and the value bytes. A length of 11 with the name "ab" leaves 11 - 2 - 2 =
// 7 value bytes, starting 4 bytes into the record. A malformed record ends the walk, and the
// records before it are still returned.
std::vector<Rec> records(const uint8_t* t, size_t size) {
  std::vector<Rec> out;
  if (!t || size < 1) return out;
  size_t at = 1;
  size_t count = t[0];
  // A zero count byte means the real count is in the next two bytes, which moves the first record
  // from offset 1 to offset 3.
  if (count == 0) {
    if (size < 3) return out;
    count = getu16(t + 1);
    at = 3;
  }
  for (size_t r = 0; r < count && at < size; ++r) {
    size_t len = t[at];
    if (len < 2 || at + len > size) break;
    size_t nl = strnlen(reinterpret_cast<const char*>(t + at + 1), len - 1);
    // Without a terminator inside the record, strnlen gives len - 1 and this test fails the
    // record, so the value length below cannot wrap around.
    if (nl + 2 > len) break;
    out.push_back({std::string(reinterpret_cast<const char*>(t + at + 1), nl), t + at + 2 + nl, len - 2 - nl,
                   at + 2 + nl});
    at += len;
  }
  return out;
}

const tModuleLevel& level() { return modulestate().level[0]; }

// Reads a name by its word index: a length byte, then the text. Indices 0 and 1 and those outside
// the table give an empty string, so callers need no check of their own.
std::string nametext(int32_t idx) {
  const tModuleLevel& m = level();
  if (idx <= 1 || idx >= m.namewords) return "";
  const uint8_t* t = reinterpret_cast<const uint8_t*>(m.nametable() + idx);
  // Length byte and text together reach t[0] / 4 words past the first: a length of 7 fills 8
  // bytes, which are words idx and idx + 1.
  if (idx + t[0] / 4 >= m.namewords) return "";
  return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

// Bytes below 32 are written as escapes, a newline as \x0a, so that a stored text cannot split an
// output line.
std::string quotetext(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (uint8_t(c) < 32) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", uint8_t(c));
      q += b;
    } else {
      q += c;
    }
  }
  return q + "\"";
}

std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    char b[4];
    // The widest result is a space, two digits and the terminator, which fills the four bytes
    // exactly.
    std::snprintf(b, sizeof b, "%s%02x", i ? " " : "", p[i]);
    s += b;
  }
  return s;
}

// The name of the resource a name handle names in a class, else "#handle".
std::string resname(int32_t head, uint32_t handle) {
  // Bits 14 and 15 of a handle select the module level and the low 14 bits are the record's value
  // offset: 16404 is 16384 + 20, level 1 and offset 20.
  const tModuleLevel& m = modulestate().level[(handle >> 14) & 3];
  const uint8_t* list = namelist(m, head);
  for (const Rec& r : records(list, list ? entrylength(m, head) : 0))
    if (r.offset == (handle & 0x3fff)) return r.name;
  return "#" + std::to_string(handle);
}

// The typed name of value v of the data type named name.
std::string typevalue(const char* type, int32_t v) {
  // The type is looked up by name at run time. If it is not found, the value is printed as a plain
  // number.
  uint32_t h = findresource(kHeadTypes, type);
  int32_t len = 0;
  const uint8_t* b = h ? resourcebody(h, kHeadTypes, &len) : nullptr;
  // Values count from 1. The body starts with the offset of a list of 16-bit name indices and has
  // their number in byte 4, so value 3 is read 4 bytes into that list.
  if (!b || len < 5 || v < 1 || v > b[4] || getu16(b) + 2 * v > len) return v ? std::to_string(v) : "0";
  return nametext(getu16(b + getu16(b) + 2 * (v - 1)));
}

// Does the same as typevalue() for a type already known by its handle, as property records store
// it.
std::string typevaluebyhandle(uint32_t h, int32_t v) {
  int32_t len = 0;
  const uint8_t* b = resourcebody(h, kHeadTypes, &len);
  if (!b || len < 5 || v < 1 || v > b[4] || getu16(b) + 2 * v > len) return std::to_string(v);
  return nametext(getu16(b + getu16(b) + 2 * (v - 1)));
}

// Turns a dictionary index that counts from 1 into its name in lower case, or into "#index" when
// the dictionary does not hold that entry.
std::string dictname(int32_t idx) {
  const tArea& d = workstate().dictionary;
  if (idx < 1 || !d.holds(idx - 1)) return "#" + std::to_string(idx);
  char b[16] = {};
  int32_t n = codename(b, uint32_t(d.at(idx - 1)));
  std::string name(b, size_t(n > 0 ? n : 0));
  for (char& c : name) c = char(std::tolower(uint8_t(c)));
  return name;
}

// Decodes a 32-bit reference. A high half of 1 marks a variable, with the dictionary index in the
// low half: 65541 is entry 5. Otherwise the high half is a dataset handle and the low half a
// member's offset, 0 meaning the whole dataset. The value 1 cannot clash with a level 0 handle,
// because records() yields no offset below 3.
std::string reference(uint32_t ref) {
  if (ref >= 65536 && ref < 131072) return "variable " + dictname(int32_t(ref - 65536));
  uint32_t h = ref >> 16, member = ref & 0xffff;
  std::string set = resname(kHeadDatasets, h);
  if (!member) return "dataset " + set;
  int32_t len = 0;
  const uint8_t* b = resourcebody(h, kHeadDatasets, &len);
  // The member table starts 12 bytes into the body, and member offsets count from there, not from
  // the start of the body.
  for (const Rec& r : records(b ? b + 12 : nullptr, b && len > 12 ? size_t(len - 12) : 0))
    if (r.offset == member) return "member " + set + "." + r.name;
  return "member " + set + ".#" + std::to_string(member);
}

// The clauses of a WHEN list.
std::string whenlist(int32_t at) {
  const tModuleLevel& m = level();
  const uint8_t* a = rtptr<uint8_t>(m.actions);
  static const char* events[] = {"", "clicked", "rightclicked", "leftclicked", "doubleclicked", "help"};
  std::string s;
  // A clause is an event byte, an action byte and the operands of that action. Offset 0 means no
  // list, a zero event byte ends one, and the guard stops after 64 clauses.
  for (int32_t guard = 0; at > 0 && at < m.actionfill && a[at] && guard < 64; ++guard) {
    int32_t e = a[at], k = at + 1 < m.actionfill ? a[at + 1] : -1;
    s += std::string(s.empty() ? "" : "; ") + (e <= 5 ? events[e] : std::to_string(e)) + ": ";
    at += 2;
    auto text = [&] {
      std::string t(reinterpret_cast<const char*>(a + at + 1), a[at]);
      // Steps over the length byte, the text and one byte behind it, so a text of 5 moves on by 7.
      at += a[at] + 2;
      return quotetext(t);
    };
    switch (k) {
      case 0: s += "do screen " + resname(kHeadScreens, getu16(a + at)); at += 2; break;
      case 1: s += "open commandwindow"; break;
      case 2: s += "stop"; break;
      case 3: s += "do procedure " + dictname(int32_t(getu32(a + at))); at += 4; break;
      case 4: s += "do external " + text(); break;
      case 5: s += "close screen"; break;
      case 6: s += "cancel screen"; break;
      case 7: s += "do command " + text(); break;
      case 8: s += "do dataviewer"; break;
      case 9: s += "do designer"; break;
      case 10: s += "do action " + std::to_string(getu16(a + at)); at += 2; break;
      // The operand size of an unknown action is not known, so the next clause cannot be found and
      // the list ends here.
      default: return s + "action " + std::to_string(k) + " (unknown)";
    }
  }
  return s.empty() ? "none" : s;
}

// Indexed by property kind, in the order of the cases in value(); a new kind needs an entry in
// both. Callers clamp the index to 11, the last entry.
const char* kKinds[] = {"datatype", "bytevalue", "shortvalue", "longvalue", "binaryflag", "bitmap", "executable",
                        "text", "underlinedtext", "variable", "menu", "screen"};

// Formats one stored element of a property. The meaning of extra depends on the kind: a type
// handle for kind 0, a bit number for kind 4, and unused otherwise. The caller has already checked
// that the element's bytes lie inside the record.
std::string value(int32_t kind, int32_t extra, const uint8_t* p) {
  switch (kind) {
    case 0: return typevaluebyhandle(uint32_t(extra), p[0]);
    case 1: return std::to_string(p[0]);
    case 2: return std::to_string(geti16(p));
    case 3: return std::to_string(geti32(p));
    // The bit number counts from 1, so extra 3 tests the bit worth 4: 4 >> 2 & 1 gives "yes".
    // Numbers outside 1 to 15 give "no".
    case 4: return extra >= 1 && extra <= 15 && (getu16(p) >> (extra - 1) & 1) ? "yes" : "no";
    case 5: return getu16(p) ? resname(kHeadPictures, getu16(p)) : "none";
    case 6: return whenlist(getu16(p));
    case 7: return getu16(p) ? quotetext(nametext(getu16(p))) : "none";
    case 8: {
      if (!getu16(p)) return "none";
      std::string t = nametext(getu16(p));
      if (t.empty()) return "\"\"";
      // The first byte of the name is the position, from 1, of the marked character. Mark 2 with
      // "Save" gives "S&ave"; mark 0 or one past the end leaves the text unmarked.
      size_t mark = uint8_t(t[0]);
      t.erase(0, 1);
      if (mark >= 1 && mark <= t.size()) t.insert(mark - 1, "&");
      return quotetext(t);
    }
    case 9: return getu32(p) ? reference(getu32(p)) : "none";
    case 10: return getu16(p) ? resname(kHeadPulldowns, getu16(p)) : "none";
    case 11: return getu16(p) ? resname(kHeadScreens, getu16(p)) : "none";
    default: return "?";
  }
}

// The property-definition record of an instance (in level 0's code area).
const uint8_t* propdef(const uint8_t* body, int32_t len, size_t* size) {
  if (len < 15) return nullptr;
  // Word index into the code area, with 0 meaning that the instance has no property definition.
  uint32_t idx = getu32(body + 8);
  const tArea& c = workstate().codearea;
  if (!idx || !c.holds(int32_t(idx), 3)) return nullptr;
  *size = size_t(c.words - int32_t(idx)) * 4;
  return reinterpret_cast<const uint8_t*>(c.word(int32_t(idx)));
}

// The instance whose default block starts with the item kind k (the
// dialog for a screen's window record).
const uint8_t* typeofkind(int32_t k, std::string* name, size_t* size) {
  // Searches the datasets for the first whose defaults fit the kind. A negative k asks for the one
  // named "dialog", which a search by kind skips. On success *size is the room behind the returned
  // record; after a null result it must not be used.
  const tModuleLevel& m = level();
  const uint8_t* list = namelist(m, kHeadDatasets);
  for (const Rec& r : records(list, list ? entrylength(m, kHeadDatasets) : 0)) {
    int32_t len = 0;
    const uint8_t* b = resourcebody(r.offset, kHeadDatasets, &len);
    const uint8_t* pd = b ? propdef(b, len, size) : nullptr;
    // Bytes 2 and 3 hold the length of the default block and bytes 4 and 5 its offset. Without a
    // block inside the area there is no kind byte to compare.
    if (!pd || !getu16(pd + 2) || getu16(pd + 4) >= *size) continue;
    bool match = k < 0 ? r.name == "dialog" : pd[getu16(pd + 4)] == k && r.name != "dialog";
    if (match) {
      *name = r.name;
      return pd;
    }
  }
  return nullptr;
}

// The fields of a record (the bytes behind its override list) by the
// properties of its type; bytes no property covers in hex.
void fields(std::FILE* out, const char* indent, const uint8_t* rec, size_t n, const uint8_t* pd, size_t pdsize) {
  // Marks the bytes some property has printed, so that the loop at the end can show the rest and
  // nothing in the record goes unseen.
  std::vector<bool> covered(n, false);
  // The property table follows an 8-byte head, and its records carry exactly seven value bytes:
  // name index (2), kind code, offset, count and extra (2).
  for (const Rec& p : records(pd + 8, pdsize - 8)) {
    if (p.length != 7) continue;
    // Kind codes come in pairs, 2k - 1 and 2k both meaning kind k: codes 15 and 16 are kind 8.
    // dataset() reports the odd one as having an initial value. Code 0 is a data type.
    int32_t d = p.value[2], kind = d > 0 ? (d + 1) / 2 : 0, off = p.value[3], count = p.value[4];
    int32_t size = valuesize(kind);
    // A property that does not fit is reported and left unmarked, so those of its bytes that do
    // exist still appear in the hex lines.
    if (size_t(off + size * count) > n) {
      std::fprintf(out, "%s%s: beyond the record\n", indent, p.name.c_str());
      continue;
    }
    std::string v;
    for (int32_t i = 0; i < count; ++i) {
      v += std::string(i ? ", " : "") + value(kind, geti16(p.value + 5), rec + off + i * size);
      for (int32_t b = 0; b < size; ++b) covered[size_t(off + i * size + b)] = true;
    }
    if (count != 1) v = "[" + v + "]";
    std::string type = kind == 0 ? resname(kHeadTypes, getu16(p.value + 5)) : kKinds[std::min(kind, 11)];
    std::fprintf(out, "%s%s (%d, %s) = %s\n", indent, nametext(getu16(p.value)).c_str(), off, type.c_str(),
                 v.c_str());
  }
  for (size_t i = 0; i < n;) {
    if (covered[i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && !covered[j]) ++j;
    std::fprintf(out, "%sbytes %zu to %zu: %s\n", indent, i, j - 1, hex(rec + i, j - i).c_str());
    i = j;
  }
}

// An override list; the bytes it takes.
size_t overrides(std::FILE* out, const char* indent, const uint8_t* p, size_t n) {
  // The list is a count byte and six bytes for each override: kind, offset and a 4-byte reference.
  // Two overrides take 13 bytes. When the list does not fit, the whole remainder counts as used,
  // which leaves the caller nothing more to decode.
  if (n < 1 || size_t(1 + 6 * p[0]) > n) return n;
  for (int32_t i = 0; i < p[0]; ++i) {
    const uint8_t* e = p + 1 + 6 * i;
    std::fprintf(out, "%soverride %s at %d = valueof(%s)\n", indent, kKinds[std::min<int>(e[0], 11)], e[1],
                 reference(getu32(e + 2)).c_str());
  }
  return size_t(1 + 6 * p[0]);
}

// Folders (kind 5) and list boxes (kind 15) from their kind byte: the
// bytes used, 0 when the record runs past the body.
size_t fixedcontrol(std::FILE* out, const uint8_t* r, size_t n) {
  bool folders = r[0] == 5;
  // The fixed part is 19 bytes for folders and 39 for list boxes. The item list follows, and its
  // first byte is its length without that byte itself.
  size_t listat = folders ? 19 : 39;
  if (n < listat + 3 || listat + r[listat] + 1 > n || r[listat] < 2) {
    std::fprintf(out, "    kind %d: %s\n", r[0], hex(r, n).c_str());
    return 0;
  }
  std::fprintf(out, "    kind %d (%s, %d bytes): style %d, coordinates [%d, %d, %d, %d]\n", r[0],
               folders ? "folders" : "multicolumnlistbox", int(listat + r[listat] + 1), getu16(r + 1),
               getu16(r + 3), getu16(r + 5), getu16(r + 7), getu16(r + 9));
  if (folders) {
    std::fprintf(out, "      fontsize %d, tabheight %d, tabwidth %d, tabselected %d, taborder %d, tabstop %d, "
                      "alignment %d, autopaint %s\n",
                 r[11], r[12], r[13], r[14], r[15], r[16], r[17], typevalue("yesno", r[18]).c_str());
  } else {
    // In the order of the colour bytes 19 to 30 of the record; the loop below pairs them by
    // position.
    static const char* kColours[] = {"fontcolor", "backgroundcolor", "disabledfontcolor", "disabledbackgroundcolor",
                                     "disabledhighlightfontcolor", "disabledhighlightbackgroundcolor",
                                     "highlightfontcolor", "highlightbackgroundcolor", "headerfontcolor",
                                     "headerbackgroundcolor", "headerdisabledfontcolor",
                                     "headerdisabledbackgroundcolor"};
    std::fprintf(out, "      shortcutkey %s, fontsize %d, taborder %d, tabstop %d, disable %s\n",
                 getu16(r + 11) ? quotetext(nametext(getu16(r + 11))).c_str() : "none", r[13], r[16], r[17],
                 typevalue("yesno", r[18]).c_str());
    for (int32_t i = 0; i < 12; ++i)
      std::fprintf(out, "      %s %s\n", kColours[i], typevalue("color", r[19 + i]).c_str());
    std::fprintf(out, "      vertscrollbar %s, horzscrollbar %s\n", typevalue("yesno", r[31]).c_str(),
                 typevalue("yesno", r[32]).c_str());
    std::fprintf(out, "      when: %s\n", getu16(r + 33) ? whenlist(getu16(r + 33)).c_str() : "none");
    std::fprintf(out, "      selectionvector %s\n", getu32(r + 35) ? reference(getu32(r + 35)).c_str() : "none");
  }
  const uint8_t* l = r + listat;
  size_t end = l[0], at = 2;
  for (int32_t k = 0; k < l[1] && at + 2 <= end; ++k) {
    // The stored text length is one more than the text. Behind the text come 2 bytes for a folder
    // item or 13 for a column, so a folder item with length 5 takes 2 + 4 + 2 = 8 bytes.
    size_t tl = l[at] ? l[at] - 1 : 0, tail = folders ? 2 : 13;
    if (at + 2 + tl + tail > end) break;
    std::string text(reinterpret_cast<const char*>(l + at + 2), tl);
    const uint8_t* d = l + at + 2 + tl;
    std::fprintf(out, "      %s %s mark %d", folders ? "item" : "column", quotetext(text).c_str(), l[at + 1]);
    if (folders) {
      std::fprintf(out, ", when: %s\n", getu16(d) ? whenlist(getu16(d)).c_str() : "none");
    } else {
      std::fprintf(out, ", width %d, align %s, datasource %s, bitmapvector %s, whenheader: %s\n", getu16(d),
                   typevalue("alignment", d[2]).c_str(), getu32(d + 3) ? reference(getu32(d + 3)).c_str() : "none",
                   getu32(d + 7) ? reference(getu32(d + 7)).c_str() : "none",
                   getu16(d + 11) ? whenlist(getu16(d + 11)).c_str() : "none");
    }
    at += 2 + tl + tail;
  }
  // Taken from the stored list length and not from the items read, so the next control is found
  // even when the item loop stopped early. A list length of 10 makes a folders record 19 + 10 + 1
  // = 30 bytes.
  return listat + r[listat] + 1;
}

// A pull-down level: each entry with its flags, mark, shortcut and WHEN
// list, cascades indented; every offset checked, the depth and the entries
// printed in all (budget) bounded, so offsets that loop end the walk.
void pulldownlevel(std::FILE* out, const uint8_t* b, size_t len, size_t at, int32_t depth, int32_t* budget) {
  std::string indent(size_t(2 * depth + 2), ' ');
  // Offset 0 ends a level; an entry links to its next sibling through bytes 4 and 5.
  while (at) {
    // The budget is shared with the nested calls through the pointer, so a loop across levels uses
    // it up just like one within a level.
    if (--*budget < 0) {
      std::fprintf(out, "%smore entries than the body can hold: the offsets loop\n", indent.c_str());
      return;
    }
    // The head of an entry is 8 bytes: flags, mark, WHEN list or lower level (2), next entry (2),
    // text length and one byte not read here.
    if (at + 8 > len || depth > 25) {
      std::fprintf(out, "%soffset %zu outside the body\n", indent.c_str(), at);
      return;
    }
    const uint8_t* e = b + at;
    size_t n = e[6];
    // With flag 8 set, a shortcut follows the text: its length, one more byte, then its
    // characters. The order of the tests matters: the length byte e[8 + n] is read only after the
    // bytes up to it are known to be in the body.
    if (at + 8 + n > len || ((e[0] & 8) && (at + 10 + n > len || at + 10 + n + e[8 + n] > len))) {
      std::fprintf(out, "%sentry at %zu runs past the body\n", indent.c_str(), at);
      return;
    }
    std::string line = (e[0] & 1 ? "item " : "cascade ") +
                       quotetext(std::string(reinterpret_cast<const char*>(e + 8), n));
    if (e[1]) line += " mark " + std::to_string(e[1]);
    if (e[0] & 8) line += " shortcut " + quotetext(std::string(reinterpret_cast<const char*>(e + 10 + n), e[8 + n]));
    static const struct { int flag; const char* word; } kFlags[] = {{16, "bar"}, {2, "separator"}, {4, "checkmark"}, {64, "disabled"}};
    for (const auto& f : kFlags)
      if (e[0] & f.flag) line += std::string(" ") + f.word;
    if (e[0] & 1) line += ", when: " + (getu16(e + 2) ? whenlist(getu16(e + 2)) : std::string("none"));
    std::fprintf(out, "%s%s\n", indent.c_str(), line.c_str());
    // Bytes 2 and 3 have two meanings: in an item they locate the WHEN list in the action area, in
    // a cascade the first entry of the lower level in this body.
    if (!(e[0] & 1)) pulldownlevel(out, b, len, getu16(e + 2), depth + 1, budget);
    at = getu16(e + 4);
  }
}

// A colour image body as rows of colour digits, top row first.
void picture(std::FILE* out, const uint8_t* b, size_t len) {
  // The body starts with width, height and a background byte, five bytes in all; a shorter one
  // gets size 0 and is printed as hex below.
  int32_t w = len >= 5 ? getu16(b) : 0, h = len >= 5 ? getu16(b + 2) : 0;
  // Two pixels share a byte and rows are padded to a multiple of 4 bytes: width 9 needs 5 bytes,
  // so 5 + 3 = 8 is kept, while width 7 needs 4, and 7 is rounded down to 4.
  size_t row = (size_t(w) + 1) / 2 + 3;
  row = row / 4 * 4;
  if (len < 5 || 5 + row * size_t(h) > len) {
    std::fprintf(out, "  %s\n", hex(b, len).c_str());
    return;
  }
  std::fprintf(out, "  %d x %d, background %d\n", w, h, b[4]);
  // The bottom row is stored first, so counting y down prints the picture the right way up.
  for (int32_t y = h - 1; y >= 0; --y) {
    std::string s;
    for (int32_t x = 0; x < w; ++x) {
      uint8_t v = b[5 + row * size_t(y) + size_t(x) / 2];
      // The left pixel of a pair is in the high four bits.
      s += "0123456789ABCDEF"[x % 2 ? v & 15 : v >> 4];
    }
    std::fprintf(out, "  %s\n", s.c_str());
  }
}

// A screen body is an override list, the window record, a control count and the controls, with no
// table of offsets. Each part is found by adding up the sizes before it, so decoding stops at the
// first part whose size is not known.
void screen(std::FILE* out, const uint8_t* b, size_t len) {
  std::string tname;
  size_t pdsize = 0;
  size_t at = overrides(out, "  ", b, len);
  const uint8_t* pd = typeofkind(-1, &tname, &pdsize);
  // The record itself holds no length; the window is as long as the default block of the "dialog"
  // dataset.
  size_t wl = pd ? getu16(pd + 2) : 0;
  if (!pd || at + wl + 1 > len) {
    std::fprintf(out, "  window: %s\n", hex(b + at, len - at).c_str());
    return;
  }
  std::fprintf(out, "  window (%s, %zu bytes):\n", tname.c_str(), wl);
  fields(out, "    ", b + at, wl, pd, pdsize);
  int32_t count = b[at + wl];
  std::fprintf(out, "  controls: %d\n", count);
  at += wl + 1;
  for (int32_t c = 0; c < count && at + 3 <= len; ++c) {
    std::fprintf(out, "  control %s:\n", quotetext(nametext(getu16(b + at))).c_str());
    // A control starts with its 2-byte name index, then has its own override list, then the record
    // that begins with the kind byte.
    at += 2;
    at += overrides(out, "    ", b + at, len - at);
    // Also reached when the override list did not fit, since overrides() then reports the whole
    // remainder as used.
    if (at >= len) break;
    int32_t kind = b[at];
    if (kind == 5 || kind == 15) {
      size_t used = fixedcontrol(out, b + at, len - at);
      if (!used) return;
      at += used;
      continue;
    }
    const uint8_t* cpd = typeofkind(kind, &tname, &pdsize);
    // For other kinds the length comes from the dataset whose defaults start with this kind. If
    // there is none, the rest of the body is printed as hex, because the next control cannot be
    // located.
    int32_t clen = cpd ? getu16(cpd + 2) : 0;
    if (!cpd || at + size_t(clen) > len) {
      std::fprintf(out, "    kind %d: %s\n", kind, hex(b + at, len - at).c_str());
      return;
    }
    std::fprintf(out, "    kind %d (%s, %d bytes):\n", kind, tname.c_str(), clen);
    fields(out, "      ", b + at, size_t(clen), cpd, pdsize);
    at += size_t(clen);
  }
  if (at != len) std::fprintf(out, "  %zu bytes after the controls\n", len - at);
}

void dataset(std::FILE* out, const uint8_t* b, int32_t len) {
  // The 12-byte head needs at least a 16-bit count form of the member table behind it; propdef()
  // asks for the same 15 bytes.
  if (len < 15) return;
  std::fprintf(out, "  datasource %s, data words %d, base %s\n", typevalue("datasource", b[0]).c_str(),
               getu16(b + 6), geti16(b + 4) ? resname(kHeadDatasets, getu16(b + 4)).c_str() : "none");
  for (const Rec& r : records(b + 12, size_t(len - 12))) {
    static const char* kinds[] = {"variable", "procedure", "method"};
    if (r.length < 7) continue;
    std::fprintf(out, "  member %s: %s %s\n", r.name.c_str(), r.value[0] <= 2 ? kinds[r.value[0]] : "?",
                 quotetext(nametext(getu16(r.value + 5))).c_str());
  }
  size_t size = 0;
  const uint8_t* pd = propdef(b, len, &size);
  if (!pd) return;
  int32_t dl = getu16(pd + 2);
  std::fprintf(out, "  properties (default bytes %d):\n", dl);
  for (const Rec& p : records(pd + 8, size - 8)) {
    if (p.length != 7) continue;
    // The same pairing of kind codes as in fields(); the odd code of a pair adds "initial value"
    // to the line.
    int32_t d = p.value[2], kind = d > 0 ? (d + 1) / 2 : 0;
    std::string type = kKinds[std::min(kind, 11)];
    if (kind == 0) type = resname(kHeadTypes, getu16(p.value + 5));
    // For a flag the extra number is its bit, from 1, and tells apart flags that share the same
    // two bytes.
    if (kind == 4) type += "(" + std::to_string(geti16(p.value + 5)) + ")";
    std::fprintf(out, "    %s: %s at %d, count %d%s\n", nametext(getu16(p.value)).c_str(), type.c_str(), p.value[3],
                 p.value[4], d > 0 && d % 2 ? ", initial value" : "");
  }
  if (dl && size_t(getu16(pd + 4) + dl) <= size)
    std::fprintf(out, "    defaults: %s\n", hex(pd + getu16(pd + 4), size_t(dl)).c_str());
}

// The body is a bare block of bytes. Its layout comes from the language description: the type
// table is searched for "preferences", whose value leads to a table giving the type, offset and
// count of each setting.
void preferences(std::FILE* out, const uint8_t* b, int32_t len) {
  const uint8_t* t = langtable(LT_CONTROLS);
  if (!t) return;
  // Room from the controls table to the end of the language description; the offsets read below
  // count from the start of that table.
  size_t tsize = langdesc.size - size_t(t - rtptr<uint8_t>(langdesc.body));
  static const char* types[] = {"color", "alignment", "bordertype", "fonttype", "fontweight"};
  for (const Rec& ty : records(t + getu16(t + 2), tsize - getu16(t + 2))) {
    if (ty.name != "preferences" || ty.length < 4) continue;
    for (const Rec& s : records(t + getu16(ty.value), tsize - getu16(ty.value))) {
      int32_t type = geti16(s.value), off = geti16(s.value + 2), count = s.value[4];
      int32_t size = preferencesize(type);
      if (off + size * count > len) continue;
      // Settings whose bytes are zero throughout are left out, so the output lists just those that
      // hold something.
      bool any = false;
      for (int32_t i = 0; i < size * count; ++i) any = any || b[off + i];
      if (!any) continue;
      std::string v;
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = b + off + i * size;
        std::string one;
        if (type == 0) one = std::to_string(p[0]);
        else if (type == 1) one = std::to_string(geti16(p));
        else if (type == 2) one = std::to_string(geti32(p));
        else if (type == 3) one = value(8, 0, p);
        else if (type == 4) one = resname(kHeadPictures, getu16(p));
        else one = typevalue(types[type - 5], p[0]);
        v += (i ? ", " : "") + one;
      }
      std::fprintf(out, "  %s = %s\n", s.name.c_str(), (count != 1 ? "[" + v + "]" : v).c_str());
    }
  }
}

// The name of an operation set (the family operation an interface calls).
std::string opsetname(int32_t value) {
  const uint8_t* t = langtable(LT_CONTROLS);
  if (!t || !langdesc.body) return "";
  size_t size = langdesc.size - size_t(t - rtptr<uint8_t>(langdesc.body));
  // Bytes 4 and 5 of the controls table locate the operation sets; 0 means there are none, and the
  // caller then prints the bare number.
  int32_t at = size >= 14 ? getu16(t + 4) : 0;
  if (!at || size_t(at) >= size) return "";
  for (const Rec& r : records(t + at, size - size_t(at)))
    if (r.length == 1 && r.value[0] == value) return r.name;
  return "";
}

// An interface: its operation set, operations with their texts and shape
// numbers, and each statement's phrases, template and argument names.
void interfacebody(std::FILE* out, const uint8_t* b, size_t len) {
  if (len < 11) {
    std::fprintf(out, "  %s\n", hex(b, len).c_str());
    return;
  }
  std::string set = opsetname(b[5]);
  std::fprintf(out, "  operation set %s(%d), %d operations\n", set.empty() ? "" : (set + " ").c_str(), b[5], b[0]);
  // Index 0 stands for no text and adds nothing, whereas an index that cannot be resolved shows as
  // an empty pair of quotes.
  auto text = [](int32_t idx) { return idx ? " " + quotetext(nametext(idx)) : std::string(); };
  size_t ops = getu16(b + 1);
  // records() would take a zero count byte as the sign of a 16-bit count, so here it is tested
  // first and treated as no operations.
  if (ops && ops < len && b[ops]) {
    for (const Rec& r : records(b + ops, len - ops)) {
      if (r.length < 10) continue;
      const uint8_t* v = r.value;
      std::fprintf(out, "  operation %s %d%s", r.name.c_str(), v[0], text(getu16(v + 2)).c_str());
      if (v[4] || getu16(v + 5)) std::fprintf(out, ", glimmoral %d%s", v[4], text(getu16(v + 5)).c_str());
      if (v[7] || getu16(v + 8)) std::fprintf(out, ", c %d%s", v[7], text(getu16(v + 8)).c_str());
      std::fprintf(out, "\n");
    }
  }
  size_t sl = getu16(b + 3);
  if (!sl || sl >= len) return;
  const uint8_t* l = b + sl;
  size_t room = len - sl;
  // Records chain forward from offset 1; a link that does not lead forward ends the walk.
  for (size_t p = 1, prev = 0; p > prev && p + 7 <= room; prev = p, p = getu16(l + p)) {
    const uint8_t* r = l + p;
    // Offsets in a statement record count from the start of the statement list. The template runs
    // from tpl up to end, where the argument table begins.
    size_t end = getu16(r + 2), tpl = getu16(r + 4);
    std::string phrases;
    size_t q = p + 7;
    for (int32_t w = 0; w < r[6] && q < room; ++w) {
      // Phrases are zero-terminated and stored back to back from byte 7; the search for the
      // terminator is held to the room left in the body.
      size_t n = strnlen(reinterpret_cast<const char*>(l + q), room - q);
      phrases += (w ? " " : "") + quotetext(std::string(reinterpret_cast<const char*>(l + q), n));
      q += n + 1;
    }
    std::fprintf(out, "  statement %s\n", phrases.c_str());
    if (tpl < end && end <= room) {
      std::fprintf(out, "    template %s\n", hex(l + tpl, end - tpl).c_str());
      std::string names;
      size_t next = getu16(r);
      // The argument table has no length of its own, so it is bounded by the next statement, or by
      // the end of the body for the last one.
      size_t limit = next > p && next <= room ? next : room;
      for (const Rec& a : records(l + end, limit - end))
        names += (names.empty() ? "" : ", ") + a.name + (a.length == 1 ? " " + std::to_string(a.value[0]) : "");
      if (!names.empty()) std::fprintf(out, "    arguments %s\n", names.c_str());
    }
  }
}

}  // namespace

// Prints a summary line and then the resources class by class, in the order of the table below.
// Bodies are located through the entry number in the name record, and the output goes to out as it
// is produced.
void printresources(std::FILE* out) {
  const tModuleLevel& m = level();
  const uint8_t* a = m.bytes();
  std::fprintf(out, "module area %d bytes, directory %d bytes, name table %d words, action area %d bytes\n",
               m.areafill, dirlength(m), m.nametable()[0], m.actionfill);
  struct Class {
    int32_t head;
    const char* name;
  } classes[] = {{kHeadTypes, "data type"}, {kHeadPrefs, "preferences"}, {kHeadDatasets, "dataset"},
                 {kHeadScreens, "screen"}, {kHeadPulldowns, "pull-down"}, {kHeadPictures, "picture"},
                 {kHeadInterfaces, "interface"}};
  for (const Class& c : classes) {
    const uint8_t* list = namelist(m, c.head);
    for (const Rec& r : records(list, list ? entrylength(m, c.head) : 0)) {
      // The value holds the entry number in bytes 0 and 1 and the index of the name as typed in
      // bytes 3 and 4, so five bytes are needed.
      if (r.length < 5) continue;
      int32_t entry = getu16(r.value);
      uint32_t body = entrybody(m, entry);
      int32_t len = entrylength(m, entry);
      std::fprintf(out, "\n%s %s (typed %s, entry %d, %d bytes)\n", c.name, r.name.c_str(),
                   quotetext(nametext(getu16(r.value + 3))).c_str(), entry, len);
      // The heading is already out, so a resource whose body is empty or reaches past the filled
      // area is still listed, without contents. The 64-bit sum keeps the test from overflowing.
      if (!len || int64_t(body) + len > m.areafill) continue;
      const uint8_t* b = a + body;
      if (c.head == kHeadTypes && len >= 5) {
        std::string v;
        for (int32_t i = 1; i <= b[4] && getu16(b) + 2 * i <= len; ++i)
          v += (i > 1 ? ", " : "") + nametext(getu16(b + getu16(b) + 2 * (i - 1))) + " " + std::to_string(i);
        std::fprintf(out, "  values: %s\n", v.empty() ? "none" : v.c_str());
      } else if (c.head == kHeadPrefs) {
        preferences(out, b, len);
      } else if (c.head == kHeadDatasets) {
        dataset(out, b, len);
      } else if (c.head == kHeadScreens) {
        screen(out, b, size_t(len));
      } else if (c.head == kHeadPulldowns && len >= 2) {
        // Every entry takes at least 8 bytes.
        int32_t budget = len / 8 + 1;
        // The first two bytes give the length in use and the first entry follows at offset 2. The
        // smaller of the two lengths is the limit. A body of 80 bytes gets a budget of 11 entries.
        pulldownlevel(out, b, size_t(std::min<int32_t>(len, getu16(b))), 2, 0, &budget);
      } else if (c.head == kHeadPictures) {
        picture(out, b, size_t(len));
      } else if (c.head == kHeadInterfaces) {
        interfacebody(out, b, size_t(len));
      } else {
        std::fprintf(out, "  %s\n", hex(b, size_t(len)).c_str());
      }
    }
  }
}

// The name becomes part of a path, so an empty name, a leading dot or a slash is refused; a slash
// would lead out of the chosen folder.
bool picturefilename(const std::string& name, std::string* why) {
  if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) {
    *why = "picture name " + quotetext(name) + " cannot name a file in the folder: not written";
    return false;
  }
  return true;
}

// Draws each picture on the in-memory desktop and saves the pixels. A picture that fails is noted
// and the rest are still written; the result is then false, with one line per problem in *error.
// The desktop is shared state and is replaced for each picture, so this must not run while
// something else is using it.
bool writepictures(const std::string& dir, std::string* error) {
  // A folder that already exists is not an error for create_directories; the second test catches a
  // path that exists but is not a folder.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    *error = "cannot make the folder " + dir + (ec ? ": " + ec.message() : "");
    return false;
  }
  const tModuleLevel& m = level();
  const uint8_t* list = namelist(m, kHeadPictures);
  std::string problems;
  auto fail = [&](const std::string& why) { problems += (problems.empty() ? "" : "\n") + why; };
  for (const Rec& r : records(list, list ? entrylength(m, kHeadPictures) : 0)) {
    std::string why;
    if (!picturefilename(r.name, &why)) {
      fail(why);
      continue;
    }
    int32_t len = 0;
    const uint8_t* b = resourcebody(uint32_t(r.offset), kHeadPictures, &len);
    // Read as signed numbers, so a stored width of 40000 turns negative and is refused below, as
    // is a body too short for its head, which gets 0.
    int32_t w = b && len >= 5 ? geti16(b) : 0, h = b && len >= 5 ? geti16(b + 2) : 0;
    // The drawer's own limits: anything else would leave the image blank.
    if (w <= 0 || h <= 0 || int64_t(w) * h > (int64_t(1) << 24) || 5 + int64_t(GUIdibimagesize(w, h)) > len) {
      fail("picture " + r.name + ": its body is not a picture the canvas draws: not written");
      continue;
    }
    // A desktop of the picture's size with the main window over all of it.
    desktopinit(w, h);
    GUIcanvasreset();
    if (!GUImaincreate(0, 0, w, h)) {
      fail("picture " + r.name + ": no window to draw it in: not written");
      continue;
    }
    // The window has to be shown and the queue run before painting, and the pixels are read after
    // painting ends and before the next desktopinit().
    GUImainshow();
    ppump();
    GUIbeginpaint(0);
    GUIdrawdibmem(b, size_t(len), 0, 0, 0, 0, 1);
    GUIendpaint();
    // The ending is added to the name as text, so a picture named "a.b" becomes "a.b.png" and
    // keeps its own dot.
    std::string path = (std::filesystem::path(dir) / (r.name + ".png")).string();
    if (!pngwrite(path, w, h, desktoppixels(), desktopwidth())) fail("cannot write " + path);
  }
  // Leaves a one-pixel desktop behind in place of the last picture's.
  GUIcanvasreset();
  desktopinit(1, 1);
  if (!problems.empty()) *error = problems;
  return problems.empty();
}

// Loads a program into a new session; a file without the .kzb ending is first built into one in a
// temporary folder. On success the caller owns h and must free it; on failure there is no session
// left to free. In both cases a non-empty *tmpdir is the caller's to delete.
bool klvcopen(const std::string& file, tHeadless& h, std::string* tmpdir, std::string* error) {
  std::string kzb = file;
  tmpdir->clear();
  if (std::filesystem::path(file).extension() != ".kzb") {
    std::string tmpl = (std::filesystem::temp_directory_path() / "klvcXXXXXX").string();
    // mkdtemp() replaces the X characters in place, so tmpl holds the real folder name afterwards.
    if (!mkdtemp(tmpl.data())) {
      *error = "no temporary folder";
      return false;
    }
    *tmpdir = tmpl;
    kzb = *tmpdir + "/program.kzb";
    // *tmpdir is already set here, so a failed build still lets the caller remove the folder.
    if (!klvcsegment(kzb, {file}, "", error)) return false;
  } else if (!std::ifstream(file)) {
    *error = "cannot read " + file;
    return false;
  }
  if (!headlesscreate(h)) {
    *error = "no memory for the session";
    return false;
  }
  // Clears any earlier message, since the test below takes a message left standing as a failure of
  // this open.
  setmsg(0);
  dbopenunit(kzb.c_str(), 1, 0);
  // pakop() runs only if the open left no message; both have to succeed.
  const bool ok = !msg() && pakop(-1) == 0;
  // The text is put together before the unit is closed and the session freed, while the message is
  // still the one from the load.
  if (!ok) *error = kzb + ": message " + std::to_string(msg()) + ": " + msgtext(msg());
  unitclose(1);
  if (!ok) headlessfree(h);
  return ok;
}

// Prints the resources of a program and, when pngdir is not empty, writes its pictures there too.
// A picture problem makes the result false although the listing is already complete.
bool klvcresources(const std::string& file, std::FILE* out, std::string* error, const std::string& pngdir) {
  tHeadless h;
  std::string tmpdir;
  bool ok = klvcopen(file, h, &tmpdir, error);
  if (ok) {
    printresources(out);
    if (!pngdir.empty()) ok = writepictures(pngdir, error);
    // Freed only on this path, because klvcopen() leaves no session behind when it fails.
    headlessfree(h);
  }
  // Outside the branch above, so the temporary folder also goes when the build or the load failed.
  if (!tmpdir.empty()) std::filesystem::remove_all(tmpdir);
  return ok;
}

}  // namespace vendrika
