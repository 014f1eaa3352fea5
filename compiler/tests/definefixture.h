// A headless session for DEFINE blocks: what the compilers reported and
// the bodies they registered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/modarea.h"
#include "interp/tests/headlessfixture.h"

namespace vendrika {

struct DefineFixture : HeadlessFixture {
  bool reported(int32_t n) { return shown.find(msgtext(n)) != std::string::npos; }
  int32_t reports() {
    int32_t n = 0;
    for (size_t at = shown.find("Message"); at != std::string::npos; at = shown.find("Message", at + 1)) ++n;
    return n;
  }
  // The body of a named resource of a class, empty when there is none.
  std::vector<uint8_t> body(int32_t head, const char* name) {
    uint32_t handle = findresource(head, name);
    int32_t len = 0;
    uint8_t* b = handle ? resourcebody(handle, head, &len) : nullptr;
    return b ? std::vector<uint8_t>(b, b + len) : std::vector<uint8_t>{};
  }
};

}  // namespace vendrika
