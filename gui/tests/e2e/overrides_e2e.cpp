// Screens compiled by the real compiler and opened by the real program: a
// "valueof" override puts the variable's value into the control's record
// when `open screen` builds it, and `refresh` of that variable builds the
// control again with the new value, so the compiler's reference word and
// the refresh frame's are one form. A screen's close request runs its WHEN
// action, whose `close window` ends the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/runfolder.h"
#include "gui/htmlctl.h"
#include "gui/htmlview.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/screen.h"
#include "gui/screenfam.h"
#include "gui/startup.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/sessions.h"
#include "gui/windows.h"
#include "interp/evalexpr.h"
#include "interp/strm.h"
#include "mockclass.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/queue.h"
#include "platform/tests/golden.h"
#include "platform/window.h"
#include "runtime/arena.h"
#include "runtime/outline.h"

namespace fs = std::filesystem;

namespace vendrika {
namespace {

// The labels built, by their left edge and the screen they were built in.
std::vector<int32_t> lefts;

// What the program wrote; "ready" asks every window to close, as the host
// window's close does.
std::string shown;

// What "ready" does instead when set: the input a person gives.
void (*onready)() = nullptr;

void capture(const char* t, int32_t n) {
  shown.append(t, size_t(n));
  if (std::string(t, size_t(n)).find("ready") == std::string::npos) return;
  if (onready) return onready();
  for (int w : pwzorder()) ppost(w, msgClose);
}

int32_t label(uint8_t* body, tControl* parent) {
  lefts.push_back(geti16(body + 3));
  return mock::construct(body, parent);
}

class CompiledScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    klvc = fs::path(VENDRIKA_BINARY_DIR) / "tools/klvc/klvc";
    if (!fs::exists(klvc) || !fs::exists(fs::path(VENDRIKA_BINARY_DIR) / "Vendrika.pak"))
      GTEST_SKIP() << "klvc and the language description are not built";
    char tmpl[] = "/tmp/vovrXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old = fs::current_path();
    fs::copy_file(fs::path(VENDRIKA_BINARY_DIR) / "Vendrika.pak", dir / "Vendrika.pak");
    const char* p = std::getenv("PATH");
    oldpath = p ? p : "";
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    clockvirtual(946641600);
    desktopinit(800, 600);
    dialogclear();
    startuphooks = tStartupHooks{};
    cmdloophooks = tCmdLoopHooks{};
    lefts.clear();
    shown.clear();
    onready = nullptr;
    outhooks.windowtext = capture;
    outhooks.windownewline = [] { shown += "\n"; };
    mock::install({});
    // The labels are counted as they are built, in place of the real ones.
    startuphooks.controlsinstalled = [] { GUIsetconstructor(9, label); };
  }
  void TearDown() override {
    if (dir.empty()) return;
    mock::uninstall();
    outhooks = tOutHooks{};
    startupreset();
    startuphooks = tStartupHooks{};
    cmdloophooks = tCmdLoopHooks{};
    clockreal();
    setenv("PATH", oldpath.c_str(), 1);
    fs::current_path(old);
    fs::remove_all(dir);
  }
  // Compiles the app's pictures and types with text into the run folder's segment file.
  // With screens, the app's own screens come before text.
  void compile(const std::string& text, bool screens = false) {
    std::ofstream(dir / "probe.klv") << text;
    std::string app = std::string(VENDRIKA_SOURCE_DIR) + "/app/";
    std::string cmd = "'" + klvc.string() + "' --segment '" + (dir / "Vendrika.kzb").string() + "' '" +
                      app + "pictures.klv' '" + app + "vendrika.klv' " + (screens ? "'" + app + "screens.klv' '" : "'") +
                      (dir / "probe.klv").string() +
                      "' --entry probe --pak '" + (dir / "Vendrika.pak").string() + "' > '" +
                      (dir / "klvc.txt").string() + "' 2>&1";
    std::ifstream out;
    int rc = std::system(cmd.c_str());
    out.open(dir / "klvc.txt");
    std::string said((std::istreambuf_iterator<char>(out)), {});
    ASSERT_EQ(rc, 0) << said;
  }
  int run() {
    fs::current_path(dir);
    setenv("PATH", "", 1);
    return WinMain(1, 0, "", 1);
  }
  fs::path klvc, dir, old;
  std::string oldpath;
};

