// Statements back to text. The records are read as this compiler lays them
// out: an IF is [16, link, branch] and each further part is its condition
// statement and [18, condition start, branch, exit], its branch word holding
// the distance to the next part's condition in its high bits.
#include "devtools/jobwriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "compiler/menutext.h"
#include "devtools/declwriter.h"
#include "devtools/listing.h"
#include "interp/operand.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "textui/menus.h"

namespace vendrika {

tJobWriter jw;

namespace {

constexpr int32_t kIfLink = 524288;

int32_t cw(int32_t i) {
  if (!workstate().codearea.holds(i)) {
    lstfail(kLstNoForm);
    return 0;
  }
  return workstate().codearea.at(i);
}

void stopwith(int32_t message) {
  lstfail(message);
  jw.result = lst.stop;
}

// A statement without a written form: its label stays as the last line.
void label(const char* text) {
  jw.unwritten = cw(jw.pos);
  lstputs(text);
  lstflush();
  stopwith(kLstNoForm);
}

void putcode(uint32_t code) {
  char t[16];
  lstputn(t, codename(t, code));
}

// r >= 1 a dictionary entry; r <= 0 a member: object -r / 65536, offset -r % 65536.
void putref(int32_t r, bool call) {
  if (r >= 1) return lstputname(r);
  const uint32_t m = uint32_t(-int64_t(r));
  lstputqual(m / 65536, int32_t(m % 65536), call);
}

}  // namespace

void writeexprline(int32_t level) {
  lst.scopedepth = 0;
  lst.scopefirst = 0;
  const int32_t job = jw.pos;
  tArea& c = workstate().codearea;
  lst.exprbase = rtptr<uint8_t>(c.base) + 4 * (job + 1);
  const int32_t limit = 4 * (c.fill - job - 1);
  int32_t at = 0;
  while (at >= 0 && at < limit && lst.exprbase[at] != 120 && lst.stop <= 0) at = lstexpand(at, level, 2);
  if (at < 0 || at >= limit) stopwith(kLstNoForm);
  if (lst.stop > 0) {
    jw.result = lst.stop;
    return;
  }
  jw.pos = job + at / 4 + 2;
}

namespace {

void call() {
  const int32_t p = jw.pos;
  const int32_t proc = cw(p + 1);
  int32_t count = cw(p + 2), target = 0, words = 3;
  if (count == -4) {
    target = cw(p + 3);
    count = cw(p + 4);
    words = 5;
  }
  if (lst.mode == 2) {
    putref(proc, false);
    if (target) {
      lstputs(" INTO ");
      putref(target, false);
    }
  } else {
    if (target) {
      putref(target, false);
      lstputs(" = ");
    }
    putref(proc, true);
    lstputc(';');
  }
  if (count != 0) {
    // Arguments are not kept in the record, so the call cannot be written.
    lstputs("PARAMETER=");
    lstputnum(count);
    lstflush();
    stopwith(kLstNoForm);
    return;
  }
  lstflush();
  jw.pos = p + words;
}

// The IF chain: the condition was left on the fragment stack by the
// statement before.
void doif(int32_t level) {
  const bool c = lst.mode != 2;
  lstindent(level);
  lstputs(c ? "if(" : "DO IF ");
  lstputstack();
  if (c) lstputs(") {");
  int32_t head = jw.pos, words = 3;
  for (;;) {
    const int32_t branch = cw(head + 2);
    lst.level = level + 1;
    lstflush();
    lst.level = 0;
    jw.pos = head + words;
    if (!writeblock(level + 1)) return;
    if ((branch >> 19) < 1) break;
    // The next part: its condition statement, then its 18 record.
    const int32_t next = head + (branch >> 19);
    if (jw.pos != next) return stopwith(kLstNoForm);
    if (c) {
      lstindent(level);
      lstputc('}');
      lstflush();
    }
    writejob(0);
    if (jw.result > 0) return;
    if (cw(jw.pos) != 18) return stopwith(kLstNoForm);
    lstindent(level);
    lstputs(c ? "else if(" : "ELSE ");
    const int32_t mark = lst.length;
    lstputstack();
    if (lst.length - mark == 1 && lst.line[mark] == '1') {
      lst.length = mark - (c ? 8 : 5);
      lstputs(c ? "else {" : "ELSE");
    } else if (c) {
      lstputs(") {");
    }
    head = jw.pos;
    words = 4;
  }
  lstindent(level);
  lstputs(c ? "}" : "END DO IF");
  lstflush();
}

void doblock(int32_t level) {
  const int32_t p = jw.pos;
  const int32_t w3 = cw(p + 3);
  lstputs("DO ");
  if (w3 < 2) {
    // A count of passes or a parenthesised name: no written form.
    lstflush();
    return stopwith(kLstNoForm);
  }
  lstputname(w3 == 2 ? cw(p + 4) : w3);
  lstflush();
  jw.pos = p + 7;
  if (!writeblock(level + 1)) return;
  lstindent(level);
  lstputs("END DO");
  lstflush();
}

void onoff(int32_t v, const char* on, const char* off) { lstputs(v ? on : off); }

void optiontext(int32_t* at) {
  const int32_t v = cw((*at)++);
  if (v <= 0) {
    lstputc('=');
    lstputname(cw((*at)++));
    return;
  }
  lstputs(" \"");
  const int32_t words = (v + 3) / 4;
  if (!workstate().codearea.holds(*at, words)) return stopwith(kLstNoForm);
  lstputn(rtptr<char>(workstate().codearea.base) + 4 * *at, v);
  lstputc('"');
  *at += words;
}

void choice() {
  const int32_t p = jw.pos;
  lstputs("ASK");
  const int32_t q = p + 4;
  const int32_t len = cw(q);
  if (len < 0 || !workstate().codearea.holds(q + 1, (len + 3) / 4)) return stopwith(kLstNoForm);
  lstputc('"');
  lstputn(rtptr<char>(workstate().codearea.base) + 4 * (q + 1), len);
  lstputc('"');
  int32_t at = cw(p + 2);
  for (;;) {
    const int32_t link = cw(at), kind = cw(at + 1);
    at += 2;
    if (kind == 1) {
      lstputc(' ');
      putcode(uint32_t(cw(at++)));
    } else if (kind == 2) {
      lstputs(" SET=");
      lstputname(cw(at++));
    } else if (kind == 3) {
      lstputs(" VARIABLE=");
      lstputname(cw(at++));
      const int32_t n = cw(at++);
      if (n > 0) {
        // Separated by commas, so that the names read back one by one.
        lstputc('(');
        for (int32_t i = 0; i < n; ++i) {
          if (i) lstputc(',');
          putcode(uint32_t(cw(at++)));
        }
        lstputc(')');
      }
    }
    lstflush();
    jw.pos = at;
    if (!writeblock(2)) return;
    at = jw.pos;
    if (link < 1) break;
    lstputs("ELSE");
  }
  lstputs("END");
  lstflush();
}

// A counted text at code word i (length word, characters); false when it
// does not lie in the code area.
bool codetext(int32_t i, int32_t* words) {
  const int32_t n = cw(i);
  if (n < 0 || !workstate().codearea.holds(i + 1, (n + 3) / 4)) return false;
  lstputquoted(rtptr<char>(workstate().codearea.base) + 4 * (i + 1), n);
  *words = 1 + (n + 3) / 4;
  return true;
}

// A variable with constant subscripts: [entry, offset, a word per
// dimension (0 fixed, else the stride of a dimension that runs), 0,
// format]. The subscripts are taken back out of the offset; index
// variables (terms before the 0) and strides the compiler would not make
// have no written form, since a bare name would change the statement.
bool subscripts(int32_t e, int32_t* at) {
  tArea& d = workstate().dictionary;
  const int32_t dims = d.at(e + 6);
  int32_t p = *at;
  const int64_t offset = cw(p++);
  if (dims < 0 || dims > 32 || !d.holds(e + 7, dims) || !workstate().codearea.holds(p, dims + 1)) return false;
  // An element of a text is as many words wide as its characters take.
  const int32_t type = d.holds(e + 5) ? d.at(e + 5) : 0;
  const int64_t width = type > 0 && d.holds(type) && d.at(type) > 0 ? (d.at(type) - 1) / 4 + 1 : 1;
  if (offset % width != 0) return false;
  int64_t sizes[32], stride = width, rest = offset / width;
  bool whole = offset == 0;
  for (int32_t i = 0; i < dims; ++i) {
    const int32_t s = d.at(e + 7 + i);
    sizes[i] = s >= 0 ? (d.holds(s + 1) ? d.at(s + 1) : 0) : -int64_t(s);
    if (sizes[i] < 1) return false;
    const int32_t run = cw(p + i);
    if (run != 0 && run != stride) return false;
    if (run == 0) whole = false;
    stride *= sizes[i];
  }
  if (cw(p + dims) != 0 || offset < 0 || offset >= stride) return false;
  lstputname(e);
  if (!whole && dims > 0) {
    lstputc('(');
    for (int32_t i = 0; i < dims; ++i) {
      if (i) lstputc(',');
      const int64_t k = rest % sizes[i];
      rest /= sizes[i];
      if (cw(p + i) != 0) {
        if (k != 0) return false;
        lstputc('*');
      } else {
        lstputnum(k + 1);
      }
    }
    lstputc(')');
  }
  *at = p + dims + 1;
  return true;
}

// DIALOG "FILE": [33, 0, the name as a counted text, 0, 0, 0].
void dialog() {
  const int32_t p = jw.pos;
  int32_t words = 0;
  if (cw(p + 1) != 0) return label("DIALOG");
  lstputs("DIALOG ");
  if (!codetext(p + 2, &words)) return stopwith(kLstNoForm);
  const int32_t tail = p + 2 + words;
  if (cw(tail) != 0 || cw(tail + 1) != 0 || cw(tail + 2) != 0) {
    lstflush();
    return stopwith(kLstNoForm);
  }
  lstflush();
  jw.pos = tail + 3;
}

// A text statement's lines from code word p (a word count, then a count
// byte and the packed lines), each written back as typed from the first
// column, then the closing line.
void menulines(int32_t p) {
  const int32_t words = cw(p);
  if (words < 1 || !workstate().codearea.holds(p + 1, words)) return stopwith(kLstNoForm);
  lstflush();
  const uint8_t* rec = rtptr<uint8_t>(workstate().codearea.base) + 4 * (p + 1);
  const uint8_t* end = rec + 4 * words;
  const int32_t count = *rec++;
  uint8_t out[kUnpackedMax + 1];
  for (int32_t k = 0; k < count; ++k) {
    rec = rec ? unpackline(rec, end, out) : nullptr;
    // A TAB would be read as a break point of the listing line.
    if (!rec || memchr(out + 1, '\t', out[0])) return stopwith(kLstNoForm);
    lst.length = 0;
    lstputn(reinterpret_cast<const char*>(out + 1), out[0]);
    lstflush();
  }
  lst.length = 0;
  lstputs("Endtext");
  lstflush();
  jw.pos = p + 1 + words;
}

// A variable operand of the menu statements, the whole variable: its
// descriptor at *at is [entry, 0, for each dimension over a set the set's
// -entry and the dimension's stride, 0], as a statement that opens no
// dimension of its own gives it. Written as the bare name.
bool menuvariable(int32_t* at) {
  const tArea& d = workstate().dictionary;
  const int32_t e = cw(*at);
  if (e < 10 || !d.holds(e, 7)) return false;
  const int32_t dims = d.at(e + 6);
  if (dims < 0 || dims > 32 || !d.holds(e + 7, dims)) return false;
  int32_t p = *at + 1;
  if (cw(p++) != 0) return false;
  int64_t stride = varwidth(e);
  for (int32_t i = 0; i < dims; ++i) {
    const int32_t s = d.at(e + 7 + i);
    if (s > 0) {
      if (cw(p) != -s || cw(p + 1) != stride) return false;
      p += 2;
    }
    stride = std::min<int64_t>(stride * dimextent(s), 0x7fffffff);
  }
  if (cw(p) != 0) return false;
  lstputname(e);
  *at = p + 1;
  return true;
}

// ":d" of a format word (d + 1; 0 writes nothing).
bool decimals(int32_t format) {
  if (format < 0 || format > 255) return false;
  if (format > 0) {
    lstputc(':');
    lstputnum(format - 1);
  }
  return true;
}

// MENU TEXT, VIEW and WRITE FILE: [34, kind, (the file,) the lines];
// MENU EDIT, FILL, SHOW and CHOOSE: [34, kind, its last word, the menu's
// entry, the operand count, then per operand its format word and the
// variable's descriptor].
void menustatement() {
  const int32_t p = jw.pos, kind = cw(p + 1);
  // Program text only: the other writers have no form for these.
  if (lst.mode != 2 && (kind == 9 || (kind >= 5 && kind <= 7))) return label("MENU statements");
  if (kind >= 5 && kind <= 8) {
    static const char* const words[] = {"MENU EDIT ", "MENU FILL ", "MENU SHOW ", "MENU CHOOSE "};
    const int32_t last = cw(p + 2), count = cw(p + 4);
    lstputs(words[kind - 5]);
    lstputname(cw(p + 3));
    int32_t at = p + 5;
    if (count < (kind == 8 ? 1 : 0) || count > (kind == 8 ? 1 : kMenuFieldsMax)) return label("");
    for (int32_t k = 0; k < count; ++k) {
      lstputs(k ? ", " : " ");
      // A choice has no format of its own.
      const int32_t format = cw(at++);
      if ((kind == 8 && format != 0) || !menuvariable(&at) || !decimals(format)) return label("");
    }
    if (at != last + 1) return label("");
    lstflush();
    jw.pos = at;
    return;
  }
  if (kind == 1 || kind == 2) {
    lstputs(kind == 1 ? "MENU TEXT" : "MENU VIEW");
    return menulines(p + 2);
  }
  if (kind == 9) {
    const int32_t file = cw(p + 2);
    if (file < 10 || !workstate().dictionary.holds(file)) return label("MENU WRITE");
    lstputs("MENU WRITE ");
    lstputname(file);
    return menulines(p + 3);
  }
  label("MENU statements");
}

// A text operand of WRITE MENU and SUBSYSTEM: [5, its byte count, the
// bytes in words], written between quotes it does not hold; among WRITE
// MENU's items a plain number was given bare and goes as its text, so it
// is written bare again. *at moves behind it.
bool menutext(int32_t* at, bool bare) {
  const int32_t n = cw(*at + 1);
  if (cw(*at) != 5 || n < 0 || n > kLstLine || !workstate().codearea.holds(*at + 2, (n + 3) / 4)) return false;
  const char* t = rtptr<char>(workstate().codearea.base) + 4 * (*at + 2);
  const std::string_view v(t, size_t(n));
  // The reader takes the text up to the same quote, with no escape.
  if (v.find_first_of(std::string_view("\0\t\r\n", 4)) != std::string_view::npos) return false;
  size_t digits = 0, points = 0;
  for (char c : v) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
  }
  if (bare && n <= 9 && digits + points == v.size() && points <= 1 && v.front() != '.' && v.back() != '.') {
    lstputn(t, n);
  } else {
    const char q = v.find('\'') == std::string_view::npos ? '\'' : v.find('"') == std::string_view::npos ? '"' : 0;
    if (!q) return false;
    lstputc(q);
    lstputn(t, n);
    lstputc(q);
  }
  *at += 2 + (n + 3) / 4;
  return true;
}

// WRITE MENU MENU ITEM, ...: [36, the menu's entry, per item -2 ("-"), a
// text and 0, or a variable's descriptor and its format word; 0].
void writemenu() {
  const int32_t p = jw.pos;
  int32_t at = p + 2;
  if (lst.mode != 2) return label("WRITE MENU");
  lstputs("WRITE MENU ");
  lstputname(cw(p + 1));
  for (int32_t k = 0; cw(at) != 0 && lst.stop <= 0; ++k) {
    lstputs(k ? ", " : " ");
    if (cw(at) == -2) {
      lstputc('-');
      ++at;
    } else if (cw(at) == 5) {
      if (!menutext(&at, true) || cw(at++) != 0) return label("");
    } else if (!menuvariable(&at) || !decimals(cw(at++))) {
      return label("");
    }
  }
  if (lst.stop > 0) return stopwith(lst.stop);
  lstflush();
  jw.pos = at + 1;
}

// SUBSYSTEM MENU ITEM = N [TEXT = VALUE]: [51, the menu's entry, then
// option 2 (ITEM) or 4 (TEXT) and its value: a text, 0 and a whole
// number, or a variable's descriptor; 0].
void subsystem() {
  const int32_t p = jw.pos;
  int32_t at = p + 2;
  if (lst.mode != 2) return label("SUBSYSTEM");
  lstputs("SUBSYSTEM ");
  lstputname(cw(p + 1));
  while (cw(at) != 0 && lst.stop <= 0) {
    const int32_t option = cw(at++);
    if (option != 2 && option != 4) return label("");
    lstputs(option == 2 ? " ITEM = " : " TEXT = ");
    const int32_t kind = cw(at);
    if (kind == 0 && cw(at + 1) >= 0) {
      lstputnum(cw(at + 1));
      at += 2;
    } else if (kind == 5 ? !menutext(&at, false) : !menuvariable(&at)) {
      return label("");
    }
  }
  if (lst.stop > 0) return stopwith(lst.stop);
  lstflush();
  jw.pos = at + 1;
}

// SELECT DATA NAME, ...: [37, the count, per name -e for the set of entry e
// or e for a variable].
void selectdata() {
  const int32_t p = jw.pos, count = cw(p + 1);
  if (lst.mode != 2 || count < 1 || !workstate().codearea.holds(p + 2, count)) return label("SELECT DATA");
  lstputs("SELECT DATA");
  for (int32_t k = 0; k < count; ++k) {
    const int32_t v = cw(p + 2 + k), e = v < 0 ? -v : v;
    if (e < 10 || !workstate().dictionary.holds(e)) return label("");
    lstputs(k ? ", " : " ");
    lstputname(e);
  }
  lstflush();
  jw.pos = p + 2 + count;
}

// PICK: an expression record of pushed words (163 and the word), the list
// operation (127 elements, 128 names) with its kind byte (and two bytes for
// a name list's place), then its end. The names pushed vary in number, so
// no template of the operation can say it: the whole record is read here.
// False when the record at jw.pos is no such record.
bool pick(int32_t level) {
  const int32_t p = jw.pos;
  const tArea& c = workstate().codearea;
  if (!c.holds(p + 1, 2)) return false;
  const uint8_t* b = rtptr<uint8_t>(c.base) + 4 * (p + 1);
  const int32_t limit = 4 * (c.fill - p - 1);
  std::vector<int32_t> pushed;
  int32_t at = 0;
  while (at + 5 <= limit && b[at] == 163 && pushed.size() < 256) {
    pushed.push_back(geti32(b + at + 1));
    at += 5;
  }
  if (at + 2 > limit || (b[at] != 127 && b[at] != 128)) return false;
  const bool names = b[at] == 128;
  const int32_t kind = b[at + 1];
  const int32_t stop = at + (names ? 4 : 2);
  if (stop >= limit || b[stop] != 120 || (names && (b[at + 2] != 0 || b[at + 3] != 0))) return false;
  auto entry = [](int32_t e) { return e >= 10 && workstate().dictionary.holds(e); };
  lstindent(level);
  if (!names) {
    static const char* const kinds[] = {"", " CHOOSE", " MARK", " ALL"};
    if (pushed.size() != 1 || !entry(pushed[0]) || ((kind < 1 || kind > 4) && kind != 99)) return false;
    lstputs("PICK ELEMENTS ");
    lstputname(pushed[0]);
    lstputs(kind == 99 ? " SCREEN" : kinds[kind - 1]);
  } else {
    // From the stack top: [the alias,] the count, the names.
    const bool alias = kind == 4;
    if ((kind != 1 && kind != 3 && kind != 4) || pushed.size() < (alias ? 2u : 1u)) return false;
    const size_t top = pushed.size() - (alias ? 2 : 1);
    const int32_t count = pushed[top];
    if (count < 0 || size_t(count) != top || (kind == 3 && count != 0) || (alias && count == 0)) return false;
    if (alias && !entry(pushed.back())) return false;
    for (int32_t k = 0; k < count; ++k)
      if (!entry(pushed[size_t(k)])) return false;
    if (alias) {
      lstputs("PICK ALIAS ");
      lstputname(pushed.back());
      lstputs(" FROM");
    } else {
      lstputs(kind == 3 ? "PICK NAMES SETS" : "PICK NAMES");
    }
    // The names were pushed last one first.
    for (int32_t k = count - 1; k >= 0; --k) {
      lstputs(k == count - 1 ? " " : ", ");
      lstputname(pushed[size_t(k)]);
    }
  }
  lstflush();
  jw.pos = p + 1 + stop / 4 + 1;
  return true;
}

// TIME(STEP, START, END): [48, then per operand 0 and a whole number, or
// a variable's descriptor (entry, offset, strides, 0), then 8, 0]; a FROM
// range has no written form.
void clock() {
  const int32_t p = jw.pos;
  int32_t at = p + 1;
  lstputs("TIME(");
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t a = cw(at);
    if (k) lstputs(", ");
    if (a == 0) {
      lstputnum(cw(at + 1));
      at += 2;
    } else {
      ++at;
      if (a < 10 || !workstate().dictionary.holds(a, 7) || !subscripts(a, &at)) return label(")");
    }
  }
  if (cw(at) != 8 || cw(at + 1) != 0) return label(")");
  lstputc(')');
  lstflush();
  jw.pos = at + 2;
}

}  // namespace

