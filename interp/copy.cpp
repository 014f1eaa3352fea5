#include "interp/copy.h"

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/areawords.h"
#include "interp/catalog.h"
#include "interp/evalexpr.h"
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

  // Catalogue positions of the listed names, in list order (none listed:
  // the whole catalogue), and the catalogue numbers left out.
  bool listed = false;
  std::vector<uint32_t> picks;
  std::vector<int32_t> skip;

  // Each key of an index in key order: visit(key word, position); false
  // after an error (message set).
  template <typename F>
  bool keys(uint32_t root, int32_t keytype, F visit) {
    if (!root) return true;
    uint32_t key[kMaxKeyWords] = {}, cursor = 0, value = 0;
    for (int64_t guard = 0; guard < (int64_t(1) << 28); ++guard) {
      uint32_t r = btreenext(&io, key, keytype, root, &cursor, &value);
      if (r == kBankNotFound && value == 0) return true;
      if (r != kBankOk) {
        setmsg(kMsgCopyWalk);
        return false;
      }
      if (!visit(key[0], value) || msg() || failed) return false;
    }
    setmsg(kMsgCopyWalk);
    return false;
  }

  // The listed entries, or every entry in name order, less the excluded
  // ones; false after an error (message set).
  template <typename F>
  bool walk(F visit) {
    auto one = [&](uint32_t pos) {
      tEntry e;
      if (!read(pos, e)) return false;
      if (std::find(skip.begin(), skip.end(), e.number()) != skip.end()) return true;
      return visit(e) && !msg() && !failed;
    };
    if (!listed) return keys(header[5], kBankKeyName, [&](uint32_t, uint32_t pos) { return one(pos); });
    for (uint32_t pos : picks)
      if (!one(pos)) return false;
    return true;
  }

  // A listed name's entry: a name made only of digits by its catalogue
  // number, another by its name code; 757 when the bank has none.
  bool find(uint32_t code, uint32_t* pos, int32_t* number) {
    std::string n = name(code);
    bool digits = !n.empty() && std::all_of(n.begin(), n.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    uint32_t key = digits ? uint32_t(std::stoul(n)) : namepad(code);
    uint32_t root = header[digits ? 3 : 5];
    *pos = 0;
    if (!root || btreelookup(&io, &key, digits ? kBankKeyInt : kBankKeyName, root, pos) != kBankOk || !*pos) {
      setmsg(kMsgCopyNotListed);
      return false;
    }
    tEntry e;
    if (!read(*pos, e)) return false;
    *number = e.number();
    return true;
  }

  // The positions of a list at code index at: count, then name codes, a
  // negated one continuing a range from the name before it through the
  // numbered names between (either way).
  bool names(int32_t at, std::vector<uint32_t>& out, std::vector<int32_t>* numbers) {
    tArea& c = workstate().codearea;
    if (!at) return true;
    int32_t count = c.holds(at) ? c.at(at) : -1;
    if (count < 0 || !c.holds(at, 1 + count)) {
      setmsg(kErrBeyondLimit);
      return false;
    }
    int32_t last = 0;
    bool any = false;
    for (int32_t i = 1; i <= count; ++i) {
      int32_t word = c.at(at + i);
      uint32_t pos = 0;
      int32_t number = 0;
      if (!find(uint32_t(word < 0 ? -int64_t(word) : word), &pos, &number)) return false;
      if (word < 0 && any && number != last) {
        int32_t lo = std::min(last, number), hi = std::max(last, number);
        std::vector<std::pair<int32_t, uint32_t>> run;
        if (!keys(header[3], kBankKeyInt, [&](uint32_t key, uint32_t p) {
              int32_t k = int32_t(key);
              if (k > lo && k < hi) run.emplace_back(k, p);
              return true;
            }))
          return false;
        if (number < last) std::reverse(run.begin(), run.end());
        for (const auto& [k, p] : run) {
          out.push_back(p);
          if (numbers) numbers->push_back(k);
        }
      }
      out.push_back(pos);
      if (numbers) numbers->push_back(number);
      last = number;
      any = true;
    }
    return true;
  }

  // The record's name list (word 5) and exclusion list (word 6).
  bool lists(int32_t listat, int32_t exceptat) {
    std::vector<uint32_t> unused;
    if (!names(listat, picks, nullptr) || !names(exceptat, unused, &skip)) return false;
    listed = !picks.empty();
    return true;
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

void listing(int32_t form, int32_t s, int32_t t, bool data, int32_t listat, int32_t exceptat) {
  tListing l;
  l.source = s;
  if (dictword(s + 4) != 0) return setmsg(kMsgCatNotFound);
  if (!bankio(s, l.io, l.header) || !l.lists(listat, exceptat)) return;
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

// Appends the chain that starts at e to the end of the program's chain of
// the class, so that its names are found.
void joinchain(int32_t e, int32_t cls) {
  int32_t link = chainhead(cls);
  int32_t* at = workstate().codearea.word(link);
  for (int32_t guard = dictarea().words; *at && guard > 0; --guard) {
    if (!dictholds(*at)) return setmsg(kErrBeyondLimit);
    at = dictarea().word(*at);
  }
  *at = e;
}

// Whether variable v runs over the set (any variable when set is 0).
bool over(int32_t v, int32_t set) {
  if (!set) return true;
  int32_t dims = dictword(v + 6);
  for (int32_t k = 0; k < dims && k < tWorkState::kMaxDims; ++k)
    if (dictword(v + 7 + k) == set) return true;
  return false;
}

// A program set of the bank's name takes the bank set's size, all its
// members selected.
void takeset(int32_t set, const int32_t* buf, int32_t n) {
  if (n < 9 || buf[1] != 0) return setmsg(kMsgCatKind);
  int32_t size = buf[2];
  if (size < 1 || size > dictword(set + 1)) return setmsg(kMsgSetLarger);
  setdictword(set + 1, size);
  setdictword(set + 8, 0);
  setfillrange(set);
}

// A program variable of the bank's name must be one of this bank's; it
// then reads its values from the bank's entry.
void takevariable(int32_t v, int32_t s, int32_t unit, const int32_t* buf, int32_t n) {
  int32_t sel = dictword(v + 4);
  if (sel <= 0 || dictword(sel) != s) return setmsg(kMsgVarOtherFile);
  if (n < 9 || buf[1] == 0) return setmsg(kMsgCatKind);
  if (int32_t ref = unitref(unit, buf[3], buf[1])) setdictword(v + 3, ref);
}

// Form 5: the bank's definitions brought into the program. Names the
// program has already take the bank's sizes and values; the others are
// imported, and those over the target set (all, without one) join the
// program's own sets and variables, the rest staying with the file
// definition. With data, each joined variable that fits into the free data
// area has its values read into it.
void copydefs(int32_t s, int32_t target, bool data, int32_t listat, int32_t exceptat) {
  tListing l;
  if (dictword(s + 4) != 0) return setmsg(kMsgCatNotFound);
  if (target && (!dictholds(target, 4) || findsymbol(uint32_t(dictword(target - 1)), kClsSet) != target))
    return setmsg(kMsgNotAvailable);
  if (!bankio(s, l.io, l.header) || !l.lists(listat, exceptat)) return;
  int32_t unit = dictword(s + 10);
  std::vector<uint32_t> names;
  if (!l.walk([&](const tEntry& e) {
        names.push_back(e.code());
        return true;
      }))
    return;
  for (uint32_t code : names) {
    int32_t set = findsymbol(code, kClsSet), var = set ? 0 : findsymbol(code, kClsVariable);
    if (set || var) {
      int32_t buf[kCatWords] = {};
      int32_t n = dbcatalogread(unit, int32_t(code), buf, kCatWords);
      if (msg()) return;
      if (set) takeset(set, buf, n);
      else takevariable(var, s, unit, buf, n);
    } else {
      dbimportvariable(s, int32_t(code));
      if (msg() == kMsgCatKind) {
        setmsg(0);
        workstate().iostatus = 0;
        dbimportset(s, int32_t(code), 0);
      }
    }
    if (msg()) return;
  }
  // Sets join the program's sets; variables over the target its variables.
  int32_t sets = dictword(s + 5);
  setdictword(s + 5, 0);
  if (sets > 0) joinchain(sets, kClsSet);
  std::vector<int32_t> stay, join;
  for (int32_t v = dictword(s + 6), guard = dictarea().words; v > 0 && guard > 0; v = dictword(v), --guard)
    (over(v, target) ? join : stay).push_back(v);
  auto relink = [](const std::vector<int32_t>& chain) {
    for (size_t i = 0; i < chain.size(); ++i) setdictword(chain[i], i + 1 < chain.size() ? chain[i + 1] : 0);
    return chain.empty() ? 0 : chain[0];
  };
  setdictword(s + 6, relink(stay));
  if (!join.empty()) joinchain(relink(join), kClsVariable);
  if (!data || msg()) return;
  tWorkState& w = workstate();
  for (int32_t v : join) {
    int32_t ref = dictword(v + 3), count = dictword(v + 1);
    if (uint32_t(ref) >> 28 != uint32_t(unit) || count < 1) continue;
    int32_t at = w.dataarea.fill;
    if (int64_t(at) + count > w.datalimit || !w.dataarea.holds(at, count)) continue;  // stays on the unit
    if (unitreadwords(unit, w.dataarea.word(at), count, ref & 0x0fffffff) != 0) return setmsg(kMsgCopyRead);
    w.dataarea.fill = at + count;
    setdictword(v + 3, at);
  }
}

}  // namespace

void execopy() {
  tWorkState& w = workstate();
  tArea& c = w.codearea;
  int32_t at = w.pc;
  if (!c.holds(at, 8)) return setmsg(kErrBeyondLimit);
  int32_t form = c.at(at + 1), s = c.at(at + 2), t = c.at(at + 3), data = c.at(at + 4), last = c.at(at + 7);
  w.pc = last > at && c.holds(last) ? last : at + 7;
  if (!isfiledef(s) || (t && form != 5 && !isfiledef(t))) return setmsg(kMsgRecordNoFile);
  int32_t listat = c.at(at + 5), exceptat = c.at(at + 6);
  // A list left out compiles as a count of 0, as does no list at all.
  auto given = [&](int32_t i) { return i && (!c.holds(i) || c.at(i) != 0); };
  switch (form) {
    case 5: return copydefs(s, t, data != 0, listat, exceptat);
    case 1:
    case 2:
    case 3: return listing(form, s, t, data != 0, listat, exceptat);
    case 4:
      // A file copy has no catalogue to pick from.
      if (given(listat) || given(exceptat)) return setmsg(kMsgNotAvailable);
      return copyfile(s, t);
    default: return setmsg(kMsgNotAvailable);
  }
}

}  // namespace vendrika
