// kstore: a developer's look into store files.
//
//   kstore info FILE          header records, page counts and levels
//   kstore pack BYTES FILE    BYTES as the stream of header record 4 of a new compressed store
//   kstore unpack FILE        the stream of header record 4 to standard output
//   kstore keys FILE N        the records of keyed file N of a store
//   kstore bank FILE          the header, names and arrays of a data bank
//   kstore segments FILE      the directory of a segment file
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>
#include <vector>

#include "runtime/arena.h"
#include "runtime/namecode.h"
#include "store/array.h"
#include "store/databank.h"
#include "store/keyfile.h"
#include "store/store.h"

using namespace vendrika;

namespace vendrika {
// Declared outside the unnamed namespace below, so that it links to the definition in
// segments.cpp.
int kstoresegments(const char* file);
}

namespace {

// The stream also picks the exit status: 0 for help asked for on stdout, 2 for a wrong command
// line on stderr.
int usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: kstore info FILE          header records, page counts and levels of a store file\n"
               "       kstore pack BYTES FILE    BYTES as the stream of a new compressed store FILE (at most\n"
               "                                 4294967295 bytes; written beside FILE and renamed over it\n"
               "                                 only when complete, so a failure leaves FILE as it was)\n"
               "       kstore unpack FILE        the stream of FILE to standard output\n"
               "       kstore keys FILE N        the records of keyed file N (1 to %u) of a store file\n"
               "       kstore bank FILE          the header, names and arrays of a data bank\n"
               "       kstore segments FILE      the directory of a segment file\n"
               "       kstore --help             this text\n"
               "Exit status: 0 on success, 1 when a file cannot be read, written or is damaged, 2 for a\n"
               "wrong command line.\n",
               unsigned(kKeyFileSlots));
  return to == stderr ? 2 : 0;
}

// Prints one level of a store: a summary line, then the first five 32-bit words of each header
// record. Records count from 1, and the first one that cannot be read ends the list without an
// error.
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

// Opens the file twice. The first open stops at the last level and shows the pages as they lie in
// the file; the second goes through the compressing level, if there is one, and shows the store on
// top of it.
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
  // Worked out before the close, because r1 was obtained from the store that is about to go.
  bool carrier = r1 && getu32(r1) == kMagicCarrier;
  storeclose(bottom);
  tStore* st = storeopen(file, lv, kStoreReadOnly);
  if (!st) {
    std::fprintf(stderr, "kstore: %s: the compressed level cannot be opened\n", file);
    return 1;
  }
  // Without a carrier the second open reaches the same level again, so printing it would only
  // repeat level 1.
  if (carrier) printlevel(st, 2, true);
  if (storeheadercount(st) >= kFirstObject) {
    const uint8_t* h = storeheader(st, kFirstObject, 0);
    // A stream is tried only when the record's second word is 0 or 4; for other values the stream
    // line is left out and the exit status does not change.
    tRecStream* s = h && (getu32(h + 4) == 0 || getu32(h + 4) == 4) ? streamopen(st, kFirstObject) : nullptr;
    if (s) {
      std::printf("record 4 as a stream: %u bytes in %u pages\n", streamsize(s), s->pages);
      streamclose(s);
    }
  }
  int err = storeclose(st);
  return err ? 1 : 0;
}