void writeformat(int32_t f) {
  if (f == 0) return;
  int64_t a = f < 0 ? -int64_t(f) : f;
  int64_t column = 0;
  if (a > 65536) {
    column = a / 65536;
    a %= 65536;
  }
  const int64_t width = (f < 0 ? -1 : 1) * (a / 256), decimals = a % 256;
  if (column) {
    lstputc('\\');
    lstputnum(column - 1);
  }
  if (width || decimals) {
    lstputc(':');
    if (width) lstputnum(width);
    if (decimals >= 1) {
      lstputc(':');
      lstputnum(decimals - 1);
    }
  }
}

bool writevalueref(int32_t* at) {
  const int32_t head = *at, kind = cw(head);
  int32_t p = head + 1;
  if (kind == 0) {
    lstputreal(uint32_t(cw(p)));
    p += 1;
  } else if (kind == 5) {
    int32_t words = 0;
    if (!codetext(p, &words)) return false;
    p += words;
  } else if (kind >= 10 && workstate().dictionary.holds(kind, 7)) {
    if (!subscripts(kind, &p)) return false;
  } else {
    return false;
  }
  if (cw(p) == -1 && cw(p + 1) < -9) ++p;
  writeformat(cw(p));
  *at = p + 1;
  return lst.stop <= 0;
}

