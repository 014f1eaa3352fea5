#include "runtime/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "runtime/rtstring.h"

namespace vendrika {

namespace {
tNumFormat defaultformat;
tNumFormat* current = &defaultformat;

// Fixed working buffer of one formatted number: the integer part of a number
// up to 1e256 with commas, a bounded fraction and the decorations.
constexpr int WORK = 768;
constexpr int MAXDECIMALS = 100;

struct textbuf {
  char b[WORK];
  int n = 0;
  void add(char c) {
    if (n < WORK - 1) b[n++] = c;
  }
  void add(const char* s, int len) {
    if (len > WORK - 1 - n) len = WORK - 1 - n;
    if (len <= 0) return;
    std::memcpy(b + n, s, size_t(len));
    n += len;
  }
};
}  // namespace

tNumFormat* fmtcurrent() { return current; }
void fmtsetcurrent(tNumFormat* s) { current = s ? s : &defaultformat; }

namespace {

// True when 2 * ax * 10^q is an odd integer: ax lies exactly halfway between
// two multiples of 10^-q, so rounding there must break a tie. With
// ax = m * 2^k (m odd) that is k = -(q + 1) for q >= 0, and for q < 0 it is
// k = -q - 1 with 5^-q dividing m.
bool halfway(double ax, int q) {
  // Straight from the bits: this runs for every number formatted.
  const uint64_t bits = std::bit_cast<uint64_t>(ax) & ~(uint64_t(1) << 63);
  const int be = int(bits >> 52);
  if (be == 0x7ff) return false;
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  int k;
  if (be == 0) {
    k = -1074;  // subnormal
  } else {
    m |= uint64_t(1) << 52;
    k = be - 1075;
  }
  if (m == 0) return false;
  int tz = std::countr_zero(m);
  m >>= tz;
  k += tz;
  if (q >= 0) return k == -(q + 1);
  int p = -q;
  if (p > 22 || k != p - 1) return false;
  uint64_t five = 1;
  for (int i = 0; i < p; ++i) five *= 5;
  return m % five == 0;
}

// Adds one unit in the last place of a digit string (points are passed
// over); returns 1 when the carry ran out of the first digit.
int incdigits(char* d, int len) {
  for (int i = len - 1; i >= 0; --i) {
    if (d[i] == '.') continue;
    if (d[i] != '9') {
      ++d[i];
      return 0;
    }
    d[i] = '0';
  }
  return 1;
}

// |x| rounded once to dec places from its exact binary value, written as
// integer digits, a point (when dec > 0) and dec fraction digits. Ties go
// away from zero, or are cut with cuthalf. Returns the length.
int fixedround(double ax, int dec, bool cuthalf, char* out, int cap) {
  if (!halfway(ax, dec)) {
    auto r = std::to_chars(out, out + cap, ax, std::chars_format::fixed, dec);
    return int(r.ptr - out);
  }
  // The value ends in a 5 at place dec + 1, so this text is exact.
  auto r = std::to_chars(out, out + cap, ax, std::chars_format::fixed, dec + 1);
  int len = int(r.ptr - out) - 1;
  if (dec == 0) --len;  // the point in front of that 5
  if (!cuthalf && incdigits(out, len)) {
    std::memmove(out + 1, out, size_t(len));
    out[0] = '1';
    ++len;
  }
  return len;
}

}  // namespace

void fmtfloat(double x, int n, int* exponent, int* negative, char* digits) {
  if (n < 0) n = 0;
  if (n > 30) n = 30;
  if (negative) *negative = x < 0 ? 1 : 0;
  double ax = std::fabs(x);
  std::memset(digits, '0', size_t(n));
  digits[n] = 0;
  *exponent = 0;
  if (!(ax >= 1e-256 && ax <= 1e256)) return;  // also zero, infinities and NaN
  // Rounded once, from the exact value, to at most 18 digits.
  int p = n < 18 ? n : 18;
  char t[48];
  // Without digits only the exponent is wanted: that of the value itself.
  auto res = std::to_chars(t, t + sizeof t - 1, ax, std::chars_format::scientific, p > 0 ? p - 1 : 17);
  *res.ptr = 0;
  int exp = std::atoi(std::strchr(t, 'e') + 1) + 1;
  if (p == 0) {
    *exponent = exp;
    return;
  }
  if (halfway(ax, p - exp)) {
    // Exactly halfway: the text one digit longer is exact; round it up.
    res = std::to_chars(t, t + sizeof t - 1, ax, std::chars_format::scientific, p);
    *res.ptr = 0;
    if (incdigits(t, p == 1 ? 1 : p + 1)) {
      t[0] = '1';
      ++exp;
    }
  }
  digits[0] = t[0];
  if (p > 1) std::memcpy(digits + 1, t + 2, size_t(p - 1));
  *exponent = exp;
}

double powten(int n) {
  // Correctly rounded powers; a product of partial powers drifts by several
  // units in the last place for large n.
  static double table[309];
  static bool ready = false;
  if (!ready) {
    for (int i = 0; i <= 308; ++i) {
      char t[16];
      std::snprintf(t, sizeof t, "1e%d", i);
      table[i] = std::strtod(t, nullptr);
    }
    ready = true;
  }
  if (n >= 9999) return HUGE_VAL;
  if (n <= -9999) return 0.0;
  int a = n < 0 ? -n : n;
  double r = a <= 308 ? table[a] : HUGE_VAL;
  return n < 0 ? 1.0 / r : r;
}

int digitround(char* digits, int n, int length) {
  if (n < 0) {
    digits[0] = 0;
    return 0;
  }
  if (n >= length) {
    digits[n < length ? n : length] = 0;
    return 0;
  }
  char d = digits[n];
  digits[n] = 0;
  if (d < '5' || (d == '5' && n == length - 1)) return 0;
  int i = n - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
    return 0;
  }
  // Carry out of the first digit: 1 followed by zeros, one digit longer.
  if (n > 0) {
    digits[0] = '1';
    for (int k = 1; k <= n; ++k) digits[k] = '0';
  } else {
    digits[0] = '1';
  }
  digits[n + 1] = 0;
  return 1;
}

