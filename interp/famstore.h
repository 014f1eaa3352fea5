// The data-store family (expression operation 187) and the data-access
// family (operation 196): store objects, stream objects and tree cursors
// for interpreted programs.
//
// Programs hold these objects as 32-bit handles. Every handle is checked
// before use: it must be one the families handed out (or that the run time
// registered) of the kind the operation needs, or carry that kind word. Page
// and item addresses handed out are remembered, and the word and text
// operations read and write only inside them or inside the data area.
//
// Closing a store (operation 24) closes the lists, tables, keyed files and
// cursors the families made of it and drops every handle and address that
// belongs to it; a later use of one is a bad address (message 512), and a
// close whose write-back failed is message 730. An address into a page ends
// when the page's frame is taken for another page, and only the last 64
// addresses handed out stay reachable.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

enum tHandleKind : int32_t {
  kHandleStore = 1,
  kHandleLevel,
  kHandleRecTable,
  kHandleList,
  kHandleKeyFile,
  kHandleCursor,
};

// Registers an object the run time hands to programs by other roads.
void famhandleadd(uint32_t addr, int32_t kind);
// Forgets a registered object before its owner frees it: a later use of the
// handle is a bad address, never a read of freed memory.
void famhandledrop(uint32_t addr);
// Makes [addr, addr + length) readable and writable by the word operations.
void famgrant(uint32_t addr, uint32_t length);

struct tTreeCursor;
// The tree cursor a handle names when the families made it (or it was
// registered as one), else null.
tTreeCursor* famcursor(uint32_t handle);

uint32_t engstore(int32_t op, uint32_t frame);
uint32_t engdata(int32_t op, uint32_t frame);

// Runs a command text in a scratch copy of the interpreter and gives its
// first output line (the window system installs it).
inline void (*famruncapture)(const char* text, int32_t length, std::string& line) = nullptr;

// Installs both dispatchers in the expression machine's family slots.
void installstorefamilies();

}  // namespace vendrika
