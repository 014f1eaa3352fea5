// Text-mode menus (dictionary class 9) and their text windows (class 10)
// written back as the MENU DEFINE and MENU WINDOWS lines that make them.
#pragma once

#include <cstdint>

namespace vendrika {

// One window line of a MENU WINDOWS block; false when the entry has no
// written form.
bool writemenuwindow(int32_t e);
// A whole MENU DEFINE: its line, its texts with their field markers, its
// items and submenus, and the closing line; false when it has no written
// form (lst may hold part of it).
bool writemenudefine(int32_t e);

}  // namespace vendrika
