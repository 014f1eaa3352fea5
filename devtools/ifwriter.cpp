// The interface body as the interface compiler lays it out: an 11-byte head
// (u8 operation count, i16 operation list, i16 statement list, u8 the
// family operation), the operation list as a keyword table whose ten value
// bytes are [index][1][i16 description][u8 count][i16 text] for the
// program-text shape and [u8 count][i16 text] for the C shape, and the
// statement list: a count byte, then records [i16 next][i16 names][i16
// syntax][u8 phrases][the phrases, each NUL-terminated] with their compiled
// syntax and argument names behind them, every offset from the list's start.
// Every read is checked against the body; a record running past it stops
// the write with kGenBadRecord.
#include "devtools/ifwriter.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "devtools/cgen.h"
#include "devtools/datasetrec.h"
#include "devtools/declwriter.h"
#include "devtools/listing.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

constexpr int32_t kHead = 11;

// The value pointer leads into the interface body, so the body must outlive the list.
struct tOperation {
  std::string name;
  const uint8_t* v = nullptr;  // its ten value bytes
};

// The operations in list order; false when a record runs past the body.
bool operations(const uint8_t* b, int32_t len, std::vector<tOperation>& out) {
  // Offset 0 means there is no list, which succeeds with nothing added.
  const int32_t list = getu16(b + 1);
  if (!list) return true;
  if (list >= len) return false;
  int32_t at = list + 1;
  for (int32_t k = 0; k < b[list]; ++k) {
    if (at >= len) return false;
    // A record is its length byte, the name with its NUL and ten value bytes, so 12 is the least,
    // with an empty name. A four-letter name needs 16. A name without a NUL fills the record and
    // fails the test below.
    const int32_t rl = b[at];
    if (rl < 12 || at + rl > len) return false;
    const size_t n = strnlen(reinterpret_cast<const char*>(b + at + 1), size_t(rl - 1));
    if (int32_t(n) + 2 + 10 > rl) return false;
    out.push_back({std::string(reinterpret_cast<const char*>(b + at + 1), n), b + at + 2 + n});
    at += rl;
  }
  return true;
}

// One statement definition, its parts located and checked.
struct tStatement {
  std::vector<std::string> phrases;
  const uint8_t* pattern = nullptr;  // from the syntax's offset 2 to its descriptors
  int32_t patternlen = 0;
  const uint8_t* desc = nullptr;     // count, then three bytes an argument
  const uint8_t* emission = nullptr; // the blocks and their 0
  int32_t emissionlen = 0;
  const uint8_t* errors = nullptr;
  int32_t errorslen = 0;
  std::vector<std::string> args;     // by number, from 1
};

// Locates the parts of each statement by offset without interpreting them; the writers check the
// bytes inside. Phrases and names are copied, while the other parts point into the body.
bool statements(const uint8_t* b, int32_t len, std::vector<tStatement>& out) {
  const int32_t list = getu16(b + 3);
  if (!list) return true;
  if (list >= len) return false;
  const uint8_t* l = b + list;
  const int32_t room = len - list;
  for (int32_t p = 1, k = 0; k < l[0]; ++k) {
    if (p < 1 || p + 7 > room) return false;
    const uint8_t* r = l + p;
    tStatement s;
    int32_t q = p + 7;
    for (int32_t w = 0; w < r[6]; ++w) {
      const size_t n = strnlen(reinterpret_cast<const char*>(l + q), size_t(room - q));
      if (q + int32_t(n) >= room) return false;
      s.phrases.emplace_back(reinterpret_cast<const char*>(l + q), n);
      q += int32_t(n) + 1;
    }
    const int32_t syn = getu16(r + 4), names = getu16(r + 2);
    // The syntax must start right behind the last phrase, and the argument names must lie behind
    // the syntax and inside the body. This makes names the upper limit for the parts located
    // below.
    if (syn != q || names < syn + 2 || names >= room) return false;
    const int32_t descoff = getu16(l + syn);
    if (descoff < 2 || syn + descoff >= names) return false;
    s.pattern = l + syn + 2;
    s.patternlen = descoff - 2;
    s.desc = l + syn + descoff;
    // Behind the pattern come the descriptors, then the emission and the errors, each led by a
    // 16-bit length. With syn 20, descoff 8 and two arguments, the count is at 28 and the emission
    // length at 28 + 1 + 6 = 35.
    int32_t at = syn + descoff + 1 + 3 * s.desc[0];
    if (at + 2 > names) return false;
    s.emissionlen = getu16(l + at);
    s.emission = l + at + 2;
    at += 2 + s.emissionlen;
    if (at + 2 > names) return false;
    s.errorslen = getu16(l + at);
    s.errors = l + at + 2;
    if (at + 2 + s.errorslen > names) return false;
    // The argument names: a count and records [length][name][NUL][number].
    int32_t n = names + 1;
    // One entry more than the count lets argument numbers index directly. Entry 0 stays empty, as
    // does a number no record names.
    s.args.assign(size_t(l[names]) + 1, std::string());
    for (int32_t a = 0; a < l[names]; ++a) {
      // The least record is length, NUL and number with an empty name; a four-letter name makes it
      // 7 bytes, with the number last.
      if (n >= room || l[n] < 3 || n + l[n] > room) return false;
      const int32_t number = l[n + l[n] - 1];
      if (number < 1 || number > l[names]) return false;
      s.args[size_t(number)] = std::string(reinterpret_cast<const char*>(l + n + 1), strnlen(reinterpret_cast<const char*>(l + n + 1), size_t(l[n] - 2)));
      n += l[n];
    }
    out.push_back(std::move(s));
    const int32_t next = getu16(r);
    // Each record but the last must point forward, so the walk cannot turn back on itself.
    if (k + 1 < l[0] && next <= p) return false;
    p = next;
  }
  return true;
}

