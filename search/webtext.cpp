/*
 * Turns the raw bytes of a page or a stored title into short UTF-8 text fit for display. Each
 * public text function runs the same chain: choose the character set, convert to UTF-8, decode
 * character references, collapse white space, then cut to a byte limit. The order matters:
 * decoding comes before collapsing so that blanks and controls written as references are treated
 * like literal ones, and cutting comes last so that the limit applies to the finished text.
 * PageSummary strips tags between conversion and decoding, so a decoded "&lt;" is never taken for
 * a tag. No state is kept between calls.
 */
#include "search/webtext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace vendrika {

namespace {

struct Entity {
  const char* name;
  uint32_t code;
};
// DecodeEntities finds names here by binary search, so the rows must stay in ascending byte order,
// capitals before small letters; a row out of place can make names unfindable.
constexpr Entity kEntities[] = {
#include "search/entities.inc"
};

constexpr uint32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80 to 0x9F; the five it leaves undefined keep their
// C1 code points (dropped as controls later).
constexpr uint16_t kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Folds ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged.
char lowerc(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
bool isalpha_(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isalnum_(char c) { return isalpha_(c) || (c >= '0' && c <= '9'); }
bool isspace_(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Encodes without checking, so callers must pass a valid code point. For example 0x20AC becomes
// the three bytes E2 82 AC.
void pututf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence at s[i] (its code point in
// *cp), or 0 when the byte starts none.
size_t utf8seq(std::string_view s, size_t i, uint32_t* cp) {
  // Reads past the end give 0, which is no continuation byte, so a sequence cut off by the end of
  // the text fails the tests below without separate length checks.
  const auto b = [&](size_t k) { return i + k < s.size() ? uint8_t(s[i + k]) : uint8_t(0); };
  const uint8_t c = b(0);
  auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  // Lead bytes C0 and C1 are left out because they could only spell code points below 0x80 in a
  // longer form than needed.
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    *cp = uint32_t(c & 0x1F) << 6 | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    uint32_t v = uint32_t(c & 0x0F) << 12 | uint32_t(b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    // Refuses overlong forms and surrogates: E0 80 AF would yield 0x2F, which belongs in one byte.
    if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    uint32_t v = uint32_t(c & 0x07) << 18 | uint32_t(b(1) & 0x3F) << 12 | uint32_t(b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    if (v < 0x10000 || v > 0x10FFFF) return 0;
    *cp = v;
    return 4;
  }
  return 0;
}

// Only the text is folded, so word must be given in lower case or it cannot match.
bool startsnocase(std::string_view s, size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (lowerc(s[at + k]) != word[k]) return false;
  return true;
}

size_t findnocase(std::string_view s, size_t from, std::string_view word) {
  for (size_t i = from; i + word.size() <= s.size(); ++i)
    if (startsnocase(s, i, word)) return i;
  return std::string_view::npos;
}

// The first place of "<word" (any case) at or after from.
size_t findtag(std::string_view s, size_t from, std::string_view word) {
  for (size_t i = s.find('<', from); i != std::string_view::npos; i = s.find('<', i + 1)) {
    if (startsnocase(s, i + 1, word)) {
      const size_t e = i + 1 + word.size();
      // The name must end here, so "<title>" and "<title lang" match "title" but "<titles>" does
      // not. The word may begin with a slash to find a closing tag.
      if (e >= s.size() || !isalnum_(s[e])) return i;
    }
  }
  return std::string_view::npos;
}

uint32_t numericref(uint64_t v) {
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return kReplacement;
  // Pages often write Windows-1252 byte values as references: &#150; picks entry 22 and gives
  // U+2013 rather than a control character.
  if (v >= 0x80 && v <= 0x9F) return kCp1252[v - 0x80];  // as browsers read them
  return uint32_t(v);
}

bool bidicontrol(uint32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Tests prefixes, so the quote or bracket that follows a label in the page does not matter. The
// names must be in lower case.
bool islabel(std::string_view v, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return startsnocase(v, 0, n); });
}

}  // namespace

// Looks for a declaration in the first 4096 bytes only, and judges by the bytes of the whole page
// when no known label turns up there.
PageCharset PageCharsetOf(std::string_view html) {
  const std::string_view head = html.substr(0, std::min<size_t>(html.size(), 4096));
  // A declaration: <meta charset=...> or the charset of a Content-Type.
  for (size_t i = findnocase(head, 0, "charset"); i != std::string_view::npos; i = findnocase(head, i + 7, "charset")) {
    size_t p = i + 7;
    while (p < head.size() && isspace_(head[p])) ++p;
    // The word "charset" without an equals sign is no declaration, and the search goes on; an
    // unknown label likewise moves on to the next occurrence.
    if (p >= head.size() || head[p] != '=') continue;
    ++p;
    while (p < head.size() && (isspace_(head[p]) || head[p] == '"' || head[p] == '\'')) ++p;
    const std::string_view v = head.substr(p);
    if (islabel(v, {"utf-8", "utf8"})) return PageCharset::kUtf8;
    if (islabel(v, {"iso-8859-1", "iso8859-1", "latin1", "l1", "windows-1252", "cp1252", "us-ascii", "ascii"}))
      return PageCharset::kWindows1252;
  }
  // Undeclared: UTF-8 when its sequences outnumber the bytes that are none.
  size_t good = 0, bad = 0;
  for (size_t i = 0; i < html.size();) {
    if (uint8_t(html[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp;
    const size_t n = utf8seq(html, i, &cp);
    if (n) {
      ++good;
      i += n;
    } else {
      ++bad;
      ++i;
    }
  }
  // A tie, plain ASCII included, means UTF-8. A lone E9 at the end of a word counts as bad with
  // nothing good against it, so that page is read as Windows-1252.
  return bad > good ? PageCharset::kWindows1252 : PageCharset::kUtf8;
}

std::string PageToUtf8(std::string_view bytes, PageCharset charset) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t c = uint8_t(bytes[i]);
    if (c < 0x80) {
      out += char(c);
      ++i;
    } else if (charset == PageCharset::kWindows1252) {
      // From 0xA0 up, a Windows-1252 byte equals its code point; only 0x80 to 0x9F need the table.
      pututf8(out, c < 0xA0 ? kCp1252[c - 0x80] : c);
      ++i;
    } else {
      uint32_t cp;
      const size_t n = utf8seq(bytes, i, &cp);
      if (n) {
        out.append(bytes.substr(i, n));
        i += n;
      } else {
        // Only the offending byte is replaced, so a valid character right after it is still read.
        pututf8(out, kReplacement);
        ++i;
      }
    }
  }
  return out;
}

// Works in one pass and does not look at its own output again, so "&amp;lt;" becomes the text
// "&lt;" and not "<".
std::string DecodeEntities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    i = amp;
    size_t p = amp + 1;
    if (p < s.size() && s[p] == '#') {
      ++p;
      const bool hex = p < s.size() && (s[p] == 'x' || s[p] == 'X');
      if (hex) ++p;
      const size_t digits = p;
      uint64_t v = 0;
      while (p < s.size()) {
        const char c = s[p];
        int d = c >= '0' && c <= '9' ? c - '0' : hex && lowerc(c) >= 'a' && lowerc(c) <= 'f' ? lowerc(c) - 'a' + 10 : -1;
        if (d < 0) break;
        // Stops adding digits once the value is past the last code point, so a very long number
        // cannot overflow; its remaining digits are still consumed and numericref turns it into
        // U+FFFD.
        if (v <= 0x10FFFF) v = v * (hex ? 16 : 10) + uint64_t(d);
        ++p;
      }
      if (p == digits) {  // "&#" or "&#x" with no digits: as written
        out += '&';
        ++i;
        continue;
      }
      if (p < s.size() && s[p] == ';') ++p;
      pututf8(out, numericref(v));
      i = p;
      continue;
    }
    while (p < s.size() && p - amp <= 9 && isalnum_(s[p])) ++p;
    // Unlike a numeric reference, a named one needs its semicolon. The scan takes at most nine
    // letters or digits, so a longer name finds no semicolon here and stays as written.
    if (p < s.size() && s[p] == ';' && p > amp + 1) {
      const std::string_view name = s.substr(amp + 1, p - amp - 1);
      const Entity* e = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                         [](const Entity& x, std::string_view n) { return x.name < n; });
      if (e != std::end(kEntities) && e->name == name) {
        pututf8(out, e->code);
        i = p + 1;
        continue;
      }
    }
    // Emits just the ampersand and resumes right after it, so the rest is copied as text and a
    // later reference is still decoded.
    out += '&';
    ++i;
  }
  return out;
}

std::string CollapseText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool blank = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t c;
    size_t n = utf8seq(s, i, &c);
    if (!n) {  // not UTF-8 after all: shown as the replacement
      c = kReplacement;
      n = 1;
    }
    const bool space = c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0 || c == 0x2028 || c == 0x2029;
    if (space) {
      // The blank is only noted here and written before the next visible character, which leaves
      // none at the start or end and merges runs even across dropped controls.
      blank = !out.empty();
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || bidicontrol(c)) {
      // dropped
    } else {
      if (blank) out += ' ';
      blank = false;
      // A single byte with this value is a malformed one and must be encoded; a genuine U+FFFD has
      // three bytes and is copied like other text.
      if (n == 1 && c == kReplacement) pututf8(out, c);
      else out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

// Example with the ellipsis and max 12: "hello world again" has room for 9 bytes, the last blank
// up to there is at 5, and the result is "hello" plus the three-byte ellipsis, 8 bytes in all.
std::string CutAtWord(std::string_view s, size_t max, bool ellipsis) {
  if (s.size() <= max) return std::string(s);
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  const size_t room = ellipsis ? (max > kEllipsis.size() ? max - kEllipsis.size() : 0) : max;
  size_t cut = room;
  while (cut > 0 && (uint8_t(s[cut]) & 0xC0) == 0x80) --cut;  // a character boundary
  const size_t blank = s.rfind(' ', cut);
  // A blank in the first half is ignored, since cutting there would lose too much; a long word is
  // then cut inside instead.
  if (blank != std::string_view::npos && blank >= room / 2) cut = blank;
  while (cut > 0 && s[cut - 1] == ' ') --cut;
  std::string out(s.substr(0, cut));
  // With max below 3 the ellipsis does not fit and the result is empty.
  if (ellipsis && max >= kEllipsis.size()) out += kEllipsis;
  return out;
}

std::string TitleText(std::string_view title, size_t max) {
  // A database row may have cut a UTF-8 character: a lead byte with some
  // but not all of its continuation bytes at the very end is that cut.
  size_t k = title.size(), cont = 0;
  while (k > 0 && cont < 3 && (uint8_t(title[k - 1]) & 0xC0) == 0x80) {
    --k;
    ++cont;
  }
  if (k > 0 && cont > 0) {
    const uint8_t lead = uint8_t(title[k - 1]);
    const size_t need = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xC2 ? 1 : 0;
    // A title ending in E2 82 has one continuation byte where E2 needs two, so both bytes go. This
    // must precede PageCharsetOf, which would count them as bad and could take a short UTF-8 title
    // for Windows-1252.
    if (need > cont) title = title.substr(0, k - 1);
  }
  return CutAtWord(CollapseText(DecodeEntities(PageToUtf8(title, PageCharsetOf(title)))), max);
}

std::string PageTitle(std::string_view html, size_t max) {
  const size_t open = findtag(html, 0, "title");
  if (open == std::string_view::npos) return {};
  const size_t start = html.find('>', open);
  if (start == std::string_view::npos) return {};
  size_t end = findtag(html, start, "/title");
  // A title never closed is taken to run at most 4096 bytes, so the rest of the page is not
  // processed as title.
  if (end == std::string_view::npos) end = std::min(html.size(), start + 1 + 4096);
  const std::string_view raw = html.substr(start + 1, end - start - 1);
  // The character set is judged on the whole page because its declaration usually stands outside
  // the title element.
  return CutAtWord(CollapseText(DecodeEntities(PageToUtf8(raw, PageCharsetOf(html)))), max);
}

std::string PageSummary(std::string_view html, size_t max) {
  const std::string page = PageToUtf8(html, PageCharsetOf(html));
  const std::string_view s = page;
  // Elements whose content is no text of the page.
  static constexpr std::string_view kSkipped[] = {"script", "style", "title", "noscript", "template", "svg"};
  // What a head may hold; any other element ends a head left open.
  static constexpr std::string_view kHeadOnly[] = {"meta", "link", "base", "title", "script", "style", "noscript",
                                                  "template"};
  // Elements that separate words where inline ones do not.
  static constexpr std::string_view kBlocks[] = {
      "address", "article", "aside", "blockquote", "br", "dd", "div", "dl", "dt", "figcaption", "figure", "footer",
      "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section",
      "table", "td", "th", "tr", "ul", "option", "caption", "center", "img", "input", "button", "label", "select"};
  auto in = [](std::string_view name, auto& list) { return std::find(std::begin(list), std::end(list), name) != std::end(list); };
  std::string text;
  // Bounds the work on large pages. It is tested between runs, so the last run may go past it;
  // CutAtWord sets the final length.
  const size_t enough = max * 4 + 1024;  // decoding and collapsing only shrink it
  bool inhead = false;
  size_t i = 0;
  while (i < s.size() && text.size() < enough) {
    const size_t lt = s.find('<', i);
    const std::string_view run = s.substr(i, (lt == std::string_view::npos ? s.size() : lt) - i);
    // Text that is not white space ends a head left open, as in a browser.
    if (inhead && std::any_of(run.begin(), run.end(), [](char c) { return !isspace_(c); })) inhead = false;
    if (!inhead) text.append(run);
    if (lt == std::string_view::npos) break;
    i = lt;
    if (startsnocase(s, i, "<!--")) {
      const size_t e = s.find("-->", i + 4);
      // An unclosed comment swallows the rest of the page, as do an unclosed tag and an unclosed
      // skipped element further down.
      i = e == std::string_view::npos ? s.size() : e + 3;
      continue;
    }
    const bool close = i + 1 < s.size() && s[i + 1] == '/';
    size_t p = i + 1 + (close ? 1 : 0);
    if (p < s.size() && (s[p] == '!' || s[p] == '?')) {
      const size_t e = s.find('>', p);
      i = e == std::string_view::npos ? s.size() : e + 1;
      continue;
    }
    std::string name;
    while (p < s.size() && isalnum_(s[p]) && name.size() < 16) name += lowerc(s[p++]);
    // In "1 < 2" no letter follows the sign, so it is kept as text and scanning resumes one byte
    // later.
    if (name.empty() || !isalpha_(name[0])) {  // a '<' of the text
      if (!inhead) text += '<';
      ++i;
      continue;
    }
    const size_t e = s.find('>', p);
    i = e == std::string_view::npos ? s.size() : e + 1;
    if (!close && in(name, kSkipped)) {
      // Jumps straight to the closing tag, since a script may hold '<' signs that would otherwise
      // be read as tags.
      const size_t end = findtag(s, i, "/" + name);
      const size_t gt = end == std::string_view::npos ? end : s.find('>', end);
      i = gt == std::string_view::npos ? s.size() : gt + 1;
      continue;
    }
    if (name == "head") {
      inhead = !close;
      continue;
    }
    if (name == "body" || (inhead && !close && !in(name, kHeadOnly))) inhead = false;
    // Opening and closing tags both add a blank, and CollapseText removes the surplus:
    // "<p>a</p><p>b</p>" gives "a b", while "<b>a</b>b" gives "ab".
    if (in(name, kBlocks)) text += ' ';
  }
  return CutAtWord(CollapseText(DecodeEntities(text)), max, false);
}

}  // namespace vendrika
