#include "tools/klvc/run.h"

#include <fstream>

#include "compiler/langdesc.h"
#include "interp/headless.h"
#include "interp/stmtinput.h"
#include "interp/workarea.h"
#include "interp/runjobs.h"
#include "runtime/outline.h"
#include "textui/menus.h"
#include "tools/klvc/streamout.h"

namespace vendrika {

bool klvcsession(tHeadless& h) {
  return headlesscreate(h, unitwords(areaunits(0, langdesc.areas[0])), unitwords(areaunits(1, langdesc.areas[1])),
                        unitwords(areaunits(2, langdesc.areas[2])));
}

bool klvcrun(const std::string& path, std::FILE* out, std::string* error, const std::function<void()>& inspect,
             int32_t* reported) {
  std::ifstream f(path);
  if (!f) {
    *error = "cannot read " + path;
    return false;
  }
  f.close();
  tHeadless h;
  if (!klvcsession(h)) {
    *error = "no memory for the session";
    return false;
  }
  installfilehooks();
  menusinstall();
  // Both the window and the console lines go to the stream, once.
  StreamOutput output(out, 132);
  h.session->out.pagewidth = 132;
  // An offline run lists its reports on the output stream: standard output.
  h.work.outstream = kOutStdout;
  // A program file: comment and blank lines, continuation lines and key
  // scripts are read as the command loop reads any statement file.
  if (!headlessrunfile(path)) *error = "cannot read " + path;
  if (inspect) inspect();
  if (reported) *reported = inp().errorcount;
  std::fflush(out);
  output.end();
  headlessfree(h);
  return error->empty();
}

}  // namespace vendrika
