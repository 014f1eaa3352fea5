// Clipboard text. In-process by default; a desktop back end (the on-screen
// window layer) can take over so the text is shared with other programs.
#pragma once

#include <functional>
#include <string>

namespace vendrika {

struct clipboardbackend {
  std::function<bool(std::string&)> get;       // false: no text
  std::function<bool(const std::string&)> set;  // false: could not set
};

// Installs a back end (null members: back to the in-process clipboard).
void clipboardsetbackend(const clipboardbackend& b);
// True with the text when the clipboard holds text.
bool clipboardgettext(std::string& out);
// Replaces the clipboard's content by the text; false when it cannot.
bool clipboardsettext(const std::string& text);
// Empties the clipboard.
void clipboardclear();

}  // namespace vendrika
