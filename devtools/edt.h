// The full-screen line editor of a command-window session: ten buffers of
// lines in item lists, up to four shown in panes of the console window.
// Every call of edtrun handles one event (command x 256 + character) and
// returns with the resume state set; nothing blocks between events.
#pragma once

#include <cstdint>
#include <string>

#include "interp/strm.h"
#include "textui/console.h"

namespace vendrika {

struct tStore;
struct tItemList;
struct tSessionState;

enum : uint32_t { kBufModified = 1, kBufOverwrite = 2, kBufBackedUp = 4, kBufShown = 8 };

struct tEditBuffer {
  tTextWin Pane;
  tStream* Lines = nullptr;      // null once released
  tItemList* LineList = nullptr; // one item per line, a one-byte mark as its data part
  int32_t Column = 0, FirstCol = 0, WantCol = 0;
  uint32_t BufFlags = 0;
  // The whole name: only the field on screen is cut.
  std::string FileName;
  // A line of the file did not fit an item: writing would lose it.
  bool cutread = false;
};

struct tEditorState {
  int32_t cmd = 0;
  tEditBuffer* cur = nullptr;
  int32_t curno = 1;
  int32_t layout = 0;
  int32_t shown[4] = {-1, -1, -1, -1};  // first visible column, column, line, count
  int32_t keep = 0;
  int32_t helpframe = 0, helptopic = 0;
  // While help runs: the console window as it was, the current text window,
  // and the screen under the help window (arena block, null none).
  tTextWin helpconsole, helptext;
  uint8_t* helpsave = nullptr;
  uint8_t linech = 32;
  int32_t statcol = 0, statrow = 0, namecol = 0;
  tTextWin msgwin;
  int32_t markbuf = 0, mark1 = 0, mark2 = 0;
  int32_t tabwidth = 8;
  uint8_t pattern[256] = {}, repl[256] = {};
  int32_t panebuf[4] = {1, 2, 3, 4};
  int32_t stopline = 0, stopcol = 0;
  // Where the current translation began, moved by what replacements before
  // it on its line added, so a wrapped search stops there.
  int32_t origline = 0, origcol = 0;
  // Alt-X was refused once because a buffer was modified.
  int32_t exitasked = 0;
  tEditBuffer buf[10];
  tStore* store = nullptr;  // the memory store of the buffers' item lists
};

// The current session's editor state (made on first use).
tEditorState& edt();
// Frees the editor state of a session (its item lists and memory store).
void edtrelease(tSessionState* s);
// Sessions that hold an editor state.
int32_t edtcount();

void edtrun();
// Makes edtrun the interpreter's job 21.
void edtinstall();
void edtinit();
void edtmsg(int32_t n);
void edtshowpos(int32_t all);
void edtshowname();

// Files.
void edtread(int32_t mode);
void edtwrite();
// Test hook: called after the temporary file is written and before it is
// renamed; a nonzero result fails the write there.
inline int32_t (*edtwritefault)() = nullptr;

// Marks, blocks, delete stack, go to line.
void edtmark();
void edtmarkshift(int32_t line, int32_t n);
void edtblockcmd(int32_t move);
int32_t edtblockins(int32_t src, int32_t dst, int32_t first, int32_t last, int32_t target, int32_t move);
void edtblockdel();
void edtundelete();
void edtgoline();
int32_t edtnumval(const char* text, int32_t n, int32_t* value);

// Find and translate.
int32_t edtsearch(int32_t mode);
int32_t edtfind();

// Panes.
void edtlayout(int32_t n);
void edtpane(int32_t p);
void edtclampcur(int32_t dx, int32_t dy);

// Viewport.
void edshowcursor(tEditBuffer& b, int32_t line, int32_t row, int32_t col, int32_t scol, int32_t edge);
int32_t edfitrow(tEditBuffer& b, int32_t n, int32_t row);
void edpaintlines(tEditBuffer& b, int32_t firstcol, int32_t left, int32_t width, int32_t row, int32_t count);
void edrepaintcur(tEditBuffer& b);
void eddelline(tEditBuffer& b);
int32_t edinsertline(tEditBuffer& b, int32_t where, const char* text, int32_t len, uint8_t mark);
int32_t eddelchars(tEditBuffer& b, int32_t n);
int32_t edtypechar(tEditBuffer& b, uint8_t ch);

// The text in the interpreter's line buffer: the operand at the start, then
// each prompt's answer (terminated; an empty line when lineend is -1).
std::string edanswer();
// The console window the editor covers.
const tTextWin& edconsole();

// Line access over a buffer's stream.
int32_t edcount(const tEditBuffer& b);
int32_t edline(const tEditBuffer& b);
bool edgo(tEditBuffer& b, int32_t n);
std::string edtext(tEditBuffer& b);
uint8_t edmark(tEditBuffer& b);
void edsetmark(tEditBuffer& b, uint8_t m);
// Largest line an item of the buffer's list holds.
int32_t edmaxline();
bool edopen(tEditBuffer& b);
void edclose(tEditBuffer& b);

// Cells written to the console by the editor since the last reset (tests).
inline int64_t edtcells = 0;
void edput(const char* text, int32_t n, int32_t attr, int32_t col, int32_t row);
void edputch(uint8_t ch, int32_t n, int32_t attr, int32_t col, int32_t row);

}  // namespace vendrika
