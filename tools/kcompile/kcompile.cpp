/*
 * Runs the statement compiler on single lines, over a small fixture of sets and variables, and
 * returns what came out as text. The constructor builds the work areas, makes them current, takes
 * a language description and then declares the fixture in the dictionary; if the areas or the
 * description cannot be had, ready() stays false and error() says why. recognise and compile point
 * the global state at the object, run one line, and list its message or its result. kcompilemain
 * drives this from the command line.
 */
#include "tools/kcompile/kcompile.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "compiler/compstate.h"
#include "compiler/dump.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "compiler/modarea.h"
#include "compiler/parsestmt.h"
#include "compiler/recognise.h"
#include "compiler/stmt.h"
#include "compiler/tests/langfixture.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"

namespace vendrika {

struct KCompile::Impl {
  tWorkState work;
  tModuleState mods;
  tCompState comp;
  tSessionState sess;
  tExprState expr;  // the grammar parser's resume state
  uint8_t* demo = nullptr;
  bool ok = false;
  std::string why;
  std::string fixture;
  int32_t reported = 0;

  // The compiler finds its state through global pointers. recognise, compile and the destructor
  // set them again, since another KCompile may have redirected or cleared them meanwhile.
  void makecurrent() {
    curwork = &work;
    curmodules = &mods;
    curcomp = &comp;
    cursession = &sess;
    curexpr = &expr;
  }
  int32_t take(int32_t n) {
    int32_t at = work.dictionary.fill;
    work.dictionary.fill += n;
    return at;
  }
  // Appends a set whose element list is the count followed by 1 to n; word e + 1 holds the count
  // and e + 3 the list's index. Labels go into a text variable over the set, left out of the
  // listing and linked at e + 7.
  int32_t set(const char* name, int32_t n, std::vector<std::string> labels = {}) {
    int32_t e = dictappend(namecodeconst(name), kClsSet, 9);
    int32_t l = take(1 + n);
    tArea& d = work.dictionary;
    d.at(l) = n;
    for (int32_t i = 1; i <= n; ++i) d.at(l + i) = i;
    d.at(e + 1) = n;
    d.at(e + 3) = l;
    std::string line = "set " + std::string(name) + " (" + std::to_string(n) + ")";
    if (!labels.empty()) {
      int32_t lab = var((std::string(name) + "lab").c_str(), 8, {e}, false);
      for (int32_t i = 0; i < n; ++i) {
        // A label takes 8 bytes, two words, so element i starts at word 2 * i. Longer names are
        // cut; north is padded with three zero bytes.
        char cell[8] = {};
        if (size_t(i) < labels.size())
          std::memcpy(cell, labels[size_t(i)].data(), std::min<size_t>(8, labels[size_t(i)].size()));
        std::memcpy(work.dataarea.word(d.at(lab + 3) + 2 * i), cell, 8);
      }
      d.at(e + 7) = lab;
      line += " labels";
      for (auto& s : labels) line += " " + s;
    }
    fixture += line + "\n";
    return e;
  }
  // A kind above 0 is a text of that many bytes, 0 a real, below 0 an integer. The data size is
  // the element's width in words times the dimensions: t, a text of 12, takes (12 - 1) / 4 + 1 = 3
  // words, and m over a and b takes 3 * 4 = 12.
  int32_t var(const char* name, int32_t kind, std::vector<int32_t> dims, bool show = true) {
    tArea& d = work.dictionary;
    int32_t e = dictappend(namecodeconst(name), kClsVariable, 6 + int32_t(dims.size()));
    int32_t t = take(3);
    d.at(t) = kind;
    d.at(t + 1) = kind > 0 ? kind : 8;
    int32_t count = kind > 0 ? (kind - 1) / 4 + 1 : 1;
    // A negative dimension is a plain size, any other the entry of a set.
    for (int32_t w : dims) count *= w < 0 ? -w : d.at(w + 1);
    d.at(e + 1) = count;
    d.at(e + 3) = work.dataarea.fill;
    work.dataarea.fill += count;
    d.at(e + 5) = t;
    d.at(e + 6) = int32_t(dims.size());
    for (size_t i = 0; i < dims.size(); ++i) d.at(e + 7 + int32_t(i)) = dims[i];
    if (show) {
      std::string line = std::string(kind > 0 ? "text" : kind == 0 ? "real" : "integer") + " " + name;
      if (kind > 0) line += "*" + std::to_string(kind);
      if (!dims.empty()) {
        line += " (";
        for (size_t i = 0; i < dims.size(); ++i) {
          char b[16];
          // A symbol's name code sits in the word before its entry.
          codename(b, uint32_t(d.at(dims[i] - 1)));
          line += (i ? ", " : "") + std::string(b);
        }
        line += ")";
      }
      line += "  entry " + std::to_string(e) + ", data " + std::to_string(d.at(e + 3));
      fixture += line + "\n";
    }
    return e;
  }
};

KCompile::KCompile(const std::string& pak) : p_(new Impl) {
  Impl& m = *p_;
  if (!workcreate(m.work, 8192, 8192, 8192) || !modulecreate(m.mods.level[0], kMainAreaBytes, kMainNameWords, kMainActionBytes)) {
    m.why = "no room for the work areas";
    return;
  }
  m.mods.current = 0;
  m.mods.level[0].dictbase = m.work.dictionary.base;
  m.mods.level[0].dictwords = m.work.dictionary.words;
  m.mods.level[0].codebase = m.work.codearea.base;
  m.mods.level[0].codewords = m.work.codearea.words;
  m.makecurrent();
  if (pak.empty()) {
    std::vector<uint8_t> body = testing::buildlang();
    // langbody has to outlive the vector, so the bytes move to a block that m.demo owns. The
    // destructor takes m.demo as the sign to free that block instead of calling langfree.
    m.demo = static_cast<uint8_t*>(getmem(body.size()));
    std::memcpy(m.demo, body.data(), body.size());
    langbody = m.demo;
    langsize = int32_t(body.size());
  } else {
    if (!langload(&m.why, pak.c_str())) return;
    langbody = rtptr<uint8_t>(langdesc.body);
    langsize = int32_t(langdesc.size);
  }
  // Sets come before the variables over them, because var reads a set's size from its entry.
  int32_t a = m.set("a", 3), b = m.set("b", 4);
  int32_t s = m.set("s", 4, {"north", "south", "east", "west"});
  m.var("x", 0, {});
  m.var("y", 0, {});
  m.var("z", 0, {});
  m.var("i", -1, {});
  m.var("j", -1, {});
  m.var("t", 12, {});
  m.var("v", 0, {a});
  m.var("m", 0, {a, b});
  m.var("n", 0, {b, a});
  m.var("w", 0, {s});
  m.ok = true;
}

KCompile::~KCompile() {
  Impl& m = *p_;
  m.makecurrent();
  if (m.demo) {
    freemem(m.demo);
    langbody = nullptr;
    langsize = 0;
  } else if (langbody) {
    langfree();
    langbody = nullptr;
    langsize = 0;
  }
  for (auto& l : m.mods.level) modulefree(l);
  workfree(m.work);
  curwork = nullptr;
  curmodules = nullptr;
  curcomp = nullptr;
  cursession = nullptr;
  curexpr = nullptr;
}

bool KCompile::ready() const { return p_->ok; }
const std::string& KCompile::error() const { return p_->why; }
std::string KCompile::fixture() const { return p_->fixture; }
int32_t KCompile::reported() const { return p_->reported; }

namespace {

std::string codetext(int32_t code) {
  char b[96];
  std::snprintf(b, sizeof b, "code %d: kind %d, x %d, y %d", code, stmtkind(code), stmtx(code), stmty(code));
  return b;
}

std::string message(int32_t n) {
  std::string t = msgtext(n);
  return "message " + std::to_string(n) + (t.empty() ? "" : ": " + t);
}

}  // namespace

std::string KCompile::recognise(const std::string& line) {
  Impl& m = *p_;
  m.makecurrent();
  setline(line);
  // Cleared first, so that a message found afterwards belongs to this line.
  m.work.msgno = 0;
  int32_t code = recognisestatement();
  std::string out = codetext(code) + "; scan at " + std::to_string(m.sess.scanpos) + "\n";
  if (m.work.msgno) {
    out += message(m.work.msgno) + "\n";
    ++m.reported;
  }
  return out;
}

// Lists the code from start to the new fill, then sets the fill back, so the next line's code
// begins at the same place. The dictionary's fill is not set back here, so a symbol that one line
// adds is there for the next.
std::string KCompile::compile(const std::string& line) {
  Impl& m = *p_;
  m.makecurrent();
  setline(line);
  tArea& c = m.work.codearea;
  int32_t start = c.fill, dict = m.work.dictionary.fill;
  m.work.openblock = 0;
  int32_t code = compileline();
  // A statement of a grammar: its words as the command loop parses them
  // behind the job word compileline wrote.
  if (code && !m.work.msgno && stmtkind(code) == 2 && stmty(code) > 0) parsestmt(stmty(code) + 10, start);
  std::string out;
  if (code) out += codetext(code) + "\n";
  if (m.work.msgno) {
    out += message(m.work.msgno) + "\n";
    ++m.reported;
  } else {
    out += dumpcode(start, c.fill);
    int32_t added = m.work.dictionary.fill - dict;
    out += added ? "dictionary: " + std::to_string(added) + " new words\n" : "dictionary: no new entries\n";
  }
  // A typed statement leaves no code behind.
  c.fill = start;
  m.work.msgno = 0;
  return out;
}

// Goes over the arguments twice, because --pak may stand anywhere and the session needs it before
// the first line runs. A later --pak overrides an earlier one.
int kcompilemain(int argc, char** argv, int first, const char* prog, const char* pak) {
  std::string pakname = pak;
  bool wrong = first >= argc;
  for (int i = first; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pak") != 0) continue;
    if (i + 1 >= argc) wrong = true;
    else pakname = argv[++i];
  }
  if (wrong) {
    std::fprintf(stderr, "usage: %s [--pak FILE] [--fixture] (--recognise LINE | --compile LINE)...\n", prog);
    return 2;
  }
  KCompile k(pakname);
  if (!k.ready()) {
    std::fprintf(stderr, "%s: %s\n", prog, k.error().c_str());
    return 1;
  }
  for (int i = first; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--pak" && i + 1 < argc) {
      ++i;
    } else if (opt == "--fixture") {
      std::fputs(k.fixture().c_str(), stdout);
    } else if ((opt == "--recognise" || opt == "--compile") && i + 1 < argc) {
      std::string line = argv[++i];
      std::printf("> %s\n", line.c_str());
      std::fputs((opt == "--compile" ? k.compile(line) : k.recognise(line)).c_str(), stdout);
    } else {
      // Arguments before the wrong one have already been carried out and printed.
      std::fprintf(stderr, "%s: unknown argument %s\n", prog, opt.c_str());
      return 2;
    }
  }
  if (k.reported() > 0) {
    std::fprintf(stderr, "%s: %d line%s gave a message\n", prog, k.reported(), k.reported() == 1 ? "" : "s");
    return 1;
  }
  return 0;
}

}  // namespace vendrika
