/*
 * Checks the run scanner, the tag and style handling, the small decoders and the document loading
 * behind the HTML view, mostly through tables of inputs and expected results. Text is cut into
 * runs, tags act on a style stack reached through the view, and modes such as PlainMode, InTitle
 * and PendingBreak sit in one shared state returned by HtmlLayout(). That state carries over from
 * one scan to the next, so tests that depend on it call HtmlLayoutReset first. The loading tests
 * write their own files and page store, load them into a zeroed view and release it with
 * HtmlViewFree.
 */
#include "gui/htmldoc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/arena.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {
namespace {

// A view with a fresh style stack holding the base style (size 3).
struct ViewFixture : ::testing::Test {
  tHtmlView view{};
  // Also called by hand between table cases, so it has to renew the shared layout state as well as
  // the stack.
  void SetUp() override {
    HtmlLayoutReset();
    tHtmlStyle base{3, 0, 0, 0};
    view.Styles = rtaddr(HtmlStyleNew(20, &base));
    view.LinkColor = kHtmlBlue;
    // Size 0 here is what the body tag test later finds on top of the stack, which tells this
    // style from the base style of size 3.
    view.BodyStyle = tHtmlStyle{0, 0, 1, 0};
  }
  // Leaves view.Styles holding the freed address, so SetUp must run before the next tag.
  void TearDown() override { HtmlStyleFree(rtptr<tHtmlStyleStack>(view.Styles)); }
  void tag(const std::string& t) { HtmlTag(t.data(), int32_t(t.size()), &view); }
  tHtmlStyle top() {
    tHtmlStyle s;
    HtmlStyleCur(rtptr<tHtmlStyleStack>(view.Styles), &s);
    return s;
  }
  // Index of the current entry, not a count: 0 means that only the base style is left.
  int depth() { return rtptr<tHtmlStyleStack>(view.Styles)->top; }
};

struct ScannedRun {
  int type;
  std::string text;
  bool operator==(const ScannedRun&) const = default;
};

// Taking the text by value gives the scan its own writable, NUL-terminated buffer that lives until
// the loop ends. No length is passed to the scanner.
std::vector<ScannedRun> scanall(std::string text) {
  std::vector<ScannedRun> out;
  tHtmlScan s;
  // Starting already scans the first run, so the loop tests cur before it advances; an empty text
  // gives HR_END at once.
  HtmlTextStart(&s, text.data());
  while (s.cur.type != HR_END) {
    // The run is a pointer and a length, so its text is copied out before the next step replaces
    // cur.
    out.push_back({s.cur.type, std::string(s.cur.start, size_t(s.cur.length))});
    HtmlTextNext(&s);
  }
  return out;
}

TEST(HtmlRuns, CutsTextIntoRuns) {
  struct Case {
    const char* text;
    std::vector<ScannedRun> runs;
  } cases[] = {
      {"<b>bold</b> text", {{HR_TAG, "<b>"}, {HR_TEXT, "bold"}, {HR_TAG, "</b>"}, {HR_TEXT, " text"}}},
      {"  lead", {{HR_TEXT, " lead"}}},
      // A line feed between two words separates them like a blank.
      {"word1\nword2", {{HR_TEXT, "word1"}, {HR_TEXT, " word2"}}},
      {"word1\r\nword2", {{HR_TEXT, "word1"}, {HR_TEXT, " word2"}}},
      {"a\tb", {{HR_TEXT, "a\tb"}}},
      {"one  two", {{HR_TEXT, "one  two"}}},
      {"x<!-- a > b -->y", {{HR_TEXT, "x"}, {HR_TAG, "<!-- a > b -->"}, {HR_TEXT, "y"}}},
      {"x<b", {{HR_TEXT, "x"}, {HR_TAG, "<b"}}},
      {"<!-- open", {{HR_TAG, "<!-- open"}}},
      {"A&amp;B", {{HR_TEXT, "A"}, {HR_ENTITY, "&amp;"}, {HR_TEXT, "B"}}},
      {"AT& T", {{HR_TEXT, "AT"}, {HR_ENTITY, "& "}, {HR_TEXT, "T"}}},
      {"&lt", {{HR_ENTITY, "&lt"}}},
      {"", {}},
      {"\r\n\r\n", {}},
  };
  for (const Case& c : cases) {
    // A PlainMode left on by an earlier test would keep leading blanks and split at line ends
    // differently.
    HtmlLayoutReset();
    EXPECT_EQ(scanall(c.text), c.runs) << c.text;
  }
}

// With a LineHeight of 10, a single line end only starts a new run and leaves 0 pending, two leave
// 10 and four leave 20. CR LF counts as one line end.
TEST(HtmlRuns, PlainModeKeepsBlanksAndBreaksAtLineEnds) {
  struct Case {
    const char* text;
    int32_t pending;  // after scanning the second run
  } cases[] = {
      {"a\r\nb", 0},
      {"a\r\n\r\nb", 10},
      {"a\nb", 0},
      {"a\n\nb", 10},
      {"a\n\n\n\nb", 20},
  };
  for (const Case& c : cases) {
    HtmlLayoutReset();
    HtmlLayout().PlainMode = true;
    HtmlLayout().LineHeight = 10;
    std::string text = c.text;
    auto runs = scanall(text);
    // Fatal on a mismatch, because runs[1] is read next.
    ASSERT_EQ(runs.size(), 2u) << c.text;
    EXPECT_EQ(runs[1].text, "b");
    EXPECT_EQ(HtmlLayout().PendingBreak, c.pending) << c.text;
    EXPECT_TRUE(HtmlLayout().StyleChanged);
  }
  HtmlLayoutReset();
  HtmlLayout().PlainMode = true;
  // Both leading blanks survive here, while outside plain mode "  lead" is cut to " lead".
  EXPECT_EQ(scanall("  indented"), (std::vector<ScannedRun>{{HR_TEXT, "  indented"}}));
}

// Unknown names and the doctype give -1. A tag with 300 filler characters is answered as
// HT_COMMENT, even though its name is b.
TEST(HtmlTags, IdsByNameIgnoringCase) {
  struct Case {
    std::string tag;
    int id;
    bool closing;
  } cases[] = {
      {"<a href=x>", HT_A, false}, {"<B>", HT_B, false},          {"</b>", HT_B, true},
      {"<  Font size=3>", HT_FONT, false}, {"<wbr>", HT_WBR, false}, {"</TITLE>", HT_TITLE, true},
      {"<!-- note -->", HT_COMMENT, false}, {"<blah>", -1, false},   {"<!DOCTYPE html>", -1, false},
      {"<h5>", HT_H5, false},                {"<br\n>", HT_BR, false},
      {"<b " + std::string(300, 'x') + ">", HT_COMMENT, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlTagId(c.tag.data(), int32_t(c.tag.size())), c.id) << c.tag;
    // For the other rows the closing column is only a filler, so it is not compared.
    if (c.id >= 0 && c.id != HT_COMMENT) {
      EXPECT_EQ(HtmlTagClosing(c.tag.data(), int32_t(c.tag.size())), c.closing) << c.tag;
    }
  }
}

// The result tells the kinds apart: 1 for a name with a value, 3 for a name alone, 2 when no
// attribute is left.
TEST(HtmlTags, AttributesStopBeforeTheClosingBracket) {
  std::string t = "<font color=red size=\"+2\" bold>";
  // The attribute's name and value are pointers with lengths, so t has to outlive a.
  tHtmlAttr a = HtmlAttrStart(t.data(), int32_t(t.size()));
  ASSERT_EQ(HtmlAttrNext(&a), 1);
  EXPECT_EQ(std::string(a.name, size_t(a.namelen)), "color");
  EXPECT_EQ(std::string(a.value, size_t(a.valuelen)), "red");
  ASSERT_EQ(HtmlAttrNext(&a), 1);
  // The quotes are not part of the value.
  EXPECT_EQ(std::string(a.value, size_t(a.valuelen)), "+2");
  ASSERT_EQ(HtmlAttrNext(&a), 3);
  EXPECT_EQ(std::string(a.name, size_t(a.namelen)), "bold");
  EXPECT_EQ(HtmlAttrNext(&a), 2);
}

// From size 3, -3 would give 0 and is held at 1, and +9 would give 12 and is held at 7. An
// absolute size of 9 is ignored rather than clamped, so 3 stays. The small tag stops at 2, one
// above the lowest size a font tag can reach.
TEST_F(ViewFixture, FontSizesStayInRange) {
  struct Case {
    const char* outer;  // tag that sets the surrounding size, or ""
    const char* inner;
    int32_t size;
  } cases[] = {
      {"", "<font size=-3>", 1},        {"", "<font size=\"+9\">", 7}, {"", "<font size=9>", 3},
      {"", "<font size=5>", 5},         {"", "<font>", 3},             {"<font size=7>", "<big>", 7},
      {"<font size=2>", "<small>", 2},  {"<font size=5>", "<small>", 4}, {"", "<font size=-1 color=lime>", 2},
  };
  for (const Case& c : cases) {
    // Renews stack and layout state for each row, freeing the old stack before SetUp overwrites
    // its address.
    TearDown();
    SetUp();
    if (*c.outer) tag(c.outer);
    tag(c.inner);
    EXPECT_EQ(top().size, c.size) << c.outer << c.inner;
  }
}

TEST_F(ViewFixture, TagsChangeStylesAndBreaks) {
  tag("<basefont size=5>");
  EXPECT_EQ(top().size, 5);
  EXPECT_EQ(top().face, kHtmlProportional);
  tag("<code>");
  EXPECT_EQ(top().face, kHtmlFixed);
  tag("<b>");
  tag("<i>");
  tag("<u>");
  tag("<strike>");
  EXPECT_EQ(top().attrs, HS_BOLD | HS_ITALIC | HS_UNDERLINE | HS_STRIKE);
  tag("<address>");
  // The address style replaces the four attributes collected so far instead of adding italic to
  // them.
  EXPECT_EQ(top().attrs, HS_ITALIC);
  EXPECT_EQ(HtmlLayout().PendingBreak, 0);
  // Taken after the opening tag, so the closer must remove exactly the entry that tag pushed.
  int d = depth();
  tag("</address>");
  EXPECT_EQ(depth(), d - 1);

  // Starting from -1 shows that the heading sets the break: adding 27 to it would give 26, not 27.
  HtmlLayout().PendingBreak = -1;
  tag("<H1>");
  EXPECT_EQ(top().size, 6);
  EXPECT_TRUE(top().attrs & HS_BOLD);
  EXPECT_EQ(HtmlLayout().PendingBreak, 27);
  tag("</h1>");
  EXPECT_EQ(HtmlLayout().PendingBreak, 26);

  // A paragraph takes the current line height as its break, and 17 replaces the larger 26 left by
  // the heading.
  HtmlLayout().LineHeight = 17;
  tag("<p>");
  EXPECT_EQ(HtmlLayout().PendingBreak, 17);

  // Opening pre does two things: it switches the shared PlainMode on and pushes a fixed face. The
  // closer has to undo the mode too, or later text would keep its line ends.
  tag("<pre>");
  EXPECT_TRUE(HtmlLayout().PlainMode);
  EXPECT_EQ(top().face, kHtmlFixed);
  tag("</pre>");
  EXPECT_FALSE(HtmlLayout().PlainMode);

  tag("<title>");
  EXPECT_TRUE(HtmlLayout().InTitle);
  tag("</title>");
  EXPECT_FALSE(HtmlLayout().InTitle);
}

TEST_F(ViewFixture, AnchorsBodyAndUnbalancedClosers) {
  // Differs from kHtmlBlue, so the two kinds of anchor can be told apart: only the one with href
  // takes the view's link colour.
  view.LinkColor = HtmlRgb(1, 2, 3);
  tag("<a name=top>");
  EXPECT_EQ(top().colour, kHtmlBlue);
  tag("<a href=\"http://x/\">");
  EXPECT_EQ(top().colour, HtmlRgb(1, 2, 3));
  tag("</a>");
  tag("</a>");
  // Two closers bring the stack back to its base, so the anchor with only a name pushed an entry
  // as well.
  EXPECT_EQ(depth(), 0);
  // A closing tag at the base entry leaves it in place.
  tag("</b>");
  tag("</b>");
  EXPECT_EQ(depth(), 0);
  EXPECT_EQ(top().size, 3);

  // The background goes into the view, while the text colour goes onto the style stack in an entry
  // of size 0, as in BodyStyle.
  tag("<body bgcolor=\"#ff0000\" text=navy>");
  EXPECT_EQ(view.BgColor, HtmlRgb(255, 0, 0));
  EXPECT_EQ(top().colour, HtmlRgb(0, 0, 128));
  EXPECT_EQ(top().size, 0);
  // Without values nothing changes.
  int d = depth();
  tag("<body bgcolor text>");
  EXPECT_EQ(depth(), d);
  EXPECT_EQ(view.BgColor, HtmlRgb(255, 0, 0));
}

// The base style takes up one place of the capacity. A stack of 1 is therefore full from the
// start, and one of 3 accepts two pushes and drops the third with result 0.
TEST(HtmlStyleStack, FullStackDropsPushesAndBaseStays) {
  tHtmlStyle base{3, 0, 0, 0};
  tHtmlStyleStack* s = HtmlStyleNew(0, &base);  // capacity below 1 counts as 1
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(HtmlStylePush(s, 5, 0, 0, 0), 0);
  // -2 reports that only the base is left; the null output is accepted.
  EXPECT_EQ(HtmlStylePop(s, nullptr), -2);
  HtmlStyleFree(s);

  s = HtmlStyleNew(3, &base);
  EXPECT_EQ(HtmlStylePush(s, 4, 1, 7, HS_BOLD), 1);
  EXPECT_EQ(HtmlStylePush(s, 5, 0, 0, 0), 1);
  EXPECT_EQ(HtmlStylePush(s, 6, 0, 0, 0), 0);
  tHtmlStyle out;
  // Pop hands out the entry it removes, here size 5, and the entry of size 4 becomes current.
  EXPECT_EQ(HtmlStylePop(s, &out), 1);
  EXPECT_EQ(out.size, 5);
  ASSERT_EQ(HtmlStyleCur(s, &out), 1);
  EXPECT_EQ(out.size, 4);
  EXPECT_EQ(out.colour, 7);
  HtmlStyleFree(s);

  // Without a base style the stack starts empty, and reading the current style answers 0.
  s = HtmlStyleNew(2, nullptr);
  EXPECT_EQ(HtmlStyleCur(s, &out), 0);
  HtmlStyleFree(s);
}

// A well-formed entity with an unknown name or no digits gives 0. One without a semicolon, or with
// too long a name, gives -1. Names ignore case, and nbsp becomes the ordinary blank 32.
TEST(HtmlEntities, DecodesNamesAndNumbers) {
  struct Case {
    const char* run;
    int32_t code;
  } cases[] = {
      {"&amp;", 38},    {"&AMP;", 38},   {"&nbsp;", 32}, {"&trade;", 153}, {"&#65;", 65},
      {"&#;", 0},       {"&bogus;", 0},  {"& ", -1},     {"&amp", -1},     {"&verylongname;", -1},
      {"&#8217;", 8217}, {"&#1114111;", 1114111},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlEntity(c.run, int32_t(std::strlen(c.run))), c.code) << c.run;
}

// Three digits are doubled, so #f00 is read as ff0000. Otherwise digits are taken in pairs, and a
// missing or unreadable pair counts as 0: #12 sets only red. The leading # may be left out.
TEST(HtmlColours, HexNamesAndShortForms) {
  struct Case {
    const char* value;
    int32_t rgb;
  } cases[] = {
      {"#00ff00", HtmlRgb(0, 255, 0)}, {"LIME", HtmlRgb(0, 255, 0)},   {"00ff00", HtmlRgb(0, 255, 0)},
      {"Silver", kHtmlSilver},         {"#fff", HtmlRgb(255, 255, 255)}, {"#f00", HtmlRgb(255, 0, 0)},
      {"#12", HtmlRgb(0x12, 0, 0)},    {"#", 0},                        {"#80c0zz", HtmlRgb(0x80, 0xc0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlColor(c.value, int32_t(std::strlen(c.value))), c.rgb) << c.value;
}

// The height is the last argument plus the size delta, with 0 standing for 18: size 7 gives 18 +
// 24 = 42, and size 1 on 20 gives 20 - 5 = 15. Sizes outside the table have delta 0. Bold goes
// into the weight, and the other attributes become style bits.
TEST(HtmlFonts, HeightWeightFaceAndStyle) {
  EXPECT_EQ(HtmlFontSizeDelta(1), -5);
  EXPECT_EQ(HtmlFontSizeDelta(7), 24);
  EXPECT_EQ(HtmlFontSizeDelta(22), 0);
  tHtmlFont f = HtmlFontFor(7, kHtmlFixed, 0, HS_BOLD | HS_UNDERLINE, 0);
  EXPECT_EQ(f.height, 42);
  EXPECT_EQ(f.weight, 10);
  EXPECT_EQ(f.family, 4);
  EXPECT_EQ(f.style, 2);
  f = HtmlFontFor(1, kHtmlProportional, 0, HS_ITALIC | HS_STRIKE, 20);
  EXPECT_EQ(f.height, 15);
  EXPECT_EQ(f.weight, 0);
  EXPECT_EQ(f.family, 11);
  EXPECT_EQ(f.style, 5);
}

// Binary mode keeps line ends as given, which the tests need because they compare exact text and
// byte counts.
std::string writefile(const char* name, const std::string& body) {
  std::string path = std::string(::testing::TempDir()) + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);
  return path;
}

TEST(HtmlViewLoad, FilesTheBuiltinDocumentAndFailures) {
  tHtmlView v{};
  std::string path = writefile("htmldoc_page.htm", "<b>Hello</b>\nworld\n");
  EXPECT_EQ(HtmlViewLoad(&v, nullptr, nullptr, path.c_str()), 0);
  EXPECT_STREQ(HtmlViewText(&v), "<b>Hello</b>\nworld\n");
  EXPECT_FALSE(HtmlLayout().PlainMode);
  EXPECT_EQ(v.Failed, 0);
  // Scroll positions count from 1, so this is the top of the document.
  EXPECT_EQ(v.ScrollY, 1);
  EXPECT_EQ(v.BgColor, kHtmlSilver);
  EXPECT_EQ(v.LinkColor, kHtmlBlue);
  EXPECT_NE(v.Store, 0u);
  EXPECT_NE(v.Lines, 0u);
  EXPECT_NE(v.Segments, 0u);
  HtmlViewFree(&v);
  EXPECT_EQ(v.Store, 0u);

  tHtmlView b{};
  // With neither a key nor a file, the built-in document is loaded and shown in plain mode.
  EXPECT_EQ(HtmlViewLoad(&b, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(HtmlLayout().PlainMode);
  EXPECT_NE(std::strstr(HtmlViewText(&b), "<pre>"), nullptr);
  HtmlViewFree(&b);

  tHtmlView m{};
  EXPECT_EQ(HtmlViewLoad(&m, nullptr, nullptr, "/nonexistent/dir/page.htm"), -1);
  // The reason for the failure stays readable in the view until it is freed.
  EXPECT_TRUE(m.Failed & HV_NODOC);
  HtmlViewFree(&m);
  EXPECT_EQ(HtmlViewLoad(nullptr, nullptr, nullptr, nullptr), -1);
}

// Builds a page store by hand in the layout the loader reads: an index from address to an 8-byte
// record, holding the blob's address in the first four bytes and its size in the last four.
TEST(HtmlViewLoad, CachedPagesFromAPageStore) {
  std::string base = std::string(::testing::TempDir()) + "htmldoc_pages";
  tStore* st = storecreate((base + ".ifs").c_str(), sharedlevel(), 0);
  ASSERT_NE(st, nullptr);
  tKeyFile* kf = indexcreate(st, 1, 8);
  ASSERT_NE(kf, nullptr);
  auto add = [&](const std::string& key, const std::string& body) {
    uint8_t data[8];
    putu32(data, blobwrite(st, body.data(), uint32_t(body.size())));
    putu32(data + 4, uint32_t(body.size()));
    // On failure this leaves only the lambda; the test itself goes on.
    ASSERT_NE(keyfileput(kf, key.data(), int32_t(key.size()), data), 0u);
  };
  add("http://h.test/page.htm", "<b>cached</b>");
  add("http://h.test/NOTES.TXT", "line one\r\nline two");
  add("http://h.test/empty", "");
  // Index first, then store: both are closed before the loader opens the file by its path.
  keyfileclose(kf);
  ASSERT_EQ(storeclose(st), 0);

  tHtmlView v{};
  EXPECT_EQ(HtmlViewLoad(&v, "http://h.test/page.htm", base.c_str(), nullptr), 0);  // ".ifs" added
  EXPECT_STREQ(HtmlViewText(&v), "<b>cached</b>");
  EXPECT_FALSE(HtmlLayout().PlainMode);
  HtmlViewFree(&v);
  EXPECT_EQ(HtmlViewLoad(&v, "http://h.test/NOTES.TXT", (base + ".ifs").c_str(), nullptr), 0);
  // The ending of the key selects plain mode, whatever its case.
  EXPECT_TRUE(HtmlLayout().PlainMode);
  // 8 characters, CR LF and 8 more.
  EXPECT_EQ(v.TextSize, 18u);
  HtmlViewFree(&v);
  // A page stored with no bytes fails just like a key that is not in the index.
  for (const char* key : {"http://h.test/empty", "http://h.test/absent"}) {
    EXPECT_EQ(HtmlViewLoad(&v, key, base.c_str(), nullptr), -1) << key;
    EXPECT_TRUE(v.Failed & HV_NODOC);
    HtmlViewFree(&v);
  }
  EXPECT_EQ(HtmlViewLoad(&v, "http://h.test/page.htm", "/nonexistent/store", nullptr), -1);
  HtmlViewFree(&v);
}

// The capacity includes the terminating NUL, so 10 leaves room for 9 characters. The whole file is
// 300 + 1 + 5 = 306 bytes and fits into 400.
TEST(HtmlViewLoad, SlurpCutsAtCapacity) {
  std::string line(300, 'x');
  std::string path = writefile("htmldoc_long.txt", line + "\n" + "tail\n");
  std::vector<char> buf(400);
  ASSERT_EQ(TextFileSlurp(path.c_str(), 400, buf.data()), 0);
  EXPECT_EQ(std::string(buf.data()), (line + "\ntail\n").substr(0, 306));
  ASSERT_EQ(TextFileSlurp(path.c_str(), 10, buf.data()), 0);
  EXPECT_EQ(std::string(buf.data()), std::string(9, 'x'));
  EXPECT_EQ(FileLength(path.c_str()), 306u);
  // A missing file has length 0, the same as an empty one; only the slurp reports it as -1.
  EXPECT_EQ(FileLength("/nonexistent/x"), 0u);
  EXPECT_EQ(TextFileSlurp("/nonexistent/x", 10, buf.data()), -1);
}

}  // namespace
}  // namespace vendrika