std::string upper(std::string s) {
  // toupper is defined for unsigned char values, so bytes from 128 up are cast first to keep them
  // from going negative.
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}

void line(const std::string& text, int32_t level) {
  lstindent(level);
  lstputs(text.c_str());
  lstflush();
}

// An unknown number gives an empty string, which the pattern, item, condition and error writers
// take as a bad record.
std::string argname(const tStatement& s, int32_t n) {
  return n >= 1 && n < int32_t(s.args.size()) ? s.args[size_t(n)] : std::string();
}

// The pattern line: the phrases quoted, then each item behind a break
// point. False for bytes no pattern compiles to.
bool writepattern(const tStatement& s) {
  lst.length = 0;
  lstindent(1);
  for (size_t k = 0; k < s.phrases.size(); ++k) {
    if (k) lstputc(' ');
    const std::string w = upper(s.phrases[k]);
    lstputquoted(w.data(), int32_t(w.size()));
  }
  const uint8_t* p = s.pattern;
  const uint8_t* end = p + s.patternlen;
  while (p < end) {
    lstputc('\t');
    switch (*p) {
      case 0: lstputc('.'); p = end; continue;
      case 1: {
        // The length byte counts itself and the text: a four-letter word has 5 here and takes six
        // bytes with its code.
        if (p + 2 > end || p[1] < 1 || p + 1 + p[1] > end) return false;
        const std::string w = upper(std::string(reinterpret_cast<const char*>(p + 2), size_t(p[1] - 1)));
        lstputquoted(w.data(), int32_t(w.size()));
        p += 1 + p[1];
        continue;
      }
      case 2:
        if (p + 2 > end || argname(s, p[1]).empty()) return false;
        lstputs(argname(s, p[1]).c_str());
        p += 2;
        continue;
      case 3:
        // The asterisk stands for this one sequence of bytes; other values after a 3 are refused,
        // since the text could not express them.
        if (p + 4 > end || p[1] != 7 || p[2] != 100 || p[3] != 0) return false;
        lstputc('*');
        p += 4;
        continue;
      default: {
        static const char* const marks[] = {"|", "[", "]", "]...", ")", ")..."};
        if (*p > 9) return false;
        // Codes 4 to 9 index the marks from 0, so 4 writes a bar and 6 a closing bracket.
        lstputs(marks[*p - 4]);
        ++p;
      }
    }
  }
  lst.level = 2;
  lstflush();
  lst.level = 0;
  return true;
}

const char* const kClassNames[] = {"identifier", "set", "variable", "worksheet", nullptr, "procedure", "file",
                                   nullptr, nullptr, "control", "window", "indirect", nullptr, "screen",
                                   "bitmap", nullptr, nullptr, "dataset"};
const char* const kTypeNames[] = {"void", "string", "integer", "short", "double",
                                  "code", "date", "money", "logical", "handle"};

