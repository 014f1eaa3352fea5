// Starts the built program in-process, headless, in a temporary copy of the
// run folder, and looks at the resources of the loaded main segment while
// its entry procedure is typed: the look, and the names the run time finds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "compiler/modarea.h"
#include "gui/resources.h"
#include "gui/startup.h"
#include "gui/tests/fakeloop.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/window.h"

namespace fs = std::filesystem;

namespace vendrika {
namespace {

uint32_t lookatentry = 0, windowsnt = 0;
std::map<std::string, bool> found;

struct Named {
  int32_t head;
  const char* name;
};
const Named kRequired[] = {
    {kHeadScreens, "scrnkalvirocmd"}, {kHeadScreens, "main"},      {kHeadPrefs, "windowsnt"},
    {kHeadPrefs, "windows95"},        {kHeadTypes, "color"},       {kHeadTypes, "fontweight"},
    {kHeadDatasets, "label"},         {kHeadDatasets, "pushbutton"}, {kHeadDatasets, "radiobutton"},
    {kHeadDatasets, "frame"},
};

void inspect(int32_t event) {
  fake::run(event);
  if (event != kEventEnter || lookatentry) return;
  lookatentry = startup.looktable;
  windowsnt = resaddr(kHeadPrefs, resfindname(kHeadPrefs, "windowsnt"));
  for (const Named& n : kRequired) found[n.name] = resfindname(n.head, n.name) != 0;
}

TEST(ProgramResources, TheLookIsWindowsntAndTheRequiredNamesAreFound) {
  fs::path src = fs::path(VENDRIKA_BINARY_DIR) / "runfolder";
  if (!fs::exists(src / "Vendrika.kzb")) GTEST_SKIP() << "the run folder is not built";
  char tmpl[] = "/tmp/vresXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path dir = tmpl, old = fs::current_path();
  fs::copy(src, dir / "run", fs::copy_options::recursive);
  fs::current_path(dir / "run");
  const char* p = std::getenv("PATH");
  std::string oldpath = p ? p : "";
  setenv("PATH", "", 1);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  clockvirtual(946641600);
  desktopinit(800, 600);
  dialogclear();
  fake::install();
  cmdloophooks.run = inspect;
  startuphooks = tStartupHooks{};
  lookatentry = windowsnt = 0;
  found.clear();

  EXPECT_EQ(WinMain(1, 0, "", 1), 0);
  // The entry procedure was typed, with everything loaded.
  EXPECT_EQ(fake::log, std::vector<std::string>{"0:VENDRI"});
  EXPECT_NE(windowsnt, 0u);
  EXPECT_EQ(lookatentry, windowsnt);
  for (const Named& n : kRequired) EXPECT_TRUE(found[n.name]) << n.name;

  startupreset();
  startuphooks = tStartupHooks{};
  cmdloophooks = tCmdLoopHooks{};
  clockreal();
  setenv("PATH", oldpath.c_str(), 1);
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vendrika