TEST_F(CompiledScreen, ValueofTakesTheVariableAndRefreshBuildsTheControlAgain) {
  compile(
      "variables\n"
      "  across integer\n"
      "  other integer\n"
      "end\n"
      "define screen probe\n"
      "  caption = \"Probe\"\n"
      "  coordinates [10, 10, 300, 200]\n"
      "  windowtype = 5\n"
      "  define label moved\n"
      "    caption = \"moved\"\n"
      "    coordinates [valueof(across), 16, 100, 20]\n"
      "  end\n"
      "  define label still\n"
      "    caption = \"still\"\n"
      "    coordinates [7, 50, 100, 20]\n"
      "  end\n"
      "end probe\n"
      "procedure probe\n"
      "  across = 40\n"
      "  open screen probe\n"
      "  across = 90\n"
      "  refresh other\n"
      "  refresh across\n"
      "  close window\n"
      "end\n");
  ASSERT_EQ(run(), 0);
  // Built: the bound label with 40, the other one; `refresh other` builds
  // nothing; `refresh across` builds the bound one again with 90.
  EXPECT_EQ(lefts, (std::vector<int32_t>{40, 7, 90}));
}

TEST_F(CompiledScreen, TheCloseRequestRunsTheWhenActionWhoseCloseEndsTheProgram) {
  compile(
      "procedure shut\n"
      "  write 'closing'\n"
      "  close window\n"
      "end\n"
      "define screen closing\n"
      "  caption = \"Closing\"\n"
      "  coordinates [10, 10, 300, 200]\n"
      "  windowtype = 5\n"
      "  when leftclicked do shut\n"
      "end closing\n"
      "procedure probe\n"
      "  open screen closing\n"
      "  write 'ready'\n"
      "end\n");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(shown, "ready\nclosing\n");
}

