// kstore segments FILE: the directory of a segment file.
#include <cstdio>
#include <vector>

#include "store/databank.h"
#include "store/segfile.h"

namespace vendrika {

// Prints a row for each segment that segfilelist put in the list and reports damage afterwards, so
// a damaged directory still shows what was gathered.
int kstoresegments(const char* file) {
  uint32_t msg;
  tBank* b = bankopen(file, 1, &msg);
  if (!b) {
    std::fprintf(stderr, "kstore: %s: not a segment file (message %u)\n", file, msg);
    return 1;
  }
  std::vector<tSegHead> all;
  msg = segfilelist(&b->io, &all);
  std::printf("segments: %s, %zu\n", file, all.size());
  std::printf("%-8s %8s %6s %14s %14s %14s %6s %8s %8s %6s\n", "name", "at", "entry", "data", "symbols", "code",
              "fixups", "module", "actions", "names");
  for (const tSegHead& h : all) {
    char name[8];
    segname(h.name, name);
    auto block = [](uint32_t start, uint32_t len) {
      // One printf below uses three results at once, so the calls take turns among three buffers;
      // with a single buffer the three columns would show the same text. A start of 40 and a
      // length of 2 give "40+2". A fourth call overwrites the oldest result.
      static char t[3][32];
      static int k = 0;
      k = (k + 1) % 3;
      std::snprintf(t[k], sizeof t[k], "%u+%u", start, len);
      return t[k];
    };
    std::printf("%-8s %8u %6u %14s %14s %14s %6u %8u %8u %6u\n", name, h.pos, h.w[kSegEntry],
                block(h.w[kSegDataStart], h.w[kSegDataLen]), block(h.w[kSegSymStart], h.w[kSegSymLen]),
                block(h.w[kSegCodeStart], h.w[kSegCodeLen]), h.w[kSegFixups], h.w[kSegModuleBytes],
                h.w[kSegActionBytes], h.w[kSegNameWords]);
  }
  // msg now holds the result of segfilelist, no longer that of bankopen.
  bool ok = msg == 0;
  if (bankclose(b) != 0) ok = false;
  if (msg) std::fprintf(stderr, "kstore: %s: the segment directory is damaged (message %u)\n", file, msg);
  return ok ? 0 : 1;
}

}  // namespace vendrika
