/*
 * Resolves the current name token to a symbol class and a position, and appends new dictionary
 * entries. parseoperand tries the classes in a fixed order through findsymbol, then members of the
 * current object, datasets and finally imports through findsymdef, and leaves its result in the
 * compile state's operandclass, foundentry, foundvalue and foundtype. The scan position is shared
 * by all steps, so a lookup that tries further tokens puts it back when it finds nothing.
 * dictappend builds the chains that findsymbol walks.
 */
#include "compiler/lookup.h"

#include <cctype>
#include <cstring>
#include <string>

#include "compiler/builtins.h"
#include "compiler/compstate.h"
#include "compiler/modarea.h"
#include "compiler/scanuse.h"
#include "interp/areawords.h"
#include "interp/catalog.h"
#include "interp/session.h"
#include "interp/workarea.h"

namespace vendrika {

namespace {

using namespace scan;

// Reads an integer token; false (scan position back) when none follows.
bool readint(int32_t* v) {
  gettoken();
  if (toktype() != kInteger) {
    scanpos() = tokstart();
    return false;
  }
  *v = int32_t(tokvalue());
  return true;
}

// The next token is the symbol c: consume it.
bool nextsym(int32_t c) {
  int32_t save = scanpos();
  gettoken();
  if (issym(c)) return true;
  // Only the scan position goes back; the token values now describe the token that was tried, so a
  // caller must save what it still needs beforehand.
  scanpos() = save;
  return false;
}

// A name directly behind a symbol (no blank): read it.
bool nextname() {
  int32_t save = scanpos();
  gettoken();
  if (toktype() == kName) return true;
  scanpos() = save;
  return false;
}

void fail(int32_t n) {
  setmsg(n);
  // Class -1 goes with the message, so no class from an earlier step is left for the caller to act
  // on.
  compilestate().operandclass = -1;
}

}  // namespace

// Format suffixes of a number operand.
void formatsuffix() {
  // The hint packs three parts: the backslash number plus 1 from bit 16, the width from bit 8 and
  // the decimals plus 1 below. "\2:8:3" gives 3 * 65536 + 8 * 256 + 4 = 198660. The added 1 keeps
  // a given zero apart from an absent part.
  int32_t hint = 0;
  bool left = false;
  if (nextsym(cBackslash)) {
    int32_t n;
    if (!readint(&n)) return fail(107);
    if (n < 0) return fail(108);
    hint = (n + 1) << 16;
  }
  if (nextsym(cColon)) {
    bool width = true;
    // '::' directly: decimals without a width.
    if (charat(scanpos()) == ':') width = false;
    if (width) {
      int32_t w;
      if (!readint(&w)) return fail(109);
      // A negative width is packed as a positive one and negates the whole hint at the end:
      // ":-8:3" gives -2052.
      if (w < 0) {
        left = true;
        w = -w;
      }
      hint += w << 8;
    }
    if (nextsym(cColon)) {
      int32_t d;
      if (readint(&d)) {
        if (d < 0) return fail(111);
        hint += d + 1;
      } else if (nextname() && tokvalue() == wordcode(builtinwords.decimals)) {
        // The keyword stores 11, the same as writing 10 decimals.
        hint += 11;
      } else {
        return fail(110);
      }
    }
  }
  if (hint) compilestate().formathint = left ? -hint : hint;
}

namespace {

// The control-type table of the language description (entry 29).
int32_t findproperty(std::string_view name) {
  const uint8_t* d = langbody;
  if (!d || langsize < 60) return 0;
  // Offsets are 16-bit and lead from one table to the next, most of them relative to t; each is
  // checked against langsize before it is followed. The result counts from the start of langbody.
  int32_t t = geti16(d + 58);
  if (t <= 0 || t + 4 > langsize) return 0;
  int32_t kt = geti16(d + t + 2);
  if (kt <= 0 || t + kt >= langsize) return 0;
  int32_t off = tablefind(d + t + kt, name);
  if (!off || t + kt + off + 2 > langsize) return 0;
  int32_t pt = geti16(d + t + kt + off);
  if (pt <= 0 || t + pt >= langsize) return 0;
  // '.' and the property name must follow directly.
  int32_t save = scanpos();
  if (!nextsym(cPoint) || !nextname()) {
    scanpos() = save;
    return 0;
  }
  int32_t po = tablefind(d + t + pt, toktext());
  if (!po) {
    scanpos() = save;
    return 0;
  }
  return t + pt + po;
}

}  // namespace

int32_t classhead(int32_t cls) {
  switch (cls) {
    case kClsDataset: return kHeadDatasets;
    case kClsScreen: return kHeadScreens;
    case kClsPicture: return kHeadPictures;
    case kClsPreference: return kHeadPrefs;
    case kClsPulldown: return kHeadPulldowns;
    case kClsTypeValue: return kHeadTypes;
    default: return 0;
  }
}

// The result depends on the class: a 1-based number for built-ins, the link word's index for
// dictionary entries, level and offset packed together for module classes, an offset into langbody
// for properties. 0 means not found.
int32_t findsymbol(uint32_t code, int32_t cls) {
  if (cls == kClsBuiltin) {
    for (int32_t i = 0; i < 5; ++i)
      if (code && code == wordcode(builtinwords.names[i])) return i + 1;
    return 0;
  }
  if (cls >= 1 && cls <= 10) {
    tArea& c = workstate().codearea;
    int32_t e = c.at(chainhead(cls));
    // A chain cannot be longer than the dictionary has words.
    for (int32_t guard = dictarea().words; e && guard > 0; --guard) {
      // The name code stands one word before the link, so both words must lie in the dictionary; a
      // link leading outside ends the search as not found.
      if (!dictholds(e - 1, 2)) return 0;
      if (uint32_t(dictarea().at(e - 1)) == code) return e;
      e = dictarea().at(e);
    }
    return 0;
  }
  if (int32_t head = classhead(cls)) {
    if (!curmodules) return 0;
    int32_t save = scanpos();
    // Module lists are matched against the text, not the name code, so the scan returns to the
    // start of the token. After a hit it stays behind the name.
    scanpos() = tokstart();
    // The search runs from the current level down to 0, so a name in a higher level hides the same
    // one below. Level 1 with offset 20 is returned as 16384 + 20 = 16404.
    for (int32_t l = modulestate().current; l >= 0; --l) {
      const uint8_t* list = namelist(modulestate().level[l], head);
      if (!list) continue;
      if (int32_t off = matchin(list, entrylength(modulestate().level[l], head))) return l << 14 | off;
    }
    if (cls == kClsDataset && modulestate().thisobject && matchword("this")) return int32_t(modulestate().thisobject);
    scanpos() = save;
    return 0;
  }
  if (cls == kClsProperty) {
    int32_t save = scanpos();
    scanpos() = tokstart();
    gettoken();
    std::string name(toktext());
    if (int32_t r = findproperty(name)) return r;
    scanpos() = save;
    return 0;
  }
  return 0;
}

int32_t finddictword(uint32_t handle) {
  int32_t start = scanpos();
  // Follows the chain of base datasets until one knows the member; the depth limit ends a chain
  // that runs in a circle.
  for (int32_t depth = 0; handle && depth < kModuleLevels * 4; ++depth) {
    int32_t len = 0;
    uint8_t* body = resourcebody(handle, kHeadDatasets, &len);
    if (!body || len < 15) return 0;
    // Each dataset must be matched against the same text, so the scan is rewound for every round.
    scanpos() = start;
    if (int32_t off = matchin(body + 12, size_t(len - 12))) {
      // Records the dataset that holds the member, which may be a base of the one asked for.
      compilestate().foundentry = int32_t(handle);
      return off;
    }
    int32_t base = geti16(body + 4);
    if (base <= 0) break;
    // A base is named by number within the same level, so only the low 14 bits change: 16404 with
    // base 30 becomes 16414.
    handle = (handle & ~0x3fffu) | uint32_t(base);
  }
  scanpos() = start;
  return 0;
}

int32_t findsymdef(int32_t code, int32_t where) {
  // Where 11 is the definition library, whose file definition the
  // dictionary's word 21 names; else where is the file definition itself.
  int32_t def = where == 11 ? dictword(21) : where;
  if (!dictholds(def, 7)) {
    setmsg(101);
    return 0;
  }
  setmsg(0);
  dbimportvariable(def, code);
  if (!msg()) {
    compilestate().operandclass = kClsVariable;
    return sessionstate().importpos;
  }
  // Not a variable of the catalogue: a set, or the set import's message.
  setmsg(0);
  // Message and I/O status of the failed variable import must be cleared, or they would be taken
  // for the result of the set import.
  workstate().iostatus = 0;
  dbimportset(def, code, 0);
  if (msg()) return 0;
  compilestate().operandclass = kClsSet;
  return sessionstate().importpos;
}

void parseoperand() {
  tCompState& c = compilestate();
  c.formathint = 0;
  c.foundtype = 0;
  c.operandclass = -1;
  c.foundentry = c.foundvalue = 0;
  // The code is kept now because later steps read further tokens.
  uint32_t code = tokvalue();
  int32_t cls = -1, hit = 0;
  // Lower class numbers win: a built-in name hides a set, and a set hides a variable.
  for (int32_t k = 0; k <= 10 && !hit; ++k)
    if ((hit = findsymbol(code, k))) cls = k;
  if (!hit && curmodules && modulestate().thisobject) {
    int32_t save = scanpos();
    scanpos() = tokstart();
    // A positive result is a dataset member, a negative one an operation; its sign is dropped once
    // the class is set.
    int32_t r = finddictword(modulestate().thisobject);
    if (r > 0) {
      cls = kClsDataset;
      hit = r;
    } else if (r < 0) {
      cls = kClsOperation;
      hit = -r;
    } else {
      scanpos() = save;
    }
  }
  if (!hit) {
    for (int32_t k : {12, 13, 14, 15, 16, 18}) {
      if ((hit = findsymbol(code, k))) {
        cls = k;
        break;
      }
    }
    if (cls == kClsDataset) {
      uint32_t handle = uint32_t(hit);
      if (nextsym(cPoint)) {
        int32_t r = finddictword(handle);
        if (r == 0) return fail(226);
        // finddictword moved the scan behind the member.
        if (r < 0) {
          cls = kClsOperation;
          hit = -r;
        } else {
          hit = r;
        }
      } else {
        // Without a point the dataset itself is the operand, and foundentry holds its handle.
        cls = kClsDatasetName;
        c.foundentry = int32_t(handle);
      }
    }
  }
  if (!hit) {
    // Imports: from the definition library outside a procedure definition,
    // or definition n of a file for a name that ends in the digits n.
    std::string_view text = toktext();
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(uint8_t(text[text.size() - 1 - digits]))) ++digits;
    int32_t file = 0;
    // For "RATE12" the file is looked up as "RATE" and definition 12 is imported from it. At least
    // one character must precede the digits, and at most nine digits keep the number within 32
    // bits.
    if (digits && digits < text.size() && digits < 10)
      file = findsymbol(namecodeof(text.data(), int32_t(text.size() - digits), nullptr), kClsFile);
    if (workstate().curproc == 0 && dictword(21) != 0) {
      hit = findsymdef(int32_t(code), 11);
    } else if (file) {
      hit = findsymdef(-std::stoi(std::string(text.substr(text.size() - digits))), file);
    }
    if (!hit) return fail(msg() ? msg() : 101);
    cls = c.operandclass;
  }
  if (cls == kClsVariable2) cls = kClsVariable;
  // For members and operations finddictword has already put the dataset's handle into foundentry,
  // so the hit goes into foundvalue instead.
  if (cls != kClsDataset && cls != kClsOperation && cls != kClsDatasetName) c.foundentry = hit;
  else if (cls != kClsDatasetName) c.foundvalue = hit;

