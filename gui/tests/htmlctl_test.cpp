// The HTML control and its document widget, built from hand-made records
// and bound to text variables through their streams.
#include "gui/htmlctl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "fixture.h"
#include "gui/htmlview.h"
#include "gui/screenfam.h"
#include "gui/scrollbar.h"
#include "gui/widgets.h"
#include "interp/strm.h"
#include "interp/workarea.h"
#include "platform/font.h"
#include "platform/tests/golden.h"
#include "platform/window.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {
namespace {

using namespace fixture;

constexpr int32_t kKeyVar = 7, kStoreVar = 8, kFileVar = 9;
constexpr int32_t kNameWidth = 256;  // a stream line's most

uint32_t px(int x, int y) { return desktoppixels()[y * desktopwidth() + x] & 0xFFFFFFu; }

class HtmlCtl : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    pfontdirs("/usr/share/fonts/truetype/liberation");
    GUIwirecallouts();
    GUIwidgetreset();
    GUIhtmlregister();
    mod->resource(kHeadPictures, "uparrow", picture(8, 6, 1));
    mod->resource(kHeadPictures, "dnarrow", picture(8, 6, 1));
    key = bind(kKeyVar, "pagekey", "");
    store = bind(kStoreVar, "pagestore", "");
    file = bind(kFileVar, "pagefile", "");
    dir = std::string(::testing::TempDir());
  }
  void TearDown() override {
    if (win) GUIdestroytree(win, false, true);
    GUIsetconstructor(20, nullptr);
    GUIwidgetreset();
    for (tStream* t : streams) strmrelease(t);
    pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
    Screens::TearDown();
  }
  // A text variable of kNameWidth characters holding text; its stream in built-in word k.
  tStream* bind(int32_t k, const char* name, const std::string& text) {
    tArea& d = workstate().dictionary;
    int32_t e = dictappend(namecodeconst(name), 2, 6);
    int32_t t = d.fill;
    d.fill += 3;
    d.at(t) = kNameWidth, d.at(t + 1) = kNameWidth;
    d.at(e + 1) = 6;
    d.at(e + 3) = workstate().dataarea.fill;
    data[k] = workstate().dataarea.fill;
    workstate().dataarea.fill += kNameWidth / 4 + 1;
    d.at(e + 5) = t, d.at(e + 6) = 0;
    set(k, text);
    tStream* s = strmopenprog(e);
    EXPECT_NE(s, nullptr);
    streams.push_back(s);
    var(k, int32_t(rtaddr(s)));
    return s;
  }
  void set(int32_t k, const std::string& text) {
    char* p = reinterpret_cast<char*>(workstate().dataarea.word(data[k]));
    std::memset(p, ' ', kNameWidth);
    std::memcpy(p, text.data(), std::min(text.size(), size_t(kNameWidth)));
  }
  Bytes record(Geom g) {
    Bytes b = body(20, g, 42);
    b[11] = 10, b[12] = 6;
    put32(b, 17, kStoreVar);
    b[21] = 1;
    put32(b, 22, kKeyVar);
    put32(b, 26, kFileVar);
    b[34] = 1, b[38] = 2, b[41] = 2;
    put16(b, 36, 1);
    return item(b);
  }
  void open(Geom g = {0, 10, 10, 300, 200}, int32_t winw = 400, int32_t winh = 300) {
    Window w;
    w.type = 6, w.back = 10, w.g = {0, 0, 0, winw, winh};
    const int32_t number = mod->name("page");
    win = GUIscreenbuild(mod->resource(kHeadScreens, "results", screen(w, {{number, record(g)}})), 0, nullptr);
    ASSERT_NE(win, nullptr);
    for (tControl* c = ctl(win->child); c; c = ctl(c->child))
      if (c->type == 20) o = static_cast<tHtmlCtl*>(c);
    ASSERT_NE(o, nullptr);
    w9 = GUIhtmlwidget(o->widget);
    ASSERT_NE(w9, nullptr);
  }
  std::string text() {
    std::string t;
    char buf[kHtmlSegMax];
    for (int32_t n = 1; n <= w9->View.SegCount; ++n) t.append(buf, size_t(HtmlSegText(&w9->View, n, buf, kHtmlSegMax)));
    return t;
  }
  std::string writefile(const std::string& name, const std::string& body) {
    std::string path = dir + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    return path;
  }
  // A page store holding the pages given by key.
  std::string pagestore(const std::vector<std::pair<std::string, std::string>>& pages) {
    std::string base = dir + "htmlctl_pages.ifs";
    std::remove(base.c_str());
    tStore* st = storecreate(base.c_str(), sharedlevel(), 0);
    EXPECT_NE(st, nullptr);
    tKeyFile* kf = indexcreate(st, 1, 8);
    for (const auto& [k, body] : pages) {
      uint8_t rec[8];
      putu32(rec, blobwrite(st, body.data(), uint32_t(body.size())));
      putu32(rec + 4, uint32_t(body.size()));
      EXPECT_NE(keyfileput(kf, k.data(), int32_t(k.size()), rec), 0u);
    }
    keyfileclose(kf);
    EXPECT_EQ(storeclose(st), 0);
    return base;
  }
  tScrollBar* bar() { return rtptr<tScrollBar>(w9->VScroll); }
  void refresh() {
    GUIclipobj(o);
    GUIwidgetrefresh(o->widget);
    GUIendpaint();
  }

  std::map<int32_t, int32_t> data;
  std::vector<tStream*> streams;
  tStream *key = nullptr, *store = nullptr, *file = nullptr;
  std::string dir;
  tScreen* win = nullptr;
  tHtmlCtl* o = nullptr;
  tHtmlWidget* w9 = nullptr;
};

