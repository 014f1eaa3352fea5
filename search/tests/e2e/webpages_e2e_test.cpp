// Real-looking web pages end to end: a nested folder tree of 3000 pages
// (titles in odd forms, pages in Latin-1 and in UTF-8, long heads, styles
// and scripts, compressed pages and names with blanks) through mkcorpus,
// then the program itself, started headless over the database mkcorpus
// wrote. Every page is stored, every hit is listed with a readable title,
// no summary holds style or script text, and the results page is UTF-8
// that a strict HTML parser reads without an error.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "search/corpus.h"
#include "search/databases.h"
#include "search/pagestore.h"
#include "search/resultspage.h"
#include "search/webtext.h"
#include "store/array.h"
#include "store/keyfile.h"

namespace vendrika {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 3000;
constexpr int kForms = 8;

std::string readfile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string relpath(int i) {
  std::string name = i % 11 == 0 ? "page " + std::to_string(i) + ".html" : "p" + std::to_string(i) + ".html";
  if (i % 13 == 0) name += ".gz";
  return "part" + std::to_string(i % 10) + "/sub" + std::to_string(i % 7) + "/deep" + std::to_string(i % 3) + "/" + name;
}

std::string longtitle(int i) {
  return "Long title " + std::to_string(i) + " about widgets gadgets sprockets and the many other parts of machines";
}

// The title element of page i (none for form 3).
std::string titletag(int i) {
  const std::string n = std::to_string(i);
  switch (i % kForms) {
    case 0: return "<title>Plain title " + n + "</title>";
    case 1: return "<TITLE\n>Upper " + n + "</TITLE\n>";
    case 2: return "<title lang=en>Attr " + n + " &mdash; dash</title>";
    case 3: return "";
    case 4: return "<title>\n  Entity &#8212; &amp; &#x3C;i&#x3E;\n   " + n + "</title>";
    case 5: return "<title>" + longtitle(i) + "</title>";
    case 6: return "<title>Links &amp; more " + n + "</title>";
    default: return "<title>hostile &lt;script&gt;alert(1)&lt;/script&gt; " + n + "</title>";
  }
}

// The title as the results page shows it (escaped), or empty for the URL.
std::string shown(int i) {
  const std::string n = std::to_string(i);
  switch (i % kForms) {
    case 0: return "Plain title " + n;
    case 1: return "Upper " + n;
    case 2: return "Attr " + n + " \xE2\x80\x94 dash";
    case 3: return "";
    case 4: return "Entity \xE2\x80\x94 &amp; i " + n;
    case 5: return HtmlEscape(CutAtWord(longtitle(i), dbfmt::kTitleMax));
    case 6: return "Links &amp; more " + n;
    default: return "hostile script alert(1) /script " + n;
  }
}

// The pages the search finds: every title form, both character sets, a
// byte that is no UTF-8 (9), long heads (5, 10), a blank in the file name
// (11) and a compressed page (13).
bool found(int i) { return (i >= 3 && i <= 11) || i == 13; }

// Page i: even pages Latin-1 (declared or not), odd ones UTF-8, every tenth
// with a byte that is no UTF-8; the word "widget" 1 + i % 17 times.
std::string page(int i) {
  const bool latin = i % 2 == 0;
  std::string head = "<head>";
  if (i % 4 == 0) head += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">";
  if (!latin && i % 3 == 0) head += "<meta charset=\"utf-8\">";
  head += titletag(i);
  head += "<style>.cssmarker { color: red; }</style><script>var scriptmarker = 1;</script>";
  if (i % 5 == 0)
    for (int k = 0; k < 200; ++k) head += "<meta name=\"headmarker" + std::to_string(k) + "\" content=\"x\">";
  head += "</head>";
  std::string body = "<body><div style=\"color:blue\"><h1>Section " + std::to_string(i) + "</h1><p>";
  for (int k = 0; k <= i % 17; ++k) body += "widget ";
  if (found(i)) body += "sprocket_part ";
  body += latin ? "caf\xE9 cr\xE8me" : "caf\xC3\xA9 cr\xC3\xA8me";
  if (i % 10 == 9) body += " odd\xFF byte";
  body += "</p><script>scriptmarker();</script><style>p { cssmarker: 1 }</style><p>Tail &amp; end.</p></div></body>";
  return "<!DOCTYPE html><html>" + head + body + "</html>";
}

void writepage(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  if (path.extension() == ".gz") {
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, text.data(), unsigned(text.size())), int(text.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
  } else {
    std::ofstream(path, std::ios::binary) << text;
  }
}

int shell(const std::string& cmd) {
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Strict reading with Python's HTML parser: every element closed in order
// (but those whose end tag HTML leaves out), no stray markup characters in
// the text, every reference one HTML names.
const char kStrictParser[] = R"PY(
import sys
from html.parser import HTMLParser
VOID = {"br", "hr", "img", "meta", "link", "input"}
OPTIONAL = {"dt", "dd", "p", "li"}
class Strict(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.stack, self.errors = [], []
    def handle_starttag(self, tag, attrs):
        if tag in OPTIONAL:
            while self.stack and self.stack[-1] in OPTIONAL and (tag != "p" or self.stack[-1] == "p"):
                self.stack.pop()
        if tag not in VOID:
            self.stack.append(tag)
    def handle_endtag(self, tag):
        while self.stack and self.stack[-1] != tag and self.stack[-1] in OPTIONAL:
            self.stack.pop()
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("unexpected </%s> with %s open" % (tag, self.stack))
        else:
            self.stack.pop()
    def handle_data(self, data):
        if "<" in data or ">" in data:
            self.errors.append("markup character in text: %r" % data[:60])
    def handle_entityref(self, name):
        if name not in ("amp", "lt", "gt", "quot"):
            self.errors.append("entity &%s;" % name)
    def unknown_decl(self, data):
        self.errors.append("declaration " + data)
text = open(sys.argv[1], "rb").read().decode("utf-8")
p = Strict()
p.feed(text)
p.close()
left = [t for t in p.stack if t not in OPTIONAL]
if left:
    p.errors.append("left open: %s" % left)
for e in p.errors:
    print(e)
sys.exit(1 if p.errors else 0)
)PY";

TEST(WebPagesEndToEnd, ATreeOfRealLookingPagesThroughMkcorpusAndTheProgram) {
  const fs::path src = fs::path(VENDRIKA_BINARY_DIR) / "runfolder";
  const fs::path mk = fs::path(VENDRIKA_BINARY_DIR) / "tools" / "mkcorpus" / "mkcorpus";
  ASSERT_TRUE(fs::exists(src / "vendrika")) << "the run folder is not built";
  ASSERT_TRUE(fs::exists(mk));
  char tmpl[] = "/tmp/vwebpagesXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl, run = dir / "run", tree = dir / "tree";
  struct Cleanup {
    fs::path d;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(d, ec);
    }
  } cleanup{dir};
  for (int i = 1; i <= kPages; ++i) writepage(tree / relpath(i), page(i));
  std::ofstream(tree / "part1" / "README.txt") << "not a page";

  // mkcorpus writes the search database the program falls back on when no
  // search program can be started.
  fs::copy(src, run, fs::copy_options::recursive);
  fs::remove(run / "harvlin");
  ASSERT_EQ(shell("cd '" + run.string() + "' && '" + mk.string() + "' '" + tree.string() +
                  "' demo > ../mk.out 2> ../mk.err"),
            0)
      << readfile(dir / "mk.err");
  EXPECT_EQ(readfile(dir / "mk.out"), "3000 pages taken, 1 files skipped\n  1 not an HTML page\n");
  EXPECT_EQ(readfile(dir / "mk.err"), "");

  // Every page stored, under its percent-encoded URL, with its title.
  std::map<std::string, int> byurl;
  {
    ASSERT_EQ(SearchDbOpen((run / "demo").c_str()), 0);
    tKeyFile* kf = SearchDbPageStore();
    ASSERT_EQ(keyfilecount(kf), uint32_t(kPages));
    uint32_t status = 0;
    tArray* titles = arrayopen(SearchDbSet(), "urltitle", &status);
    ASSERT_NE(titles, nullptr);
    std::vector<uint32_t> row(ArrayRowWords(titles));
    for (uint32_t n = 1; n <= uint32_t(kPages); ++n) {
      uint32_t len = 0;
      const uint8_t* k = keyfileget(kf, n, &len);
      ASSERT_NE(k, nullptr);
      const std::string url(reinterpret_cast<const char*>(k), len);
      byurl[url] = 0;
      ASSERT_EQ(arrayrwrow(titles, 1, row.data(), n), 0u);
      const std::string title(reinterpret_cast<const char*>(row.data()));
      EXPECT_EQ(url.find(' '), std::string::npos) << url;
      EXPECT_LE(title.size(), dbfmt::kTitleMax);
      EXPECT_EQ(PageToUtf8(title, PageCharset::kUtf8), title) << url;
    }
    arrayfree(titles);
    SearchDbClose();
    for (int i = 1; i <= kPages; ++i) {
      const std::string url = CorpusUrl(relpath(i));
      ASSERT_EQ(byurl.count(url), 1u) << url;
      byurl[url] = i;
    }
  }

  // The search: an identifier ten pages hold.
  std::string spec = readfile(run / "demo.spc");
  const size_t q = spec.find("[User Query Strings]\n"), qe = spec.find("END\n", q);
  ASSERT_NE(q, std::string::npos);
  spec.replace(q, qe - q, "[User Query Strings]\nsprocket_part\n");
  const size_t f = spec.find("[Filter Domain List]\n"), fe = spec.find("END\n", f);
  spec.replace(f, fe - f, "[Filter Domain List]\n");
  std::ofstream(run / "demo.spc", std::ios::binary) << spec;
  ASSERT_EQ(shell("cd '" + run.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u BROWSER VENDRIKA_BACKEND=headless "
                  "XDG_RUNTIME_DIR='" + dir.string() + "' XDG_CONFIG_HOME='" + dir.string() +
                  "' PATH=/nonexistent ./vendrika > ../out.txt 2> ../err.txt"),
            0)
      << readfile(dir / "err.txt");
  // The hits close the output (a page without a title by its URL), then
  // where the page went.
  const std::string out = readfile(dir / "out.txt");
  EXPECT_EQ(out.rfind("Best pages", 0), 0u) << out;
  EXPECT_TRUE(out.ends_with("\nThe results page was written to results.htm.\n")) << out;
  EXPECT_EQ(out.find("\n    "), std::string::npos) << out;
  // No browser can be found to open the page, and the program says so.
  EXPECT_EQ(readfile(dir / "err.txt"), "[Vendrika] The browser could not be started for results.htm.\n");

  const std::string html = readfile(run / "results.htm");
  ASSERT_FALSE(html.empty());
  EXPECT_EQ(PageToUtf8(html, PageCharset::kUtf8), html) << "the results page is not UTF-8";
  for (const char* leak : {"cssmarker", "scriptmarker", "headmarker", "color:", "color: red", "<script", "<style"})
    EXPECT_EQ(html.find(leak), std::string::npos) << leak;
  // Every hit: its title (or, without one, its URL) as the text of its entry.
  int hits = 0;
  const std::string dt = "<DT>", href = "<DT><A HREF=\"";
  for (size_t at = html.find(dt); at != std::string::npos; at = html.find(dt, at + 1)) {
    ++hits;
    ASSERT_EQ(html.compare(at, href.size(), href), 0) << html.substr(at, 200);
    const size_t u = at + href.size(), ue = html.find('"', u), te = html.find("</A>", ue);
    const std::string url = html.substr(u, ue - u), text = html.substr(ue + 2, te - ue - 2);
    ASSERT_EQ(byurl.count(url), 1u) << url;
    const int i = byurl[url];
    SCOPED_TRACE(url);
    EXPECT_TRUE(found(i));
    EXPECT_EQ(text, i % kForms == 3 ? HtmlEscape(ResultsShownUrl(url)) : shown(i));
    const size_t summary = html.find("<I>", te), next = html.find(dt, te);
    ASSERT_NE(summary, std::string::npos);
    ASSERT_LT(summary, next);
    const std::string s = html.substr(summary, html.find("</I>", summary) - summary);
    EXPECT_NE(s.find("Section " + std::to_string(i) + " widget"), std::string::npos) << s;
    EXPECT_NE(s.find("sprocket_part caf\xC3\xA9 cr\xC3\xA8me"), std::string::npos) << s;
    if (i % 10 == 9) {
      EXPECT_NE(s.find("odd\xEF\xBF\xBD byte"), std::string::npos) << s;
    }
    EXPECT_NE(s.find("Tail &amp; end."), std::string::npos) << s;
  }
  EXPECT_EQ(hits, 10);

  std::ofstream(dir / "strict.py") << kStrictParser;
  const std::string page = (run / "results.htm").string();
  EXPECT_EQ(shell("python3 '" + (dir / "strict.py").string() + "' '" + page + "' > '" + (dir / "py.txt").string() + "' 2>&1"), 0)
      << readfile(dir / "py.txt");
  EXPECT_EQ(shell("xmllint --html --noout '" + page + "' > '" + (dir / "xl.txt").string() + "' 2>&1"), 0)
      << readfile(dir / "xl.txt");
  EXPECT_EQ(readfile(dir / "xl.txt"), "");
}

}  // namespace
}  // namespace vendrika
