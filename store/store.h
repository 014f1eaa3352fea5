// The paged store: level chain with page cache, stores and their file format,
// record tables, item lists over slotted pages, and record streams.
//
// Every record a program may hold (levels, stores, tables, item lists,
// streams) lives in the run-time arena, so rtaddr() turns it into a 32-bit
// word. Links between these records are arena addresses, never host pointers.
//
// Typical use, a compressed store file holding one byte stream:
//
//   tStoreDriver* level = sharedlevel();
//   tStore* st = storecreate("x.pak", level, 0);
//   tRecStream* s = streamcreate(st);          // header record 4
//   streamwrite(s, bytes, n);
//   streamclose(s);
//   if (storeclose(st) != 0) { /* the medium failed */ }
//
//   tStore* rd = storeopen("x.pak", level, kStoreReadOnly);
//   tRecStream* r = streamopen(rd, 4);
//   streamread(r, buf, streamsize(r));
//   streamclose(r);
//   storeclose(rd);
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrika {

// ---------------------------------------------------------------- constants

// Magic of header record 1: the last level, or a carrier of a compressing level.
constexpr uint32_t kMagicLast = 32059;
constexpr uint32_t kMagicCarrier = 32058;

// Store flags (low byte as stored; bit 8 is ours: a medium failure happened).
constexpr uint32_t kStoreDirty = 1;
constexpr uint32_t kStoreLastLevel = 2;
constexpr uint32_t kStoreReadOnly = 4;
constexpr uint32_t kStoreMediumError = 0x100;

// Status word values of a level (what the layer above recorded last).
constexpr uint32_t kStatusBadTable = 7;
constexpr uint32_t kStatusBadKeyType = 777;
constexpr uint32_t kStatusKeyExists = 778;
constexpr uint32_t kStatusNoMemory = 779;
// Ours: a store layer met a malformed structure in a file.
constexpr uint32_t kStatusCorrupt = 780;

constexpr uint32_t kDefaultFrames = 500;
constexpr uint32_t kDefaultPageSize = 4096;
constexpr uint32_t kHeaderRecSize = 20;
constexpr uint32_t kPageLinkSize = 16;
// Header record number of the first object of a store.
constexpr uint32_t kFirstObject = 4;

// Kind words of store objects.
constexpr uint32_t kKindRecTable = 1;
constexpr uint32_t kKindItemList = 2;
constexpr uint32_t kKindIndex = 3;
constexpr uint32_t kKindKeyFile = 4;
constexpr uint32_t kKindRecStream = 5;

// ---------------------------------------------------------------- records

// Growable in-memory table of fixed-size records (a radix tree of blocks).
struct tBlockTable {
  uint32_t root;       // arena address of the root block, 0 = none
  uint32_t count;      // highest record number handed out
  uint32_t span;       // records covered by one slot of the root (1 = root is a leaf)
  uint32_t blocksize;  // bytes per block
  uint32_t recsize;    // bytes per record
};

// Growable table of fixed-size records in the pages of a store.
struct tRecTable {
  uint32_t kind;        // kKindRecTable
  uint32_t store;       // tStore
  uint32_t root;        // root page, 0 = none yet
  uint32_t count;
  uint32_t span;
  uint32_t perpage;     // records per page
  uint32_t ptrsperpage; // page numbers per pointer page
  uint32_t recsize;
  uint32_t hdrno;       // header record of its descriptor
  // Ours: leaves found before, by leaf index modulo kLeafMemo: the leaf
  // index + 1 (0 = none) and its page. Leaves never move once made, so a
  // record reached again skips the walk from the root.
  static constexpr uint32_t kLeafMemo = 64;
  uint32_t leafidx[kLeafMemo];
  uint32_t leafpage[kLeafMemo];
};

// One cached page of a level.
struct tCacheFrame {
  uint32_t dirty;
  uint32_t older;   // towards the LRU tail, 0 at the tail
  uint32_t newer;   // towards the MRU head, 0 at the head
  uint32_t page;
  uint32_t owner;   // tStore, 0 = free
  uint32_t buffer;  // page buffer (arena)
};

// The six medium callbacks of a level. Handles are 32-bit words: a handle
// table number (file level) or an arena address (compressing level).
struct tLevelOps {
  // name: a file name (const char*) for a bottom level, the carrier tStore*
  // for an upper level. Returns 0 on failure.
  uint32_t (*create)(const void* name);
  uint32_t (*open)(const void* name, int readonly);
  // Each returns 0 on success, nonzero when the medium failed. A read that
  // fails leaves the buffer zero-filled.
  int (*read)(uint32_t handle, void* buf, uint32_t page, uint32_t size);
  // Adds page `page` (always one past the last page) to the medium.
  int (*append)(uint32_t handle, const void* buf, uint32_t page, uint32_t size);
  int (*write)(uint32_t handle, const void* buf, uint32_t page, uint32_t size);
  // Closes the medium; returns the store beneath that must be closed next
  // (0 = none). *err is set nonzero when pending data could not be written.
  uint32_t (*close)(uint32_t handle, int* err);
  // Whole pages of the given size the medium holds (to refuse files cut
  // short at open).
  uint64_t (*extent)(uint32_t handle, uint32_t pagesize);
};

// A level of the chain under a store.
struct tStoreDriver {
  uint32_t frames;    // tBlockTable of tCacheFrame
  uint32_t limit;     // most frames
  uint32_t allused;   // every miss now reuses a frame
  uint32_t lru;       // frame number of the LRU tail
  uint32_t mru;       // frame number of the MRU head
  uint32_t pagesize;
  uint32_t status;    // last failure code of a layer above (kStatus*)
  uint32_t upper;     // tStoreDriver stacked above, 0 = none
  uint32_t ops;       // number of the registered tLevelOps
  uint32_t mid;       // newest frame of the old part of the LRU list, 0 = none
  uint32_t young;     // frames newer than mid
};

struct tStore {
  uint32_t reserved;
  uint32_t handle;     // the medium as the level's callbacks know it; 0 = memory store
  uint32_t pagecount;
  uint32_t pagemap;    // tBlockTable: u16 frame numbers, or u32 page buffers (memory store)
  uint32_t linktab;    // tRecTable of tPageLink, header record 3
  uint32_t hdrtab;     // tRecTable of header records, header record 2
  uint32_t level;      // tStoreDriver
  uint32_t freepage;   // head of the free-page chain
  uint32_t freelink;   // head of the free-link chain
  uint32_t flags;      // kStore*
  uint32_t listgen;    // moves on with every change of a page link: items renumbered
};

// Cursor over an item list.
struct tItemList {
  uint32_t kind;       // kKindItemList
  uint32_t store;      // tStore
  uint32_t width;      // fixed data bytes at the start of every item
  uint32_t slot;       // slot of the current item on its page (0 = before the first)
  uint32_t link;       // current page link
  uint32_t first;      // first page link
  uint32_t last;       // last page link
  uint32_t position;   // 1-based position in the list, 0 = before the first
  uint32_t count;      // items in the list
  uint32_t hdrno;      // header record of its descriptor
};

// Byte stream over a header record of a store.
struct tRecStream {
  uint32_t kind;       // kKindRecStream
  uint32_t hdrno;
  uint32_t store;      // tStore
  uint32_t pagetab;    // tRecTable of page numbers, 0 = contiguous
  uint32_t first;      // first page (contiguous)
  uint32_t pages;      // page count
  uint32_t fill;       // bytes used in the last page
  uint32_t pageidx;    // current page, 0-based
  uint32_t offset;     // offset in the current page
  uint32_t failed;     // ours: a page could not be had (the page pointer word is not kept)
};

// ---------------------------------------------------------------- block and record tables

tBlockTable* blocktablenew(uint32_t blocksize, uint32_t recsize);
// Record N (1-based); N = 0 appends. Raises the count to N. None when memory runs out.
void* blockget(tBlockTable* t, uint32_t n);
// Record N when its block exists and N <= count, else none. Never allocates.
void* blockpeek(const tBlockTable* t, uint32_t n);
void blocktablefree(tBlockTable* t);

tRecTable* rectabnew(tStore* st, uint32_t recsize);
// Header number 0 opens the header table in its bootstrap form.
tRecTable* rectabopen(tStore* st, uint32_t hdrno);
// Record N to read: none beyond the count or when a page cannot be had. A
// record in a block never written reads from a shared page of zeros, which
// is why it is const.
const void* rectabget(tRecTable* t, uint32_t n);
// Record N to write; N = 0 appends and N beyond the count raises the count.
// None when a page cannot be had.
void* rectabput(tRecTable* t, uint32_t n);
void rectabclose(tRecTable* t, uint32_t* out = nullptr);

// ---------------------------------------------------------------- levels

// Registers a set of medium callbacks; the number goes into tStoreDriver::ops.
uint32_t levelopsregister(const tLevelOps* ops);
extern const tLevelOps kFileDriver;
extern const tLevelOps kCompressDriver;

// A file level of page size (0 = 4096) with a compressing level of a quarter
// of that page size above it; frames 0 = 500. None when memory runs out.
tStoreDriver* filestorecreate(uint32_t frames, uint32_t pagesize);
// A level with the given callbacks; with a logical page size, a compressing
// level is made and linked above it, its frames holding twice the bytes
// of the frames below.
tStoreDriver* cachecreate(uint32_t frames, uint32_t pagesize, uint32_t logicalpagesize, const tLevelOps* ops);
// Frees the chain (upper levels first). Every store on it must be closed.
void storefree(tStoreDriver* level);

// Hooks a higher layer fills in. pagegone: the bytes of a page leave the
// buffer at that arena address (its frame is taken for another page), so
// addresses handed out into it no longer hold that page.
struct tStoreHooks {
  void (*pagegone)(uint32_t buffer, uint32_t size) = nullptr;
};
inline tStoreHooks storehooks;

// The process's shared chain (made on first use with the defaults).
tStoreDriver* sharedlevel();
// Frees the shared chain; the next sharedlevel() makes a fresh one.
void sharedlevelfree();

// The bytes of page N of the store (the level's page size), or none. The
// pointer is valid only until the next fetch on the same level.
// A fetch for writing on a read-only store is refused. With forwrite
// kFetchOverwrite the caller writes every byte of the page at once, so a
// page not cached is not read from the medium (its bytes are undefined).
constexpr int kFetchOverwrite = 2;
uint8_t* pagefetch(tStore* st, uint32_t n, int forwrite);

// LZO1X-1 compress (mode 1, the smaller dictionary) or safe LZO1X decompress
// (other modes). outlen
// holds the output capacity on entry and the bytes produced on return.
// Returns 0 on success.
int lzoselect(int mode, const void* in, uint32_t inlen, void* out, uint32_t* outlen);

// ---------------------------------------------------------------- stores

tStore* storecreate(const char* name, tStoreDriver* level, uint32_t flags);
tStore* storeopen(const char* name, tStoreDriver* level, uint32_t flags);
// Closes the store and every carrier beneath it. Returns 0, or nonzero when
// the medium failed at any time while the store was open (a short read, a
// failed write or flush). *out is set to 0.
int storeclose(tStore* st, uint32_t* out = nullptr);

// Header record N (20 bytes). N = 0 appends a record whose word 0 holds its
// number on return. With create set the record's page is fetched for
// writing and missing pages are made; without it, records beyond the count
// give none.
uint8_t* storeheader(tStore* st, uint32_t n, int create);
// Number of header records.
uint32_t storeheadercount(tStore* st);

uint8_t* pagealloc(tStore* st, uint32_t* pageno);
uint32_t pagefree(tStore* st, uint32_t link);
// Returns the offset behind the data rounded up to 4, or 0 when a page
// could not be read.
uint32_t blobread(tStore* st, void* buf, uint32_t offset, uint32_t len);
uint32_t blobwrite(tStore* st, const void* buf, uint32_t len);
uint64_t storesize(tStore* st);

// Pages appended to the store's file are gathered and written in runs, as
// a compressed store's carrier does: for a store filled from start to end.
// A failed write then shows at close at the latest.
void storegather(tStore* st);

// The level a store is on.
tStoreDriver* storelevel(tStore* st);
// The carrier store beneath a logical store, or none.
tStore* storecarrier(tStore* st);

// ---------------------------------------------------------------- slotted pages

uint8_t* slotget(uint8_t* page, int k, uint32_t* len);
uint8_t* slotinsert(uint8_t* page, int after, uint32_t size);
// 1 when the page had at most one item (now none), 0 after removing item k,
// -1 when item k does not exist or its bounds are damaged.
int slotdelete(uint8_t* page, int k);
uint8_t* slotshift(uint8_t* page, int k, uint32_t offset, int delta);
uint32_t slotfree(const uint8_t* page, int fornew);
uint32_t slotmove(uint8_t* src, uint8_t* dst, int k);
// True when the page's offset table is consistent for the page size.
bool slotcheck(const uint8_t* page, uint32_t pagesize);

// ---------------------------------------------------------------- item lists

tItemList* listcreate(tStore* st, uint32_t width);
tItemList* listopen(tStore* st, uint32_t hdrno);
void listclose(tItemList* l, uint32_t* out = nullptr);
// Variable bytes of the current item, or none (no current item, or a page
// could not be had).
uint8_t* listget(tItemList* l, uint32_t* varlen, uint8_t** fixed, int forwrite);
// 0, or 1 when no page could be had or the item can never fit a page.
int listinsert(tItemList* l, const void* bytes, uint32_t len, const void* fixed);
// 0, or 1 on failure (no current item, no page, too large).
int listsetitem(tItemList* l, const void* bytes, uint32_t len, const void* fixed);
uint8_t* listresize(tItemList* l, int delta, uint32_t offset);
// 0, or 1 when there is no current item or a page could not be had.
int listdelete(tItemList* l);
int listseek(tItemList* l, int n);
int listnext(tItemList* l, uint32_t n);
int listprev(tItemList* l, uint32_t n);
int listrewind(tItemList* l);
void listbeforefirst(tItemList* l);
// Moves to item N (1-based absolute). 0, or 1 when N is out of range.
int listgoto(tItemList* l, uint32_t n);
uint32_t listnewpage(tStore* st);
// Largest item (fixed part included) a list of the store can hold.
uint32_t listmaxitem(tStore* st);

// ---------------------------------------------------------------- record streams

// Largest size of a stream: its size and positions are 32-bit words. A
// write or a seek for writing that would pass it is refused whole.
constexpr uint32_t kStreamMax = 0xFFFFFFFFu;

tRecStream* streamcreate(tStore* st);
tRecStream* streamopen(tStore* st, uint32_t hdrno);
uint32_t streamclose(tRecStream* s);
uint32_t streamseek(tRecStream* s, int whence, int32_t offset, int forwrite);
// Both return the stream, or none when a page could not be had or a write
// would grow the stream past kStreamMax (the stream then remembers the
// failure in `failed`; a refused write changes nothing).
tRecStream* streamread(tRecStream* s, void* buf, uint32_t len);
tRecStream* streamwrite(tRecStream* s, const void* buf, uint32_t len);
uint32_t streamsize(const tRecStream* s);
uint32_t streampos(const tRecStream* s);

}  // namespace vendrika
