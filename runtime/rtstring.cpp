/*
 * Classifies characters by table and builds, searches, edits and parses C strings on top of that.
 * Routines that consult the tables fill them on first use. Those that return new text measure it,
 * take a block from scratchalloc and copy into it, so they all advance the one ring offset and
 * pass on its null when the block is refused. The number readers work on the caller's text and
 * return or store the position they reached, and both clock texts go through one blank-padding
 * helper.
 */
#include "runtime/rtstring.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "platform/clock.h"
#include "runtime/arena.h"

namespace vendrika {

uint8_t charclass[256];
uint8_t charcode[256];
const char uppercase[27] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char digitchars[11] = "0123456789";
// Order matters: initchartables derives codes from the position, index + 1 for letters and index +
// 11 for symbols, so '+' at 26 gets 37 and ']' at 45 gets 56.
const char lowersymbols[47] = "abcdefghijklmnopqrstuvwxyz+-*/()$= ,.'\":;\\!%[]";

namespace {

bool tablesready = false;
char* ring = nullptr;
// May equal SCRATCHSIZE, which simply makes the next request wrap.
uint32_t ringoff = 0;
char numbuf[12];

inline void ensuretables() {
  if (!tablesready) initchartables();
}

inline bool isblank64(unsigned char c) { return charclass[c] & CC_BLANK; }

char* ringstart() {
  if (!ring) ring = static_cast<char*>(getmem(SCRATCHSIZE));
  return ring;
}

}  // namespace

void initchartables() {
  std::memset(charclass, 0, sizeof charclass);
  std::memset(charcode, 0, sizeof charcode);
  for (int i = 0; i < 26; ++i) {
    unsigned char u = uint8_t(uppercase[i]), l = uint8_t(lowersymbols[i]);
    charclass[u] = CC_LETTER | CC_UPPER | CC_NAME;
    charclass[l] = CC_LETTER | CC_LOWER | CC_NAME;
    charcode[l] = uint8_t(i + 1);
    // The two cases store different things: charcode['b'] is 2, an alphabet position, while
    // charcode['B'] is the character 'b'. strlower therefore uses the code directly and strupper
    // goes through uppercase[code - 1].
    charcode[u] = l;
  }
  for (int i = 0; i < 10; ++i) {
    charclass[uint8_t(digitchars[i])] = CC_DIGIT | CC_NAME;
    charcode[uint8_t(digitchars[i])] = uint8_t(i);
  }
  for (int i = 26; i < 46; ++i) {
    charclass[uint8_t(lowersymbols[i])] = CC_SYMBOL;
    charcode[uint8_t(lowersymbols[i])] = uint8_t(i + 11);
  }
  // The bit is added, not assigned, because the space already has CC_SYMBOL from the loop above
  // and must keep it.
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) charclass[c] |= CC_BLANK;
  charclass[uint8_t('_')] = CC_NAME;
  tablesready = true;
}

char* scratchalloc(int n) {
  // The extra byte is for the terminator, so the longest text is 8191 characters.
  if (n < 0 || uint32_t(n) + 1 > SCRATCHSIZE) return nullptr;
  char* base = ringstart();
  if (!base) return nullptr;
  uint32_t need = uint32_t(n) + 1;
  if (ringoff + need <= SCRATCHSIZE) {
    char* p = base + ringoff;
    ringoff += need;
    return p;
  }
  // The block does not fit behind the offset, so it starts again at the front and the tail is left
  // unused: at offset 8000 a request for 299 characters needs 300 bytes, gets offset 0 and leaves
  // the offset at 300. Older results at the front are overwritten from here on.
  ringoff = need;
  return base;
}

uint32_t scratchoffset() { return ringoff; }
void scratchsetoffset(uint32_t off) { ringoff = off > SCRATCHSIZE ? SCRATCHSIZE : off; }
bool inscratch(const void* p) {
  const char* c = static_cast<const char*>(p);
  return ring && c >= ring && c < ring + SCRATCHSIZE;
}

// The byte is read as signed, so one above 127 gives a negative number: 0xE9 gives -23.
int strfirstchar(const char* s) { return s ? int(int8_t(s[0])) : 0; }

int strlength(const char* s) { return s ? int(std::strlen(s)) : 0; }

int strindex(const char* s, const char* t) {
  if (!s || !t) return 0;
  size_t ls = std::strlen(s), lt = std::strlen(t);
  if (lt == 0 || lt > ls) return 0;
  // Written as i + lt <= ls so that no unsigned subtraction can wrap. "bc" in "abcabc" gives 2;
  // strrindex gives 5.
  for (size_t i = 0; i + lt <= ls; ++i)
    if (s[i] == t[0] && std::memcmp(s + i, t, lt) == 0) return int(i + 1);
  return 0;
}