TEST_F(HtmlCtl, SourcesChooseTheDocument) {
  std::string notes = writefile("htmlctl_notes.htm", "<b>from the file</b>");
  std::string ifs = pagestore({{"http://a.test/", "<i>cached page</i>"}});
  struct Case {
    const char *key, *store, *file, *shown;
  } cases[] = {
      {"", "", "", "Vendrika"},                          // all empty: the built-in document
      {"http://a.test/", "", "FILE", "from the file"},   // a key without a store: the file
      {"http://a.test/", "STORE", "FILE", "cached page"},  // key and store win over the file
  };
  for (const Case& c : cases) {
    set(kKeyVar, c.key);
    set(kStoreVar, std::string(c.store) == "STORE" ? ifs : "");
    set(kFileVar, std::string(c.file) == "FILE" ? notes : "");
    open();
    EXPECT_EQ(w9->Loaded, 1);
    EXPECT_NE(text().find(c.shown), std::string::npos) << text();
    EXPECT_EQ(w9->Stream, w9->View.Store);
    GUIdestroytree(win, false, true);
    win = nullptr, o = nullptr;
  }
}

TEST_F(HtmlCtl, NamesAreCutToTheirLimits) {
  // The store and file names stop at 255 characters, whatever the variable holds.
  set(kFileVar, std::string(256, 'f'));
  set(kStoreVar, std::string(256, 's'));
  open();
  EXPECT_EQ(std::strlen(w9->DocFile), 255u);
  EXPECT_EQ(std::strlen(w9->DocStore), 255u);
  EXPECT_EQ(w9->Loaded, 0) << "no such file";
  EXPECT_EQ(w9->Stream, 0u);
  EXPECT_EQ(w9->VScroll, 0u);
}

