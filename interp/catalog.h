// Data-bank catalogues and file definitions: catalogue sets and variables
// imported into the dictionary, and the file of a file definition opened on
// its unit.
//
// File definition words, relative to its entry e: e+2 text name position,
// e+4 kind (0 data bank, 1 database stream, 2 text file, 4 external source),
// e+5 / e+6 heads of the imported sets / variables, e+7..e+9 the bank header's
// words 3, 4, 5, e+10 unit, e+11 open flag, e+12 size, e+13 position.
// Imported entries are preceded by the negated catalogue number (entry - 2)
// and the name code (entry - 1).
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kMsgDictFull = 178,
  kMsgCatKind = 528,
  kMsgVarNoRoom = 540,
  kMsgFileSize = 703,
  kMsgFileRewind = 704,
  kMsgUnitFailed = 713,
};

// Words of a catalogue entry the work block holds.
constexpr int32_t kCatWords = 64;

// A new set entry; its position, or 0 with 178.
int32_t dictaddentry(uint32_t code, int32_t size, const char* label, int32_t length);

// Imports a catalogue set / variable of the definition's bank (key: a name
// code, or a negated catalogue number); the entry goes to sessionstate().importpos.
void dbimportset(int32_t def, int32_t key, int32_t expected);
void dbimportvariable(int32_t def, int32_t key);

// Opens the file of a file definition; returns msgno.
int32_t openfiledef(int32_t def, int32_t mode, const char* name, int32_t length);
// Whether def is an entry of the file-definition chain.
bool isfiledef(int32_t def);
// Closes the file of a file definition when it is open (an external source
// through its service, another file on its unit) and clears its unit word;
// bank variables mapped onto it are unmapped, to be looked up afresh when
// next read. Returns the I/O status (nonzero: the close failed).
int32_t closefiledef(int32_t def);
// Opens a file definition by its own file name (the counted text word e+2
// points at) unless it is open on its unit already; returns msgno.
int32_t openfirstuse(int32_t def);
// The same in an open mode of openfiledef (1 makes a text file anew).
int32_t openfirstusemode(int32_t def, int32_t mode);

}  // namespace vendrika
