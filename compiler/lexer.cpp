/*
 * Splits one input line into names, numbers, symbols and quoted texts, and matches words against
 * keyword lists. The line and the scan state live in the shared session: setline must fill the
 * buffer first, and the scanners then move scanpos forward up to lineend, the index of the last
 * character. gettoken is the central step; peektoken, scantext and expectstring build on it, while
 * scanword, defsyntaxword and matchword read the buffer directly. matchwords runs matchword over a
 * packed table, whereas findtext searches the same table layout for a given text and leaves the
 * line alone.
 */
#include "compiler/lexer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interp/workarea.h"

namespace vendrika {

namespace {

constexpr int32_t kNoEquals = 141;
constexpr int32_t kNoQuote = 167;

// Maps each byte to a small class code so that gettoken can test ranges. Letters give 1 to 26 in
// either case and digits 27 to 36, so 'C' and 'c' are both 3 and '9' is 36. Bytes not listed keep
// CH_OTHER.
struct tCodeTable {
  uint8_t code[256];
  constexpr tCodeTable() : code{} {
    for (int i = 0; i < 256; ++i) code[i] = CH_OTHER;
    for (int i = 0; i < 26; ++i) {
      code['a' + i] = uint8_t(i + 1);
      code['A' + i] = uint8_t(i + 1);
    }
    for (int i = 0; i < 10; ++i) code['0' + i] = uint8_t(27 + i);
    // The order of this string is significant: each symbol's code is CH_PLUS plus its index, so it
    // must stay in step with the CH_ constants.
    const char* symbols = "+-*/()$= ,.'\":;\\!%[]";
    for (int i = 0; symbols[i]; ++i) code[uint8_t(symbols[i])] = uint8_t(CH_PLUS + i);
  }
};
constexpr tCodeTable kCodes;

inline bool isdigitc(char c) { return c >= '0' && c <= '9'; }
inline bool iswordc(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isdigitc(c) || c == '_';
}
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Reads a number from len characters: blanks, sign, digits, point and
// fraction, an exponent after e, E, d, D, q or Q when a sign or digit
// follows. *stop is the index + 1 of the first character not taken, 0 when
// all were taken; *counter is 0 without a point or exponent, else 1 plus the
// fraction digits.
double readnumber(const char* s, int32_t len, int32_t* stop, int32_t* counter) {
  int32_t i = 0;
  *counter = 0;
  while (i < len && s[i] == ' ') ++i;
  std::string text;
  if (i < len && (s[i] == '+' || s[i] == '-')) text += s[i++];
  while (i < len && isdigitc(s[i])) text += s[i++];
  bool point = false;
  if (i < len && s[i] == '.') {
    point = true;
    *counter = 1;
    text += s[i++];
    while (i < len && isdigitc(s[i])) {
      text += s[i++];
      ++*counter;
    }
  }
  if (i + 1 < len && std::strchr("eEdDqQ", s[i]) &&
      (isdigitc(s[i + 1]) || s[i + 1] == '+' || s[i + 1] == '-')) {
    // The exponent is scanned with a separate index and taken only if a digit follows. In "2e+"
    // nothing is taken and the scan stops at the 'e'. The letter is rewritten as 'e' because
    // strtod does not accept D or Q there.
    int32_t j = i + 1;
    std::string exp = "e";
    if (s[j] == '+' || s[j] == '-') exp += s[j++];
    if (j < len && isdigitc(s[j])) {
      while (j < len && isdigitc(s[j])) exp += s[j++];
      text += exp;
      i = j;
      if (!point) *counter = 1;
    }
  }
  *stop = i < len ? i + 1 : 0;
  if (text.empty() || text == "+" || text == "-") return 0.0;
  return std::strtod(text.c_str(), nullptr);
}

// Reads the record count at the head of a word table and sets where the records begin. A nonzero
// first byte is the count, with records from byte 1; a zero byte means a 16-bit count follows,
// with records from byte 3. A negative count or a table too short for its count gives 0.
uint32_t tableu16count(const uint8_t* t, size_t size, size_t* first) {
  if (size < 1) return 0;
  if (t[0] != 0) {
    *first = 1;
    return t[0];
  }
  if (size < 3) return 0;
  *first = 3;
  int16_t n = geti16(t + 1);
  return n > 0 ? uint32_t(n) : 0;
}

}  // namespace

int32_t lexcode(unsigned char c) { return kCodes.code[c]; }

// Starts a new line, cutting text beyond kLineMax. An empty text leaves lineend at -1, so the
// first gettoken reports TOK_END at once.
int32_t setline(std::string_view text) {
  tSessionState& s = sessionstate();
  int32_t n = int32_t(text.size() > size_t(kLineMax) ? kLineMax : text.size());
  std::memcpy(s.linebuf, text.data(), size_t(n));
  s.linebuf[n] = 0;
  s.lineend = n - 1;
  s.scanpos = s.tokstart = 0;
  s.toktype = 0;
  s.tokvalue = 0;
  s.scanlength = 0;
  return n;
}

// Encodes the name at the start of the text after skipping blanks. The stop position counts those
// blanks and is 1-based, with 0 meaning the text was used up: two blanks and two name characters
// before a '+' give 5.
uint32_t namecodeof(const char* text, int32_t length, int32_t* stop) {
  if (stop) *stop = 0;
  if (length <= 0) return 0;
  int32_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  size_t used = 0;
  const uint32_t code = nameencode(std::string_view(text + i, size_t(length - i)), &used);
  if (stop && i + int32_t(used) < length) *stop = i + int32_t(used) + 1;
  return code;
}

// Hands the stop position to gettoken through scanlength, where 0 stands for a name that ran to
// the end of the text.
uint32_t namecode(const char* text, int32_t length) {
  int32_t stop = 0;
  uint32_t code = namecodeof(text, length, &stop);
  if (cursession) cursession->scanlength = stop;
  return code;
}

int32_t codename(char* buffer, uint32_t code) {
  if (code == 0) {
    buffer[0] = ' ';
    buffer[1] = 0;
    return 1;
  }
  return namedecode(code, buffer, cursession && cursession->lowernames, '\0');
}

// Reads a name made only of digits as a number, so "17" gives 1 * 10 + 7. One other character
// makes the result 0, which callers cannot tell from a real zero.
int32_t codenumber(uint32_t code) {
  char t[8];
  const int32_t n = namedecode(code, t, false);
  int32_t value = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!isdigitc(t[i])) return 0;
    value = value * 10 + (t[i] - '0');
  }
  return value;
}

