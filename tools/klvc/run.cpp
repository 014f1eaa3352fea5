/*
 * Runs a program file in a headless session and turns the console's cell buffer into text. klvcrun
 * makes the session through klvcsession, sends window output to the caller's stream and hands the
 * file to the command loop. With screens, a key wait prints klvcscreen's text through a hook, and
 * the last screen follows after the run. The current console, the key hook and the output hooks
 * are shared state, which klvcrun clears or puts back before it returns.
 */
#include "tools/klvc/run.h"

#include <fstream>
#include <vector>

#include "compiler/langdesc.h"
#include "interp/headless.h"
#include "interp/stmtinput.h"
#include "interp/workarea.h"
#include "interp/runjobs.h"
#include "runtime/outline.h"
#include "interp/lineedit.h"
#include "platform/utf8.h"
#include "textui/console.h"
#include "textui/menus.h"
#include "textui/textwin.h"
#include "tools/klvc/streamout.h"

namespace vendrika {

bool klvcsession(tHeadless& h) {
  return headlesscreate(h, unitwords(areaunits(0, langdesc.areas[0])), unitwords(areaunits(1, langdesc.areas[1])),
                        unitwords(areaunits(2, langdesc.areas[2])));
}

std::string klvcscreen() {
  if (!curconsole) return {};
  const tConsole& c = activeconsole();
  const tScreenBuf& b = c.screenbuf;
  int32_t hi = c.curtextwin.hiattr;
  std::vector<std::string> rows;
  std::string runs;
  for (int32_t r = 0; r < b.visrows; ++r) {
    std::string cells;
    for (int32_t x = 0; x < b.viscols; ++x) {
      // A cell holds the character in its low byte and the attribute in its high byte: 0x1F41 is
      // 'A' with attribute 0x1F. A zero character becomes a blank, so that it trims like one.
      uint16_t v = scrcell(b, x, r);
      cells += char(v & 255 ? v & 255 : ' ');
    }
    for (int32_t x = 0; x < b.viscols;) {
      if ((scrcell(b, x, r) >> 8) != hi) {
        ++x;
        continue;
      }
      // e stops one past the run: cells 5 to 9 give e = 10, printed as columns 5-9. The text is
      // cut before it is converted, while one byte is still one column.
      int32_t e = x;
      while (e < b.viscols && (scrcell(b, e, r) >> 8) == hi) ++e;
      runs += "highlighted row " + std::to_string(r) + ", columns " + std::to_string(x) + "-" + std::to_string(e - 1) +
              ": " + pcp437toutf8(cells.substr(size_t(x), size_t(e - x))) + "\n";
      x = e;
    }
    while (!cells.empty() && cells.back() == ' ') cells.pop_back();
    rows.push_back(pcp437toutf8(cells));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out = "--- screen\n";
  for (const std::string& r : rows) out += r + "\n";
  return out + runs + "---\n";
}

namespace {

std::FILE* screensink = nullptr;

void printscreen() {
  std::string s = klvcscreen();
  std::fwrite(s.data(), 1, s.size(), screensink);
}

}  // namespace

bool klvcrun(const std::string& path, std::FILE* out, std::string* error, const std::function<void()>& inspect,
             int32_t* reported, bool screens) {
  std::ifstream f(path);
  if (!f) {
    *error = "cannot read " + path;
    return false;
  }
  // Opened only to fail before a session is made; headlessrunfile is given the path.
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
  // A console for the screens: a buffer of cells, nothing drawn.
  tConsole console;
  if (screens) {
    if (!consoleinit(console)) {
      headlessfree(h);
      *error = "no memory for the console";
      return false;
    }
    console.ttyquiet = 1;
    curconsole = &console;
    screensink = out;
    keywaithook = printscreen;
  }
  // A program file: comment and blank lines, continuation lines and key
  // scripts are read as the command loop reads any statement file.
  if (!headlessrunfile(path)) *error = "cannot read " + path;
  if (screens) {
    std::fflush(out);
    printscreen();
    // Both pointers go before the console does: it is a local, and they would outlive it.
    keywaithook = nullptr;
    curconsole = nullptr;
    consolefree(console);
  }
  if (inspect) inspect();
  if (reported) *reported = inputstate().errorcount;
  std::fflush(out);
  output.end();
  headlessfree(h);
  // The error text doubles as the result, so the caller must pass it in empty.
  return error->empty();
}

}  // namespace vendrika
