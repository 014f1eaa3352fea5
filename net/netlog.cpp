#include "net/netlog.h"

#include <cstdarg>
#include <cstdio>

namespace vendrika {
namespace {
netlogsink sink = nullptr;
}

void netsetlogsink(netlogsink s) { sink = s; }

void netlog(const char* category, const char* format, ...) {
  if (!sink) return;
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  sink(category, buf);
}

}  // namespace vendrika