void casefold(char* text, int32_t count, int32_t mode) {
  for (int32_t i = 0; i < count && text[i]; ++i) text[i] = mode == 0 ? lower(text[i]) : upper(text[i]);
}

// Reads the next token into the session and leaves scanpos behind it, with tokstart on its first
// character. At the end of the line tokstart lies past lineend, so it must not be used to index
// the text then.
void gettoken() {
  tSessionState& s = sessionstate();
  s.toktype = TOK_END;
  s.tokvalue = 0;
  s.tokstart = s.scanpos;
  if (s.scanpos < 0 || s.scanpos > s.lineend) return;
  bool comma = false;
  for (;;) {
    if (s.scanpos > s.lineend) {
      s.tokstart = s.scanpos;
      return;
    }
    s.tokstart = s.scanpos;
    char ch = s.linebuf[s.scanpos];
    int32_t c = lexcode(uint8_t(ch));
    // namestart is the highest code that may begin a name: 26 admits letters only, 36 digits as
    // well. This test comes before the number branch, so a digit admitted here starts a name.
    if (c <= s.namestart || c == CH_PERCENT) {
      s.toktype = TOK_NAME;
      if (c == CH_PERCENT) {
        // '%' is no name character: the token is the blank name, and the
        // scan must still move on.
        s.tokvalue = 0;
        s.scanpos += 1;
        s.scanlength = 0;
        return;
      }
      s.tokvalue = namecode(s.linebuf + s.scanpos, s.lineend - s.scanpos + 1);
      if (s.scanlength != 0) {
        s.scanpos += s.scanlength - 1;
        s.scanlength = 0;
      } else {
        s.scanpos = s.lineend + 1;
      }
      return;
    }
    if (c <= CH_MINUS || c == CH_POINT) {
      bool number = c >= 27 && c <= 36;
      // A sign or point begins a number only when a digit or point follows directly: "-5" and
      // "-.5" are numbers, while "- 5" gives the symbol '-' first.
      if (!number && s.scanpos < s.lineend) {
        char next = s.linebuf[s.scanpos + 1];
        number = isdigitc(next) || next == '.';
      }
      if (number) {
        int32_t stop = 0, counter = 0;
        double v = readnumber(s.linebuf + s.scanpos, s.lineend - s.scanpos + 1, &stop, &counter);
        s.tokreal = v;
        if (stop != 0) s.scanpos += stop - 1;
        else s.scanpos = s.lineend + 1;
        // Without a point or exponent, up to 9 characters, sign included, stay an integer, which
        // keeps the cast within 32 bits. "123456789" is an integer, "1234567890" a real. A real
        // puts its float bits in tokvalue and the double in tokreal.
        if (counter != 0 || s.scanpos - s.tokstart > 9) {
          s.toktype = TOK_REAL;
          float f = float(v);
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          s.tokvalue = bits;
        } else {
          s.toktype = TOK_INTEGER;
          s.tokvalue = uint32_t(int32_t(std::trunc(v)));
        }
        // "3.25" has counter 3 and so 2 fraction digits; "2e3" has counter 1 and so none.
        s.fracdigits = counter != 0 ? counter - 1 : 0;
        return;
      }
    }
    // In comma mode one comma per call is skipped like a blank. If nothing follows it, the type
    // stays TOK_ENDCOMMA; a second comma, as in "a,,b", comes back as a symbol.
    if (c == CH_BLANK || (c == CH_COMMA && s.commamode != 0 && !comma)) {
      if (c == CH_COMMA) {
        comma = true;
        s.toktype = TOK_ENDCOMMA;
      }
      s.scanpos += 1;
      continue;
    }
    s.toktype = TOK_SYMBOL;
    s.tokvalue = uint32_t(c);
    s.scanpos += 1;
    return;
  }
}

