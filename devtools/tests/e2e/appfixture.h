// The application a person runs, in-process on a headless desktop of
// 1024 x 768 with a virtual clock, in a fresh run folder of its own (the
// current folder while the test runs). Tests add their own hooks in SetUp
// after AppRun::SetUp and undo them before AppRun::TearDown.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "gui/sessions.h"
#include "gui/startup.h"
#include "gui/tests/e2e/runfolder.h"
#include "interp/cmdstate.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/window.h"

namespace vendrika::e2e {

class AppRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunFolderBuilt()) GTEST_SKIP() << "the programs are not built";
    char tmpl[] = "/tmp/vappXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_TRUE(MakeRunFolder(dir / "run"));
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir / "run");
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    clockvirtual(946641600);
    desktopinit(1024, 768);
    dialogclear();
    startuphooks = tStartupHooks{};
    cmdloophooks = tCmdLoopHooks{};
  }
  void TearDown() override {
    if (dir.empty()) return;
    startupreset();
    startuphooks = tStartupHooks{};
    cmdloophooks = tCmdLoopHooks{};
    clockreal();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir, old;
};

}  // namespace vendrika::e2e
