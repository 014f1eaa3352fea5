/*
 * Swaps the shared output hooks; the new ones capture nothing and find their stream in file-wide
 * variables, so two StreamOutputs must not overlap.
 */
#include "tools/klvc/streamout.h"

namespace vendrika {

namespace {

std::FILE* sink = nullptr;
int32_t sinkwidth = 0;

}  // namespace

StreamOutput::StreamOutput(std::FILE* out, int32_t width) : keep_(outhooks) {
  sink = out;
  sinkwidth = width;
  outhooks = tOutHooks{};
  outhooks.windowtext = [](const char* t, int32_t n) { std::fwrite(t, 1, size_t(n), sink); };
  outhooks.windownewline = [] { std::fputc('\n', sink); };
  outhooks.consoletext = [](const char*, int32_t) {};
  outhooks.consolenewline = [] {};
  if (width > 0) outhooks.windowwidth = []() -> int32_t { return sinkwidth; };
}

void StreamOutput::end() {
  // The destructor calls this again after an explicit end().
  if (!on_) return;
  on_ = false;
  outhooks = keep_;
  sink = nullptr;
}

}  // namespace vendrika
