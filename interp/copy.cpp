#include "interp/copy.h"

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/areawords.h"
#include "interp/catalog.h"
#include "interp/operand.h"
#include "interp/recordio.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/runerror.h"
#include "store/databank.h"

namespace vendrika {

namespace {

// An entry longer than this is taken as a damaged length word.
constexpr int32_t kEntryMax = 512;
// Attribute triples one listing may collect.
constexpr size_t kTriplesMax = 4096;

std::string text(int32_t n) {
  const uint8_t* t = langtext(n);
  return t ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : std::string();
}

std::string name(uint32_t code) {
  char buf[16] = {};
  int32_t len = codename(buf, code);
  std::string s(buf, size_t(len > 0 ? len : 0));
  // Program text writes names in lower case.
  for (char& ch : s) ch = char(std::tolower(uint8_t(ch)));
  return s;
}

// The file definition's own name (the dictionary entry's code).
std::string defname(int32_t def) { return name(uint32_t(dictword(def - 1))); }

struct tEntry {
  std::vector<int32_t> w;
  int32_t n() const { return int32_t(w.size()); }
  bool isset() const { return w[1] == 0; }
  uint32_t code() const { return uint32_t(w[size_t(n() - 2)]); }
  int32_t number() const { return w[size_t(n() - 1)]; }
};

// One listing: the source bank's word I/O and where the lines go.
struct tListing {
  int32_t source = 0, unit = 0, target = 0, tunit = 0;
  tWordIO io{};
  uint32_t header[kBankHeaderWords] = {};
  std::string out;
  bool failed = false;

  void line(const std::string& s) {
    if (failed) return;
    std::string l = s;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    l += "\n";
    if (tunit) {
      FILE* f = static_cast<FILE*>(unitfile(tunit));
      if (!f || std::fwrite(l.data(), 1, l.size(), f) != l.size()) {
        failed = true;
        setmsg(kMsgRecordWrite);
      }
    } else {
      out += l;
    }
  }

  // The entry at a catalogue position: its length word, then all of it.
  bool read(uint32_t pos, tEntry& e) {
    uint32_t len = 0;
    if (io.read(io.ctx, pos, &len, 1)) {
      setmsg(kMsgCopyLength);
      return false;
    }
    // Name code and number close every entry; a set has 8 words before them.
    if (int32_t(len) < 9 || int32_t(len) > kEntryMax) {
      setmsg(kMsgCopyEntry);
      return false;
    }
    std::vector<uint32_t> buf(len);
    if (io.read(io.ctx, pos, buf.data(), len)) {
      setmsg(kMsgCopyEntry);
      return false;
    }
    e.w.assign(buf.begin(), buf.end());
    return true;
  }

  // Every entry in name order; false after an error (message set).
  template <typename F>
  bool walk(F visit) {
    uint32_t root = header[5];
    if (!root) return true;
    uint32_t key[kMaxKeyWords] = {}, cursor = 0, value = 0;
    for (int64_t guard = 0; guard < (int64_t(1) << 28); ++guard) {
      uint32_t r = btreenext(&io, key, kBankKeyName, root, &cursor, &value);
      if (r == kBankNotFound && value == 0) return true;
      if (r != kBankOk) {
        setmsg(kMsgCopyWalk);
        return false;
      }
      tEntry e;
      if (!read(value, e)) return false;
      if (!visit(e) || msg() || failed) return false;
    }
    setmsg(kMsgCopyWalk);
    return false;
  }

