// The engine groups of a user specification as a tree an outline walks.
#pragma once

#include <cstdint>

#include "search/uspc.h"

namespace vendrika {

// A tree cursor over a copy of the specification's engine groups (a folder
// for each group, an item for each of its engines), in a store of its own
// and known to the data-access family as a cursor, so that an outline can
// walk it after the specification is freed. Only the copy made last is
// kept: every call first closes the one before, whose cursor is then a bad
// handle. 0 when spec is no specification or the copy cannot be made.
uint32_t EngineGroupsCursor(UserSpec spec);

}  // namespace vendrika
