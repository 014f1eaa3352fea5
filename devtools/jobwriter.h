// The job-code writer: compiled statements of the session's code area back
// into statement text, one statement at a time, through the listing line.
// Expression statements go through the templates; block statements write
// their bodies by calling the writer again.
#pragma once

#include <cstdint>

namespace vendrika {

struct tJobWriter {
  int32_t pos = 0;     // code-area word of the statement to write
  int32_t result = 0;  // 0 go on, -1 the END of a block was met, > 0 stop (message)
  bool stringspace = false;  // C: the last local of the function is a text
  int32_t unwritten = 0;     // the job code that had no written form
};

extern tJobWriter jw;

// Writes the statement at jw.pos with indent level and advances jw.pos.
void writejob(int32_t level);
// The expression whose bytes follow code word jw.pos, up to its END
// operation, through the templates; jw.pos moves to the word behind it.
void writeexprline(int32_t level);
// Writes statements at level until the END of the block; false when the
// writing stopped (jw.result > 0).
bool writeblock(int32_t level);
// The item list of a WRITE from code word *at up to its 0 word, in
// parentheses; false (nothing more to trust) for an item without a written
// form. *at moves behind the list.
bool writeexprlist(int32_t* at);
// A value reference and its format word; false when it has no written form.
bool writevalueref(int32_t* at);
void writeformat(int32_t f);
// The rest of a DEFINE TABLE line behind the table's name (entry e):
// " (SETS) ROWS (ROWS)" and its options; false when it has no written form.
bool writetabledef(int32_t e);
// The SELECT option pairs from code word at, up to the 0 code.
void writeoptions(int32_t* at);

}  // namespace vendrika
