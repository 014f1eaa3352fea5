#include "search/resultspage.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "gui/htmldoc.h"
#include "runtime/arena.h"
#include "runtime/rtfile.h"
#include "search/outside.h"
#include "search/pagestore.h"
#include "search/ranking.h"
#include "search/searchlog.h"
#include "search/services.h"
#include "store/keyfile.h"

namespace vendrika {

namespace {

FILE* g_page = nullptr;
bool g_pagefailed = false;
uint32_t g_index = 0;  // the open page's page index (tKeyFile), 0 none
std::string g_pagestore;  // the name the open page's page store was opened by
constexpr int32_t kSummarySize = 5000;

const char kHeader[] =
    "<HTML>\n"
    "<HEAD>\n"
    "<TITLE>Vendrika Results</TITLE>\n"
    "</HEAD>\n"
    "<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">\n"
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

int32_t ResultsPageEntry(const char* url, const char* title, int32_t score, const char* summary) {
  if (!g_page || !url || !title) return -1;
  std::string u = HtmlEscape(url), t = HtmlEscape(title);
  if (ResultsLinkable(url))
    put("<DT><A HREF=\"" + u + "\">" + t + "</A>\n");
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
  int32_t n = len < size ? len : size;
  std::string page(size_t(n) + 1, '\0');
  if (IfsItemRead(kf, url, page.data(), n + 1) != 0) return -1;
  return HtmlToText(page.c_str(), buffer, size);
}

int32_t ResultsPageItem(const char* url, const char* title, uint32_t index, int32_t score) {
  if (!url || !*url || !title || !*title || !index || index != g_index || !g_page) return 1;
  if (IfsItemSize(rtptr<tKeyFile>(index), url) < 0) return 2;
  std::string clean(title);
  ResultsTextClean(clean.data());
  std::string summary(size_t(kSummarySize), '\0');
  bool have = ResultSummary(index, url, summary.data(), kSummarySize) == 0;
  ResultsPageEntry(url, clean.c_str(), score, have ? summary.c_str() : nullptr);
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
