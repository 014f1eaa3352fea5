// Clipboard text. In-process by default; the on-screen back end installs the
// desktop's clipboard while it runs, so the text is shared with other
// programs, and takes it away again when it stops.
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
// After a read that gave no text: true when the clipboard held text that
// the code page cannot hold (a back end marks it), so a paste can refuse it
// audibly rather than find nothing.
bool clipboardunheld();
void clipboardsetunheld();
// Empties the clipboard.
void clipboardclear();

// The desktop's clipboard holds UTF-8; the system's text is Windows-1252.
// A character that code page lacks (or a byte that is not UTF-8) becomes '?'.
std::string clipboardtoutf8(const std::string& text);
std::string clipboardfromutf8(const std::string& utf8);

}  // namespace vendrika
