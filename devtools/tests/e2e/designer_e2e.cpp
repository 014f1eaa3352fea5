// The application a person runs, in-process on a headless desktop: in a
// command window opened from main's button, "compute designer" opens the
// program's design screen with its grid and the project manager inside it,
// and "compute writedataset(4, REFERENCE)" writes a dataset as C files.
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/modarea.h"
#include "devtools/datasetrec.h"
#include "devtools/cgen.h"
#include "devtools/designer.h"
#include "devtools/progwriter.h"
#include "devtools/tests/e2e/appfixture.h"
#include "gui/actions.h"
#include "gui/windows.h"
#include "interp/evalexpr.h"
#include "platform/queue.h"
#include "runtime/outline.h"
#include "textui/console.h"
#include "tools/toolrun.h"

namespace vendrika {
namespace {

std::string shown;
bool typed = false, seen = false;
std::vector<std::string> captions;  // of the screens open once the designer was asked for
uint32_t gridpixel = 0, crossing = 0;
int32_t managerparent = -2, designwindow = -1;

void key(uint32_t vk, uint32_t ch = 0) {
  pinputkey(vk, true, ch);
  pinputkey(vk, false, ch);
}

void type(const std::string& text) {
  for (char c : text) pinputchar(uint8_t(c));
  key(vkReturn, '\r');
}

std::string caption(const tScreen* w) {
  const uint8_t* c = w && w->Caption ? rtptr<uint8_t>(w->Caption) : nullptr;
  return c ? std::string(reinterpret_cast<const char*>(c + 1), c[0]) : std::string();
}

// The reference of a dataset of the loaded program: level * 16384 + its
// directory entry; 0 when none has the name.
int32_t datasetref(const char* name) {
  for (int32_t l = 0; curmodules && l < kModuleLevels; ++l) {
    int32_t ref = 0;
    if (modulestate().level[l].loaded())
      eachname(modulestate().level[l], kHeadDatasets, [&](const tNameRecord& r) {
        if (r.folded == name) ref = l * 16384 + r.entry;
        return ref == 0;
      });
    if (ref) return ref;
  }
  return 0;
}

void capture(const char* t, int32_t n) {
  shown.append(t, size_t(n));
  if (!typed && shown.find("results.htm") != std::string::npos) {
    typed = true;
    // main stands at 20, 20: its "Command window" button.
    pinputmove(229, 176);
    pinputbutton(0, true);
    pinputbutton(0, false);
    type("compute designer");
    // The dataset "label" written as C, by its reference as klvc
    // --resources shows it (level 0: its directory entry).
    type("compute writedataset(4, " + std::to_string(datasetref("label")) + ")");
    // Its echo does not hold the text it writes.
    type("write ('designer', ' asked')");
  }
  if (seen || shown.find("designer asked") == std::string::npos) return;
  seen = true;
  for (int32_t w = 0; w < 100; ++w)
    if (tScreen* s = GUIwinobj(w)) captions.push_back(caption(s));
  if (tDesignCanvas* c = designcanvas()) {
    const tScreen* d = scr(c->DesignScreen);
    designwindow = d->window;
    const tWindowEntry& e = wl.entry[d->window];
    const int32_t sx = GUIlookbyte(0);
    // A grid line a step into the design area, and its first crossing.
    const int32_t x = e.x + d->ClientRect[0] + sx, y = e.y + d->ClientRect[3] - 2;
    gridpixel = desktoppixels()[y * desktopwidth() + x] & 0xFFFFFF;
    const int32_t cy = e.y + d->ClientRect[1] + GUIlookbyte(1);
    crossing = desktoppixels()[cy * desktopwidth() + x] & 0xFFFFFF;
  }
  for (int32_t w = 0; w < 100; ++w)
    if (tScreen* s = GUIwinobj(w); s && caption(s) == "Project manager") managerparent = s->ParentWin;
  for (int win : pwzorder()) ppost(win, msgClose);
}

class DesignerE2E : public e2e::AppRun {
 protected:
  void SetUp() override {
    AppRun::SetUp();
    if (dir.empty() || HasFatalFailure()) return;
    shown.clear();
    captions.clear();
    typed = seen = false;
    installwriterhooks();  // as the program's main does
    installobjhooks();
    outhooks.windowtext = capture;
    outhooks.windownewline = [] { shown += "\n"; };
  }
  void TearDown() override {
    if (!dir.empty()) {
      outhooks = tOutHooks{};
      exprhooks = tExprHooks{};
    }
    AppRun::TearDown();
  }
};

TEST_F(DesignerE2E, ComputeDesignerTypedInTheCommandWindowOpensIt) {
  EXPECT_EQ(WinMain(1, 0, "", 1), 0);
  ASSERT_TRUE(seen) << shown;
  std::string all;
  for (const std::string& c : captions) all += c + "|";
  EXPECT_NE(all.find("Screen designer|"), std::string::npos) << all;
  EXPECT_NE(all.find("Project manager|"), std::string::npos) << all;
  EXPECT_EQ(managerparent, designwindow);
  EXPECT_EQ(gridpixel, 0x808080u);
  EXPECT_EQ(crossing, 0xC0C0C0u);
  // No message: the statements ran without a fault.
  EXPECT_EQ(shown.find("is not in the loaded program"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Object writer"), std::string::npos) << shown;
  // The dataset's files, written into the run folder, pass the C compiler
  // against the framework headers.
  const std::string run = (dir / "run").string();
  ASSERT_TRUE(std::filesystem::exists(run + "/label.h")) << shown;
  ASSERT_TRUE(std::filesystem::exists(run + "/label.c")) << shown;
  if (!std::filesystem::exists("/usr/bin/gcc")) GTEST_SKIP() << "no C compiler";
  for (bool proto : {false, true}) {
    std::vector<std::string> args{"/usr/bin/gcc", "-fsyntax-only", "-std=c17",
                                  "-I" VENDRIKA_SOURCE_DIR "/devtools/cframe", "-I" + run, run + "/label.c"};
    if (proto) args.push_back("-DFPROTOTYPE");
    EXPECT_EQ(testing::runtool(args), 0) << (proto ? "with" : "without") << " FPROTOTYPE";
  }
}

}  // namespace
}  // namespace vendrika
