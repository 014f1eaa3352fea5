#include "search/resultspage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "gui/htmldoc.h"
#include "runtime/arena.h"
#include "runtime/rtfile.h"
#include "search/databases.h"
#include "search/outside.h"
#include "search/pagestore.h"
#include "search/ranking.h"
#include "search/searchlog.h"
#include "search/services.h"
#include "search/webtext.h"
#include "store/keyfile.h"

namespace vendrika {

namespace {

FILE* g_page = nullptr;
bool g_pagefailed = false;
uint32_t g_index = 0;  // the open page's page index (tKeyFile), 0 none
std::string g_pagestore;  // the name the open page's page store was opened by
constexpr int32_t kSummarySize = 5000;
constexpr int32_t kSummaryScan = 1 << 20;  // bytes of a page looked through for its text
constexpr size_t kShownTitle = 200;

// One character set for the whole page: every text put on it is UTF-8.
const char kHeader[] =
    "<!DOCTYPE html>\n"
    "<HTML>\n"
    "<HEAD>\n"
    "<META CHARSET=\"UTF-8\">\n"
    "<TITLE>Vendrika Results</TITLE>\n"
    "<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">\n"
    "</HEAD>\n"
    "<BODY BACKGROUND=\"QVNRBackground.gif\" BGCOLOR=\"#FFFFFF\">\n"
    "\n"
    "<CENTER>\n"
    "<IMG SRC=\"Eye.gif\" ALT=\"Eye\" WIDTH=\"86\" HEIGHT=\"71\">"
    "<IMG SRC=\"Vendrika.gif\" ALT=\"Vendrika\" WIDTH=\"333\" HEIGHT=\"112\">\n"
    "</CENTER>\n"
    "<HR WIDTH=\"80%\">\n"
    "<DL>\n";

void put(const std::string& s) {
  if (g_page && std::fwrite(s.data(), 1, s.size(), g_page) != s.size()) g_pagefailed = true;
}

bool startsnocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

// The layout switches belong to whoever lays out a view; a conversion
// scans with its own and puts them back.
struct LayoutGuard {
  tHtmlLayout saved = HtmlLayout();
  LayoutGuard() { HtmlLayoutReset(); }
  ~LayoutGuard() { HtmlLayout() = saved; }
};

}  // namespace

int32_t HtmlToText(const char* html, char* buffer, int32_t size) {
  if (!html || !buffer || size < 1) return -1;
  LayoutGuard guard;
  std::string text(html);  // the scanner writes leading blanks into its text
  int32_t room = size - 1;
  int32_t breaks = 2;
  char* out = buffer;
  auto write = [&](const char* p, int32_t n) {
    std::memcpy(out, p, size_t(n));
    out += n;
    room -= n;
  };
  tHtmlScan scan;
  HtmlTextStart(&scan, text.data());
  while (scan.cur.type != HR_END && room > 0 && scan.cur.length > 0 && scan.next.length > 0) {
    const tHtmlRun& r = scan.cur;
    if (r.type == HR_TAG) {
      int id = HtmlTagId(r.start, r.length);
      if (id == HT_BR || id == HT_DD || id == HT_LI || id == HT_WBR) {
        if (room >= 3 && breaks < 2) {
          write("\r\n", 2);
          ++breaks;
        }
      } else if ((id >= HT_H1 && id <= HT_H6) || id == HT_P) {
        if (room >= 5 && breaks < 2) {
          write("\r\n", 2);
          if (++breaks < 2) {
            write("\r\n", 2);
            ++breaks;
          }
        }
      } else if (id == HT_TITLE) {
        do {
          HtmlTextNext(&scan);
        } while (scan.cur.type != HR_END &&
                 !(scan.cur.type == HR_TAG && HtmlTagId(scan.cur.start, scan.cur.length) == HT_TITLE));
        if (scan.cur.type == HR_END) break;
      }
    } else if (r.type == HR_ENTITY) {
      int32_t c = HtmlEntity(r.start, r.length);
      if (c >= 1 && c <= 255) {
        char ch = char(c);
        write(&ch, 1);
      } else if (c < 1) {
        // Not an entity, or an unknown name: its own characters, as the view shows them.
        write(r.start, r.length < room ? r.length : room);
      }
      // Code points above 255 have no character in a byte text; they are dropped.
      breaks = 0;
    } else if (r.type == HR_TEXT) {
      if (r.length >= room) {
        write(r.start, room);
      } else {
        write(r.start, r.length);
        const tHtmlRun& n = scan.next;
        if (n.type == HR_TEXT && r.start[r.length - 1] != ' ' && n.start[0] != ' ' && room > 0) write(" ", 1);
      }
      breaks = 0;
    }
    HtmlTextNext(&scan);
  }
  *out = 0;
  return 0;
}

void ResultsTextClean(char* text) {
  if (!text) return;
  for (char* p = text; *p; ++p)
    if (*p == '<' || *p == '>') *p = ' ';
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

bool ResultsLinkable(std::string_view url) {
  return startsnocase(url, "http://") || startsnocase(url, "https://") || startsnocase(url, "file:");
}

namespace {
std::string g_pictures;  // where the pictures are taken from; empty: the program's folder

// The page names its pictures by file name alone, so they go beside it.
void copypictures(const char* page) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path to = fs::absolute(fs::path(page), ec).parent_path();
  fs::path from = g_pictures.empty() ? fs::path(ProgramFolder()) : fs::path(g_pictures);
  if (fs::equivalent(from, to, ec)) return;
  for (const char* name : {"Eye.gif", "Vendrika.gif", "QVNRBackground.gif"}) {
    fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing, ec);
    if (ec)
      searchlog("The picture " + std::string(name) + " could not be put beside the results page " + page + ": " +
                ec.message() + ".");
  }
}
}  // namespace

