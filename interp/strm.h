// Stream objects: a kind word and twelve operation slots over the entries of
// a dictionary class, the elements of a program variable as text lines, a
// counted list, or the items of an item list. Viewers drive them only
// through the slots.
//
// A stream lives in the arena (its address is the handle programs hold):
// words 0 kind, 1 kind argument, 2 dimensions, 3..12 sizes, 13..22
// positions, 23..34 working words, 35..46 the slots (numbers of slot
// functions, not addresses), then the kind's tail.
#pragma once

#include <cstdint>

#include "store/store.h"

namespace vendrika {

enum : int32_t { kStrmDirectory = 0, kStrmVariable = 1, kStrmCounted = 2, kStrmPage = 4, kStrmItems = 5 };

enum : int32_t {
  kSlotSeek = 0, kSlotLabel, kSlotEdit, kSlotData, kSlotInsert, kSlotWidth,
  kSlotBeforeFirst, kSlotDelete, kSlotCommit, kSlotMark, kSlotSize, kSlotLoad,
};

constexpr int32_t kStrmLineMax = 256;
constexpr int32_t kMsgStrmNoStorage = 527;

using tStream = int32_t;  // the object is a run of words

// True when addr is a stream this layer made and has not released.
bool strmvalid(uint32_t addr);
tStream* strmget(uint32_t addr);

tStream* strmdirlist(int32_t cls, int32_t entry);
tStream* strmopenprog(int32_t entry);
tStream* strmnewmem(const uint8_t* counted, int32_t count);
tStream* strmopenfile(tItemList* list, const char* name, int32_t namelen, int32_t lines);
// Page lines: the items of a slotted page in the arena, positioned on the
// given item (on the first when it is not on the page). Edits, inserts and
// deletes change the page in place. None when the page does not read as a
// slotted page.
tStream* strmopenpage(uint8_t* page, int32_t item);
tStream* strmopenstr(tStream* s, int32_t dim);
tStream* strmreopenprog(tStream* s);
void strmrelease(tStream* s);
// Frees the streams opened in the session whose work state is going away:
// their variables go with it, so nothing is committed.
struct tWorkState;
void strmdropowner(const tWorkState* work);
int32_t strmcount(tStream* s, int32_t* count);

// The current line's text (not terminated) and its length.
const char* strmline(tStream* s, int32_t* length);

// The slots. Texts come back counted (u8 length, characters) in a buffer
// that the next call reuses.
int32_t strmseek(tStream* s, int32_t dim, int32_t n);
const uint8_t* strmlabel(tStream* s, int32_t dim);
char* strmedit(tStream* s, int32_t delta, int32_t offset);
const uint8_t* strmdata(tStream* s);
int32_t strminsert(tStream* s, const void* bytes, int32_t length, const void* data);
int32_t strmwidth(tStream* s);
void strmbeforefirst(tStream* s);
void strmdelete(tStream* s);
void strmcommit(tStream* s);
void strmmark(tStream* s);
int32_t strmsize(tStream* s, int32_t dim);
int32_t strmloadline(tStream* s);

// Items of a list or keyed file into the elements of one or two variable
// streams; 0, or -1 when a stream is missing, not one-dimensional or too
// small.
int32_t strmcopy(uint32_t source, tStream* first, tStream* second);
// Empties the target and appends the lines of the first stream from line 2
// on with the second's as data; lines written or -1.
int32_t strmcopyfile(uint32_t target, tStream* first, tStream* second);

// Data-bank listings. filenamecheck opens the definition's file by the name:
// a listing handle when it opened; else 0, with the name (points but the
// last shown as blanks, or "Invalid file name" for an empty one) in out.
uint32_t filenamecheck(int32_t def, const char* name, int32_t mode, char* out, int32_t outsize);
bool listingvalid(uint32_t handle);
// Directory stream of the bank's catalogue sets (what 1) or variables (2),
// imported into the dictionary on the definition's chains; none when the
// catalogue has none of them.
tStream* strmopen(uint32_t handle, int32_t what);
// Closes the handle's unit and frees it (clearing the word); the close's
// result, or 0 with "File not currently opened!" when no handle is there.
int32_t strmclose(uint32_t* handleaddr, char* msgbuf, int32_t msgsize);

}  // namespace vendrika
