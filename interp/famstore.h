// The data-store family (expression operation 187) and the data-access
// family (operation 196): store objects, stream objects and tree cursors
// for interpreted programs.
//
// Programs hold these objects as 32-bit handles. Every handle is checked
// before use: it must be one the families handed out (or that the run time
// registered) of the kind the operation needs, or carry that kind word. Page
// and item addresses handed out are remembered, and the word and text
// operations read and write only inside them or inside the data area.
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
// Makes [addr, addr + length) readable and writable by the word operations.
void famgrant(uint32_t addr, uint32_t length);

uint32_t engstore(int32_t op, uint32_t frame);
uint32_t engdata(int32_t op, uint32_t frame);

// Runs a command text in a scratch copy of the interpreter and gives its
// first output line (the window system installs it).
inline void (*famruncapture)(const char* text, int32_t length, std::string& line) = nullptr;

// Installs both dispatchers in the expression machine's family slots.
void installstorefamilies();

}  // namespace vendrika
