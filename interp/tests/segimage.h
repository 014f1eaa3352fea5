// A segment file held in memory for tests that damage it: the words of its
// bank stream, the main segment's stored header found in them, and writing
// the words back as a segment file.
#pragma once

#include <string>
#include <vector>

#include "compiler/pakfile.h"
#include "runtime/arena.h"
#include "store/segfile.h"

namespace vendrika::testing {

struct SegImage {
  std::vector<uint8_t> bytes;
  tSegHead main;

  bool load(const std::string& path) {
    std::string why;
    if (!pakreadall(path, &bytes, &why)) return false;
    tWordIO io{this, &SegImage::read, nullptr, nullptr};
    main = tSegHead{};
    main.name = kSegMainCode;
    return segfilefind(&io, &main) == 0;
  }
  bool save(const std::string& path) const {
    std::string why;
    return pakwrite(path, bytes, &why);
  }
  uint32_t word(uint32_t pos) const { return pos * 4 + 4 <= bytes.size() ? getu32(bytes.data() + pos * 4) : 0; }
  void setword(uint32_t pos, uint32_t v) {
    if (pos * 4 + 4 <= bytes.size()) putu32(bytes.data() + pos * 4, v);
  }
  // Word positions in the file of the main segment's dictionary word i and
  // code word i.
  uint32_t dictword(int32_t i) const { return main.sympos() + uint32_t(i) - main.w[kSegSymStart]; }
  uint32_t codeword(int32_t i) const { return main.codepos() + uint32_t(i) - main.w[kSegCodeStart]; }

 private:
  static int read(void* ctx, uint32_t pos, uint32_t* out, uint32_t n) {
    const SegImage* s = static_cast<const SegImage*>(ctx);
    if (uint64_t(pos) + n > s->bytes.size() / 4) return 1;
    for (uint32_t k = 0; k < n; ++k) out[k] = s->word(pos + k);
    return 0;
  }
};

}  // namespace vendrika::testing
