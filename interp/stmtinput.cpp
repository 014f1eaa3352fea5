#include "interp/stmtinput.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/langdesc.h"
#include "interp/evalexpr.h"
#include "interp/lineedit.h"
#include "interp/runjobs.h"
#include "interp/runprog.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/handles.h"
#include "runtime/outline.h"
#include "runtime/winhooks.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika {

const uint8_t metacmdtable[] = {8,
                                8, 'i', 'f', 'd', 'e', 'f', 0, 0,
                                9, 'i', 'f', 'n', 'd', 'e', 'f', 0, 1,
                                10, 'e', 'l', 's', 'e', 'd', 'e', 'f', 0, 2,
                                11, 'e', 'l', 's', 'e', 'n', 'd', 'e', 'f', 0, 3,
                                7, 'e', 'l', 's', 'e', 0, 4,
                                8, 'e', 'n', 'd', 'i', 'f', 0, 5,
                                6, 'e', 'n', 'd', 0, 5,
                                10, 'i', 'n', 'c', 'l', 'u', 'd', 'e', 0, 6};
const size_t metacmdsize = sizeof metacmdtable;

namespace {

// No statement or metacommand defines names: the table stays empty.
constexpr uint8_t kDefined[] = {0};

HandleTable<FILE*>& instreams() {
  static HandleTable<FILE*> t(64);
  return t;
}

void notify(const char* caption, const char* text, int icon) {
  inputstate().notice = std::string(caption) + text;
  rtmsgbox(caption, text, icon);
}

bool skipping() {
  const tInputState& in = inputstate();
  return in.condover > 0 || (in.condtop >= 0 && in.condstack[in.condtop] != 0);
}

void striplf(char* line) {
  size_t n = std::strlen(line);
  if (n && line[n - 1] == '\n') line[--n] = 0;
  if (n && line[n - 1] == '\r') line[--n] = 0;
}

int32_t trimright(char* line) {
  int32_t n = int32_t(std::strlen(line));
  while (n > 0 && line[n - 1] == ' ') line[--n] = 0;
  return n;
}

// Whether any blank-separated word of the argument is a defined name.
bool defined(const char* arg) {
  std::string word;
  for (const char* p = arg;; ++p) {
    if (*p == ' ' || *p == 0) {
      if (!word.empty() && kwfind(kDefined, sizeof kDefined, word.c_str())) return true;
      word.clear();
      if (!*p) return false;
    } else {
      word += *p;
    }
  }
}

void pushcond(int32_t v) {
  tInputState& in = inputstate();
  if (in.condtop + 1 >= kCondDepth) {
    // Deeper blocks are refused: their lines are skipped up to their #endif.
    notify("Conditions nest too deep", " (at most 10)", 1);
    in.condover = 1;
    return;
  }
  in.condstack[++in.condtop] = v;
}

// Handles metacommand v with its argument.
void metacommand(int32_t v, const char* arg) {
  tInputState& in = inputstate();
  if (in.condover > 0) {
    if (v < 2) ++in.condover;
    else if (v == 5) --in.condover;
    return;
  }
  if (v == 6) {
    if (skipping() || !*arg) return;
    if (in.includedepth >= kIncludeDepth) {
      notify("Include files nest too deep: ", arg, 2);
      return;
    }
    int32_t h = instreamopen(arg);
    if (!h) {
      notify("Unable to open the include file: ", arg, 2);
      return;
    }
    in.includestack[in.includedepth++] = workstate().instream;
    workstate().instream = h;
    return;
  }
  if (v >= 2 && in.condtop < 0) {
    notify("Missing #if.. metacommand", "#ifdef", 1);
    return;
  }
  int32_t& top = in.condstack[in.condtop < 0 ? 0 : in.condtop];
  if (v == 5) {
    --in.condtop;
    return;
  }
  if (in.condtop >= 0 && top == 2) {
    if (v < 2) pushcond(2);
    return;
  }
  if (v < 2 && in.condtop >= 0 && top == 1) {
    pushcond(2);
    return;
  }
  if (v == 4) {
    top = top == 0 ? 2 : 0;
    return;
  }
  if ((v == 2 || v == 3) && top == 0) {
    top = 2;
    return;
  }
  bool holds = defined(arg);
  if (v == 1 || v == 3) holds = !holds;
  if (v < 2) pushcond(holds ? 0 : 1);
  else top = holds ? 0 : 1;
}

// Writes a line into the current text window, padded to its right edge,
// and starts a new line.
void showline(const char* text, int32_t n, int32_t attr) {
  if (!curconsole) return;
  tTextWin& w = activeconsole().curtextwin;
  int32_t room = std::max(0, w.right - w.curcol + 1);
  n = std::min(n, room);
  if (n > 0) winputs(text, n, attr, w.curcol, w.currow);
  int32_t col = w.curcol + n;
  if (col <= w.right) winputchn(' ', w.right - col + 1, attr, col, w.currow);
  winnewline(w);
}

int32_t swapnibbles(int32_t a) { return ((a & 15) << 4) | ((a >> 4) & 15); }

void listline(const char* line) {
  tInputState& in = inputstate();
  tWorkState& w = workstate();
  if (!in.listmode || w.outstream == kOutNone) return;
  if (in.listmode < 0) {
    in.listmode = -in.listmode;
    outreset(1);
    if (in.listnumbers) {
      for (int32_t t : {89, 91}) {
        const uint8_t* h = langtext(t);
        outtext(1, reinterpret_cast<const char*>(h + 1), h[0]);
        outnewline(1);
      }
    }
  }
  if (in.listnumbers) {
    char num[64];
    std::snprintf(num, sizeof num, "%5d%6d%6d%6d   ", w.dataarea.fill, w.dictionary.fill, w.codearea.fill,
                  in.linecount);
    outtext(1, num, int32_t(std::strlen(num)));
    ++in.pageline;
  }
  outtext(1, line, int32_t(std::strlen(line)));
  outnewline(1);
}

// Finishes a delivered line of n characters at stmtoff.
void finish(int32_t n) {
  tSessionState& s = sessionstate();
  tInputState& in = inputstate();
  if (workstate().contflag == 0) workstate().contflag = 1;
  if (in.stmtoff == 0) in.stmtlines.clear();
  in.stmtlines.push_back(in.stmtoff);
  in.stmtlines.push_back(in.readline);
  in.readline = 0;
  s.linebuf[in.stmtoff + n] = 0;
  s.lineend = n - 1;
  s.scanpos = 0;
}

// A line longer than the room for it: refused with the message, and the
// statement it belonged to with it.
bool overlong() {
  tInputState& in = inputstate();
  if (!in.overlong) return false;
  in.overlong = 0;
  setmsg(kMsgLineTooLong);
  tSessionState& s = sessionstate();
  s.lineend = -1;
  s.linebuf[0] = 0;
  s.scanpos = s.tokstart = 0;
  in.stmtoff = 0;
  return true;
}

void console() {
  tSessionState& s = sessionstate();
  tInputState& in = inputstate();
  const uint8_t* p = langtext(workstate().contflag == 0 ? 90 : 114);
  int32_t k = lineedit(reinterpret_cast<const char*>(p + 1), p[0], 0);
  if (in.inputwait) return;
  if (k == 18 || k == 19) {
    setmsg(k == 18 ? kMsgEsc : kMsgHelp);
    s.lineend = -1;
    return;
  }
  // A typed line that met the end of the buffer is refused whole.
  if (in.typedoverflow) {
    in.typedoverflow = 0;
    in.overlong = 1;
    overlong();
    return;
  }
  int32_t n = std::max(0, s.lineend);
  const char* line = s.linebuf + in.stmtoff;
  if (in.echostream == 1 && n > 0) {
    std::fwrite(line, 1, size_t(n), stdout);
    std::fputc('\n', stdout);
  }
  if (in.printmode < 0) {
    outtext(1, line, n);
    outnewline(1);
  }
  in.readline = 0;  // typed: no file line
  finish(n);
}

}  // namespace

