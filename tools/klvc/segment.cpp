/*
 * Compiles program text into the main segment of a segment file, and starts the program of such a
 * file. Both entry points make a headless session, work on the file through unit 1, and close the
 * unit before they free the session. klvcsegment types the lines into the session, watches the
 * captured output for an error report, and writes the segment only when no line failed. klvcstart
 * loads the segment, types the name of its entry procedure as a statement, then writes the values
 * back. After a failure the later steps are skipped, but the cleanup still runs.
 */
#include "tools/klvc/segment.h"

#include <fstream>

#include "compiler/define.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "interp/cmdloop.h"
#include "interp/evalexpr.h"
#include "interp/headless.h"
#include "interp/runjobs.h"
#include "interp/segment.h"
#include "interp/workarea.h"
#include "interp/cmdstate.h"
#include "tools/klvc/run.h"
#include "tools/klvc/streamout.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "store/databank.h"
#include "store/segfile.h"

namespace vendrika {

namespace {

// What the session printed for the line being compiled.
std::string printed;
void capture(const char* text, int32_t n) {
  if (text && n > 0) printed.append(text, size_t(n));
}
void newline() { printed += '\n'; }

// The error report of the driver starts with one of these texts.
bool reported(std::string* what) {
  // These texts carry their length in the first byte, so the characters start at t + 1. An empty
  // text is passed over, since find would match it anywhere.
  for (int32_t n : {47, 48}) {
    const uint8_t* t = langtext(n);
    if (!t || t[0] == 0) continue;
    size_t at = printed.find(std::string(reinterpret_cast<const char*>(t + 1), t[0]));
    if (at != std::string::npos) {
      size_t end = printed.find('\n', at);
      *what = printed.substr(at, end == std::string::npos ? std::string::npos : end - at);
      return true;
    }
  }
  return false;
}

// The main segment's header on unit 1; its position, 0 when there is none.
uint32_t mainhead(tSegHead* h) {
  tRecStream* s = unitstream(1);
  if (!s) return 0;
  tWordIO io = streamwordio(s);
  h->name = kSegMainCode;
  return segfilefind(&io, h) == 0 ? h->pos : 0;
}

std::string describe(int32_t n) {
  std::string t = msgtext(n);
  return "message " + std::to_string(n) + (t.empty() ? "" : ": " + t);
}

}  // namespace

bool klvcsegment(const std::string& kzb, const std::vector<std::string>& programs, const std::string& entry,
                 std::string* error) {
  tHeadless h;
  if (!klvcsession(h)) {
    *error = "no memory for the session";
    return false;
  }
  // Statements run while compiling read and write data banks.
  installfilehooks();
  bool ok = true;
  tOutHooks keep = outhooks;
  outhooks.consoletext = outhooks.windowtext = capture;
  outhooks.consolenewline = outhooks.windownewline = newline;
  setmsg(0);
  dbopenunit(kzb.c_str(), 1, -1);
  if (msg()) {
    *error = kzb + ": " + describe(msg());
    ok = false;
  }
  tSegHead before;
  // Taken before compiling, so that a main segment written by the text itself shows as a changed
  // position.
  uint32_t beforepos = ok ? mainhead(&before) : 0;
  for (size_t p = 0; ok && p < programs.size(); ++p) {
    std::ifstream in(programs[p]);
    if (!in) {
      *error = programs[p] + ": cannot be read";
      ok = false;
      break;
    }
    std::string line;
    int32_t n = 0;
    // A statement definition of an interface reads its further lines here.
    definesource = [&](std::string& l) { return std::getline(in, l) ? (++n, true) : false; };
    while (ok && std::getline(in, line)) {
      ++n;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Comment lines, blank lines and page breaks are skipped as a program
      // file's are, except where the statement reads raw lines.
      if (workstate().contflag >= 0) {
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '*') continue;
        if (line[0] == '/' && workstate().contflag == 0) continue;
      }
      setmsg(0);
      // Emptied for each line, so that a report is charged to the line that caused it.
      printed.clear();
      int32_t state = headlesstype(line);
      std::string what;
      // A failure can show as a printed report, as the resume state or as a message number. The
      // printed text is preferred; without it the message is described.
      if (reported(&what) || state == kResumeReport || msg()) {
        *error = programs[p] + ":" + std::to_string(n) + ": " + (what.empty() ? describe(msg()) : what);
        ok = false;
      }
    }
  }
  definesource = nullptr;
  // A DEFINE block may run on from one file into the next, so this is checked only after the last.
  if (ok && exprstate().resumestate == kResumeDefine) {
    *error = programs.back() + ": a DEFINE block is not closed by its end line";
    ok = false;
  }
  if (ok) {
    // Without --entry, the entry procedure an END PROGRAM of the text named
    // is kept.
    std::string name = entry;
    tSegHead written;
    uint32_t at = name.empty() ? mainhead(&written) : 0;
    // An unchanged position counts as no END PROGRAM in the text, so the entry of an older main
    // segment is not carried over. The entry is a dictionary index counted from 1: e = 5 is looked
    // up at 4.
    int32_t e = at && at != beforepos ? int32_t(written.w[kSegEntry]) : 0;
    if (e > 1 && workstate().dictionary.holds(e - 1)) {
      char b[16] = {};
      int32_t n = codename(b, uint32_t(workstate().dictionary.at(e - 1)));
      name.assign(b, size_t(n > 0 ? n : 0));
    }
    setmsg(0);
    setline(name);
    segmentend(kSegCloseMain);
    if (msg()) {
      *error = kzb + ": " + describe(msg());
      ok = false;
    }
  }
  // Closed after a failure too; testing ok keeps this from overwriting the earlier reason.
  if (unitclose(1) != 0 && ok) {
    *error = kzb + ": the file could not be written completely";
    ok = false;
  }
  headlessfree(h);
  outhooks = keep;
  return ok;
}

