// The screen writer: a compiled screen written back as the lines of its
// DEFINE SCREEN block, read from the records as the screen compiler stores
// them (an override list in front of the window record and of every
// control, each control named and typed by the control type whose default
// bytes it was built from).
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

// The body of the screen named by its name handle (class 2) at level 1, its
// controls as DEFINE blocks at level 1 and their lines at level 2; the
// caller writes the DEFINE SCREEN and END lines. 0, or the message number
// that stopped the write (why says more).
int32_t writescreen(uint32_t handle, std::string* why = nullptr);

// The entries of the pull-down named by its name handle (class 20): items
// and cascades at level 1 and deeper, each item's WHEN lines and flags.
int32_t writepulldown(uint32_t handle, std::string* why = nullptr);

// The clauses of the WHEN list at that offset of the level's action area,
// each a line "WHEN event action" (word in place of "WHEN ") at the
// listing level.
int32_t writewhen(int32_t modlevel, int32_t list, int32_t level, const char* word = "WHEN ");

}  // namespace vendrika
