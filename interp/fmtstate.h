// Per-session words of the console executors: the choice statement, READ
// of a variable, the formatted item lists and the SELECT options that are
// session state. Part of the session struct (interp/session.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interp/workarea.h"

namespace vendrika {

struct tFmtState {
  // Choice statement: the statement waiting for its reply, and whether its
  // prompt went to the console (a refused reply then beeps instead of
  // prompting again).
  int32_t choicestmt = 0;
  int32_t choiceshown = 0;

  // READ of a variable across its input lines: the statement, the variable
  // being read and the second one of a pair, the fixed columns (first and
  // last column from 0, field width; 0 width: free format), the prompt of
  // option 4, the input kept to restore, the element's descriptor, the
  // element walk now and where the current line started, and a repeat count
  // pending from an "n*" field.
  int32_t readstmt = 0, readvar = 0, readsecond = 0;
  int32_t firstcol = 0, lastcol = 0, width = 0;
  int32_t readprompt = 0, readorder = 0, keepinput = 0, keepstream = 0;
  std::vector<int32_t> desc;
  std::vector<tWorkState::tDim> walk, linestart;
  int32_t walkcount = 0;

  // The option table of the table statements (filled by tabledims) and the
  // value accumulator of skipoperand.
  int32_t options[20] = {};
  double acc = 0;
  // The plot list tablelayout compiles next.
  int32_t layoutpos = 0;

  // The page writer of tables: 0 a printed table, else one on the screen;
  // a new table is starting; the body lines of one block (0 until known);
  // the line count at the end of the last heading.
  int32_t tablemode = 0, newtable = 0, headsize = 0, headend = 0;

  // READ of a value list across its input lines: the item in progress, the
  // active dimensions to restore at the end, the open repeat groups and the
  // walk, the scan position kept for a column item, and a repeat count
  // pending from an "n*" field with its value.
  int32_t listpos = 0, listdims = 0, listdepth = 0, listscan = -1, listrepeat = 0;
  int32_t listgroups[10][2] = {};
  std::vector<tWorkState::tDim> listwalk;
  double listvalue = 0;
  std::string listtext;

  // WRITE waiting at a pause item: the table mode of the items behind it.
  int32_t writemode = 0;

  // SELECT options kept for the statements that read them: settings[n] is
  // the value of option n (the page-writer, browse, chart and compiler
  // settings; see selectopt.cpp for those with a home of their own).
  int32_t settings[64] = {};
  // The file OUTPUT or SPOOL opened last (its name as given), the spool
  // file's mapped name while PRINTER=SPOOL holds it, and the stream output
  // returns to afterwards.
  std::string outname;
  std::string spoolname;
  int32_t savedstream = 0;
  std::string pathprefix;
  // Weights of the file sort's collating table; empty: switched off.
  std::string collate;
};

}  // namespace vendrika
