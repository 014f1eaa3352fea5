/*
 * Runs PLOT statements against a canvas that records lines, texts and circles instead of showing
 * them, then checks the geometry of the recorded picture. The fixture installs a window hook that
 * hands out a new recorder for each plot; when the statement finishes the canvas, a copy goes into
 * a shared list from which the tests read. Window size and window failure are set through shared
 * variables, which must be changed before the plot that should see them.
 */
#include "interp/chart.h"

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "interp/selectopt.h"
#include "interp/session.h"
#include "interp/tests/fmtfixture.h"
#include "platform/print.h"

namespace vendrika {
namespace {

// A chart window that records what is drawn on it.
struct Recorder final : tChartCanvas {
  struct Seg {
    int32_t x0, y0, x1, y1, colour;
  };
  struct Text {
    int32_t x, y;
    std::string s;
  };
  std::vector<Seg> segs;
  std::vector<Text> texts;
  std::vector<std::array<int32_t, 3>> circles;
  int32_t x = 0, y = 0, colour = 0;
  bool finished = false, kept = false;
  void pen(int32_t c) override { colour = c; }
  void moveto(int32_t nx, int32_t ny) override { x = nx, y = ny; }
  // Records the line from the current position in the current pen, then moves there, so successive
  // calls trace a connected path.
  void lineto(int32_t nx, int32_t ny) override {
    segs.push_back({x, y, nx, ny, colour});
    x = nx, y = ny;
  }
  void text(int32_t tx, int32_t ty, const char* s, int32_t n) override { texts.push_back({tx, ty, std::string(s, size_t(n))}); }
  void circle(int32_t cx, int32_t cy, int32_t r) override { circles.push_back({cx, cy, r}); }
  bool finish(bool keep) override;
  // Circles are left out, so two equal dumps prove equal lines, pens and texts only.
  std::string dump() const {
    std::ostringstream o;
    for (auto& s : segs) o << s.x0 << ',' << s.y0 << '-' << s.x1 << ',' << s.y1 << ' ' << s.colour << '\n';
    for (auto& t : texts) o << t.x << ',' << t.y << ' ' << t.s << '\n';
    return o.str();
  }
  // The match is on the whole text, blanks included. The pointer leads into texts and is good only
  // while this recorder lives unchanged.
  const Text* find(const std::string& s) const {
    for (auto& t : texts)
      if (t.s == s) return &t;
    return nullptr;
  }
};

// What each chart window held when its statement ended, oldest first.
std::vector<Recorder> shots;
// The window hook captures nothing, so it takes the size and the failure switch from these
// variables; SetUp puts them back before each test.
int32_t winw = 640, winh = 480;
bool nowindow = false;

// Stores a copy whether or not the picture is kept, so a test can also look at a drawing that was
// given up.
bool Recorder::finish(bool keep) {
  finished = true, kept = keep;
  shots.push_back(*this);
  return true;
}

struct Chart : FmtSession {
  void SetUp() override {
    FmtSession::SetUp();
    shots.clear();
    winw = 640, winh = 480;
    nowindow = false;
    chartwindowhook = []() -> tChartCanvas* {
      if (nowindow) {
        setmsg(kMsgNoChartScreen);
        return nullptr;
      }
      auto* r = new Recorder;
      r->width = winw, r->height = winh;
      return r;
    };
  }
  void TearDown() override {
    // The hook is global and would otherwise still hand out recorders after this test.
    chartwindowhook = nullptr;
    FmtSession::TearDown();
  }
  void fill(const char* name, const std::vector<float>& values) {
    int32_t v = entry(name);
    ASSERT_GT(v, 0) << name;
    for (size_t k = 0; k < values.size(); ++k)
      h.work.dataarea.at(h.work.dictionary.at(v + 3) + int32_t(k)) = std::bit_cast<int32_t>(values[k]);
  }
  // Runs one PLOT line; what it drew (empty when no window was kept).
  Recorder plot(const std::string& text) {
    size_t before = shots.size();
    line(text);
    // Comparing the count keeps an earlier drawing from being returned when this plot never got a
    // window. A drawing that was finished but not kept does come back, with kept false.
    return shots.size() > before ? shots.back() : Recorder{};
  }
};


TEST_F(Chart, BarsGrowBothWaysFromTheZeroLine) {
  lines({"sets", "s 3", "end", "variables", "v (s)", "end"});
  fill("v", {-20, 40, 10});
  Recorder r = plot("plot bars (v)");
  ASSERT_EQ(h.work.msgno, 0) << msgtext(h.work.msgno);
  ASSERT_TRUE(r.kept);
  // The frame's top and bottom are the widest horizontal lines; the zero
  // line spans the same width between them.
  int32_t widest = 0;
  for (auto& g : r.segs)
    if (g.y0 == g.y1) widest = std::max(widest, std::abs(g.x1 - g.x0));
  std::set<int32_t> ys;
  for (auto& g : r.segs)
    if (g.y0 == g.y1 && std::abs(g.x1 - g.x0) == widest) ys.insert(g.y0);
  ASSERT_EQ(ys.size(), 3u) << r.dump();
  // The set is sorted and y grows downwards, so the three heights are frame top, zero line and
  // frame bottom in that order.
  int32_t zero = *std::next(ys.begin());
  bool up = false, down = false;
  for (auto& g : r.segs) {
    if (g.x0 != g.x1 || g.colour != 9) continue;
    int32_t lo = std::min(g.y0, g.y1), hi = std::max(g.y0, g.y1);
    // A bar side going up ends on the zero line and starts strictly below the frame top, so the
    // frame's own sides do not count; the next line is the mirror case for -20.
    if (hi == zero && lo < zero && lo > *ys.begin()) up = true;
    if (lo == zero && hi > zero && hi < *ys.rbegin()) down = true;
  }
  EXPECT_TRUE(up && down) << r.dump();
  bool zerolabel = false;
  // Leading blanks are skipped and the rest must be exactly "0", so labels such as "10" or "40" do
  // not pass.
  for (auto& t : r.texts) zerolabel |= t.s.find_first_not_of(' ') != std::string::npos && t.s.substr(t.s.find_first_not_of(' ')) == "0";
  EXPECT_TRUE(zerolabel);
}

TEST_F(Chart, ScatterDrawsWhatMarkersDraw) {
  lines({"sets", "s 4", "end", "variables", "x (s)", "v (s)", "end"});
  fill("x", {1, 2, 3, 4});
  fill("v", {5, 3, 8, 1});
  Recorder a = plot("plot markers (x, v)");
  ASSERT_EQ(h.work.msgno, 0) << msgtext(h.work.msgno);
  Recorder b = plot("plot scatter (x, v)");
  ASSERT_EQ(h.work.msgno, 0);
  // Both plots read the same data, so every line, pen and text has to agree, in the same order.
  EXPECT_EQ(a.dump(), b.dump());
  int32_t marks = 0;
  for (auto& t : a.texts) marks += t.s == "*";
  EXPECT_EQ(marks, 5);  // four points and the legend
}

TEST_F(Chart, PieSharesClockwiseFromTheTop) {
  lines({"sets", "s 3", "end", "variables", "v (s)", "end"});
  // Shares are of the sum of the positive values. With 1, -1, 2 the sum is 3, giving 33.3, 0.0 and
  // 66.7 percent, and the slice of no size draws no edge, which leaves two.
  struct Case {
    std::vector<float> values;
    std::vector<std::string> shares;
    int32_t edges;
  };
  const Case cases[] = {
      {{1, 1, 2}, {"  25.0%", "  25.0%", "  50.0%"}, 3},
      {{1, -1, 2}, {"  33.3%", "  0.0%", "  66.7%"}, 2},
  };
  for (const Case& c : cases) {
    fill("v", c.values);
    Recorder r = plot("plot pie (v)");
    ASSERT_EQ(h.work.msgno, 0) << msgtext(h.work.msgno);
    ASSERT_EQ(r.circles.size(), 1u);
    auto [cx, cy, radius] = r.circles[0];
    std::vector<std::string> shares;
    for (auto& t : r.texts)
      if (t.s.back() == '%') shares.push_back(t.s);
    EXPECT_EQ(shares, c.shares);
    std::vector<std::pair<int32_t, int32_t>> ends;
    // Slice edges are the lines that start at the circle's centre; their ends are kept relative to
    // it, so up is a negative y.
    for (auto& g : r.segs)
      if (g.x0 == cx && g.y0 == cy) ends.push_back({g.x1 - cx, g.y1 - cy});
    ASSERT_EQ(int32_t(ends.size()), c.edges) << r.dump();
    EXPECT_EQ(ends[0].first, 0);  // the first edge points up
    // Ends are whole pixels, hence the tolerance of one.
    EXPECT_NEAR(ends[0].second, -radius, 1);
    // The second edge lies 90 degrees on in the first case (25 percent) and 120 in the second
    // (33.3 percent), both in the right half.
    EXPECT_GT(ends[1].first, 0);                      // then clockwise, to the right
  }
}

// Slices are marked 1 to 9 and then with letters, so the tenth is A and the twelfth C.
TEST_F(Chart, TenthSliceIsMarkedA) {
  lines({"sets", "s 12", "end", "variables", "v (s)", "end"});
  fill("v", std::vector<float>(12, 1));
  winh = 900;
  Recorder r = plot("plot pie (v)");
  ASSERT_EQ(h.work.msgno, 0);
  EXPECT_NE(r.find("A"), nullptr);
  EXPECT_NE(r.find("9"), nullptr);
  EXPECT_NE(r.find("C"), nullptr);
  EXPECT_EQ(r.find("D"), nullptr) << "twelve slices end at C";
}

TEST_F(Chart, FailuresGiveAMessageAndKeepNoPicture) {
  lines({"sets", "s 3", "end", "variables", "v (s)", "end"});
  fill("v", {1, 2, 3});
  int32_t fill0 = h.work.codearea.fill;
  nowindow = true;
  plot("plot bars (v)");
  EXPECT_TRUE(said(kMsgNoChartScreen)) << fmtwritten;
  EXPECT_TRUE(shots.empty());
  nowindow = false;
  winw = 60, winh = 40;
  Recorder r = plot("plot bars (v)");
  EXPECT_TRUE(said(kMsgChartTooSmall)) << fmtwritten;
  // The window was opened before the size was found too small, so there is one recording, but it
  // was finished without being kept.
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_FALSE(r.kept);
  EXPECT_EQ(sessionstate().out.pagewidth, 256) << "the line width is restored after an error";
  // Having no hook at all is reported with a different message from a hook that returns no window.
  chartwindowhook = nullptr;
  plot("plot bars (v)");
  EXPECT_TRUE(said(kMsgNoChartWindow)) << fmtwritten;
  EXPECT_GE(h.work.codearea.fill, fill0);
}

TEST_F(Chart, PlotsInALoopKeepTheirWorkSpace) {
  lines({"sets", "s 5", "end", "variables", "v (s)", "end"});
  fill("v", {1, 2, 3, 4, 5});
  plot("plot bars (v)");
  ASSERT_EQ(h.work.msgno, 0);
  // The marks are taken after a first plot, so the comparison below shows only what repeated plots
  // would use up.
  int32_t top = h.work.codearea.top, dtop = h.work.dataarea.top, dict = h.work.dictionary.top;
  // Stops at the first message, so the check below reports the plot that failed.
  for (int k = 0; k < 300 && h.work.msgno == 0; ++k) plot("plot bars (v)");
  EXPECT_EQ(h.work.msgno, 0) << msgtext(h.work.msgno);
  EXPECT_EQ(h.work.codearea.top, top);
  EXPECT_EQ(h.work.dataarea.top, dtop);
  EXPECT_EQ(h.work.dictionary.top, dict);
  EXPECT_EQ(shots.size(), 301u);
}

TEST_F(Chart, PlotterWritesOnePagePerPlot) {
  lines({"sets", "s 4", "end", "variables", "v (s)", "end"});
  fill("v", {3, -1, 4, 2});
  // The print folder outlives the test, so it is saved here and put back once both plots are
  // written.
  std::string keep = printfolder();
  printsetfolder(dir + "/print");
  line("select graphics=plotter");
  ASSERT_EQ(h.work.msgno, 0);
  line("plot bars (v) title \"Scores\"");
  EXPECT_EQ(h.work.msgno, 0) << msgtext(h.work.msgno);
  line("plot pie (v)");
  EXPECT_EQ(h.work.msgno, 0) << msgtext(h.work.msgno);
  printsetfolder(keep);
  // The recorder hook is still installed, so an empty list shows that the plotter never asked for
  // a window.
  EXPECT_TRUE(shots.empty()) << "no window under the plotter";
  int pages = 0;
  for (auto& e : std::filesystem::directory_iterator(dir + "/print")) pages += e.path().extension() == ".png";
  EXPECT_EQ(pages, 2);
}

TEST_F(Chart, GridStylesAndLegendLines) {
  lines({"sets", "s 4", "end", "variables", "x (s)", "a (s)", "b (s)", "c (s)", "d (s)", "e (s)", "f (s)",
         "g (s)", "k (s)", "end"});
  fill("x", {1, 2, 3, 4});
  fill("a", {5, 3, 8, 1});
  // Full lines across (frame top and bottom included) and full lines down
  // (frame sides included) for each grid style.
  struct Case {
    const char* grid;
    bool across, down;
  };
  const Case cases[] = {{"", false, false}, {" grid 1", true, false}, {" grid 2", false, true}, {" grid 3", true, true}};
  for (const Case& c : cases) {
    Recorder r = plot(std::string("plot markers (x, a)") + c.grid);
    ASSERT_EQ(h.work.msgno, 0) << c.grid;
    int32_t wide = 0, tall = 0;
    // The longest extents in the picture serve as the frame's width and height, so the test needs
    // no fixed pixel sizes.
    for (auto& g : r.segs) wide = std::max(wide, std::abs(g.x1 - g.x0)), tall = std::max(tall, std::abs(g.y1 - g.y0));
    int32_t across = 0, down = 0;
    for (auto& g : r.segs) {
      across += g.y0 == g.y1 && std::abs(g.x1 - g.x0) == wide;
      down += g.x0 == g.x1 && std::abs(g.y1 - g.y0) == tall;
    }
    // The frame alone gives two full lines each way, so only a third one proves a grid.
    EXPECT_EQ(across > 2, c.across) << c.grid << " " << across;
    EXPECT_EQ(down > 2, c.down) << c.grid << " " << down;
  }
  // Eight series: legend entries 0-2, 3-5 and 6-7 on three lines, each
  // symbol a short line in the series' pen.
  Recorder r = plot("plot lines (x, a, b, c, d, e, f, g, k)");
  ASSERT_EQ(h.work.msgno, 0) << msgtext(h.work.msgno);
  std::map<int32_t, int32_t> perline;
  // Legend symbols are told from other level lines by their length, two character cells less 2
  // pixels. The map is ordered by y, so the counts come out from the top legend line down.
  for (auto& g : r.segs)
    if (g.y0 == g.y1 && g.x1 - g.x0 == 2 * r.cellw - 2) ++perline[g.y0];
  std::vector<int32_t> counts;
  for (auto& [y, n] : perline) counts.push_back(n);
  EXPECT_EQ(counts, (std::vector<int32_t>{3, 3, 2})) << r.dump();
}

}  // namespace
}  // namespace vendrika
