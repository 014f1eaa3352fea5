// pakgen LANGDIR -o FILE: builds the language description from its source.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/pakfile.h"
#include "tools/pakgen/langsrc.h"

// Turns one source folder into a store file, with an optional output name after -o. pakbuild makes
// the stream in memory, and pakwrite runs only when that succeeds. The exit code is 2 for bad
// arguments and 1 for a failed build or write.
int main(int argc, char** argv) {
  std::string dir, out = "Vendrika.pak";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
    else if (dir.empty()) dir = argv[i];
    else {
      std::fprintf(stderr, "usage: pakgen LANGDIR [-o FILE]\n");
      return 2;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: pakgen LANGDIR [-o FILE]\n");
    return 2;
  }
  std::vector<uint8_t> stream;
  std::string why;
  if (!vendrika::pakbuild(dir, &stream, &why)) {
    std::fprintf(stderr, "pakgen: %s\n", why.c_str());
    return 1;
  }
  if (!vendrika::pakwrite(out, stream, &why)) {
    std::fprintf(stderr, "pakgen: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
