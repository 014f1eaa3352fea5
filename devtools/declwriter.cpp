// Declarations back to text. Variables keep their values: a variable whose
// data is not all zero gets the "= (...)" clause the declaration grammar
// reads (one value when all are equal), and reals are written in the
// shortest form that reads back to the same bits.
#include "devtools/declwriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "devtools/jobwriter.h"
#include "devtools/listing.h"
#include "devtools/menuwriter.h"
#include "interp/recordio.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

constexpr int32_t kLstBadValue = 538;  // a real that has no decimal form

int32_t dw(int32_t i) { return workstate().dictionary.holds(i) ? workstate().dictionary.at(i) : 0; }

// The counted text (length word, characters) at dictionary index i.
void putdescription(int32_t i) {
  if (i <= 0) return;
  const int32_t n = dw(i);
  if (n < 0 || !workstate().dictionary.holds(i + 1, (n + 3) / 4)) return lstfail(kLstNoForm);
  lstputs(", ");
  lstputquoted(rtptr<char>(workstate().dictionary.base) + 4 * (i + 1), n);
}

}  // namespace

void lstputquoted(const char* text, int32_t n) {
  lstputc('"');
  for (int32_t i = 0; i < n; ++i) {
    if (text[i] == '"' || text[i] == '\\') lstputc('\\');
    lstputc(text[i]);
  }
  lstputc('"');
}

void lstputreal(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  if (f != f || f - f != 0) return lstfail(kLstBadValue);  // NaN or infinite
  // The digits of the shortest scientific form that reads back, then laid
  // out without an exponent, which the number reader does not take.
  char sci[40], plain[80];
  for (int32_t p = 0; p <= 9; ++p) {
    snprintf(sci, sizeof sci, "%.*e", p, double(f));
    const char* s = sci;
    char* o = plain;
    if (*s == '-') *o++ = *s++;
    char digits[16];
    int32_t nd = 0;
    for (; *s && *s != 'e'; ++s)
      if (*s != '.') digits[nd++] = *s;
    const int32_t exp = atoi(s + 1);
    // digits[0] stands at 10^exp.
    if (exp < 0) {
      *o++ = '0';
      *o++ = '.';
      for (int32_t i = 0; i < -exp - 1; ++i) *o++ = '0';
      for (int32_t i = 0; i < nd; ++i) *o++ = digits[i];
    } else {
      for (int32_t i = 0; i <= exp || i < nd; ++i) {
        if (i == exp + 1) *o++ = '.';
        *o++ = i < nd ? digits[i] : '0';
      }
    }
    *o = 0;
    // Trailing zeros behind the point, and a point left alone, go.
    if (strchr(plain, '.')) {
      while (o > plain && o[-1] == '0') *--o = 0;
      if (o > plain && o[-1] == '.') *--o = 0;
    }
    const float back = strtof(plain, nullptr);
    uint32_t b;
    memcpy(&b, &back, 4);
    if (b == bits || (back == 0 && f == 0 && p == 9)) {
      if (bits == 0x80000000u) return lstputs("0");
      return lstputs(plain);
    }
  }
  lstfail(kLstBadValue);
}

void writetypename(const int32_t* t) {
  int32_t size = t[1], t2 = t[2];
  const int32_t t0 = t[0];
  if (t0 >= 1) {
    lstputs("String");
    size = t0;
  } else {
    switch (t0) {
      case 0: lstputs("Real"); break;
      case -1:
        if (t2 > 10) {
          lstputname(t2);
          t2 = 0;
        } else {
          lstputs("Integer");
        }
        break;
      case -2: lstputs("Code"); break;
      case -3: lstputs("Money"); break;
      case -4: lstputs("Date"); break;
      case -5: lstputs("Double"); break;
      case -6: lstputs("DataSet"); break;
      case -7:
        lstputsym(uint32_t(t2), kHeadTypes);
        size = t2 = 0;
        break;
      case -8:
        lstputs("ConstantList");
        size = 0;
        break;
      case -9: lstputs("Screen"); break;
      case -10: lstputs("Bitmap"); break;
      case -13: lstputs("Variable"); break;
      default: return;
    }
  }
  if (size == 0) return;
  lstputc('(');
  lstputnum(size);
  if (t0 == 0 || t0 == -5 || t2 != 0) {
    lstputc(',');
    lstputnum(t2);
  }
  lstputc(')');
}

