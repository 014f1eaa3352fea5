// Module resources: finding a resource by class and name across the loaded
// module levels, turning handles into addresses, and resolving variable
// references of compiled records.
//
// Handles and offsets reach these functions from compiled records and from
// the segment file, so every one is checked against the level's module area
// (and the name list or directory it must lie in); a bad one gives 0.
#pragma once

#include <cstdint>

#include "compiler/modarea.h"

namespace vendrika {

// Name-list handle (level << 14 + offset of the record's value bytes in the
// class's name list), or 0. Names compare exactly, NUL included; levels are
// searched from 3 down to 0.
uint32_t resfindname(int32_t cls, const char* name);
// Directory handle (level << 14 + directory-entry offset), or 0.
uint32_t resfindid(int32_t cls, const char* name);
// The directory handle a name-list handle stands for, or 0.
uint32_t resword(uint32_t handle, int32_t cls);
// Arena address of the body of the resource a name-list handle names, or 0.
uint32_t resaddr(int32_t cls, uint32_t handle);
// resaddr of the i16 handle at field; 0 for a field of 0.
uint32_t resaddrof(int32_t cls, const uint8_t* field);
// Arena address of the body of a directory handle, or 0.
uint32_t resbase(uint32_t handle);
// Arena address of word n (the i16 at field) of the level's name table; 0
// for n = 0 or a word outside the table.
uint32_t resitemaddr(int32_t level, const uint8_t* field);
// Arena address of the i32 value a variable reference names, or 0.
uint32_t refaddr(const uint8_t* ref);

// The run time's table of built-in words that module-0 references name.
constexpr int32_t kBuiltinWords = 256;
int32_t* builtinwords();

// Checks a level's module area as a loaded segment left it: the directory
// inside the area, every body inside the area, and every name list's
// records inside their list with directory offsets inside the directory.
bool resvalid(const tModuleLevel& m);

}  // namespace vendrika
