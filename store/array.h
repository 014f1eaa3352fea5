// Named arrays of 32-bit words kept in data banks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/databank.h"

namespace vendrika {

constexpr uint32_t kArrayTableWords = 100;
// Status of arrayopen.
constexpr uint32_t kArrayNoName = 20;
constexpr uint32_t kArrayOldFormat = 21;
// Results of the transfers: a position before the first element, a run
// beyond the last (or beyond the caller's buffer).
constexpr uint32_t kArrayBeforeFirst = 512;
constexpr uint32_t kArrayBeyondLast = 513;
// Ours: the stream could not move the words.
constexpr uint32_t kArrayIOFailed = 1;

struct tArray {
  uint32_t stream;    // tRecStream of the bank
  uint32_t tablepos;  // word position of the array table
  int32_t table[kArrayTableWords];  // words beyond the table's length are -2
};

// Finds the name in the bank's directory (selector 1: root in header word 5,
// 0: word 1). Status 0, 20 or 21, or kBankBadNode for a damaged tree.
void arrayheaderparse(tRecStream* s, const char* name, int selector, uint32_t* pos, uint32_t* status);
int arrayheaderread(tRecStream* s, uint32_t* buf, uint32_t count, uint32_t pos);
tArray* arrayopen(tRecStream* s, const char* name, uint32_t* status);
void arrayfree(tArray* a);

uint32_t arrayrwall(tArray* a, int read, uint32_t* buf);
// Row r (the elements whose last index is r).
uint32_t arrayrwrow(tArray* a, int read, uint32_t* buf, uint32_t row);
// Rows row to row + rows - 1, one behind the other in buf, in one transfer.
uint32_t arrayrwrows(tArray* a, int read, uint32_t* buf, uint32_t row, uint32_t rows);
// For arrays of three or more dimensions: the run whose last two indexes are (i, j).
uint32_t arrayrw(tArray* a, int read, uint32_t* buf, uint32_t i, uint32_t j);
// Moves a rectangular block between the array and a buffer of another
// shape; see the store's notes. Returns 0, 512 or 513 (or 1 for a stream failure).
uint32_t arraycopy(int read, tRecStream* s, const int32_t* table, uint32_t* buf, const int32_t* start,
                   const int32_t* bufsizes, const int32_t* extents, const int32_t* dimmap, uint32_t ntransfer);

// Replacing a bank file's extension (".dba" to ".ifs") is pathmerge in
// runtime/rtfile.h.

}  // namespace vendrika