TEST_F(HtmlCtl, BarsByDocumentAndSize) {
  std::string small = writefile("htmlctl_small.htm", "short");
  std::string tall;
  for (int i = 0; i < 60; ++i) tall += "<p>paragraph " + std::to_string(i);
  std::string big = writefile("htmlctl_tall.htm", tall);
  struct Case {
    std::string file;
    Geom g;
    bool bar, scrolls;
  } cases[] = {
      {small, {0, 10, 10, 300, 200}, true, false},  // fits: a bar with nothing to scroll
      {big, {0, 10, 10, 300, 200}, true, true},
      {big, {0, 10, 10, 300, 44}, true, true},     // 40 high inside the frame: 41 visible
      {big, {0, 10, 10, 300, 43}, false, false},   // under 41 visible: no bar
      {big, {0, 10, 10, 20, 200}, false, false},   // not wider than 16: no bar
  };
  for (const Case& c : cases) {
    set(kFileVar, c.file);
    open(c.g);
    SCOPED_TRACE(std::to_string(c.g.w) + "x" + std::to_string(c.g.h));
    const int32_t visible = w9->Y + w9->Height - 1 - o->top + 2;
    EXPECT_EQ(w9->VScroll != 0, c.bar) << "visible " << visible << " width " << w9->Width;
    if (tScrollBar* b = bar()) {
      EXPECT_EQ(b->range > float(b->page), c.scrolls);
      if (!c.scrolls) {
        EXPECT_EQ(int32_t(b->range), visible - 11);
      }
    }
    GUIdestroytree(win, false, true);
    win = nullptr, o = nullptr;
  }
}

TEST_F(HtmlCtl, RefreshShowsTheNewItemFromTheTopAndAFailureClearsTheArea) {
  std::string tall;
  for (int i = 0; i < 60; ++i) tall += "<p>first " + std::to_string(i);
  std::string ifs = pagestore({{"one", tall}, {"two", "<b>second page</b>"}});
  set(kKeyVar, "one");
  set(kStoreVar, ifs);
  open();
  ASSERT_EQ(w9->Loaded, 1);
  GUIpaintwin(win->window);
  tScrollBar* b = bar();
  ASSERT_NE(b, nullptr);
  // A click on the bar's lower arrow scrolls the page down one step of 40.
  wndwords.pointerx = b->left + 8, wndwords.pointery = b->bottom - 2;
  GUIinputevent(win->window, evLeftDown);
  GUIinputevent(win->window, evLeftUp);
  EXPECT_EQ(b->value, 41);
  EXPECT_EQ(w9->View.ScrollY, 41);
  // Further down, as the track or the thumb set it.
  b->value = 200;
  GUIwidgetselect(o->widget);
  GUIwhtmlop63();
  EXPECT_EQ(w9->View.ScrollY, 200);

  set(kKeyVar, "two");
  refresh();
  ASSERT_EQ(w9->Loaded, 1);
  EXPECT_EQ(text(), "second page");
  // Shown at once: the old page's lines below the new one's are gone.
  int inked = 0;
  for (int32_t y = w9->Y + 40; y < w9->Y + w9->Height; ++y)
    for (int32_t x = w9->X; x < w9->X + w9->Width; ++x) inked += px(x, y) != 0xC0C0C0u;
  EXPECT_EQ(inked, 0);
  EXPECT_EQ(w9->View.ScrollY, 1);
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar()->value, 1);

  // A key the store does not hold: the area is cleared and stays so.
  GUIbeginpaint(win->window);
  GUIfillrect(w9->X, w9->Y, w9->Width + kHtmlBarWidth, w9->Height, 1);
  GUIendpaint();
  set(kKeyVar, "three");
  refresh();
  EXPECT_EQ(w9->Loaded, 0);
  EXPECT_EQ(w9->Stream, 0u);
  for (int32_t x : {w9->X + 1, w9->X + w9->Width / 2, w9->X + w9->Width + 8}) {
    EXPECT_EQ(px(x, w9->Y + 5), 0xC0C0C0u) << x;
  }
  // Painting and scrolling with nothing loaded draw no document.
  GUIpaintwin(win->window);
  GUIwidgetselect(o->widget);
  EXPECT_EQ(GUIwhtmlop63(), 0);
  // Back to a good key: loaded again.
  set(kKeyVar, "one");
  refresh();
  EXPECT_EQ(w9->Loaded, 1);
  EXPECT_NE(bar(), nullptr);
}

