// Stand-in for the API library: status and result words are kept and
// handed back. Built without SaveResult (VDAPI_THREE) it exports three of
// the four entry points.
#include <cstdint>

namespace {
uint32_t status = 0, result = 0;
}

extern "C" {
__attribute__((visibility("default"))) uint32_t GetStatus(uint32_t a, uint32_t b) { return status + a * b; }
__attribute__((visibility("default"))) uint32_t GetResult(uint32_t a, uint32_t b) { return result + a + b; }
__attribute__((visibility("default"))) uint32_t SaveStatus(uint32_t a) {
  status = a;
  return 1;
}
#ifndef VDAPI_THREE
__attribute__((visibility("default"))) uint32_t SaveResult(uint32_t a) {
  result = a;
  return 2;
}
#endif
}
