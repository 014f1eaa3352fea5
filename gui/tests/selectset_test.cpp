// The set-selection screens: both opened, the set kept with the first;
// either missing is reported, the first staying open without the second;
// the selection object goes with its screen.
#include <gtest/gtest.h>

#include "fixture.h"
#include "gui/selectset.h"
#include "gui/windows.h"
#include "interp/workarea.h"

namespace vendrika {
namespace {

using namespace fixture;

class SelectSet : public Screens {
 protected:
  uint32_t add(const char* name) {
    Window w;
    return mod->resource(kHeadScreens, name, screen(w, {}));
  }
};

// The window whose selection object holds the set, or null.
tScreen* openfor(int32_t set) {
  for (int32_t n = 0; n < 64; ++n)
    if (GUIwinobj(n) && selectsetof(GUIwinobj(n)) == set) return GUIwinobj(n);
  return nullptr;
}

TEST_F(SelectSet, BothScreensOpenAndTheFirstKeepsTheSet) {
  add("scrnselectset");
  add("scrnsetsselect");
  setmsg(0);
  uint32_t second = selectsetscreen(25);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(msg(), 0);
  tScreen* first = openfor(25);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(ca(first), second);
  EXPECT_EQ(selectsetof(scr(second)), 0);
  // Closing the first screen frees the object with its tree.
  size_t before = arenainuse();
  GUIdestroytree(first, false, true);
  EXPECT_EQ(openfor(25), nullptr);
  EXPECT_LT(arenainuse(), before);
}

TEST_F(SelectSet, WithoutTheFirstScreenNothingOpens) {
  for (bool second : {false, true}) {
    if (second) add("scrnsetsselect");
    setmsg(0);
    EXPECT_EQ(selectsetscreen(7), 0u);
    EXPECT_EQ(msg(), 587);
    EXPECT_EQ(openfor(7), nullptr);
  }
  setmsg(0);
}

TEST_F(SelectSet, WithoutTheSecondTheFirstStaysOpen) {
  add("scrnselectset");
  setmsg(0);
  EXPECT_EQ(selectsetscreen(7), 0u);
  EXPECT_EQ(msg(), 587);
  EXPECT_NE(openfor(7), nullptr);
  setmsg(0);
}

// The lines and their marks belong to the first screen's object: another
// screen, or none, is 494 for both, and the second screen holds no set.
TEST_F(SelectSet, LinesAndMarksNeedTheSelectionScreen) {
  add("scrnselectset");
  add("scrnsetsselect");
  uint32_t second = selectsetscreen(7);
  ASSERT_NE(second, 0u);
  for (const tControl* screen : {static_cast<const tControl*>(scr(second)), static_cast<const tControl*>(nullptr)}) {
    setmsg(0);
    selectsetlines(screen, 0, 0);
    EXPECT_EQ(msg(), 494);
    setmsg(0);
    selectsetstore(screen);
    EXPECT_EQ(msg(), 494);
  }
  // The first screen's object has no lines until they are made.
  setmsg(0);
  selectsetstore(openfor(7));
  EXPECT_EQ(msg(), 494);
  setmsg(0);
}

}  // namespace
}  // namespace vendrika
