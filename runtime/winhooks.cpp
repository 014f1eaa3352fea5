/*
 * Keeps the one table of window hooks, made on first use, and shows the run time's message boxes
 * through it.
 */
#include "runtime/winhooks.h"

#include "platform/dialogs.h"

namespace vendrika {

tWinHooks& winhooks() {
  static tWinHooks hooks;
  return hooks;
}

void rtmsgbox(const char* title, const char* text, int icon) {
  auto& h = winhooks();
  // An unset hook counts as no window; calling it would throw.
  if (!h.haswindow || !h.haswindow()) return;
  int i = icon == 0 ? MSGICON_INFO : (icon == 1 ? MSGICON_EXCLAMATION : MSGICON_STOP);
  dlgmessagebox(title ? title : "", text ? text : "", i);
}

}  // namespace vendrika
