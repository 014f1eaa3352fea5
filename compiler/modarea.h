// Module areas: the resource directory and bodies that the DEFINE compilers
// write, the name table of typed texts, and the action area of WHEN lists.
//
// A module area starts with the directory: an i16 length, then 6-byte
// entries (u32 body offset, u16 body length). Entries 2..38 head the
// resource classes; their bodies are the class name lists. Offsets kept in
// handles are 14 bits wide, so no directory or name list may reach 16384.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/arena.h"

namespace vendrika {

constexpr int32_t kModuleLevels = 4;
constexpr int32_t kDirStart = 68;  // length of a new directory
constexpr int32_t kDirGrow = 60;   // ten entries at a time
constexpr int32_t kMaxOffset = 16383;

// The main session's module area, name table and action area. Headless
// compiles use them too, so what compiles there also loads at start-up.
constexpr int32_t kMainAreaBytes = 500000, kMainNameWords = 20000, kMainActionBytes = 5000;

enum : int32_t {
  kHeadScreens = 2,
  kHeadPrefs = 8,
  kHeadDatasets = 14,
  kHeadPulldowns = 20,
  kHeadPictures = 26,
  kHeadTypes = 32,
  kHeadInterfaces = 38,
};

// Messages of this layer.
enum : int32_t {
  kErrDefined = 150,
  kErrNameTableFull = 552,
  kErrModuleFull = 553,
  kErrActionAreaFull = 559,
};

// One module level: its module area, name table and action area, and the
// work areas whose dictionary the level's resources refer to.
struct tModuleLevel {
  uint32_t area = 0;  // module area (bytes)
  int32_t areasize = 0, areafill = 0;
  uint32_t names = 0;  // name table (words)
  int32_t namewords = 0;
  int32_t namefill = 2;  // the session's copy of the name table's fill word
  uint32_t actions = 0;  // action area (bytes)
  int32_t actionsize = 0, actionfill = 0;
  uint32_t dictbase = 0;  // word 0 of the level's dictionary
  int32_t dictwords = 0;  // its size in words
  uint32_t codebase = 0;  // word 0 of the level's code area
  int32_t codewords = 0;  // its size in words

  bool loaded() const { return area != 0; }
  uint8_t* bytes() const { return rtptr<uint8_t>(area); }
  int32_t* nametable() const { return rtptr<int32_t>(names); }
};

struct tModuleState {
  tModuleLevel level[kModuleLevels];
  int32_t current = -1;     // the compiling level; -1 none
  int32_t defnameoff = 0;   // name offset of the current definition
  uint32_t thisobject = 0;  // handle of the dataset being defined
};

inline tModuleState* curmodules = nullptr;
inline tModuleState& modulestate() { return *curmodules; }
tModuleLevel* compilinglevel();

// Allocates and initialises the three stores of a level.
bool modulecreate(tModuleLevel& m, int32_t areasize, int32_t namewords, int32_t actionsize);
void modulefree(tModuleLevel& m);

// Checks a level's module area as a loaded segment left it, before anything
// reads it: the directory and every body inside the area, every
// name list's records inside their list with directory offsets inside the
// directory, and the name table's records inside its fill.
bool modvalid(const tModuleLevel& m);

// Directory access on a level's area.
int32_t dirlength(const tModuleLevel& m);
uint32_t entrybody(const tModuleLevel& m, int32_t entry);
uint16_t entrylength(const tModuleLevel& m, int32_t entry);

// All of these work on the compiling level and report in the message number.
uint16_t internname(const char* text, int32_t len);
int32_t newdirentry();
bool moveentrytoend(int32_t entry);
int32_t addentryname(int32_t head, int32_t kind, int32_t entry, std::string_view name);
int32_t defineentry(int32_t head, int32_t kind, std::string_view name);

// Looks a name up in a counted keyword table (either count form); the
// offset of the value bytes or 0. exact = whole name, else a prefix.
int32_t tablefind(const uint8_t* table, std::string_view name, bool exact = true);
// The name list of a class on a level, or null.
const uint8_t* namelist(const tModuleLevel& m, int32_t head);
// Finds a resource name in the class from the compiling level down to 0;
// the name handle (level << 14 + offset) or 0.
uint32_t findresource(int32_t head, std::string_view name);

// Removes '&' marks from a u8-counted text; returns the marked position.
int32_t underlinemark(uint8_t* text);

// Member access of datasets and interface instances.
// The dictionary word of a member; null when the handle or position is bad.
int32_t* vardescriptor(uint32_t handle, int32_t member);
int32_t varinfo(uint32_t handle, int32_t member, int32_t* length);
// The value bytes of a property (at its position in the property table) in
// the property-definition record of the resource; null when there is none.
uint8_t* vardimension(uint32_t handle, int32_t member);
// The body of a resource named by a name handle in a class, or null.
uint8_t* resourcebody(uint32_t handle, int32_t head, int32_t* length = nullptr);

}  // namespace vendrika
