/*
 * Answers time queries from the system clocks or from a settable pair of values, picked by one
 * flag at each call.
 */
#include "platform/clock.h"

#include <chrono>

namespace vendrika {
namespace {
struct VirtualClock {
  bool on = false;
  int64_t wall = 0;    // seconds since the epoch at ms == 0
  uint64_t ms = 0;
};
VirtualClock vclock;
}  // namespace

uint64_t clockms() {
  if (vclock.on) return vclock.ms;
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t clocknow() {
  if (vclock.on) return vclock.wall + int64_t(vclock.ms / 1000);
  return int64_t(std::time(nullptr));
}

std::tm clocklocal() {
  std::time_t t = std::time_t(clocknow());
  std::tm out{};
  if (vclock.on)
    gmtime_r(&t, &out);
  else
    localtime_r(&t, &out);
  return out;
}

void clockvirtual(int64_t wallclock, uint64_t ms) {
  vclock.on = true;
  // Stored as the time at ms 0: clockvirtual(1000, 2500) keeps 998, and clocknow() adds 2 to give
  // 1000 again.
  vclock.wall = wallclock - int64_t(ms / 1000);
  vclock.ms = ms;
}

// Without effect on the real clock.
void clockadvance(uint64_t ms) { vclock.ms += ms; }
void clockreal() { vclock.on = false; }
bool clockisvirtual() { return vclock.on; }

}  // namespace vendrika