// An argument's where: form, "" for the default (any value).
bool whereform(const uint8_t* d, std::string* out) {
  // A descriptor is a kind byte and a 16-bit parameter. Kind 1 with parameter 2 gives "nameof
  // integer"; kind 6 with parameter 7, which has no class name, gives "identifier(7)". Kind 5 with
  // parameter 0 leaves the form empty, and the caller then writes no line for the argument.
  const int32_t kind = d[0], param = getu16(d + 1);
  if (kind == 5 && param == 0) return true;
  if (kind == 5 || kind == 1) {
    if (param > 9) return false;
    *out = std::string(kind == 1 ? "nameof " : "") + kTypeNames[param];
    return true;
  }
  if (kind == 6) {
    const bool named = param < int32_t(std::size(kClassNames)) && kClassNames[param];
    *out = named ? kClassNames[param] : "identifier(" + std::to_string(param) + ")";
    return true;
  }
  if (kind == 4) {
    if (!resourcebody(uint32_t(param), kHeadTypes)) return false;
    // The listing line serves as scratch space: the symbol is written at its end, copied out and
    // cut off again, so the line keeps its earlier text.
    const int32_t keep = lst.length;
    lstputsym(uint32_t(param), kHeadTypes);
    *out = std::string(lst.line + keep, size_t(lst.length - keep));
    lst.length = keep;
    return !out->empty();
  }
  return false;
}

// An emission's items in parentheses, nested lists in their own.
bool writeitems(const tStatement& s, const uint8_t* p, const uint8_t* end) {
  lstputc('(');
  bool first = true;
  auto sep = [&] {
    if (!first) lstputs(", ");
    first = false;
  };
  while (p < end) {
    // A nonzero byte is the size of a literal that follows, of 1, 2 or 4 bytes: 1 then 65 gives
    // byte(65). A zero byte starts a coded item whose next byte says what it is.
    const int32_t c = *p;
    if (c > 0) {
      if (p + 1 + c > end) return false;
      sep();
      if (c == 1) {
        lstputs("byte(");
        lstputnum(p[1]);
        lstputc(')');
      } else if (c == 2) {
        lstputnum(geti16(p + 1));
      } else if (c == 4) {
        lstputnum(geti32(p + 1));
        lstputc('L');
      } else {
        return false;
      }
      p += 1 + c;
      continue;
    }
    if (p + 2 > end) return false;
    switch (p[1]) {
      case 1:
        if (p + 3 > end || argname(s, p[2]).empty()) return false;
        sep();
        lstputs(argname(s, p[2]).c_str());
        p += 3;
        continue;
      // After an opening parenthesis the next item takes no comma; after a closing one it does.
      case 2: sep(); lstputc('('); first = true; break;
      case 3: lstputc(')'); first = false; break;
      case 4: sep(); lstputs("jobcode"); break;
      case 5: sep(); lstputs("listcount"); break;
      case 6:
        if (p + 3 > end) return false;
        sep();
        lstputs("family(");
        lstputnum(p[2]);
        lstputc(')');
        p += 3;
        continue;
      default: return false;
    }
    p += 2;
  }
  lstputc(')');
  return true;
}

bool writecondition(const tStatement& s, const uint8_t* p, const uint8_t* end) {
  lstputc('(');
  for (bool first = true; p < end; first = false) {
    if (!first) lstputc(' ');
    // A zero byte is followed by an argument number, and 1 to 5 pick an operator or parenthesis
    // from the string, whose first character just fills index 0. With arguments a and b, the bytes
    // 0 1 2 0 2 give (a & b).
    if (*p == 0) {
      if (p + 2 > end || argname(s, p[1]).empty()) return false;
      lstputs(argname(s, p[1]).c_str());
      p += 2;
      continue;
    }
    if (*p > 5) return false;
    lstputc("?!&|()"[*p]);
    ++p;
  }
  lstputc(')');
  return true;
}

