/*
 * Loads a segment file's main segment through unit 1 of a headless session and hands the program
 * to the program writer. The unit is closed before the writing starts, and a session once created
 * is freed on success and failure alike.
 */
#include "tools/klvc/writeprog.h"

#include "compiler/langdesc.h"
#include "devtools/progwriter.h"
#include "interp/headless.h"
#include "interp/runjobs.h"
#include "interp/segment.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"

namespace vendrika {

bool klvcwriteprogram(const std::string& kzb, const std::string& out, std::string* error) {
  tHeadless h;
  if (!headlesscreate(h)) {
    *error = "no memory for the session";
    return false;
  }
  installfilehooks();
  bool ok = true;
  // Cleared first, so that a message found after dbopenunit belongs to this open; pakop is then
  // not run.
  setmsg(0);
  dbopenunit(kzb.c_str(), 1, 0);
  h.session->entryproc = 0;
  if (msg() || pakop(-1) != 0) {
    const int32_t n = msg();
    *error = kzb + ": the main segment cannot be loaded (message " + std::to_string(n) + ": " + msgtext(n) + ")";
    ok = false;
  }
  unitclose(1);
  if (ok) {
    std::string why;
    if (int32_t n = writeprogram(out.data(), int32_t(out.size()), 2, &why)) {
      *error = why + " (message " + std::to_string(n) + ")";
      ok = false;
    }
  }
  headlessfree(h);
  return ok;
}

}  // namespace vendrika
