// Group trees of folders and items addressed by '/' paths, built of item
// lists in a memory store, and the tree cursor that walks them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

constexpr int32_t kTreeFolder = 1;
constexpr int32_t kTreeItem = 2;
// Longest name or title a cursor holds, and the titles' data width.
constexpr uint32_t kTreeTextMax = 254;
constexpr uint32_t kTreeTitleWidth = 255;

// ---------------------------------------------------------------- group trees

tItemList* kvtreeopen(tStore* st, tKeyFile* folders, tKeyFile* items);
tKeyFile* kvtreeindex(tItemList* root, int which);
int kvtreeset(tItemList* root, const char* path, const char* name, int32_t kind, int32_t position);
int kvtreeputlevel1(tItemList* root, const char* name, int32_t position);
int kvtreeputlevel2(tItemList* root, const char* name, int32_t position);
int kvtreeaddfolder(tItemList* level, const char* path, int32_t id, int32_t position, int32_t kind,
                    tKeyFile* folders, tKeyFile* items);
int kvtreesetsection(tItemList* root, const char* path, const char* name, int32_t kind, int32_t position,
                     tKeyFile* folders, tKeyFile* items);
int kvtreewalk(tItemList* level, const char* path, tKeyFile* folders, tItemList** outlevel, int32_t* outpos,
               int32_t* outid);
int kvtreedescend(tItemList* level, char* path, tKeyFile* folders, tItemList** outlevel, int32_t* outpos,
                  int32_t* outid);
// Moves the text before the first '/' into component (cap bytes) and shifts
// the rest to the front of path.
void kvpathsplit(char* path, char* component, size_t cap);
int32_t kvtreeinspos(tItemList* level, int32_t id, int32_t kind, tKeyFile* folders, tKeyFile* items);
int kvtreedelete(tItemList* root, const char* path, const char* name, int32_t kind);
int kvtreedeletepath(tItemList* root, const char* path, const char* name, int32_t id, int32_t kind);
int kvtreedelentry(tItemList* level, const char* name, int32_t id, int32_t kind);
int kvtreedelfolder(tItemList* level, tKeyFile* folders, const char* path);
int kvtreeclose(tItemList* level);

// ---------------------------------------------------------------- tree cursor

struct tTreeState {
  uint32_t level;      // tItemList of the current level
  int32_t item;        // item number, 0 = before the first entry
  char title[kTreeTextMax + 1];
  int16_t id;
  uint32_t child;      // child level of the current folder, 0 for none
  uint32_t parent;     // the level's header word: the parent level, 0 at the root
  int32_t folderpos;
  char name[kTreeTextMax + 1];
  int32_t kind;        // 1 folder, 2 item, 0 none
  int32_t open;
  int32_t depth;
};

// Movement slots of a cursor, in slot order.
enum TreeMove : uint32_t {
  kMoveReset = 1,
  kMoveNext,
  kMoveLastDeep,
  kMoveLast,
  kMovePrev,
  kMoveDown,
  kMoveGoto,
  kMoveUp,
  kMoveNextDeep,
  kMoveNextOpen,
  kMovePrevDeep,
  kMovePrevOpen,
};

struct tTreeCursor {
  uint32_t root;       // tItemList
  uint32_t ftitles;    // tKeyFile, key type -1, 255-byte titles
  uint32_t ititles;
  uint32_t inames;     // the tree's item names (root item 3)
  uint32_t fnames;     // the tree's folder names (root item 2)
  uint32_t state;      // tTreeState
  uint32_t slot[12];   // the movement of each slot (TreeMove)
  uint32_t titles;     // ours: the memory store of the title keyed files
};

tTreeCursor* TreeCursorCreate(tItemList* root);
void TreeCursorFree(tTreeCursor** cursor);
// Runs the movement of slot 1..12 (kMoveGoto needs TreeGoto's arguments and fails here).
int TreeMoveSlot(tTreeCursor* c, uint32_t slot);
int TreeReset(tTreeCursor* c);
int TreeNext(tTreeCursor* c);
int TreePrev(tTreeCursor* c);
int TreeDown(tTreeCursor* c);
int TreeUp(tTreeCursor* c);
int TreeLast(tTreeCursor* c);
int TreeLastDeep(tTreeCursor* c);
int TreeNextOpen(tTreeCursor* c);
int TreeNextDeep(tTreeCursor* c);
int TreePrevOpen(tTreeCursor* c);
int TreePrevDeep(tTreeCursor* c);
int TreeGoto(tTreeCursor* c, int32_t id, tItemList* level, int32_t kind);
int32_t TreeFindPos(tItemList* level, int32_t id, int32_t kind);
int TreeLoadNode(tTreeCursor* c);
int TreeReadLabel(tTreeCursor* c, tTreeState* s);
int TreeReadTitle(tTreeCursor* c);
int TreeRename(tTreeCursor* c, const char* title);
int TreeSetOpen(tTreeCursor* c, int32_t open);
int TreeGetNode(tTreeCursor* c, char* name, size_t namesize, int32_t* kind, char* title, size_t titlesize,
                int32_t* id);
int TreeGetTitle(tTreeCursor* c, char* buf, size_t size);
int TreeGetId(tTreeCursor* c, int32_t* id);
int TreeAddNode(tItemList** root, const char* path, const char* name, int32_t kind);
int TreeRemove(tTreeCursor* c, const char* path, const char* name, int32_t kind);

}  // namespace vendrika
