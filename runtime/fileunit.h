// File units 1 to 7, word transfers through packed references, and disk
// variables kept in the arena at the top of the data area.
//
// A unit is closed, a text file, or the record stream 4 of a store file. The
// unit kinds and handles live in the session (tUnitState); the message number
// and the I/O status are the session's work words. Every operation clears
// the I/O status first; a failure sets it only while it is 0.
#pragma once

#include <cstdint>

namespace vendrika {

struct tRecStream;

constexpr int32_t kUnits = 7;
constexpr int32_t kTransferWords = 200;
constexpr int32_t kTransferBytes = 4 * kTransferWords;

enum : uint8_t { kUnitClosed = 0, kUnitText = 1, kUnitStream = 2 };

enum : int32_t {
  kStatusFailed = 1,     // open, close or seek failed
  kStatusWrongKind = 23, // a word or byte operation on a unit that is no store stream
};

enum : int32_t {
  kMsgArenaFull = 502,
  kMsgNoSelection = 504,
  kMsgNoStorage = 514,
  kMsgTransferTooLong = 528,
  kMsgCatNotFound = 719,
  kMsgCatLength = 720,
  kMsgCatEntry = 721,
  kMsgWriteWords = 748,
  kMsgReadWords = 749,
  kMsgPastUnit = 750,
};

// A packed reference holds a word position of 28 bits.
constexpr int64_t kUnitWords = int64_t(1) << 28;

// Per-session words of the file layer.
struct tUnitState {
  uint8_t kind[kUnits] = {};
  uint32_t handle[kUnits] = {};  // text: file handle; stream: arena address of the tRecStream
  int32_t readonly = 0;          // the next store open is read-only
  int32_t freemark = -1;         // highest free word below the arena; -1 until first use
  int32_t namelength = 0;        // getfilename's result: the length plus 1
  char prefix[64] = {};          // default file prefix
};

// A second read-only request word (the expression machine's), cleared with
// the unit's own when a store is opened.
inline int32_t* (*extrareadonly)() = nullptr;

// Opens a file definition (its dictionary entry) that is not open yet on
// its unit, before a disk variable of it is read; sets msgno on failure.
inline void (*fileopenhook)(int32_t def) = nullptr;

// Opens again the file that a file definition fixed on unit n, when the
// unit has been closed since (a statement that closes every unit), before a
// disk variable mapped to the unit is read or written; sets msgno when the
// file cannot be opened. Units no definition holds stay closed.
inline void (*unitreopenhook)(int32_t n) = nullptr;

// The transfer buffer (process-wide).
int32_t* transferbuf();

// Units (n is 1 to 7).
int32_t unitclose(int32_t n);
void unitcloseall();
int32_t unitcreatetext(int32_t n, const char* name);
int32_t unitopentext(int32_t n, const char* name);
uint32_t unitcreatedb(int32_t n, const char* name);  // the stream's arena address, 0 on failure
uint32_t unitopendb(int32_t n, const char* name);
int32_t unitappendwords(int32_t n, const int32_t* from, int32_t count, int32_t* offset);
int32_t unitwritewords(int32_t n, const int32_t* from, int32_t count, int32_t offset);
int32_t unitreadwords(int32_t n, int32_t* to, int32_t count, int32_t offset);
int32_t unitwritebytes(int32_t n, const void* buffer, int32_t count);
int32_t unitreadbytes(int32_t n, void* buffer, int32_t count);
int64_t unitseek(int32_t n, int64_t offset, int32_t whence);
int32_t unitextend(int32_t n, int32_t count, int32_t value);
int32_t unitkind(int32_t n);
// The record stream of a store unit (null for other kinds).
tRecStream* unitstream(int32_t n);
// The open text file of a unit (null for other kinds).
void* unitfile(int32_t n);

// Opens a data-bank unit 1 to 6: mode below 1 opens an existing bank (a
// negative mode creates one when it cannot be opened); otherwise creates a
// new bank. Sets msgno (702, 705, 706, 707, 709).
void dbopenunit(const char* name, int32_t unit, int32_t mode);
// Reads a catalogue entry of the bank on the unit into buffer (at most cap
// words); key: a name code, or a negated catalogue number. Sets msgno 719,
// 720 or 721 on failure; returns the words read.
int32_t dbcatalogread(int32_t unit, int32_t key, int32_t* buffer, int32_t cap);

// Packed references: area in bits 28-31 (0 data, 1-6 a unit, 7+ dictionary).
// Byte counts above the transfer buffer's 800 bytes are refused (528).
// The packed reference of a bank variable of `words` words at `position` of
// unit 1 to 6; 0 with message 750 when the variable does not lie wholly
// inside the unit's kUnitWords words (it would reach the next unit's file).
int32_t unitref(int32_t unit, int64_t position, int64_t words);
void getwords(int32_t ref, int32_t bytes);
void putwords(int32_t ref, int32_t bytes);

// Disk variables and the arena.
void arenaalloc(int32_t mode, int32_t entry);
void arenaunmark();
int32_t arenafreemark();
void diskvar(int32_t mode, int32_t entry);
double varratio(int32_t entry);

// Reads the next element of a sequential file definition (its dictionary
// entry): positive when one was read, 0 at the limit, -1 on failure.
int32_t unitreadnext(int32_t reader);

}  // namespace vendrika