  std::string entryname(int32_t catno) {
    uint32_t key = uint32_t(catno), pos = 0;
    if (!header[3] || btreelookup(&io, &key, kBankKeyInt, header[3], &pos) != kBankOk || !pos) return "";
    tEntry e;
    if (!read(pos, e)) return "";
    return name(e.code());
  }
};

std::string quoted(const int32_t* words, int32_t length) {
  return "\"" + std::string(reinterpret_cast<const char*>(words), size_t(length)) + "\"";
}

// A set line: NAME(SIZE)[, "LABEL"].
void setline(tListing& l, const tEntry& e) {
  std::string s = name(e.code()) + "(" + std::to_string(e.w[2]) + ")";
  int32_t length = e.w[7];
  if (length > 0 && 8 + (length + 3) / 4 <= e.n() - 2) s += ", " + quoted(&e.w[8], length);
  l.line(s);
}

// Where a variable entry's parts lie; false for a damaged entry.
struct tVarParts {
  int32_t dims = 0, lab = 0, length = 0, types = 0;
  bool typed = false;
};
bool varparts(const tEntry& e, tVarParts& p) {
  p.dims = e.w[4] - 1;
  if (p.dims < 0 || p.dims > 30 || 6 + p.dims >= e.n() - 2) return false;
  p.lab = 6 + p.dims;
  p.length = e.w[size_t(p.lab)];
  if (p.length < 0 || p.lab + 1 + (p.length + 3) / 4 > e.n() - 2) return false;
  p.types = p.lab + 1 + (p.length + 3) / 4;
  p.typed = p.types + 2 + p.dims <= e.n() - 2;
  return true;
}

// A variable line: NAME(DIMS) TYPE(WIDTH[,DECIMALS])[, "LABEL"].
bool varline(tListing& l, const tEntry& e) {
  tVarParts p;
  if (!varparts(e, p)) {
    setmsg(kMsgCopyEntry);
    return false;
  }
  std::string s = name(e.code());
  if (p.dims > 0) {
    s += "(";
    for (int32_t k = 0; k < p.dims; ++k) {
      int32_t dn = p.typed ? e.w[size_t(p.types + 2 + k)] : 0;
      if (k) s += ",";
      s += dn > 0 ? name(uint32_t(dn)) : std::to_string(e.w[size_t(6 + k)]);
    }
    s += ")";
  }
  int32_t type = e.w[2];
  int32_t word = type == -4 ? 6 : type == -3 ? 7 : type == -2 ? 8 : type == -1 ? 9 : type == 0 ? 10 : 11;
  s += text(5) + text(word) + "(";
  if (p.typed) {
    s += std::to_string(e.w[size_t(p.types)]);
    if (type == 0) s += "," + std::to_string(e.w[size_t(p.types + 1)]);
  } else {
    s += std::to_string(type < 1 ? 8 : type);
  }
  s += ")";
  if (p.length > 0) s += ", " + quoted(&e.w[size_t(p.lab + 1)], p.length);
  l.line(s);
  return true;
}

// A selection written as runs: 1-3,5,7-9; a falling run as 5-3.
std::string runs(const std::vector<int32_t>& m) {
  std::string s;
  for (size_t i = 0; i < m.size();) {
    size_t j = i;
    int32_t step = 0;
    if (i + 1 < m.size() && (m[i + 1] - m[i] == 1 || m[i + 1] - m[i] == -1)) {
      step = m[i + 1] - m[i];
      while (j + 1 < m.size() && m[j + 1] - m[j] == step) ++j;
    }
    if (!s.empty()) s += ",";
    s += std::to_string(m[i]);
    if (j > i) s += "-" + std::to_string(m[j]);
    i = j + 1;
  }
  return s;
}

// The selection of the dictionary set of that name, when there is one.
void selectline(tListing& l, const tEntry& e) {
  int32_t set = findsymbol(e.code(), kClsSet);
  if (!set) return;
  int32_t m = dictword(set + 3);
  int32_t count = dictword(m);
  if (m <= 0 || count < 0 || !dictarea().holds(m, count + 1)) return;
  std::vector<int32_t> members;
  for (int32_t i = 1; i <= count; ++i) members.push_back(dictword(m + i));
  l.line(text(125) + " " + name(e.code()) + " (" + runs(members) + ")");
}

// The values of a variable, fetched from the bank: one line of the name
// and type, then the values, a line per step of the second dimension.
bool valuelines(tListing& l, const tEntry& e) {
  tVarParts p;
  if (!varparts(e, p)) {
    setmsg(kMsgCopyEntry);
    return false;
  }
  int32_t type = e.w[2], wpv = e.w[5] > 0 ? e.w[5] : 1;
  std::string head = text(126) + " " + name(e.code()) + ": ";
  head += type < 0 ? text(18) : type == 0 ? text(19) : std::to_string(type);
  l.line(head);
  int64_t first = p.dims > 0 ? e.w[6] : 1, count = first;
  for (int32_t k = 1; k < p.dims; ++k) count *= e.w[size_t(6 + k)];
  if (count < 0 || count * wpv > (int64_t(1) << 24)) {
    setmsg(kMsgCopyEntry);
    return false;
  }
  std::vector<uint32_t> data(size_t(count * wpv));
  if (count > 0 && e.w[3] > 0 && l.io.read(l.io.ctx, uint32_t(e.w[3]), data.data(), uint32_t(data.size()))) {
    setmsg(kMsgCopyEntry);
    return false;
  }
  std::string s;
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t* v = &data[size_t(i * wpv)];
    std::string item;
    if (type > 0) {
      std::string t(reinterpret_cast<const char*>(v), size_t(std::min<int64_t>(type, int64_t(wpv) * 4)));
      t = t.c_str();
      item = "\"" + t + "\"";
    } else if (type == -2) {
      item = name(v[0]);
    } else if (type == 0) {
      float f;
      std::memcpy(&f, v, 4);
      char b[32];
      std::snprintf(b, sizeof b, "%.9g", double(f));
      item = b;
    } else {
      item = std::to_string(int32_t(v[0]));
    }
    s += (s.empty() ? "" : " ") + item;
    if ((i + 1) % first == 0 || s.size() > 72) {
      l.line("*  " + s);
      s.clear();
    }
  }
  if (!s.empty()) l.line("*  " + s);
  return true;
}

// A bank's word I/O on the unit of its file definition, opened when needed.
bool bankio(int32_t def, tWordIO& io, uint32_t* header) {
  if (openfirstuse(def)) return false;
  tRecStream* rs = unitstream(dictword(def + 10));
  if (!rs) {
    setmsg(kMsgCatNotFound);
    return false;
  }
  io = streamwordio(rs);
  if (io.read(io.ctx, 0, header, kBankHeaderWords)) {
    setmsg(kMsgCopyWalk);
    return false;
  }
  return true;
}

// Form 2 into a bank: each variable the target lacks, with its data; one
// it has already keeps its own.
void copydata(tListing& l, int32_t t) {
  tWordIO to{};
  uint32_t th[kBankHeaderWords] = {};
  if (!bankio(t, to, th)) return;
  l.walk([&](const tEntry& e) {
    if (e.isset()) return true;
    uint32_t key = namepad(e.code()), at = 0;
    if (th[5] && btreelookup(&to, &key, kBankKeyName, th[5], &at) == kBankOk && at) return true;
    int64_t words = int64_t(e.w[1]) * (e.w[5] > 0 ? e.w[5] : 1);
    if (words < 0 || words > (int64_t(1) << 28)) {
      setmsg(kMsgCopyEntry);
      return false;
    }
    uint32_t chunk[64], first = 0;
    for (int64_t done = 0; done < words;) {
      uint32_t n = uint32_t(std::min<int64_t>(64, words - done)), pos = 0;
      std::memset(chunk, 0, sizeof chunk);
      if (e.w[3] > 0 && l.io.read(l.io.ctx, uint32_t(e.w[3] + done), chunk, n)) {
        setmsg(done ? kMsgCopyReadMore : kMsgCopyRead);
        return false;
      }
      if (to.append(to.ctx, chunk, n, &pos)) {
        setmsg(done ? kMsgCopyAppendMore : kMsgCopyAppend);
        return false;
      }
      if (done == 0) first = pos;
      done += n;
    }
    std::vector<uint32_t> entry(e.w.begin(), e.w.end());
    entry[3] = words > 0 ? first : 0;
    uint32_t number = uint32_t(e.number() > 0 ? e.number() : int32_t(th[4]) + 1), pos = 0;
    uint32_t num = number;
    if (to.append(to.ctx, entry.data(), uint32_t(entry.size()), &pos) ||
        btreeinsertsave(&to, &key, kBankKeyName, pos, 5) || btreeinsertsave(&to, &num, kBankKeyInt, pos, 3)) {
      setmsg(kMsgCopyEntryAppend);
      return false;
    }
    // The roots may have moved; the highest number goes back at the end.
    if (to.read(to.ctx, 0, th, kBankHeaderWords)) {
      setmsg(kMsgCopyEntryAppend);
      return false;
    }
    if (number > th[4]) th[4] = number;
    return true;
  });
  if (!msg() && to.write(to.ctx, 4, &th[4], 1)) setmsg(kMsgCopyEntryAppend);
}

void listing(int32_t form, int32_t s, int32_t t, bool data) {
  tListing l;
  l.source = s;
  if (dictword(s + 4) != 0) return setmsg(kMsgCatNotFound);
  if (!bankio(s, l.io, l.header)) return;
  l.unit = dictword(s + 10);
  if (t && dictword(t + 4) == 0 && form == 2) return copydata(l, t);
  if (t) {
    if (dictword(t + 4) != 2) return setmsg(kMsgNotAvailable);
    if (openfirstusemode(t, 1)) return;
    l.tunit = dictword(t + 10);
    if (!unitfile(l.tunit)) return setmsg(kMsgRecordWrite);
  }
  std::string bank = defname(s);
  auto finish = [&]() {
    if (!t) {
      for (size_t a = 0, b; a < l.out.size(); a = b + 1) {
        b = l.out.find('\n', a);
        std::string ln = l.out.substr(a, b - a);
        addtext(ln.data(), int32_t(ln.size()), int32_t(ln.size()));
        wrtline();
      }
    } else {
      closefiledef(t);
    }
  };
  if (form == 1) {
    l.line("Identifier Description");
    l.walk([&](const tEntry& e) {
      std::string n = name(e.code());
      if (n.size() < 11) n.resize(11, ' ');
      int32_t length = 0;
      const int32_t* label = nullptr;
      tVarParts p;
      if (e.isset()) {
        length = e.w[7];
        if (length > 0 && 8 + (length + 3) / 4 <= e.n() - 2) label = &e.w[8];
      } else if (varparts(e, p) && p.length > 0) {
        length = p.length;
        label = &e.w[size_t(p.lab + 1)];
      }
      l.line(n + (label ? std::string(reinterpret_cast<const char*>(label), size_t(length)) : ""));
      return true;
    });
    return finish();
  }
  l.line(text(20));
  l.line(bank + text(21));
  l.line(text(22));
  l.line(text(23) + " " + bank + "\"" + bank + text(24));
  bool ok = true;
  std::vector<int32_t> triples;
  if (form == 2) {
    bool any = false;
    ok = l.walk([&](const tEntry& e) {
      if (!e.isset()) return true;
      if (!any) l.line(text(25) + " " + bank);
      any = true;
      for (int32_t slot = 3; slot <= 6; ++slot) {
        if (e.w[size_t(slot)] == 0) continue;
        if (triples.size() + 3 > kTriplesMax) {
          setmsg(kMsgWorkFull);
          return false;
        }
        triples.insert(triples.end(), {slot, int32_t(e.code()), e.w[size_t(slot)]});
      }
      setline(l, e);
      return true;
    });
    if (ok && any) l.line(text(22));
    any = false;
    ok = ok && l.walk([&](const tEntry& e) {
      if (e.isset()) return true;
      if (!any) l.line(text(26) + " " + bank);
      any = true;
      return varline(l, e);
    });
    if (ok && any) l.line(text(22));
    if (ok && !triples.empty()) {
      l.line(text(27) + " " + bank);
      for (size_t i = 0; i < triples.size(); i += 3) {
        int32_t v = triples[i + 2];
        std::string vn = v < 0 ? l.entryname(-v) : name(uint32_t(v));
        l.line(text(triples[i] - 2) + name(uint32_t(triples[i + 1])) + "," + vn + ")");
      }
      l.line(text(22));
    }
  }
  if (ok && (data || form == 3)) {
    ok = l.walk([&](const tEntry& e) {
      if (e.isset()) selectline(l, e);
      return true;
    });
    ok = ok && l.walk([&](const tEntry& e) { return e.isset() || valuelines(l, e); });
  }
  finish();
}

// Form 4: the source file's bytes into the target file.
void copyfile(int32_t s, int32_t t) {
  if (!t) return setmsg(kMsgRecordNoFile);
  if (openfirstuse(s) || openfirstusemode(t, dictword(t + 4) == 2 ? 1 : 0)) return;
  int32_t su = dictword(s + 10), tu = dictword(t + 10);
  int64_t size = unitseek(su, 0, SEEK_END);
  if (size < 0 || unitseek(su, 0, SEEK_SET) != 0 || unitseek(tu, 0, SEEK_SET) != 0) return setmsg(kMsgFileSize);
  FILE* sf = static_cast<FILE*>(unitfile(su));
  FILE* tf = static_cast<FILE*>(unitfile(tu));
  std::vector<char> buf(16384);
  for (int64_t done = 0; done < size;) {
    int32_t n = int32_t(std::min<int64_t>(size - done, int64_t(buf.size())));
    bool in = sf ? std::fread(buf.data(), 1, size_t(n), sf) == size_t(n) : unitreadbytes(su, buf.data(), n) == n;
    if (!in) return setmsg(kMsgRecordRead);
    bool out = tf ? std::fwrite(buf.data(), 1, size_t(n), tf) == size_t(n) : unitwritebytes(tu, buf.data(), n) == n;
    if (!out) return setmsg(kMsgRecordWrite);
    done += n;
  }
  if (tf && std::fflush(tf) != 0) setmsg(kMsgRecordWrite);
}

}  // namespace

void execopy() {
  tWorkState& w = workstate();
  tArea& c = w.codearea;
  int32_t at = w.pc;
  if (!c.holds(at, 8)) return setmsg(kErrBeyondLimit);
  int32_t form = c.at(at + 1), s = c.at(at + 2), t = c.at(at + 3), data = c.at(at + 4), last = c.at(at + 7);
  w.pc = last > at && c.holds(last) ? last : at + 7;
  if (!isfiledef(s) || (t && !isfiledef(t))) return setmsg(kMsgRecordNoFile);
  if (c.at(at + 5) != 0 || c.at(at + 6) != 0) return setmsg(kMsgNotAvailable);
  switch (form) {
    case 1:
    case 2:
    case 3: return listing(form, s, t, data != 0);
    case 4: return copyfile(s, t);
    default: return setmsg(kMsgNotAvailable);
  }
}

}  // namespace vendrika