// The title-bar close button of the app's screen "main", named by a glyph
// picture of the look, is wide enough to hit: a click on it runs main's
// close request (`closemain`), whose `close window` ends the program.
TEST_F(CompiledScreen, AClickOnMainsCloseButtonRunsItsCloseRequest) {
  compile(
      "procedure probe\n"
      "  open screen main\n"
      "  write 'ready'\n"
      "end\n",
      true);
  // `close window` counted on its way to the real one, wired by then.
  static int32_t (*real)();
  static int closes;
  closes = 0;
  onready = [] {
    real = exprhooks.closecurwindow;
    exprhooks.closecurwindow = [] { return ++closes, real(); };
    // main stands at 20, 20 and is 420 wide: the cross sits at the right
    // of its title bar.
    pinputmove(426, 32);
    pinputbutton(0, true);
    pinputbutton(0, false);
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(shown, "ready\n");
}

// The app's screen "results" shows its HTML control: with none of its three
// variables holding a stream it shows the built-in document, drawn as the
// golden has it; its Back button closes the screen, here the program's only
// one, which ends the program.
TEST_F(CompiledScreen, ResultsShowsItsHtmlViewAndBackCloses) {
  compile(
      "procedure probe\n"
      "  open screen results\n"
      "  write 'ready'\n"
      "end\n",
      true);
  desktopinit(1024, 768);
  static std::string text;
  static int32_t loaded;
  text.clear();
  loaded = -1;
  onready = [] {
    tControl* c = GUIfindcontrol("results.page", 12);
    tHtmlWidget* w = c ? GUIhtmlwidget(c->widget) : nullptr;
    if (w) {
      loaded = w->Loaded;
      char buf[kHtmlSegMax];
      for (int32_t n = 1; n <= w->View.SegCount; ++n)
        text.append(buf, size_t(HtmlSegText(&w->View, n, buf, kHtmlSegMax))), text += '\n';
    }
    ppump();
    testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/e2e/golden/results.png",
                                        "results.png");
    // Back stands at 436, 388 in the screen, below its 18-pixel title bar.
    tScreen* s = GUIfindscreen("results", 7);
    tControl* back = GUIfindcontrol("results.back", 12);
    if (!s || !back) {
      for (int win : pwzorder()) ppost(win, msgClose);
      return;
    }
    pinputmove(wl.entry[s->window].x + back->left + 20, wl.entry[s->window].y + back->top + 10);
    pinputbutton(0, true);
    pinputbutton(0, false);
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(loaded, 1);
  EXPECT_NE(text.find("No document is loaded in this view."), std::string::npos) << text;
  EXPECT_EQ(shown, "ready\n");
}

// In a run folder made as ./run's is, the demo search writes the Threshold
// a person set in `threshold` into the ranking's specification results.spc;
// left at 0, it takes demo.spc's (12) and shows it in the variable.
class DemoThreshold : public CompiledScreen, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(DemoThreshold, TheSearchWritesItIntoTheRankingsSpecification) {
  auto [set, written] = GetParam();
  if (!e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
  ASSERT_TRUE(e2e::MakeRunFolder(dir));
  compile("procedure probe\n"
          "  threshold = " + std::to_string(set) + "\n"
          "  demosearch\n"
          "  write ('threshold', threshold:4)\n"
          "  close window\n"
          "end\n");
  ASSERT_EQ(run(), 0) << shown;
  std::ifstream f(dir / "results.spc");
  std::string spc((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(spc.find("\nThreshold|" + std::to_string(written) + "\n"), std::string::npos) << spc;
  EXPECT_NE(spc.find("\nDatabaseName|results.dba\n"), std::string::npos) << spc;
  // The variable holds what was written.
  size_t at = shown.find("threshold");
  ASSERT_NE(at, std::string::npos) << shown;
  size_t digits = shown.find_first_not_of(' ', at + 9);
  EXPECT_EQ(shown.substr(digits, shown.find('\n', digits) - digits), std::to_string(written)) << shown;
  EXPECT_EQ(shown.find("The Threshold could not be set"), std::string::npos) << shown;
}

// The search as a person starts it: main shows the busy cursor while it
// runs, then results opens on results.htm. Cached copy shows the page of
// the hit selected on the Hits page (the best hit when none is) from the
// result database's page store, Back returns to the results
// page, and Back there closes the screen (the buttons' own clicks are in
// the test under Xvfb). A second search reloads the open screen's view.
TEST_F(CompiledScreen, TheSearchOpensResultsOnItsPageAndCachedCopyAndBackSwitchThePage) {
  if (!e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
  ASSERT_TRUE(e2e::MakeRunFolder(dir));
  compile(
      "procedure probe\n"
      "  open stream (hiturl) into pagekey\n"
      "  open stream (storename) into pagestore\n"
      "  open stream (pagename) into pagefile\n"
      "  open screen main\n"
      "  demosearch\n"
      "  write 'step'\n"
      "  demosearch\n"
      "  write 'step'\n"
      "  cachedcopy\n"
      "  write 'step'\n"
      "  closeresults\n"
      "  write 'step'\n"
      "  hmark(2) = '2'\n"
      "  cachedcopy\n"
      "  write 'step'\n"
      "  closeresults\n"
      "  write 'step'\n"
      "  closeresults\n"
      "  write 'step'\n"
      "  write 'ready'\n"
      "end\n",
      true);
  desktopinit(1024, 768);
  // What the view shows at each step: its names and what its text holds.
  struct Seen {
    std::string key, store, file;
    int32_t loaded = -1;
    bool results = false, cached = false, open = false;
    pcursorkind cursor = pcurArrow;
    size_t windows = 0;
  };
  static std::vector<Seen> seen;
  // The cursor when the hits were listed, during the search.
  static pcursorkind duringsearch;
  duringsearch = pcurArrow;
  seen.clear();
  outhooks.windowtext = [](const char* t, int32_t n) {
    const std::string text(t, size_t(n));
    if (text.find("Best pages") != std::string::npos) duringsearch = pcursor();
    if (text == "step") {
      Seen v;
      v.cursor = pcursor();
      v.windows = pwzorder().size();
      tControl* c = GUIfindcontrol("results.page", 12);
      tHtmlWidget* w = c ? GUIhtmlwidget(c->widget) : nullptr;
      v.open = GUIfindscreen("results", 7) != nullptr;
      if (w) {
        v.key = w->DocKey, v.store = w->DocStore, v.file = w->DocFile, v.loaded = w->Loaded;
        std::string all;
        char buf[kHtmlSegMax];
        for (int32_t k = 1; k <= w->View.SegCount; ++k) all.append(buf, size_t(HtmlSegText(&w->View, k, buf, kHtmlSegMax)));
        v.results = all.find("Average Score") != std::string::npos;
        v.cached = all.find("Plant lavender") != std::string::npos && !v.results;
      }
      seen.push_back(v);
    }
    capture(t, n);
  };
  ASSERT_EQ(run(), 0) << shown;
  EXPECT_EQ(duringsearch, pcurWait) << shown;
  const std::string url = "http://garden.example.org/bees-and-wasps";
  const std::string second = "http://garden.example.org/compost-heap";
  ASSERT_EQ(seen.size(), 7u) << shown;
  // A second search reloads the open view instead of opening results again.
  EXPECT_EQ(seen[1].windows, seen[0].windows);
  const struct {
    const char* step;
    std::string key, store, file;
    bool results, cached, open;
  } want[] = {{"after the search", url, "", "results.htm", true, false, true},
              {"after a second search", url, "", "results.htm", true, false, true},
              {"Cached copy", url, "results", "results.htm", false, true, true},
              {"Back", url, "", "results.htm", true, false, true},
              // The hit selected on the Hits page (its second row) wins.
              {"Cached copy of the selected hit", second, "results", "results.htm", false, false, true},
              {"Back from it", second, "", "results.htm", true, false, true},
              {"Back again", "", "", "", false, false, false}};
  for (size_t i = 0; i < 7; ++i) {
    const Seen& g = seen[i];
    EXPECT_EQ(g.cursor, pcurArrow) << want[i].step;
    EXPECT_EQ(g.open, want[i].open) << want[i].step;
    if (!want[i].open) continue;
    EXPECT_EQ(g.key, want[i].key) << want[i].step;
    EXPECT_EQ(g.store, want[i].store) << want[i].step;
    EXPECT_EQ(g.file, want[i].file) << want[i].step;
    EXPECT_EQ(g.loaded, 1) << want[i].step;
    EXPECT_EQ(g.results, want[i].results) << want[i].step;
    EXPECT_EQ(g.cached, want[i].cached) << want[i].step;
  }
}

INSTANTIATE_TEST_SUITE_P(SetAndUnset, DemoThreshold,
                         ::testing::Values(std::pair<int, int>{15, 15}, std::pair<int, int>{0, 12}));

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// The first object of a type under o, depth first.
tControl* findtype(tControl* o, int32_t type) {
  for (tControl* c = o ? ctl(o->child) : nullptr; c; c = ctl(c->next)) {
    if (c->type == type) return c;
    if (tControl* f = findtype(c, type)) return f;
  }
  return nullptr;
}

// A click on main's first push button, Search, left waiting for the message
// loop, which handles it once the probe has ended.
void clicksearch(tControl* main) {
  tControl* search = findtype(main, 3);
  if (!search) return;
  prect r = pwscreenrect(GUIhwnd(search->window));
  pinputmove(r.left + search->left + 10, r.top + search->top + 10);
  pinputbutton(0, true);
  pinputbutton(0, false);
}

// The page of the folders on main, 1 the Search page.
tControl* page(int32_t n) {
  tControl* folders = findtype(GUIwinobj(0), 5);
  return folders ? GUIfolderspanel(folders, n) : nullptr;
}

std::string readfile(const fs::path& p) {
  std::ifstream f(p);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// The Search page's Threshold field edits `threshold` through the stream the
// entry procedure opens: digits typed there are what the search writes into
// results.spc.
TEST_F(CompiledScreen, TheThresholdTypedOnTheSearchPageIsWhatTheSearchWrites) {
  if (!e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
  ASSERT_TRUE(e2e::MakeRunFolder(dir));
  compile(
      "procedure probe\n"
      "  open stream (threshold) into thrfield\n"
      "  open screen main\n"
      "  write 'ready'\n"
      "end\n",
      true);
  static bool typed;
  typed = false;
  onready = [] {
    tControl* field = findtype(page(1), 1);
    if (!field) return;
    // The page's window is not placed on the desktop yet, so the field
    // takes the focus as Tab would give it.
    GUIsetfocus(field);
    for (uint32_t ch : {'1', '5'}) {
      pinputkey(ch, true, ch);
      pinputkey(ch, false, ch);
    }
    pinputkey(vkTab, true, 9);
    pinputkey(vkTab, false);
    ppump();
    typed = true;
    clicksearch(GUIwinobj(0));
  };
  ASSERT_EQ(run(), 0) << shown;
  ASSERT_TRUE(typed) << "the Threshold field was not found";
  std::string spc = readfile(dir / "results.spc");
  EXPECT_NE(spc.find("\nThreshold|15\n"), std::string::npos) << spc << shown;
}


// The Search page's mark list shows the demo's engines with their flags as
// marks; Hedgerow's mark turned on by Space is Hedgerow|1 in results.spc.
TEST_F(CompiledScreen, AnEngineMarkedOnTheSearchPageIsOnInTheSearchsSpecification) {
  if (!e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
  ASSERT_TRUE(e2e::MakeRunFolder(dir));
  compile(
      "procedure probe\n"
      "  readengines\n"
      "  open screen main\n"
      "  write 'ready'\n"
      "end\n",
      true);
  static bool marked;
  marked = false;
  onready = [] {
    tControl* engines = findtype(page(1), 19);
    if (!engines) return;
    GUIsetfocus(engines);
    // Down to Hedgerow, the third row; Space down and up flips its mark.
    for (uint32_t vk : {uint32_t(vkDown), uint32_t(vkDown), uint32_t(vkSpace)}) {
      pinputkey(vk, true, vk == vkSpace ? ' ' : 0);
      pinputkey(vk, false, vk == vkSpace ? ' ' : 0);
    }
    ppump();
    marked = true;
    clicksearch(GUIwinobj(0));
  };
  ASSERT_EQ(run(), 0) << shown;
  ASSERT_TRUE(marked) << "the engines' mark list was not found";
  std::string spc = readfile(dir / "results.spc");
  EXPECT_NE(spc.find("\nHedgerow|1\n"), std::string::npos) << spc << shown;
  EXPECT_NE(spc.find("\nMeadow|1\n"), std::string::npos) << spc;
  EXPECT_NE(spc.find("\nOrchard|1\n"), std::string::npos) << spc;
}

// The Search page as a person uses it, on the virtual clock: Tab from the
// Search button on to the Threshold field, 15 typed, then Alt+M and Down
// pick the second method; the page with its real labels matches its
// golden, and the search writes both into results.spc.
TEST_F(CompiledScreen, TheThresholdAndTheMethodPickedByKeysGoIntoTheSearch) {
  if (!e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
  ASSERT_TRUE(e2e::MakeRunFolder(dir));
  startuphooks.controlsinstalled = nullptr;
  compile(
      "procedure probe\n"
      "  open stream (threshold) into thrfield\n"
      "  readengines\n"
      "  readchoices\n"
      "  open screen main\n"
      "  write 'ready'\n"
      "end\n",
      true);
  static bool typed;
  typed = false;
  onready = [] {
    tControl* search = findtype(GUIwinobj(0), 3);
    if (!search || !findtype(page(1), 14)) return;
    GUIsetfocus(search);
    auto tap = [](uint32_t vk, uint32_t ch) {
      pinputkey(vk, true, ch);
      pinputkey(vk, false);
    };
    // Command window, Stop, then the Threshold field.
    for (int i = 0; i < 3; ++i) tap(vkTab, 9);
    tap('1', '1');
    tap('5', '5');
    pinputkey(vkMenu, true);
    tap('M', 'm');
    pinputkey(vkMenu, false);
    tap(vkDown, 0);
    ppump();
    GUIwinredraw(0);
    ppump();
    typed = true;
    testing::ExpectDesktopMatchesGolden(std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/golden/searchpage.png",
                                        "searchpage_actual.png");
    clicksearch(GUIwinobj(0));
  };
  ASSERT_EQ(run(), 0) << shown;
  ASSERT_TRUE(typed) << "the Method field was not found";
  std::string spc = readfile(dir / "results.spc");
  EXPECT_NE(spc.find("\nThreshold|15\n"), std::string::npos) << spc << shown;
  EXPECT_NE(spc.find("\nMethodSelection|2\n"), std::string::npos) << spc << shown;
}

// A database name typed into the Database field is the one the search
// program is given (through search.spc) and the one ranked.
TEST_F(CompiledScreen, ADatabaseTypedIntoItsFieldIsTheOneSearched) {
  if (!e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
  ASSERT_TRUE(e2e::MakeRunFolder(dir));
  compile(
      "procedure probe\n"
      "  open stream (threshold) into thrfield\n"
      "  readchoices\n"
      "  open screen main\n"
      "  write 'ready'\n"
      "end\n",
      true);
  static bool typed;
  typed = false;
  onready = [] {
    tControl* db = findtype(page(1), 4);
    if (!db) return;
    // The focus selects the field's text, which typing replaces.
    GUIsetfocus(db);
    for (char c : std::string("mydb")) {
      pinputkey(uint32_t(c - 32), true, uint32_t(c));
      pinputkey(uint32_t(c - 32), false);
    }
    ppump();
    typed = true;
    clicksearch(GUIwinobj(0));
  };
  ASSERT_EQ(run(), 0) << shown;
  ASSERT_TRUE(typed) << "the Database field was not found";
  EXPECT_NE(readfile(dir / "search.spc").find("\nDatabaseName|mydb\n"), std::string::npos) << shown;
  // No search database of that name exists: the ranking says so.
  EXPECT_NE(shown.find("The ranking failed"), std::string::npos) << shown;
}

// File, Pick a database runs dbpicker, which opens the value picker over
// the Database field's list: a window of its own holding a drop-down on the
// demo's name.
TEST_F(CompiledScreen, PickingADatabaseOpensTheValuePickerOverItsList) {
  if (!e2e::RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
  ASSERT_TRUE(e2e::MakeRunFolder(dir));
  compile(
      "procedure probe\n"
      "  readchoices\n"
      "  open screen main\n"
      "  dbpicker\n"
      "  write 'ready'\n"
      "end\n",
      true);
  static std::string picked;
  picked.clear();
  onready = [] {
    for (int32_t n = 1; n < 100 && picked.empty(); ++n) {
      tControl* d = GUIwinobj(n) ? findtype(GUIwinobj(n), 4) : nullptr;
      int32_t* s = d && d->widget >= 0 ? GUIwidgetstream(GUIwidget(d->widget)) : nullptr;
      int32_t len = 0;
      const char* t = s ? strmline(s, &len) : nullptr;
      if (t) picked.assign(t, size_t(len));
    }
    for (int w : pwzorder()) ppost(w, msgClose);
  };
  ASSERT_EQ(run(), 0) << shown;
  EXPECT_EQ(picked, "demo") << shown;
}

// The set-selection screens of the app, opened by `pick elements SET
// screen` over a screen of the program: the mark list shows the set's
// elements with the members selected now marked. A click on an element's
// mark toggles it; OK makes the marked elements the selection, Cancel
// leaves it, and both close the screens; with nothing marked OK leaves the
// selection too. The holder's close request writes the members selected
// then, and ends the program.
struct SelectCase {
  const char* name;
  std::vector<int> toggled;  // rows whose marks are clicked
  std::vector<const char*> buttons;  // clicked in order
  const char* members;       // what the holder writes at the end
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class SelectSetScreens : public CompiledScreen, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectSetScreens, OkStoresTheMarksAndCancelLeavesTheSelection) {
  const SelectCase& c = GetParam();
  compile(
      "sets\n"
      "  fruit 4\n"
      "end\n"
      "variables\n"
      "  num (fruit) integer\n"
      "end\n"
      "procedure report\n"
      "  do fruit\n"
      "    write ('member', num:2)\n"
      "  end\n"
      "  close window\n"
      "end\n"
      "define screen holder\n"
      "  caption = \"Holder\"\n"
      "  coordinates [10, 10, 600, 500]\n"
      "  windowtype = 5\n"
      "  when leftclicked do report\n"
      "end holder\n"
      "procedure probe\n"
      "  num(1) = 1\n"
      "  num(2) = 2\n"
      "  num(3) = 3\n"
      "  num(4) = 4\n"
      "  open screen holder\n"
      "  select fruit (2, 4)\n"
      "  pick elements fruit screen\n"
      "  write 'ready'\n"
      "end\n");
  startuphooks.controlsinstalled = nullptr;  // the real controls
  static const SelectCase* now;
  static int32_t (*real)();
  static int closes;
  now = &c;
  closes = 0;
  onready = [] {
    real = exprhooks.closecurwindow;
    // The first close is the selection's: the holder is asked to close
    // after it, so it writes what is selected then.
    exprhooks.closecurwindow = [] {
      if (++closes == 1) {
        // The screens as opened, no mark changed (OK has the focus).
        if (now->toggled.empty() && now->buttons.size() == 1) {
          ppump();
          testing::ExpectDesktopMatchesGolden(
              std::string(VENDRIKA_SOURCE_DIR) + "/gui/tests/e2e/golden/selectset.png", "selectset.png");
        }
        int32_t r = real();
        for (int w : pwzorder()) ppost(w, msgClose);
        return r;
      }
      return real();
    };
    tScreen* s = GUIfindscreen("scrnselectset", 13);
    tControl* list = GUIfindcontrol("scrnsetsselect.elements", 23);
    if (!s || !list) {
      for (int w : pwzorder()) ppost(w, msgClose);
      return;
    }
    const int x = wl.entry[s->window].x, y = wl.entry[s->window].y;
    GUIwidgetselect(list->widget);
    const tListWidget* l = curlist();
    ASSERT_TRUE(l && l->RowHeight > 0);
    for (int row : now->toggled) {
      // The mark column is the list's first 16 pixels.
      pinputmove(x + l->X + 8, y + l->Y + (row - 1) * l->RowHeight + l->RowHeight / 2);
      pinputbutton(0, true);
      pinputbutton(0, false);
    }
    for (const char* b : now->buttons) {
      tControl* btn = GUIfindcontrol(("scrnsetsselect." + std::string(b)).c_str(), uint32_t(15 + std::strlen(b)));
      if (!btn) continue;
      pinputmove(x + btn->left + 20, y + btn->top + 10);
      pinputbutton(0, true);
      pinputbutton(0, false);
    }
  };
  ASSERT_EQ(run(), 0) << shown;
  EXPECT_EQ(closes, 2) << shown;
  size_t at = shown.find("ready\n");
  ASSERT_NE(at, std::string::npos) << shown;
  std::string after = shown.substr(at + 6);
  size_t first = after.find("member");
  EXPECT_EQ(first == std::string::npos ? std::string() : after.substr(first), c.members) << after;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectSetScreens,
    ::testing::Values(SelectCase{"OkKeepsTheMarksShown", {}, {"ok"}, "member 2\nmember 4\n"},
                      SelectCase{"OkStoresAMarkAdded", {1}, {"ok"}, "member 1\nmember 2\nmember 4\n"},
                      SelectCase{"OkStoresAMarkTakenAway", {2}, {"ok"}, "member 4\n"},
                      SelectCase{"CancelLeavesTheSelection", {1, 4}, {"cancel"}, "member 2\nmember 4\n"},
                      SelectCase{"OkWithNoneMarkedLeavesTheSelection", {2, 4}, {"ok"}, "member 2\nmember 4\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vendrika