TEST_F(HtmlCtl, ProgramsReloadByNameAndAMoveLaysOutAgain) {
  std::string ifs = pagestore({{"one", "<b>first</b>"}, {"two", "<i>second</i>"}});
  set(kKeyVar, "one");
  set(kStoreVar, ifs);
  open();
  ASSERT_EQ(text(), "first");
  // engscreen 11 refreshes the widget of the control named.
  set(kKeyVar, "two");
  std::vector<uint8_t> frame(4 + 12 + 1);
  putu32(frame.data(), 12);
  std::memcpy(frame.data() + 4, "results:page", 12);
  uint8_t* f = static_cast<uint8_t*>(getmem(frame.size()));
  std::memcpy(f, frame.data(), frame.size());
  EXPECT_EQ(engscreen(11, rtaddr(f)), rtaddr(f) + 17);
  freemem(f);
  EXPECT_EQ(text(), "second");
  // The frame panel narrows by 40: the widget and its bar follow.
  tControl* panel = ctl(o->parent);
  ASSERT_NE(panel, nullptr);
  const int32_t width = w9->Width, barleft = bar()->left;
  panel->right -= 40;
  GUIslot(o, slRelayout);
  EXPECT_EQ(w9->Width, width - 40);
  EXPECT_EQ(w9->Right, w9->X + w9->Width - 1);
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar()->left, barleft - 40);
  EXPECT_EQ(w9->Loaded, 1);
  EXPECT_EQ(text(), "second");
}

// Every style the view draws, in one page: headings, lists, links, a small
// table (rows break, no grid), font sizes and colours, the body colour,
// bold, italic, underline, strike-out and preformatted text.
const char kStylesPage[] =
    "<html><head><title>not shown</title></head><body bgcolor=\"#FFFFE0\">"
    "<h1>Heading 1</h1><h2>Heading 2</h2><h3>Heading 3</h3><h4>Heading 4</h4><h5>Heading 5</h5><h6>Heading 6</h6>"
    "<ul><li>first item<li>second item</ul><ol><li>one<li>two</ol>"
    "<p>A <a href=\"http://a.test/\">link in the link colour</a> and <a name=x>an anchor</a>."
    "<table><tr><td>cell 1</td><td>cell 2</td></tr><tr><td>cell 3</td><td>cell 4</td></tr></table>"
    "<p><font size=1>size 1</font> <font size=5 color=red>size 5 red</font> <font color=#008000>green</font>"
    "<p><b>bold</b> <i>italic</i> <u>underline</u> <s>strike</s> &amp; &lt;entities&gt;"
    "<pre>pre  formatted\r\n  two   blanks\r\n\r\nafter a blank line</pre>"
    "<p>The end of the page, long enough to wrap onto a second line in the view.</body></html>";

TEST_F(HtmlCtl, GoldenStylesAndScrolledToTheMiddle) {
  if (!pfontcreate("Times New Roman", 18, 0, false, false, false)) GTEST_SKIP() << "the pinned font files are not installed";
  std::string page = writefile("htmlctl_styles.htm", kStylesPage);
  set(kFileVar, page);
  open({0, 10, 10, 460, 560}, 480, 580);
  ASSERT_EQ(w9->Loaded, 1);
  ASSERT_NE(bar(), nullptr);
  GUIpaintwin(win->window);
  ppump();
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/htmlstyles.png",
                                      "htmlstyles.png");
  // The middle through the bar, as its arrows and track set it.
  bar()->value = w9->View.DocHeight / 2 - w9->View.Height / 2;
  GUIsbarmetrics(bar());
  GUIwidgetselect(o->widget);
  GUIwhtmlop63();
  GUIbeginpaint(win->window);
  GUIpaintobj(bar());
  GUIendpaint();
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/htmlstyles_middle.png",
                                      "htmlstyles_middle.png");
  // The end: fonts, colours, the character styles and preformatted text.
  bar()->value = w9->View.DocHeight - w9->View.Height + 1;
  GUIsbarmetrics(bar());
  GUIwidgetselect(o->widget);
  GUIwhtmlop63();
  GUIbeginpaint(win->window);
  GUIpaintobj(bar());
  GUIendpaint();
  testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/htmlstyles_end.png",
                                      "htmlstyles_end.png");
}

}  // namespace
}  // namespace vendrika
