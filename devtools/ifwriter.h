// The interface writer: an interface's operations, its statement
// definitions (phrases, pattern, where:, emissions: and errors:) and its two
// shapes written back as the lines of its DEFINE INTERFACE block, and the
// program-text form of a statement that calls one of its operations.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

// The lines inside the DEFINE INTERFACE block of the interface named by its
// name handle (class 38), without the opening and END lines; 0, or the
// message number (why says more).
int32_t writeshape(uint32_t handle, std::string* why = nullptr);

// The template that writes a call of operation member of the interface
// body (len bytes, its texts in module level modlevel) back as program text:
// the operation's program-text emission when it has one, else the statement
// definition that emits exactly its operands and the call, its words and
// %1_ ... %9_ for the operands in the order they are pushed. False when the
// call has no such form.
bool ifcallform(const uint8_t* body, int32_t len, int32_t modlevel, int32_t member, std::string* text, int32_t* count);

}  // namespace vendrika
