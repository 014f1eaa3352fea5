// The headless session's window lines go to a stream while klvc runs a
// program; console lines are dropped. The hooks before are put back by
// end(), or at the latest when the object goes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/outline.h"

namespace vendrika {

class StreamOutput {
 public:
  // width 0 keeps the window's own line width.
  StreamOutput(std::FILE* out, int32_t width);
  ~StreamOutput() { end(); }
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;
  void end();

 private:
  tOutHooks keep_;
  bool on_ = true;
};

}  // namespace vendrika
