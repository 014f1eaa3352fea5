// The keys the editor's commands need that PC keyboards lack.
#include <gtest/gtest.h>

#include "gui/wndproc.h"
#include "platform/queue.h"
#include "textui/console.h"

namespace vendrika {
namespace {

int32_t keydown(uint32_t vk, bool shift) {
  GUIwndprocreset();
  if (shift) KLVwndproc(0, msgKeyDown, vkShift, 0);
  wndwords.keycode = 0;
  KLVwndproc(0, msgKeyDown, vk, 1);
  return wndwords.keycode;
}

TEST(EditorKeys, ShiftF1ToF10GiveF11ToF20) {
  struct Case {
    uint32_t vk;
    bool shift;
    int32_t code, command;
  };
  // Without Shift F1 is the help key and gives no code.
  for (Case c : {Case{vkF1, true, 164, 41}, Case{vkF1 + 4, true, 168, 45}, Case{vkF10, true, 173, 50},
                 Case{vkF1 + 1, false, 155, 32}, Case{vkF1 + 10, true, 164, 41}}) {
    SCOPED_TRACE(c.vk);
    EXPECT_EQ(keydown(c.vk, c.shift), c.code);
    EXPECT_EQ(keyhightable[c.code - 128], c.command);
  }
  GUIwndprocreset();
}

}  // namespace
}  // namespace vendrika
