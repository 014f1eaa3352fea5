// kstore: a developer's look into store files.
//
//   kstore info FILE          header records, page counts and levels
//   kstore pack BYTES FILE    BYTES as the stream of header record 4 of a new compressed store
//   kstore unpack FILE        the stream of header record 4 to standard output
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/arena.h"
#include "store/store.h"

using namespace vendrika;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kstore info FILE\n"
               "       kstore pack BYTES FILE\n"
               "       kstore unpack FILE\n");
  return 2;
}

void printlevel(tStore* st, int depth, bool compressed) {
  const uint8_t* r1 = storeheader(st, 1, 0);
  uint32_t magic = r1 ? getu32(r1) : 0;
  std::printf("level %d: %u-byte pages%s, %u pages, %s (%u)\n", depth, storelevel(st)->pagesize,
              compressed ? " (compressed)" : "", st->pagecount,
              magic == kMagicCarrier ? "carrier of a compressing level" : "last level", magic);
  uint32_t n = storeheadercount(st);
  for (uint32_t k = 1; k <= n; ++k) {
    const uint8_t* h = storeheader(st, k, 0);
    if (!h) break;
    std::printf("  record %u: %u %u %u %u %u", k, getu32(h), getu32(h + 4), getu32(h + 8), getu32(h + 12),
                getu32(h + 16));
    if (k == 2) std::printf("   header table");
    if (k == 3) std::printf("   page links");
    std::printf("\n");
  }
}

int info(const char* file) {
  tStoreDriver* lv = sharedlevel();
  tStore* bottom = storeopen(file, lv, kStoreLastLevel | kStoreReadOnly);
  if (!bottom) {
    std::fprintf(stderr, "kstore: %s: not a store file\n", file);
    return 1;
  }
  std::printf("file: %s\n", file);
  printlevel(bottom, 1, false);
  const uint8_t* r1 = storeheader(bottom, 1, 0);
  bool carrier = r1 && getu32(r1) == kMagicCarrier;
  storeclose(bottom);
  tStore* st = storeopen(file, lv, kStoreReadOnly);
  if (!st) {
    std::fprintf(stderr, "kstore: %s: the compressed level cannot be opened\n", file);
    return 1;
  }
  if (carrier) printlevel(st, 2, true);
  if (storeheadercount(st) >= kFirstObject) {
    const uint8_t* h = storeheader(st, kFirstObject, 0);
    tRecStream* s = h && (getu32(h + 4) == 0 || getu32(h + 4) == 4) ? streamopen(st, kFirstObject) : nullptr;
    if (s) {
      std::printf("record 4 as a stream: %u bytes in %u pages\n", streamsize(s), s->pages);
      streamclose(s);
    }
  }
  int err = storeclose(st);
  return err ? 1 : 0;
}

int pack(const char* in, const char* file) {
  FILE* fp = std::fopen(in, "rb");
  if (!fp) {
    std::perror(in);
    return 1;
  }
  tStore* st = storecreate(file, sharedlevel(), 0);
  tRecStream* s = st ? streamcreate(st) : nullptr;
  if (!s) {
    std::fprintf(stderr, "kstore: cannot create %s\n", file);
    std::fclose(fp);
    if (st) storeclose(st);
    return 1;
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), fp)) > 0)
    if (!streamwrite(s, buf.data(), uint32_t(n))) ok = false;
  if (std::ferror(fp)) ok = false;
  std::fclose(fp);
  streamclose(s);
  if (storeclose(st) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "kstore: writing %s failed\n", file);
  return ok ? 0 : 1;
}

int unpack(const char* file) {
  tStore* st = storeopen(file, sharedlevel(), kStoreReadOnly);
  tRecStream* s = st ? streamopen(st, kFirstObject) : nullptr;
  if (!s) {
    std::fprintf(stderr, "kstore: %s: no stream in record 4\n", file);
    if (st) storeclose(st);
    return 1;
  }
  std::vector<char> buf(1 << 16);
  uint32_t left = streamsize(s);
  bool ok = true;
  while (left > 0 && ok) {
    uint32_t n = left < buf.size() ? left : uint32_t(buf.size());
    ok = streamread(s, buf.data(), n) && std::fwrite(buf.data(), 1, n, stdout) == n;
    left -= n;
  }
  streamclose(s);
  if (storeclose(st) != 0) ok = false;
  if (std::fflush(stdout) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "kstore: reading %s failed\n", file);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  int rc;
  if (cmd == "info" && argc == 3) rc = info(argv[2]);
  else if (cmd == "pack" && argc == 4) rc = pack(argv[2], argv[3]);
  else if (cmd == "unpack" && argc == 3) rc = unpack(argv[2]);
  else return usage();
  sharedlevelfree();
  return rc;
}
