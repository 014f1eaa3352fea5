/*
 * Decides once whether to trace and where: the first query or line reads the environment, unless
 * traceenable has settled it before.
 */
#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>

namespace vendrika {

namespace {
bool decided = false;
bool on = false;
std::string target;

void decide() {
  if (decided) return;
  decided = true;
  const char* e = std::getenv("VENDRIKA_TRACE");
  if (e) {
    on = true;
    target = e;
  }
}
}  // namespace

void traceenable(bool enable, const std::string& file) {
  decided = true;
  on = enable;
  target = file;
}

bool traceison() {
  decide();
  return on;
}

void traceline(const std::string& text) {
  decide();
  if (!on) return;
  if (target.empty() || target == "-") {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  // Opening and closing around each line means that lines already written are kept if the program
  // dies.
  FILE* f = std::fopen(target.c_str(), "a");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

}  // namespace vendrika