bool writeemissions(const tStatement& s) {
  line("Emissions:", 2);
  const uint8_t* p = s.emission;
  const uint8_t* end = p + s.emissionlen;
  while (p < end && *p) {
    const int32_t type = *p;
    lstindent(3);
    // Types 4 and 5 are a single byte; the others carry a length byte and a body. A type that is
    // not handled leaves ok false and ends the write.
    if (type == 4 || type == 5) {
      lstputs(type == 4 ? "else" : "endif");
      ++p;
    } else {
      if (p + 2 > end || p + 2 + p[1] > end) return false;
      const uint8_t* body = p + 2;
      const uint8_t* bend = body + p[1];
      bool ok = false;
      if (type == 1 || type == 6 || type == 7) {
        lstputs(type == 1 ? "emit " : type == 6 ? "ignore " : "repeat ");
        ok = writeitems(s, body, bend);
      } else if (type == 2 || type == 3) {
        lstputs(type == 2 ? "if " : "elseif ");
        ok = writecondition(s, body, bend);
      }
      if (!ok) return false;
      p = bend;
    }
    lstflush();
  }
  // The closing 0 must be the very last byte of the emission, so an empty emission or bytes behind
  // the 0 are refused.
  if (p >= end || *p != 0 || p + 1 != end) return false;
  // Errors: [argument][a][b][length][text] each.
  p = s.errors;
  end = p + s.errorslen;
  if (p < end) line("Errors:", 2);
  while (p < end) {
    if (p + 4 > end || p + 4 + p[3] > end || argname(s, p[0]).empty()) return false;
    lstindent(3);
    lstputs(argname(s, p[0]).c_str());
    lstputs(" (");
    lstputnum(p[1]);
    lstputc(' ');
    lstputnum(p[2]);
    lstputs(") ");
    lstputquoted(reinterpret_cast<const char*>(p + 4), p[3]);
    lstflush();
    p += 4 + p[3];
  }
  return true;
}

// The name of the operation set whose family operation is op.
std::string opsetname(int32_t op) {
  const uint8_t* t = langtable(LT_CONTROLS);
  const int32_t sets = t ? getu16(t + 4) : 0;
  if (!sets) return "";
  const uint8_t* l = t + sets;
  int32_t count = l[0], at = 1;
  // A zero count byte means the count is the 16-bit value behind it, and the records then start at
  // offset 3.
  if (!count) count = getu16(l + 1), at = 3;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t rl = l[at];
    if (rl < 3) break;
    const size_t n = strnlen(reinterpret_cast<const char*>(l + at + 1), size_t(rl - 1));
    // The last byte of a record is the set's family operation. If no record matches, the empty
    // result makes writeshape report a bad record.
    if (l[at + rl - 1] == op) return std::string(reinterpret_cast<const char*>(l + at + 1), n);
    at += rl;
  }
  return "";
}

}  // namespace

int32_t writeshape(uint32_t handle, std::string* why) {
  auto bad = [&](const std::string& what) {
    if (why) *why = what;
    return int32_t(kGenBadRecord);
  };
  int32_t len = 0;
  const uint8_t* b = resourcebody(handle, kHeadInterfaces, &len);
  if (!b || len < kHead) return bad("its record is missing or short");
  const int32_t level = int32_t(handle >> 14);
  std::vector<tOperation> ops;
  std::vector<tStatement> stmts;
  // Both lists are located before the first line is written, so a broken list leaves no partial
  // output. A fault found later, in a pattern or an emission, can follow lines already listed.
  if (!operations(b, len, ops)) return bad("an operation record runs past its body");
  if (!statements(b, len, stmts)) return bad("a statement definition runs past its body");
  if (getu16(b + 1)) {
    const std::string set = opsetname(b[5]);
    if (set.empty()) return bad("its family operation " + std::to_string(b[5]) + " names no operation set");
    line("DEFINE OPERATIONS " + set, 1);
    for (const tOperation& o : ops) {
      lstindent(2);
      lstputs(upper(o.name).c_str());
      if (const int32_t d = getu16(o.v + 2)) {
        const std::string t = nametext(level, d);
        lstputs("  ");
        lstputquoted(t.data(), int32_t(t.size()));
      }
      lstflush();
    }
    line("END OPERATIONS", 1);
  }
  if (getu16(b + 3)) {
    line("DEFINE STATEMENTS", 1);
    for (const tStatement& s : stmts) {
      if (!writepattern(s)) return bad("a statement pattern holds bytes no pattern compiles to");
      bool any = false;
      for (int32_t a = 1; a <= s.desc[0]; ++a) {
        std::string form;
        // Descriptors start behind the count at three bytes each, so argument 2 is at offset 4.
        // The Where heading waits for the first argument whose form is not the default.
        if (!whereform(s.desc + 1 + 3 * (a - 1), &form)) return bad("an argument's form cannot be written");
        if (form.empty()) continue;
        if (!any) line("Where:", 2);
        any = true;
        line(argname(s, a) + " := " + form, 3);
      }
      if (!writeemissions(s)) return bad("an emission holds bytes no emission compiles to");
      line("End", 2);
    }
    line("END STATEMENTS", 1);
  }
  // Both shapes, each operation that has a form in it.
  for (int32_t shape : {4, 7}) {
    line(shape == 4 ? "DEFINE SHAPE Glimmoral" : "DEFINE SHAPE C", 1);
    for (const tOperation& o : ops) {
      const int32_t count = o.v[shape], text = getu16(o.v + shape + 1);
      if (!count && !text) continue;
      lstindent(2);
      lstputs(upper(o.name).c_str());
      lstputc(' ');
      lstputnum(count);
      if (text) {
        const std::string t = nametext(level, text);
        lstputc(' ');
        lstputquoted(t.data(), int32_t(t.size()));
      }
      lstflush();
    }
    line(shape == 4 ? "END Glimmoral" : "END C", 1);
  }
  return lst.stop;
}

