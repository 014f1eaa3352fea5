// The record statement (job 7): [7][file definition][form][operands]: 3
// SELECT positions the file by record number or key (an item list whose
// first value counts), 4 WRITE writes the record, 5 READ reads the next one
// (a text file: the item list as one line), 6 CLEAR closes the file.
//
// Files of records (words of the file definition e): e+3 key length in
// bytes, e+4 kind, e+5 record length in bytes, e+6 block size in words,
// e+7 the record buffer's data-area index (e+8 the bytes of it that
// declared variables take), e+9 the key tree's root, e+10 unit, e+11 the
// current record (direct: record number + 1; keyed: the block being read,
// or the negated single value), e+12 the byte size or the key's value
// count, e+13 the byte position or the values read.
//
// A keyed file is a bank whose key tree has its root in header word 6. A
// key holding one value v keeps -v in the tree; a second value makes a
// list at q: a header [count][last block] and blocks of block-size words,
// word 0 linking to the next block, the rest holding values in order. The
// first block always lies at q + 2, so that reading starts there.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kRecordSelect = 3,
  kRecordWrite = 4,
  kRecordRead = 5,
  kRecordClear = 6,
  // File kinds of a file definition's word 4.
  kFileBank = 0,
  kFileDirect = 1,
  kFileText = 2,
  kFileKeyed = 3,
  kFileExternal = 4,
  kKeyedRootWord = 6,  // the header word of the key tree's root
  kRecordMaxBytes = 65536,
  kMsgRecordNoFile = 415,  // the record statement names no file definition
  kMsgRecordClose = 416,   // CLEAR: the file cannot be closed
  kMsgRecordFit = 450,     // a variable or key beyond the record's length
  kMsgBlockSize = 451,     // a keyed file's block below 2 words
  kMsgKeyedValue = 452,    // a keyed value of 0 or below
  kMsgRecordNumber = 454,  // a file line's size that is no whole number in range
  kMsgRecordBeyond = 511,
  kMsgRecordSeek = 710,
  kMsgRecordShort = 711,
  kMsgRecordNone = 712,
  kMsgRecordKey = 719,
  kMsgRecordTextEnd = 722,
  kMsgRecordNotOpen = 783,
  kMsgRecordNotOpenRead = 784,
};

// Leaves pc on the record's last word.
void dbrecordio();
// Adds the last word of a keyed file's record buffer to the values of its
// key; sets msgno when it cannot (nothing is written then).
void dbrecordwrite(int32_t def);

}  // namespace vendrika
