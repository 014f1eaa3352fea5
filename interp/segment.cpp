#include "interp/segment.h"

#include <algorithm>
#include <string>

#include "compiler/compstate.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "interp/areawords.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/rtfile.h"

namespace vendrika {

namespace {

constexpr int32_t kSegUnit = 1;
constexpr int32_t kCodeFull = 562;
constexpr int32_t kJobEndCode = 50;
// A handler block's message word that matches no message.
constexpr int32_t kNoMessage = -2147483647;
// The optional keyword before a closing statement's entry procedure.
constexpr uint32_t kEntryWord = namecodeconst("entry");
// The program writer's spelling: `END PROGRAM, DO(main)`.
constexpr uint32_t kDoWord = namecodeconst("do");

tArea& data() { return workstate().dataarea; }

// The module level whose areas the main segment carries, or null.
tModuleLevel* segmodule() {
  if (!curmodules) return nullptr;
  int32_t l = modulestate().current >= 0 && modulestate().current < kModuleLevels ? modulestate().current : 0;
  return &modulestate().level[l];
}

bool segio(tWordIO* io) {
  tRecStream* s = unitstream(kSegUnit);
  if (!s) return false;
  *io = streamwordio(s);
  return true;
}

// Finds a segment on unit 1; the message number or 0.
int32_t findhead(tWordIO* io, tSegHead* h, uint32_t name) {
  if (!segio(io)) return int32_t(kMsgSegDirUnreadable);
  h->name = name;
  return int32_t(segfilefind(io, h));
}

// A block of the file must land inside its area, below the free top.
bool blockfits(const tArea& a, uint32_t start, uint32_t len) {
  if (len == 0) return true;
  return start >= 1 && uint64_t(start) + len <= uint64_t(a.top > 0 ? a.top : 0) && a.holds(int32_t(start), int32_t(len));
}

// Cuts the first link at or above start in the chain whose first link is
// at word index `at` of the area.
void cutchain(int32_t area, int32_t at, int32_t start, bool record, std::vector<tFixup>* out, int32_t* n) {
  tArea& d = dictarea();
  for (int32_t guard = d.words; guard > 0; --guard) {
    tArea& a = area == 0 ? codearea() : d;
    if (!a.holds(at)) return;
    int32_t link = a.at(at);
    if (link == 0) return;
    if (link >= start) {
      if (record && out) out->push_back({area, at, link});
      a.at(at) = 0;
      ++*n;
      return;
    }
    if (!d.holds(link)) return;  // a damaged chain ends here
    area = 1;
    at = link;
  }
}

void cutword(int32_t e, int32_t start, bool record, std::vector<tFixup>* out, int32_t* n) {
  tArea& d = dictarea();
  if (!d.holds(e)) return;
  int32_t v = d.at(e);
  if (v != 0 && v >= start) {
    if (record && out) out->push_back({1, e, v});
    d.at(e) = 0;
    ++*n;
  }
}

// The entry-procedure clause of a closing statement; the procedure or 0.
int32_t entryclause() {
  tSessionState& s = sessionstate();
  gettoken();
  if (s.toktype == TOK_END || s.toktype == TOK_ENDCOMMA) return 0;
  if ((s.toktype == TOK_NAME && s.tokvalue == kEntryWord) ||
      (s.toktype == TOK_SYMBOL && (s.tokvalue == 44 || s.tokvalue == uint32_t(CH_COMMA)))) {
    gettoken();
  }
  if (s.toktype == TOK_NAME && s.tokvalue == kDoWord) gettoken();
  bool paren = s.toktype == TOK_SYMBOL && s.tokvalue == uint32_t(CH_LPAREN);
  if (paren) gettoken();
  if (s.toktype != TOK_NAME) {
    setmsg(kMsgSegEntryToken);
    return 0;
  }
  int32_t p = findsymbol(s.tokvalue, kClsProcedure);
  if (!p) {
    setmsg(kMsgSegEntryNotProc);
    return 0;
  }
  if (paren) {
    gettoken();
    if (s.toktype != TOK_SYMBOL || s.tokvalue != uint32_t(CH_RPAREN)) {
      setmsg(kMsgSegEntryParen);
      return 0;
    }
  }
  gettoken();
  if (s.toktype != TOK_END && s.toktype != TOK_ENDCOMMA) {
    setmsg(kMsgSegTrailing);
    return 0;
  }
  return p;
}

// Writes the segment whose blocks start at the given words.
void writesegment(uint32_t name, int32_t entry, int32_t symstart, int32_t datastart, int32_t codestart, bool main) {
  tWordIO io;
  if (!segio(&io)) {
    setmsg(kMsgSegHeadUnwritten);
    return;
  }
  tSegHead h;
  h.name = name;
  h.w[kSegEntry] = uint32_t(entry);
  std::vector<tFixup> fix;
  if (!main && symstart < dictarea().fill) segmentunlink(symstart, true, &fix);
  int32_t need = int32_t(fix.size()) * 3;
  if (need > 0) {
    tArea& c = codearea();
    if (codestart > c.fill) codestart = c.fill;
    if (int64_t(c.fill) + need > int64_t(c.top) + 1) {
      // Put the links back: the segment stays compiled in the areas.
      for (const tFixup& f : fix) (f.area == 0 ? codearea() : dictarea()).at(f.index) = f.value;
      setmsg(kCodeFull);
      return;
    }
    for (const tFixup& f : fix) {
      c.at(c.fill++) = f.area;
      c.at(c.fill++) = f.index;
      c.at(c.fill++) = f.value;
    }
  }
  auto span = [](int32_t start, int32_t fill) { return start < fill ? uint32_t(fill - start) : 0u; };
  h.w[kSegSymStart] = uint32_t(symstart);
  h.w[kSegSymLen] = span(symstart, dictarea().fill);
  h.w[kSegDataStart] = uint32_t(datastart);
  h.w[kSegDataLen] = span(datastart, data().fill);
  h.w[kSegCodeStart] = uint32_t(codestart);
  h.w[kSegCodeLen] = span(codestart, codearea().fill);
  h.w[kSegFixups] = uint32_t(fix.size());
  tSegBlocks b;
  b.data = reinterpret_cast<const uint32_t*>(data().word(datastart));
  b.symbols = reinterpret_cast<const uint32_t*>(dictarea().word(symstart));
  b.code = reinterpret_cast<const uint32_t*>(codearea().word(codestart));
  if (main) {
    if (tModuleLevel* m = segmodule(); m && m->loaded()) {
      if (m->areafill > 0) h.w[kSegModuleBytes] = uint32_t(m->areafill);
      if (m->actionfill > 0) h.w[kSegActionBytes] = uint32_t(m->actionfill);
      if (m->nametable()[0] > 0) h.w[kSegNameWords] = uint32_t(m->nametable()[0]);
      b.module = m->bytes();
      b.action = rtptr<uint8_t>(m->actions);
      b.names = reinterpret_cast<const uint32_t*>(m->nametable());
    }
  }
  if (uint32_t m = segfilewrite(&io, &h, b)) {
    // Not written: the segment stays compiled in the areas, joined again.
    setmsg(int32_t(m));
    for (const tFixup& f : fix) (f.area == 0 ? codearea() : dictarea()).at(f.index) = f.value;
    codearea().fill -= need;
    return;
  }
  if (!main) {
    // The compiled segment leaves the work areas.
    if (symstart < dictarea().fill) dictarea().fill = symstart;
    if (datastart < data().fill) data().fill = datastart;
    if (codestart < codearea().fill) codearea().fill = codestart;
  }
}

// What a load may change, kept so that a segment refused after its blocks
// were read leaves the session as it was: the used words of the three areas
// (and the blocks above their fill), their fill marks and the module level.
struct tLoadUndo {
  struct tPart {
    tArea* area;
    int32_t fill;
    std::vector<int32_t> words;
  } parts[3];
  int32_t curproc, openblock, stmtstart, emitbase;
  tModuleLevel* mod = nullptr;
  tModuleLevel level;
  std::vector<uint8_t> module, action;
  std::vector<int32_t> names;

