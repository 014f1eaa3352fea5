/*
 * Adds segments at the end of a bank and finds them again through a B-tree whose values are header
 * positions. A write reads the directory, appends the header, then the blocks in the order in
 * which the position methods of tSegHead add up the sizes, and changes the tree last. Finding and
 * listing hand out headers only after headsane has passed them; callers then take a block's
 * position and length from the header and fetch it with segfileread or segfilereadbytes. Nothing
 * is remembered between calls, so each one reads the root word afresh.
 */
#include "store/segfile.h"

#include <cstring>

#include "runtime/arena.h"
#include "runtime/namecode.h"

namespace vendrika {

namespace {

// Words moved per read or append call. It also sizes the stack buffers of the byte routines, 4096
// bytes each.
constexpr uint32_t kChunk = 1024;

// Appends words and checks they land right behind the previous block.
bool appendat(tWordIO* io, const uint32_t* w, uint32_t n, uint32_t expect) {
  uint32_t pos = 0;
  for (uint32_t done = 0; done < n;) {
    uint32_t k = n - done < kChunk ? n - done : kChunk;
    // The position is checked for every chunk, since the header stores only sizes: a gap between
    // blocks would shift all that follow. 2500 words go out as 1024, 1024 and 452.
    if (io->append(io->ctx, w + done, k, &pos) != 0 || pos != expect + done) return false;
    done += k;
  }
  return true;
}

bool appendbytes(tWordIO* io, const uint8_t* b, uint32_t bytes, uint32_t expect) {
  uint32_t words = (bytes + 3) / 4;
  uint32_t buf[kChunk];
  for (uint32_t done = 0; done < words;) {
    uint32_t k = words - done < kChunk ? words - done : kChunk;
    for (uint32_t i = 0; i < k; ++i) {
      uint8_t t[4] = {};
      uint32_t at = (done + i) * 4;
      // The last word may be only partly filled: 5 bytes make 2 words, the second holding one byte
      // and three zeros from t.
      std::memcpy(t, b + at, bytes - at < 4 ? bytes - at : 4);
      buf[i] = getu32(t);
    }
    uint32_t pos = 0;
    if (io->append(io->ctx, buf, k, &pos) != 0 || pos != expect + done) return false;
    done += k;
  }
  return true;
}

// The header's blocks must fit one 32-bit word space and the triples must
// lie inside the code block.
bool headsane(const tSegHead& h) {
  // Summed in 64 bits, so damaged sizes cannot wrap round to a small total. Below the limit, the
  // 32-bit sums in the position methods and the rounding of byte counts to words cannot overflow
  // either.
  uint64_t end = uint64_t(h.first) + h.w[kSegDataLen] + h.w[kSegSymLen] + h.w[kSegCodeLen] +
                 (uint64_t(h.w[kSegModuleBytes]) + 3) / 4 + (uint64_t(h.w[kSegActionBytes]) + 3) / 4 +
                 h.w[kSegNameWords];
  if (end >= (1ull << 30)) return false;
  if (uint64_t(h.w[kSegFixups]) * 3 > h.w[kSegCodeLen]) return false;
  return true;
}

}  // namespace

int segfileread(tWordIO* io, uint32_t pos, uint32_t* out, uint32_t n) {
  for (uint32_t done = 0; done < n;) {
    uint32_t k = n - done < kChunk ? n - done : kChunk;
    if (io->read(io->ctx, pos + done, out + done, k) != 0) return 1;
    done += k;
  }
  return 0;
}

int segfilereadbytes(tWordIO* io, uint32_t pos, uint8_t* out, uint32_t bytes) {
  uint32_t buf[kChunk];
  uint32_t words = (bytes + 3) / 4;
  for (uint32_t done = 0; done < words;) {
    uint32_t k = words - done < kChunk ? words - done : kChunk;
    if (io->read(io->ctx, pos + done, buf, k) != 0) return 1;
    for (uint32_t i = 0; i < k; ++i) {
      uint8_t t[4];
      putu32(t, buf[i]);
      uint32_t at = (done + i) * 4;
      // Copies only the bytes that remain, so out needs room for the exact byte count and not for
      // whole words.
      std::memcpy(out + at, t, bytes - at < 4 ? bytes - at : 4);
    }
    done += k;
  }
  return 0;
}

uint32_t segfilewrite(tWordIO* io, tSegHead* h, const tSegBlocks& b) {
  // The directory is read first: a damaged one stops the write before the
  // file grows.
  uint32_t root = 0, old = 0;
  if (io->read(io->ctx, kSegDirRootWord, &root, 1) != 0) return kMsgSegDirUnreadable;
  uint32_t key[1];
  bankkey(kBankKeyName, &h->name, 4, key);
  bool exists = false;
  // Root 0 means the directory has no tree yet, so there is nothing to look up.
  if (root != 0) {
    uint32_t st = btreelookup(io, key, kBankKeyName, root, &old);
    if (st == kBankOk) exists = true;
    else if (st != kBankNotFound) return kMsgSegDirUnreadable;
  }
  h->w[kSegReserved] = 0;
  uint32_t pos = 0;
  if (io->append(io->ctx, h->w, kSegStoredWords, &pos) != 0) return kMsgSegHeadUnwritten;
  h->pos = pos;
  // With the header at word 100, first is 112; 10 data words then put the symbols at 122.
  h->first = pos + kSegStoredWords;
  if (!headsane(*h)) return kMsgSegBlockIo;
  if (h->w[kSegDataLen] && !appendat(io, b.data, h->w[kSegDataLen], h->datapos())) return kMsgSegDataUnwritten;
  if (h->w[kSegSymLen] && !appendat(io, b.symbols, h->w[kSegSymLen], h->sympos())) return kMsgSegSymUnwritten;
  if (h->w[kSegCodeLen] && !appendat(io, b.code, h->w[kSegCodeLen], h->codepos())) return kMsgSegBlockIo;
  if (h->w[kSegModuleBytes] && !appendbytes(io, b.module, h->w[kSegModuleBytes], h->modulepos()))
    return kMsgSegBlockIo;
  if (h->w[kSegActionBytes] && !appendbytes(io, b.action, h->w[kSegActionBytes], h->actionpos()))
    return kMsgSegBlockIo;
  if (h->w[kSegNameWords] && !appendat(io, b.names, h->w[kSegNameWords], h->namepos())) return kMsgSegBlockIo;
  // Reached only once every block is written, so a failure above leaves an existing entry pointing
  // at the old copy.
  if (exists) return btreereplace(io, key, kBankKeyName, root, pos) == kBankOk ? 0 : kMsgRootUnwritten;
  return btreeinsertsave(io, key, kBankKeyName, pos, kSegDirRootWord);
}

uint32_t segfilefind(tWordIO* io, tSegHead* h) {
  uint32_t root = 0;
  if (io->read(io->ctx, kSegDirRootWord, &root, 1) != 0) return kMsgSegDirUnreadable;
  uint32_t key[1];
  bankkey(kBankKeyName, &h->name, 4, key);
  uint32_t pos = 0;
  uint32_t st = root ? btreelookup(io, key, kBankKeyName, root, &pos) : kBankNotFound;
  if (st == kBankNotFound) return kMsgSegNotFound;
  if (st != kBankOk) return kMsgSegDirUnreadable;
  // A position inside the bank's own header words cannot be a segment, so it is refused before the
  // read.
  if (pos < kBankHeaderWords || io->read(io->ctx, pos, h->w, kSegStoredWords) != 0) return kMsgSegHeadUnreadable;
  h->pos = pos;
  h->first = pos + kSegStoredWords;
  if (!headsane(*h)) return kMsgSegHeadUnreadable;
  return 0;
}

uint32_t segfilelist(tWordIO* io, std::vector<tSegHead>* out) {
  uint32_t root = 0;
  if (io->read(io->ctx, kSegDirRootWord, &root, 1) != 0) return kMsgSegDirUnreadable;
  if (root == 0) return 0;
  // The key buffer has room for the longest key, though a name key fills just its first word.
  uint32_t cursor = 0, key[kMaxKeyWords] = {}, value = 0;
  for (;;) {
    uint32_t st = btreenext(io, key, kBankKeyName, root, &cursor, &value);
    if (st == kBankNotFound) return 0;
    if (st != kBankOk) return kMsgSegDirUnreadable;
    tSegHead h;
    h.name = key[0];
    // The walk keeps its own leaf; reading a header does not disturb it.
    if (value < kBankHeaderWords || io->read(io->ctx, value, h.w, kSegStoredWords) != 0)
      return kMsgSegHeadUnreadable;
    h.pos = value;
    h.first = value + kSegStoredWords;
    if (!headsane(h)) return kMsgSegHeadUnreadable;
    // Entries go behind whatever out already holds, and those added before a failure stay there.
    out->push_back(h);
  }
}

void segname(uint32_t code, char out[8]) {
  if (code == kSegMainCode) {
    // Seven bytes take in the terminating zero.
    std::memcpy(out, "(main)", 7);
    return;
  }
  namedecode(code, out, true);
}

}  // namespace vendrika