int strrindex(const char* s, const char* t) {
  if (!s || !t) return 0;
  size_t ls = std::strlen(s), lt = std::strlen(t);
  if (lt == 0 || lt > ls) return 0;
  // The decrement happens inside the test, so index 0 is still tried and the unsigned counter ends
  // the loop before it is used wrapped.
  for (size_t i = ls - lt + 1; i-- > 0;)
    if (s[i] == t[0] && std::memcmp(s + i, t, lt) == 0) return int(i + 1);
  return 0;
}

char* strsubstr(const char* s, int start, int n) {
  if (n < 0) n = 0;
  // The block is sized by n, not by what s can supply, so an n of 8192 or more returns null even
  // for a short s.
  char* r = scratchalloc(n);
  if (!r) return nullptr;
  if (start < 1) start = 1;
  size_t ls = s ? std::strlen(s) : 0;
  int k = 0;
  for (size_t i = size_t(start - 1); i < ls && k < n; ++i) r[k++] = s[i];
  r[k] = 0;
  return r;
}

char* strltrim(const char* s) {
  ensuretables();
  if (!s) s = "";
  while (*s && isblank64(uint8_t(*s))) ++s;
  size_t l = std::strlen(s);
  char* r = scratchalloc(int(l));
  if (r) std::memcpy(r, s, l + 1);
  return r;
}

char* strrtrim(const char* s) {
  ensuretables();
  if (!s) s = "";
  size_t l = std::strlen(s);
  // Sized for the untrimmed text, so trailing blanks count towards the ring space used.
  char* r = scratchalloc(int(l));
  if (!r) return nullptr;
  while (l > 0 && isblank64(uint8_t(s[l - 1]))) --l;
  std::memcpy(r, s, l);
  r[l] = 0;
  return r;
}

char* strtrimboth(const char* s) {
  // Takes two ring blocks, one for each trim.
  char* l = strltrim(s);
  return l ? strrtrim(l) : nullptr;
}

char* strlower(const char* s) {
  ensuretables();
  if (!s) s = "";
  size_t l = std::strlen(s);
  char* r = scratchalloc(int(l));
  if (!r) return nullptr;
  // Runs to l inclusive so the terminator is copied too; it has no class bits and passes
  // unchanged.
  for (size_t i = 0; i <= l; ++i) {
    unsigned char c = uint8_t(s[i]);
    r[i] = (charclass[c] & CC_UPPER) ? char(charcode[c]) : char(c);
  }
  return r;
}

char* strupper(const char* s) {
  ensuretables();
  if (!s) s = "";
  size_t l = std::strlen(s);
  char* r = scratchalloc(int(l));
  if (!r) return nullptr;
  for (size_t i = 0; i <= l; ++i) {
    unsigned char c = uint8_t(s[i]);
    r[i] = (charclass[c] & CC_LOWER) ? uppercase[charcode[c] - 1] : char(c);
  }
  return r;
}

char* strchar(int n) {
  char* r = scratchalloc(1);
  if (!r) return nullptr;
  // Negating as unsigned keeps the lowest int defined. -65 gives "A"; a multiple of 256 gives an
  // empty string.
  unsigned v = n < 0 ? 0u - unsigned(n) : unsigned(n);
  r[0] = char(v % 256);
  r[1] = 0;
  return r;
}

char* strconcat(const char* a, const char* b) {
  if (!a && !b) return nullptr;
  if (!a) a = "";
  if (!b) b = "";
  size_t la = std::strlen(a), lb = std::strlen(b);
  // Checked on the size_t sum before it is narrowed to int for scratchalloc.
  if (la + lb >= SCRATCHSIZE) return nullptr;
  char* r = scratchalloc(int(la + lb));
  if (!r) return nullptr;
  // Either argument may itself lie in the ring where the new block starts.
  std::memmove(r, a, la);
  std::memmove(r + la, b, lb);
  r[la + lb] = 0;
  return r;
}

char* strncopy(char* dst, int size, const char* src) {
  if (!src || size < 1) return nullptr;
  if (!dst) {
    dst = scratchalloc(size);
    if (!dst) return nullptr;
  }
  size_t l = std::strlen(src);
  if (l >= size_t(size)) l = size_t(size) - 1;
  std::memmove(dst, src, l);
  dst[l] = 0;
  return dst;
}

const char* skipblanks(const char* s) {
  ensuretables();
  while (*s && isblank64(uint8_t(*s))) ++s;
  return s;
}
char* skipblanks(char* s) { return const_cast<char*>(skipblanks(static_cast<const char*>(s))); }

void strdeleteleft(char* s, int n) {
  if (!s || n <= 0) return;
  size_t l = std::strlen(s);
  if (size_t(n) >= l) {
    s[0] = 0;
    return;
  }
  // The + 1 carries the terminator along.
  std::memmove(s, s + n, l - size_t(n) + 1);
}

