#include "tools/klvc/run.h"

#include <fstream>
#include <vector>

#include "interp/headless.h"
#include "interp/runjobs.h"
#include "runtime/outline.h"

namespace vendrika {

namespace {

std::FILE* sink = nullptr;

}  // namespace

bool klvcrun(const std::string& path, std::FILE* out, std::string* error, const std::function<void()>& inspect) {
  std::ifstream f(path);
  if (!f) {
    *error = "cannot read " + path;
    return false;
  }
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  tHeadless h;
  if (!headlesscreate(h)) {
    *error = "no memory for the session";
    return false;
  }
  installfilehooks();
  // Both the window and the console lines go to the stream, once.
  sink = out;
  tOutHooks keep = outhooks;
  outhooks = tOutHooks{};
  outhooks.windowtext = [](const char* t, int32_t n) { std::fwrite(t, 1, size_t(n), sink); };
  outhooks.windownewline = []() { std::fputc('\n', sink); };
  outhooks.consoletext = [](const char*, int32_t) {};
  outhooks.consolenewline = []() {};
  outhooks.windowwidth = []() -> int32_t { return 132; };
  h.session->out.pagewidth = 132;
  for (const std::string& l : lines) {
    if (l.size() > 4000) {
      *error = "a line is too long";
      break;
    }
    headlesstype(l);
  }
  if (inspect) inspect();
  std::fflush(out);
  outhooks = keep;
  sink = nullptr;
  headlessfree(h);
  return error->empty();
}

}  // namespace vendrika