double roundhalf(double x) {
  double r = std::floor(std::fabs(x) + 1e-35 + 0.5);
  return x < 0 ? -r : r;
}

namespace {

// Trailing zeros and fill digits after the point go, keeping mindec of them.
void trimfraction(textbuf& t, int pointpos, int mindec, char fill, bool keeppoint) {
  if (pointpos < 0) return;
  while (t.n - pointpos - 1 > mindec && (t.b[t.n - 1] == '0' || t.b[t.n - 1] == fill)) --t.n;
  if (t.n - 1 == pointpos && !keeppoint) --t.n;
}

}  // namespace

int fmtnumber(char* buffer, double x, size_t cap) {
  const tNumFormat& s = *current;
  int flags = s.flags;
  int sig = s.sigdigits < 1 ? 1 : (s.sigdigits > 30 ? 30 : s.sigdigits);
  int dec = s.decimals < 0 ? 0 : (s.decimals > MAXDECIMALS ? MAXDECIMALS : s.decimals);
  char dg[WORK];
  int e = 0, neg = 0;
  if (!(std::fabs(x) <= 1e256)) {
    // Beyond the digits the formatter produces (and infinities, NaN): shown
    // as an overflow rather than as the 0 its digits would give.
    int n = s.width == 0 ? 29 : std::min(std::abs(s.width), 29);
    if (cap == 0) return 0;
    if (size_t(n) + 1 > cap) n = int(cap - 1);
    std::memset(buffer, '*', size_t(n));
    buffer[n] = 0;
    return n;
  }
  // The plain fixed form of a value whose integer digits and decimals stay
  // below the significant digits is its text rounded at the decimals; that
  // text is made first and the significant digits are not needed (fl >= 0).
  const bool plainfixed = !(flags & (FMT_EXPALWAYS | FMT_EXPLIMITS | FMT_EXPFIT | FMT_TRIMZEROS));
  char fx[WORK];
  int fl = -1;
  if (x == 0) {
    std::memset(dg, '0', size_t(sig));
    dg[sig] = 0;
  } else {
    if (plainfixed) {
      fl = fixedround(std::fabs(x), dec, flags & FMT_CUTHALF, fx, WORK - 1);
      const int ip = dec > 0 ? fl - dec - 1 : fl;
      const int intdigits = ip == 1 && fx[0] == '0' ? 0 : ip;
      // Rounding to the significant digits adds at most one integer digit.
      if (intdigits + 1 + dec < sig) neg = x < 0;
      else fl = -1;
    }
    if (fl < 0) fmtfloat(x, sig, &e, &neg, dg);
  }
  bool commas = (flags & FMT_COMMAS) && s.commaallow == 3;

  auto room = [&](int f) {
    int w = s.width == 0 ? 29 : std::abs(s.width);
    if (w > 29) w = 29;
    if (f & FMT_DOLLAR) --w;
    if (neg)
      w -= (f & FMT_PARENS) ? 2 : 1;
    else if (f & FMT_PLUSSIGN)
      --w;
    if (f & FMT_TRAILBLANK) --w;
    return w;
  };
  int w = room(flags);

  bool expform = (flags & FMT_EXPALWAYS) || (x != 0 && (flags & FMT_EXPLIMITS) && (e < s.explow || e > s.exphigh));
  if (!expform && (flags & FMT_EXPFIT)) {
    bool signroom = false;
    if (e > 0) {
      int fixed = e + (dec > 0 || (flags & FMT_POINT) ? dec + 1 : 0);
      int withcommas = fixed + (commas && e >= 4 ? (e - 1) / 3 : 0);
      if (withcommas > w) {
        expform = true;
        signroom = fixed <= w;
      }
    } else if (e + dec < 1 && x != 0) {
      expform = true;
      signroom = true;
    }
    if (signroom && s.width >= 1 && !(flags & (FMT_PLUSSIGN | FMT_NOPAD))) {
      flags |= FMT_PLUSSIGN;
      w = room(flags);
    }
  }

  textbuf t;
  if (fl >= 0) {
    // The text rounded at the decimals is the number: only commas and a
    // point asked for without decimals go in.
    const int ip = dec > 0 ? fl - dec - 1 : fl;
    if (commas && ip > 3) {
      for (int i = 0; i < ip; ++i) {
        if (i > 0 && (ip - i) % 3 == 0) t.add(',');
        t.add(fx[i]);
      }
      t.add(fx + ip, fl - ip);
    } else {
      t.add(fx, fl);
    }
    if (dec == 0 && (flags & FMT_POINT)) t.add('.');
  } else if (!expform) {
    int ndig = sig;
    if (!(flags & FMT_TRIMZEROS)) {
      int keep = e + dec;
      if (keep < sig) {
        // The asked place cuts inside the significant digits: round there
        // once, from the exact value, not from the rounded digits.
        fl = fixedround(std::fabs(x), dec, flags & FMT_CUTHALF, fx, WORK - 1);
        int ip = dec > 0 ? fl - dec - 1 : fl;
        const char* fr = fx + ip + (dec > 0 ? 1 : 0);
        ndig = 0;
        if (ip == 1 && fx[0] == '0') {
          e = 0;
        } else {
          e = ip;
          for (int i = 0; i < ip; ++i) dg[ndig++] = fx[i];
        }
        for (int i = 0; i < dec; ++i) dg[ndig++] = fr[i];
        dg[ndig] = 0;
      } else {
        for (int i = sig; i < keep && i < WORK - 1; ++i) dg[i] = s.filldigit;
        ndig = keep < WORK - 1 ? keep : WORK - 1;
        dg[ndig] = 0;
      }
    }
    // Integer part.
    int intstart = t.n;
    if (e <= 0) {
      t.add('0');
    } else {
      for (int i = 0; i < e; ++i) t.add(i < ndig ? dg[i] : s.filldigit);
    }
    int intlen = t.n - intstart;
    // Fraction part.
    int pointpos = -1;
    textbuf frac;
    for (int i = e; i < 0; ++i) frac.add('0');
    for (int i = e > 0 ? e : 0; i < ndig; ++i) frac.add(dg[i]);
    if (flags & FMT_TRIMZEROS)
      while (frac.n < dec) frac.add(s.filldigit);
    if (frac.n > 0 || (flags & FMT_POINT)) {
      pointpos = t.n;
      t.add('.');
      t.add(frac.b, frac.n);
    }
    if (flags & FMT_TRIMZEROS) trimfraction(t, pointpos, dec, s.filldigit, flags & FMT_POINT);
    if (commas && intlen > 3) {
      textbuf c;
      for (int i = 0; i < intlen; ++i) {
        if (i > 0 && (intlen - i) % 3 == 0) c.add(',');
        c.add(t.b[intstart + i]);
      }
      c.add(t.b + intstart + intlen, t.n - intstart - intlen);
      t = c;
    }
  } else {
    if (x == 0) e = s.mantdigits;
    int md = s.mantdigits < 1 ? 1 : (s.mantdigits > 30 ? 30 : s.mantdigits);
    int pe = e - md;
    auto expdigitcount = [](int v) {
      int c = 1;
      for (v = std::abs(v); v >= 10; v /= 10) ++c;
      return c;
    };
    int m = s.expdigits == 0 ? w - 3 - expdigitcount(pe) - ((flags & FMT_EXPPLUS) ? 1 : 0) : w - 3 - s.expdigits;
    if (m > sig) m = sig;
    if (m < md) m = md;
    if (m < sig && x != 0) {
      // Rounded once to the mantissa's digits, from the exact value.
      fmtfloat(x, m, &e, &neg, dg);
      pe = e - md;
    } else if (m < sig) {
      dg[m] = 0;
    }
    while (int(std::strlen(dg)) < m) {
      size_t l = std::strlen(dg);
      dg[l] = '0';
      dg[l + 1] = 0;
    }
    int frac = m - md;
    for (int i = 0; i < md; ++i) t.add(dg[i]);
    int pointpos = -1;
    if (frac > 0 || (flags & FMT_POINT)) {
      pointpos = t.n;
      t.add('.');
      for (int i = md; i < m; ++i) t.add(dg[i]);
    }
    if (flags & FMT_TRIMZEROS) trimfraction(t, pointpos, dec, s.filldigit, flags & FMT_POINT);
    t.add(s.expletter);
    if (pe < 0)
      t.add('-');
    else if (flags & FMT_EXPPLUS)
      t.add('+');
    else if (s.expdigits)
      t.add(' ');
    char ex[16];
    int el = std::snprintf(ex, sizeof ex, "%0*d", s.expdigits > 9 ? 9 : s.expdigits, std::abs(pe));
    t.add(ex, el);
  }

  // Sign, currency, trailing blank around the body, written straight to
  // the buffer once the length is known.
  char pre[2], post[2];
  int pn = 0, qn = 0;
  if (flags & FMT_DOLLAR) pre[pn++] = '$';
  if (neg) {
    pre[pn++] = (flags & FMT_PARENS) ? '(' : '-';
  } else if (flags & FMT_PLUSSIGN) {
    pre[pn++] = s.possign;
  }
  if (neg && (flags & FMT_PARENS)) post[qn++] = ')';
  if (flags & FMT_TRAILBLANK) post[qn++] = ' ';
  const int aw = s.width == 0 ? 29 : std::abs(s.width);
  int total = std::min(pn + t.n + qn, WORK - 1);
  const bool stars = (flags & FMT_STARS) && total > aw;
  if (stars) total = std::min(aw, WORK - 1);
  int padn = 0;
  if (!(flags & FMT_NOPAD) && s.width != 0 && total < aw) padn = std::min(aw, WORK - 1) - total;
  if (cap == 0) return 0;
  const int n = total + padn;
  if (size_t(n) + 1 > cap) {
    // Refuse rather than cut digits off a number.
    std::memset(buffer, '*', cap - 1);
    buffer[cap - 1] = 0;
    return int(cap - 1);
  }
  char* o = buffer;
  if (padn && s.width > 0) o = static_cast<char*>(std::memset(o, s.padchar, size_t(padn))) + padn;
  if (stars) {
    o = static_cast<char*>(std::memset(o, '*', size_t(total))) + total;
  } else {
    // Cut at total only when the parts overran the working buffer.
    char* const end = o + total;
    for (int i = 0; i < pn && o < end; ++i) *o++ = pre[i];
    const int body = std::min(t.n, int(end - o));
    std::memcpy(o, t.b, size_t(body));
    o += body;
    for (int i = 0; i < qn && o < end; ++i) *o++ = post[i];
  }
  if (padn && s.width < 0) o = static_cast<char*>(std::memset(o, ' ', size_t(padn))) + padn;
  *o = 0;
  return n;
}

