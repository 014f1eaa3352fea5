// One clock for timers, time of day and today's date. The program runs on the
// real clock; tests switch to a virtual clock that only moves when advanced.
#pragma once

#include <cstdint>
#include <ctime>

namespace vendrika {

// Milliseconds on a monotonic scale (timers, double clicks, time-outs).
uint64_t clockms();
// Local wall-clock time, seconds since the epoch.
int64_t clocknow();
// clocknow() broken down in local time (tm_year is years since 1900, as in <ctime>).
std::tm clocklocal();

// Virtual clock for tests: from now on clockms() and clocknow() come from it.
// wallclock: seconds since the epoch; local time is then taken as UTC.
void clockvirtual(int64_t wallclock, uint64_t ms = 0);
// Moves the virtual clock forward (both scales).
void clockadvance(uint64_t ms);
// Back to the real clock.
void clockreal();
bool clockisvirtual();

}  // namespace vendrika