void closeinput() {
  tWorkState& w = workstate();
  // A line given back belongs to the stream that goes.
  inputstate().haspending = false;
  inputstate().pending.clear();
  if (w.instream) instreamclose(w.instream);
  w.instream = 0;
  if (w.outstream != kOutNone && w.outstream != kOutStdout) outclose(w.outstream);
  w.outstream = kOutNone;
}


tInputState& inputstate() { return sessionstate().input; }

int32_t instreamopen(const char* name) {
  if (!name || !*name) return 0;
  FILE* f = std::fopen(name, "r");
  if (!f) return 0;
  uint32_t h = instreams().put(f);
  if (!h) std::fclose(f);
  return int32_t(h);
}

FILE* instreamfile(int32_t stream) {
  if (stream == 0) return stdin;
  FILE** f = instreams().get(uint32_t(stream));
  return f ? *f : nullptr;
}

void instreamclose(int32_t stream) {
  if (stream <= 0) return;
  if (auto f = instreams().take(uint32_t(stream))) std::fclose(*f);
}

int32_t kwfind(const uint8_t* table, size_t size, const char* text) {
  if (!table || size < 1 || table[0] < 1) return 0;
  size_t at = 1;
  for (int32_t r = 0; r < table[0] && at < size; ++r) {
    size_t len = table[at];
    if (len < 3 || at + len > size) return 0;
    const char* word = reinterpret_cast<const char*>(table + at + 1);
    size_t wl = strnlen(word, len - 2);
    if (wl == len - 3 && std::strncmp(word, text, wl) == 0) return int32_t(at + len - 1);
    at += len;
  }
  return 0;
}

