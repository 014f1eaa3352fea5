/*
 * Builds output one line at a time in the session's line buffer and sends finished lines to a
 * window, console, file or capture list. Text, numbers and typed values are appended at linelen,
 * insblanks then justifies each field, and wrtline picks the devices, writes the line and empties
 * it. Values arrive in the transfer buffer, which rdtext and cnvvalue also use for their results.
 * The current number format is changed briefly while a value is formatted and then put back.
 * Reading back relies on order: valuewidth sets the positions that rdtext reads.
 */
#include "runtime/outline.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "platform/clock.h"
#include "runtime/fileunit.h"
#include "runtime/format.h"
#include "runtime/handles.h"
#include "runtime/rtfile.h"
#include "runtime/rtstring.h"
#include "store/store.h"

namespace vendrika {

namespace {

// Stream values are handles plus one, since 0 and 1 already mean no output and standard output.
// Handle 1 is therefore stream 2, and lookups subtract one again.
HandleTable<FILE*>& outfiles() {
  static HandleTable<FILE*> t;
  return t;
}

tOutState& os() { return sessionstate().out; }

FILE* outfile() {
  int32_t s = workstate().outstream;
  if (s == kOutStdout) return stdout;
  if (s < 2) return nullptr;
  FILE** f = outfiles().get(uint32_t(s - 1));
  return f ? *f : nullptr;
}

bool fileopen() { return workstate().outstream >= 2 && outfile(); }

// Break table of the language symbols: 0 end after, 1 end before, 2 end
// after unless a digit follows, 3 end after, or before when a digit follows;
// -1 for a character that is no symbol.
int breakvalue(char c) {
  switch (c) {
    case '*': case '/': case ')': case '=': case ':': case ';': case '!': case '%': case ']': return 0;
    case '(': case '$': case ' ': case '\'': case '"': case '\\': case '[': return 1;
    case ',': case '.': return 2;
    case '+': case '-': return 3;
    default: return -1;
  }
}

bool isdigitc(char c) { return c >= '0' && c <= '9'; }

// The lower bound of 1 matters to wrap, which may indent by up to width minus 1 and still needs
// one free column.
int32_t pagewidth() {
  int32_t w = os().pagewidth;
  if (w < 1) w = 1;
  if (w > kLineMax / 3) w = kLineMax / 3;  // room for the padded capture line
  return w;
}

// Breaks the full line at the page width and starts a continuation line.
void wrap(char pending) {
  // The character tables must be filled before charclass is read below; the static does this once,
  // on the first wrap.
  static bool tables = (initchartables(), true);
  (void)tables;
  tOutState& o = os();
  char* lb = linebuffer();
  int32_t pw = pagewidth();
  if (o.linelen > pw) o.linelen = pw;
  int32_t ind = o.contindent < 0 ? 0 : o.contindent >= pw ? pw - 1 : o.contindent;
  int32_t brk = -1;
  for (int32_t p = o.linelen - 1; p > ind && brk < 0; --p) {
    char c = lb[p];
    if (charclass[uint8_t(c)] & CC_NAME) continue;
    // At the last column the next character is not in the buffer yet, so the caller passes it in.
    // Without it, a point or sign at the edge could be parted from its digit.
    char next = p + 1 < o.linelen ? lb[p + 1] : pending;
    switch (breakvalue(c)) {
      case -1: brk = p + 1; break;
      case 0: brk = p + 1; break;
      case 1: brk = p; break;
      // A comma or point before a digit is no break, so the scan moves on to the left and 3.14 is
      // not split at its point.
      case 2: if (!isdigitc(next)) brk = p + 1; break;
      case 3: brk = isdigitc(next) ? p : p + 1; break;
    }
  }
  // With no usable break the line is cut hard at its full length, and nothing is carried over.
  if (brk <= ind) brk = o.linelen;
  // The tail is copied out first because the indent and the carried text overwrite the same buffer
  // from column 0.
  std::string moved(lb + brk, size_t(o.linelen - brk));
  o.linelen = brk;
  // This also sets pagebreak to 0, so a requested new page applies to the first part only, not to
  // the continuation.
  wrtline();
  std::memset(lb, ' ', size_t(ind));
  o.linelen = ind;
  size_t k = 0;
  while (k < moved.size() && moved[k] == ' ') ++k;
  for (; k < moved.size(); ++k) lb[o.linelen++] = moved[k];
}

}  // namespace

int32_t outopen(const char* name) { return outopenmode(name, "w+"); }

int32_t outopenmode(const char* name, const char* mode) {
  FILE* f = name ? std::fopen(rtfilename(name), mode) : nullptr;
  if (!f) return 0;
  uint32_t h = outfiles().put(f);
  // When the table gives no handle, the file must be closed here, as no stream value would exist
  // to close it by.
  if (!h) {
    std::fclose(f);
    return 0;
  }
  return int32_t(h) + 1;
}

void outclose(int32_t stream) {
  if (stream < 2) return;
  // The handle leaves the table before the file is closed, so a later lookup cannot find a closed
  // FILE.
  if (auto f = outfiles().take(uint32_t(stream - 1)); f && *f) std::fclose(*f);
}

char* linebuffer() { return sessionstate().linebuf; }

// Returns 0 for nothing, 1 for the window, 2 for console and window, 3 for the output file. Only
// channel 1 can reach the file or be silenced; other channels go to the screen, as does channel 1
// when its stream has no open file.
int32_t outdevice(int32_t channel) {
  if (channel == 1) {
    if (workstate().outstream == kOutNone) return 0;
    if (fileopen()) return 3;
  }
  return workstate().inputmode > 0 ? 2 : 1;
}

void outtext(int32_t channel, const char* text, int32_t n) {
  if (n <= 0) return;
  switch (outdevice(channel)) {
    case 2:
      if (outhooks.consoletext) outhooks.consoletext(text, n);
      else std::fwrite(text, 1, size_t(n), stdout);
      // Console output is shown in the text window as well, when a window hook is set.
      [[fallthrough]];
    case 1:
      if (outhooks.windowtext) outhooks.windowtext(text, n);
      break;
    case 3:
      std::fwrite(text, 1, size_t(n), outfile());
      break;
    default:
      break;
  }
}

void outnewline(int32_t channel) {
  switch (outdevice(channel)) {
    case 2:
      if (outhooks.consolenewline) outhooks.consolenewline();
      else std::fputc('\n', stdout);
      [[fallthrough]];
    case 1:
      if (outhooks.windownewline) outhooks.windownewline();
      break;
    case 3:
      std::fputc('\n', outfile());
      break;
    default:
      break;
  }
}

// Writes in blocks of up to 256, so 600 characters go out as 256, 256 and 88. A count of zero or
// less writes nothing.
void outrepeat(int32_t channel, char c, int32_t n) {
  char buf[256];
  std::memset(buf, c, sizeof buf);
  while (n > 0) {
    int32_t k = n < 256 ? n : 256;
    outtext(channel, buf, k);
    n -= k;
  }
}

void outreset(int32_t channel) {
  int32_t d = outdevice(channel);
  if ((d == 1 || d == 2) && os().clearflag && outhooks.windowreset) outhooks.windowreset();
  if (d == 3) std::fputc('\f', outfile());
}

// Turns the text from start to the line's end into a field: a positive width justifies right, a
// negative one left, and 0 changes nothing. With start 2, linelen 5 and width 5, the three
// characters move to column 4, columns 2 and 3 become blank and linelen becomes 7. Longer text
// keeps its first characters.
void insblanks(int32_t start, int32_t width) {
  tOutState& o = os();
  char* lb = linebuffer();
  if (width == 0 || start < 0 || start > o.linelen) return;
  int32_t w = width < 0 ? -width : width;
  if (start + w > kLineMax) w = kLineMax - start;
  int32_t len = o.linelen - start;
  if (len > w) {
    // Cut: the characters past the field are blanked.
    std::memset(lb + start + w, ' ', size_t(len - w));
    len = w;
  }
  if (width > 0) {
    std::memmove(lb + start + (w - len), lb + start, size_t(len));
    std::memset(lb + start, ' ', size_t(w - len));
  } else {
    std::memset(lb + start + len, ' ', size_t(w - len));
  }
  o.linelen = start + w;
}

// With width 0 the text flows and wraps at the page width; with a width it is cut to the field and
// stops at the page edge. A zero byte ends the text before n. Empty text still produces a blank
// field.
void addtext(const char* text, int32_t n, int32_t width) {
  tOutState& o = os();
  char* lb = linebuffer();
  if (!text || n <= 0) {
    if (width != 0) insblanks(o.linelen, width);
    return;
  }
  int32_t pw = pagewidth();
  int32_t start = o.linelen;
  int32_t size = width < 0 ? -width : width;
  if (width != 0 && n > size) n = size;
  for (int32_t i = 0; i < n && text[i]; ++i) {
    if (o.linelen >= pw) {
      if (width != 0) break;
      wrap(text[i]);
      start = 0;
    }
    if (o.linelen >= kLineMax) break;
    lb[o.linelen++] = text[i];
  }
  // Trailing blanks go before the field is padded, otherwise right-justified text would end short
  // of the field's right edge.
  if (width != 0) {
    while (o.linelen > start && lb[o.linelen - 1] == ' ') --o.linelen;
    insblanks(start, width);
  }
}

void addmsg(int32_t n, int32_t width) {
  const uint8_t* t = langtext(n);
  if (!t) return;
  // The first byte of the message text is its length and the characters follow it.
  addtext(reinterpret_cast<const char*>(t + 1), t[0], width);
}

void wrtline() {
  tOutState& o = os();
  char* lb = linebuffer();
  int32_t len = o.linelen < 0 ? 0 : o.linelen;
  // Blanks to put before n characters in a width of w: 11 characters centred in 80 get 34. Callers
  // cut n to w first, so the result is not negative.
  auto pad = [&](int32_t w, int32_t n) {
    if (o.justify == 0) return (w - n) / 2;
    if (o.justify > 0) return w - n;
    return 0;
  };
  // A capture list takes the line instead of the devices; justification becomes real blanks within
  // the item.
  if (capturelist) {
    int32_t pw = pagewidth();
    int32_t n = len < pw ? len : pw;
    std::string item(size_t(pad(pw, n)), ' ');
    item.append(lb, size_t(n));
    listinsert(rtptr<tItemList>(capturelist), item.data(), uint32_t(item.size()), nullptr);
  } else {
    std::string text(lb, size_t(len));
    // The quotes are added before the length is taken, so they count in the padding and the cut.
    if ((fmtcurrent()->flags & FMT_CUTHALF) && len > 0) text = "\"" + text + "\"";
    int32_t tl = int32_t(text.size());
    auto display = [&]() {
      int32_t w = outhooks.windowwidth ? outhooks.windowwidth() : pagewidth();
      int32_t n = tl < w ? tl : w;
      outrepeat(0, ' ', pad(w, n));
      outtext(0, text.data(), n);
      if (o.pagebreak >= 0) outnewline(0);
    };
    auto listing = [&]() {
      int32_t w = pagewidth();
      int32_t n = tl < w ? tl : w;
      if (o.pagebreak > 0) outreset(1);
      outrepeat(1, ' ', pad(w, n));
      outtext(1, text.data(), n);
      if (o.pagebreak >= 0) outnewline(1);
    };
    if (workstate().inputmode > 0 || o.echo == 2) {
      listing();
      // The extra display is made only when the listing went to a file; without one, channel 1 has
      // already written to the screen.
      if (fileopen() && workstate().inputmode > 0 && o.echo == 0) display();
    } else {
      display();
      if (o.echo != 0) listing();
    }
  }
  o.linecount++;
  o.linelen = 0;
  // The page request holds for one line only, while justify stays in force until changed.
  o.pagebreak = 0;
}

// Negative counts wait 0 seconds; 2 sets the end 2000 ms after the present clock.
void waitseconds(int32_t n) { os().waituntil = int64_t(clockms()) + int64_t(n > 0 ? n : 0) * 1000; }

bool waitdone() {
  if (os().waituntil == 0 || int64_t(clockms()) >= os().waituntil) {
    os().waituntil = 0;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- values

void addnumber(double value, int32_t width, int32_t type) {
  tNumFormat* f = fmtcurrent();
  tNumFormat keep = *f;
  char buf[FMTNUMMAX];
  int n = 0;
  if (type == -2) {
    n = codename(buf, uint32_t(int64_t(value)));
  } else {
    f->width = 0;
    if (type == -1) {
      f->sigdigits = 12;
      f->decimals = 0;
      f->flags &= ~(FMT_EXPALWAYS | FMT_TRIMZEROS | FMT_POINT);
    } else if (type == -3) {
      f->sigdigits = 7;
      f->flags |= FMT_EXPALWAYS;
      if (width <= 0) f->flags &= ~FMT_PLUSSIGN;
    } else {
      f->sigdigits = 7;
      f->decimals = type;
    }
    // Commas survive only while commaallow is 3. A caller sets another value to suppress them for
    // one number, and it returns to 3 afterwards.
    if (f->commaallow != 3) f->flags &= ~FMT_COMMAS;
    f->flags |= FMT_NOPAD;
    // Stars are switched off only while the digits are made; addnumberfield needs the restored
    // flag to decide on overflow itself.
    f->flags &= ~FMT_STARS;
    n = fmtnumber(buf, value, sizeof buf);
    keep.commaallow = 3;
    *f = keep;
  }
  f->commaallow = 3;
  if (type == -2) {
    int32_t start = os().linelen;
    char* lb = linebuffer();
    for (int i = 0; i < n && os().linelen < kLineMax; ++i) lb[os().linelen++] = buf[i];
    insblanks(start, width);
  } else {
    addnumberfield(buf, n, width);
  }
}

void addnumberfield(const char* text, int32_t n, int32_t width) {
  int32_t start = os().linelen;
  char* lb = linebuffer();
  int32_t w = width < 0 ? -width : width;
  // Cutting digits off would show a different number: a number wider than
  // its field is stars with the overflow flag, else it widens the field.
  bool stars = width != 0 && n > w && (fmtcurrent()->flags & FMT_STARS);
  for (int32_t i = 0; i < (stars ? w : n) && os().linelen < kLineMax; ++i) lb[os().linelen++] = stars ? '*' : text[i];
  // Skipped for a number wider than its field, because insblanks would cut its digits.
  if (n <= w) insblanks(start, width);
}

namespace {

int32_t accword() { return transferbuf()[0]; }

void appendraw(const char* s, int32_t n) {
  char* lb = linebuffer();
  for (int32_t i = 0; i < n && os().linelen < kLineMax; ++i) lb[os().linelen++] = s[i];
}

}  // namespace

// Formats the accumulator by type: above 0 text of that many bytes, 0 a float, -1 an integer, -2 a
// code, -3 cents, -4 a date, -5 a double. A double is first narrowed to a float in place, so the
// accumulator no longer holds the original.
void addvalue(int32_t type, int32_t width, int32_t subtype) {
  int32_t* acc = transferbuf();
  tNumFormat* f = fmtcurrent();
  if (type == -5) {
    putf32(acc, float(getf64(acc)));
    type = 0;
  }
  bool zero = type <= 0 && (type == 0 ? getf32(acc) == 0.0f : acc[0] == 0);
  int32_t start = os().linelen;
  // A zero shows as a blank field when zerodisplay is 1, else as two dashes, with a blank after
  // them in fields wider than 8.
  if (f->zerodisplay != 0 && zero) {
    if (f->zerodisplay != 1) {
      appendraw("--", 2);
      if (width > 8) appendraw(" ", 1);
    }
    insblanks(start, width);
    return;
  }
  if (type == -2) {
    addnumber(double(uint32_t(acc[0])), width, -2);
  } else if (type > 0) {
    addtext(reinterpret_cast<const char*>(acc), type < kTransferBytes ? type : kTransferBytes, width);
  } else if (type == 0) {
    double x = getf32(acc);
    if (subtype >= 10) addnumber(x, width, -3);
    else if (subtype == -1) {
      f->commaallow = 200;
      addnumber(x, width, 0);
    } else addnumber(x, width, subtype < 0 ? 0 : subtype);
  } else if (type == -4 || (type == -1 && subtype == 1)) {
    char buf[16] = {};
    int n = fmtdate(acc[0], buf, f->datelayout);
    appendraw(buf, n);
    insblanks(start, width);
  } else if (type == -3 || (type == -1 && subtype == 2)) {
    // Whole units and cents are formatted apart and the sign is added last, since -5 cents has a
    // whole part of 0 that would lose it. Without commas, -123456 gives 1234 and 56, then
    // -1234.56, or (1234.56) with FMT_PARENS. The 64-bit copy lets the lowest i32 be negated.
    int64_t cents = acc[0];
    bool neg = cents < 0;
    int64_t a = neg ? -cents : cents;
    tNumFormat keep = *f;
    f->width = 0;
    f->decimals = 0;
    f->sigdigits = 12;
    f->flags = (f->flags & (FMT_COMMAS | FMT_PARENS)) | FMT_NOPAD;
    char buf[FMTNUMMAX];
    int n = fmtnumber(buf, double(a / 100), sizeof buf);
    *f = keep;
    std::string s(buf, size_t(n));
    char frac[4];
    std::snprintf(frac, sizeof frac, "%02d", int(a % 100));
    s += ".";
    s += frac;
    if (neg) s = (f->flags & FMT_PARENS) ? "(" + s + ")" : "-" + s;
    addnumberfield(s.data(), int32_t(s.size()), width);
  } else {
    f->commaallow = 200;
    addnumber(double(accword()), width, -1);
  }
}

// Uses the buffer beyond the line's end as scratch: the value is formatted there, its first and
// last nonblank positions are stored and linelen is put back. The characters stay in place for
// rdtext. For an all-blank result linepos1 is below linepos0.
void valuewidth(int32_t type) {
  int32_t start = os().linelen;
  addvalue(type, 0, 0);
  char* lb = linebuffer();
  int32_t a = start, b = os().linelen - 1;
  while (a <= b && lb[a] == ' ') ++a;
  while (b >= a && lb[b] == ' ') --b;
  os().linepos0 = a;
  os().linepos1 = b;
  os().linelen = start;
}

int32_t roundint(double x, int* status) {
  double r = roundhalf(x);
  // The range is tested after rounding and before the cast, which is undefined for a value that
  // does not fit. So 2147483647.4 is accepted and 2147483647.5 overflows. NaN fails both tests.
  if (r >= -2147483648.0 && r <= 2147483647.0) return int32_t(r);
  if (status) *status = RDOVERFLOW;
  if (std::isnan(r)) return 0;
  return r < 0 ? INT32_MIN : INT32_MAX;
}

// Parses the characters between linepos0 and linepos1 into the accumulator as the given type. Text
// is padded with blanks or cut to its size.
void rdtext(int32_t type) {
  const char* lb = linebuffer();
  int32_t a = os().linepos0, b = os().linepos1;
  int32_t n = b >= a ? b - a + 1 : 0;
  int32_t* acc = transferbuf();
  std::string text(lb + a, size_t(n));
  if (type > 0) {
    int32_t k = type < kTransferBytes ? type : kTransferBytes;
    std::memset(acc, ' ', size_t(k));
    std::memcpy(acc, text.data(), size_t(n < k ? n : k));
    return;
  }
  int st = 0;
  if (type == -2) {
    acc[0] = int32_t(namecodeof(text.c_str(), int32_t(text.size()), nullptr));
  } else if (type == -4) {
    int m = 0;
    acc[0] = rddate(text.c_str(), int(text.size()), &st, &m);
    if (m) setmsg(m);
  } else {
    double x = rdnumber(text.c_str(), int(text.size()), &st);
    if (type == 0) putf32(acc, float(x));
    else if (type == -5) putf64(acc, x);
    else acc[0] = roundint(x * (type == -3 ? 100 : 1), &st);
  }
  // A successful read leaves an earlier I/O status standing.
  if (st) workstate().iostatus = st;
}

void cnvvalue(int32_t from, int32_t to) {
  int32_t* acc = transferbuf();
  auto intlike = [](int32_t t) { return t == -1 || t == -3 || t == -4; };
  int st = 0;
  auto clampint = [&st](double x) { return roundint(x, &st); };
  if (from == to) return;
  if (from == -5 && intlike(to)) {
    acc[0] = clampint(getf64(acc) * (to == -3 ? 100 : 1));
  } else if (from == -5 && to == 0) {
    putf32(acc, float(getf64(acc)));
  } else if (intlike(from) && to == -5) {
    putf64(acc, double(acc[0]) / (from == -3 ? 100 : 1));
  } else if (intlike(from) && to == 0) {
    putf32(acc, float(double(acc[0]) / (from == -3 ? 100 : 1)));
  } else if (from == 0 && (intlike(to) || to == -5)) {
    float x = getf32(acc);
    uint32_t bits = uint32_t(acc[0]);
    // These codes sit in the float's bit pattern, not its numeric value, so they are tested as an
    // integer. The result is zero, with a message when missingnames is set.
    if (bits >= 1 && bits <= 4) {
      // A missing-value code.
      if (fmtcurrent()->missingnames) setmsg(int32_t(bits));
      acc[0] = 0;
      if (to == -5) putf64(acc, 0.0);
      return;
    }
    if (to == -5) putf64(acc, double(x));
    else acc[0] = clampint(double(x) * (to == -3 ? 100 : 1));
  } else {
    // Remaining pairs go through printed text: 1250 cents to type -1 is written as 12.50, read as
    // 12.5 and rounded to 13.
    int32_t keep = os().linelen;
    valuewidth(from);
    rdtext(to);
    os().linelen = keep;
  }
  if (st) workstate().iostatus = st;
}

}  // namespace vendrika
