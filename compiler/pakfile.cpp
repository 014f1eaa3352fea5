// The description's bytes are record stream 4 of a compressed store file on
// the shared level chain.
#include "compiler/pakfile.h"

#include <cstdio>

#include "runtime/arena.h"
#include "store/store.h"

namespace vendrika {

// Owns the open store and its stream; size is taken once at opening and bounds each read.
struct tPakReader {
  tStore* store = nullptr;
  tRecStream* stream = nullptr;
  uint64_t size = 0;
};

bool pakwrite(const std::string& path, const std::vector<uint8_t>& stream, std::string* why) {
  // Written beside the old file and renamed over it, so a failed write never
  // leaves half a description.
  std::string tmp = path + ".tmp";
  std::remove(tmp.c_str());
  tStore* st = storecreate(tmp.c_str(), sharedlevel(), 0);
  if (!st) {
    if (why) *why = "cannot create " + tmp;
    return false;
  }
  tRecStream* s = streamcreate(st);
  // The stream must get the number kFirstObject, because pakopen looks for it under that number.
  bool ok = s != nullptr && s->hdrno == kFirstObject;
  // Positions are passed to streamseek as int32_t, so a longer stream could not be addressed.
  if (ok && stream.size() > 0x7fffffff) ok = false;
  if (ok) ok = streamwrite(s, stream.data(), uint32_t(stream.size())) != nullptr && !s->failed;
  if (s) streamclose(s);
  // The store is closed even after a failure, and its result counts: the rename must not put an
  // incompletely closed file in place.
  ok = (storeclose(st) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(tmp.c_str());
    if (why) *why = "cannot write " + path;
  }
  return ok;
}

tPakReader* pakopen(const std::string& path) {
  // A path that cannot be opened for reading ends here, before storeopen is tried.
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) return nullptr;
  std::fclose(probe);
  tStore* st = storeopen(path.c_str(), sharedlevel(), kStoreReadOnly);
  if (!st) return nullptr;
  tRecStream* s = streamopen(st, kFirstObject);
  if (!s) {
    storeclose(st);
    return nullptr;
  }
  tPakReader* r = new tPakReader;
  r->store = st;
  r->stream = s;
  r->size = streamsize(s);
  return r;
}

uint64_t paksize(tPakReader* r) { return r->size; }

bool pakread(tPakReader* r, uint64_t pos, void* buf, size_t n) {
  // Testing pos first keeps the subtraction from wrapping; with size 100 and pos 90, a request for
  // 20 bytes fails.
  if (pos > r->size || n > r->size - pos) return false;
  if (n == 0) return true;
  streamseek(r->stream, 0, int32_t(pos), 0);
  return streamread(r->stream, buf, uint32_t(n)) != nullptr && !r->stream->failed;
}

void pakclose(tPakReader* r) {
  if (!r) return;
  // The stream belongs to the store, so it is closed first.
  streamclose(r->stream);
  storeclose(r->store);
  delete r;
}

bool pakreadall(const std::string& path, std::vector<uint8_t>* stream, std::string* why) {
  tPakReader* r = pakopen(path);
  if (!r) {
    if (why) *why = "cannot open " + path + " as a store with a description stream";
    return false;
  }
  // The vector is resized before the read, so after a failure its contents must not be used.
  stream->resize(size_t(paksize(r)));
  bool ok = pakread(r, 0, stream->data(), stream->size());
  pakclose(r);
  if (!ok && why) *why = "cannot read " + path;
  return ok;
}

}  // namespace vendrika
