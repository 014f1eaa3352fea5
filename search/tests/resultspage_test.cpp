/*
 * Checks the way from cached HTML to a finished results page: conversion to plain text, escaping
 * and link rules, then the page file itself. Some tests open a page, add entries and close it
 * directly. The store tests first write a page store in the temporary directory, then pass the
 * index from ResultsPageBegin through ResultsPageItem to ResultsPageEnd and read the file back.
 * Only one results page can be open at a time, so a test that opens one must also close it, or a
 * later open in the same process is refused.
 */
#include "search/resultspage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/htmldoc.h"
#include "runtime/arena.h"
#include "search/pagestore.h"
#include "search/webtext.h"
#include "store/keyfile.h"

namespace vendrika {
namespace {

// The buffer is filled with 'Z' instead of zeros, so the terminator that ends the returned string
// has to come from HtmlToText. The result must be 0 even when the text is cut to fit.
std::string totext(const std::string& html, int32_t size = 5000) {
  std::vector<char> buf(size_t(size) + 1, 'Z');
  EXPECT_EQ(HtmlToText(html.c_str(), buf.data(), size), 0);
  return std::string(buf.data());
}

// Reads in binary so that the comparisons see the exact bytes written. A file that cannot be
// opened gives an empty string, which would satisfy a check that something is absent.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Text is put out when a tag follows it, which is why many cases finish with a made-up <end> tag:
// "just text" without one gives nothing. In the first case </h1> and <p> both ask for breaks, yet
// only two line breaks come out between them. In the entity case &#8217; leaves no character
// behind.
TEST(HtmlToText, TurnsMarkupIntoPlainText) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      // The title is skipped; headings and paragraphs give at most two breaks.
      {"<html><head><title>Skip me</title></head><body><h1>Head</h1><p>One &amp; two<br>three</p></body></html>",
       "Head\r\n\r\nOne & two\r\nthree\r\n\r\n"},
      // A line feed separates words, also before a tag.
      {"alpha\nbeta\n<b>gamma</b>\r\ndelta<end>", "alpha beta gamma delta"},
      // Entities: decoded, unknown names and lone ampersands kept as written.
      {"AT&T and &bogus; and &#65;&lt;&#8217;x<end>", "AT&T and &bogus; and A<x"},
      // The last run before the end of the text is not converted.
      {"just text", ""},
      {"<li>one<li>two<li>three<end>", "one\r\ntwo\r\nthree"},
      {"<title>only a title", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(totext(c.html), c.text) << c.html;
}

// The size counts the terminator: 5 leaves room for four characters, and 1 for the empty string
// alone.
TEST(HtmlToText, StopsAtTheRoomLeft) {
  EXPECT_EQ(totext("abcdefghij<end>", 5), "abcd");
  EXPECT_EQ(totext("ab<p>cd<end>", 5), "abcd");  // no room for a paragraph's breaks
  // Seven characters fit: "ab" takes two and the paragraph's two line breaks four, which leaves
  // one for "c".
  EXPECT_EQ(totext("ab<p>cd<end>", 8), "ab\r\n\r\nc");
  EXPECT_EQ(totext("<p>x<end>", 1), "");
  char one = 'Z';
  // With size 0 there is no room even for the terminator. This and a null source are errors,
  // unlike a text that is merely cut.
  EXPECT_EQ(HtmlToText("abc", &one, 0), -1);
  EXPECT_EQ(HtmlToText(nullptr, &one, 1), -1);
}

// HtmlLayout is state shared with the view, so a conversion must not disturb it. Both switches get
// values other than their reset ones, and the last reset keeps those from reaching later tests.
TEST(HtmlToText, LeavesTheViewsLayoutSwitchesAlone) {
  HtmlLayoutReset();
  HtmlLayout().PlainMode = true;
  HtmlLayout().PendingBreak = 7;
  EXPECT_EQ(totext("a  b\nc<end>"), "a  b c");
  EXPECT_TRUE(HtmlLayout().PlainMode);
  EXPECT_EQ(HtmlLayout().PendingBreak, 7);
  HtmlLayoutReset();
}

// The scheme is matched without regard to case but must be exact and stand first: a leading blank
// or "httpx" makes a URL unlinkable.
TEST(ResultsEscaping, EscapesAndLinksOnlySafeSchemes) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">Tom's & Jerry</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; Jerry&lt;/a&gt;");
  struct Case {
    const char* url;
    bool link;
  } cases[] = {
      {"http://example.test/", true}, {"HTTPS://example.test/a?b=1", true}, {"file:///tmp/x.htm", true},
      {"javascript:alert(1)", false}, {" http://x/", false},                 {"data:text/html,x", false},
      {"vbscript:x", false},          {"", false},                           {"httpx://y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultsLinkable(c.url), c.link) << c.url;
  // Cleaning works in place, so it needs a writable array. Each angle bracket becomes one blank,
  // which keeps the length and explains the doubled blanks.
  char title[] = "a <b> c";
  ResultsTextClean(title);
  EXPECT_STREQ(title, "a  b  c");
}

// Compared byte for byte with the start of a written page, so a change to the header has to be
// made here as well. It ends inside an open DL list, which the trailer closes.
const char kGoldenHeader[] =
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
    "<IMG SRC=\"Eye.gif\" ALT=\"Eye\" WIDTH=\"86\" HEIGHT=\"71\"><IMG SRC=\"Vendrika.gif\" ALT=\"Vendrika\" "
    "WIDTH=\"333\" HEIGHT=\"112\">\n"
    "</CENTER>\n"
    "<HR WIDTH=\"80%\">\n"
    "<DL>\n";

TEST(ResultsPageFile, WritesHeaderEntriesAndTrailer) {
  std::string path = std::string(::testing::TempDir()) + "results_golden.htm";
  ASSERT_TRUE(ResultsPageOpen(path.c_str()));
  // The refused second open must leave the first page usable, since the entries below still go
  // into it.
  EXPECT_FALSE(ResultsPageOpen(path.c_str()));  // one page at a time
  EXPECT_EQ(ResultsPageEntry("http://pages.test/one.htm", "Page one", 87, "First words of the page"), 0);
  EXPECT_EQ(ResultsPageEntry("https://pages.test/two", "Two", 50, nullptr), 0);
  // The closing text goes into the page as markup, not escaped, so a caller has to escape whatever
  // it puts there.
  EXPECT_EQ(ResultsPageClose("<P>Searched 2 pages\n"), 0);
  EXPECT_EQ(slurp(path), std::string(kGoldenHeader) +
                             "<DT><A HREF=\"http://pages.test/one.htm\">Page one</A>\n"
                             "<DD>Average Score: 87<BR>\nURL: http://pages.test/one.htm<BR>\n"
                             "<DD><FONT COLOR=\"#800000\">Summary:</FONT> <I>First words of the page...</I><BR>\n"
                             "<DT><A HREF=\"https://pages.test/two\">Two</A>\n"
                             "<DD>Average Score: 50<BR>\nURL: https://pages.test/two<BR>\n"
                             "<DD>No Summary<BR>\n"
                             "</DL>\n<P>\n<HR WIDTH=\"80%\">\n"
                             "<P>Searched 2 pages\n"
                             "<P></BODY>\n</HTML>\n");
  EXPECT_EQ(ResultsPageClose(nullptr), -1);
  EXPECT_EQ(ResultsPageEntry("http://x/", "x", 1, nullptr), -1);
}

// Two defences are told apart here: a URL with a refused scheme is listed as plain text without a
// link, while one with an accepted scheme is linked with its quotes and brackets escaped, so that
// it cannot end the HREF attribute.
TEST(ResultsPageFile, HostileTitleUrlAndSummaryStayInert) {
  std::string path = std::string(::testing::TempDir()) + "results_hostile.htm";
  ASSERT_TRUE(ResultsPageOpen(path.c_str()));
  EXPECT_EQ(ResultsPageEntry("javascript:alert('x')", "<script>alert(1)</script>", 10,
                             "</I><script>steal()</script>"),
            0);
  EXPECT_EQ(ResultsPageEntry("http://x.test/\"><script>y()</script>", "T\" onmouseover=\"z()", 5, nullptr), 0);
  EXPECT_EQ(ResultsPageClose(""), 0);
  std::string page = slurp(path);
  // Escaped markup reads "&lt;script" and does not match this search. The absence checks would
  // also hold for an empty page; the two searches after them prove that the entries were written.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("HREF=\"javascript"), std::string::npos);
  EXPECT_EQ(page.find("\" onmouseover"), std::string::npos);
  EXPECT_NE(page.find("<DT>&lt;script&gt;alert(1)&lt;/script&gt;\n"
                      "<DD>Average Score: 10<BR>\nURL: javascript:alert(&#39;x&#39;)<BR>\n"),
            std::string::npos);
  EXPECT_NE(page.find("<A HREF=\"http://x.test/&quot;&gt;&lt;script&gt;y()&lt;/script&gt;\">"
                      "T&quot; onmouseover=&quot;z()</A>"),
            std::string::npos);
}

TEST(ResultsPageFile, UncreatablePageFails) {
  EXPECT_FALSE(ResultsPageOpen("/nonexistent/dir/results.htm"));
  // A failed open must not count as an open page, or the next open would be refused.
  EXPECT_FALSE(ResultsPageIsOpen());
  EXPECT_FALSE(ResultsPageOpen(nullptr));
}

// Writes a page store of (URL, page) items at base + ".ifs".
void writepagestore(const std::string& base, const std::vector<std::pair<std::string, std::string>>& pages) {
  // A fatal assertion in here leaves only this helper, and the calling test goes on without its
  // store.
  tStore* st = storecreate((base + ".ifs").c_str(), sharedlevel(), 0);
  ASSERT_NE(st, nullptr);
  tKeyFile* kf = indexcreate(st, 1, kPageItemWidth);
  ASSERT_NE(kf, nullptr);
  for (const auto& [url, page] : pages) EXPECT_EQ(IfsItemAdd(kf, url.c_str(), page.data(), uint32_t(page.size())), 0);
  // Uses the first item again, so the list of pages must not be empty.
  EXPECT_EQ(IfsItemAdd(kf, pages[0].first.c_str(), "again", 5), -1);  // a name is keyed once
  keyfileclose(kf);
  EXPECT_EQ(storeclose(st), 0);
}

TEST(ResultsPageStore, ItemsWithSummariesFromCachedPages) {
  std::string base = std::string(::testing::TempDir()) + "results_store";
  // The first word fits into a summary, but with the line break the second would end at 3000 + 2 +
  // 3000 = 6002 bytes, so the limit falls inside it.
  std::string big = "<p>" + std::string(3000, 'w') + "<br>" + std::string(3000, 'v') + "<br>tail";
  writepagestore(base, {{"http://a.test/", "<html><title>A</title><body>Alpha <b>page</b> text<br>more</body></html>"},
                        {"http://big.test/", big},
                        {"http://empty.test/", ""}});
  std::string page = base + ".htm";
  uint32_t index = ResultsPageBegin(page.c_str(), "");
  ASSERT_NE(index, 0u);
  // The refusal gives 0 and leaves the first index valid for the items below.
  EXPECT_EQ(ResultsPageBegin(page.c_str(), ""), 0u);
  // The brackets in the title become blanks, and the blanks are then joined and trimmed, so the
  // page shows "Page A".
  EXPECT_EQ(ResultsPageItem("http://a.test/", "Page <A>", index, 90), 0);
  EXPECT_EQ(ResultsPageItem("http://missing.test/", "x", index, 1), 2);  // listed without a summary
  EXPECT_EQ(ResultsPageItem("", "x", index, 1), 1);
  EXPECT_EQ(ResultsPageItem("http://a.test/", "", index, 1), 0);  // listed under its URL
  // Code 1 stands for a refused call, here a wrong index and above an empty URL; code 2 still
  // lists the entry.
  EXPECT_EQ(ResultsPageItem("http://a.test/", "x", 0, 1), 1);
  EXPECT_EQ(ResultsPageItem("http://a.test/", "x", index + 4, 1), 1);  // not the open page index
  // The store holds this page, though with no bytes, so the code is 0 and not the 2 of a missing
  // page. Both are shown with "No Summary".
  EXPECT_EQ(ResultsPageItem("http://empty.test/", "Empty", index, 3), 0);
  EXPECT_EQ(ResultsPageItem("http://big.test/", "Big", index, 2), 0);

  std::vector<char> buf(64);
  // The line break that HtmlToText makes of <br> is a single blank in a summary. The codes are 0
  // for a text, 1 for a page that gives none and -1 when the buffer has no room.
  EXPECT_EQ(ResultSummary(index, "http://a.test/", buf.data(), 64), 0);
  EXPECT_STREQ(buf.data(), "Alpha page text more");
  EXPECT_EQ(ResultSummary(index, "http://empty.test/", buf.data(), 64), 1);
  EXPECT_EQ(ResultSummary(index, "http://a.test/", buf.data(), 0), -1);

  EXPECT_EQ(ResultsPageEnd(index, nullptr), 0);
  EXPECT_EQ(ResultsPageEnd(index, nullptr), -1);
  std::string html = slurp(page);
  EXPECT_NE(html.find("<DT><A HREF=\"http://a.test/\">Page A</A>\n<DD>Average Score: 90<BR>\n"
                      "URL: http://a.test/<BR>\n"
                      "<DD><FONT COLOR=\"#800000\">Summary:</FONT> <I>Alpha page text more...</I><BR>\n"),
            std::string::npos);
  EXPECT_NE(html.find("<DT><A HREF=\"http://missing.test/\">x</A>\n<DD>Average Score: 1<BR>\nURL: http://missing.test/<BR>\n<DD>No Summary<BR>\n"),
            std::string::npos);
  EXPECT_NE(html.find("<DT><A HREF=\"http://a.test/\">http://a.test/</A>\n<DD>Average Score: 1<BR>\n"),
            std::string::npos);
  EXPECT_NE(html.find("<DT><A HREF=\"http://empty.test/\">Empty</A>\n<DD>Average Score: 3<BR>\n"
                      "URL: http://empty.test/<BR>\n<DD>No Summary<BR>\n"),
            std::string::npos);
  // A summary holds at most 5000 bytes; the word cut there is left out.
  EXPECT_NE(html.find("<I>" + std::string(3000, 'w') + "...</I>"), std::string::npos);
  EXPECT_EQ(html.find("vvv"), std::string::npos);
  // 19 is the length of the trailer, 11 bytes for its first line and 8 for its second, so nothing
  // may follow it in the file.
  EXPECT_EQ(html.substr(html.size() - 19), "<P></BODY>\n</HTML>\n");
}

TEST(ResultsPageStore, MissingStoreClosesThePageAgain) {
  std::string page = std::string(::testing::TempDir()) + "results_nostore.htm";
  EXPECT_EQ(ResultsPageBegin(page.c_str(), "/nonexistent/dir/none"), 0u);
  // The page must not stay open when its store cannot be opened, or the next ResultsPageBegin
  // would fail.
  EXPECT_FALSE(ResultsPageIsOpen());
  std::string base = std::string(::testing::TempDir()) + "results_store2";
  writepagestore(base, {{"http://a.test/", "<b>x</b> y"}});
  // The path ends in .dba while the store was written as .ifs, so the store is found by the base
  // of the name. The page has another base and cannot have led to it.
  uint32_t index = ResultsPageBegin(page.c_str(), (base + ".dba").c_str());
  EXPECT_NE(index, 0u);
  // Index 0 is accepted here in place of the one ResultsPageBegin gave, whereas ResultsPageItem
  // refuses it.
  EXPECT_EQ(ResultsPageEnd(0, ""), 0);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// Pages in both character sets and one with bytes that are no UTF-8, on one
// UTF-8 results page; titles decoded once and escaped once.
TEST(ResultsPageStore, OneCharacterSetAndTitlesShownOnce) {
  std::string base = std::string(::testing::TempDir()) + "results_charsets";
  // This page names no character set, and its bytes 93 and 94 must come out as curly quotes, as in
  // Windows-1252. The next two pages declare UTF-8; in the second of them the stray bytes FF and
  // FE each become one replacement character.
  writepagestore(base, {{"http://latin.test/", "<title>x</title><p>Caf\xE9 cr\xE8me \x93quoted\x94</p>"},
                        {"http://utf8.test/", "<meta charset=utf-8><p>Caf\xC3\xA9 \xE2\x80\x94 &#x3C;tag&#x3E;</p>"},
                        {"http://bad.test/", "<meta charset=\"UTF-8\"><p>good \xC3\xA9 bad \xFF\xFE end</p>"},
                        {"http://evil.test/", "<p>ok</p>"}});
  std::string page = base + ".htm";
  uint32_t index = ResultsPageBegin(page.c_str(), "");
  ASSERT_NE(index, 0u);
  EXPECT_EQ(ResultsPageItem("http://latin.test/", "Cr\xE8me &amp; caf\xE9", index, 9), 0);
  // The last entity decodes to "<", which is then cleaned to a blank and trimmed, so the shown
  // title ends at the second dash.
  EXPECT_EQ(ResultsPageItem("http://utf8.test/", "Links &amp; more &#8212; &mdash; &#x3C;", index, 8), 0);
  // The three bytes in the middle are U+202E, which would reverse the display of what follows it;
  // it is dropped from the title.
  EXPECT_EQ(ResultsPageItem("http://bad.test/", "abc\xE2\x80\xAEgfed", index, 7), 0);
  // The link keeps each odd byte as a percent escape (E9, 20, 01), while the shown URL has the
  // accented letter in UTF-8 and loses the control character.
  EXPECT_EQ(ResultsPageItem("http://caf\xE9.test/a b\x01", "Odd URL", index, 5), 2);
  // Entities are decoded before brackets are cleaned, so brackets written as &lt; vanish just like
  // the plain ones.
  EXPECT_EQ(ResultsPageItem("http://evil.test/", "&lt;script&gt;alert(1)&lt;/script&gt;<img src=x onerror=y>", index, 6),
            0);
  EXPECT_EQ(ResultsPageEnd(index, nullptr), 0);
  const std::string html = slurp(page);
  // The title fragments run from the ">" of the opening tag to "</A>", so a stray blank or a
  // leftover at either end fails the check too.
  for (const char* shown : {
           ">Cr\xC3\xA8me &amp; caf\xC3\xA9</A>",
           "<I>Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x9Cquoted\xE2\x80\x9D...</I>",
           ">Links &amp; more \xE2\x80\x94 \xE2\x80\x94</A>",
           "<I>Caf\xC3\xA9 \xE2\x80\x94 &lt;tag&gt;...</I>",
           ">abcgfed</A>",
           "<I>good \xC3\xA9 bad \xEF\xBF\xBD\xEF\xBF\xBD end...</I>",
           ">script alert(1) /script img src=x onerror=y</A>",
           "<DT><A HREF=\"http://caf%E9.test/a%20b%01\">Odd URL</A>",
           "URL: http://caf\xC3\xA9.test/a b<BR>",
       })
    EXPECT_NE(html.find(shown), std::string::npos) << shown;
  // This would appear if a title's &amp; were escaped without being decoded first.
  EXPECT_EQ(html.find("&amp;amp;"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("\xE2\x80\xAE"), std::string::npos);
  // Every byte of the page is UTF-8.
  EXPECT_EQ(PageToUtf8(html, PageCharset::kUtf8), html);
}

// A URL too long to show whole: shortened visibly, the link kept whole. A
// URL the result database kept cut short is made whole from the page store,
// and when it cannot be, shown without a link.
TEST(ResultsPageStore, LongUrlsAreShownShortened) {
  std::string base = std::string(::testing::TempDir()) + "results_longurl";
  const std::string whole = "http://long.test/" + std::string(360, 'p') + "/end.html";
  // The twins are 319 bytes long and differ only in the last one, so their first 254 bytes are the
  // same.
  const std::string twin1 = "http://twin.test/" + std::string(300, 'q') + "/1", twin2 = twin1.substr(0, twin1.size() - 1) + "2";
  writepagestore(base, {{whole, "<p>long page</p>"}, {twin1, "<p>one</p>"}, {twin2, "<p>two</p>"}});
  std::string page = base + ".htm";
  uint32_t index = ResultsPageBegin(page.c_str(), "");
  ASSERT_NE(index, 0u);
  const std::string huge = "http://huge.test/?q=" + std::string(1980, 'z');
  ASSERT_EQ(huge.size(), 2000u);
  EXPECT_EQ(ResultsPageItem(huge.c_str(), "Huge", index, 5), 2);  // listed, no cached copy
  // Only one stored URL begins with these 254 bytes, so the entry gets the full 386-byte link and
  // the summary of that page.
  EXPECT_EQ(ResultsPageItem(whole.substr(0, 254).c_str(), "Whole", index, 4), 0);
  EXPECT_EQ(ResultsPageItem(twin1.substr(0, 254).c_str(), "", index, 3), 2);
  EXPECT_EQ(ResultsPageEnd(index, nullptr), 0);
  const std::string html = slurp(page);
  // The expected text comes from the function under test, so its length and its ellipsis are
  // checked separately. The limit is in bytes, and the ellipsis takes three of them.
  const std::string hugeshown = ResultsShownUrl(huge);
  EXPECT_LE(hugeshown.size(), kShownUrl);
  EXPECT_NE(hugeshown.find("\xE2\x80\xA6"), std::string::npos);
  EXPECT_NE(html.find("<DT><A HREF=\"" + huge + "\">Huge</A>"), std::string::npos);
  EXPECT_NE(html.find("URL: " + hugeshown + "<BR>"), std::string::npos);
  EXPECT_NE(html.find("<DT><A HREF=\"" + whole + "\">Whole</A>"), std::string::npos);
  EXPECT_NE(html.find("<I>long page...</I>"), std::string::npos);
  // Two pages begin with the cut URL: neither is guessed, and no link made.
  EXPECT_NE(html.find("<DT>" + ResultsShownUrl(twin1.substr(0, 254)) + "\n"), std::string::npos);
}

}  // namespace
}  // namespace vendrika
