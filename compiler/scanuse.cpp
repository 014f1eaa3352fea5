// Stand-in token reader for the compiler core until the session's lexer is
// wired in here; it follows the lexer's token rules.
#include "compiler/scanuse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vendrika::scan {

namespace {
tScanState state;

bool wordchar(uint8_t c) { return std::isalnum(c) || c == '_'; }
uint8_t fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }
}  // namespace

tScanState& st() { return state; }

void setline(std::string_view text) {
  state.line.assign(text.substr(0, 4999));
  state.lineend = int32_t(state.line.size()) - 1;
  state.scanpos = state.tokstart = state.toktype = 0;
  state.tokvalue = 0;
}

int32_t charcode(uint8_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= '0' && c <= '9') return c - '0' + 27;
  static const char syms[] = "+-*/()$= ,.'\":;\\!%[]";
  const char* p = c ? std::strchr(syms, c) : nullptr;
  return p ? int32_t(37 + (p - syms)) : 57;
}

uint32_t namecode(const char* t, int32_t len) {
  uint32_t code = 0;
  int32_t i = 0, n = 0;
  while (i < len && t[i] == ' ') ++i;
  for (; i < len; ++i) {
    uint8_t c = fold(uint8_t(t[i]));
    uint32_t d;
    if (c >= 'a' && c <= 'z') d = c - 'a' + 1;
    else if (c >= '0' && c <= '9') d = c - '0' + 27u;
    else if (c == '_') d = 0;
    else break;
    if (n++ < 6) code = code * 37 + d;
  }
  return code;
}

void gettoken() {
  tScanState& s = state;
  s.toktype = 0;
  s.tokvalue = 0;
  s.tokstart = s.scanpos;
  bool comma = false;
  while (s.scanpos >= 0 && s.scanpos <= s.lineend) {
    uint8_t ch = uint8_t(s.line[size_t(s.scanpos)]);
    int32_t c = charcode(ch);
    s.tokstart = s.scanpos;
    if (c <= s.namestart || c == 54) {
      s.toktype = kName;
      if (c == 54) {
        ++s.scanpos;  // '%' is no name character: code 0, but move on
        return;
      }
      int32_t e = s.scanpos;
      while (e <= s.lineend && wordchar(uint8_t(s.line[size_t(e)]))) ++e;
      s.tokvalue = namecode(s.line.data() + s.scanpos, e - s.scanpos);
      s.scanpos = e;
      return;
    }
    if (c <= 38 || c == 47) {
      bool num = c <= 36;
      if (!num && s.scanpos < s.lineend) {
        int32_t n = charcode(uint8_t(s.line[size_t(s.scanpos + 1)]));
        num = (n >= 27 && n <= 36) || n == 47;
      }
      if (num) {
        const char* b = s.line.c_str() + s.scanpos;
        char* e = nullptr;
        s.tokreal = std::strtod(b, &e);
        // The number reader knows d and q exponents too.
        bool real = false;
        for (const char* p = b; p < e; ++p)
          if (*p == '.' || *p == 'e' || *p == 'E') real = true;
        if (e < s.line.c_str() + s.lineend + 1 && (*e == 'd' || *e == 'D' || *e == 'q' || *e == 'Q')) {
          std::string t(b, size_t(e - b));
          const char* x = e + 1;
          char* xe = nullptr;
          long ex = std::strtol(x, &xe, 10);
          if (xe != x) {
            s.tokreal = std::strtod(t.c_str(), nullptr) * std::pow(10.0, double(ex));
            e = xe;
            real = true;
          }
        }
        if (e == b) e = const_cast<char*>(b) + 1;
        s.scanpos += int32_t(e - b);
        if (real || s.scanpos - s.tokstart > 9) {
          s.toktype = kReal;
          float f = float(s.tokreal);
          std::memcpy(&s.tokvalue, &f, 4);
        } else {
          s.toktype = kInteger;
          s.tokvalue = uint32_t(int32_t(s.tokreal));
        }
        return;
      }
    }
    if (c == 45) {
      ++s.scanpos;
      continue;
    }
    if (c == 46 && s.commamode && !comma) {
      comma = true;
      s.toktype = kEndComma;
      ++s.scanpos;
      continue;
    }
    s.toktype = kSymbol;
    s.tokvalue = uint32_t(c);
    ++s.scanpos;
    return;
  }
}

int32_t peektoken() {
  gettoken();
  state.scanpos = state.tokstart;
  return state.toktype;
}

int32_t matchword(const char* kw) {
  tScanState& s = state;
  int32_t p = s.scanpos;
  while (p <= s.lineend && s.line[size_t(p)] == ' ') ++p;
  size_t n = std::strlen(kw);
  if (n == 0) return 1;
  for (size_t i = 0; i < n; ++i) {
    if (p + int32_t(i) > s.lineend || fold(uint8_t(s.line[size_t(p) + i])) != uint8_t(kw[i])) return 0;
  }
  int32_t after = p + int32_t(n);
  if (after <= s.lineend && wordchar(uint8_t(kw[n - 1])) && wordchar(uint8_t(s.line[size_t(after)]))) return 0;
  s.scanpos = after;
  return int32_t(n) + 1;
}

int32_t matchwords(const uint8_t* table) {
  if (!table) return 0;
  int32_t count = table[0], at = 1;
  if (count == 0) {
    count = int16_t(table[1] | table[2] << 8);
    at = 3;
  }
  for (int32_t k = 0; k < count; ++k) {
    int32_t len = table[at];
    if (len == 0) return 0;
    const char* kw = reinterpret_cast<const char*>(table + at + 1);
    if (matchword(kw)) return at + 1 + int32_t(std::strlen(kw)) + 1;
    at += len;
  }
  return 0;
}

std::string scantext() {
  tScanState& s = state;
  gettoken();
  char delim = ' ';
  if (s.toktype == kSymbol && (s.tokvalue == cApos || s.tokvalue == cQuote || s.tokvalue == cLParen)) {
    delim = s.tokvalue == cApos ? '\'' : s.tokvalue == cQuote ? '"' : ')';
  } else {
    s.scanpos = s.tokstart;
  }
  std::string out;
  int32_t depth = 0;
  int32_t p = s.scanpos;
  for (; p <= s.lineend; ++p) {
    char c = s.line[size_t(p)];
    if (c == '\\' && p < s.lineend && std::strchr("'\"\\", s.line[size_t(p + 1)])) {
      out += s.line[size_t(++p)];
      continue;
    }
    if (delim == ')' && c == '(') ++depth;
    if (c == delim) {
      if (delim != ')' || depth-- == 0) break;
    }
    out += c;
  }
  s.scanpos = p + 1;
  if (out.empty()) out.push_back(' ');
  return out;
}

std::string_view toktext() {
  return std::string_view(state.line).substr(size_t(state.tokstart), size_t(std::max(0, state.scanpos - state.tokstart)));
}

}  // namespace vendrika::scan