// Finds the text form of a call to one operation: first its own program text, then the first
// statement whose emission merely pushes arguments and calls it. On false, text and count are
// untouched.
bool ifcallform(const uint8_t* body, int32_t len, int32_t modlevel, int32_t member, std::string* text, int32_t* count) {
  std::vector<tOperation> ops;
  if (!body || len < kHead || !operations(body, len, ops)) return false;
  // An interface may list fewer operations than the member its statement
  // calls: then only the statement definition gives the form.
  if (member >= 0 && member < int32_t(ops.size())) {
    const tOperation& o = ops[size_t(member)];
    if (const int32_t t = getu16(o.v + 5)) {
      *text = nametext(modlevel, t);
      *count = o.v[4];
      return true;
    }
  }
  std::vector<tStatement> stmts;
  if (!statements(body, len, stmts)) return false;
  for (const tStatement& s : stmts) {
    // One emit block of distinct arguments and the call, nothing more.
    const uint8_t* p = s.emission;
    // The emission must be one emit block: type, length, body and the closing 0, which makes the
    // body length plus three.
    if (s.emissionlen < 3 || p[0] != 1 || 2 + p[1] + 1 != s.emissionlen || p[2 + p[1]] != 0) continue;
    // slot gives each argument its place in the push order, 0 for not pushed. If arguments 2 and 1
    // are pushed in that order, argument 2 becomes %1_ and argument 1 becomes %2_, wherever they
    // stand in the pattern.
    std::vector<int32_t> slot(s.args.size(), 0);
    int32_t n = 0;
    bool fits = false;
    for (const uint8_t* q = p + 2; q + 3 <= p + 2 + p[1]; q += 3) {
      if (q[0] != 0) break;
      // Items are three bytes each, and the call must be the last. A repeated argument, a tenth
      // one or another kind of item ends the loop with fits still false, and the next statement is
      // tried.
      if (q[1] == 6 && q[2] == member && q + 3 == p + 2 + p[1]) fits = true;
      if (q[1] != 1 || q[2] >= slot.size() || slot[q[2]] || n == 9) break;
      slot[q[2]] = ++n;
    }
    if (!fits) continue;
    // Words are written as they stand; one holding a template escape has
    // no such form.
    auto word = [](const std::string& w) { return w.find_first_of("\\%") == std::string::npos; };
    std::string form;
    bool ok = true;
    for (const std::string& w : s.phrases) {
      ok = ok && word(w);
      form += (form.empty() ? "" : " ") + w;
    }
    // The pattern is followed in its written order, so words and placeholders come out as the
    // statement reads. A 0 ends it.
    for (int32_t i = 0; ok && i < s.patternlen;) {
      const uint8_t* q = s.pattern + i;
      if (q[0] == 0) break;
      if (q[0] == 1 && i + 1 + q[1] <= s.patternlen && q[1] >= 1) {
        const std::string w(reinterpret_cast<const char*>(q + 2), size_t(q[1] - 1));
        ok = word(w);
        form += " " + w;
        i += 1 + q[1];
      } else if (q[0] == 2 && i + 2 <= s.patternlen && q[1] < slot.size() && slot[q[1]]) {
        form += " %" + std::to_string(slot[q[1]]) + "_";
        i += 2;
      } else {
        ok = false;  // groups, choices and arguments the call does not push
      }
    }
    if (!ok) continue;
    *text = form + "\\n";
    *count = n;
    return true;
  }
  return false;
}

}  // namespace vendrika