// Goes back to tokstart, not to the old scanpos, so skipped blanks and a skipped comma stay
// consumed. The token fields remain filled for the caller.
int32_t peektoken() {
  gettoken();
  sessionstate().scanpos = sessionstate().tokstart;
  return sessionstate().toktype;
}

// Reads a text into out as a length word followed by zero-padded bytes. The text is enclosed in
// quotes, apostrophes or parentheses, or else runs to the next blank. The first pass finds its
// end, the second copies it and drops the backslashes of escapes.
void scantext(uint32_t* out, int32_t* wordcount, int32_t maxwords) {
  tSessionState& s = sessionstate();
  gettoken();
  char delim = ' ';
  int32_t start;
  if (s.toktype == TOK_SYMBOL &&
      (s.tokvalue == CH_APOSTROPHE || s.tokvalue == CH_QUOTE || s.tokvalue == CH_LPAREN)) {
    delim = s.linebuf[s.tokstart];
    start = s.scanpos;
  } else {
    s.scanpos = s.tokstart;
    start = s.scanpos;
  }
  if (start < 0) start = 0;
  int32_t end = -1;  // index of the delimiter
  int32_t lastnb = -1;
  int32_t depth = 0;
  for (int32_t i = start; i <= s.lineend; ++i) {
    char c = s.linebuf[i];
    // An escaped quote or backslash is stepped over as a pair, so it can't close the text.
    if (c == '\\' && i < s.lineend) {
      char n = s.linebuf[i + 1];
      if (n == '\'' || n == '"' || n == '\\') {
        lastnb = i + 1;
        ++i;
        continue;
      }
    }
    if (delim == '(') {
      // Inner parentheses are counted, so "(a(b)c)" yields a(b)c.
      if (c == '(') ++depth;
      else if (c == ')') {
        if (depth == 0) {
          end = i;
          break;
        }
        --depth;
      }
    } else if (c == delim) {
      end = i;
      break;
    }
    if (c != ' ') lastnb = i;
  }
  int32_t stop;  // one behind the text's last character
  // The scan resumes behind the delimiter, which is not part of the text.
  if (end >= 0) {
    stop = end;
    s.scanpos = end + 1;
  } else if (lastnb < start) {
    stop = start;
    s.scanpos = s.lineend + 1;
  } else {
    // Unclosed: keep one character behind the last non-blank, appending a
    // blank when the line ends there. Lines are kept below the buffer's size
    // so the blank always fits.
    if (lastnb == s.lineend && s.lineend + 1 < kLineBufSize) {
      s.lineend += 1;
      s.linebuf[s.lineend] = ' ';
      if (s.lineend + 1 < kLineBufSize) s.linebuf[s.lineend + 1] = 0;
    }
    stop = lastnb + 2 <= s.lineend + 1 ? lastnb + 2 : s.lineend + 1;
    s.scanpos = stop;
  }
  int32_t raw = stop - start;
  // One length word plus the text rounded up to whole words: 4 characters need 2 words, 5 need 3.
  // The size comes from the raw length before escapes are removed, so it can exceed what the text
  // finally fills.
  int32_t words = (raw - 1) / 4 + 2;
  if (raw <= 0) words = 2;
  if (words > maxwords) words = maxwords;
  int32_t room = (words - 1) * 4;
  char* bytes = reinterpret_cast<char*>(out + 1);
  std::memset(bytes, 0, size_t(room));
  int32_t n = 0;
  for (int32_t i = start; i < stop && n < room; ++i) {
    char c = s.linebuf[i];
    if (c == '\\' && i + 1 < stop) {
      char nx = s.linebuf[i + 1];
      if (nx == '\'' || nx == '"' || nx == '\\') {
        c = nx;
        ++i;
      }
    }
    bytes[n++] = c;
  }
  // An empty text is returned as a single blank, so its length is 1.
  if (n == 0 && room > 0) {
    bytes[0] = ' ';
    n = 1;
    words = 2;
  }
  putu32(out, uint32_t(n));
  *wordcount = words;
}