bool writeexprlist(int32_t* at) {
  lstputc('(');
  for (int32_t guard = 0; guard < workstate().codearea.words; ++guard) {
    const int32_t item = cw(*at);
    if (lst.stop > 0) return false;
    if (item == 0) {
      if (lst.length > 0 && lst.line[lst.length - 1] == ',') --lst.length;
      lstputc(')');
      ++*at;
      return true;
    }
    if (item > 0 || item < -9) {
      if (!writevalueref(at)) return false;
    } else if (item == -1) {
      int32_t words = 0;
      if (!codetext(*at + 1, &words)) return false;
      *at += 1 + words;
    } else if (item == -6) {
      lstputc('\\');
      lstputnum(cw(*at + 1));
      *at += 2;
    } else if (item == -2 || item == -3 || item == -8) {
      lstputc(item == -2 ? '/' : item == -3 ? '$' : '+');
      ++*at;
    } else if (item == -4) {
      // An iteration group: its sets in parentheses, then its items in
      // their own, which the compiler closes at the end of the list.
      const int32_t n = cw(*at + 1);
      if (n < 1 || n > 8) return false;
      lstputc('(');
      for (int32_t k = 0; k < n; ++k) {
        if (k) lstputc(',');
        lstputname(cw(*at + 2 + k));
      }
      lstputs(")(");
      *at += 2 + n;
      continue;
    } else if (item == -5) {
      if (lst.length > 0 && lst.line[lst.length - 1] == ',') --lst.length;
      lstputc(')');
      ++*at;
    } else if (item == -7) {
      lstputname(cw(*at + 1));  // a set's label
      *at += 2;
    } else {
      // Descriptions are not written yet.
      return false;
    }
    lstputc(',');
  }
  return false;
}

