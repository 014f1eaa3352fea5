#include "interp/catalog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/lookup.h"
#include "interp/areawords.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/rtfile.h"
#include "store/databank.h"

namespace vendrika {

namespace {

// Room for n more dictionary words below the free top.
bool dictroom(int32_t n) { return n >= 0 && int64_t(dictarea().fill) + n <= int64_t(dictarea().top); }

int32_t defunit(int32_t def) { return dictword(def + 10); }

// Walks a definition's chain of imports (head at word `head` of the
// definition) for the key; the entry or 0. The last link visited goes to
// importpos, where a new entry is linked.
int32_t findimport(int32_t def, int32_t head, int32_t key) {
  int32_t link = def + head;
  sessionstate().importpos = link;
  for (int32_t e = dictword(link), guard = dictarea().words; e > 0 && guard > 0; e = dictword(e), --guard) {
    int32_t have = key > 0 ? dictword(e - 1) : dictword(e - 2);
    if (have == key) {
      sessionstate().importpos = e;
      return e;
    }
    link = e;
    sessionstate().importpos = link;
  }
  return 0;
}

// The catalogue entry of the key into buf; its word count or 0 (msgno set).
int32_t readentry(int32_t def, int32_t key, int32_t* buf) {
  if (dictword(def + 2) > 0 && openfirstuse(def)) return 0;
  int32_t unit = defunit(def);
  if (unit < 1 || unit > kUnits) {
    setmsg(kMsgCatNotFound);
    return 0;
  }
  int32_t n = dbcatalogread(unit, key, buf, kCatWords);
  if (msg()) return 0;
  // Name code and catalogue number close every entry.
  if (n < 9) {
    setmsg(kMsgCatEntry);
    return 0;
  }
  return n;
}

}  // namespace

int32_t dictaddentry(uint32_t code, int32_t size, const char* label, int32_t length) {
  if (size < 0 || length < 0 || length > 255) {
    setmsg(kMsgDictFull);
    return 0;
  }
  int32_t header = length > 0 ? 13 + (length - 1) / 4 : 11;
  if (!dictroom(header + size + 1)) {
    setmsg(kMsgDictFull);
    return 0;
  }
  tArea& d = dictarea();
  int32_t f = d.fill;
  d.at(f) = int32_t(code);
  for (int32_t i = 1; i < header; ++i) d.at(f + i) = 0;
  d.at(f + 2) = size;
  d.at(f + 9) = size;
  d.at(f + 10) = size;
  if (length > 0) {
    d.at(f + 11) = length;
    std::memcpy(d.word(f + 12), label, size_t(length));
    d.at(f + 3) = f + 11;
  }
  int32_t m = f + header;
  d.at(f + 4) = m;
  d.at(m) = size;
  for (int32_t i = 1; i <= size; ++i) d.at(m + i) = i;
  d.fill = m + size + 1;
  return f + 1;
}

void dbimportset(int32_t def, int32_t key, int32_t expected) {
  if (findimport(def, 5, key)) return;
  int32_t link = sessionstate().importpos;
  int32_t buf[kCatWords] = {};
  if (key > 0) {
    int32_t e = findsymbol(uint32_t(key), kClsSet);
    if (e && (expected == 0 || dictword(e + 1) == expected)) {
      sessionstate().importpos = e;
      return;
    }
  }
  int32_t n = readentry(def, key, buf);
  if (!n) return;
  if (buf[1] != 0) {
    setmsg(kMsgCatKind);
    return;
  }
  int32_t catno = buf[n - 1];
  uint32_t code = uint32_t(buf[n - 2]);
  if (key > 0) code = uint32_t(key);
  if (key <= 0) {
    int32_t e = findsymbol(code, kClsSet);
    if (e && (expected == 0 || dictword(e + 1) == expected)) {
      sessionstate().importpos = e;
      return;
    }
  }
  // The label lies between word 8 and the name code.
  int32_t length = buf[7];
  if (length < 0 || 8 + (length + 3) / 4 > n - 2) length = 0;
  if (!dictroom(1)) {
    setmsg(kMsgDictFull);
    return;
  }
  dictarea().at(dictarea().fill++) = -catno;
  int32_t e = dictaddentry(code, buf[2] > 0 ? buf[2] : 0, reinterpret_cast<const char*>(buf + 8), length);
  if (!e) return;
  setdictword(link, e);
  setdictword(e, 0);
  int32_t attached[4] = {buf[3], buf[4], buf[5], buf[6]};
  for (int32_t i = 0; i < 4; ++i) {
    if (attached[i] == 0) continue;
    dbimportvariable(def, attached[i]);
    if (msg()) return;
    setdictword(e + 4 + i, sessionstate().importpos);
  }
  sessionstate().importpos = e;
}

void dbimportvariable(int32_t def, int32_t key) {
  if (findimport(def, 6, key)) return;
  int32_t link = sessionstate().importpos;
  int32_t buf[kCatWords] = {};
  int32_t n = readentry(def, key, buf);
  if (!n) return;
  if (buf[1] == 0) {
    setmsg(kMsgCatKind);
    return;
  }
  int32_t dims = buf[4] - 1;
  int32_t lab = 6 + (dims > 0 ? dims : 0);
  int32_t length = lab < n ? buf[lab] : -1;
  int32_t labwords = length > 0 ? 1 + (length + 3) / 4 : 1;
  int32_t types = lab + labwords;
  // Every part must lie inside the entry, before its name and number.
  if (dims < 0 || dims > 30 || length < 0 || length > 255 || types + 2 + dims > n - 2) {
    setmsg(kMsgCatEntry);
    return;
  }
  int32_t labelneed = length > 0 ? (length - 1) / 4 + 2 : 1;
  int32_t need = dims + labelneed + 15;
  if (!dictroom(need)) {
    setmsg(kMsgVarNoRoom);
    return;
  }
  int32_t unit = defunit(def);
  const int32_t ref = unitref(unit, buf[3], buf[1]);
  if (!ref) return;
  tArea& d = dictarea();
  int32_t f = d.fill;
  for (int32_t i = 0; i < need; ++i) d.at(f + i) = 0;
  d.at(f) = -buf[n - 1];
  d.at(f + 1) = buf[n - 2];
  int32_t e = f + 2;
  setdictword(link, e);
  d.at(e + 1) = buf[1];
  d.at(e + 3) = ref;
  d.at(e + 6) = dims;
  for (int32_t i = 0; i < dims; ++i) d.at(e + 7 + i) = -buf[6 + i];
  int32_t at = e + 7 + dims;
  d.at(e + 2) = at;
  d.at(at) = length;
  if (length > 0) std::memcpy(d.word(at + 1), buf + lab + 1, size_t(length));
  at += labelneed;
  d.at(e + 4) = at;
  d.at(at) = def;
  d.at(at + 1) = buf[n - 2];
  d.at(at + 2) = 0;
  at += 3;
  d.at(e + 5) = at;
  d.at(at) = buf[2] > 0 ? buf[2] : 8;
  d.at(at + 1) = buf[types];
  d.at(at + 2) = buf[types + 1];
  d.fill = at + 3;
  // Dimension sets come along; a set that cannot be had leaves the extent.
  for (int32_t i = 0; i < dims; ++i) {
    int32_t setword = buf[types + 2 + i];
    if (setword <= 0) continue;
    dbimportset(def, setword, buf[6 + i]);
    if (msg()) {
      setmsg(0);
      workstate().iostatus = 0;
      continue;
    }
    d.at(e + 7 + i) = sessionstate().importpos;
  }
  sessionstate().importpos = e;
}

int32_t openfiledef(int32_t def, int32_t mode, const char* name, int32_t length) {
  // Only an entry of the file-definition chain is a file definition; its
  // place there gives its unit.
  int32_t place = 0;
  bool found = false;
  for (int32_t e = workstate().codearea.at(chainhead(kClsFile)), guard = dictarea().words; e > 0 && guard > 0 && !found;
       e = dictword(e), --guard) {
    ++place;
    found = e == def;
  }
  if (!found || !dictarea().holds(def, 14)) {
    setmsg(kMsgBadUnit);
    return msg();
  }
  // The file name: the run-time prefix and the text, trailing blanks cut;
  // "s:" drops the prefix.
  std::string text(name ? name : "", name && length > 0 ? size_t(length) : name ? std::strlen(name) : 0);
  text = text.c_str();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::string file;
  if (text.size() >= 2 && (text[0] == 's' || text[0] == 'S') && text[1] == ':') file = text.substr(2);
  else file = std::string(sessionstate().units.prefix) + text;
  file = rtfilename(file.c_str());
  int32_t unit = dictword(def + 10);
  if (unit == 0) {
    unit = 1 + place;
    setdictword(def + 10, unit);
  }
  // Units stop at 7; a definition beyond them has no unit. A data bank's
  // variables are packed references, which reach units 1 to 6 only (7 would
  // be the dictionary).
  int32_t kind = dictword(def + 4);
  bool bank = kind != 1 && kind != 2 && kind != 4;
  if (unit < 2 || unit > (bank ? 6 : kUnits)) {
    setmsg(kMsgBadUnit);
    return msg();
  }
  int32_t resolved = mode;
  if (kind != 0 && resolved >= 2) resolved = 0;
  if (kind == 0 && resolved > 1) {
    unitclose(unit);
    if (!unitopendb(unit, file.c_str())) {
      setmsg(kMsgBankOpenFailed);
      return msg();
    }
    uint32_t h[kBankHeaderWords];
    if (unitreadwords(unit, reinterpret_cast<int32_t*>(h), kBankHeaderWords, 0) != 0) {
      setmsg(kMsgUnitFailed);
      return msg();
    }
    for (int32_t i = 0; i < 3; ++i) setdictword(def + 7 + i, int32_t(h[3 + i]));
  } else if (kind == 1 || kind == 2) {
    unitclose(unit);
    if (resolved != 0) {
      bool ok = kind == 1 ? unitcreatedb(unit, file.c_str()) != 0 : unitcreatetext(unit, file.c_str()) == 0;
      if (!ok) {
        setmsg(kMsgBankCreateFailed);
        return msg();
      }
    } else {
      bool ok = kind == 1 ? unitopendb(unit, file.c_str()) != 0 : unitopentext(unit, file.c_str()) == 0;
      if (!ok) {
        setmsg(kMsgBankOpenFailed);
        return msg();
      }
      int64_t size = unitseek(unit, 0, SEEK_END);
      if (size < 0) {
        setmsg(kMsgFileSize);
        return msg();
      }
      setdictword(def + 12, int32_t(size > 0x7fffffff ? 0x7fffffff : size));
      if (unitseek(unit, 0, SEEK_SET) != 0) {
        setmsg(kMsgFileRewind);
        return msg();
      }
    }
  } else if (kind == 4) {
    // This system has no external data sources behind the hooks.
    char err[256] = {};
    if (dsopen(file.c_str(), resolved, 0, 0) == 0) {
      dserrortext(int32_t(sizeof err), err);
      setmsg(kMsgBankCreateFailed);
      return msg();
    }
    setdictword(def + 12, 999999);
  } else {
    dbopenunit(file.c_str(), unit, resolved);
    if (msg()) return msg();
    const uint32_t* h = btreenode();
    if (kind == 0) {
      for (int32_t i = 0; i < 3; ++i) setdictword(def + 7 + i, int32_t(h[3 + i]));
    } else {
      setdictword(def + 7, 0);
      setdictword(def + 8, int32_t(h[2]));
    }
  }
  setdictword(def + 11, 1);
  setdictword(def + 13, 0);
  return msg();
}

bool isfiledef(int32_t def) {
  for (int32_t e = workstate().codearea.at(chainhead(kClsFile)), guard = dictarea().words; e > 0 && guard > 0; e = dictword(e), --guard)
    if (e == def) return dictarea().holds(def, 14);
  return false;
}

int32_t closefiledef(int32_t def) {
  tWorkState& w = workstate();
  int32_t unit = dictword(def + 10);
  if (unit == 0 || dictword(def + 11) == 0) return 0;
  if (dictword(def + 4) == 4) w.iostatus = dsclose(uint32_t(dictword(def + 9)));
  else if (unit >= 1 && unit <= kUnits && unitclose(unit) != 0 && w.iostatus == 0) w.iostatus = 1;
  setdictword(def + 10, 0);
  setdictword(def + 11, 0);
  // Variables mapped onto the bank forget where their values lay: the file
  // may be made anew before they are read again, and then they are looked
  // up afresh in its catalogue.
  auto forget = [def](int32_t v) {
    int32_t sel = dictword(v + 4), ref = dictword(v + 3);
    if (sel > 0 && dictword(sel) == def && (ref >= (1 << 28) || ref < 0)) setdictword(v + 3, 0);
  };
  for (int32_t v = workstate().codearea.at(chainhead(kClsVariable)), guard = dictarea().words; v > 0 && guard > 0;
       v = dictword(v), --guard)
    forget(v);
  for (int32_t v = dictword(def + 6), guard = dictarea().words; v > 0 && guard > 0; v = dictword(v), --guard) forget(v);
  return w.iostatus;
}

int32_t openfirstuse(int32_t def) { return openfirstusemode(def, 0); }

int32_t openfirstusemode(int32_t def, int32_t mode) {
  int32_t unit = dictword(def + 10);
  if (dictword(def + 11) != 0 && unit >= 1 && unit <= kUnits && unitkind(unit) != kUnitClosed) return 0;
  // The name: a counted text inside the dictionary.
  int32_t at = dictword(def + 2);
  int32_t len = dictword(at);
  if (at <= 0 || len < 1 || len > 255 || !dictarea().holds(at + 1, (len + 3) / 4)) {
    setmsg(kMsgBankOpenFailed);
    return msg();
  }
  std::string name(reinterpret_cast<const char*>(dictarea().word(at + 1)), size_t(len));
  return openfiledef(def, mode, name.c_str(), len);
}

namespace {

// The file definition that fixed the unit, 0 for none.
int32_t unitdefinition(int32_t unit) {
  for (int32_t e = workstate().codearea.at(chainhead(kClsFile)), guard = dictarea().words; e > 0 && guard > 0; e = dictword(e), --guard)
    if (dictarea().holds(e, 14) && dictword(e + 10) == unit) return e;
  return 0;
}

// Disk variables of a file definition open its file when first read, and
// again when its unit was closed under them.
[[maybe_unused]] const bool hooked = (fileopenhook = [](int32_t def) { openfirstuse(def); },
                                      unitreopenhook =
                                          [](int32_t unit) {
                                            int32_t def = unitdefinition(unit);
                                            if (def && dictword(def + 2) > 0) openfirstuse(def);
                                          },
                                      true);

}  // namespace

}  // namespace vendrika
