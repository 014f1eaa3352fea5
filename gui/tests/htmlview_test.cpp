// Layout and drawing of the HTML view with the pinned font.
#include "gui/htmlview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixture.h"
#include "gui/canvas.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/window.h"

namespace vendrika {
namespace {

// Rows are stored one after another; the mask drops the top byte so that colours compare as plain
// 0xRRGGBB.
uint32_t ppixel(int x, int y) { return desktoppixels()[y * desktopwidth() + x] & 0xFFFFFFu; }

struct Seg {
  std::string text;
  tHtmlSeg s;
};

// A headless main window with the pinned fonts and a drawing bracket on it.
class HtmlViewTest : public fixture::Screens {
 protected:
  // The searched fonts are narrowed before one is selected, so that measured widths come from a
  // known typeface. Selecting needs the drawing bracket, which stays open for the whole test.
  void SetUp() override {
    Screens::SetUp();
    pfontdirs("/usr/share/fonts/truetype/liberation");
    GUIbeginpaint(0);
    GUIsetfont(11, 18, 0, 0);
    // Another typeface would give other widths and line breaks. The skip leaves out the test body,
    // but TearDown still runs and closes the bracket.
    if (!pdcfont(GUIgetdc()) || pfontfile(pdcfont(GUIgetdc())).find("Liberation") == std::string::npos)
      GTEST_SKIP() << "the pinned font files are not installed";
  }
  void TearDown() override {
    // The style stack was made by lay and is freed separately, while its address can still be read
    // from the view.
    for (tHtmlView& v : views) {
      HtmlStyleFree(rtptr<tHtmlStyleStack>(v.Styles));
      HtmlViewFree(&v);
    }
    views.clear();
    GUIendpaint();
    // Puts a wider font search back for tests that run later in the same process.
    pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
    Screens::TearDown();
  }
  // A view of the document laid out in a w x h rectangle at (10, 10).
  tHtmlView* lay(const std::string& doc, int32_t w = 300, int32_t h = 200) {
    std::string path = std::string(::testing::TempDir()) + "htmlview_doc.htm";
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);
    // Growing the vector may move the views, so a pointer returned by an earlier call is good only
    // until the next one.
    views.emplace_back();
    tHtmlView* v = &views.back();
    EXPECT_EQ(HtmlViewLoad(v, nullptr, nullptr, path.c_str()), 0);
    // Layout needs both the rectangle and a style stack, so they are set after loading and before
    // HtmlViewLayout.
    v->Left = 10, v->Top = 10, v->Width = w, v->Height = h;
    tHtmlStyle base{3, 0, 0, 0};
    v->Styles = rtaddr(HtmlStyleNew(20, &base));
    EXPECT_EQ(HtmlViewLayout(v), 0);
    return v;
  }
  static std::vector<Seg> segs(const tHtmlView* v) {
    std::vector<Seg> out;
    // Segments are numbered from 1 to SegCount, so segment n ends up at index n - 1 of the result.
    for (int32_t n = 1; n <= v->SegCount; ++n) {
      Seg s;
      EXPECT_TRUE(HtmlSegGet(v, n, &s.s));
      char buf[kHtmlSegMax];
      // The length comes from the return value; the text is not taken to be NUL-terminated.
      s.text.assign(buf, size_t(HtmlSegText(v, n, buf, int32_t(sizeof buf))));
      out.push_back(s);
    }
    return out;
  }
  // Adds no separators, so a comparison with the source text also proves that the blanks at line
  // breaks were kept.
  static std::string joined(const std::vector<Seg>& ss) {
    std::string t;
    for (const Seg& s : ss) t += s.text;
    return t;
  }
  static int32_t lineheight() {
    // Called for its effect: it selects the font of the base style, which GUIlineheight then
    // measures.
    HtmlFontFor(3, 0, 0, 0, 0);
    return GUIlineheight();
  }
  // Goes row by row over the view's rectangle, so equal indexes in two snapshots are the same
  // spot.
  static std::vector<uint32_t> pixels(const tHtmlView* v) {
    std::vector<uint32_t> p;
    for (int32_t y = v->Top; y < v->Top + v->Height; ++y)
      for (int32_t x = v->Left; x < v->Left + v->Width; ++x) p.push_back(ppixel(x, y));
    return p;
  }
  static void fullpaint(tHtmlView* v, int32_t p) {
    GUIfillrectrgb(v->Left, v->Top, v->Width, v->Height, v->BgColor);
    // Setting ScrollY to the target first leaves no distance to scroll, so the paint cannot reuse
    // old pixels and draws the whole view.
    v->ScrollY = p;
    HtmlViewPaint(v, p);
  }
  std::vector<tHtmlView> views;
};

// A word counts only together with its following blank: one pixel less than "aa " needs gives 0,
// and one less than the whole text gives 6, which is "aa bb ". The result never exceeds the
// length, and a negative width gives 0.
TEST_F(HtmlViewTest, FitTakesWholeWordsWithTheirBlank) {
  const std::string t = "aa bb cc";
  const int32_t w3 = GUItextwidth("aa ", 3), all = GUItextwidth(t.data(), 8);
  struct Case {
    int32_t width, fit;
  } cases[] = {{0, 0}, {-5, 0}, {1, 0}, {w3 - 1, 0}, {w3, 3}, {all - 1, 6}, {all, 8}, {all + 50, 8}};
  for (const Case& c : cases) EXPECT_EQ(HtmlFit(t.data(), 8, c.width), c.fit) << c.width;
  // A word is broken at characters only through HtmlFitChars, which always takes one.
  EXPECT_EQ(HtmlFitChars("WWWW", 4, 1), 1);
  EXPECT_EQ(HtmlFitChars("WWWW", 4, GUItextwidth("WW", 2)), 2);
}

TEST_F(HtmlViewTest, WrappedParagraphKeepsWordsAndTheirOrder) {
  const std::string words = "the quick brown fox jumps over the lazy dog and runs far away";
  tHtmlView* v = lay("<p>" + words, 120);
  auto ss = segs(v);
  // Makes sure the text really wrapped, or the checks on line changes below would pass without
  // testing anything.
  ASSERT_GT(ss.size(), 2u);
  EXPECT_EQ(joined(ss), words);
  int32_t line = 0, bottom = 0;
  for (const Seg& s : ss) {
    EXPECT_LE(s.s.x + s.s.width, 120) << s.text;
    EXPECT_EQ(s.s.count, int32_t(s.text.size()));
    if (s.s.line != line) {
      EXPECT_EQ(s.s.x, 0) << "a new line starts at the left: " << s.text;
      EXPECT_GT(s.s.bottom, bottom);
      // Remembered per line, so each new line must lie lower than the one before.
      line = s.s.line, bottom = s.s.bottom;
    }
    EXPECT_EQ(s.s.top, s.s.bottom - s.s.ascent);
  }
  // Breaks fall after blanks: no word is split across lines.
  for (size_t i = 1; i < ss.size(); ++i) {
    if (ss[i].s.line == ss[i - 1].s.line) continue;
    EXPECT_EQ(ss[i - 1].text.back(), ' ') << ss[i].text;
  }
  // The document ends at the bottom of its last line, with nothing added below.
  EXPECT_EQ(v->DocHeight, ss.back().s.bottom);
}

// CR LF ends one line, not two. The blank line produces no segment and uses up no line number; it
// shows only as a doubled distance between bottoms.
TEST_F(HtmlViewTest, PreLineFeedsAndABlankLine) {
  tHtmlView* v = lay("<pre>one\r\ntwo\r\n\r\nthree</pre>");
  auto ss = segs(v);
  ASSERT_EQ(ss.size(), 3u);
  EXPECT_EQ(ss[0].text, "one");
  EXPECT_EQ(ss[1].text, "two");
  EXPECT_EQ(ss[2].text, "three");
  const int32_t lh = ss[0].s.lineheight;
  // The face is kept in the low byte of the field, so the rest is masked off.
  EXPECT_EQ(ss[0].s.face & 0xFF, kHtmlFixed);
  EXPECT_EQ(ss[1].s.bottom - ss[0].s.bottom, lh);
  EXPECT_EQ(ss[2].s.bottom - ss[1].s.bottom, 2 * lh) << "the blank line leaves one line height";
  EXPECT_EQ(ss[2].s.line, ss[1].s.line + 1);
}

TEST_F(HtmlViewTest, EmptyDocumentHasNoSegmentsAndOneLine) {
  tHtmlView* v = lay("");
  EXPECT_EQ(v->SegCount, 0);
  EXPECT_EQ(v->DocHeight, lineheight());
  // Drawing it draws nothing, from any segment.
  GUIfillrectrgb(v->Left, v->Top, v->Width, v->Height, v->BgColor);
  auto before = pixels(v);
  // Points at a segment that does not exist, as the list is empty; painting must cope with it.
  v->FirstSeg = 1;
  EXPECT_EQ(HtmlViewPaint(v, 1), 1);
  // A scroll of 39 rows is less than the view's height of 200, so this also covers the path that
  // moves pixels.
  EXPECT_EQ(HtmlViewPaint(v, 40), 1);
  EXPECT_EQ(pixels(v), before);
}

// The address holds 20 + 120 + 8 = 148 characters without a blank, far wider than 150 pixels, so
// fitting whole words alone could never place it.
TEST_F(HtmlViewTest, OverWideWordIsBrokenAtACharacter) {
  const std::string url = "http://example.test/" + std::string(120, 'W') + "/end.htm";
  tHtmlView* v = lay("<p>see " + url + " now", 150);
  auto ss = segs(v);
  EXPECT_EQ(joined(ss), "see " + url + " now") << "nothing of the run is lost";
  int32_t lines = 0, last = 0;
  for (const Seg& s : ss) {
    EXPECT_LE(s.s.x + s.s.width, 150) << s.text;
    // Counts the changes of line number, since one line may hold several segments.
    if (s.s.line != last) ++lines, last = s.s.line;
  }
  EXPECT_GT(lines, 3);
  // Not one empty line: every line holds a segment.
  for (size_t i = 1; i < ss.size(); ++i) EXPECT_LE(ss[i].s.line - ss[i - 1].s.line, 1);
}

// The letters around the heading show that its size and weight begin and end with the tags.
TEST_F(HtmlViewTest, HeadingsBreakWithTheirSpace) {
  tHtmlView* v = lay("a<h1>Big</h1>b");
  auto ss = segs(v);
  ASSERT_EQ(ss.size(), 3u);
  EXPECT_EQ(ss[1].text, "Big");
  EXPECT_EQ(ss[1].s.size, 6);
  EXPECT_TRUE(ss[1].s.attrs & HS_BOLD);
  EXPECT_EQ(ss[2].s.size, 3);
  EXPECT_EQ(ss[0].s.line + 1, ss[1].s.line);
  EXPECT_EQ(ss[1].s.line + 1, ss[2].s.line);
  // Opening h1 leaves 27 pixels before its line, closing it 26 before the next.
  EXPECT_EQ(ss[1].s.bottom - ss[0].s.bottom, 27 + ss[0].s.lineheight);
  // Besides the break, the step adds the height of the line being left: that of the large heading
  // here, that of plain text in the check before.
  EXPECT_EQ(ss[2].s.bottom - ss[1].s.bottom, 26 + ss[1].s.lineheight);
}

// Code 65 fits into a byte and is shown as its letter, 256 and 99999 become a question mark, and
// an unknown name stays as it was written.
TEST_F(HtmlViewTest, EntitiesAboveOneByteShowAReplacement) {
  struct Case {
    const char* doc;
    const char* text;
  } cases[] = {{"x&#256;y", "x?y"}, {"&#99999;", "?"}, {"&amp;&lt;", "&<"}, {"&#65;", "A"}, {"&zz;", "&zz;"}};
  for (const Case& c : cases) EXPECT_EQ(joined(segs(lay(c.doc))), c.text) << c.doc;
}

// A document of n numbered lines, each its own paragraph line.
std::string numbered(int n) {
  // Inside pre each CR LF ends a line, so every number gives one line with one segment.
  std::string d = "<pre>";
  for (int i = 1; i <= n; ++i) d += "line " + std::to_string(i) + "\r\n";
  return d + "</pre>";
}

TEST_F(HtmlViewTest, ScrollingLessThanTheViewMovesPixelsAndDrawsTheBand) {
  tHtmlView* v = lay(numbered(80), 300, 200);
  // Leaves enough document below the 200-pixel view for the scroll to uncover real text.
  ASSERT_GT(v->DocHeight, 600);
  fullpaint(v, 1);
  // A marker inside the view moves with the scrolled pixels: nothing but
  // the exposed band is drawn again.
  const int32_t mx = v->Left + 250, my = v->Top + 150;
  GUIfillrectrgb(mx, my, 3, 3, HtmlRgb(255, 0, 0));
  // Keeps the marker in view both ways: row 150 moves up to 113, above the exposed rows 163 to
  // 199, and on the way back a marker at 150 moves down to 187, still under 200.
  const int32_t d = 37;
  EXPECT_EQ(HtmlViewPaint(v, 1 + d), 1);
  EXPECT_EQ(v->ScrollY, 1 + d);
  EXPECT_EQ(ppixel(mx, my - d), 0xFF0000u);
  EXPECT_NE(ppixel(mx, my), 0xFF0000u);
  // Apart from the marker the picture is the one a full paint gives.
  auto scrolled = pixels(v);
  fullpaint(v, 1 + d);
  auto fresh = pixels(v);
  int differing = 0;
  for (size_t i = 0; i < fresh.size(); ++i) differing += fresh[i] != scrolled[i];
  // The marker's 3 x 3 pixels, which the full paint has wiped out.
  EXPECT_EQ(differing, 9);
  // Scrolling back down the same way.
  GUIfillrectrgb(mx, my, 3, 3, HtmlRgb(255, 0, 0));
  HtmlViewPaint(v, 1);
  EXPECT_EQ(ppixel(mx, my + d), 0xFF0000u);
}

TEST_F(HtmlViewTest, ScrollingMoreThanTheViewRedrawsItAll) {
  tHtmlView* v = lay(numbered(80), 300, 200);
  fullpaint(v, 1);
  const int32_t mx = v->Left + 250, my = v->Top + 150;
  GUIfillrectrgb(mx, my, 3, 3, HtmlRgb(255, 0, 0));
  // 250 rows are more than the view's 200, so no old row can be reused and the marker must vanish.
  // The paint has to clear the background itself for the two pictures to match.
  HtmlViewPaint(v, 1 + 250);
  auto scrolled = pixels(v);
  fullpaint(v, 1 + 250);
  EXPECT_EQ(pixels(v), scrolled);
}

TEST_F(HtmlViewTest, BandBelowTheDocumentDrawsNothing) {
  tHtmlView* v = lay(numbered(5), 300, 200);
  GUIfillrectrgb(v->Left, v->Top, v->Width, v->Height, v->BgColor);
  auto before = pixels(v);
  // The arguments are the position in the document, the row on the screen and the height of the
  // band; this one starts 30 rows below the last line.
  HtmlViewDrawBand(v->DocHeight + 30, v->Top, 100, v);
  EXPECT_EQ(pixels(v), before);
  // No tables: the view answers -1.
  tHtmlView none{};
  EXPECT_EQ(HtmlViewPaint(&none, 5), -1);
}

// FirstSeg is kept in the view between bands, so the positions jump forward and back to start each
// search from a distant earlier result.
TEST_F(HtmlViewTest, FirstSegWalksBackAndForward) {
  tHtmlView* v = lay(numbered(60), 300, 100);
  auto ss = segs(v);
  // One segment per line, as the expected numbers below rely on it.
  ASSERT_EQ(ss.size(), 60u);
  // The first line whose glyphs reach below T.
  auto expect = [&](int32_t t) {
    // Searches from the first segment each time, independent of what the view remembers, and
    // returns a number counted from 1, or 0 if nothing reaches below t.
    for (const Seg& s : ss)
      if (s.s.top + s.s.lineheight > t) return int32_t(&s - ss.data()) + 1;
    return int32_t(0);
  };
  for (int32_t t : {1, 500, 900, 120, 0, 700, 3}) {
    HtmlViewDrawBand(t, v->Top, 20, v);
    EXPECT_EQ(v->FirstSeg, expect(t)) << t;
  }
}

// Work is judged by how much text was measured, not by time, so the result does not depend on the
// speed of the machine.
TEST_F(HtmlViewTest, HostileDocumentsAreLaidOutDrawnAndScrolledInLinearWork) {
  const size_t MB = 1 << 20;
  std::string nested;
  // 200000 opening tags meet a style stack with room for 20, so nearly all pushes are dropped.
  for (int i = 0; i < 100000; ++i) nested += "<b><font size=+1>";
  nested += "deep";
  std::string ctrl;
  // Runs through the byte values 1 to 255 and puts 1 in place of 0, because a NUL would end the
  // document early.
  for (int i = 0; i < 4096; ++i) ctrl += char(i % 256 == 0 ? 1 : i % 256);
  std::string paras;
  for (int i = 0; i < 200000; ++i) paras += "<p>";
  struct Case {
    const char* name;
    std::string doc;
  } cases[] = {
      {"nested styles", nested},
      {"1 MB attribute", "<font color=\"" + std::string(MB, 'f') + "\">x"},
      {"tag open to the end", "text <b " + std::string(MB, 'a')},
      {"comment without a closer", "before<!-- " + std::string(MB / 4, 'c')},
      {"control bytes and bad UTF-8", ctrl + "\xC3\x28\xE2\x82\xFF\xFE"},
      {"huge numbered entity", "a&#99999;b&#4294967296;c&#;"},
      {"1 MB word", "<p>" + std::string(MB, 'm')},
      {"200000 paragraphs", paras + "end"},
  };
  for (const Case& c : cases) {
    // The counter keeps running across cases, so only the difference belongs to this one.
    const uint64_t before = ptextmeasured();
    tHtmlView* v = lay(c.doc, 300, 200);
    fullpaint(v, 1);
    // Jumps to the middle, moves on by 30 rows and then goes to the end, so tall documents go
    // through both the full redraw and the pixel move.
    HtmlViewPaint(v, v->DocHeight / 2);
    HtmlViewPaint(v, v->DocHeight / 2 + 30);
    HtmlViewPaint(v, v->DocHeight);
    const uint64_t measured = ptextmeasured() - before;
    // Allows 8 measured units per byte plus a fixed 20000, which keeps tiny documents from
    // failing: 27 bytes may use 20216.
    EXPECT_LE(measured, 8 * c.doc.size() + 20000) << c.name;
    HtmlStyleFree(rtptr<tHtmlStyleStack>(v->Styles));
    HtmlViewFree(v);
    // Removes the view freed just above, so TearDown does not free it a second time.
    views.pop_back();
  }
}

}  // namespace
}  // namespace vendrika