namespace {

void writestatement(int32_t level) {
  const int32_t p = jw.pos;
  lstputs("WRITE");
  int32_t at = p + 1;
  for (int32_t guard = 0; guard < workstate().codearea.words; ++guard) {
    const int32_t item = cw(at);
    if (item == 0) {
      lstflush();
      jw.pos = at + 1;
      return;
    }
    if (item == 5) {
      // A pause: -1 waits for a key, 0 is none, any other number is its
      // seconds (a negative one also waits for a key).
      const int32_t t = cw(at + 1);
      lstputs(t == 0 ? " CLEAR" : " PAUSE");
      if (t != 0 && t != -1) {
        lstputc(' ');
        lstputnum(t);
      }
      at += 2;
      continue;
    }
    if (item < 1 || item > 3) break;
    lstputs(item == 2 ? " CENTER" : item == 3 ? " RIGHT" : "");
    ++at;
    if (!writeexprlist(&at)) break;
    // A written list runs to the end of the line: nothing may follow it.
    if (cw(at) != 0) break;
  }
  lstindent(level);
  label("WRITE");
}

bool plotoperand(int32_t* at);

// A COPY name list at code index at: its count, then name codes, a negated
// one continuing a range from the name before it ("20-23"). False when it
// does not lie in the code area.
bool copynames(int32_t at, int32_t* end) {
  const int32_t n = cw(at);
  if (n < 0 || !workstate().codearea.holds(at + 1, n)) return false;
  lstputc('(');
  for (int32_t i = 0; i < n; ++i) {
    const int32_t w = cw(at + 1 + i);
    if (w < 0) lstputc('-');
    else if (i) lstputs(", ");
    putcode(w < 0 ? uint32_t(-int64_t(w)) : uint32_t(w));
  }
  lstputc(')');
  *end = at + 1 + n;
  return true;
}

// COPY: [4, form, source, target, data flag, name list, exclusion list,
// index of the closing 0, the lists (a count and name codes each), 0]. An
// empty name list reads back as no list; an empty exclusion list is
// written, since its count word stays in the record.
void copystatement(int32_t level) {
  const int32_t p = jw.pos;
  const int32_t form = cw(p + 1), source = cw(p + 2), target = cw(p + 3), data = cw(p + 4);
  const int32_t listat = cw(p + 5), exceptat = cw(p + 6), last = cw(p + 7);
  static const char* const forms[] = {"", ", LIST", "", ", VALUES", ", FILE", ", IMPORT"};
  const auto unwritten = [level] {
    lstindent(level);
    label("COPY");
  };
  // Program text only: COPY has no C form.
  if (lst.mode != 2 || form < 1 || form > 5 || source < 1 || target < 0 || (data != 0 && data != 1) || listat != p + 8)
    return unwritten();
  lstputs("COPY ");
  lstputname(source);
  int32_t at = listat;
  if (cw(at) > 0) lstputc(' ');
  if (cw(at) == 0) ++at;
  else if (!copynames(at, &at)) return unwritten();
  if (target) {
    lstputs(" INTO ");
    lstputname(target);
  }
  if (exceptat) {
    lstputs(" EXCEPT ");
    if (exceptat != at || !copynames(exceptat, &at)) return unwritten();
  }
  if (last != at || cw(at) != 0 || lst.stop > 0) return unwritten();
  lstputs(forms[form]);
  if (data) lstputs(", DATA");
  lstflush();
  jw.pos = at + 1;
}

// A record statement on a file definition: [7, file, form, ...]. SELECT (3)
// is followed by its record number or key as one operand, WRITE (4) and
// READ (5) by an item list ended by its 0 word (a lone 0: no list), CLEAR
// (6) by nothing.
void record(int32_t level) {
  const int32_t p = jw.pos;
  const int32_t e = cw(p + 1), form = cw(p + 2);
  static const char* const words[] = {"SELECT ", "WRITE ", "READ ", "CLEAR "};
  if (form < 3 || form > 6) {
    // No other form has a statement: stop rather than stay on it for ever.
    lstflush();
    return stopwith(kLstNoForm);
  }
  lstputs(words[form - 3]);
  lstputname(e);
  int32_t at = p + 3;
  bool written = true;
  if (form == 3) {
    lstputs(", ");
    written = plotoperand(&at);
  } else if (form != 6 && cw(at) == 0) {
    ++at;
  } else if (form != 6) {
    lstputc(' ');
    written = writeexprlist(&at);
  }
  if (!written || lst.stop > 0) {
    // An operand without a written form: the line starts again with its label.
    lstindent(level);
    label(words[form - 3]);
    return;
  }
  lstflush();
  jw.pos = at;
}

// Whether dictionary entry e lies on the chain of class cls (1 sets, 2
// variables), where a name written for it is looked up again.
bool onchain(int32_t e, int32_t cls) {
  const tArea& d = workstate().dictionary;
  int32_t x = cw(chainhead(cls));
  for (int32_t guard = 0; x > 0 && d.holds(x) && guard < d.words; ++guard, x = d.at(x))
    if (x == e) return true;
  return false;
}

// A counted list of sets: "" for none, else " (a, b)". False when a word is
// no set.
bool tablesets(int32_t* at) {
  const int32_t n = cw(*at);
  if (n < 0 || !workstate().codearea.holds(*at + 1, n)) return false;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t set = cw(*at + 1 + k);
    if (!onchain(set, kClsSet)) return false;
    lstputs(k ? ", " : " (");
    lstputname(set);
  }
  if (n) lstputc(')');
  *at += 1 + n;
  return true;
}

