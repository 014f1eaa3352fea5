#include "platform/clipboard.h"

#include "platform/font.h"

namespace vendrika {

namespace {
clipboardbackend backend;
bool hastext = false;
std::string text;
}  // namespace

void clipboardsetbackend(const clipboardbackend& b) { backend = b; }

bool clipboardgettext(std::string& out) {
  if (backend.get) return backend.get(out);
  if (!hastext) return false;
  out = text;
  return true;
}

bool clipboardsettext(const std::string& t) {
  if (backend.set) return backend.set(t);
  text = t;
  hastext = true;
  return true;
}

void clipboardclear() {
  if (backend.set) {
    backend.set(std::string());
    return;
  }
  text.clear();
  hastext = false;
}

std::string clipboardtoutf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    uint32_t u = pcp1252unicode(uint8_t(ch));
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string clipboardfromutf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint8_t b = uint8_t(s[i]);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    uint32_t u = n == 1 ? b : n == 2 ? b & 0x1Fu : n == 3 ? b & 0x0Fu : b & 0x07u;
    bool good = n > 0 && i + n <= s.size();
    for (size_t k = 1; good && k < n; ++k) {
      uint8_t c = uint8_t(s[i + k]);
      good = (c & 0xC0) == 0x80;
      u = u << 6 | (c & 0x3Fu);
    }
    // Overlong forms are not the character they seem to be.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (good && u < least[n]) good = false;
    if (!good) {
      out += '?';
      ++i;
      continue;
    }
    i += n;
    char c = '?';
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) c = char(u);
    for (uint32_t k = 0x80; c == '?' && k < 0xA0; ++k)
      if (pcp1252unicode(uint8_t(k)) == u) c = char(k);
    out += c;
  }
  return out;
}

}  // namespace vendrika