// Turns the scanned text into a length byte, the characters and a closing zero. The buffer needs
// kStringMax + 2 bytes; the result counts the length byte but not the zero.
int32_t scanstring(char* buffer) {
  static uint32_t words[kTextWords];
  int32_t count = 0;
  scantext(words, &count);
  int32_t n = int32_t(getu32(words));
  if (n > kStringMax) n = kStringMax;
  buffer[0] = char(uint8_t(n));
  std::memcpy(buffer + 1, words + 1, size_t(n));
  buffer[n + 1] = 0;
  return n + 1;
}

// Checks for the expected character, then for a quoted text, and reports a message when either is
// absent; the buffer is then left unchanged. A nonzero equalsonly ends after the first check.
void expectstring(char* buffer, int32_t equalsonly, char expected) {
  tSessionState& s = sessionstate();
  if (expected != 0) {
    gettoken();
    if (s.toktype == TOK_END || s.toktype == TOK_ENDCOMMA || s.linebuf[s.tokstart] != expected) {
      setmsg(kNoEquals);
      return;
    }
  }
  if (equalsonly != 0) return;
  // Peeking leaves scanpos on the opening quote, which scanstring needs to read again to learn the
  // delimiter.
  peektoken();
  if (s.toktype != TOK_SYMBOL || (s.tokvalue != CH_APOSTROPHE && s.tokvalue != CH_QUOTE)) {
    s.scanpos = s.tokstart;
    setmsg(kNoQuote);
    return;
  }
  scanstring(buffer);
}