  tLoadUndo(const tSegHead& h, tModuleLevel* m, bool areas) {
    tWorkState& w = workstate();
    curproc = w.curproc, openblock = w.openblock, stmtstart = w.stmtstart, emitbase = w.emitbase;
    tArea* a[3] = {&dictarea(), &codearea(), &data()};
    uint32_t ends[3] = {h.w[kSegSymStart] + h.w[kSegSymLen], h.w[kSegCodeStart] + h.w[kSegCodeLen],
                        h.w[kSegDataStart] + h.w[kSegDataLen]};
    for (int i = 0; i < 3; ++i) {
      int64_t end = std::min<int64_t>(std::max<int64_t>(a[i]->fill, ends[i]), a[i]->words);
      parts[i] = {a[i], a[i]->fill, std::vector<int32_t>(a[i]->word(0), a[i]->word(0) + std::max<int64_t>(end, 0))};
    }
    if (areas && m) {
      mod = m;
      level = *m;
      module.assign(m->bytes(), m->bytes() + m->areasize);
      action.assign(rtptr<uint8_t>(m->actions), rtptr<uint8_t>(m->actions) + m->actionsize);
      names.assign(m->nametable(), m->nametable() + m->namewords);
    }
  }
  void restore() {
    tWorkState& w = workstate();
    w.curproc = curproc, w.openblock = openblock, w.stmtstart = stmtstart, w.emitbase = emitbase;
    for (tPart& p : parts) {
      std::copy(p.words.begin(), p.words.end(), p.area->word(0));
      p.area->fill = p.fill;
    }
    if (mod) {
      std::copy(module.begin(), module.end(), mod->bytes());
      std::copy(action.begin(), action.end(), rtptr<uint8_t>(mod->actions));
      std::copy(names.begin(), names.end(), mod->nametable());
      *mod = level;
    }
  }
};

// What later code trusts of a loaded segment, checked once the blocks are in
// place and before anything follows them: every class chain of the
// dictionary runs inside its fill and ends; a set's selection list lies in
// the dictionary and names elements of the set; a variable's type record
// lies in it with a sane length and width, and its dimensions are sets or
// constant extents; a procedure's code lies in the code area; the
// entry procedure is an entry; the module level's directory, name lists and
// name table lie inside their stores. The message number, or 0.
int32_t segmentcheck(int32_t entry, const tModuleLevel* mod) {
  const tArea& d = dictarea();
  const tArea& c = codearea();
  int32_t dfill = std::min(d.fill, d.words);
  // An entry of n words behind its link word, under the fill.
  auto entryok = [&](int64_t e, int64_t n) { return e >= 2 && e + n <= dfill; };
  // A length or a width: far below what would overflow a word when added to
  // a position.
  auto sane = [](int32_t v) { return v > -(1 << 24) && v < (1 << 24); };
  // The default field width and decimals of the dictionary's head.
  if (d.holds(6) && (!sane(d.at(5)) || !sane(d.at(6)))) return kMsgSegSymBad;
  if (!c.holds(chainhead(10))) return kMsgSegCodeBad;
  for (int32_t cls = 1; cls <= 10; ++cls) {
    int64_t visited = 0;
    for (int32_t e = c.at(chainhead(cls)); e != 0; e = d.at(e)) {
      if (!entryok(e, 1) || ++visited > dfill) return kMsgSegSymBad;
      if (cls == kClsSet && entryok(e, 4)) {
        int32_t n = d.at(e + 1), l = d.at(e + 3);
        if (n < 0) return kMsgSegSymBad;
        if (l != 0) {
          if (!entryok(l, 1 + int64_t(n)) || d.at(l) < 0 || d.at(l) > n) return kMsgSegSymBad;
          for (int32_t k = 1; k <= d.at(l); ++k)
            if (d.at(l + k) < 1 || d.at(l + k) > n) return kMsgSegSymBad;
        }
      }
      if ((cls == kClsVariable || cls == kClsVariable2) && entryok(e, 7)) {
        // The type record: kind or text length, field width, format word.
        if (int32_t t = d.at(e + 5); t != 0 && (!entryok(t, 2) || !sane(d.at(t)) || !sane(d.at(t + 1))))
          return kMsgSegSymBad;
        int32_t dims = d.at(e + 6);
        if (dims > 0 && dims <= tWorkState::kMaxDims && entryok(e, 7 + int64_t(dims)))
          for (int32_t k = 0; k < dims; ++k) {
            int32_t w = d.at(e + 7 + k);
            if (w == INT32_MIN || (w > 0 && !entryok(w, 1))) return kMsgSegSymBad;
          }
      }
      if (cls == kClsProcedure && entryok(e, 8) && (d.at(e + 7) < 0 || d.at(e + 7) > c.fill)) return kMsgSegCodeBad;
    }
  }
  if (entry != 0 && !entryok(entry, 8)) return kMsgSegSymBad;
  if (mod && !modvalid(*mod)) return kMsgSegBlockIo;
  return 0;
}

// Reads words of the file into an area.
bool readblock(tWordIO* io, uint32_t pos, tArea& a, uint32_t start, uint32_t len) {
  if (len == 0) return true;
  return segfileread(io, pos, reinterpret_cast<uint32_t*>(a.word(int32_t(start))), len) == 0;
}

}  // namespace

int32_t segmentunlink(int32_t start, bool record, std::vector<tFixup>* out) {
  int32_t n = 0;
  tArea& d = dictarea();
  for (int32_t c = 10; c <= 19; ++c) {
    // The entries below start keep their extra links into the segment too.
    int32_t e = codearea().holds(c) ? codearea().at(c) : 0;
    for (int32_t guard = d.words; e > 0 && e < start && d.holds(e) && guard > 0; --guard) {
      if (c == 10)
        for (int32_t k = 4; k <= 7; ++k) cutword(e + k, start, record, out, &n);
      if (c == 13)
        for (int32_t k = 1; k <= 2; ++k) cutword(e + k, start, record, out, &n);
      if (c == 15 && d.holds(e + 6) && d.at(e + 3) == 0) {
        cutchain(1, e + 5, start, record, out, &n);
        cutchain(1, e + 6, start, record, out, &n);
      }
      e = d.at(e);
    }
    cutchain(0, c, start, record, out, &n);
  }
  return n;
}

bool storewords(const tFixup* t, int32_t count, int32_t lo, int32_t hi) {
  for (int32_t i = 0; i < count; ++i) {
    const tFixup& f = t[i];
    if (f.area != 0 && f.area != 1) return false;
    tArea& a = f.area == 0 ? codearea() : dictarea();
    // Links were cut from the chain heads or from entries below the segment.
    bool place = f.area == 0 ? f.index >= chainhead(1) && f.index <= chainhead(10) : f.index >= 1 && f.index < lo;
    if (!place || !a.holds(f.index) || f.value < lo || f.value >= hi) return false;
    a.at(f.index) = f.value;
  }
  return true;
}

// OPEN SEGMENT "FILE" [, STATUS = NEW | OLD]: NEW makes the file afresh,
// OLD takes only a segment file that is there, no status either.
void openfile() {
  tSessionState& s = sessionstate();
  peektoken();
  if (s.toktype != TOK_SYMBOL || (s.tokvalue != CH_APOSTROPHE && s.tokvalue != CH_QUOTE)) {
    setmsg(kMsgSegNoName);
    return;
  }
  static uint32_t words[kTextWords];
  int32_t count = 0;
  scantext(words, &count);
  const int32_t n = int32_t(getu32(words));
  if (msg() || n < 1 || n > kStringMax) {
    if (!msg()) setmsg(kMsgSegNoName);
    return;
  }
  const std::string file(reinterpret_cast<const char*>(words + 1), size_t(n));
  if (rtblankname(file.c_str())) {
    setmsg(kMsgSegNoName);
    return;
  }
  int32_t mode = -1;
  gettoken();
  if (s.toktype == TOK_SYMBOL && s.tokvalue == uint32_t(CH_COMMA)) gettoken();
  if (s.toktype == TOK_NAME && s.tokvalue == namecodeconst("status")) {
    gettoken();
    if (s.toktype == TOK_SYMBOL && s.tokvalue == uint32_t(CH_EQUALS)) gettoken();
    if (s.toktype == TOK_NAME && s.tokvalue == namecodeconst("new")) mode = 1;
    else if (s.toktype == TOK_NAME && s.tokvalue == namecodeconst("old")) mode = 0;
    else {
      setmsg(kMsgSegTrailing);
      return;
    }
    gettoken();
  }
  if (s.toktype != TOK_END && s.toktype != TOK_ENDCOMMA) {
    setmsg(kMsgSegTrailing);
    return;
  }
  if (unitstream(kSegUnit) && unitclose(kSegUnit) != 0) {
    setmsg(kMsgSegHeadUnwritten);
    return;
  }
  dbopenunit(file.c_str(), kSegUnit, mode);
}

int32_t segmentend(int32_t variant) {
  tWorkState& w = workstate();
  tSessionState& s = sessionstate();
  if (w.curproc > 0) {
    setmsg(kMsgSegInProc);
    return codearea().fill;
  }
  if (variant == kSegOpenFile) {
    openfile();
    return codearea().fill;
  }
  if (variant == kSegOpen) {
    if (s.segdepth >= kSegMaxOpen) {
      setmsg(kMsgSegTooDeep);
      return codearea().fill;
    }
    gettoken();
    if (s.toktype != TOK_NAME) {
      setmsg(kMsgSegNoName);
      return codearea().fill;
    }
    if (s.tokvalue == kSegMainCode) {
      setmsg(kMsgSegMainName);
      return codearea().fill;
    }
    int32_t* lv = s.segstack[s.segdepth++];
    lv[0] = int32_t(s.tokvalue);
    lv[1] = codearea().fill;
    lv[2] = dictarea().fill;
    lv[3] = data().fill;
    return codearea().fill;
  }
  uint32_t name;
  int32_t codestart, symstart, datastart;
  bool main = variant != kSegClose;
  if (!main) {
    if (s.segdepth <= 0) {
      setmsg(kMsgSegNoneOpen);
      return codearea().fill;
    }
    const int32_t* lv = s.segstack[--s.segdepth];
    gettoken();
    if (s.toktype != TOK_NAME || s.tokvalue != uint32_t(lv[0])) {
      setmsg(kMsgSegNameDiffers);
      return codearea().fill;
    }
    name = uint32_t(lv[0]);
    codestart = lv[1];
    symstart = lv[2];
    datastart = lv[3];
    if (codestart >= codearea().fill && symstart >= dictarea().fill && datastart >= data().fill) {
      setmsg(kMsgSegEmpty);
      return codearea().fill;
    }
  } else {
    if (s.segdepth > 0) {
      setmsg(kMsgSegStillOpen);
      return codearea().fill;
    }
    name = kSegMainCode;
    codestart = symstart = datastart = 1;
  }
  int32_t entry = entryclause();
  if (msg()) return codearea().fill;
  diskvar(4, 0);
  writesegment(name, entry, symstart, datastart, codestart, main);
  return codearea().fill;
}

void segmentload(int32_t op, uint32_t name, uint32_t entryname) {
  tWorkState& w = workstate();
  tWordIO io;
  tSegHead h;
  if (int32_t m = findhead(&io, &h, name)) {
    setmsg(m);
    return;
  }
  // Every block is checked against its area before anything is read.
  if (!blockfits(data(), h.w[kSegDataStart], h.w[kSegDataLen])) {
    setmsg(kMsgSegDataBad);
    return;
  }
  if (!blockfits(dictarea(), h.w[kSegSymStart], h.w[kSegSymLen])) {
    setmsg(kMsgSegSymBad);
    return;
  }
  if (!blockfits(codearea(), h.w[kSegCodeStart], h.w[kSegCodeLen])) {
    setmsg(kMsgSegCodeBad);
    return;
  }
  tModuleLevel* mod = segmodule();
  bool areas = h.w[kSegModuleBytes] || h.w[kSegActionBytes] || h.w[kSegNameWords];
  if (areas && (!mod || !mod->loaded() || h.w[kSegModuleBytes] > uint32_t(mod->areasize) ||
                h.w[kSegActionBytes] > uint32_t(mod->actionsize) || h.w[kSegNameWords] > uint32_t(mod->namewords))) {
    setmsg(kMsgSegBlockIo);
    return;
  }
  // From here a refused segment puts back what it changed.
  tLoadUndo undo(h, mod, areas);
  auto refuse = [&](int32_t m) {
    undo.restore();
    setmsg(m);
  };
  if (!readblock(&io, h.datapos(), data(), h.w[kSegDataStart], h.w[kSegDataLen])) {
    refuse(kMsgSegDataBad);
    return;
  }
  if (h.w[kSegDataLen]) data().fill = int32_t(h.w[kSegDataStart] + h.w[kSegDataLen]);
  int32_t symstart = int32_t(h.w[kSegSymStart]);
  if (!readblock(&io, h.sympos(), dictarea(), h.w[kSegSymStart], h.w[kSegSymLen])) {
    refuse(kMsgSegSymBad);
    return;
  }
  if (h.w[kSegSymLen]) {
    dictarea().fill = symstart + int32_t(h.w[kSegSymLen]);
    if (w.curproc >= symstart) {
      w.curproc = 0;
      w.openblock = 0;
    }
    // Links of the program now loaded into what the segment overwrote.
    if (symstart > 1) segmentunlink(symstart, false, nullptr);
  }
  // What the code block lies over, without its fix-up triples: a reload of
  // the code that is there already overwrites nothing.
  int64_t proper = int64_t(h.w[kSegCodeLen]) - 3 * int64_t(h.w[kSegFixups]);
  std::vector<int32_t> before;
  if (proper > 0) {
    const int32_t* from = codearea().word(int32_t(h.w[kSegCodeStart]));
    before.assign(from, from + proper);
  }
  if (!readblock(&io, h.codepos(), codearea(), h.w[kSegCodeStart], h.w[kSegCodeLen])) {
    refuse(kMsgSegCodeBad);
    return;
  }
  bool unchanged = proper <= 0 || std::equal(before.begin(), before.end(), codearea().word(int32_t(h.w[kSegCodeStart])));
  if (h.w[kSegCodeLen]) codearea().fill = int32_t(h.w[kSegCodeStart] + h.w[kSegCodeLen]);
  if (areas) {
    bool ok = segfilereadbytes(&io, h.modulepos(), mod->bytes(), h.w[kSegModuleBytes]) == 0 &&
              segfilereadbytes(&io, h.actionpos(), rtptr<uint8_t>(mod->actions), h.w[kSegActionBytes]) == 0 &&
              segfileread(&io, h.namepos(), reinterpret_cast<uint32_t*>(mod->nametable()), h.w[kSegNameWords]) == 0;
    if (!ok) {
      refuse(kMsgSegBlockIo);
      return;
    }
    if (h.w[kSegModuleBytes]) mod->areafill = int32_t(h.w[kSegModuleBytes]);
    if (h.w[kSegActionBytes]) mod->actionfill = int32_t(h.w[kSegActionBytes]);
  }
  int32_t nfix = int32_t(h.w[kSegFixups]);
  if (nfix > 0) {
    int32_t at = codearea().fill - 3 * nfix;
    std::vector<tFixup> fix;
    for (int32_t i = 0; i < nfix; ++i)
      fix.push_back({codearea().at(at + 3 * i), codearea().at(at + 3 * i + 1), codearea().at(at + 3 * i + 2)});
    // A link may only lead into the segment's own symbols.
    if (!storewords(fix.data(), nfix, symstart, symstart + int32_t(h.w[kSegSymLen]))) {
      refuse(kMsgSegCodeBad);
      return;
    }
    codearea().fill = at;
  }
  w.stmtstart = codearea().fill;
  // The loaded code stays when the statement that loaded it is over: lines
  // typed from now on are compiled behind it, not over it.
  if (op > 0 && h.w[kSegCodeLen] > 0) w.emitbase = codearea().fill;
  int32_t entry = entryname ? findsymbol(entryname, kClsProcedure) : 0;
  if (!entry) entry = int32_t(h.w[kSegEntry]);
  if (entry != 0 && (entry < 1 || entry >= dictarea().fill || !dictarea().holds(entry, 8))) entry = 0;
  if (int32_t m = segmentcheck(entry, areas ? mod : nullptr)) {
    refuse(m);
    return;
  }
  if (op < 0) {
    sessionstate().entryproc = entry;
    return;
  }
  tArea& c = codearea();
  tArea& d = dictarea();
  // Code the segment laid its block over: a statement or return position in
  // it no longer holds what was compiled there.
  int64_t lo = h.w[kSegCodeStart], hi = lo + int64_t(h.w[kSegCodeLen]);
  auto overwritten = [&](int32_t at, int32_t n) { return !unchanged && int64_t(at) + n > lo && at < hi; };
  // A return without arguments and the end job at the code fill, which the
  // fill then steps over so that nothing compiled or copied there later
  // overwrites them. The end job returns further up, or ends a run begun at
  // command level.
  int32_t endpair = 0;
  auto makeendpair = [&]() -> bool {
    if (endpair) return true;
    if (c.fill + 1 > c.top || !c.holds(c.fill, 2)) {
      setmsg(kCodeFull);
      return false;
    }
    endpair = c.fill;
    c.at(endpair) = 0;
    c.at(endpair + 1) = kJobEndCode;
    c.fill = endpair + 2;
    w.stmtstart = c.fill;
    return true;
  };
  // Procedures whose callers' code was overwritten return to the end pair,
  // without the caller's open block (that block is gone too).
  auto guard = 0;
  for (int32_t p = w.curproc; p > 0 && guard < 100000 && d.holds(p, 8); p = d.at(p + 5), ++guard) {
    if (!d.at(p + 6) || !overwritten(d.at(p + 6), 1)) continue;
    if (!makeendpair()) return;
    d.at(p + 6) = endpair;
    d.at(p + 3) = 0;
  }
  auto& frames = sessionstate().callstack;
  for (size_t k = 0; k + 4 <= frames.size(); k += 4) {
    if (!frames[k + 3] || !overwritten(frames[k + 3], 1)) continue;
    if (!makeendpair()) return;
    frames[k + 3] = endpair;
    frames[k + 1] = 0;
  }
  // The loading statement (job, name, entry name) may be gone as well.
  bool kept = !overwritten(w.pc, 3);
  if (entry == 0) {
    if (w.curproc > 0 && kept) return;
    if (w.curproc > 0) {
      // The procedure's own code was overwritten: it ends here.
      if (!makeendpair()) return;
      w.openblock = 0;
      w.pc = endpair;
      return;
    }
    if (c.fill > c.top) {
      setmsg(kCodeFull);
      return;
    }
    c.at(c.fill) = kJobEndCode;
    w.pc = c.fill - 1;
    return;
  }
  // Entered as a call enters it. Inside a procedure whose loading statement
  // is intact the call returns to it: the 0 of a load without an entry name
  // is its return without arguments; with a name there, a return word and
  // a jump to the statement after it are placed at the code fill (the jump
  // is a block head that is not a loop, met in normal flow). Otherwise the
  // return goes to the end pair.
  int32_t ret = 0;
  if (w.curproc > 0 && kept && c.holds(w.pc + 2) && c.at(w.pc + 2) == 0) {
    ret = w.pc + 2;
  } else if (w.curproc > 0 && kept) {
    if (c.fill + 4 > c.top || !c.holds(c.fill, 5)) {
      setmsg(kCodeFull);
      return;
    }
    ret = c.fill;
    c.at(ret) = 0;
    c.at(ret + 1) = kJobDo;
    c.at(ret + 2) = 0;
    c.at(ret + 3) = w.pc + 3;
    c.at(ret + 4) = kNoMessage;
    c.fill = ret + 5;
    w.stmtstart = c.fill;
  } else {
    if (!makeendpair()) return;
    ret = endpair;
  }
  bool running = procactive(entry);
  // Entered again while it runs: its older frame waits on the call stack, as
  // for a call, so that each activation returns to its own caller.
  if (running) {
    auto& stack = sessionstate().callstack;
    if (int32_t(stack.size()) >= 4 * kMaxCallDepth) {
      setmsg(kMsgCallDepth);
      return;
    }
    stack.insert(stack.end(), {entry, d.at(entry + 3), d.at(entry + 5), d.at(entry + 6)});
  }
  d.at(entry + 5) = w.curproc;
  d.at(entry + 6) = ret;
  d.at(entry + 3) = kept ? w.openblock : 0;
  w.curproc = entry;
  w.openblock = 0;
  w.pc = d.at(entry + 7) - 1;
}

int32_t segmentvalues(int32_t op, uint32_t name) {
  tWordIO io;
  tSegHead h;
  if (int32_t m = findhead(&io, &h, name)) {
    setmsg(m);
    return m;
  }
  uint32_t len = h.w[kSegDataLen];
  if (len == 0) {
    setmsg(kMsgSegNoValues);
    return kMsgSegNoValues;
  }
  // Only the words the area holds move; a file that says otherwise is refused.
  if (!blockfits(data(), h.w[kSegDataStart], len)) {
    int32_t m = op > 0 ? kMsgSegValuesUnread : kMsgSegValuesUnwritten;
    setmsg(m);
    return m;
  }
  uint32_t* words = reinterpret_cast<uint32_t*>(data().word(int32_t(h.w[kSegDataStart])));
  if (op > 0) {
    if (segfileread(&io, h.datapos(), words, len) != 0) {
      setmsg(kMsgSegValuesUnread);
      return kMsgSegValuesUnread;
    }
  } else {
    for (uint32_t done = 0; done < len;) {
      uint32_t k = len - done < 1024 ? len - done : 1024;
      if (io.write(io.ctx, h.datapos() + done, words + done, k) != 0) {
        setmsg(kMsgSegValuesUnwritten);
        return kMsgSegValuesUnwritten;
      }
      done += k;
    }
  }
  return 0;
}

int32_t pakop(int32_t op) {
  tWorkState& w = workstate();
  auto operand = [&](int32_t k) { return codearea().holds(w.pc + k) ? uint32_t(codearea().at(w.pc + k)) : 0u; };
  switch (op) {
    case -2: return segmentvalues(0, kSegMainCode);
    case -1: segmentload(-1, kSegMainCode, 0); return msg();
    case 0: return segmentend(curcomp ? compilestate().stmtx : 0);
    case 1: return 1;
    case 2: segmentload(2, operand(1), operand(2)); return msg();
    default:
      if (op < -2) return 0;
      return segmentvalues(op - 3, operand(1));
  }
}

}  // namespace vendrika
