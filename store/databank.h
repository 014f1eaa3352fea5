// Data banks: word-addressed files (the stream of header record 4 of a
// store) with a B-tree of 42-word nodes keyed by name codes, integers or
// texts, and the arrays kept in them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/store.h"

namespace vendrika {

// Word I/O of a bank: the file units plug in here; streamwordio() serves a
// record stream. Words are little-endian 32-bit values at word positions.
struct tWordIO {
  void* ctx;
  // Each returns 0, or nonzero when the words could not be moved.
  int (*read)(void* ctx, uint32_t pos, uint32_t* words, uint32_t n);
  int (*write)(void* ctx, uint32_t pos, const uint32_t* words, uint32_t n);
  // Appends at the end; *pos receives the word position of the first word.
  int (*append)(void* ctx, const uint32_t* words, uint32_t n, uint32_t* pos);
};

tWordIO streamwordio(tRecStream* s);

// Status values of the B-tree operations.
constexpr uint32_t kBankOk = 0;
constexpr uint32_t kBankNotFound = 20;
constexpr uint32_t kBankKeyExists = 21;
constexpr uint32_t kBankEmptyTree = 26;
// Ours: a node could not be read or written, or is malformed.
constexpr uint32_t kBankBadNode = 27;
// Ours: a key the node format cannot hold (text above 76 bytes).
constexpr uint32_t kBankBadKey = 28;

// Interpreter message numbers of the bank operations.
constexpr uint32_t kMsgBankOpenFailed = 702;
constexpr uint32_t kMsgBankCreateFailed = 705;
constexpr uint32_t kMsgBadUnit = 706;
constexpr uint32_t kMsgBankHeaderUnreadable = 707;
constexpr uint32_t kMsgBankHeaderUnwritten = 709;
constexpr uint32_t kMsgRootUnreadable = 723;
constexpr uint32_t kMsgInsertFailed = 724;
constexpr uint32_t kMsgRootUnwritten = 725;

// Key types of the bank B-tree.
constexpr int32_t kBankKeyName = -2;
constexpr int32_t kBankKeyInt = -1;
// Above 0: text keys of that many bytes, at most kBankMaxText.
constexpr int32_t kBankMaxText = 76;

// Format word (header word 0): banks written today, and the older form
// whose catalogue entries are widened on reading.
constexpr uint32_t kBankFormat = 2;
constexpr uint32_t kBankFormatOld = 0;
bool bankformatok(uint32_t format);

constexpr uint32_t kNodeWords = 42;
constexpr uint32_t kBankHeaderWords = 8;
constexpr uint32_t kMaxKeyWords = 19;
constexpr uint32_t kMaxTreeDepth = 32;

// Words per key and key slots per node for the key type (0 slots when the
// type cannot be held).
uint32_t bankkeywords(int32_t keytype);
uint32_t bankslots(int32_t keytype);

// A name code padded to six characters (blank characters appended).
uint32_t namepad(uint32_t code);
// Trailing blank characters removed.
uint32_t nameunpad(uint32_t code);
// The name code of the first six characters of a name: letters 1 to 26
// (case folded), digits 27 to 36, '_' 0; stops at any other character.
uint32_t namecode(const char* name, size_t len);

// Builds the key words for a type from a caller's key: a name code (padded
// here), an integer, or text bytes (len bytes, zero-filled to whole words;
// a first word of 0 gets a blank first byte). Returns the word count, 0
// for a bad type or length.
uint32_t bankkey(int32_t keytype, const void* src, size_t len, uint32_t* out);

int keycompare(const uint32_t* a, const uint32_t* b, int32_t keytype);

// The node last read (42 words), shared by every B-tree call.
uint32_t* btreenode();

uint32_t btreesearch(tWordIO* io, const uint32_t* key, int32_t keytype, uint32_t* depth, uint32_t* positions,
                     uint32_t* indexes, int32_t* results);
uint32_t btreelookup(tWordIO* io, const uint32_t* key, int32_t keytype, uint32_t root, uint32_t* value);
uint32_t btreereplace(tWordIO* io, const uint32_t* key, int32_t keytype, uint32_t root, uint32_t value);
uint32_t btreeinsert(tWordIO* io, const uint32_t* key, int32_t keytype, uint32_t* root, uint32_t value);
// Returns the interpreter message number: 0, 723, 724 or 725.
uint32_t btreeinsertsave(tWordIO* io, const uint32_t* key, int32_t keytype, uint32_t value, uint32_t rootword);
// Next key after the cursor (0 starts the walk). At the end: status 20
// and value 0. Name keys come back unpadded.
uint32_t btreenext(tWordIO* io, uint32_t* key, int32_t keytype, uint32_t root, uint32_t* cursor, uint32_t* value);

// A bank on a store file: the store, its stream 4 and the word I/O over it.
struct tBank {
  tStore* store;
  tRecStream* stream;
  tWordIO io;
  uint32_t header[kBankHeaderWords];
};

// Creates a new store file holding a new bank {2, 0, ...}: compressed, or
// plain with storeflags kStoreLastLevel. *msg: 0, 705 or 709.
tBank* bankcreate(const char* name, uint32_t* msg, uint32_t storeflags = 0);
// Opens an existing bank and reads its header. *msg: 0, 702 or 707 (also
// for a stream whose format word is not a bank's).
tBank* bankopen(const char* name, int readonly, uint32_t* msg);
// 0, or nonzero when the store could not be written completely.
int bankclose(tBank* b);

}  // namespace vendrika
