// Statement lines for the command loop: from the console line editor, from
// statement files and from command files read through the preprocessor
// (#ifdef, #ifndef, #elsedef, #elsendef, #else, #endif, #end, #include), with
// continuation lines joined into one statement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interp/cmdstate.h"

namespace vendrika {

enum : int32_t {
  kErrQuotedTooLong = 115,
  kErrEndOfInput = 722,
  kErrClosingQuote = 202,
  kErrStmtRunsOn = 583,
  kErrStmtTooLong = 560,
  kMsgEsc = 30,
  kMsgHelp = 31,
  kMsgLineTooLong = 442,
};

// Offset of the matching record's value byte in a counted keyword table
// ([u8 count] then records [u8 total length][keyword][NUL][value]), 0 none.
int32_t kwfind(const uint8_t* table, size_t size, const char* text);

// The metacommand table and the (empty) table of defined names.
extern const uint8_t metacmdtable[];
extern const size_t metacmdsize;

// Reads the next line to deliver from the current input stream into buf
// (at most n - 1 characters and a NUL). The count of physical lines
// consumed, 0 at the end of the outermost stream. A longer line is passed
// over whole: buf is left empty and inputstate().overlong holds its length.
int32_t srcreadline(char* buf, int32_t n);
// Gives a line back to the statement source: the next srcreadline reads it.
void givebackline(const char* line);
// Closes every include file still open and empties the condition stack.
void srcreset();
// Drops the statement source: the input goes back to standard input and an
// output file is closed.
void closeinput();

void getstmtline();
void splitstmt();

// Puts a command file (cmdfile 1) or a statement file on the input of the
// current session. inputmode is the mode to read it with (statement files).
bool stmtfileopen(const char* name, int32_t mode, int32_t cmdfile);

}  // namespace vendrika
