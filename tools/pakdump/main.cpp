// pakdump FILE OUTDIR: writes a language description back as source.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/pakfile.h"
#include "tools/pakdump/langdump.h"

// Reads FILE into memory, creates OUTDIR and has pakdumpdir write the text files there; the mkdir
// result is not looked at, so a directory that already exists can be filled again.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pakdump FILE OUTDIR\n");
    return 2;
  }
  std::vector<uint8_t> stream;
  std::string why;
  if (!vendrika::pakreadall(argv[1], &stream, &why)) {
    std::fprintf(stderr, "pakdump: %s\n", why.c_str());
    return 1;
  }
  mkdir(argv[2], 0777);
  if (!vendrika::pakdumpdir(stream, argv[2], &why)) {
    std::fprintf(stderr, "pakdump: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
