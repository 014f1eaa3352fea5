/*
 * Compiles WHEN clauses, data type descriptors and the values of data types, and makes definitions
 * under the name at the scan position. A WHEN list is built in the action area of the level being
 * compiled, as event and action bytes closed by a 0, which a continuation takes back before it
 * adds its own clause. Failures set the session message, and it must be checked where the return
 * value alone is ambiguous.
 */
#include "compiler/when.h"

#include <cstring>
#include <string>

#include "compiler/compstate.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "compiler/scanuse.h"
#include "interp/workarea.h"

namespace vendrika {

using namespace scan;

namespace {

// The word at the scan position up to a blank, ',' or ':', as typed (the
// name records fold it, the name table keeps it), not moving the scan.
std::string wordhere() {
  // The result is empty when the scan stands on a stop character or past the line's end; longer
  // words are cut at 255 characters.
  std::string w;
  for (int32_t i = scanpos(); i >= 0 && i <= sessionstate().lineend && w.size() < 255; ++i) {
    char c = sessionstate().linebuf[i];
    if (c == ' ' || c == ',' || c == ':') break;
    w += c;
  }
  return w;
}

bool actionbytes(const uint8_t* b, int32_t n) {
  tModuleLevel* m = compilinglevel();
  // Either all n bytes fit or none are written; filling the area to its last byte is allowed.
  if (!m || m->actionfill + n > m->actionsize) {
    setmsg(kErrActionAreaFull);
    return false;
  }
  std::memcpy(rtptr<uint8_t>(m->actions) + m->actionfill, b, size_t(n));
  m->actionfill += n;
  return true;
}

bool actionbyte(int32_t b) {
  uint8_t v = uint8_t(b);
  return actionbytes(&v, 1);
}

// The values of a data type: the keyword table at byte 4 of its body.
int32_t typevalue(uint32_t handle) {
  int32_t len = 0;
  uint8_t* body = resourcebody(handle, kHeadTypes, &len);
  if (!body || len < 5) return 0;
  int32_t arr = getu16(body);
  // arr is where the keyword table ends, counted from the body's start, so it must lie beyond byte
  // 4 and within the body.
  if (arr < 5 || arr > len) return 0;
  int32_t off = matchin(body + 4, size_t(arr - 4));
  // matchin counts from the table's start, hence the 4. As 0 also means no match, a usable value
  // is 1 to 255.
  return off ? body[4 + off] : 0;
}

}  // namespace

int32_t defineentryhere(int32_t head, int32_t kind) {
  int32_t save = scanpos();
  while (charat(scanpos()) == ' ') ++scanpos();
  std::string w = wordhere();
  scanpos() = save;
  return defineentry(head, kind, w);
}

// Unlike defineentryhere this skips no blanks: the scan must already be on the word's first
// character.
int32_t addentrynamehere(int32_t head, int32_t kind, int32_t entry) {
  std::string w = wordhere();
  return addentryname(head, kind, entry, w);
}

// Returns the offset where a new list starts, 0 for a continued one, or -1 with a message set.
int32_t compilewhen(int32_t cont) {
  tModuleLevel* m = compilinglevel();
  if (!m) {
    setmsg(kErrActionAreaFull);
    return -1;
  }
  int32_t answer;
  if (cont) {
    // Take back the 0 that ended the list being built.
    if (m->actionfill > 2) --m->actionfill;
    answer = 0;
  } else {
    answer = m->actionfill;
  }
  static const char* events[] = {"clicked", "rightclicked", "leftclicked", "doubleclicked", "help"};
  int32_t event = 0;
  // Events count from 1 because a 0 in an event's place ends the list.
  for (int32_t i = 0; i < 5 && !event; ++i)
    if (matchword(events[i])) event = i + 1;
  if (!event) {
    setmsg(235);
    return -1;
  }
  if (!actionbyte(event)) return -1;
  compileaction();
  if (msg()) return -1;
  if (!actionbyte(0)) return -1;
  return answer;
}

void compileaction() {
  static const char* verbs[] = {"do", "open", "stop", "close", "cancel"};
  int32_t verb = -1;
  for (int32_t i = 0; i < 5 && verb < 0; ++i)
    if (matchword(verbs[i])) verb = i;
  switch (verb) {
    case 0: {
      bool ext = matchword("external"), cmd = !ext && matchword("command");
      if (ext || cmd) {
        char buf[kStringMax + 2];
        expectstring(buf, 0, 0);
        if (msg()) return;
        int32_t n = uint8_t(buf[0]);
        // The string is a count byte, the text and a closing NUL, so "notes" takes 5 + 2 = 7
        // bytes.
        if (!actionbyte(ext ? 4 : 7) || !actionbytes(reinterpret_cast<uint8_t*>(buf), n + 2)) return;
      } else if (matchword("dataviewer")) {
        if (!actionbyte(8)) return;
      } else if (matchword("designer")) {
        if (!actionbyte(9)) return;
      } else if (matchword("action")) {
        gettoken();
        if (toktype() != kInteger) {
          setmsg(231);
          return;
        }
        uint8_t b[3] = {10};
        putu16(b + 1, uint16_t(tokvalue()));
        if (!actionbytes(b, 3)) return;
      } else {
        // The keywords above are tried first, so a procedure called designer cannot be named here.
        gettoken();
        if (toktype() != kName) {
          setmsg(225);
          return;
        }
        parseoperand();
        if (msg()) return;
        if (compilestate().operandclass == kClsProcedure) {
          // A procedure's entry takes 4 bytes and a screen's 2; the code byte in front tells
          // which.
          uint8_t b[5] = {3};
          putu32(b + 1, uint32_t(compilestate().foundentry));
          if (!actionbytes(b, 5)) return;
        } else if (compilestate().operandclass == kClsScreen) {
          uint8_t b[3] = {0};
          putu16(b + 1, uint16_t(compilestate().foundentry));
          if (!actionbytes(b, 3)) return;
        } else {
          setmsg(225);
          return;
        }
      }
      break;
    }
    case 1:
      if (!matchword("commandwindow")) {
        setmsg(228);
        return;
      }
      if (!actionbyte(1)) return;
      break;
    case 2:
      if (!actionbyte(2)) return;
      break;
    case 3:
    case 4:
      if (!matchword("screen")) {
        setmsg(228);
        return;
      }
      if (!actionbyte(verb == 3 ? 5 : 6)) return;
      break;
    default:
      setmsg(235);
      return;
  }
  // Successful verbs meet here to refuse anything left on the line; failing ones have already
  // returned, so their message is kept.
  gettoken();
  if (!atend()) setmsg(234);
}

// Returns 0 on failure, which is also the code of real, so only the message tells them apart.
int32_t scandatatype(int32_t* desc) {
  desc[0] = 0;
  desc[1] = 8;
  desc[2] = 0;
  gettoken();
  if (!issym(cEquals)) {
    setmsg(141);
    return 0;
  }
  struct Word {
    const char* w;
    int32_t code, extra;
  } static const words[] = {{"integer", -1, 0}, {"handle", -1, 0},    {"real", 0, 0},         {"code", -2, 0},
                             {"money", -3, 2},   {"date", -4, 1},      {"dataset", -6, 0},     {"variable", -13, 0},
                             {"string", 1024, 0}, {"uppercase", 1024, 2}, {"bitmap", -10, 0}, {"screen", -9, 0},
                             {"constantlist", -8, 0}};
  bool found = false;
  for (const Word& w : words)
    if (matchword(w.w)) {
      desc[0] = w.code;
      desc[2] = w.extra;
      found = true;
      break;
    }
  if (!found) {
    gettoken();
    if (toktype() != kName) {
      setmsg(234);
      return 0;
    }
    if (int32_t s = findsymbol(tokvalue(), kClsSet)) {
      desc[0] = -1;
      desc[2] = s;
    } else if (int32_t h = findsymbol(tokvalue(), kClsTypeValue)) {
      desc[0] = -7;
      desc[2] = h;
    } else if (int32_t h2 = findsymbol(tokvalue(), kClsDataset)) {
      desc[0] = -6;
      desc[2] = h2;
    } else {
      setmsg(234);
      return 0;
    }
  }
  // Without a '(' the token belongs to the caller, so the scan goes back to before it.
  int32_t save = scanpos();
  gettoken();
  if (!issym(cLParen)) {
    scanpos() = save;
    return desc[0];
  }
  gettoken();
  if (toktype() != kInteger) {
    setmsg(231);
    return 0;
  }
  desc[1] = int32_t(tokvalue());
  // Text types carry their length as the code: string(40) turns 1024 into 40, while real and the
  // negative codes stay.
  if (desc[0] > 0) desc[0] = desc[1];
  gettoken();
  // One number sets only the length, so money(10) keeps the 2 from the table.
  if (issym(cRParen)) return desc[0];
  if (toktype() != kInteger) {
    setmsg(146);
    return 0;
  }
  desc[2] = int32_t(tokvalue());
  gettoken();
  if (!issym(cRParen)) {
    setmsg(231);
    return 0;
  }
  return desc[0];
}

int32_t findconstant(const char* listname, int32_t exact) {
  if (!curmodules) {
    setmsg(222);
    return 0;
  }
  uint32_t handle = 0;
  // The current level is searched first, so a type there hides one of the same name at a lower
  // level.
  for (int32_t l = modulestate().current; l >= 0 && !handle; --l) {
    const tModuleLevel& m = modulestate().level[l];
    const uint8_t* list = namelist(m, kHeadTypes);
    if (!list) continue;
    int32_t off = findtext(list, entrylength(m, kHeadTypes), listname, exact);
    // The level sits above the low 14 bits: offset 20 at level 1 gives 16384 + 20 = 16404.
    if (off) handle = uint32_t(l) << 14 | uint32_t(off);
  }
  if (!handle) {
    setmsg(222);
    return 0;
  }
  return classkeyword(handle);
}

int32_t classkeyword(uint32_t handle) {
  int32_t v = typevalue(handle);
  if (!v) setmsg(223);
  return v;
}

}  // namespace vendrika