namespace {
// Significant digits handed to the converter. A double's halfway points need
// at most 768 of them; a longer mantissa keeps its first digits and one
// nonzero digit standing for the rest, which rounds the same way.
constexpr int kMantDigits = 780;
}  // namespace

double rdnumber(const char* text, int n, int* status) {
  tNumFormat& s = *current;
  if (status) *status = 0;
  s.dblflag = 0;
  s.decimals = 0;
  if (!text || n <= 0) return 0.0;
  int len = 0;
  while (len < n && text[len]) ++len;
  int i = 0;
  if (charclass[uint8_t(' ')] == 0) initchartables();
  while (i < len && (charclass[uint8_t(text[i])] & CC_BLANK)) ++i;
  if (i >= len) return 0.0;
  int first = i;
  bool neg = false;
  if (text[i] == '-' || text[i] == '+') neg = text[i++] == '-';
  // The digits are gathered without their point: value = 0.d1d2... x 10^dexp.
  char mant[kMantDigits + 1];
  int nm = 0;
  bool sticky = false;  // a nonzero digit beyond the ones kept
  int64_t dexp = 0;
  auto digit = [&](char c, bool fraction) {
    if (nm == 0 && c == '0') {
      if (fraction) --dexp;  // a leading zero behind the point
      return;
    }
    if (!fraction) ++dexp;
    if (nm < kMantDigits) mant[nm++] = c;
    else if (c != '0') sticky = true;
  };
  while (i < len && text[i] >= '0' && text[i] <= '9') digit(text[i++], false);
  bool point = false;
  if (i < len && text[i] == '.') {
    point = true;
    s.decimals = 1;
    ++i;
    while (i < len && text[i] >= '0' && text[i] <= '9') {
      digit(text[i++], true);
      if (s.decimals < INT32_MAX) ++s.decimals;
    }
  }
  int64_t ex = 0;
  if (i + 1 < len && std::strchr("eEdDqQ", text[i]) &&
      (text[i + 1] == '-' || text[i + 1] == '+' || (text[i + 1] >= '0' && text[i + 1] <= '9'))) {
    if (std::strchr("dDqQ", text[i])) s.dblflag = 1;
    if (!point) s.decimals = 1;
    ++i;
    // Signs as getint reads them: a minus, then a plus.
    bool eneg = false;
    if (i < len && text[i] == '-') eneg = true, ++i;
    if (i < len && text[i] == '+') ++i;
    // Anything past a million decimal places is out of every range; the
    // digits are still read to their end.
    while (i < len && text[i] >= '0' && text[i] <= '9') {
      if (ex < 1000000) ex = ex * 10 + (text[i] - '0');
      ++i;
    }
    if (eneg) ex = -ex;
  }
  double r = 0;
  bool overflow = false;
  if (nm > 0) {
    if (sticky) mant[nm++] = '1';
    int64_t e10 = dexp + ex - nm;  // value = digits x 10^e10
    if (dexp + ex > 400) {
      overflow = true;
    } else if (dexp + ex < -400) {
      r = 0;
    } else if (nm <= 15 && e10 >= -22 && e10 <= 22) {
      // Digits and power of ten are both exact doubles: one correctly
      // rounded operation.
      uint64_t v = 0;
      for (int k = 0; k < nm; ++k) v = v * 10 + uint64_t(mant[k] - '0');
      r = e10 >= 0 ? double(v) * powten(int(e10)) : double(v) / powten(int(-e10));
    } else {
      char b[kMantDigits + 16];
      std::memcpy(b, mant, size_t(nm));
      int bl = nm;
      b[bl++] = 'e';
      auto ex10 = std::to_chars(b + bl, b + sizeof b, e10);
      bl = int(ex10.ptr - b);
      auto res = std::from_chars(b, b + bl, r);
      if (res.ec == std::errc::result_out_of_range) {
        // Out of range either way: too large, or too small for a subnormal.
        overflow = dexp + ex > 0;
        r = 0;
      }
    }
    if (overflow) r = HUGE_VAL;
  }
  if (neg) r = -r;
  int j = i;
  while (j < len && (charclass[uint8_t(text[j])] & CC_BLANK)) ++j;
  if (status) {
    if (overflow)
      *status = RDOVERFLOW;
    else if (j < len)
      *status = i - first + 1;
  }
  return r;
}

