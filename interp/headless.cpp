#include "interp/headless.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "interp/cmdloop.h"
#include "interp/lineedit.h"
#include "interp/runprog.h"
#include "interp/stmtinput.h"
#include "interp/writetext.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace vendrika {

void headlesscurrent(tHeadless& h) {
  cursession = h.session;
  curwork = &h.work;
  curcomp = &h.comp;
  curexpr = &h.expr;
  curmodules = &h.modules;
}

bool headlesscreate(tHeadless& h, int32_t dictwords, int32_t codewords, int32_t datawords) {
  if (!workcreate(h.work, dictwords, codewords, datawords)) return false;
  if (!modulecreate(h.modules.level[0], kMainAreaBytes, kMainNameWords, kMainActionBytes)) {
    workfree(h.work);
    return false;
  }
  h.session = new tSessionState;
  tModuleLevel& l = h.modules.level[0];
  l.dictbase = h.work.dictionary.base;
  l.dictwords = h.work.dictionary.words;
  l.codebase = h.work.codearea.base;
  l.codewords = h.work.codearea.words;
  h.modules.current = 0;
  h.ok = true;
  headlesscurrent(h);
  h.expr.resumestate = 0;
  h.session->lineend = -1;
  headlessevent(0);
  return true;
}

void headlessfree(tHeadless& h) {
  if (!h.ok) return;
  headlesscurrent(h);
  runwaitdrop(*h.session);
  for (auto& l : h.modules.level) modulefree(l);
  workfree(h.work);
  if (sessionrelease) sessionrelease(h.session);
  delete h.session;
  h.session = nullptr;
  h.ok = false;
  cursession = nullptr;
  curwork = nullptr;
  curcomp = nullptr;
  curexpr = nullptr;
  curmodules = nullptr;
}

int32_t headlessevent(int32_t event) {
  tInputState& in = inputstate();
  // Stop codes of the window system reach the loop as Esc with the code as
  // the I/O status (a stop request carries 9).
  if (event / 256 == 126) {
    event = KC_ESC * 256;
    workstate().iostatus = 9;
  } else if (event / 256 == KC_ESC && event % 256) {
    workstate().iostatus = event % 256;
    event = KC_ESC * 256;
  }
  in.event = event;
  cmdloop();
  for (int32_t guard = 0; in.followup && guard < 16; ++guard) {
    in.event = in.followup;
    in.followup = 0;
    cmdloop();
  }
  return exprstate().resumestate;
}

int32_t headlesstype(const std::string& text) {
  for (unsigned char c : text) headlessevent(256 + c);
  return headlessevent(kKeyEnter);
}

void headlessawait() {
  for (;;) {
    // Nothing else needs the thread: wait a while for the program, then let
    // the statement poll it.
    if (int32_t pid; exprstate().resumestate == kResumeRunWait && (pid = sessionstate().runwaitpid) != 0) {
      procwaitpid(pid, kRunPollMs);
      headlessevent(kEventWake);
      continue;
    }
    // A timed pause ends at the real clock (a virtual one moves only when
    // a test moves it); a pause for a key waits for the next one.
    int64_t until = sessionstate().out.waituntil;
    if (exprstate().resumestate == kResumeWritePause && until != 0 && !clockisvirtual()) {
      int64_t left = until - int64_t(clockms());
      if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 1000)));
      headlessevent(kEventWake);
      continue;
    }
    return;
  }
}

bool headlessrunfile(const std::string& path) {
  if (!stmtfileopen(path.c_str(), 1, 0)) return false;
  tInputState& in = inputstate();
  // The editor's open line is dropped; the file's lines come first.
  in.inputwait = 0;
  in.stmtoff = 0;
  workstate().contflag = 0;
  headlessevent(0);
  headlessawait();
  return true;
}

void headlessrepl(std::FILE* in, std::FILE* promptto, const char* prompt) {
  std::string line;
  for (;;) {
    if (prompt && promptto) {
      std::fputs(prompt, promptto);
      std::fflush(promptto);
    }
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') line += char(c);
    if (c == EOF && line.empty()) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The editor keeps a line to the buffer's end; longer input is cut there.
    headlesstype(line);
    headlessawait();
    if (c == EOF) break;
  }
}

}  // namespace vendrika
