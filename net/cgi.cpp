/*
 * Takes a CGI request apart and packs short texts into fixed-size scrambled records. cgiread finds
 * the request's text in the environment or the body stream, cuts it to the caller's buffer and has
 * decode undo the form encoding in place. fieldscramble and fieldunscramble mirror each other:
 * both need the same key of 127 characters, and both step over index 63 of the record, which holds
 * the text's length.
 */
#include "net/cgi.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/netsettings.h"
#include "platform/clock.h"

namespace vendrika {

namespace {
FILE* input = nullptr;

void decode(char* s) {
  // Pluses are replaced before the escapes are undone, so that an encoded plus survives: "a%2Bb+c"
  // becomes "a+b c".
  for (char* p = s; *p; ++p)
    if (*p == '+') *p = ' ';
  char* out = s;
  for (char* p = s; *p;) {
    // Only "%" and two hex digits is an escape; anything else stays as it
    // was written. "%00" stays too: decoded, it would cut the text there.
    if (*p == '%' && std::isxdigit(static_cast<unsigned char>(p[1])) &&
        std::isxdigit(static_cast<unsigned char>(p[2])) && hexpair(p + 1) != 0) {
      *out++ = char(hexpair(p + 1));
      p += 3;
    } else {
      *out++ = *p++;
    }
  }
  *out = 0;
}
}  // namespace

void cgisetinput(FILE* in) { input = in; }

int hexpair(const char* two) {
  // The mask 0xDF folds lower case to upper, so "4a" gives 4 * 16 + 10 = 74. The digits are not
  // checked here; decode tests them with isxdigit first.
  auto digit = [](unsigned char c) { return c < 'A' ? c - 48 : (c & 0xDF) - 55; };
  return digit(static_cast<unsigned char>(two[0])) * 16 + digit(static_cast<unsigned char>(two[1]));
}

int cgiread(char* buffer, int32_t* size) {
  int32_t cap = size ? *size : 0;
  if (buffer && cap > 0) buffer[0] = 0;
  const char* method = std::getenv("REQUEST_METHOD");
  if (!method) return 1;
  if (std::strcmp(method, "GET") == 0) {
    const char* q = std::getenv("QUERY_STRING");
    if (!q) return 2;
    if (!buffer || cap < 1) return 6;
    size_t n = std::strlen(q);
    if (n > size_t(cap - 1)) n = size_t(cap - 1);
    std::memcpy(buffer, q, n);
    buffer[n] = 0;
  } else if (std::strcmp(method, "POST") == 0) {
    const char* type = std::getenv("CONTENT_TYPE");
    if (!type || strcasecmp(type, "application/x-www-form-urlencoded") != 0) return 4;
    const char* len = std::getenv("CONTENT_LENGTH");
    long want = len ? std::atol(len) : 0;
    if (want <= 0) return 5;
    if (!buffer || cap < 1) return 6;
    if (want > long(cap - 1)) want = cap - 1;
    FILE* in = input ? input : stdin;
    if (std::fread(buffer, 1, size_t(want), in) != size_t(want)) {
      buffer[0] = 0;
      return 6;
    }
    buffer[want] = 0;
  } else {
    return 3;
  }
  decode(buffer);
  return 0;
}

char* randomtext(int n, char* buffer) {
  // The run time's generator, seeded with the time at every call.
  uint32_t seed = uint32_t(clocknow()) ^ uint32_t(clockms());
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    buffer[i] = char(48 + (seed >> 16) % 79);
  }
  buffer[n < 0 ? 0 : n] = 0;
  return buffer;
}

int fieldscramble(const char* text, char* record) {
  record[0] = ' ';
  record[1] = 0;
  size_t n = text ? std::strlen(text) : 0;
  if (n > 127) return 0;
  std::string key = netscramblerkey();
  if (key.size() != 127) return 0;
  char plain[128];
  std::memcpy(plain, text, n);
  // The padding and its NUL fill plain exactly: a text of 100 leaves 27 characters, with the NUL
  // at index 127.
  randomtext(int(127 - n), plain + n);
  for (int i = 0; i < 127; ++i) {
    // The key byte's top bit is forced on, so an ASCII character never scrambles to a NUL.
    // Character 62 goes to index 62, character 63 to index 64, and the last, 126, to index 127.
    char c = char(plain[i] ^ (key[size_t(i)] | 0x80));
    record[i < 63 ? i : i + 1] = c;
  }
  record[63] = char(n);
  record[128] = 0;
  return 127;
}

int fieldunscramble(const char* record, char* text) {
  unsigned n = static_cast<unsigned char>(record[63]);
  std::string key = netscramblerkey();
  if (n > 127 || key.size() != 127) {
    text[0] = 0;
    return 1;
  }
  for (unsigned i = 0; i < n; ++i) text[i] = char(record[i < 63 ? i : i + 1] ^ (key[i] | 0x80));
  text[n] = 0;
  return int(n) + 1;
}

}  // namespace vendrika
