// kcompile [--pak FILE] [--fixture] (--recognise LINE | --compile LINE)...
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/kcompile/kcompile.h"

int main(int argc, char** argv) {
  std::string pak;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--pak") == 0) {
    pak = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: kcompile [--pak FILE] [--fixture] (--recognise LINE | --compile LINE)...\n");
    return 2;
  }
  vendrika::KCompile k(pak);
  if (!k.ready()) {
    std::fprintf(stderr, "kcompile: %s\n", k.error().c_str());
    return 1;
  }
  for (int i = first; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--fixture") {
      std::fputs(k.fixture().c_str(), stdout);
    } else if ((opt == "--recognise" || opt == "--compile") && i + 1 < argc) {
      std::string line = argv[++i];
      std::printf("> %s\n", line.c_str());
      std::fputs((opt == "--compile" ? k.compile(line) : k.recognise(line)).c_str(), stdout);
    } else {
      std::fprintf(stderr, "kcompile: unknown argument %s\n", opt.c_str());
      return 2;
    }
  }
  return 0;
}