bool klvcstart(const std::string& kzb, std::FILE* out, std::string* error, int32_t* reported) {
  tHeadless h;
  if (!klvcsession(h)) {
    *error = "no memory for the session";
    return false;
  }
  installfilehooks();
  StreamOutput output(out, 0);
  bool ok = true;
  setmsg(0);
  dbopenunit(kzb.c_str(), 1, 0);
  if (msg()) {
    *error = kzb + ": " + describe(msg());
    ok = false;
  }
  // Cleared first, so that a value found after the load came from the segment.
  h.session->entryproc = 0;
  if (ok && pakop(-1) != 0) {
    // Refused as start-up refuses it.
    *error = kzb + ": " + kSegFileBroken + " (" + describe(msg()) + ")";
    ok = false;
  }
  int32_t entry = h.session->entryproc;
  if (ok && (entry <= 0 || !h.work.dictionary.holds(entry - 1))) {
    *error = kzb + ": the main segment names no entry procedure";
    ok = false;
  }
  if (ok) {
    char name[16] = {};
    int32_t n = codename(name, uint32_t(h.work.dictionary.at(entry - 1)));
    // Errors while the program runs do not clear ok: the values are still written back, and the
    // caller learns of the errors through the count.
    headlesstype(std::string(name, size_t(n > 0 ? n : 0)));
    // Drops what the run left, so that a failed write-back is described by its own message.
    setmsg(0);
    if (pakop(-2) != 0) {
      *error = kzb + ": the values could not be written back (" + describe(msg()) + ")";
      ok = false;
    }
  }
  if (unitclose(1) != 0 && ok) {
    *error = kzb + ": the file could not be written completely";
    ok = false;
  }
  if (reported) *reported = inputstate().errorcount;
  std::fflush(out);
  output.end();
  headlessfree(h);
  return ok;
}

}  // namespace vendrika
