/*
 * Turns the stored records of screens and pull-down menus back into program text, line by line
 * through the listing routines. writescreen first rebuilds the control types from the datasets of
 * the loaded module levels, because a control's bytes can only be split into properties with its
 * type's definitions; writeprops then writes what departs from the type's default bytes. Folders
 * and multicolumn list boxes have fixed layouts and their own writers, while writepulldown walks a
 * tree of entries linked by offsets. These paths meet in writewhen, which decodes the event
 * clauses kept in a module level's action area. Lines put out before a failure are not taken back,
 * so a caller must act on the returned number.
 */
#include "devtools/scrwriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/define.h"
#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "devtools/cgen.h"
#include "devtools/datasetrec.h"
#include "devtools/declwriter.h"
#include "devtools/dsetwriter.h"
#include "devtools/listing.h"
#include "devtools/progwriter.h"
#include "interp/workarea.h"

namespace vendrika {

namespace {

// A count byte comes first, so override i starts at 1 + 6 * i, the second one at byte 7. Within an
// override, byte 1 is the offset of the replaced value in the record's bytes and the reference
// starts at byte 2.
constexpr int32_t kOverrideSize = 6;
constexpr int32_t kFoldersKind = 5, kColumnsKind = 15;

// A control type: the dataset a record was built from, the property
// definitions of the one member of its chain that gives bytes, and their
// default bytes.
struct tControlType {
  std::string name;
  // These offsets index both defaults and the bytes of a record of this type, so the two vectors
  // must come from the same dataset.
  std::vector<tProp> props;
  std::vector<uint8_t> defaults;
};

// Follows the base links from handle upward. The nearest dataset with property bytes becomes
// giver, yet the walk goes on, since root usually lies further up. A dataset that cannot be read
// makes the result false even when a giver was found.
bool chainof(uint32_t handle, tDataset& giver, bool* rooted, uint32_t root) {
  *rooted = false;
  bool found = false;
  // The limit of 16 datasets ends the walk if the base links form a loop.
  for (int32_t guard = 0; handle && guard < 16; ++guard) {
    if (handle == root) *rooted = true;
    tDataset d;
    if (readdataset(handle, d, nullptr)) return false;
    if (d.hasprops && d.proplength > 0 && !found) {
      giver = d;
      found = true;
    }
    handle = d.base;
  }
  return found;
}

// Searches from the highest level down, so a name defined on several levels resolves to the
// highest one.
uint32_t findtype(const char* name) {
  for (int32_t l = kModuleLevels - 1; curmodules && l >= 0; --l) {
    const tModuleLevel& m = modulestate().level[l];
    if (!m.loaded()) continue;
    // A handle holds the level above bit 14 and the table offset below it: level 2 with offset
    // 0x30 gives 0x8030. Offset 0 means not found, which leaves 0 free as the "no type" result.
    if (const int32_t off = tablefind(namelist(m, kHeadDatasets), name)) return uint32_t(l) << 14 | uint32_t(off);
  }
  return 0;
}

// The type's definitions and default bytes; false when it gives none or
// they lie outside its block.
bool readtype(uint32_t handle, uint32_t root, tControlType& t) {
  tDataset giver;
  bool rooted = false;
  if (!chainof(handle, giver, &rooted, root) || !rooted) return false;
  // The 16-bit number at byte 4 of the block is the offset of the default bytes. They are copied
  // only after offset plus length is known to stay within the block's room.
  const int32_t defaults = geti16(giver.block + 4);
  if (defaults <= 0 || defaults + giver.proplength > giver.blockroom) return false;
  tDataset own;
  if (readdataset(handle, own, nullptr)) return false;
  // The name comes from the dataset asked for, not from the giver: a type that inherits its
  // properties must still be written under its own name.
  t.name = own.name;
  t.props = giver.props;
  t.defaults.assign(giver.block + defaults, giver.block + defaults + giver.proplength);
  return true;
}

// Every control type of the loaded levels (datasets whose chain reaches
// "control"), the kind byte of their defaults being the record's kind.
std::vector<tControlType> controltypes(uint32_t root) {
  std::vector<tControlType> out;
  // Levels are visited from the lowest up, and writescreen takes the first type that matches, so
  // this order decides between two types with the same kind byte.
  for (int32_t l = 0; curmodules && l < kModuleLevels; ++l) {
    const tModuleLevel& m = modulestate().level[l];
    if (!m.loaded()) continue;
    eachname(m, kHeadDatasets, [&](const tNameRecord& r) {
      tControlType t;
      const uint32_t h = uint32_t(l) << 14 | uint32_t(r.value);
      // The root is the common base rather than a control to define, and "dialog" describes the
      // window, which writescreen reads separately.
      if (h != root && readtype(h, root, t) && t.name != "dialog") out.push_back(std::move(t));
      return true;
    });
  }
  return out;
}

// Indexed by the event byte of a clause. Entry 0 is null because a 0 byte ends a clause list and
// is never looked up here.
const char* const kEvents[] = {nullptr, "Clicked ", "RightClicked ", "LeftClicked ", "DoubleClicked ", "help "};

// One action of a WHEN clause at p (n bytes left); the bytes it took, or 0
// when it cannot be read.
int32_t writeaction(const uint8_t* p, int32_t n) {
  // The result counts the action byte and its operands, so writewhen can step to the next clause.
  // An unknown action has no known length, so nothing after it could be found.
  switch (p[0]) {
    case 0:
      if (n < 3) return 0;
      lstputs("DO ");
      lstputsym(getu16(p + 1), kHeadScreens);
      return 3;
    case 1: lstputs("OPEN COMMANDWINDOW"); return 1;
    case 2: lstputs("STOP"); return 1;
    case 3:
      if (n < 5) return 0;
      lstputs("DO ");
      lstputname(geti32(p + 1));
      return 5;
    case 4:
    case 7: {
      // The action byte, a length byte and the text are followed by one more byte that is counted
      // but not written: a text of 5 characters takes 8 bytes.
      if (n < 3 || p[1] + 3 > n) return 0;
      lstputs(p[0] == 4 ? "DO EXTERNAL " : "DO COMMAND ");
      lstputquoted(reinterpret_cast<const char*>(p + 2), p[1]);
      return p[1] + 3;
    }
    case 5: lstputs("CLOSE SCREEN"); return 1;
    case 6: lstputs("CANCEL SCREEN"); return 1;
    case 8: lstputs("DO DATAVIEWER"); return 1;
    case 9: lstputs("DO DESIGNER"); return 1;
    case 10:
      if (n < 3) return 0;
      lstputs("DO ACTION ");
      lstputnum(getu16(p + 1));
      return 3;
    default: return 0;
  }
}

}  // namespace

// Writes the clauses that start at offset list in the level's action area, one line each, until a
// 0 event byte or the end of the filled part. Offset 0 is rejected here, so callers for whom 0
// means "no clauses" test for it first. The result is lst.stop, so a stop raised while writing
// reaches the caller.
int32_t writewhen(int32_t modlevel, int32_t list, int32_t level, const char* word) {
  if (!curmodules || modlevel < 0 || modlevel >= kModuleLevels) return kGenBadRecord;
  const tModuleLevel& m = modulestate().level[modlevel];
  const uint8_t* area = rtptr<uint8_t>(m.actions);
  const int32_t fill = m.actionfill;
  if (!m.actions || list <= 0 || list >= fill) return kGenBadRecord;
  for (int32_t at = list; at < fill && area[at] != 0;) {
    const int32_t event = area[at];
    if (event > 5) return kGenBadRecord;
    lstindent(level);
    lstputs(word);
    lstputs(kEvents[event]);
    const int32_t took = writeaction(area + at + 1, fill - at - 1);
    if (!took) return kGenBadRecord;
    lstflush();
    // A clause added to a list takes the place of the 0 that ended it.
    at += 1 + took;
  }
  return lst.stop;
}

namespace {

// The property lines of a record whose bytes differ from the type's
// defaults, and its overridden values as VALUEOF; a flag property is left
// to the property it shares its bytes with.
int32_t writeprops(const tControlType& t, const uint8_t* overrides, const uint8_t* bytes, int32_t modlevel,
                   int32_t level) {
  const int32_t len = int32_t(t.defaults.size());
  for (const tProp& p : t.props) {
    // Two neighbouring type numbers share a kind: 7 and 8 both give 4, the flags, and 11 and 12
    // give 6, the clause lists. A count below 1 is treated as a single value.
    const int32_t kind = p.type > 0 ? (p.type + 1) / 2 : 0, count = std::max(p.count, 1);
    if (kind == 4) {
      // A flag is written by the property whose bytes it shares; one that
      // shares none is written on its own, where its bit differs.
      const bool shared = std::any_of(t.props.begin(), t.props.end(), [&](const tProp& q) {
        const int32_t qk = q.type > 0 ? (q.type + 1) / 2 : 0;
        return qk != 4 && q.offset <= p.offset && p.offset < q.offset + valuesize(qk) * std::max(q.count, 1);
      });
      if (shared) continue;
      if (p.extra < 1 || p.extra > 15 || p.offset + 2 > len) return kGenBadRecord;
      // extra numbers the bits from 1, so extra 3 selects mask 4. Only this bit is compared,
      // because other flags may live in the same 16-bit word.
      const int32_t bit = 1 << (p.extra - 1);
      if ((geti16(bytes + p.offset) & bit) == (geti16(t.defaults.data() + p.offset) & bit)) continue;
      lstindent(level);
      lstputs(p.name.c_str());
      lstputs(" = ");
      writepropvalue(4, p.extra, bytes + p.offset, modlevel);
      lstflush();
      continue;
    }
    const int32_t size = valuesize(kind);
    // The property must fit in the type's default bytes, since the same range is compared in both
    // arrays below.
    if (p.offset + size * count > len) return kGenBadRecord;
    bool differs = false, overridden = false;
    // An override on any element brings out the whole property, even if its stored bytes equal the
    // defaults. With offset 10, size 2 and count 4, overrides at 10 to 17 count.
    for (int32_t i = 0; i < overrides[0]; ++i) {
      const int32_t off = overrides[1 + kOverrideSize * i + 1];
      if (off >= p.offset && off < p.offset + size * count) overridden = true;
    }
    if (std::memcmp(bytes + p.offset, t.defaults.data() + p.offset, size_t(size * count)) != 0) differs = true;
    if (!differs && !overridden) continue;
    // A clause list is stored as an offset into the action area and has no "name =" form;
    // writewhen writes its lines instead.
    if (kind == 6) {
      if (int32_t m = writewhen(modlevel, geti16(bytes + p.offset), level)) return m;
      continue;
    }
    lstindent(level);
    lstputs(p.name.c_str());
    lstputs(count >= 2 ? " [" : " = ");
    // Once a property is written, all its elements are, defaults included, because their place in
    // the brackets tells them apart.
    for (int32_t i = 0; i < count; ++i) {
      if (i) lstputs(", ");
      const int32_t at = p.offset + size * i;
      const uint8_t* ov = nullptr;
      for (int32_t k = 0; k < overrides[0] && !ov; ++k)
        if (overrides[1 + kOverrideSize * k + 1] == at) ov = overrides + 1 + kOverrideSize * k;
      if (ov) {
        lstputs("VALUEOF(");
        writepropvalue(9, 0, ov + 2, modlevel);
        lstputc(')');
      } else if (kind == 10 || kind == 11) {
        const int32_t h = getu16(bytes + at);
        // A pull-down or screen handle of 0 names nothing that could be written, so the record is
        // refused.
        if (h)
          lstputsym(uint32_t(h), kind == 10 ? kHeadPulldowns : kHeadScreens);
        else
          return kGenBadRecord;
      } else {
        writepropvalue(kind, p.extra, bytes + at, modlevel);
      }
    }
    if (count >= 2) lstputc(']');
    lstflush();
  }
  return lst.stop;
}

// A line "word = " and a value written by put.
template <class F>
void valueline(const char* word, int32_t level, F put) {
  lstindent(level);
  lstputs(word);
  lstputs(" = ");
  put();
  lstflush();
}

void numberline(const char* word, int32_t v, int32_t level) {
  valueline(word, level, [&] { lstputnum(v); });
}

void keywordline(const char* word, const char* type, int32_t v, int32_t level) {
  valueline(word, level, [&] { writekeyword(type, v); });
}

// A reference is read without "=".
void refline(const char* word, const uint8_t* ref, int32_t modlevel, int32_t level) {
  lstindent(level);
  lstputs(word);
  lstputc(' ');
  writepropvalue(9, 0, ref, modlevel);
  lstflush();
}

// The style flags and coordinates both fixed-record controls share.
void writestyle(const uint8_t* f, int32_t level) {
  // Offsets count from the record's name index: flags at byte 4, then four 16-bit coordinates from
  // byte 6. A line is written for a set bit only, so flags of 20 (4 + 16) give "visible = no" and
  // "borderstyle = single".
  static const struct {
    const char* line;
    uint16_t flag;
  } kStyles[] = {{"visible = no", 4},         {"tabstop = yes", 8},        {"borderstyle = single", 16},
                 {"vertscrollbar = yes", 32}, {"hortscrollbar = yes", 64}, {"enable = no", 128}};
  lstindent(level);
  lstputs("coordinates [");
  for (int32_t i = 0; i < 4; ++i) {
    if (i) lstputs(", ");
    lstputnum(geti16(f + 6 + 2 * i));
  }
  lstputc(']');
  lstflush();
  for (const auto& st : kStyles)
    if (getu16(f + 4) & st.flag) {
      lstindent(level);
      lstputs(st.line);
      lstflush();
    }
}

// The entries of an item or column list at list (L bytes), each "word",
// its text (u8 length + 1, u8 mark, the text) and then its tail bytes by
// tail(); false when an entry runs past the list.
template <class F>
bool eachentry(const uint8_t* list, int32_t tailsize, const char* word, int32_t level, F tail) {
  // The first byte is the list's length, counted from that byte itself, and the second the number
  // of entries, so entries start at offset 2.
  const int32_t length = list[0], count = list[1];
  int32_t at = 2;
  for (int32_t k = 0; k < count; ++k) {
    if (at + 2 > length) return false;
    // The stored length is one more than the text's, so a length byte of 0 is invalid and 1 means
    // an empty text.
    const int32_t n = list[at] - 1, mark = list[at + 1];
    if (n < 0 || at + 2 + n + tailsize > length) return false;
    std::string t(reinterpret_cast<const char*>(list + at + 2), size_t(n));
    // The mark counts characters from 1: "Save" with mark 2 becomes "S&ave". A mark of 0, or one
    // past the text, adds nothing.
    if (mark >= 1 && mark <= n) t.insert(size_t(mark - 1), 1, '&');
    lstindent(level);
    lstputs(word);
    lstputc(' ');
    lstputquoted(t.data(), int32_t(t.size()));
    lstflush();
    if (!tail(list + at + 2 + n)) return false;
    // Two header bytes, the text and the tail make up an entry: a 4-character folder item with its
    // 2-byte tail takes 8 bytes.
    at += 2 + n + tailsize;
  }
  return true;
}

// A folders record (f its first byte, the name index) at level; its length,
// or 0 when it cannot be read (avail bytes of it lie in the record).
int32_t writefolders(const uint8_t* f, int32_t avail, int32_t modlevel, int32_t level) {
  constexpr int32_t kFixed = 22;
  // The list at byte 22 needs at least its length and count bytes, and the record has one byte
  // beyond the list. The shortest record is therefore 22 + 2 + 1 = 25 bytes.
  if (avail < kFixed + 3 || f[22] + kFixed + 1 > avail || f[22] < 2) return 0;
  writestyle(f, level);
  static const char* const kBytes[] = {"tabfontsize", "tabheight", "tabwidth", "tabselected", "taborder"};
  for (int32_t i = 0; i < 5; ++i)
    if (f[14 + i]) numberline(kBytes[i], f[14 + i], level);
  // For this byte and the one at 21, 2 is the value that is left unwritten, whereas the five bytes
  // before them use 0 for that.
  if (f[19] != 2) numberline("tabstop", f[19], level);
  static const char* const kAlign[] = {"up", "down", "left", "right"};
  if (f[20] > 3) return 0;
  if (f[20]) valueline("alignment", level, [&] { lstputs(kAlign[f[20]]); });
  if (f[21] != 2) keywordline("autopaint", "yesno", f[21], level);
  // An item's tail is the offset of its clause list, with 0 for none. The clauses go one level
  // deeper so that they stand under their item.
  const bool whole = eachentry(f + kFixed, 2, "item", level, [&](const uint8_t* tail) {
    const int32_t list = geti16(tail);
    return !list || writewhen(modlevel, list, level + 1) == 0;
  });
  return whole ? kFixed + f[22] + 1 : 0;
}

// A multicolumn list box record, as writefolders.
int32_t writemclistbox(const uint8_t* f, int32_t avail, int32_t modlevel, int32_t level) {
  // The column list starts at byte 42. Its length may be 0, which means no columns and a record of
  // 43 bytes; a length of 1 is refused because it leaves no room for the count.
  constexpr int32_t kFixed = 42;
  if (avail < kFixed + 1) return 0;
  const int32_t listlen = f[42];
  if (listlen + kFixed + 1 > avail || (listlen && listlen < 2)) return 0;
  writestyle(f, level);
  if (getu16(f + 14)) {
    valueline("shortcutkey", level, [&] { writepropvalue(8, 0, f + 14, modlevel); });
  }
  static const struct {
    const char* word;
    int32_t at;
  } kBytes[] = {{"fontsize", 16}, {"taborder", 19}};
  for (const auto& b : kBytes)
    if (f[b.at]) numberline(b.word, f[b.at], level);
  if (f[20] != 2) numberline("tabstop", f[20], level);
  // Runs parallel to kWords and to record bytes 21 to 35, so the three must keep the same order:
  // entry 2, backgroundcolor, is byte 23 and stays unwritten when it is 9.
  static const uint8_t kDefaults[] = {1, 1, 9, 2, 10, 10, 2, 9, 7, 1, 10, 2, 10, 2, 2};
  static const char* const kWords[] = {"disable",
                                       "fontcolor",
                                       "backgroundcolor",
                                       "disabledfontcolor",
                                       "disabledbackgroundcolor",
                                       "disabledhighlightfontcolor",
                                       "disabledhighlightbackgroundcolor",
                                       "highlightfontcolor",
                                       "highlightbackgroundcolor",
                                       "headerfontcolor",
                                       "headerbackgroundcolor",
                                       "headerdisabledfontcolor",
                                       "headerdisabledbackgroundcolor",
                                       "vertscrollbar",
                                       "horzscrollbar"};
  for (int32_t i = 0; i < 15; ++i)
    if (f[21 + i] != kDefaults[i]) {
      // The first and the last two of these bytes are yes/no values; the others are colors.
      const bool yesno = i == 0 || i >= 13;
      if (!f[21 + i]) return 0;  // no value word is 0
      keywordline(kWords[i], yesno ? "yesno" : "color", f[21 + i], level);
    }
  if (geti16(f + 36) && writewhen(modlevel, geti16(f + 36), level)) return 0;
  if (getu32(f + 38)) refline("selectionvector", f + 38, modlevel, level);
  if (!listlen) return kFixed + 1;
  // The 13 tail bytes are a 16-bit width, an alignment byte, two 4-byte references and the 16-bit
  // offset of the header's clause list. Zero means absent except for the alignment, where 1 is
  // left unwritten and 0 is refused.
  const bool whole = eachentry(f + kFixed, 13, "column", level, [&](const uint8_t* c) {
    if (geti16(c)) numberline("columnwidth", geti16(c), level + 1);
    if (c[2] != 1) {
      if (!c[2]) return false;
      keywordline("align", "alignment", c[2], level + 1);
    }
    if (getu32(c + 3)) refline("datasource", c + 3, modlevel, level + 1);
    if (getu32(c + 7)) refline("bitmapvector", c + 7, modlevel, level + 1);
    return !geti16(c + 11) || writewhen(modlevel, geti16(c + 11), level + 1, "WHENHEADER ") == 0;
  });
  return whole ? kFixed + listlen + 1 : 0;
}

}  // namespace

namespace {

// The quoted text of a menu entry: "&" before the marked character, and a
// shortcut behind "\\t" as the entry compiler reads it.
void putentrytext(const uint8_t* e, int32_t n, int32_t avail) {
  std::string t(reinterpret_cast<const char*>(e + 8), size_t(n));
  // The mark is applied before the shortcut is appended, so it can fall only within the entry's
  // own text. "Open" with mark 1 and shortcut F3 gives &Open\tF3, the \t being a backslash and a
  // letter in the file.
  if (e[1] >= 1 && e[1] <= n) t.insert(size_t(e[1] - 1), 1, '&');
  if (e[0] & 8)
    t += "\\t" + std::string(reinterpret_cast<const char*>(e + 10 + n), size_t(std::min<int32_t>(e[8 + n], avail)));
  lstputc('"');
  lstputs(t.c_str());
  lstputc('"');
}

// The entries of one menu level from offset at on, each followed by its
// siblings; false when one lies outside the body.
bool writemenu(const uint8_t* body, int32_t len, int32_t at, int32_t modlevel, int32_t level, int32_t depth) {
  // Siblings are linked by offsets from the start of the body, and 0 ends the chain. The guard
  // stops a chain that loops, and the depth limit stops cascades that lead back into themselves.
  for (int32_t guard = 0; at; ++guard) {
    // Offsets 0 and 1 hold the body's length, so no entry can start before 2, and an entry's fixed
    // part takes 8 bytes.
    if (at < 2 || at + 8 > len || guard > len || depth > 16) return false;
    const uint8_t* e = body + at;
    const int32_t n = e[6];
    // The text must lie within the body, and so must the shortcut when bit 8 announces one, before
    // putentrytext copies them.
    if (at + 8 + n > len || ((e[0] & 8) && at + 10 + n + e[8 + n] > len)) return false;
    const bool item = e[0] & 1;
    lstindent(level);
    lstputs(item ? "item " : "cascade ");
    putentrytext(e, n, len - at - 10 - n);
    lstflush();
    const int32_t flagsat = item ? level + 1 : level;
    if (item) {
      // The number at byte 2 depends on the entry: for an item it is a clause list in the action
      // area, for a cascade the offset of its first child in this body.
      if (geti16(e + 2) && writewhen(modlevel, geti16(e + 2), level + 1)) return false;
    } else {
      if (!writemenu(body, len, geti16(e + 2), modlevel, level + 1, depth + 1)) return false;
      lstindent(level);
      lstputs("end");
      lstflush();
    }
    // A cascade's flags follow its end line, where they fall to it.
    static const struct {
      int32_t flag;
      const char* line;
    } kFlags[] = {{2, "separator = yes"}, {4, "checkmark = yes"}, {64, "enabled = no"}};
    for (const auto& f : kFlags)
      if (e[0] & f.flag) {
        lstindent(flagsat);
        lstputs(f.line);
        lstflush();
      }
    at = geti16(e + 4);
  }
  return true;
}

}  // namespace

// The body opens with its own length, which replaces the length reported by resourcebody once it
// is known to fit. A length of 2 is an empty menu and writes nothing. The module level is taken
// from the handle's bits above 14, since clause lists are offsets into that level's actions.
int32_t writepulldown(uint32_t handle, std::string* why) {
  int32_t len = 0;
  const uint8_t* body = resourcebody(handle, kHeadPulldowns, &len);
  if (!body || len < 2 || geti16(body) > len) {
    if (why) *why = "a pull-down without a record";
    return kGenBadRecord;
  }
  len = geti16(body);
  if (len > 2 && !writemenu(body, len, 2, int32_t(handle >> 14), 1, 0)) {
    if (why) *why = "its entries cannot be read";
    // A stop raised by the listing goes ahead of the general bad-record number, which would hide
    // the real cause.
    return lst.stop ? lst.stop : kGenBadRecord;
  }
  return lst.stop;
}

// The record is an override count, the window's overrides, the window's bytes, a control count and
// then the controls back to back. Controls carry no length, so the size of each must be worked out
// before the next can be found; one that cannot be read ends the whole write.
int32_t writescreen(uint32_t handle, std::string* why) {
  auto fail = [&](int32_t n, const std::string& text) {
    if (why) *why = text;
    return n;
  };
  const int32_t modlevel = int32_t(handle >> 14);
  int32_t len = 0;
  const uint8_t* body = resourcebody(handle, kHeadScreens, &len);
  if (!body || len < 1) return fail(kGenBadRecord, "a screen without a record");
  const uint32_t root = findtype("control"), dialog = findtype("dialog");
  tControlType window;
  if (!root || !dialog || !readtype(dialog, root, window))
    return fail(kGenBadRecord, "the program defines no control types \"control\" and \"dialog\"");
  // With two overrides the window's bytes start at 1 + 6 * 2 = 13. The check below asks for one
  // byte more than the window, for the control count that follows.
  int32_t at = 1 + kOverrideSize * body[0];
  const int32_t wlen = int32_t(window.defaults.size());
  if (at + wlen + 1 > len) return fail(kGenBadRecord, "a screen record shorter than its window");
  // The body itself is passed as the overrides, because it begins with the count byte that
  // writeprops expects.
  if (int32_t m = writeprops(window, body, body + at, modlevel, 1)) return fail(m, "its window cannot be written");
  at += wlen;
  const int32_t controls = body[at++];
  const std::vector<tControlType> types = controltypes(root);
  for (int32_t c = 0; c < controls; ++c) {
    if (at + 4 > len) return fail(kGenBadRecord, "control " + std::to_string(c + 1) + " lies past the record");
    const std::string name = nametext(modlevel, getu16(body + at));
    const uint8_t* ov = body + at + 2;
    // The head is the 2-byte name index, the override count and the overrides: 3 bytes without
    // overrides, 9 with one. At least one byte must follow, as the kind is read from there.
    const int32_t head = 2 + 1 + kOverrideSize * ov[0];
    if (at + head >= len) return fail(kGenBadRecord, name + ": its overrides run past the record");
    const uint8_t* bytes = body + at + head;
    // Folders and multicolumn list boxes are fixed records of their own.
    if (ov[0] == 0 && (bytes[0] == kFoldersKind || bytes[0] == kColumnsKind)) {
      const bool folders = bytes[0] == kFoldersKind;
      lstindent(1);
      lstputs((std::string(folders ? "DEFINE FOLDERS " : "DEFINE MULTICOLUMNLISTBOX ") + name).c_str());
      lstflush();
      const int32_t n =
          folders ? writefolders(body + at, len - at, modlevel, 2) : writemclistbox(body + at, len - at, modlevel, 2);
      if (!n) return fail(lst.stop ? lst.stop : kGenBadRecord, name + ": its record cannot be read");
      lstindent(1);
      lstputs(("END " + name).c_str());
      lstflush();
      // These writers measure from the name index, so n already includes the head, unlike the step
      // at the end of the loop.
      at += n;
      continue;
    }
    const tControlType* type = nullptr;
    for (const tControlType& t : types)
      if (!t.defaults.empty() && t.defaults[0] == bytes[0] && at + head + int32_t(t.defaults.size()) <= len) {
        type = &t;
        break;
      }
    if (!type)
      return fail(kWriteResources, name + ": a control of kind " + std::to_string(bytes[0]) +
                                       " that the screen writer cannot write yet");
    lstindent(1);
    lstputs(("DEFINE " + type->name + " " + name).c_str());
    lstflush();
    if (int32_t m = writeprops(*type, ov, bytes, modlevel, 2)) return fail(m, name + ": it cannot be written");
    lstindent(1);
    lstputs(("END " + name).c_str());
    lstflush();
    at += head + int32_t(type->defaults.size());
  }
  return 0;
}

}  // namespace vendrika
