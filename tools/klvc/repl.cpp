#include "tools/klvc/repl.h"

#include "interp/headless.h"
#include "interp/runjobs.h"
#include "runtime/outline.h"

namespace vendrika {

namespace {

std::FILE* sink = nullptr;

}  // namespace

bool klvcrepl(std::FILE* in, std::FILE* out, const char* prompt, std::string* error) {
  tHeadless h;
  if (!headlesscreate(h)) {
    *error = "no memory for the session";
    return false;
  }
  installfilehooks();
  sink = out;
  tOutHooks keep = outhooks;
  outhooks = tOutHooks{};
  outhooks.windowtext = [](const char* t, int32_t n) { std::fwrite(t, 1, size_t(n), sink); };
  outhooks.windownewline = []() { std::fputc('\n', sink); };
  outhooks.consoletext = [](const char*, int32_t) {};
  outhooks.consolenewline = []() {};
  outhooks.windowwidth = []() -> int32_t { return 132; };
  h.session->out.pagewidth = 132;
  headlessrepl(in, out, prompt);
  if (prompt) std::fputc('\n', out);
  std::fflush(out);
  outhooks = keep;
  sink = nullptr;
  headlessfree(h);
  return true;
}

}  // namespace vendrika