int32_t datecentury(int32_t date) {
  int32_t c = date / 1000000;
  if (c != 0) return c;
  return (date / 10000) % 100 < 50 ? 20 : 19;
}

int fmtdate(int32_t date, char* buffer, int layout) {
  if (date < 0) date = 0;
  int32_t cen = datecentury(date);
  int32_t yy = (date / 10000) % 100, mm = (date / 100) % 100, dd = date % 100;
  int a = mm, b = dd;
  if (layout == 2 || layout == 3) a = dd, b = mm;
  int n;
  if (layout == 1 || layout == 3)
    n = std::snprintf(buffer, 11, "%02d/%02d/%02d%02d", a, b, cen % 100, yy);
  else
    n = std::snprintf(buffer, 11, "%02d/%02d/%02d", a, b, yy);
  return n;
}

int32_t rddate(const char* text, int n, int* status, int* msg) {
  if (status) *status = 0;
  if (msg) *msg = 0;
  if (!text || n <= 0) return 0;
  char b[64];
  int len = 0;
  while (len < n && len < 63 && text[len]) {
    b[len] = text[len];
    ++len;
  }
  b[len] = 0;
  const char* p = skipblanks(b);
  const char* first = p;
  // A part too long for an i32 is as wrong as one out of its range.
  bool over = false;
  int32_t month = getint(&p, 0, &over);
  if (over || month < 0 || month > 12) {
    if (msg) *msg = 112;
    return 0;
  }
  if (*p) ++p;
  int32_t day = getint(&p, 0, &over);
  if (over || day < 0 || day > 31) {
    if (msg) *msg = 113;
    return 0;
  }
  if (*p) ++p;
  const char* ystart = p;
  int32_t year = getint(&p, 0, &over);
  int ydigits = 0;
  for (const char* q = ystart; q < p; ++q)
    if (*q >= '0' && *q <= '9') ++ydigits;
  if (over || year < 0 || year > 9999 || (*ystart == '-')) {
    if (msg) *msg = 114;
    return 0;
  }
  if (ydigits > 0 && ydigits <= 2) year += year < 50 ? 2000 : 1900;
  const char* q = p;
  while (*q == ' ') ++q;
  if (*q && status) *status = int(p - first) + 1;
  return year * 10000 + month * 100 + day;
}

