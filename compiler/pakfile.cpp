// Stand-in container until the store's record streams are in place: the
// stream image is the file's whole content. Only this file changes when the
// store takes over.
#include "compiler/pakfile.h"

#include <cstdio>

namespace vendrika {

struct tPakReader {
  std::FILE* f = nullptr;
  uint64_t size = 0;
};

bool pakwrite(const std::string& path, const std::vector<uint8_t>& stream, std::string* why) {
  std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    if (why) *why = "cannot create " + tmp;
    return false;
  }
  bool ok = std::fwrite(stream.data(), 1, stream.size(), f) == stream.size();
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(tmp.c_str());
    if (why) *why = "cannot write " + path;
  }
  return ok;
}

tPakReader* pakopen(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return nullptr;
  }
  long n = std::ftell(f);
  if (n < 0) {
    std::fclose(f);
    return nullptr;
  }
  tPakReader* r = new tPakReader;
  r->f = f;
  r->size = uint64_t(n);
  return r;
}

uint64_t paksize(tPakReader* r) { return r->size; }

bool pakread(tPakReader* r, uint64_t pos, void* buf, size_t n) {
  if (pos > r->size || n > r->size - pos) return false;
  if (std::fseek(r->f, long(pos), SEEK_SET) != 0) return false;
  return std::fread(buf, 1, n, r->f) == n;
}

void pakclose(tPakReader* r) {
  if (!r) return;
  std::fclose(r->f);
  delete r;
}

bool pakreadall(const std::string& path, std::vector<uint8_t>* stream, std::string* why) {
  tPakReader* r = pakopen(path);
  if (!r) {
    if (why) *why = "cannot open " + path;
    return false;
  }
  stream->resize(size_t(paksize(r)));
  bool ok = pakread(r, 0, stream->data(), stream->size());
  pakclose(r);
  if (!ok && why) *why = "cannot read " + path;
  return ok;
}

}  // namespace vendrika