void ResultsPagePictureFolder(const std::string& folder) { g_pictures = folder; }

bool ResultsPageOpen(const char* path) {
  if (!path || g_page) return false;
  g_page = std::fopen(path, "w");
  if (!g_page) return false;
  g_pagefailed = false;
  put(kHeader);
  copypictures(path);
  return true;
}

bool ResultsPageIsOpen() { return g_page != nullptr; }

std::string ResultsShownUrl(std::string_view url) {
  const std::string text = CollapseText(PageToUtf8(url, PageCharsetOf(url)));
  if (text.size() <= kShownUrl) return text;
  // The start says where it leads, the end which page it is.
  size_t head = kShownUrl - 24, tail = text.size() - 20;
  while (head > 0 && (uint8_t(text[head]) & 0xC0) == 0x80) --head;
  while (tail < text.size() && (uint8_t(text[tail]) & 0xC0) == 0x80) ++tail;
  return text.substr(0, head) + "\xE2\x80\xA6" + text.substr(tail);
}

namespace {
// A link's target in bytes the page's character set holds: blanks, control
// characters and bytes past ASCII percent-encoded, as browsers send them.
std::string hreftext(std::string_view url) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : url) {
    if (c > 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return HtmlEscape(out);
}
}  // namespace

int32_t ResultsPageEntry(const char* url, const char* title, int32_t score, const char* summary, bool whole) {
  if (!g_page || !url || !title) return -1;
  const std::string shown = ResultsShownUrl(url);
  const std::string t = HtmlEscape(*title ? std::string(title) : shown), u = HtmlEscape(shown);
  // A URL known only cut short is shown, never followed.
  if (whole && ResultsLinkable(url))
    put("<DT><A HREF=\"" + hreftext(url) + "\">" + t + "</A>\n");
  else
    put("<DT>" + t + "\n");
  put("<DD>Average Score: " + std::to_string(score) + "<BR>\nURL: " + u + "<BR>\n");
  if (summary)
    put("<DD><FONT COLOR=\"#800000\">Summary:</FONT> <I>" + HtmlEscape(summary) + "...</I><BR>\n");
  else
    put("<DD>No Summary<BR>\n");
  return g_pagefailed ? -1 : 0;
}

int32_t ResultsPageClose(const char* extra) {
  if (!g_page) return -1;
  put("</DL>\n<P>\n<HR WIDTH=\"80%\">\n");
  if (extra && *extra) put(extra);
  // What the ranking did with the pages of the result database shown.
  const std::string report = RankReportFor(g_pagestore.c_str());
  if (!report.empty()) put("<P>" + HtmlEscape(report) + "\n");
  g_pagestore.clear();
  put("<P></BODY>\n</HTML>\n");
  bool failed = g_pagefailed;
  if (std::fclose(g_page) != 0) failed = true;
  g_page = nullptr;
  g_pagefailed = false;
  return failed ? -1 : 0;
}

