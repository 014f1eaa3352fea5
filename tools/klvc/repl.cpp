/*
 * Runs one typed session over two streams: the session is made before the output object and page
 * width are set up, and output is flushed and ended before the session is freed.
 */
#include "tools/klvc/repl.h"

#include "interp/headless.h"
#include "interp/runjobs.h"
#include "runtime/outline.h"
#include "tools/klvc/run.h"
#include "tools/klvc/streamout.h"

namespace vendrika {

bool klvcrepl(std::FILE* in, std::FILE* out, const char* prompt, std::string* error) {
  tHeadless h;
  if (!klvcsession(h)) {
    *error = "no memory for the session";
    return false;
  }
  installfilehooks();
  StreamOutput output(out, 132);
  h.session->out.pagewidth = 132;
  headlessrepl(in, out, prompt);
  if (prompt) std::fputc('\n', out);
  std::fflush(out);
  output.end();
  headlessfree(h);
  return true;
}

}  // namespace vendrika