// BROWSE and WRITE TABLE: [2, mode, variable, format 0, options, 0]. Mode
// -1 is BROWSE, 0 WRITE TABLE and 1 to 3 the edit modes, which either word
// with VALUE, ROW or COLUMN gives. Option words: CHANGE, GROWTH and MOVING
// = N (12288, 1 to 3, N a real) and PERCENT SET (12288, 4, set); ORDER and
// TOTAL (4169, 4170, a count and sets); TITLE (139, an item list); DISPLAY
// (8268, variable); WIDTHS (12365, two reals). A number after "=" and an
// item list other than a lone text take the rest of the line, so the
// compiler leaves them only as the last option.
void table(int32_t level) {
  const auto unwritten = [level] {
    lstindent(level);
    label("BROWSE, EDIT, WRITE table");
  };
  const int32_t p = jw.pos;
  const int32_t mode = cw(p + 1), v = cw(p + 2), format = cw(p + 3);
  // Program text only: a table has no C form.
  if (lst.mode != 2 || mode < -1 || mode > 3 || format != 0 || !onchain(v, kClsVariable)) return unwritten();
  static const char* const modes[] = {"", " VALUE", " ROW", " COLUMN"};
  lstputs(mode == 0 ? "WRITE TABLE " : "BROWSE ");
  lstputname(v);
  if (mode > 0) lstputs(modes[mode]);
  // Each option moves on at least a word; a word outside the code area stops.
  int32_t at = p + 4;
  for (int32_t word = cw(at++); word != 0 && lst.stop <= 0; word = cw(at++)) {
    lstputs(", ");
    switch (word) {
      case 12288: {
        static const char* const transforms[] = {"CHANGE = ", "GROWTH = ", "MOVING = "};
        const int32_t code = cw(at);
        if (code >= 1 && code <= 3 && cw(at + 2) == 0) {
          lstputs(transforms[code - 1]);
          lstputreal(uint32_t(cw(at + 1)));
        } else if (code == 4 && onchain(cw(at + 1), kClsSet)) {
          lstputs("PERCENT ");
          lstputname(cw(at + 1));
        } else {
          return unwritten();
        }
        at += 2;
        break;
      }
      case 4169:
      case 4170:
        lstputs(word == 4169 ? "ORDER" : "TOTAL");
        if (!tablesets(&at)) return unwritten();
        break;
      case 139: {
        lstputs("TITLE ");
        // A lone text, written as it stands so that options may follow.
        const int32_t mark = lst.length;
        int32_t words = 0;
        if (cw(at) == -1 && codetext(at + 1, &words) && cw(at + 1 + words) == 0) {
          at += 2 + words;
          break;
        }
        lst.length = mark;
        if (!writeexprlist(&at) || cw(at) != 0) return unwritten();
        break;
      }
      case 8268:
        if (!onchain(cw(at), kClsVariable)) return unwritten();
        lstputs("DISPLAY ");
        lstputname(cw(at++));
        break;
      case 12365:
        lstputs("WIDTHS (");
        lstputreal(uint32_t(cw(at)));
        lstputs(", ");
        lstputreal(uint32_t(cw(at + 1)));
        lstputc(')');
        at += 2;
        break;
      default:
        // The dimension order (slot 14) and the other slots have no words.
        return unwritten();
    }
  }
  // A real with no written form keeps its own message (538).
  if (lst.stop > 0) return unwritten();
  lstflush();
  jw.pos = at;
}

