// Per-session words of statement input, the command-file preprocessor, the
// command-line editor and the command loop.
// Part of the session struct (interp/session.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/parsestate.h"
#include "textui/console.h"

namespace vendrika {

constexpr int32_t kCondDepth = 10;      // nested condition blocks of the preprocessor
constexpr int32_t kIncludeDepth = 6;    // nested include files
constexpr int32_t kHistorySize = 1000;  // bytes of the editor's history
constexpr int32_t kSourceLine = 512;    // bytes read per physical line

struct tInputState {
  // Statement input.
  int32_t stmtoff = 0;      // where the next physical line goes in linebuf
  int32_t cmdfilemode = 0;  // 1 while a command file is read
  int32_t inputwait = 0;    // 1 a command file's '#' line waits for a key; 2 the editor waits
  int32_t linecount = 0;    // lines read from statement files
  int32_t readline = 0;     // linecount of the physical line just read; 0 typed or unnumbered
  // Where each physical line of the statement in linebuf starts and its line
  // number (pairs), so a report can name a token's line and column.
  std::vector<int32_t> stmtlines;
  int32_t firstline = 1;    // no statement-file line read yet
  int32_t listmode = 0, listnumbers = 0, pageline = 0;
  int32_t printmode = 0;    // negative: console lines also go to the listing channel
  int32_t echostream = 0;   // 0 none, 1 standard output, else an output stream value
  int32_t maxquoted = 800;
  // The splitter's state carried across the lines of one statement.
  char lastch = 0;
  char quote = 0;
  int32_t depth = 0, quoted = 0, assigned = 0;
  // A command file's '#' line shown and waiting for its key.
  int32_t shownlen = 0, savedcol = 0, savedrow = 0;

  // Preprocessor: kept per session, since the input stream it reads is.
  int32_t condstack[kCondDepth] = {};
  int32_t condtop = -1;
  int32_t condover = 0;  // blocks opened beyond the stack; their lines are skipped
  int32_t includestack[kIncludeDepth] = {};
  int32_t includedepth = 0;
  std::string notice;  // the last complaint shown (also as a message box)

  // Line editor.
  tTextWin editwin;        // the window edited in (a copy)
  tTextWin savedwin;       // its geometry before the edit narrowed it
  int32_t editwindow = 0;  // the window entry passed, 0 none
  int32_t usecurtext = 0;  // editing in curtextwin
  int32_t startcol = 0, promptcol = 0, editrow = 0;
  int32_t editmode = 1;    // 1 insert, 2 overwrite
  int32_t fieldwidth = 0;  // columns from the start column to the right edge
  int32_t scroll = 0;      // characters scrolled out at the left
  int32_t histpos = 0, histfill = 0;
  uint8_t history[kHistorySize] = {};
  int32_t editing = 0;     // a line is open in the editor
  const char* prompt = nullptr;
  int32_t promptlen = 0;
  // The framed one-line window of the prompting wait states, and the
  // screen cells under it while it is open.
  tTextWin promptwin;
  int32_t promptopen = 0;
  // Set while the full-screen editor runs: its prompts take this unframed
  // window on its status row instead.
  tTextWin editorprompt;
  int32_t editorpromptset = 0;
  std::vector<uint8_t> promptunder;
  // Key scripts.
  int32_t lastkey = 0, repeat = 0;

  // Events: the session's event word and its follow-up word.
  int32_t event = 0, followup = 0;

  // Command loop and driver.
  int32_t pendingclass = 0;
  int32_t drivercmd = 10;
  int32_t cmdrepeat = 0;   // statements the current driver command has run
  int32_t parseentry = 10;
  int32_t debug = 0;       // the DEBUG option: 0 OFF, 1 ON, 2 TRACE
  int32_t savedinput = 0;  // inputmode kept over a DEBUG=ON pause
  int32_t topblock = 0;    // emitbase of an outermost block typed at command level
  // Lines of a procedure whose header failed are passed over up to its END:
  // the depth of the blocks open in it, 0 when nothing is skipped.
  int32_t skipdepth = 0;
  int32_t errorcount = 0;  // errors reported since the session began
  // A statement-file line that was longer than the room for it: its length
  // (the line was passed over whole); 0 when the last line fitted.
  int32_t overlong = 0;
  // A typed line that met the end of the line buffer.
  int32_t typedoverflow = 0;
  // A statement-file line read while waiting for a key and given back:
  // the next line read is this one.
  std::string pending;
  bool haspending = false;
  int32_t defkind = 0;     // definition number of an open declaration block
  int32_t stmtcode = 0;    // the statement being compiled
  int32_t browseopt = 0;   // the BROWSE run option
  // The grammar parser and declaration blocks.
  tParseState parse;
  tDefState def;
};

// The current session's input words.
tInputState& inputstate();

// Input streams: 0 is standard input; others are files opened for reading.
int32_t instreamopen(const char* name);
FILE* instreamfile(int32_t stream);
void instreamclose(int32_t stream);

}  // namespace vendrika