void givebackline(const char* line) {
  tInputState& in = inputstate();
  in.pending = line;
  in.haspending = true;
}

namespace {

// Reads one whole physical line into buf (n bytes with its NUL). A longer
// line is read to its end and leaves buf empty with its length in
// inputstate().overlong. False at the end of the stream.
bool readwhole(FILE* f, char* buf, int32_t n) {
  if (!std::fgets(buf, n, f)) return false;
  size_t len = std::strlen(buf);
  if ((len > 0 && buf[len - 1] == '\n') || len < size_t(n - 1)) return true;
  // The buffer is full: the line may end right here, or run on.
  int c = std::fgetc(f);
  if (c == '\r') {
    int d = std::fgetc(f);
    if (d == '\n' || d == EOF) return true;
    std::ungetc(d, f);
  }
  if (c == '\n' || c == EOF) return true;
  int64_t more = 1 + (c == '\r');
  while ((c = std::fgetc(f)) != EOF && c != '\n') ++more;
  int64_t total = int64_t(len) + more;
  inputstate().overlong = int32_t(std::min<int64_t>(total, INT32_MAX));
  buf[0] = 0;
  return true;
}

// A statement still open when its file ends (an unclosed quote, a line
// ended by a comma) is reported, not dropped.
bool statementcut() {
  tInputState& in = inputstate();
  if (in.stmtoff == 0) return false;
  setmsg(in.quote ? kErrClosingQuote : kErrStmtRunsOn);
  sessionstate().lineend = -1;
  in.stmtoff = 0;
  in.quote = 0;
  return true;
}

}  // namespace

int32_t srcreadline(char* buf, int32_t n) {
  tInputState& in = inputstate();
  if (n < 2) return 0;
  in.overlong = 0;
  if (in.haspending) {
    in.haspending = false;
    if (int32_t(in.pending.size()) > n - 1) {
      in.overlong = int32_t(in.pending.size());
      buf[0] = 0;
    } else {
      std::memcpy(buf, in.pending.c_str(), in.pending.size() + 1);
    }
    in.pending.clear();
    return 1;
  }
  int32_t count = 0;
  for (;;) {
    FILE* f = instreamfile(workstate().instream);
    in.overlong = 0;
    if (!f || !readwhole(f, buf, n)) {
      buf[0] = 0;
      if (in.includedepth == 0) return 0;
      instreamclose(workstate().instream);
      workstate().instream = in.includestack[--in.includedepth];
      continue;
    }
    ++count;
    int32_t off = buf[0] == '#' ? kwfind(metacmdtable, metacmdsize, buf + 1) : 0;
    if (!off) {
      if (!skipping()) return count;
      continue;
    }
    int32_t v = metacmdtable[off];
    striplf(buf);
    trimright(buf);
    const char* arg = buf + 1;
    while (*arg && *arg != ' ') ++arg;
    while (*arg == ' ') ++arg;
    metacommand(v, arg);
  }
}

void srcreset() {
  tInputState& in = inputstate();
  in.haspending = false;
  in.pending.clear();
  while (in.includedepth > 0) {
    instreamclose(workstate().instream);
    workstate().instream = in.includestack[--in.includedepth];
  }
  in.condtop = -1;
  in.condover = 0;
}

bool stmtfileopen(const char* name, int32_t mode, int32_t cmdfile) {
  int32_t h = instreamopen(name);
  if (!h) return false;
  if (workstate().instream) instreamclose(workstate().instream);
  workstate().instream = h;
  inputstate().haspending = false;
  inputstate().pending.clear();
  workstate().inputmode = cmdfile ? 1 : mode;
  inputstate().cmdfilemode = cmdfile ? 1 : 0;
  return true;
}