// One operand of MARKERS or LABELS: [0, whole number], [5, counted text] or
// a variable's descriptor; false for any other, which has no written form.
bool plotoperand(int32_t* at) {
  const int32_t head = cw(*at);
  if (head == 0) {
    lstputnum(cw(*at + 1));
    *at += 2;
    return true;
  }
  if (head == 5) {
    int32_t words = 0;
    if (!codetext(*at + 1, &words)) return false;
    *at += 1 + words;
    return true;
  }
  if (head < 10 || !workstate().dictionary.holds(head, 7)) return false;
  ++*at;
  return subscripts(head, at);
}

// The row list of a table: variables with their format words, quoted
// texts and * for an empty row, up to its 0 word; false when it has none.
bool tablerows(int32_t at) {
  lstputs(" ROWS (");
  for (int32_t k = 0; k < workstate().codearea.words && lst.stop <= 0; ++k) {
    const int32_t word = cw(at);
    if (word == 0) break;
    if (k) lstputs(", ");
    if (word > 10 && workstate().dictionary.holds(word, 7)) {
      lstputname(word);
      writeformat(cw(at + 1));
      at += 2;
    } else if (word == -1) {
      int32_t words = 0;
      if (!codetext(at + 1, &words)) return false;
      at += 1 + words;
    } else if (word < 0) {
      lstputc('*');
      ++at;
    } else {
      return false;
    }
  }
  lstputc(')');
  return lst.stop <= 0;
}

// The options of a table statement: widths (two reals, 0 by the sets),
// the edit mode and the title, last, as an item list reads to the end of
// the line.
bool tableoptions(int32_t mode, int32_t lw, int32_t cw2, int32_t title) {
  if (lw || cw2) {
    lstputs(" WIDTHS (");
    lstputreal(uint32_t(lw));
    lstputs(", ");
    lstputreal(uint32_t(cw2));
    lstputc(')');
  }
  if (mode >= 2 && mode <= 4) lstputs(mode == 2 ? " VALUE" : mode == 3 ? " ROW" : " COLUMN");
  if (title) {
    lstputs(" TITLE ");
    const int32_t len = cw(title + 1);
    int32_t words = 1 + (len + 3) / 4, at = title;
    if (cw(title) == -1 && len >= 0 && cw(title + 1 + words) == 0) return codetext(title + 1, &words);
    if (!writeexprlist(&at) || cw(at) != 0) return false;
  }
  return lst.stop <= 0;
}

// A table's layout from word p: [mode, label width, column width, title,
// row list, last word, set count, sets...], written as " (SETS) ROWS
// (ROWS)" and its options.
bool tablelayout(int32_t p) {
  const int32_t count = cw(p + 6);
  lstputs(" (");
  for (int32_t k = 0; k < count; ++k) {
    if (k) lstputs(", ");
    const int32_t set = cw(p + 7 + k);
    if (set) lstputname(set);
    else lstputc('*');
  }
  lstputc(')');
  return tablerows(cw(p + 4)) && tableoptions(cw(p), cw(p + 1), cw(p + 2), cw(p + 3));
}

// A table given in the statement: [44, mode, label width, column width,
// title, row list, last word, set count, sets...]. Mode 0 is BROWSE OVER,
// 1 WRITE TABLE OVER, 2 to 4 WRITE TABLE OVER with VALUE, ROW or COLUMN.
void tablestatement(int32_t level) {
  const int32_t p = jw.pos;
  const int32_t mode = cw(p + 1), rows = cw(p + 5), last = cw(p + 6), count = cw(p + 7);
  lstindent(level);
  if (lst.mode != 2 || mode < 0 || mode > 4 || count < 0 || count > 32 || rows <= p || last < rows ||
      !workstate().codearea.holds(p, last - p + 1))
    return label("BROWSE, WRITE, EDIT table");
  lstputs(mode == 0 ? "BROWSE OVER" : "WRITE TABLE OVER");
  if (!tablelayout(p + 1)) {
    lst.length = 0;
    lstindent(level);
    return label("BROWSE, WRITE, EDIT table");
  }
  lstflush();
  jw.pos = last + 1;
}

// SHOW: [14, mode, table, title, last word]. Mode 0 is BROWSE, 1 none, 2
// to 4 VALUE, ROW or COLUMN.
void showstatement(int32_t level) {
  const int32_t p = jw.pos;
  const int32_t mode = cw(p + 1), table = cw(p + 2), title = cw(p + 3), last = cw(p + 4);
  lstindent(level);
  if (lst.mode != 2 || mode < 0 || mode > 4 || table <= 10 || last < p + 4 || !workstate().codearea.holds(p, last - p + 1))
    return label("SHOW table");
  lstputs("SHOW ");
  lstputname(table);
  if (mode == 0) lstputs(" BROWSE");
  if (!tableoptions(mode, 0, 0, title)) {
    lst.length = 0;
    lstindent(level);
    return label("SHOW table");
  }
  lstflush();
  jw.pos = last + 1;
}

// PLOT: [24, kind, BY set, count, (variable, format hint) pairs, options,
// 0]. An item list other than a lone text reads to the end of the line, so
// the compiler leaves it only as the last option; GRID takes parentheses
// when options follow, since its number list also runs to the end.
void plot(int32_t level) {
  // A record this writer cannot give back: the line starts again with its label.
  const auto unwritten = [level] {
    lstindent(level);
    label("PLOT variables");
  };
  static const char* const kinds[] = {"LINE", "LINES", "MARKERS", "BARS", "STACKED", "SCATTER", "SPARSE", "PIE"};
  const int32_t p = jw.pos;
  const int32_t kind = cw(p + 1), by = cw(p + 2), n = cw(p + 3);
  // Program text only: a chart has no C form.
  if (lst.mode != 2 || kind < 0 || kind > 7 || n < 1 || !workstate().codearea.holds(p + 4, 2 * n))
    return unwritten();
  lstputs("PLOT ");
  lstputs(kinds[kind]);
  lstputs(" (");
  for (int32_t k = 0; k < n; ++k) {
    const int32_t e = cw(p + 4 + 2 * k);
    if (e >= 0 && e < 10) return unwritten();
    if (k) lstputs(", ");
    lstputname(e < 0 ? -e : e);
    writeformat(cw(p + 5 + 2 * k));
  }
  lstputc(')');
  if (by) {
    lstputs(" BY ");
    lstputname(by);
  }
  int32_t at = p + 4 + 2 * n;
  for (int32_t guard = 0; guard < workstate().codearea.words && lst.stop <= 0; ++guard) {
    const int32_t word = cw(at++);
    if (word == 0) {
      lstflush();
      jw.pos = at;
      return;
    }
    switch (word) {
      case 139:
      case 134:
      case 135: {
        lstputs(word == 139 ? " TITLE " : word == 134 ? " XTITLE " : " YTITLE ");
        // A lone text, written as it stands so that options may follow.
        const int32_t len = cw(at + 1);
        int32_t words = 1 + (len + 3) / 4;
        if (cw(at) == -1 && len >= 0 && cw(at + 1 + words) == 0) {
          if (!codetext(at + 1, &words)) return unwritten();
          at += 2 + words;
          break;
        }
        if (!writeexprlist(&at) || cw(at) != 0) return unwritten();
        break;
      }
      case 8392: {
        const bool last = cw(at + 1) == 0;
        lstputs(last ? " GRID " : " GRID (");
        lstputreal(uint32_t(cw(at++)));
        if (!last) lstputc(')');
        break;
      }
      case 4169:
      case 4170: {
        const int32_t count = cw(at++);
        if (count < 0 || !workstate().codearea.holds(at, count)) return unwritten();
        lstputs(word == 4169 ? " VSCALE (" : " XSCALE (");
        for (int32_t k = 0; k < count; ++k) {
          if (k) lstputs(", ");
          lstputreal(uint32_t(cw(at++)));
        }
        lstputc(')');
        break;
      }
      case 273: lstputs(" NOTE"); break;
      case 28749: {
        lstputs(" LEGEND (");
        for (int32_t k = 0;; ++k) {
          const int32_t len = cw(at);
          if (len == 0 || lst.stop > 0) break;
          if (k) lstputs(", ");
          int32_t words = 0;
          if (len == -1) {
            lstputname(cw(at + 1));
            at += 2;
          } else if (len > 0 && codetext(at, &words)) {
            at += words;
          } else {
            return unwritten();
          }
        }
        lstputc(')');
        ++at;
        break;
      }
      case 32783:
      case 32787: {
        const int32_t count = cw(at + 1);
        if (cw(at) != 0 || count < 0) return unwritten();
        lstputs(word == 32783 ? " MARKERS (" : " LABELS (");
        at += 2;
        for (int32_t k = 0; k < count; ++k) {
          if (k) lstputs(", ");
          if (!plotoperand(&at)) return unwritten();
        }
        lstputc(')');
        break;
      }
      default: return unwritten();
    }
  }
  unwritten();
}

}  // namespace