void writesetdecl(int32_t e) {
  lstputc('(');
  lstputnum(dw(e + 1));
  lstputc(')');
  putdescription(dw(e + 2));
}

int32_t bankof(int32_t e) {
  const int32_t disk = dw(e + 4);
  if (disk <= 0 || !workstate().dictionary.holds(disk, 2) || !workstate().dictionary.holds(e - 1)) return 0;
  return dw(disk + 1) == dw(e - 1) && dw(disk) > 0 ? dw(disk) : 0;
}

namespace {

// The file of records whose record buffer holds the variable, else 0.
int32_t recordfileof(int32_t e) {
  const int32_t at = dw(e + 3);
  const int32_t limit = workstate().dictionary.words;
  int32_t f = workstate().codearea.at(9 + 6);
  for (int32_t steps = 0; f > 0 && steps < limit && workstate().dictionary.holds(f, 9); ++steps) {
    const int32_t k = dw(f + 4), buffer = dw(f + 7), length = dw(f + 5);
    if ((k == kFileDirect || k == kFileKeyed) && buffer > 0 && at >= buffer && at < buffer + (length + 3) / 4) return f;
    const int32_t next = dw(f);
    f = next > f ? next : 0;
  }
  return 0;
}

}  // namespace

void writevardecl(int32_t e) {
  if (dw(e + 1) < 1) {
    lstputc('*');
  } else {
    const int32_t d = dw(e + 6);
    if (d > 0) {
      if (d > 32 || !workstate().dictionary.holds(e + 7, d)) return lstfail(kLstNoForm);
      lstputc('(');
      for (int32_t i = 0; i < d; ++i) {
        if (i) lstputc(',');
        const int32_t s = dw(e + 7 + i);
        if (s >= 0) lstputname(s);
        else lstputnum(-int64_t(s));
      }
      lstputc(')');
    }
  }
  const int32_t type = dw(e + 5);
  if (type > 0 && workstate().dictionary.holds(type, 3)) {
    // The default type leaves its record behind the dimensions, a type
    // word its own 3 words further on; TYPE= places it elsewhere again, so
    // the words are written where they were given.
    const int32_t* t = workstate().dictionary.word(type);
    const int32_t dims = std::max(dw(e + 6), 0), place = e + 7 + dims;
    if (t[0] == 0 && t[1] == 8 && t[2] == 0 && type == place) {
      // the default type: no word
    } else if ((t[0] == 0 || t[0] == -1) && t[1] == 8 && t[2] == 0 && type == place + 3) {
      lstputs(t[0] ? " INTEGER" : " REAL");
    } else {
      lstputs(", TYPE=");
      writetypename(t);
    }
  }
  const int32_t disk = dw(e + 4);
  // One kept by its own name is written in its file's block instead.
  if (disk > 0 && workstate().dictionary.holds(disk, 2) && !bankof(e)) {
    lstputs(", DISK(");
    lstputname(dw(disk));
    lstputc(',');
    const uint32_t key = uint32_t(dw(disk + 1));
    char t[16];
    const int32_t n = codename(t, key);
    bool digits = n > 0;
    for (int32_t i = 0; i < n; ++i) digits = digits && t[i] >= '0' && t[i] <= '9';
    if (digits) lstputnum(codenumber(key));
    else lstputn(t, n);
    lstputc(')');
  }
  putdescription(dw(e + 2));
}