// The store is written to a temporary file beside the target and renamed over
// it only when every byte went in, so a failed pack leaves the old target.
int pack(const char* in, const char* file) {
  FILE* fp = std::fopen(in, "rb");
  if (!fp) {
    std::perror(in);
    return 1;
  }
  const std::string tmp = std::string(file) + ".kstore" + std::to_string(getpid());
  // The temporary name extends the target's own path, so both lie in one directory and the rename
  // stays within a file system. The process number keeps two runs at the same time apart.
  tStore* st = storecreate(tmp.c_str(), sharedlevel(), 0);
  tRecStream* s = st ? streamcreate(st) : nullptr;
  // Covers both a store that could not be created and a store without its stream; only in the
  // second case is there a store to close before the temporary is removed.
  if (!s) {
    std::fprintf(stderr, "kstore: cannot create %s\n", tmp.c_str());
    std::fclose(fp);
    if (st) storeclose(st);
    std::remove(tmp.c_str());
    return 1;
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  size_t n;
  // At most 65536 bytes are read at a time, so the narrowing to uint32_t loses nothing. An empty
  // input skips the loop and gives a store with an empty stream.
  while (ok && (n = std::fread(buf.data(), 1, buf.size(), fp)) > 0) {
    if (!streamwrite(s, buf.data(), uint32_t(n))) {
      std::fprintf(stderr, "kstore: %s: the input does not fit a stream (at most %u bytes)\n", in, kStreamMax);
      ok = false;
    }
  }
  // fread returns 0 at the end of the input and on an error alike; without this test a half-read
  // input would be renamed over the target as if it were whole.
  if (std::ferror(fp)) {
    std::fprintf(stderr, "kstore: %s: reading failed\n", in);
    ok = false;
  }
  std::fclose(fp);
  streamclose(s);
  // The stream is closed before its store, and the store before the rename. An error that shows up
  // only at the close therefore still keeps the target from being replaced.
  if (storeclose(st) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), file) != 0) {
    std::perror(file);
    ok = false;
  }
  if (!ok) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "kstore: writing %s failed; the file is left as it was\n", file);
  }
  return ok ? 0 : 1;
}

// Copies the stream in pieces of up to 65536 bytes. A stream of 150000 bytes goes out as 65536,
// 65536 and 18928. The size is taken once at the start, so the last piece asks for exactly what is
// left.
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
    // A short write counts as a failure too and ends the loop, for example when the output disk is
    // full.
    ok = streamread(s, buf.data(), n) && std::fwrite(buf.data(), 1, n, stdout) == n;
    left -= n;
  }
  streamclose(s);
  if (storeclose(st) != 0) ok = false;
  // stdout is buffered, so a write error may appear only here; without the flush the command could
  // return 0 for output that was lost.
  if (std::fflush(stdout) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "kstore: reading %s failed\n", file);
  return ok ? 0 : 1;
}

// Bytes as text, anything unprintable as \xHH.
std::string printable(const uint8_t* p, uint32_t n) {
  // The backslash is escaped as well, as \x5C, so a backslash in the output begins an escape and
  // nothing else. A tab becomes \x09.
  std::string out;
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] >= 32 && p[i] < 127 && p[i] != '\\') {
      out += char(p[i]);
    } else {
      // Holds a backslash, the x, two hex digits and the closing zero.
      char b[5];
      std::snprintf(b, sizeof b, "\\x%02X", p[i]);
      out += b;
    }
  }
  return out;
}

// Lists the records by their position, counted from 1, with the key and up to 16 bytes of the
// data.
int keys(const char* file, const char* num) {
  char* end;
  long n = std::strtol(num, &end, 10);
  // Text after the digits, as in "2x", leaves *end nonzero; an empty argument gives 0 and fails
  // the lower bound. Both lead to status 2.
  if (*end || n < 1 || n > long(kKeyFileSlots)) return usage();
  tStore* st = storeopen(file, sharedlevel(), kStoreReadOnly);
  if (!st) {
    std::fprintf(stderr, "kstore: %s: not a store file\n", file);
    return 1;
  }
  tKeyFile* kf = indexopen(st, uint32_t(n));
  if (!kf) {
    std::fprintf(stderr, "kstore: %s: no keyed file %ld\n", file, n);
    storeclose(st);
    return 1;
  }
  tIndex* ix = rtptr<tIndex>(kf->index);
  uint32_t count = keyfilecount(kf), width = keyfilewidth(kf);
  std::printf("keyed file %ld: %u records, data width %u, key type %d%s, %u levels\n", n, count, width,
              ix->keytype, ix->desc ? " descending" : "", ix->levels);
  bool ok = true;
  for (uint32_t i = 1; i <= count; ++i) {
    uint32_t len;
    uint8_t* key = keyfileget(kf, i, &len);
    // A key that cannot be fetched ends the listing; the rows already printed stay, and the status
    // becomes 1.
    if (!key) {
      ok = false;
      break;
    }
    std::string k = printable(key, len);
    uint8_t* data = keyfiledata(kf, i, 0);
    // The brackets are left out when the keyed file has no data width.
    std::string d = data && width ? " [" + printable(data, width < 16 ? width : 16) + "]" : "";
    std::printf("%5u %s%s\n", i, k.c_str(), d.c_str());
  }
  keyfileclose(kf);
  if (storeclose(st) != 0) ok = false;
  return ok ? 0 : 1;
}

