// A file written whole under a temporary name beside its target and renamed
// over it once it is complete and closed, so a failed write never leaves
// half a file where the old one stood.
#pragma once

#include <cstdio>
#include <string>

namespace vendrika {

struct tOutFile {
  std::string target, temp;
  FILE* f = nullptr;

  // Opens the temporary file for target; false when it cannot be created.
  bool open(const std::string& name);
  // Closes and renames over the target; false (the temporary removed, the
  // target as it was) when writefailed, the close or the rename fails.
  bool commit(bool writefailed);
  // Closes and removes the temporary file.
  void abandon();
  // Commits two files as one: either both replace their targets or neither
  // does (the first target's old file is put back when the second fails).
  static bool commitpair(tOutFile& a, bool afailed, tOutFile& b, bool bfailed);
  ~tOutFile() { abandon(); }
};

}  // namespace vendrika
