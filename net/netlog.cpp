/*
 * Formats a message on the stack and passes it to one replaceable sink, at first the run log; a
 * null sink turns logging off.
 */
#include "net/netlog.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/errsys.h"

namespace vendrika {
namespace {
void torunlog(const char* category, const char* text) { logpost("Network", text, -1, 15, 2, category); }
netlogsink sink = torunlog;
}  // namespace

void netsetlogsink(netlogsink s) { sink = s; }

void netlog(const char* category, const char* format, ...) {
  if (!sink) return;
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  // Longer text is cut to 2047 characters.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  sink(category, buf);
}

}  // namespace vendrika