namespace {

float realof(int32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// The value list a number declaration was given, kept behind its type
// record as a count and real values: one fills every element, two make a
// ramp from the first element to the last, else one each. Written as
// given when the data area still holds what it makes (a statement run while
// compiling may have changed it); false otherwise.
bool writekeptvalues(int32_t type, int32_t length, int32_t start) {
  const tArea& data = workstate().dataarea;
  const int32_t list = type + 3, count = dw(list);
  const bool integer = dw(type) == -1;
  if (count < 1 || count > length || !workstate().dictionary.holds(list, count + 1)) return false;
  if (count != 1 && count != length && count != 2) return false;
  for (int32_t k = 0; k < count; ++k) {
    const float v = realof(dw(list + 1 + k));
    if (v != v || (integer && (v != float(int32_t(v)) || std::fabs(v) > 2e9f))) return false;
  }
  for (int32_t i = 0; i < length; ++i) {
    const int32_t held = data.at(start + i);
    const float got = integer ? float(held) : realof(held);
    const bool end = count == 1 || i == 0 || i == length - 1 || count == length;
    const int32_t k = count == 1 ? 0 : count == length ? i : i == 0 ? 0 : 1;
    if (end) {
      const int32_t want = dw(list + 1 + k);
      if (integer ? got != realof(want) : held != want) return false;
    } else {
      // A ramp's inner elements lie on the line between its ends.
      const float a = realof(dw(list + 1)), b = realof(dw(list + 2));
      const float line = a + (b - a) * float(i) / float(length - 1);
      if (std::fabs(got - line) > (integer ? 1.0f : 1e-5f * std::max(1.0f, std::fabs(line)))) return false;
    }
  }
  lstputs(" = (");
  for (int32_t k = 0; k < count && lst.stop <= 0; ++k) {
    if (k) lstputs(",\t");
    if (integer) lstputnum(int64_t(realof(dw(list + 1 + k))));
    else lstputreal(uint32_t(dw(list + 1 + k)));
  }
  lstputc(')');
  return true;
}

}  // namespace

void writevalues(int32_t e) {
  const int32_t length = dw(e + 1), start = dw(e + 3);
  // A bank variable keeps its values in the bank.
  if (length < 1 || start <= 0 || dw(e + 4) != 0) return;
  const tArea& data = workstate().dataarea;
  if (!data.holds(start, length)) return lstfail(kLstNoForm);
  const int32_t type = dw(e + 5);
  const int32_t t0 = type > 0 && workstate().dictionary.holds(type, 3) ? dw(type) : 0;
  if (t0 < -1) return lstfail(kLstNoForm);  // no value form for this type
  const int32_t width = t0 > 0 ? (t0 - 1) / 4 + 1 : 1;
  const int32_t count = length / width;
  bool zero = true, same = true;
  for (int32_t i = 0; i < length; ++i) {
    zero = zero && data.at(start + i) == 0;
    same = same && data.at(start + i) == data.at(start + i % width);
  }
  if (zero) return;
  if (t0 <= 0 && writekeptvalues(type, length, start)) return;
  lstputs(" = (");
  for (int32_t k = 0; k < (same ? 1 : count) && lst.stop <= 0; ++k) {
    if (k) lstputs(",\t");
    const int32_t at = start + k * width;
    if (t0 > 0) {
      const char* bytes = rtptr<char>(data.base) + 4 * at;
      int32_t n = t0;
      while (n > 0 && bytes[n - 1] == 0) --n;
      lstputquoted(bytes, n);
    } else if (t0 == -1) {
      lstputnum(data.at(at));
    } else {
      lstputreal(uint32_t(data.at(at)));
    }
  }
  lstputc(')');
}

void writefiletype(int32_t e) {
  // As the files block reads it: the file's name, then TEXT for a text
  // file, EXTERNAL for an external source, DIRECT (RECORD) or KEYED
  // (RECORD, KEY, BLOCK) for a file of records (a data bank takes no
  // word); no other kind is declared there.
  const int32_t k = dw(e + 4), i = dw(e + 2);
  const int32_t n = i > 0 ? dw(i) : -1;
  const bool known = k == kFileBank || k == kFileText || k == kFileExternal || k == kFileDirect || k == kFileKeyed;
  if (!known || n < 0 || !workstate().dictionary.holds(i + 1, (n + 3) / 4)) return lstfail(kLstNoForm);
  lstputc(' ');
  lstputquoted(rtptr<char>(workstate().dictionary.base) + 4 * (i + 1), n);
  if (k == kFileText) lstputs(" TEXT");
  if (k == kFileExternal) lstputs(" EXTERNAL");
  if (k != kFileDirect && k != kFileKeyed) return;
  // The sizes as the declaration kept them: a keyed file's defaults are
  // filled in, so giving all three reads back to the same words.
  const int32_t length = dw(e + 5), key = dw(e + 3), block = dw(e + 6);
  lstputs(k == kFileDirect ? " DIRECT (" : " KEYED (");
  lstputnum(length);
  if (k == kFileKeyed || key || block) {
    lstputs(", ");
    lstputnum(key);
    lstputs(", ");
    lstputnum(block);
  }
  lstputc(')');
}

namespace {

// The ten chains in dictionary order; kind 5 (procedures) is written
// elsewhere.
int32_t nextkind(const int32_t* cursor) {
  int32_t best = 0;
  for (int32_t k = 1; k <= 10; ++k)
    if (k != 5 && cursor[k] > 0 && (!best || cursor[k] < cursor[best])) best = k;
  return best;
}

void line(const char* text) {
  lst.length = 0;
  lstputs(text);
  lstflush();
}

}  // namespace

void writedefine(tDeclWalk& w, int32_t before) {
  static const char* const words[] = {"",         "SET",  "VARIABLE", "TABLE", "FUNCTION", "",
                                      "FILE",     "PARAMETER", "RELATION", "MENU", "WINDOWS"};
  int32_t* cursor = w.cursor;
  if (!w.started) {
    for (int32_t k = 1; k <= 10; ++k) cursor[k] = k == 5 ? 0 : workstate().codearea.at(9 + k);
    w.started = true;
  }
  int32_t open = 0, openfile = 0;
  const int32_t limit = workstate().dictionary.words;
  for (int32_t steps = 0; steps < limit && lst.stop <= 0; ++steps) {
    const int32_t k = nextkind(cursor);
    if (!k) break;
    const int32_t e = cursor[k];
    if (before > 0 && e >= before) break;
    if (!workstate().dictionary.holds(e - 1, 8)) return lstfail(kLstNoForm);
    // Variables kept in a data bank by their own names stand in a block
    // naming the bank.
    const int32_t file = k == 2 ? (bankof(e) ? bankof(e) : recordfileof(e)) : 0;
    if (k == 9) {
      // A menu is a statement of its own, not a line of a block.
      if (open) {
        line("END");
        line("");
      }
      open = 0;
      if (!writemenudefine(e)) return lstfail(kLstNoForm);
      line("");
      cursor[k] = dw(e) > e ? dw(e) : 0;
      continue;
    }
    if (k != open || file != openfile) {
      if (open) {
        line("END");
        line("");
      }
      lst.length = 0;
      lstputs(k == 10 ? "MENU " : "DEFINE ");
      lstputs(words[k]);
      if (file) {
        lstputc(' ');
        lstputname(file);
      }
      lstflush();
      open = k;
      openfile = file;
    }
    if (k == 10) {
      if (!writemenuwindow(e)) return lstfail(kLstNoForm);
      cursor[k] = dw(e) > e ? dw(e) : 0;
      continue;
    }
    lstindent(1);
    lstputname(e);
    if (k == 1) writesetdecl(e);
    if (k == 2) {
      writevardecl(e);
      // A record's variables hold the record last moved, not declared values.
      if (!file || bankof(e)) writevalues(e);
    }
    if (k == 6) writefiletype(e);
    if (k == 3 && !writetabledef(e)) return lstfail(kLstNoForm);
    lstflush();
    // Chains run upward; anything else is damage and ends the walk.
    const int32_t next = dw(e);
    cursor[k] = next > e ? next : 0;
  }
  if (!open) return;
  line("END");
  line("");
  if (!w.related) writerelation();
  w.related = true;
}

void writedefine() {
  tDeclWalk w;
  writedefine(w, 0);
}

void writerelationline(int32_t kind, int32_t set, int32_t target) {
  static const char* const kinds[] = {"TIME ", "ROW ", "COLUMN ", "KEY "};
  if (kind < 1 || kind > 4) return lstfail(kLstNoForm);
  lstputs(kinds[kind - 1]);
  lstputname(set);
  lstputs(kind == 1 ? " BY " : " = ");
  lstputname(target);
}

void writerelation() {
  // A set's relations are given by the SELECT lines that name them, run as
  // the program is compiled.
  bool any = false;
  const int32_t limit = workstate().dictionary.words;
  int32_t steps = 0;
  for (int32_t e = workstate().codearea.at(10); e > 0 && workstate().dictionary.holds(e, 8) && steps++ < limit; e = dw(e)) {
    for (int32_t r = 0; r < 4; ++r) {
      const int32_t target = dw(e + 4 + r);
      if (!target) continue;
      any = true;
      lst.length = 0;
      lstputs("SELECT ");
      writerelationline(r + 1, e, target);
      lstflush();
    }
    if (dw(e) <= e) break;
  }
  if (any) line("");
}

}  // namespace vendrika