void getstmtline() {
  tSessionState& s = sessionstate();
  tInputState& in = inputstate();
  tWorkState& w = workstate();
  if (in.inputwait == 2) {
    console();
    return;
  }
  char* line = s.linebuf + in.stmtoff;
  if (in.inputwait == 1) {
    if (curconsole) {
      const uint8_t* t = langtext(129);
      tConsole& c = activeconsole();
      winputchn(' ', t[0], c.curtextwin.attr, c.statuswin.left, c.statuswin.bottom);
      c.curtextwin.curcol = uint8_t(in.savedcol);
      c.curtextwin.currow = uint8_t(in.savedrow);
    }
    in.inputwait = 0;
    if (in.shownlen == 0 && curconsole) showline("", 0, activeconsole().curtextwin.attr);
    finish(in.shownlen);
    return;
  }
  // A line is read whole into what is left of the line buffer (less the
  // blank the splitter may append); a longer one is refused, never run in
  // part.
  int32_t room = kLineBufSize - 1 - in.stmtoff;
  if (room < 2) {
    setmsg(kMsgLineTooLong);
    s.lineend = -1;
    in.stmtoff = 0;
    return;
  }
  if (in.cmdfilemode == 1 && (w.curproc == 0 || w.contflag >= 0)) {
    for (;;) {
      if (!srcreadline(line, room)) {
        if (statementcut()) return;
        w.statuslines = 0;
        if (curconsole) statuslineset();
        std::memcpy(line, "stop", 5);
        w.inputmode = 0;
        if (w.instream) instreamclose(w.instream);
        w.instream = 0;
        // The "stop" gives back the context RUN pushed for the file, and
        // with it the reader that ran it, a command file perhaps.
        in.cmdfilemode = w.suspendpc == 0 ? runcallermode(w.contextlink) : 0;
        finish(4);
        return;
      }
      if (overlong()) return;
      striplf(line);
      int32_t attr = curconsole ? activeconsole().curtextwin.attr : 0;
      if (line[0] == '*') {
        showline(line + 1, int32_t(std::strlen(line + 1)), swapnibbles(attr));
        continue;
      }
      if (line[0] == '@') {
        if (curconsole) {
          tTextWin& tw = activeconsole().curtextwin;
          winframe(tw);
          scrclear(activeconsole().screenbuf, tw);
          winrefresh(tw, 1);
          tw.curcol = tw.left;
          tw.currow = tw.top;
        }
        continue;
      }
      if (line[0] == '#' || line[0] == '~') {
        bool shown = line[0] == '#';
        std::memmove(line, line + 1, std::strlen(line));
        int32_t n = trimright(line);
        if (!shown) {
          finish(n);
          return;
        }
        showline(line, n, attr);
        if (curconsole) {
          tConsole& c = activeconsole();
          in.savedcol = c.curtextwin.curcol;
          in.savedrow = c.curtextwin.currow;
          const uint8_t* t = langtext(129);
          winputs(reinterpret_cast<const char*>(t + 1), t[0], attr, c.statuswin.left, c.statuswin.bottom);
        }
        in.shownlen = n;
        in.inputwait = 1;
        return;
      }
      int32_t n = int32_t(std::strlen(line));
      showline(line, n, attr);
      finish(n);
      return;
    }
  }
  if (w.inputmode != 0) {
    for (;;) {
      bool end = srcreadline(line, room) == 0;
      if (!end) striplf(line);
      ++in.linecount;
      in.readline = in.linecount;
      if (!end && overlong()) return;
      if (w.inputmode == 2 || (w.inputmode == 99 && end)) {
        if (end) {
          w.iostatus = 22;
          setmsg(kErrEndOfInput);
          s.lineend = -1;
          return;
        }
        finish(int32_t(std::strlen(line)));
        return;
      }
      if (end) {
        if (statementcut()) return;
        int32_t mode = w.inputmode;
        w.inputmode = 0;
        closeinput();
        if (mode == 3) {
          line[0] = 0;
          s.lineend = -1;
          return;
        }
        // A file RUN INLINE read has ended: the statement behind the RUN
        // runs on (in a procedure), then the caller's reader reads on.
        if (runinlineback()) {
          if (w.suspendpc) {
            resumestatement(1);
            if (w.curproc) {
              // The reader's own wait state is not the statement's.
              int32_t keep = exprstate().resumestate;
              exprstate().resumestate = 0;
              runjobs();
              if (msg() || exprstate().resumestate) {
                s.lineend = -1;
                return;
              }
              exprstate().resumestate = keep;
            } else if (w.openblock == 0) {
              w.codearea.fill = w.emitbase;
            }
          }
          if (w.inputmode != 0 && w.instream) continue;
          if (in.cmdfilemode == 1 && w.instream) {
            getstmtline();
            return;
          }
          console();
          return;
        }
        // A file RUN read in a context of its own has ended: the caller's
        // areas and input come back, and a calling file reads on.
        if (!w.runcontexts.empty() && w.runcontexts.back() == w.contextlink) {
          int32_t caller = runcallermode(w.contextlink);
          popcontext();
          in.cmdfilemode = caller;
          if (w.inputmode != 0 && w.instream) continue;
          // A RUN typed at command level is over: its code goes.
          if (w.curproc == 0 && w.openblock == 0) w.codearea.fill = w.emitbase;
          if (caller == 1 && w.instream) {
            getstmtline();
            return;
          }
        }
        console();
        return;
      }
      if (line[0] == '#') {
        int32_t k = keyscript(line[1], line[1] ? line[2] : 0) / 256;
        if (k == 18 || k == 19) {
          setmsg(k == 18 ? kMsgEsc : kMsgHelp);
          s.lineend = -1;
          return;
        }
        if (k == 17) std::memcpy(line, "End", 4);
      }
      if (in.firstline) {
        in.pageline = 0;
        in.firstline = 0;
      }
      int32_t plen = s.out.pagelength;
      if (plen > 0 && in.pageline % plen == 0 && in.listmode > 0 && in.listnumbers) in.listmode = -in.listmode;
      if (line[0] == '/' && w.contflag <= 0) {
        if (in.listmode > 0) in.listmode = -in.listmode;
        in.pageline = 0;
        continue;
      }
      listline(line);
      if (w.contflag < 0) {
        finish(int32_t(std::strlen(line)));
        return;
      }
      const char* p = line;
      while (*p == ' ') ++p;
      if (*p == '*') continue;
      int32_t n = trimright(line);
      if (n == 0) continue;
      finish(n);
      return;
    }
  }
  console();
}