namespace {

// Expands repeat factors c(n) into out (at most cap-1 characters).
int expandpicture(const char* pic, char* out, int cap) {
  int k = 0;
  for (const char* p = pic; *p && k < cap - 1;) {
    char c = *p++;
    if (*p == '(' && p[1] >= '0' && p[1] <= '9') {
      const char* q = p + 1;
      int cnt = 0;
      while (*q >= '0' && *q <= '9') {
        if (cnt < 10000) cnt = cnt * 10 + (*q - '0');
        ++q;
      }
      if (*q == ')') {
        for (int i = 0; i < cnt && k < cap - 1; ++i) out[k++] = c;
        p = q + 1;
        continue;
      }
    }
    out[k++] = c;
  }
  out[k] = 0;
  return k;
}

inline char upc(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

}  // namespace

int fmtpicture(double x, const char* picture, char* out, size_t cap) {
  if (!out || cap == 0) return 0;
  out[0] = 0;
  if (!picture) return 0;
  char pic[512];
  int pl = expandpicture(picture, pic, sizeof pic);
  bool negative = x < 0;

  // Sign and currency forms.
  int pos = 0;
  char fixedsign = 0, floatsign = 0, trailsign = 0;
  bool crdb = false, fixeddollar = false, floatdollar = false;
  int floatsignend = -1, floatdollarend = -1;
  if (pl > 0 && (pic[0] == '+' || pic[0] == '-')) {
    int r = 0;
    while (r < pl && pic[r] == pic[0]) ++r;
    if (r >= 2) {
      floatsign = pic[0];
      floatsignend = r;
    } else {
      fixedsign = pic[0];
      pos = 1;
    }
  }
  int end = pl;
  if (!fixedsign && !floatsign) {
    if (pl > 0 && (pic[pl - 1] == '+' || pic[pl - 1] == '-')) {
      trailsign = pic[pl - 1];
      end = pl - 1;
    } else if (pl >= 2 && ((upc(pic[pl - 2]) == 'C' && upc(pic[pl - 1]) == 'R') ||
                           (upc(pic[pl - 2]) == 'D' && upc(pic[pl - 1]) == 'B'))) {
      crdb = true;
      end = pl - 2;
    }
  }
  if (pos < pl && pic[pos] == '$' && floatsign == 0) {
    int r = pos;
    while (r < pl && (pic[r] == '$' || pic[r] == ',')) ++r;
    int dollars = 0;
    for (int i = pos; i < r; ++i) dollars += pic[i] == '$';
    if (dollars >= 2) {
      floatdollar = true;
      floatdollarend = r;
    } else {
      fixeddollar = true;
    }
  }

  // Digit positions and decimals.
  auto isdigitpos = [&](int i) {
    char c = upc(pic[i]);
    if (c == '9' || c == '#' || c == 'Z' || c == '*') return true;
    if (c == '$' && floatdollar && i < floatdollarend) return true;
    if ((c == '+' || c == '-') && floatsign && i < floatsignend) return true;
    return false;
  };
  int positions = 0, decs = 0;
  bool afterpoint = false;
  for (int i = pos; i < end; ++i) {
    if (pic[i] == '.') afterpoint = true;
    if (pic[i] == '$' && fixeddollar) continue;
    if (isdigitpos(i)) {
      ++positions;
      if (afterpoint) ++decs;
    }
  }

  // Digits cut (not rounded) at exponent + decimals and aligned to the positions.
  char dg[40];
  int e = 0, ng = 0;
  fmtfloat(x, 18, &e, &ng, dg);
  if (x == 0) e = 0;
  int keep = e + decs;
  char val[64];
  int vl = 0;
  for (int i = 0; i < keep && vl < 63; ++i) val[vl++] = i < 18 ? dg[i] : '0';
  char al[600];
  for (int i = 0; i < positions; ++i) {
    int src = vl - positions + i;
    al[i] = src >= 0 ? val[src] : '0';
  }

  char res[600];
  int rn = 0;
  int k = 0;
  bool sig = false;
  bool fracpart = false;
  int lastsuppressed = -1;       // where a floating symbol goes
  int suppressedfrac[600];
  int nsf = 0;
  int pointat = -1;
  if (fixedsign) res[rn++] = negative ? '-' : (fixedsign == '+' ? '+' : ' ');
  for (int i = pos; i < end && rn < 590; ++i) {
    char c = pic[i];
    char uc = upc(c);
    if (c == '$' && fixeddollar) {
      res[rn++] = '$';
      continue;
    }
    if (isdigitpos(i)) {
      char d = al[k++];
      if (uc == '9' || uc == '#' || d != '0' || sig) {
        sig = true;
        res[rn++] = d;
      } else {
        if (fracpart) suppressedfrac[nsf++] = rn;
        if (uc == '*') {
          res[rn++] = '*';
        } else {
          if (!fracpart) lastsuppressed = rn;
          res[rn++] = ' ';
        }
      }
      continue;
    }
    if (c == '.') {
      pointat = rn;
      fracpart = true;
      res[rn++] = '.';
      continue;
    }
    if (c == ',') {
      if (sig) {
        res[rn++] = ',';
      } else {
        bool star = i + 1 < end && pic[i + 1] == '*';
        if (!star && !fracpart) lastsuppressed = rn;
        res[rn++] = star ? '*' : ' ';
      }
      continue;
    }
    if (uc == 'B') {
      res[rn++] = ' ';
      continue;
    }
    res[rn++] = c;  // 0, slash and anything else stand as themselves
  }
  if (sig)
    for (int j = 0; j < nsf; ++j) res[suppressedfrac[j]] = '0';
  if (floatdollar && lastsuppressed >= 0) res[lastsuppressed] = '$';
  if (floatsign && lastsuppressed >= 0)
    res[lastsuppressed] = negative ? '-' : (floatsign == '+' ? '+' : ' ');
  if (!sig) {
    if (fixeddollar) {
      for (int j = 0; j < rn; ++j)
        if (res[j] == '$') {
          bool star = j + 1 < rn && res[j + 1] == '*';
          if (!star) res[j] = ' ';
          break;
        }
    }
    if (fixedsign == '+') res[0] = ' ';
    if (pointat >= 0 && !(pointat + 1 < rn && res[pointat + 1] == '*')) {
      res[pointat] = ' ';
      if (floatdollar && pointat > 0) res[pointat - 1] = ' ';
    }
    if (floatsign && !trailsign && rn < 598) res[rn++] = ' ';
  }
  if (trailsign) res[rn++] = negative ? '-' : (trailsign == '+' ? '+' : ' ');
  if (crdb) {
    res[rn++] = negative ? pic[pl - 2] : ' ';
    res[rn++] = negative ? pic[pl - 1] : ' ';
  }
  int n = rn < int(cap) - 1 ? rn : int(cap) - 1;
  std::memcpy(out, res, size_t(n));
  out[n] = 0;
  return n;
}

int fmtfields(char* out, int width, const char* source, int n, const char* picture, size_t cap) {
  if (!out || !picture) return 0;
  if (width <= 0) width = 999;
  size_t limit = size_t(width) < cap ? size_t(width) : cap;
  if (!source) n = 0;
  char pic[1024];
  int pl = expandpicture(picture, pic, sizeof pic);
  size_t w = 0;
  int si = 0;
  for (int i = 0; i < pl && w < limit; ++i) {
    char c = upc(pic[i]);
    if (c == 'X' || c == '9' || c == 'A') {
      out[w++] = si < n ? source[si] : ' ';
      ++si;
    } else if (c == '^') {
      ++si;
    } else if (c == 'B') {
      out[w++] = ' ';
    } else {
      out[w++] = pic[i];
    }
  }
  return int(w);
}

}  // namespace vendrika
