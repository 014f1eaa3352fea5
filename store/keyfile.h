// Indexes (B+-trees whose levels are item lists) and keyed files (an index
// in front of a record list), keyed files by number, and named item lists.
#pragma once

#include <cstdint>

#include "store/store.h"

namespace vendrika {

// Key types.
constexpr int32_t kKeyI16 = -3;
constexpr int32_t kKeyF64 = -2;
constexpr int32_t kKeyI32 = -1;
constexpr int32_t kKeyF32 = 0;
// 1 and above: text keys.

constexpr double kZeroTolerance = 1e-35;
constexpr uint32_t kMaxIndexLevels = 20;
// Keyed files by number live in header record 4 of their store: slots 1 to 5.
constexpr uint32_t kKeyFileSlots = 5;
// A keyed file whose data part is 1 to this many bytes keeps a copy of it in
// its index leaves, behind the record number, so that a lookup by key reads
// one page of the file instead of two. The leaf width tells the layouts
// apart: 4 (the record number only) is the layout of files written before,
// still read; 4 + the data width is the new one, which earlier versions
// refuse to open. The records keep their data part in both.
constexpr uint32_t kLeafDataMax = 16;

struct tIndex {
  uint32_t kind;       // kKindIndex
  uint32_t levels;     // 0 while empty
  int32_t keytype;
  uint32_t desc;
  uint32_t hdrno;
  uint32_t found;      // leaf data word of the key an insert found already there
  uint32_t level[kMaxIndexLevels];  // tItemList of each level, [0] = leaves
};

struct tKeyFile {
  uint32_t kind;       // kKindKeyFile
  uint32_t index;      // tIndex
  uint32_t records;    // tItemList of the records
  uint32_t recdir;     // host handle of the records' page directory, 0 = none yet
};

// Largest key (bytes) an index of the store takes with the given leaf
// data width: two separators must fit one page.
uint32_t indexmaxkey(tStore* st, uint32_t leafwidth);

tIndex* indexnew(tStore* st, int32_t keytype, uint32_t desc, uint32_t leafwidth);
tIndex* indexload(tStore* st, uint32_t hdrno);
void indexclose(tIndex* ix, uint32_t* out = nullptr);
// The leaf item (its fixed data, then the key) of the key, or none. For key
// types -3 to 0 the length argument equals the key type; a mismatch sets
// status 777. The pointer is valid until the next fetch on the level.
uint8_t* indexlookup(tIndex* ix, const void* key, int32_t keylen);
// 0, 778 the key exists, 777 bad key type or length (also a key too large
// for a page), 779 no page or memory.
uint32_t indexinsert(tIndex* ix, const void* key, int32_t keylen, const void* leafdata);
// Binary search of a slotted page: k when item k equals the key, -k when k
// is the last item before it, 0 when it sorts first.
int idxkeycompare(const uint8_t* page, const void* key, uint32_t keysize, int32_t keytype, uint32_t desc,
                  uint32_t width);
// Bytes a key of the type takes (the length for text keys), 0 when the
// length does not suit the type.
uint32_t idxkeysize(int32_t keytype, int32_t keylen);

tKeyFile* keyfilecreate(tStore* st, int32_t keytype, uint32_t desc, uint32_t width);
tKeyFile* keyfileopen(tStore* st, uint32_t hdrno);
void keyfileclose(tKeyFile* kf, uint32_t* out = nullptr);
// Record number of the key: new keys are added; an existing key gives its
// number (status cleared); 0 on failure (status 777 or 779).
uint32_t keyfileput(tKeyFile* kf, const void* key, int32_t keylen, const void* data);
// Adds a new key; *status 0, 778 when the key exists (nothing added), 777, 779.
uint32_t keyfileinsert(tKeyFile* kf, const void* key, int32_t keylen, const void* data, uint32_t* status);
// The data part of the key's record, or none. A data part handed out for
// writing is copied to its other place (when the file keeps two) at the
// next call on a keyed file, or when its keyed file or store closes.
uint8_t* keyfilefind(tKeyFile* kf, const void* key, int32_t keylen, int forwrite, uint32_t* recno = nullptr);
// Key bytes of record N (1..count), or none.
uint8_t* keyfileget(tKeyFile* kf, uint32_t n, uint32_t* keylen);
// Data part of record N, or none.
uint8_t* keyfiledata(tKeyFile* kf, uint32_t n, int forwrite);
uint32_t keyfilecount(tKeyFile* kf);
uint32_t keyfilewidth(tKeyFile* kf);

tKeyFile* indexcreate(tStore* st, uint32_t n, uint32_t width);
tKeyFile* indexopen(tStore* st, uint32_t n);
// Writes the keyed file as text; 0, or -1 when the file cannot be written.
int indexdump(tKeyFile* kf, const char* path);

// Named item lists registered in keyed file N (0 = 1) of the store.
tItemList* listopennamed(tStore* st, uint32_t width, const void* name, uint32_t namelen, uint32_t n);
tItemList* listfind(tStore* st, const void* name, uint32_t namelen, uint32_t n);

}  // namespace vendrika