// Leading blanks are not skipped, so a scan starting on one gives an empty word and returns 1.
// Characters beyond cap - 1 are dropped but still consumed.
int32_t scanword(char* buffer, int32_t cap) {
  tSessionState& s = sessionstate();
  int32_t n = 0;
  while (s.scanpos >= 0 && s.scanpos <= s.lineend) {
    char c = s.linebuf[s.scanpos];
    if (c == ' ' || c == ',' || c == ':') break;
    if (n < cap - 1) buffer[n++] = lower(c);
    s.scanpos += 1;
  }
  if (cap > 0) buffer[n] = 0;
  return n + 1;
}

int32_t defsyntaxword(char* buffer, int32_t cap) {
  tSessionState& s = sessionstate();
  int32_t n = 0;
  while (s.scanpos >= 0 && s.scanpos <= s.lineend) {
    char c = s.linebuf[s.scanpos];
    if (!iswordc(c) && c != '$') break;
    if (n < cap - 1) buffer[n++] = lower(c);
    s.scanpos += 1;
  }
  if (cap > 0) buffer[n] = 0;
  return n + 1;
}

// The keyword must be in lower case, since only the line's characters are folded. On a mismatch
// scanpos stays put, so callers can try one keyword after another.
int32_t matchword(const char* keyword) {
  tSessionState& s = sessionstate();
  size_t len = std::strlen(keyword);
  if (len == 0) return 1;
  int32_t p = s.scanpos < 0 ? 0 : s.scanpos;
  while (p <= s.lineend && s.linebuf[p] == ' ') ++p;
  for (size_t i = 0; i < len; ++i) {
    int32_t at = p + int32_t(i);
    if (at > s.lineend || lower(s.linebuf[at]) != keyword[i]) return 0;
  }
  int32_t last = p + int32_t(len) - 1;
  // A keyword ending in a word character must not run on into another: "end" does not match
  // "ending". One ending in a symbol may be followed by anything.
  if (last + 1 <= s.lineend && iswordc(s.linebuf[last]) && iswordc(s.linebuf[last + 1])) return 0;
  s.scanpos = last + 1;
  return int32_t(len) + 1;
}

// Each record is a length byte that counts itself, a zero-terminated word, then its data. The
// result is the offset of that data: a record at 1 holding "if" gives 1 + 1 + 2 + 1 = 5. The first
// match wins.
int32_t matchwords(const uint8_t* table, size_t size) {
  size_t at = 0;
  uint32_t count = tableu16count(table, size, &at);
  for (uint32_t r = 0; r < count && at < size; ++r) {
    size_t len = table[at];
    // A length below 2 or past the table ends the search; a zero length would never advance.
    if (len < 2 || at + len > size) return 0;
    const char* word = reinterpret_cast<const char*>(table + at + 1);
    size_t wl = strnlen(word, len - 1);
    // A word without its closing zero inside the record is skipped, because matchword relies on
    // that zero.
    if (wl < len - 1) {
      if (matchword(word) != 0) return int32_t(at + 1 + wl + 1);
    }
    at += len;
  }
  return 0;
}

// With exact 0 the text may be an abbreviation: "pl" finds "plot", and the first such record wins.
// Case must agree in both modes.
int32_t findtext(const uint8_t* table, size_t size, const char* text, int32_t exact) {
  size_t at = 0;
  size_t tl = std::strlen(text);
  uint32_t count = tableu16count(table, size, &at);
  for (uint32_t r = 0; r < count && at < size; ++r) {
    size_t len = table[at];
    if (len < 2 || at + len > size) return 0;
    const char* word = reinterpret_cast<const char*>(table + at + 1);
    size_t wl = strnlen(word, len - 1);
    if (wl < len - 1) {
      bool hit = exact ? (wl == tl && std::memcmp(word, text, tl) == 0)
                       : (wl >= tl && std::memcmp(word, text, tl) == 0);
      if (hit) return int32_t(at + 1 + wl + 1);
    }
    at += len;
  }
  return 0;
}

}  // namespace vendrika
