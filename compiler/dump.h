// Readable listings of compiled code: job words and expression byte code
// disassembled through the operations table, for people checking what a
// line compiled to.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

// The name and length (0 = variable) of an operation; "op<n>" beyond the table.
std::string opname(int32_t op);
int32_t oplength(int32_t op);
std::string jobname(int32_t job);

// One line per operation of the byte code from bytes[at] up to and with the
// ending 120 (or n); *used receives the bytes read.
std::string disassemble(const uint8_t* bytes, int32_t n, int32_t at, int32_t* used);
// The statements in code-area words [from, to).
std::string dumpcode(int32_t from, int32_t to);

}  // namespace vendrika
