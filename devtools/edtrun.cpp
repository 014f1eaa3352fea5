// The editor's step: one event per call, dispatched through the command
// table with its check bits; the screen furniture, the messages and the
// prompting resume states.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "devtools/edt.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/stmtinput.h"
#include "interp/workarea.h"
#include "platform/window.h"
#include "store/store.h"
#include "textui/menus.h"
#include "textui/textwin.h"

namespace vendrika {

namespace {

// Words of a line stream (interp/strm.h): its size and its position.
constexpr int32_t kStrmCountWord = 3, kStrmPosWord = 13;

// Owns one session's editor. The buffers' lists live in the store, so they are closed before it.
struct tEditorBox {
  tEditorState state;
  ~tEditorBox() {
    for (auto& b : state.buf) edclose(b);
    if (state.store) storeclose(state.store);
  }
};

// Keyed by session pointer, so an entry has to be erased when its session ends; erasing it runs
// the destructor above.
std::map<const tSessionState*, std::unique_ptr<tEditorBox>>& editors() {
  static std::map<const tSessionState*, std::unique_ptr<tEditorBox>> m;
  return m;
}

// Indexed by message number, so the order is fixed. Texts 0 to 5 get the line buffer appended and
// text 12 the pattern, which is why they end in a blank.
constexpr const char* kMessages[31] = {
    "Cannot create ",
    "Cannot open ",
    "Cannot open ",
    "Opening ",
    "Reading ",
    "Writing ",
    "Text capacity exceeded",
    "Read OK",
    "Unable to create backup file",
    "Empty buffer",
    "Written OK",
    "No pattern",
    "Searching for ",
    "Not found",
    "Found",
    "Waiting for second mark ...",
    "Range of lines marked",
    "Range of lines cleared",
    "No source block",
    "Bad target",
    "There is no help available at this time",
    "No line marked",
    "Out of range line number",
    "l=local; g=global; Alt-X=exit; Other=skip",
    "Buffer number must be between 0 and 9",
    "Exit string translation",
    "Empty delete stack",
    "Block of marked lines deleted",
    "Start of block marked in other buffer",
    "Line number not well formed",
    "No output filename specified",
};

// Check bits of commands 1 to 59: 1 refuse on an empty buffer, 2 fetch the
// line, 4 set the modified bit.
constexpr uint8_t kChecks[60] = {
    0, 6, 1, 1, 5, 3, 3, 5, 0, 1, 1, 1, 4, 4, 4, 4, 2, 1, 0, 0,  // 0-19
    1, 1, 1, 1, 1, 4, 1, 1, 7, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 5,  // 20-39
    1, 0, 0, 0, 0, 0, 0, 0, 0, 7, 1, 1, 1, 1, 4, 5, 0, 4, 0, 0,  // 40-59
};

// The state decides what the next call of the step does: 0 starts the editor, 48 takes a key, 49
// takes a key answering a translation match, 51 to 57 take the answer to a prompt, and 60 and 61
// resume help.
int32_t& rstate() { return exprstate().resumestate; }


const tTextWin& cw() { return edconsole(); }

// The text is cut to the message window, then blanks run to the console's right edge so that
// nothing of a longer message remains.
void showmsg(const std::string& text) {
  tEditorState& e = edt();
  if (!curconsole) return;
  const tTextWin& m = e.msgwin;
  int32_t w = m.right - m.left + 1;
  int32_t n = std::min<int32_t>(w, int32_t(text.size()));
  edput(text.data(), n, m.attr, m.left, m.top);
  edputch(' ', cw().right - (m.left + n) + 1, cw().attr, m.left + n, m.top);
}

// The width given to snprintf is a minimum, so the output is also cut to the field: 123456 in 5
// cells shows 12345 and leaves the neighbouring column intact.
void putnum(int32_t v, int32_t cells, bool right, int32_t col) {
  char b[16];
  std::snprintf(b, sizeof b, right ? "%*d" : "%-*d", int(cells), int(v));
  edput(b, std::min<int32_t>(cells, int32_t(std::strlen(b))), cw().frameattr, col, edt().statrow);
}

void refresh() {
  tEditorState& e = edt();
  edtshowpos(0);
  if (!curconsole || !e.cur) return;
  ttygoto(e.cur->Pane.curcol, e.cur->Pane.currow);
  ttycursor((e.cur->BufFlags & kBufOverwrite) ? 2 : 1);
}

// Old streams are closed first, since opening overwrites their pointers. Each pane covers the
// console window below its first three rows, which hold the title, the status row and the
// separator. Buffer 0 is opened with the others and serves as the delete stack, while editing
// starts in buffer 1.
void newbuffers() {
  tEditorState& e = edt();
  const tTextWin& c = cw();
  for (auto& b : e.buf) {
    edclose(b);
    b.Pane = c;
    b.Pane.top = uint8_t(c.top + 3);
    b.Pane.frame = 0;
    b.Pane.curcol = b.Pane.left;
    b.Pane.currow = b.Pane.top;
    b.FileName.clear();
    b.Column = b.FirstCol = b.WantCol = 0;
    b.BufFlags = 0;
    b.cutread = false;
    edopen(b);
  }
  e.curno = 1;
  e.cur = &e.buf[1];
  e.layout = 0;
  e.markbuf = e.mark1 = e.mark2 = 0;
  e.pattern[0] = e.repl[0] = 0;
}

// Both ways out end in state 0, so the next step starts the editor again. Without release the
// buffers stay open and the keep flag tells the start not to renew them.
void leave(bool release) {
  tEditorState& e = edt();
  if (curconsole) {
    tTextWin c = cw();
    scrclear(activeconsole().screenbuf, c);
    winframe(c);
    winrefresh(c, 1);
    ttycursor(0);
  }
  if (release) {
    for (auto& b : e.buf) edclose(b);
  } else {
    e.keep = 1;
    workstate().msgno = kMsgEsc;
  }
  e.exitasked = 0;
  inputstate().editorpromptset = 0;
  rstate() = 0;
}

// A line of blanks gives 0 here, unlike the function of the same name in edtblock.cpp, which gives
// the length.
int32_t firstnonblank(const std::string& t) {
  size_t k = t.find_first_not_of(' ');
  return k == std::string::npos ? 0 : int32_t(k);
}

void translatekey(int32_t cmd, int32_t ch) {
  // Returning without a new state ends the translation, because the step has already set state 48.
  if (cmd == 58) return;
  if (cmd == 1 && (ch == 'g' || ch == 'G')) {
    // Each occurrence is replaced once, so this ends; the bound is a guard.
    for (int64_t guard = 0; guard < 100000000 && edtsearch(3); ++guard) {
    }
    return;
  }
  // Mode 3 replaces this match and looks for the next; mode 4 only looks for the next. State 49 is
  // set again as long as there is a match to ask about.
  int32_t mode = cmd == 1 && (ch == 'l' || ch == 'L') ? 3 : 4;
  if (edtsearch(mode)) rstate() = 49;
}

void helpstart(int32_t topic);

// Tests the check bits first, then runs the command. Commands that need typed input only set a
// state here, and the work is done in answerstate on a later step.
void command(int32_t cmd, int32_t ch) {
  tEditorState& e = edt();
  tEditBuffer& b = *e.cur;
  tTextWin& p = b.Pane;
  uint8_t check = cmd >= 1 && cmd <= 59 ? kChecks[cmd] : 0;
  if (cmd < 1 || cmd > 59) return;
  // Comes before the modified bit is set, so a refused command does not make a buffer look
  // changed.
  if ((check & 1) && edcount(b) == 0) {
    edtmsg(9);
    return;
  }
  if (check & 4) b.BufFlags |= kBufModified;
  // These copies show the line and counts as they were before the command; after an edit the cases
  // ask the stream again.
  std::string t = edcount(b) > 0 ? edtext(b) : std::string();
  int32_t len = int32_t(t.size()), line = edline(b), count = edcount(b), tw = std::max(1, e.tabwidth);
  // Any other command in between withdraws the warning, so Alt-X will ask once more.
  if (cmd != 58) e.exitasked = 0;
  switch (cmd) {
    case 1:
      if (edtypechar(b, uint8_t(ch))) edtmsg(6);
      break;
    case 2:
      if (b.Column < len) edshowcursor(b, -1, -1, b.Column + 1, -1, 1);
      break;
    case 3:
      if (b.Column > 0) edshowcursor(b, -1, -1, b.Column - 1, -1, 1);
      break;
    case 4:
      if (b.Column > 0) {
        edshowcursor(b, -1, -1, b.Column - 1, -1, 1);
        eddelchars(b, 1);
      }
      break;
    case 5: case 35:
      edshowcursor(b, -1, -1, firstnonblank(t), -1, 1);
      break;
    case 6: case 36:
      edshowcursor(b, -1, -1, len, -1, 1);
      break;
    case 7: {
      int32_t r = eddelchars(b, 1);
      if (r == 1) edtmarkshift(edline(b), -1);
      if (r == 2) edtmsg(6);
      break;
    }
    case 8:
      b.BufFlags ^= kBufOverwrite;
      break;
    case 9:
      // With a tab width of 8, column 5 goes to 8 and column 8 to 16, but never past the line's
      // end.
      edshowcursor(b, -1, -1, std::min(b.Column / tw * tw + tw, len), -1, 1);
      break;
    case 10:
      if (b.Column > 0) {
        // Column 11 goes back to 8; a column already on a stop, such as 8, goes back a full width
        // to 0.
        int32_t c = b.Column / tw * tw;
        edshowcursor(b, -1, -1, c == b.Column ? c - tw : c, -1, 1);
      }
      break;
    case 11: case 38:
      edtmark();
      break;
    case 12: case 25:
      if (edinsertline(b, cmd == 12 ? 0 : 1, "", 0, 0)) edtmsg(6);
      else edtmarkshift(edline(b), 1);
      break;
    case 13: case 14:
      edtblockcmd(cmd - 13);
      break;
    case 15:
      edtblockdel();
      break;
    case 16: {
      uint8_t mark = count > 0 ? edmark(b) : 0;
      if (count == 0 || b.Column + 1 >= len) {
        if (edinsertline(b, 0, "", 0, 0)) edtmsg(6);
        else edtmarkshift(edline(b), 1);
        break;
      }
      std::string cut = t.substr(size_t(b.Column));
      // The new line is made first, so a full store leaves the line whole.
      int32_t at = b.Column;
      if (edinsertline(b, 0, cut.data(), int32_t(cut.size()), mark)) {
        edtmsg(6);
        break;
      }
      // The insertion left the stream on the new line. It goes back to cut the tail off the old
      // line, then returns, so that the marks are shifted by the new line's number.
      int32_t newline = edline(b), row = p.currow;
      edgo(b, line);
      strmedit(b.Lines, -int32_t(cut.size()), at);
      // The old line is now one row above the cursor; with the cursor on the top row it is out of
      // view and needs no paint.
      if (row > p.top) edpaintlines(b, b.FirstCol, p.left, p.right - p.left + 1, row - 1, 1);
      edgo(b, newline);
      edtmarkshift(newline, 1);
      break;
    }
    case 17:
      edshowcursor(b, count, p.bottom, 999, -1, 1);
      break;
    case 18:
      leave(false);
      break;
    case 19: case 59:
      helpstart(cmd == 19 ? 0 : 2);
      break;
    case 20:
      if (line > 1) edshowcursor(b, line - 1, -1, -1, -1, 1);
      break;
    case 21:
      if (line < count) edshowcursor(b, line + 1, -1, -1, -1, 1);
      break;
    case 22:
      edshowcursor(b, 1, p.top, 0, -1, 1);
      break;
    case 23:
      edshowcursor(b, std::max(1, line - (p.bottom - p.top + 1)), p.currow, -1, -1, 1);
      break;
    case 24:
      edshowcursor(b, std::min(count, line + (p.bottom - p.top + 1)), p.currow, -1, -1, 1);
      break;
    case 26:
      // Passing the present row scrolls the text while the cursor stays where it is on the screen;
      // the plain line moves above pass -1 for the row.
      if (line > 1) edshowcursor(b, line - 1, p.currow, -1, -1, 1);
      break;
    case 27:
      if (line < count) edshowcursor(b, line + 1, p.currow, -1, -1, 1);
      break;
    case 28: {
      tEditBuffer& z = e.buf[0];
      // The deleted line goes behind the last one, where undelete looks for it. The line is taken
      // out of its own buffer only once this copy is stored.
      if (edcount(z) > 0) edgo(z, edcount(z));
      else strmbeforefirst(z.Lines);
      uint8_t zero = 0;
      if (strminsert(z.Lines, t.data(), len, &zero) != 0) {
        edtmsg(6);
        break;
      }
      eddelline(b);
      edtmarkshift(edline(b), -1);
      break;
    }
    // The state names which answer is awaited; 51 to 56 are handled in answerstate.
    case 29: rstate() = 51; break;
    case 30: rstate() = 52; break;
    case 31: case 32: case 33: case 34:
      edtpane(cmd - 30);
      break;
    case 39:
      eddelline(b);
      edtmarkshift(edline(b), -1);
      break;
    case 40: rstate() = 53; break;
    case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48:
      // The first pane's buffer becomes current before the screen is divided anew.
      e.curno = e.panebuf[0];
      e.cur = &e.buf[e.curno];
      edtlayout(cmd - 41);
      break;
    case 49:
      if (b.Column < len) eddelchars(b, len - b.Column);
      break;
    case 50:
      edtsearch(0);
      break;
    case 51:
      edtwrite();
      break;
    case 52: case 56:
      pbeep();
      break;
    case 53: rstate() = 54; break;
    case 54: rstate() = 55; break;
    case 55: rstate() = 56; break;
    case 57:
      edtundelete();
      break;
    case 58: {
      // A modified buffer is named once; Alt-X again leaves.
      int32_t m = 0;
      // Buffer 0 is passed over, so lines left on the delete stack do not hold up the exit.
      for (int32_t i = 1; i < 10 && !m; ++i)
        if (e.buf[i].BufFlags & kBufModified) m = i;
      if (m && !e.exitasked) {
        e.exitasked = 1;
        std::string name = e.buf[m].FileName.empty() ? "noname" : e.buf[m].FileName;
        showmsg("Buffer " + std::to_string(m) + " (" + name + ") not written; Alt-X again to leave");
        break;
      }
      leave(true);
      break;
    }
    default:
      break;
  }
}

// Help: the help file's dialog in a framed window inside the console
// window, from a topic (0 its choice of pages, else that page), with the
// screen under it put back at the end.
constexpr const char* kHelpFile = "editor.tut";

// Undoes helpstart: the saved screen goes back, then both window records. The help's message
// number is cleared so that it does not carry over into the editor.
void helpdone() {
  tEditorState& e = edt();
  tConsole& c = activeconsole();
  if (e.helpsave) {
    winrestore(c.consolewin, e.helpsave);
    freemem(e.helpsave);
    e.helpsave = nullptr;
  }
  c.consolewin = e.helpconsole;
  c.curtextwin = e.helptext;
  rstate() = 48;
  // Esc only leaves help; a help file that cannot be read is said so on
  // the message row.
  int32_t m = msg();
  setmsg(0);
  if (m != 0 && m != 30) edtmsg(20);
}

void helprun() {
  rundialog(kHelpFile, edt().helptopic);
  int32_t s = rstate();
  // The dialog stops in state 24 or 30 when it needs another event. These are stored as 60 and 61,
  // so the next step comes back to help and not to the editor's own prompts.
  if (s == 24 || s == 30) rstate() = s == 24 ? 60 : 61;
  else helpdone();
}

// Keeps the console's two window records before replacing them, since the dialog runs in whatever
// window the console holds. Without a console there is only a message.
void helpstart(int32_t topic) {
  tEditorState& e = edt();
  if (!curconsole) {
    edtmsg(20);
    return;
  }
  tConsole& c = activeconsole();
  e.helptopic = topic;
  e.helpconsole = c.consolewin;
  e.helptext = c.curtextwin;
  tTextWin w = c.consolewin;
  // Columns 0 to 79 become 4 to 77. The lower bounds keep right and bottom from passing left and
  // top in a tiny window.
  w.left = uint8_t(w.left + 4), w.top = uint8_t(w.top + 2);
  w.right = uint8_t(std::max<int>(w.left, w.right - 2)), w.bottom = uint8_t(std::max<int>(w.top, w.bottom - 2));
  w.frame = 1;
  // As the editor's own lines: an unframed console's frame colours would
  // paint the help window's frame as bars.
  if (e.helpconsole.frame == 0) w.frameattr = w.attr;
  e.helpframe = e.helpconsole.frame;
  // Without room for the screen under it, help still runs; nothing comes back.
  e.helpsave = static_cast<uint8_t*>(getmem(size_t(windowsavesize(w))));
  if (e.helpsave) winsave(w, e.helpsave);
  c.consolewin = w;
  c.curtextwin = w;
  // State 0 makes the dialog start from its beginning and not resume.
  rstate() = 0;
  helprun();
}

void helpstep(int32_t state) {
  // Turns the stored number back into the dialog's own state before resuming it.
  rstate() = state == 60 ? 24 : 30;
  helprun();
}

// Runs with the state already at 48, so a case that does nothing more returns to normal editing.
// Translation is a chain: 56 takes the pattern, 57 the replacement, and 49 then takes one key per
// match; an empty answer breaks it off.
void answerstate(int32_t state) {
  tEditorState& e = edt();
  std::string a = edanswer();
  switch (state) {
    case 49:
      translatekey(inputstate().event / 256, inputstate().event & 255);
      break;
    case 50: case 58:
      pbeep();
      break;
    case 51:
      edtread(1);
      break;
    case 52:
      if (!a.empty()) {
        e.cur->FileName = a;
        edtshowname();
      }
      break;
    case 53:
      edtsearch(1);
      break;
    case 54:
      edtgoline();
      break;
    case 55:
      edtread(0);
      break;
    case 56:
      if (!a.empty()) {
        // The first byte holds the length, which limits a pattern to 255 characters.
        e.pattern[0] = uint8_t(std::min<size_t>(a.size(), 255));
        std::memcpy(e.pattern + 1, a.data(), e.pattern[0]);
        rstate() = 57;
      }
      break;
    case 57:
      if (!a.empty() && edtsearch(2)) {
        edtmsg(23);
        rstate() = 49;
      }
      break;
    case 60: case 61:
      helpstep(state);
      break;
    default:
      break;
  }
}

}  // namespace

// Returns the console's live window, so while help is up this is the help window; code that needs
// fixed bounds takes a copy.
const tTextWin& edconsole() {
  // Without a console (an offline run) the editor works on an 80 x 25 area
  // that is never drawn.
  static const tTextWin none;
  return curconsole ? activeconsole().consolewin : none;
}

// A negative line end means no answer. The length is bounded, so a buffer filled without a
// terminator is not read past its end.
std::string edanswer() {
  if (sessionstate().lineend < 0) return {};
  return std::string(sessionstate().linebuf, strnlen(sessionstate().linebuf, size_t(kLineMax)));
}

// Makes the session's editor on first use. The state sits behind a pointer of its own, so
// references to it hold until the session is released, even when other sessions are added.
tEditorState& edt() {
  auto& box = editors()[cursession];
  if (!box) box = std::make_unique<tEditorBox>();
  return box->state;
}

void edtrelease(tSessionState* s) { editors().erase(s); }

int32_t edtcount() { return int32_t(editors().size()); }

int32_t edcount(const tEditBuffer& b) { return b.Lines ? b.Lines[kStrmCountWord] : 0; }
int32_t edline(const tEditBuffer& b) { return b.Lines ? b.Lines[kStrmPosWord] : 0; }
// True when the line was reached; the seek reports success as 0.
bool edgo(tEditBuffer& b, int32_t n) { return b.Lines && strmseek(b.Lines, 0, n) == 0; }

// Returns a copy, so the text outlives a later edit or deletion of the line; moving a block
// depends on that.
std::string edtext(tEditBuffer& b) {
  if (!b.Lines || edcount(b) == 0) return {};
  int32_t n = 0;
  const char* t = strmline(b.Lines, &n);
  return std::string(t, size_t(n));
}

// Reads the mark byte of the line the stream stands on; seek first. Without a stream the answer is
// 0.
uint8_t edmark(tEditBuffer& b) {
  if (!b.Lines) return 0;
  const uint8_t* d = strmdata(b.Lines);
  return d[0] ? d[1] : 0;
}

// The mark is the item's fixed byte, kept apart from the text, so setting it does not change the
// line's length.
void edsetmark(tEditBuffer& b, uint8_t m) {
  uint32_t n = 0;
  uint8_t* fixed = nullptr;
  if (b.LineList && listget(b.LineList, &n, &fixed, 1) && fixed) fixed[0] = m;
}

// One byte less than the store's largest item. Before there is a store this is 0, so every line
// but an empty one counts as too long.
int32_t edmaxline() {
  tEditorState& e = edt();
  return e.store ? int32_t(listmaxitem(e.store)) - 1 : 0;
}

// All buffers of a session share one store, made at the first open. On failure both pointers of a
// freshly closed buffer stay null, and the counting and seeking functions treat that as an empty
// buffer.
bool edopen(tEditBuffer& b) {
  tEditorState& e = edt();
  if (!e.store) e.store = storecreate(nullptr, sharedlevel(), 0);
  if (!e.store) return false;
  b.LineList = listcreate(e.store, 1);
  if (!b.LineList) return false;
  b.Lines = strmopenfile(b.LineList, "noname", 6, 0);
  if (!b.Lines) {
    listclose(b.LineList);
    b.LineList = nullptr;
    return false;
  }
  // A new stream holds one empty line; it is unmarked.
  edsetmark(b, 0);
  return true;
}

// The stream is released before the list it was opened on. Clearing both pointers makes a second
// call do nothing.
void edclose(tEditBuffer& b) {
  if (b.Lines) strmrelease(b.Lines);
  if (b.LineList) listclose(b.LineList);
  b.Lines = nullptr;
  b.LineList = nullptr;
}

void edput(const char* text, int32_t n, int32_t attr, int32_t col, int32_t row) {
  if (!curconsole || n <= 0) return;
  // Counts only cells really sent to the screen; calls without a console or with nothing to write
  // have returned already.
  edtcells += n;
  winputs(text, n, attr, col, row);
}

void edputch(uint8_t ch, int32_t n, int32_t attr, int32_t col, int32_t row) {
  if (!curconsole || n <= 0) return;
  edtcells += n;
  winputchn(ch, n, attr, col, row);
}

// Numbers outside the table are ignored. The line buffer is read at the time of the call, so a
// file message shows whatever name is in it then.
void edtmsg(int32_t n) {
  if (n < 0 || n > 30) return;
  tEditorState& e = edt();
  std::string t = kMessages[n];
  int32_t w = e.msgwin.right - e.msgwin.left + 1;
  if (n <= 5) {
    t += edanswer();
    if (n == 2) t += "; new file assumed";
    if (int32_t(t.size()) > w) t.resize(size_t(std::max(0, w)));
  } else if (n == 12) {
    t.append(reinterpret_cast<const char*>(e.pattern + 1), e.pattern[0]);
    if (t.size() > 63) t.resize(63);
  }
  showmsg(t);
}

void edtshowpos(int32_t all) {
  tEditorState& e = edt();
  if (!curconsole || !e.cur) return;
  tEditBuffer& b = *e.cur;
  int32_t v[4] = {b.FirstCol + 1, b.Column + 1, edline(b), edcount(b)};
  int32_t R = cw().right;
  for (int32_t i = 0; i < 4; ++i) {
    // Only values that changed since they were last drawn are written again.
    if (!all && v[i] == e.shown[i]) continue;
    e.shown[i] = v[i];
    // Counted from the right edge: three cells for the first column, three for the cursor column,
    // five for the line and, behind the "/", five for the count.
    if (i == 0) putnum(v[i], 3, true, R - 18);
    if (i == 1) putnum(v[i], 3, true, R - 14);
    if (i == 2) putnum(v[i], 5, true, R - 10);
    if (i == 3) putnum(v[i], 5, false, R - 4);
  }
}

void edtshowname() {
  tEditorState& e = edt();
  if (!curconsole || !e.cur) return;
  // The name may run up to the cell before the "B" of the buffer number: with a right edge of 79
  // and the name at 14 that is 44 cells, 14 to 57.
  int32_t w = cw().right - 22 - e.namecol + 1;
  if (w <= 0) return;
  std::string n = e.cur->FileName;
  // Pads a short name with blanks to wipe the previous one, and cuts a long one.
  n.resize(size_t(w), ' ');
  edput(n.data(), w, e.cur->Pane.attr, e.namecol, e.statrow);
}

// The editor's text cursor, title and status row over the console window;
// the buffers are renewed unless Esc kept them.
void edtinit() {
  tEditorState& e = edt();
  const tTextWin c = cw();
  int32_t L = c.left, T = c.top, R = c.right;
  if (curconsole) {
    tTextWin w = c;
    scrclear(activeconsole().screenbuf, w);
    winframe(w);
    winrefresh(w, 1);
    winseparator(c, T + 2);
  }
  edput("EDITOR Menu", 11, c.attr, L + 1, T);
  edput("Alt-H,L:Help", 12, c.attr, L + 1, T + 1);
  e.msgwin = c;
  e.msgwin.left = uint8_t(L + 13);
  e.msgwin.right = uint8_t(std::min(R, L + 80));
  e.msgwin.top = e.msgwin.bottom = uint8_t(T);
  e.msgwin.frame = 0;
  e.msgwin.attr = c.hiattr;
  // Prompts appear on the status row, unframed.
  tInputState& in = inputstate();
  in.editorprompt = c;
  in.editorprompt.left = uint8_t(L + 1);
  in.editorprompt.right = uint8_t(std::min(R, L + 80));
  in.editorprompt.top = in.editorprompt.bottom = uint8_t(T + 1);
  in.editorprompt.frame = 0;
  in.editorpromptset = 1;
  e.statcol = R - 21;
  e.statrow = T + 1;
  e.namecol = L + 14;
  if (curconsole) {
    // The line character is read back from the separator just drawn; if that cell is blank, the
    // left edge of the same row is tried.
    e.linech = uint8_t(scrcell(activeconsole().screenbuf, activeconsole().ttycol, T + 2) & 255);
    if (e.linech == 0 || e.linech == ' ') e.linech = uint8_t(scrcell(activeconsole().screenbuf, L, T + 2) & 255);
  }
  edput("B", 1, c.frameattr, R - 21, T + 1);
  edput("1", 1, c.frameattr, R - 20, T + 1);
  edput("/", 1, c.frameattr, R - 5, T + 1);
  // Kept buffers are used only if buffer 1 still has its stream.
  if (!e.keep || !e.buf[1].Lines) newbuffers();
  e.keep = 0;
  // No position is -1, so each number counts as changed.
  for (auto& v : e.shown) v = -1;
  edtlayout(e.layout);
  edtshowpos(1);
  // Text already in the line buffer is taken as a file name and read into the current buffer,
  // which is why the buffers and panes are set up first.
  if (!edanswer().empty()) edtread(1);
}

// Must run before the editor can be reached through these hooks; the second one frees a session's
// editor when that session is released.
void edtinstall() {
  editorstep = edtrun;
  sessionrelease = edtrelease;
}

// An event carries the command number above its low byte and the typed character in it: 1 * 256 +
// 65 is command 1 with "A".
void edtrun() {
  int32_t state = rstate();
  int32_t ev = inputstate().event;
  if (state == 0) {
    edtinit();
    rstate() = 48;
    refresh();
    return;
  }
  // Set before the dispatch, so a handler that wants something other than a plain key next
  // overrides it.
  rstate() = 48;
  if (state == 48) {
    edt().cmd = ev / 256;
    command(ev / 256, ev & 255);
  } else {
    answerstate(state);
  }
  // A help step redraws neither the status row nor the cursor.
  if (rstate() == 0 || rstate() == 60 || rstate() == 61) return;
  refresh();
}

}  // namespace vendrika