void splitstmt() {
  tSessionState& s = sessionstate();
  tInputState& in = inputstate();
  if (!in.inputwait) {
    in.lastch = 0;
    in.depth = 0;
    in.quote = 0;
    in.quoted = 0;
    in.assigned = 0;
  }
  getstmtline();
  for (;;) {
    if (in.inputwait || msg()) return;
    int32_t start = in.stmtoff, end = in.stmtoff + s.lineend;
    char* b = s.linebuf;
    bool cut = false;
    for (int32_t i = start; i <= end; ++i) {
      char c = b[i];
      if (in.quote) {
        // An escaped quote or backslash inside a text, as the lexer reads it;
        // a backslash before the line's last closing quote is a character
        // of its own (a menu's select = "\").
        if (c == '\\' && i < end && (b[i + 1] == '\'' || b[i + 1] == '"' || b[i + 1] == '\\') &&
            (b[i + 1] != in.quote || std::memchr(b + i + 2, in.quote, size_t(end - i - 1)))) {
          ++i;
          in.quoted += 2;
          continue;
        }
        if (c == in.quote) {
          in.quote = 0;
          continue;
        }
        if (++in.quoted > in.maxquoted) {
          setmsg(kErrQuotedTooLong);
          in.stmtoff = 0;
          return;
        }
        continue;
      }
      if (c == ' ') continue;
      in.lastch = c;
      if (c == '\\' && i < end && (b[i + 1] == '\'' || b[i + 1] == '"' || b[i + 1] == '\\')) {
        ++i;
        continue;
      }
      if (c == '\'' || c == '"') {
        in.quote = c;
        in.quoted = 0;
      } else if (c == ';' && i < end && b[i + 1] == '*') {
        // The comment goes with its ';' and the blanks in front of it.
        b[i] = 0;
        end = i - 1;
        while (end >= start && b[end] == ' ') --end;
        cut = true;
        break;
      } else if (c == '(') {
        ++in.depth;
      } else if (c == ')') {
        --in.depth;
      } else if (c == '=' && in.depth == 0) {
        in.assigned = 1;
      }
    }
    bool more = false;
    if (in.quote) {
      while (end >= start && b[end] == ' ') --end;
      more = true;
    } else if (!cut) {
      char l = in.lastch;
      more = l == ',' || l == '|' || ((l == '+' || l == '-' || l == '*' || l == '/') && in.assigned) ||
             (end - start >= 3 && std::strncmp(b + end - 3, " AND", 4) == 0);
      // A line that ended in a blank keeps it.
      if (more && b[end] == ' ') --end;
    }
    if (!more) {
      s.lineend = end;
      in.stmtoff = 0;
      return;
    }
    b[end + 1] = ' ';
    in.stmtoff = end + 2;
    getstmtline();
    if (in.inputwait || msg()) {
      if (msg()) in.stmtoff = 0;
      return;
    }
    // The new line's end is relative to stmtoff.
  }
}

}  // namespace vendrika
