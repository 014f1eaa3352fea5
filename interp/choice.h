// The choice statement: ASK 'prompt' with its branches.
#pragma once

#include <cstdint>

namespace vendrika {

constexpr int32_t kResumeChoice = 17;
// A reply of a selection branch that would itself wait for input.
constexpr int32_t kMsgChoiceWaits = 590;

// Runs the choice at the code position, and again (resume state 17) with
// the reply in the statement line. Leaves the code position before the
// taken branch's body, or on the word before the exit after Esc or help.
void runchoice();

// The reply in the statement line compiled as a selection of the set's
// members at the free end of the code area and run; the code fill goes
// back afterwards. False with msgno when it does not compile or run (590
// when it would wait for input: a session holds one waiting expression).
bool replyselects(int32_t set);

}  // namespace vendrika
