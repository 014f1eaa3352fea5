// The interpreter's per-session words. One struct per session; making a
// session current switches the one pointer below. Later work extends it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/menutext.h"
#include "interp/cmdstate.h"
#include "interp/browse.h"
#include "interp/chart.h"
#include "interp/fmtstate.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "textui/menus.h"

namespace vendrika {

// A statement line holds at most this many characters, so the text reader
// can always append its one blank inside the buffer.
constexpr int32_t kLineBufSize = 5000;
constexpr int32_t kLineMax = kLineBufSize - 1;

struct tSessionState {
  // Lexer.
  char linebuf[kLineBufSize] = {};
  int32_t lineend = -1;   // index of the last character; -1 for an empty line
  int32_t scanpos = 0;    // next character to read
  int32_t tokstart = 0;   // where the last token began
  int32_t toktype = 0;    // 0 end, -1 end after a passed comma, 1 symbol, 2 name, 3 integer, 4 real
  uint32_t tokvalue = 0;  // integer, name code, character code or f32 bits
  double tokreal = 0;     // full value of the last number
  int32_t fracdigits = 0; // digits behind the point of the last real
  int32_t namestart = 26; // highest character code that starts a name
  int32_t commamode = 3;  // nonzero: one comma between tokens is passed over
  int32_t scanlength = 0; // how far the last name or number reader read
  int32_t lowernames = 0; // names decode in lower case
  // File units and the output line.
  tUnitState units;
  tOutState out;
  // Statement interpreter.
  int32_t runmode = 0;         // the run option: 1 steps one statement, 4 yields to paint
  int32_t handlers[5] = {};    // handler blocks of messages 71 to 75
  // The text window error reports are shown in; all zero bytes: none.
  tTextWin errwindow{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int32_t errsave = 0;         // dictionary index of the screen under a shown report, 0 none
  char helptopic[64] = {};
  // The text-mode menus' single instances.
  tFieldEditor fieldeditor;
  tMenuScreen menuscreen;
  tPickList picklist;
  tMenuLibState menulib;
  tMenuDefState menudef;
  tDialogState dialog;
  int32_t loopset = 0;         // the set of the innermost DO
  std::vector<int32_t> callstack;  // saved frames of procedures called again while active
  // The values of a procedure's own variables (parameters and locals) as
  // its older activation left them, one record per call that re-entered it;
  // `frame` is the call stack's size before that call's frame went on it.
  struct tSavedLocals {
    size_t frame = 0;
    std::vector<int32_t> words;  // per variable: data index, count, values
  };
  std::vector<tSavedLocals> savedlocals;
  // Units records for the next external program RUN starts.
  std::vector<std::string> unitrecords;
  // Statement input, the line editor and the command loop.
  tInputState input;
  // Segment file: the segments open in compilation (name code and the code,
  // dictionary and data fills at the opening) and the entry procedure the
  // main segment's load found.
  int32_t segdepth = 0;
  int32_t segstack[11][4] = {};
  int32_t entryproc = 0;
  // Catalogue imports: the dictionary position of the entry an import found
  // or made.
  int32_t importpos = 0;
  // Console executors and formatted input and output.
  tFmtState fmt;
  // The table statement in progress.
  tBrowseState browse;
  // The PLOT statement in progress.
  tChartState chart;
};

inline tSessionState* cursession = nullptr;
// Frees what a higher layer keeps for a session (the editor's buffers) when
// the session is released.
inline void (*sessionrelease)(tSessionState* s) = nullptr;
inline tSessionState& sessionstate() { return *cursession; }
// Parts of the current session that many files reach.
inline tFmtState& fmtstate() { return sessionstate().fmt; }
inline int32_t* fmtoptions() { return sessionstate().fmt.options; }
inline tPickList& picklist() { return sessionstate().picklist; }

}  // namespace vendrika