bool strshiftright(char* s, int n, char fill, size_t cap) {
  if (!s || n < 0) return false;
  size_t l = std::strlen(s);
  if (cap != SIZE_MAX && l + size_t(n) + 1 > cap) return false;
  // The text must move before the fill, which overwrites its old place: "ab" with n = 2 and '*'
  // becomes "**ab" and needs a cap of 5.
  std::memmove(s + n, s, l + 1);
  std::memset(s, fill, size_t(n));
  return true;
}

int strnicmpcls(const char* a, const char* b, int n) {
  ensuretables();
  for (int i = 0; i < n; ++i) {
    unsigned char ca = uint8_t(a[i]), cb = uint8_t(b[i]);
    if (charclass[ca] & CC_LOWER) ca = uint8_t(uppercase[charcode[ca] - 1]);
    if (charclass[cb] & CC_LOWER) cb = uint8_t(uppercase[charcode[cb] - 1]);
    // Bytes are compared as signed after folding, so those above 127 sort before ASCII; "a"
    // against "B" gives 65 - 66 = -1.
    if (ca != cb) return int(int8_t(ca)) - int(int8_t(cb));
    if (ca == 0) return 0;  // both ended: nothing further to read
  }
  return 0;
}

void getcmdline(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (!f) return;
  size_t k = 0;
  int c;
  // Arguments end in a NUL. The blank is held back until another character follows, so the last
  // NUL leaves no trailing blank and an empty argument adds no second one.
  bool pendingblank = false;
  while ((c = std::fgetc(f)) != EOF && k + 1 < size) {
    if (c == 0) {
      pendingblank = true;
      continue;
    }
    if (pendingblank) {
      buffer[k++] = ' ';
      pendingblank = false;
      if (k + 1 >= size) break;
    }
    buffer[k++] = char(c);
  }
  buffer[k] = 0;
  std::fclose(f);
}

const char* getnum(const char* s, int32_t* value) {
  s = skipblanks(s);
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10u + uint32_t(*s++ - '0');
  if (value) *value = int32_t(v);
  return s;
}

int32_t getint(const char** p, int mode, bool* overflow) {
  const char* s = *p;
  bool neg = false;
  if (*s == '-') neg = true, ++s;
  if (*s == '+') ++s;
  // The magnitude stops growing past what an i32 holds: the digits are still
  // consumed, the value saturates and the caller hears of it.
  const uint32_t limit = neg ? 2147483648u : 2147483647u;
  uint32_t v = 0;
  bool over = false;
  auto push = [&](uint32_t d) {
    // Tests before multiplying, so v itself cannot wrap. For 2147483648, v is 214748364 when d = 8
    // arrives: the positive limit allows 214748363 and saturates, the negative limit allows
    // 214748364 and accepts it.
    if (v > (limit - d) / 10u) {
      over = true;
      v = limit;
    } else {
      v = v * 10u + d;
    }
  };
  for (;;) {
    if (*s >= '0' && *s <= '9') {
      push(uint32_t(*s++ - '0'));
    } else if (*s == ' ' && mode > 0) {
      ++s;
    } else if (*s == ' ' && mode < 0) {
      // "1 2" reads as 102 here, as 12 with mode > 0 and as 1 with mode 0. Trailing blanks count
      // as digits too, so "5 " gives 50.
      push(0);
      ++s;
    } else {
      break;
    }
  }
  *p = s;
  if (overflow) *overflow = over;
  // Negated as unsigned because the magnitude 2147483648 has no positive int32_t.
  return neg ? int32_t(0u - v) : int32_t(v);
}

const char* itoa10(int32_t n) {
  std::snprintf(numbuf, sizeof numbuf, "%d", n);
  return numbuf;
}

namespace {
void clocktext(char* buffer, int n, const char* text) {
  if (!buffer || n <= 0) return;
  std::memset(buffer, ' ', size_t(n));
  // Copies up to 8 bytes whatever the text holds, so callers must pass at least 8 characters.
  std::memcpy(buffer, text, size_t(n < 8 ? n : 8));
}
}  // namespace

void fmttime(char* buffer, int n) {
  std::tm t = clocklocal();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
  clocktext(buffer, n, text);
}

int fmttoday(char* buffer, int n) {
  std::tm t = clocklocal();
  char text[16];
  // The remainders keep each part at two digits and the text at exactly 8 characters; the year
  // adds 100 and reduces again so that a negative remainder cannot appear.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                ((t.tm_year + 1900) % 100 + 100) % 100);
  clocktext(buffer, n, text);
  return n <= 0 ? 0 : (n < 8 ? n : 8);
}

}  // namespace vendrika
