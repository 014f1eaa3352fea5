// The window procedure of every window: turns messages into the eleven input
// events of the run time and keeps the last key, the modifier words, the
// pointer and the last user-range message for the handlers to read.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  evMove = 0, evLeftUp = 1, evLeftDown = 2, evLeftDouble = 3, evMiddleUp = 4, evMiddleDown = 5,
  evRightUp = 6, evRightDown = 7, evRightDouble = 8, evTimer = 9, evKey = 10,
};

struct tUserMsg {
  uint32_t msg = 0;
  uint32_t wparam = 0;
  int32_t lparam = 0;
};

// The procedure's global words (modifier words: 2 held, 1 released).
struct tWndWords {
  int32_t keycode = 0;  // tKeyCode: the last key
  int32_t keyrepeat = 0;
  int32_t shift = 1, ctrl = 1, space = 1, alt = 1;
  int32_t pointerx = 0, pointery = 0, pointerwin = 0;
  tUserMsg usermsg;
};
extern tWndWords wndwords;

// What the procedure calls out to; the window layer above fills these in.
struct tWndCallouts {
  void (*inputevent)(int32_t window, int32_t event) = nullptr;
  void (*helpkey)(int32_t window) = nullptr;
  void (*menukey)() = nullptr;
  void (*usermsg)(int32_t window) = nullptr;
  void (*paintwin)(int32_t window) = nullptr;
  void (*closereq)(int32_t window) = nullptr;
  void (*appactivate)(int32_t window, int32_t active) = nullptr;
};
extern tWndCallouts wndcallouts;

// Key-down map, indexed by virtual key (below 136): 0 ignored, 1 help, v: key v + 153.
extern const uint8_t keydownmap[136];

intptr_t KLVwndproc(int hwnd, uint32_t msg, uint32_t wparam, int32_t lparam);
void GUIwndprocreset();

}  // namespace vendrika