namespace {
void closeindex() {
  if (!g_index) return;
  auto* kf = rtptr<tKeyFile>(g_index);
  tStore* st = IfsStoreOf(kf);
  keyfileclose(kf);
  if (st) storeclose(st);
  g_index = 0;
}
}  // namespace

uint32_t ResultsPageBegin(const char* page, const char* store) {
  if (!page || g_page) return 0;
  char name[4096];
  const char* base = store && *store ? store : page;
  if (std::strlen(base) >= sizeof name) return 0;
  std::strcpy(name, base);
  if (pathmerge(name, sizeof name, "ifs") < 0) return 0;
  if (!ResultsPageOpen(page)) return 0;
  tStore* st = storeopen(name, sharedlevel(), 0);
  tKeyFile* kf = st ? indexopen(st, 1) : nullptr;
  if (!kf) {
    // Without its page store the page cannot be written: close it, so the
    // next begin can start afresh.
    if (st) storeclose(st);
    std::fclose(g_page);
    g_page = nullptr;
    return 0;
  }
  g_index = rtaddr(kf);
  g_pagestore = base;
  return g_index;
}

int32_t ResultSummary(uint32_t index, const char* url, char* buffer, int32_t size) {
  if (!buffer || !url || size < 1 || !index || index != g_index) return -1;
  auto* kf = rtptr<tKeyFile>(index);
  int32_t len = IfsItemSize(kf, url);
  if (len <= 0) return 1;
  // The body's text may start far into a page with a long head.
  int32_t n = std::min(len, kSummaryScan);
  std::string page(size_t(n) + 1, '\0');
  if (IfsItemRead(kf, url, page.data(), n + 1) != 0) return -1;
  page.resize(std::strlen(page.c_str()));
  const std::string text = PageSummary(page, size_t(size - 1));
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return text.empty() ? 1 : 0;
}

namespace {
// The whole URL of a page whose URL was kept cut short (a result database
// holds kUrlNameMax characters): the one page of the store it begins.
std::string wholeurl(tKeyFile* kf, const std::string& cut) {
  std::string found;
  for (uint32_t n = 1, count = keyfilecount(kf); n <= count; ++n) {
    uint32_t len = 0;
    const uint8_t* k = keyfileget(kf, n, &len);
    if (!k || len <= cut.size() || std::memcmp(k, cut.data(), cut.size()) != 0) continue;
    if (!found.empty()) return {};  // two pages begin so: neither is known to be it
    found.assign(reinterpret_cast<const char*>(k), len);
  }
  return found;
}
}  // namespace

int32_t ResultsPageItem(const char* url, const char* title, uint32_t index, int32_t score) {
  if (!url || !*url || !title || !index || index != g_index || !g_page) {
    searchlog(std::string("The results page cannot list the hit ") + (url && *url ? url : "without a URL") +
              ": no open results page or page store");
    return 1;
  }
  auto* kf = rtptr<tKeyFile>(index);
  std::string whole = url;
  bool cached = IfsItemSize(kf, url) >= 0, known = true;
  if (!cached && whole.size() == dbfmt::kUrlNameMax) {
    std::string longer = wholeurl(kf, whole);
    known = !longer.empty();
    if (known) whole = longer;
    cached = known;
  }
  // Titles are HTML source from the page: decoded here, escaped once on
  // the page; the blanks for < and > keep them from reading as markup.
  std::string clean = TitleText(title, kShownTitle);
  ResultsTextClean(clean.data());
  clean = CollapseText(clean);
  std::string summary(size_t(kSummarySize), '\0');
  bool have = cached && ResultSummary(index, whole.c_str(), summary.data(), kSummarySize) == 0;
  if (ResultsPageEntry(whole.c_str(), clean.c_str(), score, have ? summary.c_str() : nullptr, known) != 0) return 1;
  if (!cached) {
    searchlog("The results page lists " + whole + " without a summary: the page is not in the page store");
    return 2;
  }
  return 0;
}

int32_t ResultsPageEnd(uint32_t, const char* extra) {
  if (!g_page) return -1;
  int32_t r = ResultsPageClose(extra);
  // Only the page index handed out by the begin is closed.
  closeindex();
  return r;
}

}  // namespace vendrika
