// A fresh run folder for a test, made by the build's own recipe from the
// built programs and the source files, never copied from build/runfolder
// (which ./run uses and leaves files in).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vendrika::e2e {

// True when the build has made the programs a run folder needs.
inline bool RunFolderBuilt() {
  return std::filesystem::exists(std::string(VENDRIKA_BINARY_DIR) + "/runfolder.cmake") &&
         std::filesystem::exists(std::string(VENDRIKA_BINARY_DIR) + "/vendrika");
}

// Makes the run folder dir; true when it was made whole.
inline bool MakeRunFolder(const std::filesystem::path& dir) {
  std::string cmd = std::string("'") + VENDRIKA_CMAKE + "' -D RUNFOLDER='" + dir.string() + "' -P '" +
                    VENDRIKA_BINARY_DIR + "/runfolder.cmake' > /dev/null";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace vendrika::e2e