bool writetabledef(int32_t e) {
  const int32_t p = workstate().dictionary.holds(e + 1) ? workstate().dictionary.at(e + 1) : 0;
  if (p <= 0 || !workstate().codearea.holds(p, 8)) return false;
  const int32_t count = cw(p + 7), last = cw(p + 6);
  if (count < 0 || count > 32 || last <= p || !workstate().codearea.holds(p, last - p + 1)) return false;
  return tablelayout(p + 1);
}

void writeoptions(int32_t* at) {
  const int32_t mark = lst.length;
  bool first = true;
  for (;;) {
    const int32_t code = cw((*at)++);
    if (code == 0 || jw.result > 0 || lst.stop > 0) return;
    const int32_t v = cw((*at)++);
    const bool opening = first;
    if (!first) lstputs(", ");
    first = false;
    switch (code) {
      case 1: lstputs("COLOR="); onoff(v, "ON", "OFF"); break;
      case 2: lstputs("COMMA="); onoff(v, "ON", "OFF"); break;
      case 12: lstputs("STORE="); lstputs(v == 0 ? "RAW" : v == 1 ? "VIRTUAL" : "DYNAMIC"); break;
      case 13: lstputs("STATUS = "); onoff(v, "BACKGROUND", "FOREGROUND"); break;
      case 14: lstputs("DEBUG="); lstputs(v == 0 ? "OFF" : v == 1 ? "ON" : "TRACE"); break;
      case 15:
        lstputs("BROWSE=");
        lstputs(v == -1 ? "ON" : v == 0 ? "OFF" : v == 1 ? "VALUE" : v == 2 ? "ROW" : "COLUMN");
        break;
      case 16: lstputs("FACTOR="); lstputname(v); break;
      case 17: lstputs("HIERARCHY="); onoff(v, "ON", "OFF"); break;
      // As the SELECT grammar numbers its words: OFF, ON, EJECT.
      case 18: lstputs("HEADING="); lstputs(v == 0 ? "OFF" : v == 1 ? "ON" : "EJECT"); break;
      case 19: lstputs("INITIAL="); lstputs(v == 0 ? "ON" : "OFF"); break;
      case 20: lstputs("SPACE="); lstputs(v == 0 ? "ON" : "OFF"); break;
      case 21: lstputs("UNITS="); lstputname(v); break;
      case 22: lstputs("ZERO="); lstputs(v == 0 ? "ON" : v == 1 ? "BLANK" : "DASHES"); break;
      case 23: lstputs("WIDTH="); lstputnum(v); break;
      case 24: lstputs("LIST="); lstputs(v == -1 ? "EJECT" : v ? "ON" : "OFF"); break;
      case 26: lstputs("MAP="); onoff(v, "ON", "OFF"); break;
      case 27: lstputs("MATHERROR="); onoff(v, "ON", "OFF"); break;
      case 28: lstputs("MINUS="); onoff(v, "PARENTHESES", "LEADING"); break;
      case 30: lstputs("LINES="); lstputnum(v); break;
      case 31: lstputs("SOLVER(PRINTER="); onoff(v, "ON", "OFF"); lstputc(')'); break;
      case 34: lstputs("RUNID="); lstputname(v); break;
      case 35: lstputs("SCENARIO="); lstputname(v); break;
      case 36:
        lstputs("GRAPHICS=");
        lstputs(v == 0 ? "CHARACTER" : v == 1 ? "MEDIUM" : v == 2 ? "HIGH" : "PLOTTER");
        break;
      case 37: lstputs("SPECIAL="); onoff(v, "ON", "OFF"); break;
      case 39: lstputs("GFORMAT="); onoff(v, "ON", "OFF"); break;
      case 40: lstputs("OUTPUT"); --*at; optiontext(at); break;
      case 50: lstputs("USER="); lstputs(v == -1 ? "REMOTE" : v == 0 ? "ONLINE" : "OFFLINE"); break;
      case 51:
      case 52: {
        static const char* const colours[] = {"BLACK", "NAVY", "GREEN", "BLUE", "RED", "PURPLE", "YELLOW"};
        lstputs(code == 51 ? "FOREGROUND=" : "BACKGROUND=");
        lstputs(v >= 0 && v <= 6 ? colours[v] : "WHITE");
        break;
      }
      case 53: lstputs("COMMENT="); lstputnum(v); break;
      case 54: {
        // A set's relation: TIME is a statement of its own, so it is
        // written only as the record's one option.
        const int32_t set = cw(*at), target = cw(*at + 1);
        *at += 2;
        if (v < 1 || v > 4 || set == 0 || target < 1 || (v == 1 && !(opening && cw(*at) == 0))) {
          // The line goes back to the statement's word, as its label.
          lst.length = mark > 0 && lst.line[mark - 1] == ' ' ? mark - 1 : mark;
          return label("");
        }
        writerelationline(v, set < 0 ? -set : set, target);
        break;
      }
      case 55: lstputs("PATH"); --*at; optiontext(at); break;
      case 56: lstputs("PRINTER="); lstputs(v == -1 ? "SPOOL" : v ? "ON" : "OFF"); break;
      // The line width is a number (a 32-bit real).
      case 60: lstputs("PFN "); lstputreal(uint32_t(v)); break;
      case 61: lstputs("HELP"); --*at; optiontext(at); break;
      default: lstputs("FLAG "); lstputnum(code); break;
    }
  }
}

