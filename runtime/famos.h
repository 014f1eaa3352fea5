// Intrinsic families of the operating-system services: 188 (dialogs,
// clipboard, printing, registry, trace, memory, help, file copy and move),
// 190 (directories, file search, removal, clock), 201 (an empty placeholder)
// and 203 (processes, the main window, window messages).
//
// Each takes an operation number and the argument frame and returns the
// position behind the items it used; an operation number beyond the family's
// last returns the frame unchanged. Result variables are addresses checked
// against the allowed region (famframe.h); a zero address means none.
#pragma once

#include <cstdint>

namespace vendrika {

// Room assumed for a path or name variable named only by its address.
constexpr int32_t FAMPATHROOM = 260;

uint32_t engos(int32_t op, uint32_t frame);
uint32_t engfile(int32_t op, uint32_t frame);
uint32_t engprocstub(int32_t op, uint32_t frame);
uint32_t engproc(int32_t op, uint32_t frame);

}  // namespace vendrika
