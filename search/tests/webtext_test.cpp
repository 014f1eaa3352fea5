// Titles and summaries as people read them: one character set, references
// decoded, white space collapsed, no markup, script or style text.
#include "search/webtext.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrika {
namespace {

// Rows worth knowing before a change: a page with no charset that is not valid UTF-8 is read as
// Latin-1, while a declared utf-8 page turns the stray 0xFF into U+FFFD. References to 0, a
// surrogate or a value past 0x10FFFF also give U+FFFD, &#150; gives the same en dash as byte 0x96
// in windows-1252, and an unknown name stays as written.
TEST(WebText, TitlesInTheirOddForms) {
  struct Case {
    std::string html, title;
  } cases[] = {
      {"<html><head><title>Plain</title></head>", "Plain"},
      {"<HTML><HEAD><TITLE\n>Upper case, a break in the tag</TITLE></HEAD>", "Upper case, a break in the tag"},
      {"<title lang=en class=\"x\">With attributes</title>", "With attributes"},
      {"<title>\n   Spread\n\t over   lines \n</title>", "Spread over lines"},
      {"<title>Python &#187; 3.11 &mdash; docs &#8212; A&amp;B &#x3C;tag&#x3E; &apos;q&apos;</title>",
       "Python \xC2\xBB 3.11 \xE2\x80\x94 docs \xE2\x80\x94 A&B <tag> 'q'"},
      {"<title>bullet &bull; dash &ndash; unknown &nosuch; bare & amp</title>",
       "bullet \xE2\x80\xA2 dash \xE2\x80\x93 unknown &nosuch; bare & amp"},
      {"<title>abc\xE2\x80\xAEgfed\xE2\x80\xAC \xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8F</title>", "abcgfed x"},
      {"<title>Caf\xE9 na\xEFve</title>", "Caf\xC3\xA9 na\xC3\xAFve"},  // Latin-1 page
      {"<meta charset=\"windows-1252\"><title>\x93quoted\x94 \x96 dash</title>",
       "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x93 dash"},
      {"<meta charset=utf-8><title>Caf\xC3\xA9 \xFF bad</title>", "Caf\xC3\xA9 \xEF\xBF\xBD bad"},
      {"<title>&#0; &#xD800; &#x110000; &#150;</title>", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xE2\x80\x93"},
      {"<titles>not a title</titles>", ""},
      {"<body>no title at all</body>", ""},
      {"<title>unterminated", "unterminated"},
  };
  // EXPECT lets the later rows run after a failure, and the streamed html tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(PageTitle(c.html, 64), c.title) << c.html;
}

TEST(WebText, LongTitlesAreCutAtAWord) {
  const std::string words =
      "The quick brown fox jumps over the lazy dog while the cat watches from the warm windowsill";
  // The text has 90 bytes; if it fitted in 64, nothing would be cut and the checks below would
  // prove nothing.
  ASSERT_GT(words.size(), 64u);
  const std::string cut = PageTitle("<title>" + words + "</title>", 64);
  EXPECT_LE(cut.size(), 64u);
  // Up to "cat" there are 57 bytes, 60 with the three-byte ellipsis; adding " watches" would make
  // 65 before any ellipsis.
  EXPECT_EQ(cut, "The quick brown fox jumps over the lazy dog while the cat\xE2\x80\xA6");
  // A hundred characters without a blank are cut inside, on a character
  // boundary.
  std::string accents;
  for (int i = 0; i < 50; ++i) accents += "\xC3\xA9";
  const std::string one = TitleText(accents, 64);
  // The ellipsis leaves 61 of the 64 bytes, and as each accent takes two, the cut falls back to
  // 60.
  EXPECT_EQ(one, accents.substr(0, 60) + "\xE2\x80\xA6");
  EXPECT_EQ(TitleText("Links &amp; more", 64), "Links & more");
  // A title a database row cut inside a character loses that character.
  EXPECT_EQ(TitleText("Plain \xE2\x80", 64), "Plain");
  EXPECT_EQ(TitleText("Caf\xC3\xA9 \xF0\x9F\x98", 64), "Caf\xC3\xA9");
  // 0xE9 could also start a three-byte UTF-8 character, yet alone at the end it must be read as
  // Latin-1 and not dropped like the partial characters above.
  EXPECT_EQ(TitleText("Caf\xE9", 64), "Caf\xC3\xA9");  // Latin-1 kept
  EXPECT_EQ(TitleText(std::string(100, 'x'), 10), std::string(7, 'x') + "\xE2\x80\xA6");
}

TEST(WebText, SummariesHoldOnlyTheBodysText) {
  std::string head = "<head><title>T</title><meta name=x content=y>"
                     "<style>body { color: red; } .menu { display: none }</style>"
                     "<script>var secret = 1; function f() { return \"<b>\"; }</script>"
                     "<link rel=stylesheet href=a.css>";
  // These tags add 8890 bytes, more than the 5000 asked for below, so the limit has to count
  // summary text and not page bytes.
  for (int i = 0; i < 300; ++i) head += "<meta name=\"k" + std::to_string(i) + "\" content=\"v\">";
  head += "</head>";
  struct Case {
    std::string html, summary;
  } cases[] = {
      {"<html>" + head + "<body><h1>Heading</h1><p>First   para\n\n\n graph.</p><p>Second</p></body></html>",
       "Heading First para graph. Second"},
      {"<body><p style=\"color:red\">Styled</p><style>p{}</style><script type=\"text/javascript\">alert(1)</script>"
       "<!-- a comment --> <noscript>enable</noscript>after</body>",
       "Styled after"},
      {"<head><title>No closing head</title><meta x>Body text begins<b>bold</b>ly</p>", "Body text beginsboldly"},
      {"<head><title>T</title>\n<link x>\n<div>In a div</div>", "In a div"},
      {"<p>a &lt;tag&gt; &#x3C;b&#x3E; 3 < 4 &amp; 5 &nbsp; six\xE2\x80\xAE</p>", "a <tag> <b> 3 < 4 & 5 six"},
      {"<p>Caf\xE9</p>", "Caf\xC3\xA9"},
      {"<script>only script</script><style>only style</style>", ""},
      {"<SCRIPT>unclosed script", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PageSummary(c.html, 5000), c.summary) << c.html;
  // "one two three" would take 13 bytes, so the cut falls after "two"; unlike a title, a cut
  // summary gets no ellipsis.
  EXPECT_EQ(PageSummary("<p>one two three four</p>", 12), "one two");
}

}  // namespace
}  // namespace vendrika
