// The dataset writer: a dataset or interface instance written back as its
// DEFINE block (without the final END line, which the caller writes), with
// its data source, its PROPERTIES block and its member variables,
// procedures and methods, through the listing line.
#pragma once

#include <cstdint>
#include <string>

#include "devtools/cgen.h"

namespace vendrika {

// The dataset named by its name handle (class 14); 0, or the message number
// (why says more).
int32_t writedataset(uint32_t handle, std::string* why = nullptr);
// The PROPERTIES block at level from its code-area bytes (room of them);
// modlevel is the module level whose name table holds its texts.
int32_t writeproperties(const uint8_t* block, int32_t room, int32_t modlevel, int32_t level);
// One property value of a kind; the bytes it read.
int32_t writepropvalue(int32_t kind, int32_t extra, const uint8_t* value, int32_t level);

}  // namespace vendrika