bool writeblock(int32_t level) {
  for (int32_t guard = 0; guard < workstate().codearea.words; ++guard) {
    writejob(level);
    if (jw.result < 0) {
      jw.result = 0;
      return true;
    }
    if (jw.result > 0) return false;
  }
  stopwith(kLstNoForm);
  return false;
}

void writejob(int32_t level) {
  if (lst.stop > 0) {
    jw.result = lst.stop;
    return;
  }
  const int32_t p = jw.pos;
  const int32_t job = cw(p);
  if (lst.stop > 0) return stopwith(lst.stop);
  if (job >= 1 && job <= 31 && job != 11 && job != 16) lstindent(level);
  else lst.length = 0;
  switch (job) {
    case 1: call(); break;
    case 2: table(level); break;
    case 3: label("READ variable"); break;
    case 5: {
      lstputs("SELECT ");
      int32_t at = p + 1;
      writeoptions(&at);
      lstflush();
      if (jw.result <= 0) jw.pos = at;
      break;
    }
    case 33: lstindent(level); dialog(); break;
    case 48: lstindent(level); clock(); break;
    case 34: lstindent(level); menustatement(); break;
    case 36: lstindent(level); writemenu(); break;
    case 37: lstindent(level); selectdata(); break;
    case 51: lstindent(level); subsystem(); break;
    case 6:
      lstputs("RETURN");
      lstflush();
      jw.pos = p + 1;
      break;
    case 4: copystatement(level); break;
    case 7: record(level); break;
    case 52: {
      // SELECT SET IF CONDITION: [52, 0, 0, set, 0, 0, 0], then the
      // condition's statement, which leaves it on the fragment stack, and a
      // 35 that ends it.
      const int32_t set = cw(p + 3);
      jw.pos = p + 7;
      writejob(0);
      if (jw.result > 0) return;
      if (cw(jw.pos) != 35) return stopwith(kLstNoForm);
      lstindent(level);
      lstputs("SELECT ");
      lstputname(set);
      lstputs(" IF ");
      lstputstack();
      lstflush();
      jw.pos += 1;
      break;
    }
    case 60:
      // OPEN STREAM: the name codes of the variable shown and of the one
      // taking the stream's address (0 without INTO).
      lstindent(level);
      lstputs("OPEN STREAM (");
      putcode(uint32_t(cw(p + 1)));
      lstputc(')');
      if (const int32_t into = cw(p + 2)) {
        lstputs(" INTO ");
        putcode(uint32_t(into));
      }
      lstflush();
      jw.pos = p + 3;
      break;
    case 8:
      if (lst.mode == 2) {
        lstputs("RETURN ");
        lstputstack();
      } else {
        lstputs(jw.stringspace ? "CloseStringSpace()" : "return ");
        lstputstack();
        lstputc(';');
      }
      lstflush();
      if (lst.mode != 2 && jw.stringspace) {
        lstindent(level);
        lstputs("return;");
        lstflush();
      }
      jw.pos = p + 1;
      break;
    case 9: label("READ values"); break;
    case 10: label("OPEN offline"); break;
    case 11:
      if (lst.mode != 2 || !pick(level)) writeexprline(level);
      break;
    case 14: showstatement(level); break;
    case 15:
      lstputs("READ SEGMENT ");
      putcode(uint32_t(cw(p + 1)));
      if (cw(p + 2)) {
        lstputs(", DO ");
        putcode(uint32_t(cw(p + 2)));
      }
      jw.pos = p + 4;
      lstflush();
      break;
    case 16: doif(level); break;
    case 17: label("DO UNTIL conditional"); break;
    case 18: label("DO WHILE conditional"); break;
    case 19: choice(); break;
    case 20:
      lstputs("ASK CONTINUE");
      lstflush();
      jw.pos = p + 1;
      break;
    case 21: label("DEFINE decision"); break;
    case 22: label("DO decision"); break;
    case 23: writestatement(level); break;
    case 24: plot(level); break;
    case 44: tablestatement(level); break;
    case 25: label("SELECT indirect"); break;
    case 26:
      // SORT: [26, direction, set, variable], 1 descending.
      lstputs("SORT ");
      lstputname(cw(p + 2));
      lstputs(" BY ");
      lstputname(cw(p + 3));
      if (cw(p + 1)) lstputs(" DESCENDING");
      lstflush();
      jw.pos = p + 4;
      break;
    case 27:
      jw.pos = p + 1;
      lstputs("STOP");
      lstflush();
      break;
    case 28: label("CLEAR"); break;
    case 29: doblock(level); break;
    case 30:
      lstputs("WRITE VALUE ");
      putcode(uint32_t(cw(p + 1)));
      lstflush();
      jw.pos = p + 3;
      break;
    case 46:
    case 47:
      // RATE and LEVEL: [job, pair count 1, table, target] as name codes.
      lstindent(level);
      if (cw(p + 1) != 1) return label(job == 46 ? "RATE" : "LEVEL");
      lstputs(job == 46 ? "RATE (" : "LEVEL (");
      putcode(uint32_t(cw(p + 2)));
      lstputs(") INTO ");
      putcode(uint32_t(cw(p + 3)));
      lstflush();
      jw.pos = p + 4;
      break;
    case 35:
      lstputstack();
      lstflush();
      jw.pos = p + 1;
      break;
    case 50:
      lst.length = 0;
      jw.pos = p + 1;
      jw.result = -1;
      break;
    default: {
      static const struct {
        int32_t job;
        const char* text;
      } labels[] = {{12, "READ DISK"}, {13, "WRITE DISK"},
                    {31, "OPEN SEGMENT"}, {32, "READ VALUE"}, {36, "WRITE menu"}, {37, "SELECT data or index"},
                    {38, "STATISTICS"}, {39, "TALLY"}, {40, "RUN external"}, {41, "DECODE record"},
                    {42, "LOAD"}, {43, "STOP KALVIRO"}, {44, "BROWSE, WRITE, EDIT table"}, {49, "ADD"}, {51, "SUBSYSTEM"},
                    {53, "WRITE or INPUT DISK"}, {54, "DO CONFIGURE"}};
      for (const auto& l : labels)
        if (l.job == job) return label(l.text);
      lst.length = 0;
      jw.unwritten = job;
      lstputs("Illegal job code ");
      lstputnum(job);
      lstflush();
      stopwith(kLstNoForm);
      break;
    }
  }
}

}  // namespace vendrika
