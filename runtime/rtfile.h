// Run-time file names and the external data-source hooks.
//
// A name "$.x" or "_.x" names a run-time file: the environment variable
// <variable prefix><x> (upper-cased when the prefix starts with an upper-case
// letter, else lower-cased) redirects it; otherwise it is <file prefix><x>.
// Other names are kept as they are: file names on this system keep their case.
// The prefixes come from the language description; until one is loaded they
// are "KALVIRO6_" and "kalviro6.".
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrika {

// Sets the prefixes (null or empty: the built-in one).
void rtsetprefixes(const char* varprefix, const char* fileprefix);

// The mapped name in a static buffer overwritten by the next call; "" for a
// null name or a result longer than the buffer (4095 characters).
const char* rtfilename(const char* name);

// True for a null name and for one whose file part (after the last '/') is
// empty or blanks only: such a name would make a file nobody can see or
// meant, so the openers refuse it.
bool rtblankname(const char* name);

// Appends '.' and the extension to the file name in buffer (size bytes) when
// the name has no full stop after its first character; 0 then, else the
// position of that full stop. -1 when the result would not fit.
int32_t defaultext(char* buffer, size_t size, const char* extension);
// Rewrites the path in place as its directory and file name followed by
// '.' and the extension (an old extension is dropped); the new length, or -1
// for a null argument or a result that does not fit size.
int32_t pathmerge(char* path, size_t size, const char* extension);

// External data sources: this system has none behind the hooks.
uint32_t dsopen(const char* source, int32_t mode, int32_t, int32_t);  // always 0
int32_t dsbindfield(uint32_t handle, int32_t field, int32_t length, uint32_t data, const char* name);
int32_t dsreadnext(uint32_t handle);  // always -1
int32_t dserrortext(int32_t size, char* buffer);
int32_t dsclose(uint32_t handle);
// Family 204: takes nothing for any operation.
uint32_t engnone(int32_t operation, uint32_t frame);

}  // namespace vendrika
