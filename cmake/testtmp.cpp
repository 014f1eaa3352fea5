// Every test process gets a temporary folder of its own, so tests that use
// fixed file names cannot meet when ctest runs them side by side. The folder
// goes when the process ends.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

struct OwnTempDir {
  std::string dir;
  pid_t owner = getpid();
  OwnTempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vendrika-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) return;
    dir = tmpl;
    setenv("TEST_TMPDIR", dir.c_str(), 1);
  }
  ~OwnTempDir() {
    // A forked child that exits must not take its parent's folder.
    if (dir.empty() || getpid() != owner) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

OwnTempDir owntempdir;

}  // namespace
