// What the run-time library asks of the window system. The window system sets
// these hooks when it starts; until then (and in tests that leave them unset)
// the run time behaves as if there were no window: no boxes are shown, the
// session name is empty, window handles are 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vendrika {

struct tWinHooks {
  // True while a drawing (main) window exists: message boxes are shown only then.
  std::function<bool()> haswindow;
  // The current session's name ("" when none).
  std::function<std::string()> sessionname;
  // Handle of the main window while it is a window, else 0.
  std::function<uint32_t()> mainhwnd;
  // Handle of the active run-time window, else 0 (owner of file dialogs).
  std::function<uint32_t()> activehwnd;
  // Number of the front run-time window (0 none) and its (de)activation.
  std::function<int()> curwinidx;
  std::function<void(int window, int on)> winactivate;
  // Selector 1 number, 2 wParam, 3 lParam of the last user-range message.
  std::function<int32_t(int selector)> lastmsgparam;
  // Posts a message to a window; nonzero on success.
  std::function<int32_t(uint32_t hwnd, uint32_t msg, uint32_t wparam, uint32_t lparam)> postmessage;
  // The canvas's current drawing target, swapped while a printed page is open.
  std::function<uint32_t()> getdrawdc;
  std::function<void(uint32_t)> setdrawdc;
  // Dispatches waiting messages (the print abort procedure runs it).
  std::function<void()> pumpmessages;
};

tWinHooks& winhooks();

// A modal message box (icon 0 information, 1 exclamation, other stop) when a
// drawing window exists; nothing otherwise.
void rtmsgbox(const char* title, const char* text, int icon);

}  // namespace vendrika
