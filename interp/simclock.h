// The simulation clock: TIME sets it, RATE and LEVEL set variables from
// tables over a time set at the clock's current time.
//
// The clock is four single-precision words of the dictionary head: 1 the
// step, 2 the current time, 3 the start, 4 the end (the built-in names dt,
// time, tstart and tend); words 5 and 6 keep the TIME statement's last two
// words. A procedure whose header word 2 is positive is a simulation
// procedure: its BREAK interpolates the RATE statement at that code index
// again and goes on behind it. The first RATE a procedure runs names itself
// there.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kMsgClockStep = 422,
  kMsgTimesOrder = 423,
  kMsgSeriesPair = 424,
};

// Job 48: step, start and end from the statement's three operands.
void settime();
// Mode 0 RATE, 1 LEVEL, 2 the BREAK of a simulation procedure. False when
// LEVEL has left the procedure at the end time.
bool seriesstep(int32_t mode);

// One row of e values at time t, linear between the rows of the m times
// around it (extrapolated along the first or last segment). 0, or 423
// when the times do not increase.
int32_t seriesinterp(const float* table, const float* times, float* target, double t, int32_t e, int32_t m);
// Copies every row whose time lies within step / 2 of t, in order.
void seriesstepval(const float* table, const float* times, float* target, double t, double step, int32_t e,
                   int32_t m);

}  // namespace vendrika
