// A headless session over a 320 x 200 console drawn with the pinned fonts,
// for tests that compare what the console shows with a golden picture.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "compiler/langdesc.h"
#include "gui/canvas.h"
#include "interp/headless.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "platform/window.h"
#include "textui/console.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika::testing {

struct ConsoleSession : ::testing::Test {
  tConsole c;
  tHeadless h;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    pfontdirs("/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
    desktopinit(320, 200);
    GUIcanvasreset();
    GUImaincreate(0, 0, 320, 200);
    GUImainshow();
    ASSERT_TRUE(consoleinit(c));
    curconsole = &c;
    c.canvaswin = 0;
    consolesize(c, 320, 200);
    textwininstall();
    ASSERT_TRUE(headlesscreate(h));
  }
  void TearDown() override {
    headlessfree(h);
    consolefree(c);
    curconsole = nullptr;
    langfree();
    pfontdirs("/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/liberation:/usr/share/fonts/truetype/dejavu");
  }
};

}  // namespace vendrika::testing
