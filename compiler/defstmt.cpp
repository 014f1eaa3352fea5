#include "compiler/defstmt.h"
#include "compiler/stmt.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compstate.h"
#include "compiler/eqbody.h"
#include "compiler/lists.h"
#include "compiler/lookup.h"
#include "compiler/parsestmt.h"
#include "compiler/scanuse.h"
#include "interp/areawords.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/recordio.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/fileunit.h"
#include "store/databank.h"

namespace vendrika {

using namespace scan;

namespace {

constexpr uint32_t kEndWord = namecodeconst("end");
constexpr int32_t kMaxSetSize = 1 << 20;
constexpr int32_t kErrSetSize = 445;  // a size that is no whole number from 1 to kMaxSetSize

tDefState& ds() { return inputstate().def; }

void chainappend(int32_t e, int32_t cls) {
  int32_t* link = codearea().word(chainhead(cls));
  for (int32_t guard = dictarea().words; *link && guard > 0; --guard) {
    if (!dictarea().holds(*link)) {
      setmsg(567);
      return;
    }
    link = dictarea().word(*link);
  }
  *link = e;
}

// Moves the record whose link word is at code index link (the name code in
// front of it, the record up to the code fill) to the dictionary top; its
// new link word, 0 when it does not fit.
int32_t moverecord(int32_t link) {
  int32_t words = codearea().fill - (link - 1);
  tArea& d = dictarea();
  if (words < 2 || int64_t(d.fill) + words > d.top) {
    setmsg(570);
    return 0;
  }
  int32_t at = d.fill;
  std::memcpy(d.word(at), codearea().word(link - 1), size_t(words) * 4);
  d.fill += words;
  int32_t e = at + 1;
  d.at(e) = 0;
  int32_t delta = e - link;
  auto relocate = [&](int32_t k) {
    if (d.at(e + k) != 0) d.at(e + k) += delta;
  };
  if (words > 3) relocate(2);
  return e;
}

int32_t valuewords(int32_t e) {
  int32_t t = dictword(e + 5);
  int32_t kind = t > 0 ? dictword(t) : 0;
  return kind > 0 ? (kind - 1) / 4 + 1 : 1;
}

// Reserves n cleared values at the data fill; their index, 0 when full.
int32_t reserve(int32_t n, int32_t err) {
  tWorkState& w = workstate();
  int32_t at = w.dataarea.fill;
  if (n < 0 || int64_t(at) + n > w.datalimit || !w.dataarea.holds(at, n)) {
    setmsg(err);
    return 0;
  }
  std::memset(w.dataarea.word(at), 0, size_t(n) * 4);
  w.dataarea.fill += n;
  return at;
}

// A data bank (file kind 0) with no bank open on its unit: its variables
// are declared, not written to it.
bool boundbank(int32_t file) {
  if (file <= 0 || !dictarea().holds(file, 11) || dictarea().at(file + 4) != 0) return false;
  int32_t unit = dictarea().at(file + 10);
  return !(unit > 0 && unit <= kUnits && unitstream(unit));
}

// A file of records (direct or keyed): its variables lie in its record.
bool recordfile(int32_t file) {
  if (file <= 0 || !dictarea().holds(file, 14)) return false;
  int32_t kind = dictarea().at(file + 4);
  return kind == kFileDirect || kind == kFileKeyed;
}

// Places a variable of count value words in the record of a file of
// records: behind the ones placed before it (their bytes in word 8), inside
// the record's length; 450 when it does not fit.
bool recordplace(int32_t e, int64_t count, int32_t file) {
  tArea& d = dictarea();
  int32_t placed = d.at(file + 8), length = d.at(file + 5), buffer = d.at(file + 7);
  if (count < 1 || int64_t(placed) + 4 * count > length || !workstate().dataarea.holds(buffer + placed / 4, int32_t(count))) {
    setmsg(kMsgRecordFit);
    return false;
  }
  d.at(e + 1) = int32_t(count);
  d.at(e + 3) = buffer + placed / 4;
  d.at(file + 8) = placed + 4 * int32_t(count);
  return true;
}

int32_t variable(int32_t link, int32_t cls) {
  int32_t e = moverecord(link);
  if (!e) return 0;
  tArea& d = dictarea();
  int32_t delta = e - link;
  for (int32_t k : {4, 5})
    if (d.at(e + k) != 0) d.at(e + k) += delta;
  int32_t t = d.at(e + 5);
  int32_t dims = d.at(e + 6);
  if (t <= e || t + 3 > d.fill || dims < 0 || dims > tWorkState::kMaxDims || e + 7 + dims > d.fill) {
    setmsg(kErrGrammar);
    d.fill = e - 1;
    return 0;
  }
  // Outside a file's block, a variable cannot be based on an entry that is
  // already based on another.
  int32_t base = d.at(e + 4);
  if (!ds().filesym && base >= 11 && d.holds(base + 4) && base + 4 < d.fill && d.at(base + 4) != 0) {
    setmsg(154);
    d.fill = e - 1;
    return 0;
  }
  int64_t count = valuewords(e);
  for (int32_t k = 0; k < dims; ++k) {
    int32_t dim = d.at(e + 7 + k);
    int64_t extent = dim < 0 ? -int64_t(dim) : dim > 0 && d.holds(dim + 1) ? d.at(dim + 1) : 0;
    count *= extent;
    if (count > workstate().dataarea.words) break;
  }
  if (boundbank(ds().filesym)) {
    // A variable of a bank that is not open here is the bank's own: its
    // values stay there, found by name when it is first used.
    // Its selection [file, name code, 0] follows the entry, so that a
    // segment keeps it with the entry.
    if (count > (1 << 28) || int64_t(d.fill) + 3 > d.top) {
      setmsg(count > (1 << 28) ? 565 : 569);
      d.fill = e - 1;
      return 0;
    }
    int32_t sel = d.fill;
    d.at(sel) = ds().filesym;
    d.at(sel + 1) = d.at(e - 1);
    d.at(sel + 2) = 0;
    d.fill += 3;
    d.at(e + 1) = int32_t(count);
    d.at(e + 3) = 0;
    d.at(e + 4) = sel;
    chainappend(e, cls);
    return e;
  }
  if (recordfile(ds().filesym)) {
    if (!recordplace(e, count, ds().filesym)) {
      d.fill = e - 1;
      return 0;
    }
    chainappend(e, cls);
    return e;
  }
  int32_t at = reserve(int32_t(std::min<int64_t>(count, workstate().dataarea.words + 1)), 571);
  if (!at) {
    d.fill = e - 1;
    return 0;
  }
  d.at(e + 1) = int32_t(count);
  d.at(e + 3) = at;
  // Initial values are numbers; a text keeps its cleared bytes.
  if (int32_t given = inputstate().parse.initat; given && d.at(t) <= 0)
    datainit(at, int32_t(count), given, d.at(t) == -1);
  if (msg()) return 0;
  chainappend(e, cls);
  // A procedure remembers the first of its own entries.
  int32_t proc = workstate().curproc;
  if (cls == kClsVariable2 && proc > 0 && d.holds(proc + 9) && d.at(proc + 9) == 0) d.at(proc + 9) = e;
  return e;
}

void set(int32_t link) {
  int32_t e = moverecord(link);
  if (!e) return;
  tArea& d = dictarea();
  float size = std::bit_cast<float>(d.at(e + 1));
  if (!(size >= 1 && size <= kMaxSetSize) || size != std::floor(size) || e + 9 > d.fill) {
    setmsg(kErrSetSize);
    d.fill = e - 1;
    return;
  }
  int32_t n = int32_t(size);
  if (int64_t(d.fill) + n + 1 > d.top) {
    setmsg(566);
    d.fill = e - 1;
    return;
  }
  int32_t list = d.fill;
  d.at(list) = n;
  for (int32_t i = 1; i <= n; ++i) d.at(list + i) = i;
  d.fill += n + 1;
  d.at(e + 1) = n;
  d.at(e + 3) = list;
  chainappend(e, kClsSet);
  // A set declared for a file is exported to its bank; one of a bank that
  // is not open here is the bank's own dimension, declared only.
  if (!msg() && ds().filesym && !boundbank(ds().filesym)) defexport(e, ds().filesym);
}

// The definition record of e in the file's bank gets v's name code in its
// word k + 2; 153 when no record of e's, or not a variable's, is found.
void rewritepart(int32_t e, int32_t k, int32_t v, int32_t file) {
  tArea& d = dictarea();
  int32_t unit = d.holds(file + 10) ? d.at(file + 10) : 0;
  tRecStream* strm = unit > 0 && unit < 8 ? unitstream(unit) : nullptr;
  if (!strm) {
    setmsg(153);
    return;
  }
  tWordIO io = streamwordio(strm);
  uint32_t h[kBankHeaderWords];
  uint32_t key = namepad(uint32_t(d.at(e - 1))), pos = 0, n = 0;
  if (io.read(io.ctx, 0, h, kBankHeaderWords) || !h[5] || btreelookup(&io, &key, kBankKeyName, h[5], &pos) != kBankOk ||
      !pos || io.read(io.ctx, pos, &n, 1) || n < 10 || n > 4096) {
    setmsg(153);
    return;
  }
  std::vector<int32_t> rec(n);
  if (io.read(io.ctx, pos, reinterpret_cast<uint32_t*>(rec.data()), n)) {
    setmsg(153);
    return;
  }
  // A variable's record: its dimension count + 1 at word 4, its name code
  // at n - 2; the word set must lie before the name.
  int32_t dims = rec[4] - 1;
  if (dims < 0 || dims > tWorkState::kMaxDims || rec[n - 2] != d.at(e - 1) || k + 2 >= int32_t(n) - 2) {
    setmsg(153);
    return;
  }
  rec[size_t(k + 2)] = d.at(v - 1);
  if (io.write(io.ctx, pos, reinterpret_cast<const uint32_t*>(rec.data()), n)) setmsg(716);
}

// A number-8 declaration: word k of entry e's part variables becomes v.
void partvariable(int32_t base) {
  int32_t k = codeword(base), e = -codeword(base + 1), v = codeword(base + 2);
  if (e <= 0 || !dictarea().holds(e + 7)) {
    setmsg(151);
    return;
  }
  if (v <= 0 || !dictarea().holds(v)) {
    setmsg(152);
    return;
  }
  // Only the entry's part-variable words (e + 4 to e + 7) may be set.
  if (k < 1 || k > 4) {
    setmsg(151);
    return;
  }
  dictarea().at(e + k + 3) = v;
  if (ds().filesym) rewritepart(e, k, v, ds().filesym);
}

// A whole number the grammar left as a real; -1 when it is not one from 0
// to the limit.
int32_t wholenumber(int32_t word, int32_t limit) {
  float v = std::bit_cast<float>(word);
  if (!(v >= 0 && v <= float(limit)) || v != std::floor(v)) return -1;
  return int32_t(v);
}

// A file definition: the record's words e+1 to e+13 (e+4 its kind), and
// e+2 pointing at its file name, a counted text behind them. A file of
// records gives its record length, key length and block size as a count
// and reals from e+7; it gets its record buffer in the data area (e+7),
// the bytes declared variables take of it counted in e+8. A keyed file's
// key defaults to all of the record but its value word, its block to 16
// words (a block below 2 is refused when a value is written).
void filedefinition(int32_t link) {
  int32_t e = moverecord(link);
  if (!e) return;
  tArea& d = dictarea();
  int32_t name = d.at(e + 2);
  int32_t len = name > e + 13 && name < d.fill ? d.at(name) : 0;
  if (e + 14 > d.fill || len < 1 || len > 255 || name + 1 + (len + 3) / 4 > d.fill) {
    setmsg(kErrGrammar);
    d.fill = e - 1;
    return;
  }
  int32_t kind = d.at(e + 4), given = d.at(e + 7);
  const int32_t limits[3] = {kRecordMaxBytes, kBankMaxText, 4000};
  int32_t sizes[3] = {0, 0, 0};
  for (int32_t k = 0; k < 3; ++k) {
    if (k >= given) continue;
    sizes[k] = k < 3 ? wholenumber(d.at(e + 8 + k), limits[k]) : -1;
    if (sizes[k] < 0 || given > 3) {
      setmsg(kMsgRecordNumber);
      d.fill = e - 1;
      return;
    }
  }
  for (int32_t k = 7; k <= 10; ++k) d.at(e + k) = 0;
  int32_t length = sizes[0], key = sizes[1], block = sizes[2];
  d.at(e + 3) = key;
  d.at(e + 5) = length;
  d.at(e + 6) = block;
  if (kind == kFileDirect || kind == kFileKeyed) {
    if (kind == kFileKeyed) {
      if (key == 0) d.at(e + 3) = key = length - 4;
      if (block == 0) d.at(e + 6) = 16;
    }
    // A record holds at least one word; a keyed one its key and a value.
    if (length < 4 || (kind == kFileKeyed && (key < 1 || key > length - 4))) {
      setmsg(kMsgRecordFit);
      d.fill = e - 1;
      return;
    }
    int32_t at = reserve((length + 3) / 4, 571);
    if (!at) {
      d.fill = e - 1;
      return;
    }
    d.at(e + 7) = at;
    d.at(e + 8) = 0;
  }
  chainappend(e, kClsFile);
}

// A procedure whose body is its END alone, without parameters or variables.
bool declaredahead(int32_t e) {
  tArea& d = dictarea();
  if (!d.holds(e, 10) || d.at(e + 2) != 0 || d.at(e + 4) != 0 || d.at(e + 9) != 0) return false;
  int32_t body = d.at(e + 7);
  return codearea().holds(body) && codearea().at(body) == kJobEnd;
}

// A set's or a variable's line may carry its description, a quoted text (a
// comma may stand before it; the program writer puts it before the values).
// The last such text is blanked out of the line for the grammar, which reads
// the rest; the bytes it covered go to *hidden at *from, to be put back.
// False when the text is too long to keep.
bool cutdescription(std::string& text, std::string* hidden, int32_t* from) {
  tSessionState& s = sessionstate();
  int32_t end = std::min(s.lineend, int32_t(kLineBufSize) - 1);
  int32_t open = -1, close = -1;
  for (int32_t i = std::max(s.scanpos, 0); i <= end; ++i) {
    char c = s.linebuf[i];
    if (c != '"' && c != '\'') continue;
    // The closing quote, stepping over escaped ones as the lexer does.
    int32_t j = i + 1;
    for (; j <= end && s.linebuf[j] != c; ++j)
      if (s.linebuf[j] == '\\' && j < end && std::strchr("'\"\\", s.linebuf[j + 1])) ++j;
    if (j > end) return true;  // an open quote is the grammar's to report
    open = i;
    close = i = j;
  }
  if (open < 0) return true;
  int32_t keep = s.scanpos;
  s.scanpos = open;
  // An empty text ("") is no description.
  if (close > open + 1) text = scantext();
  s.scanpos = keep;
  if (text.size() > 255) {
    setmsg(560);
    return false;
  }
  int32_t first = open - 1;
  while (first >= s.scanpos && (s.linebuf[first] == ' ' || s.linebuf[first] == '\t')) --first;
  if (!(first >= s.scanpos && s.linebuf[first] == ',')) first = open;
  *from = first;
  hidden->assign(s.linebuf + first, size_t(close - first + 1));
  std::memset(s.linebuf + first, ' ', hidden->size());
  return true;
}

// The description behind the record whose link word is at code index link:
// a counted text at the code fill, entry word 2 pointing at it (the record's
// move to the dictionary carries the pointer along).
void putdescription(int32_t link, const std::string& text) {
  if (text.empty()) return;
  int32_t at = codearea().fill, n = int32_t(text.size());
  if (!parseput(at, n)) return;
  for (int32_t k = 0; k < n; k += 4) {
    uint8_t w[4] = {};
    std::memcpy(w, text.data() + k, size_t(std::min(4, n - k)));
    if (!parseput(at + 1 + k / 4, int32_t(getu32(w)))) return;
  }
  parseput(link + 2, at);
}

// One declaration line, after its name.
void declaration(uint32_t name) {
  tDefState& s = ds();
  int32_t number = s.number;
  tParseState& p = inputstate().parse;
  if (exprstate().resumestate != kResumeGrammar) {
    p.initat = 0;
    // A procedure declared ahead with an empty body ("procedure NAME" and
    // "end"), so that procedures defined before it can call it, gets its
    // body now.
    if (int32_t e = number == 5 ? findsymbol(name, kClsProcedure) : 0; e && declaredahead(e)) {
      newsymbol(e, 0);
      return;
    }
    for (int32_t c = 0; c <= 10; ++c)
      if (findsymbol(name, c)) {
        setmsg(150);
        return;
      }
    if (number != 8) {
      if (!parseput(codearea().fill, int32_t(name)) || !parseput(codearea().fill, 0)) return;
    }
    // A table's record begins with a cleared word, which its grammar reads
    // as the job word of no statement.
    if (number == 11 && !parseput(codearea().fill, 0)) return;
  }
  int32_t link = number != 8 ? s.blockfill + 1 : 0;
  int32_t base = number != 8 ? link + 1 : s.blockfill;
  std::string description, hidden;
  int32_t hiddenat = 0;
  bool described = (number == 1 || number == 2 || number == 7) && exprstate().resumestate != kResumeGrammar;
  if (described && !cutdescription(description, &hidden, &hiddenat)) return;
  if (s.grammar) {
    int32_t keep = p.initat;
    if (exprstate().resumestate != kResumeGrammar) p.initat = 0;
    parsestmt(s.grammar, base);
    if (p.initat == 0) p.initat = keep;
  }
  if (!hidden.empty()) std::memcpy(sessionstate().linebuf + hiddenat, hidden.data(), hidden.size());
  if (exprstate().resumestate == kResumeGrammar || msg()) return;
  if (described) putdescription(link, description);
  if (msg()) return;
  switch (number) {
    case 8:
      partvariable(base);
      break;
    case 1:
      set(link);
      break;
    case 2: {
      int32_t e = variable(link, kClsVariable);
      if (e && s.filesym && !s.firstvar && !boundbank(s.filesym) && !recordfile(s.filesym)) s.firstvar = e;
      break;
    }
    case 7:
      variable(link, kClsVariable2);
      break;
    case 3:
    case 5:
    case 11: {
      int32_t e = dictappend(name, number == 11 ? 3 : number, 9);
      if (!e) break;
      if (number == 11) {
        // A table keeps its record in the code area, where its word 1
        // points: the next declaration goes on behind it.
        dictarea().at(e + 1) = base;
        dictarea().at(e + 7) = s.blockfill;
        s.blockfill = codearea().fill;
      } else {
        newsymbol(e, 0);
      }
      break;
    }
    case 4: {
      int32_t e = newentry(link);
      if (e) chainappend(e, 4);
      break;
    }
    case 6:
      filedefinition(link);
      break;
    default: {
      int32_t e = moverecord(link);
      if (e) chainappend(e, number);
      break;
    }
  }
}

void finish() { codearea().fill = ds().blockfill; }

constexpr uint32_t kIntegerWord = namecodeconst("integer");
constexpr uint32_t kRealWord = namecodeconst("real");

// One parameter: NAME [(sets)] [integer | real], declared as the
// procedure's next own variable, as a declaration line would.
void parameter() {
  gettoken();
  if (toktype() != kName) {
    setmsg(149);
    return;
  }
  uint32_t name = tokvalue();
  for (int32_t c = 0; c <= 10; ++c)
    if (findsymbol(name, c)) {
      setmsg(150);
      return;
    }
  int32_t start = codearea().fill;
  int32_t link = start + 1;
  // The name, the link word and the entry's words up to its dimensions.
  for (int32_t k = 0; k < 7; ++k)
    if (!parseput(codearea().fill, k == 0 ? int32_t(name) : 0)) return;
  codearea().fill = link + 6;
  compilelist(1, 0);  // the sets it runs over: count word at e+6, then the sets
  if (msg()) {
    codearea().fill = start;
    return;
  }
  int32_t kind = 0;
  int32_t save = scanpos();
  gettoken();
  if (toktype() == kName && (tokvalue() == kIntegerWord || tokvalue() == kRealWord))
    kind = tokvalue() == kIntegerWord ? -1 : 0;
  else
    scanpos() = save;
  int32_t type = codearea().fill;
  if (!parseput(type, kind) || !parseput(type + 1, 8) || !parseput(type + 2, 0)) {
    codearea().fill = start;
    return;
  }
  codearea().at(link + 5) = type;
  inputstate().parse.initat = 0;
  variable(link, kClsVariable2);
  codearea().fill = start;
}

// The parameter list behind a procedure's name: "(A, M (s, t), N integer)".
// The parameters are the procedure's first own variables, in order, so a
// call copies its arguments into them.
void parameters() {
  int32_t save = scanpos();
  gettoken();
  if (!issym(cLParen)) {
    scanpos() = save;
    return;
  }
  int32_t keepcomma = sessionstate().commamode;
  sessionstate().commamode = 0;
  for (;;) {
    parameter();
    if (msg()) break;
    gettoken();
    if (issym(cRParen)) break;
    if (!issym(cComma)) {
      setmsg(146);
      break;
    }
  }
  sessionstate().commamode = keepcomma;
}

}  // namespace

bool newsymbol(int32_t e, int32_t kind) {
  if (!dictarea().holds(e, 10) || e + 9 >= dictarea().top) {
    setmsg(568);
    return false;
  }
  tArea& d = dictarea();
  for (int32_t k = 1; k <= 9; ++k) d.at(e + k) = 0;
  d.at(e + 2) = kind == 1 ? -3 : kind == 2 ? -2 : kind == 3 ? -1 : 0;
  d.at(e + 7) = workstate().emitbase;
  if (d.fill < e + 10) d.fill = e + 10;
  workstate().curproc = e;
  return true;
}

void datainit(int32_t at, int32_t n, int32_t given, bool integer) {
  tWorkState& w = workstate();
  int32_t g = codeword(given);
  if (g < 0 || !codearea().holds(given + 1, g) || given + g >= codearea().fill + 1) {
    setmsg(kErrGrammar);
    return;
  }
  if (at <= 0 || !w.dataarea.holds(at, n)) {
    at = reserve(n, 564);
    if (!at) return;
  }
  auto value = [&](int32_t k) { return double(std::bit_cast<float>(codearea().at(given + 1 + k))); };
  auto store = [&](int32_t i, double v) {
    w.dataarea.at(at + i) = integer ? int32_t(std::lround(v)) : int32_t(std::bit_cast<uint32_t>(float(v)));
  };
  if (g == 1) {
    for (int32_t i = 0; i < n; ++i) store(i, value(0));
  } else if (g == 2 && n > 2) {
    double first = value(0), step = (value(1) - first) / (n - 1);
    for (int32_t i = 0; i < n; ++i) store(i, first + step * i);
  } else {
    for (int32_t i = 0; i < n && i < g; ++i) store(i, value(i));
  }
}

int32_t vardescnew(int32_t owner, tDescSpec spec) {
  tArea& d = dictarea();
  if (spec.kind < 0 || spec.kind > 3 || spec.length < 0 || spec.repeat < 0) {
    setmsg(kErrGrammar);
    return 0;
  }
  if (owner > 0) {
    if (!d.holds(owner + 7) || owner + 7 >= d.fill) {
      setmsg(kErrGrammar);
      return 0;
    }
    int32_t known = d.at(owner + 4 + spec.kind);
    if (known > 0 && d.holds(known + 7) && (d.at(known + 6) == 1 || d.at(known + 6) == 2)) return known;
  }
  bool text = spec.kind >= 1 && spec.length > 0;
  int32_t levels = spec.kind == 2 && spec.repeat >= 2 ? 2 : 1;
  int64_t count = owner > 0 ? d.at(owner + 1) : -int64_t(owner);
  int64_t perval = text ? (spec.length - 1) / 4 + 1 : 1;
  int64_t values = count * perval * (levels == 2 ? spec.repeat : 1);
  if (count < 0 || values > workstate().dataarea.words) {
    setmsg(565);
    return 0;
  }
  int32_t size = text ? 13 : levels == 2 ? 10 : 9;
  if (int64_t(d.fill) + size > d.top) {
    setmsg(566);
    return 0;
  }
  int32_t at = reserve(int32_t(values), 565);
  if (!at && values > 0) return 0;
  int32_t r = d.fill + 1;
  std::memset(d.word(d.fill), 0, size_t(size) * 4);
  d.fill += size;
  d.at(r - 1) = size;
  d.at(r) = spec.kind;
  d.at(r + 1) = int32_t(values);
  d.at(r + 3) = at;
  d.at(r + 6) = levels;
  if (levels == 1) {
    d.at(r + 7) = owner > 0 ? owner : -int32_t(count);
  } else {
    d.at(r + 7) = -spec.repeat;
    d.at(r + 8) = owner > 0 ? owner : 0;
  }
  if (text) {
    int32_t t = r + 9;
    d.at(r + 5) = t;
    d.at(t) = spec.length;
    d.at(t + 1) = spec.length;
    d.at(t + 2) = spec.kind == 3 ? 1 : 0;
  }
  if (owner > 0) d.at(owner + 4 + spec.kind) = r;
  return r;
}

int32_t newentry(int32_t link) {
  tArea& d = dictarea();
  if (!codearea().holds(link - 1, 8) || link + 6 >= codearea().fill + 1) {
    setmsg(kErrGrammar);
    return 0;
  }
  int32_t name = codeword(link - 1);
  int32_t parts[2] = {codeword(link + 1), codeword(link + 2)};
  int32_t count = codeword(link + 4);
  int32_t inits[2] = {codeword(link + 5), codeword(link + 6)};
  for (int32_t& p : parts) {
    if (p > 0 && !(d.holds(p - 1, 9) && p + 7 < d.fill && (d.at(p + 6) == 1 || d.at(p + 6) == 2))) {
      setmsg(kErrGrammar);
      return 0;
    }
    if (p < 0 && count >= 0) {
      setmsg(kErrGrammar);
      return 0;
    }
  }
  if (int64_t(d.fill) + 4 > d.top) {
    setmsg(567);
    return 0;
  }
  // The entry goes first, so a failing part takes the dictionary back to it.
  int32_t start = d.fill;
  int32_t e = start + 1;
  d.at(start) = name;
  d.at(e) = 0;
  d.at(e + 1) = 0;
  d.at(e + 2) = 0;
  d.fill += 4;
  int32_t datafill = workstate().dataarea.fill;
  for (int32_t k = 0; k < 2; ++k) {
    int32_t r = parts[k];
    if (r < 0) r = vardescnew(count, tDescSpec{});
    if (msg()) break;
    d.at(e + 1 + k) = r;
    if (r > 0 && inits[k] > 0) {
      // Texts keep their bytes; only number parts take initial values.
      int32_t t = d.at(r + 5);
      if (t > 0) {
        setmsg(kErrGrammar);
        break;
      }
      datainit(d.at(r + 3), d.at(r + 1), inits[k], false);
      if (msg()) break;
    }
  }
  if (msg()) {
    d.fill = start;
    workstate().dataarea.fill = datafill;
    return 0;
  }
  return e;
}

namespace {

int32_t fail(int32_t m) {
  setmsg(m);
  return m;
}

// Entry e's label: its byte length, then its text words; one word 0 when
// entry word 2 names none.
void pushlabel(std::vector<int32_t>& rec, int32_t e) {
  tArea& d = dictarea();
  int32_t label = d.at(e + 2);
  int32_t bytes = label > 0 && d.holds(label) ? d.at(label) : 0;
  if (bytes > 0 && bytes <= 255 && d.holds(label + 1, (bytes + 3) / 4)) {
    for (int32_t k = 0; k <= (bytes + 3) / 4; ++k) rec.push_back(d.at(label + k));
  } else {
    rec.push_back(0);
  }
}

// Ends the record with e's name code and the next catalogue number, appends
// it to the file's bank, indexes it and counts it.
int32_t putrecord(std::vector<int32_t>& rec, int32_t e, int32_t file) {
  tArea& d = dictarea();
  int32_t name = d.at(e - 1);
  int32_t catno = d.at(file + 8) + 1;
  rec.push_back(name);
  rec.push_back(catno);
  rec[0] = int32_t(rec.size());
  int32_t unit = d.at(file + 10);
  tRecStream* s = unit > 0 ? unitstream(unit) : nullptr;
  int32_t pos = 0;
  if (!s || unitappendwords(unit, rec.data(), rec[0], &pos) != 0) return fail(716);
  tWordIO io = streamwordio(s);
  uint32_t key = namepad(uint32_t(name));
  if (uint32_t m = btreeinsertsave(&io, &key, kBankKeyName, uint32_t(pos), 5)) return fail(int32_t(m));
  key = uint32_t(catno);
  if (uint32_t m = btreeinsertsave(&io, &key, kBankKeyInt, uint32_t(pos), 3)) return fail(int32_t(m));
  uint32_t count = uint32_t(catno);
  if (io.write(io.ctx, 4, &count, 1) != 0) return fail(716);
  d.at(file + 8) = catno;
  return 0;
}

bool entryok(int32_t e, int32_t file) {
  tArea& d = dictarea();
  return e > 0 && d.holds(e - 1, 8) && file > 0 && d.holds(file, 11);
}

}  // namespace

int32_t defwrite(int32_t e, int32_t file) {
  tArea& d = dictarea();
  if (!entryok(e, file)) return fail(kErrGrammar);
  int32_t dims = d.at(e + 6);
  if (dims < 0 || dims > tWorkState::kMaxDims || !d.holds(e + 7, dims)) return fail(kErrGrammar);
  int32_t t = d.at(e + 5);
  bool typed = t > 0 && d.holds(t, 3);
  int32_t kind = typed ? d.at(t) : 0;
  std::vector<int32_t> rec{0, d.at(e + 1), kind, d.at(e + 3), dims + 1, kind > 0 ? (kind - 1) / 4 + 1 : 1};
  for (int32_t k = 0; k < dims; ++k) {
    int32_t dim = d.at(e + 7 + k);
    rec.push_back(dim < 0 ? -dim : dictword(dim + 1));
  }
  pushlabel(rec, e);
  rec.push_back(typed ? d.at(t + 1) : 8);
  int32_t format = typed ? d.at(t + 2) : 0;
  rec.push_back(kind == -1 && format >= 11 ? 0 : format);
  for (int32_t k = 0; k < dims; ++k) {
    int32_t dim = d.at(e + 7 + k);
    rec.push_back(dim < 0 ? dim : dictword(dim - 1));
  }
  return putrecord(rec, e, file);
}

int32_t defexport(int32_t e, int32_t file) {
  if (!entryok(e, file)) return fail(kErrGrammar);
  std::vector<int32_t> rec{0, dictarea().at(e + 1)};
  pushlabel(rec, e);
  return putrecord(rec, e, file);
}

int32_t defimport(int32_t first, int32_t file) {
  tArea& d = dictarea();
  if (file <= 0 || !d.holds(file, 11)) return fail(kErrGrammar);
  int32_t unit = d.at(file + 10);
  bool bank = unit > 0 && unit < 8 && unitstream(unit);
  int32_t next = 2;  // without a bank: positions within the file's extent
  int32_t guard = d.words;
  for (int32_t e = first; e > 0 && guard > 0;) {
    // Consecutive variables sharing a data index share one block.
    std::vector<int32_t> group;
    int64_t words = 0;
    int32_t data = d.holds(e + 3) ? d.at(e + 3) : 0;
    for (int32_t x = e; x > 0 && d.holds(x - 1, 8) && d.at(x + 3) == data && guard > 0; x = d.at(x), --guard) {
      group.push_back(x);
      words += std::max(d.at(x + 1), 0);
    }
    if (group.empty()) return fail(kErrGrammar);
    int32_t base;
    if (bank) {
      base = words > 0 && words < (1 << 28) ? unitextend(unit, int32_t(words), 0) : 0;
      if (base <= 0 || base + words > (1 << 28)) return fail(771);
    } else {
      base = next;
      if (next + words > INT32_MAX) return fail(771);
      next += int32_t(words);
    }
    int32_t pos = base;
    for (int32_t x : group) {
      if (d.top - 3 < d.fill) return fail(569);
      d.top -= 3;
      d.at(d.top + 1) = file;
      d.at(d.top + 2) = d.at(x - 1);
      d.at(d.top + 3) = 0;
      int32_t held = d.at(x + 3), words = std::max(d.at(x + 1), 0);
      d.at(x + 3) = pos;
      if (bank) {
        // Values already given (initial values) go with the variable.
        tArea& data = workstate().dataarea;
        if (held > 0 && words > 0 && data.holds(held, words) &&
            unitwritewords(unit, data.word(held), words, pos) != 0)
          return fail(716);
        if (defwrite(x, file)) return msg();
        d.at(x + 3) = int32_t((uint32_t(unit) << 28) + uint32_t(pos));
      }
      pos += std::max(d.at(x + 1), 0);
    }
    e = d.at(group.back());
  }
  return 0;
}

void defstmt(int32_t number, int32_t grammar) {
  tDefState& s = ds();
  tWorkState& w = workstate();
  s = tDefState{};
  if (number == 0) {
    if (!w.curproc) {
      setmsg(148);
      return;
    }
    number = 7;
    dictarea().at(w.curproc + 9) = 0;
  } else if (number == 7 && !w.curproc) {
    setmsg(148);
    return;
  } else if (number != 7 && w.curproc) {
    setmsg(147);
    return;
  }
  s.number = number;
  s.grammar = grammar;
  s.blockfill = codearea().fill;
  if (number == 3 || number == 5 || number == 9) {
    gettoken();
    if (toktype() != kName) {
      setmsg(149);
      return;
    }
    declaration(tokvalue());
    if (exprstate().resumestate == kResumeGrammar) {
      s.active = 1;
      return;
    }
    if (number == 5 && !msg()) parameters();
    finish();
    if (number == 5 && !msg()) equationheader();
    return;
  }
  if (number == 1 || number == 2) {
    // "variables FILE": the block declares the file's definitions.
    gettoken();
    if (!atend()) {
      int32_t file = toktype() == kName ? findsymbol(tokvalue(), kClsFile) : 0;
      if (!file || !dictarea().holds(file, 11)) {
        setmsg(file ? kErrGrammar : 265);
        return;
      }
      gettoken();
      if (!atend()) {
        setmsg(293);
        return;
      }
      s.filesym = file;
    }
  }
  s.active = 1;
  exprstate().resumestate = kResumeDeclare;
}

void defcontinue() {
  tDefState& s = ds();
  if (!s.active) return;
  if (exprstate().resumestate == kResumeGrammar) {
    declaration(uint32_t(codeword(s.blockfill)));
  } else {
    exprstate().resumestate = 0;
    codearea().fill = s.blockfill;
    gettoken();
    if (atend()) {
      exprstate().resumestate = kResumeDeclare;  // an empty line: the block goes on
      return;
    }
    if (toktype() != kName) {
      setmsg(149);
      exprstate().resumestate = kResumeDeclare;
      return;
    }
    uint32_t name = tokvalue();
    if (name == kEndWord) {
      s.active = 0;
      finish();
      // The file's variables get their places in its bank.
      if (s.number == 2 && s.filesym && s.firstvar) {
        int32_t first = s.firstvar;
        s.firstvar = 0;
        defimport(first, s.filesym);
      }
      return;
    }
    declaration(name);
  }
  if (exprstate().resumestate == kResumeGrammar) return;
  finish();
  if (s.number == 3 || s.number == 5 || s.number == 9) {
    s.active = 0;
    return;
  }
  exprstate().resumestate = kResumeDeclare;
}

}  // namespace vendrika