  if (cls == kClsVariable) {
    int32_t t = dictword(hit + 5);
    // foundtype is an address in bytes, hence the factor 4 on the word index.
    if (t > 0 && dictholds(t, 3)) c.foundtype = dictarea().base + uint32_t(t) * 4;
    // A dataset-typed variable reaches the dataset's members.
    if (t > 0 && dictholds(t, 3) && dictarea().at(t) == -6) {
      int32_t save = scanpos();
      if (nextsym(cPoint)) {
        int32_t r = finddictword(uint32_t(dictarea().at(t + 2)));
        if (r > 0) {
          c.operandclass = kClsDataset;
          c.foundvalue = r;
          return;
        }
        if (r < 0) {
          c.operandclass = kClsOperation;
          c.foundvalue = -r;
          return;
        }
        // No such member: the scan goes back before the point and the variable stands as the
        // operand.
        scanpos() = save;
      }
    }
  }
  if (cls == kClsTable) {
    int32_t save = scanpos();
    if (nextsym(cColon)) {
      if (nextname()) {
        int32_t sel = wordindex(tokvalue(), builtinwords.selectors, 2);
        if (sel) {
          // The words behind the table's link hold the entries of its two selectable variables;
          // the chosen one replaces the table as the operand.
          int32_t v = dictword(hit + sel);
          c.foundentry = v;
          c.foundvalue = dictword(v + 3);
          c.operandclass = kClsVariable;
          formatsuffix();
          return;
        }
      }
      // An unknown selector gives the colon back, so that formatsuffix can read it as a width, as
      // in ":8".
      scanpos() = save;
    }
    c.operandclass = kClsTable;
    formatsuffix();
    return;
  }
  if (cls == kClsVariable) c.foundvalue = dictword(hit + 3);
  if (cls == kClsSet) {
    c.foundvalue = dictword(hit + 3);
    if (nextsym(cColon)) {
      if (!nextname()) return fail(102);
      int32_t a = wordindex(tokvalue(), builtinwords.setattrs, 8);
      switch (a) {
        case 1: c.foundvalue = hit + 1; break;
        case 2: c.foundvalue = dictword(hit + 3); break;
        case 3: {
          // Members are addressed from one word past the set's value position: with 200 in word 3
          // the plain attribute gives 201, and member 4 gives 204.
          c.foundvalue = dictword(hit + 3) + 1;
          if (nextsym(cLParen)) {
            int32_t n;
            if (!readint(&n)) return fail(103);
            if (!nextsym(cRParen)) return fail(146);
            // The member number must name one of the set's elements.
            if (n < 1 || n > dictword(hit + 1)) return fail(241);
            c.foundvalue += n - 1;
          }
          break;
        }
        case 4: c.foundvalue = hit + 8; break;
        case 5: case 6: case 7: case 8: {
          // Attributes 5 to 8 are read from words 4 to 7 of the entry. Each names a variable,
          // which becomes the operand and may take a format suffix.
          int32_t v = dictword(hit + a - 1);
          if (!v) return fail(105);
          cls = kClsVariable;
          hit = v;
          c.foundentry = v;
          c.foundvalue = dictword(v + 3);
          break;
        }
        default:
          // An unknown attribute would be imported from the set's file.
          return fail(101);
      }
    }
  }
  if (cls == kClsFile) {
    int32_t save = scanpos();
    if (nextsym(cColon)) {
      if (!nextname()) return fail(106);
      findsymdef(int32_t(tokvalue()), hit);
      return fail(msg() ? msg() : 101);
    }
    scanpos() = save;
  }
  c.operandclass = cls;
  if (cls == kClsBuiltin || cls == kClsVariable) formatsuffix();
}

int32_t dictappend(uint32_t code, int32_t cls, int32_t words) {
  tArea& d = dictarea();
  if (int64_t(d.fill) + 2 + words > d.top) {
    setmsg(567);
    return 0;
  }
  // The name code takes the first free word and the entry points at the link behind it. With fill
  // 100 and 3 further words the code is at 100, the entry is 101, its words are 102 to 104 and the
  // fill becomes 105.
  int32_t e = d.fill + 1;
  d.at(e - 1) = int32_t(code);
  std::memset(d.word(e), 0, size_t(words + 1) * 4);
  d.fill += 2 + words;
  tArea& c = workstate().codearea;
  // The link pointer starts at the chain head in the code area and moves on to link words in the
  // dictionary, so an empty chain needs no case of its own. New entries go to the tail, so
  // findsymbol meets an older entry of the same name first.
  int32_t* link = c.word(chainhead(cls));
  for (int32_t guard = d.words; *link && guard > 0; --guard) {
    if (!d.holds(*link)) {
      setmsg(567);
      return 0;
    }
    link = d.word(*link);
  }
  *link = e;
  return e;
}

}  // namespace vendrika
