#include <csignal>
#include <cstdio>

#include "devtools/cgen.h"
#include "devtools/edt.h"
#include "devtools/progwriter.h"
#include "gui/startup.h"
#include "platform/backend.h"
#include "platform/dialogs.h"
#include "platform/queue.h"
#include "runtime/arena.h"
#include "runtime/outline.h"

int main(int, char**) {
  using namespace vendrika;
  arenainit();
  installwriterhooks();
  installobjhooks();
  pbackendstart();
  // A termination signal ends the program as closing its main window does
  // (installed after the back end, whose own handlers it replaces).
  std::signal(SIGTERM, [](int) { pinterrupt(); });
  std::signal(SIGINT, [](int) { pinterrupt(); });
  edtinstall();
  if (!pbackendonscreen()) {
    // Without a screen the program's output lines go to the standard output.
    outhooks.windowtext = [](const char* t, int32_t n) { std::fwrite(t, 1, size_t(n), stdout); };
    outhooks.windownewline = [] {
      std::fputc('\n', stdout);
      std::fflush(stdout);
    };
    outhooks.windowwidth = []() -> int32_t { return 132; };
  }
  int32_t rc = WinMain(1, 0, "", 1);
  // Without a screen nobody saw the message boxes: they go to the error
  // output as "[title] text".
  if (!pbackendonscreen()) {
    for (const dialogrecord& r : dialoglog())
      if (r.kind == DLG_MESSAGE) std::fprintf(stderr, "[%s] %s\n", r.title.c_str(), r.text.c_str());
  }
  pbackendstop();
  return rc;
}
