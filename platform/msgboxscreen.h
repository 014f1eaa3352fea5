// Message boxes drawn on the desktop: a window of their own above every
// other, with an icon, the text word-wrapped and an OK button, run in a modal
// loop of their own. The on-screen back end installs this for the dialogs;
// the open and save dialogs are not drawn yet and answer Cancel there.
#pragma once

#include <string>

namespace vendrika {

// Shows the box and returns when it is closed (OK, Enter, Space or Esc; also
// when no input can arrive any more, as on a headless desktop).
void screenmsgbox(const std::string& title, const std::string& text, int icon);
// Makes the dialogs draw their message boxes on screen (false: recorded only).
void screendialogs(bool on);

}  // namespace vendrika
