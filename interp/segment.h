// Compiled segments between the work areas and the segment file on unit 1:
// the segment statements' compile step, writing, loading and the data words.
#pragma once

#include <cstdint>
#include <vector>

#include "store/segfile.h"

namespace vendrika {

enum : int32_t {
  kMsgSegInProc = 155,
  kMsgSegTooDeep = 156,
  kMsgSegNoName = 157,
  kMsgSegMainName = 158,
  kMsgSegNoneOpen = 159,
  kMsgSegNameDiffers = 160,
  kMsgSegEmpty = 161,
  kMsgSegStillOpen = 162,
  kMsgSegEntryToken = 163,
  kMsgSegEntryNotProc = 164,
  kMsgSegEntryParen = 165,
  kMsgSegTrailing = 166,
};

constexpr int32_t kSegMaxOpen = 11;

// What start-up says of a segment file it refuses.
constexpr const char* kSegFileBroken = "The interface description file is not well-formed.";

// Statement variants of the segment statements.
// kSegOpenFile: OPEN SEGMENT "FILE" [, STATUS = NEW | OLD] puts the segment
// file that later closing statements write to on unit 1.
enum : int32_t { kSegOpen = 1, kSegClose = 2, kSegCloseMain = 3, kSegOpenFile = 4 };

struct tFixup {
  int32_t area;  // 0 code area, 1 dictionary
  int32_t index;
  int32_t value;
};

// -2 write the main segment's data words, -1 load the main segment, 0 the
// segment statements' compile step, 1 nothing, 2 load the segment named by
// the running statement (operand words pc + 1, and pc + 2 an entry
// procedure's name code or 0), 3 and more: segmentvalues(op - 3) of the
// segment named at pc + 1.
int32_t pakop(int32_t op);

// Compiles a segment statement of the given variant from the line's scan
// position; returns the code fill.
int32_t segmentend(int32_t variant);

// Cuts every chain link at or above start; with record set each cut word is
// added to out.
int32_t segmentunlink(int32_t start, bool record, std::vector<tFixup>* out);

// Applies triples; false (nothing half-done beyond the triples before the
// bad one) when one names a word other than a chain head of the code area
// or a dictionary word below lo, or a value outside [lo, hi).
bool storewords(const tFixup* t, int32_t count, int32_t lo, int32_t hi);

// Loads a segment (name: kSegMainCode for the main program); entryname 0
// keeps the stored entry procedure. Sets msgno. For the start-up load the
// entry procedure goes to the session's entryproc (start-up types its name).
// Otherwise it is entered as a call enters it, returning behind the loading
// statement (words placed at the code fill carry the return when the
// statement names the entry); without one, a load outside a procedure puts
// the end job at the code fill and pc before it. Returns into code the
// segment overwrote go to an end job at the code fill instead.
void segmentload(int32_t op, uint32_t name, uint32_t entryname);

// Reads (op above 0) or writes (0 or below) the data words of a segment.
int32_t segmentvalues(int32_t op, uint32_t name);

}  // namespace vendrika