// Returning a std::string copies the text out of the local buffer, which ends with the call.
std::string namestring(uint32_t code) {
  char s[8];
  namedecode(code, s, false);
  return s;
}

// Prints the header words and then walks the name tree, trying each name as an array.
int bank(const char* file) {
  uint32_t msg;
  tBank* b = bankopen(file, 1, &msg);
  if (!b) {
    std::fprintf(stderr, "kstore: %s: not a data bank (message %u)\n", file, msg);
    return 1;
  }
  std::printf("bank: %s, %u words\nheader:", file, streamsize(b->stream) / 4);
  for (uint32_t w : b->header) std::printf(" %u", w);
  std::printf("\n");
  bool ok = true;
  uint32_t root = b->header[5];
  // Header word 5 holds the root of the name tree. With a root of 0, or a first word other than 2,
  // the walk is skipped and just the header is shown.
  if (b->header[0] == 2 && root) {
    uint32_t cur = 0, key, value, r;
    // cur carries the position from call to call and starts at 0 for the first name. The walk ends
    // properly with kBankNotFound; another result means that the tree could not be followed to its
    // end.
    while ((r = btreenext(&b->io, &key, kBankKeyName, root, &cur, &value)) == kBankOk) {
      std::string name = namestring(key);
      uint32_t st;
      // A name that does not open as an array is no error: it is listed with its value alone.
      tArray* a = arrayopen(b->stream, name.c_str(), &st);
      if (a) {
        std::printf("%-6s at %u: array of %d words, sizes", name.c_str(), value, a->table[1]);
        // table[4] is the number of dimensions and their sizes follow from table[5]. A 2 by 3
        // array has 2, 2, 3 there and prints "sizes 2 3".
        for (int32_t k = 0; k < a->table[4]; ++k) std::printf(" %d", a->table[5 + k]);
        std::printf(", first word %d\n", a->table[3]);
        arrayfree(a);
      } else {
        std::printf("%-6s at %u\n", name.c_str(), value);
      }
    }
    if (r != kBankNotFound) ok = false;
  }
  if (bankclose(b) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "kstore: %s: the name tree is damaged\n", file);
  return ok ? 0 : 1;
}

}  // namespace

// Each command must have its exact number of arguments, otherwise the usage text and status 2
// follow.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if ((cmd == "--help" || cmd == "-h") && argc == 2) return usage(stdout);
  int rc;
  if (cmd == "info" && argc == 3) rc = info(argv[2]);
  else if (cmd == "pack" && argc == 4) rc = pack(argv[2], argv[3]);
  else if (cmd == "unpack" && argc == 3) rc = unpack(argv[2]);
  else if (cmd == "keys" && argc == 4) rc = keys(argv[2], argv[3]);
  else if (cmd == "bank" && argc == 3) rc = bank(argv[2]);
  else if (cmd == "segments" && argc == 3) rc = kstoresegments(argv[2]);
  else return usage();
  // The commands share one level driver, so it is freed here, after they have closed their stores.
  sharedlevelfree();
  return rc;
}
