// Registry stand-in: a tree of keys holding named string and 32-bit values,
// kept in one file under $XDG_CONFIG_HOME (else ~/.config) in the folder of
// the maker key, "Ondravex/registry". Every change rewrites the file
// atomically (temporary file, then rename).
//
// Keys are named by paths of names separated by backslashes ("Software\A\B")
// under one of four roots. Key and value names compare without case, as the
// programs expect; they keep the case they were created with.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

enum regroot : int {
  REGROOT_CLASSES = 1,
  REGROOT_CURRENTUSER = 2,
  REGROOT_LOCALMACHINE = 3,
  REGROOT_USERS = 4,
};

// Value kinds as stored.
enum regkind : int { REGKIND_NONE = 0, REGKIND_STRING = 1, REGKIND_DWORD = 4 };

// At most this many keys are open at once.
constexpr int REGMAXOPEN = 199;

// Opens the key at path under root; with create, missing keys on the path
// are made (and written). Returns a key handle 1..REGMAXOPEN, or 0 when the
// key is missing (without create), the path is empty or has an empty name,
// the file cannot be written, or REGMAXOPEN keys are open.
uint32_t registryopen(int root, const std::string& path, bool create);
// Closes a key handle; false for a handle that is not open.
bool registryclose(uint32_t key);
// Opens a subkey path below an open key (same rules as registryopen).
uint32_t registryopensub(uint32_t key, const std::string& sub, bool create);

// The kind of a value, REGKIND_NONE when the key or value is missing.
int registrykind(uint32_t key, const std::string& name);
// Reads a string value; false when the key or value is missing or is not a string.
bool registrygetstring(uint32_t key, const std::string& name, std::string& out);
// Reads a 32-bit value; false when missing or not a 32-bit value.
bool registrygetdword(uint32_t key, const std::string& name, uint32_t& out);
// Writes a value (replacing one of any kind); false when the key is not
// open or the file cannot be written. An empty name is the key's default value.
bool registrysetstring(uint32_t key, const std::string& name, const std::string& value);
bool registrysetdword(uint32_t key, const std::string& name, uint32_t value);

// The file in use, e.g. for tests.
std::string registryfile();
// Forgets the loaded tree and closes every key, so the next call reads the
// file again (tests change $XDG_CONFIG_HOME between cases).
void registryreset();

}  // namespace vendrika
