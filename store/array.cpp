// Arrays of data banks: a table {length, elements, -, first word,
// dimensions, sizes...} found by name in the bank's B-tree; the elements
// with the first dimension varying fastest.
#include "store/array.h"

#include <cstring>

#include "runtime/arena.h"
#include "store/storeint.h"

namespace vendrika {

namespace {

// Five words come before the sizes in a table, and the rest can hold one size per dimension.
constexpr uint32_t kMaxDims = kArrayTableWords - 5;

// Moves n words between the stream and buf, reading when read is set and writing otherwise. An
// empty run succeeds without touching the stream, and any stream error is reported as
// kArrayIOFailed.
uint32_t moverun(tWordIO* io, int read, uint32_t pos, uint32_t* buf, uint32_t n) {
  if (n == 0) return 0;
  int r = read ? io->read(io->ctx, pos, buf, n) : io->write(io->ctx, pos, buf, n);
  return r ? kArrayIOFailed : 0;
}

// The element range [first, first + count) of a table, checked.
bool tablerange(const int32_t* t, uint32_t* first, uint32_t* count) {
  // The table {7, 12, -, 100, 2, 3, 4} passes: 7 words long, 12 elements from word 100, two
  // dimensions of 3 and 4.
  if (t[0] < 5 || t[0] > int32_t(kArrayTableWords) || t[4] < 1 || 5 + t[4] > t[0] || t[3] < 0 || t[1] < 0)
    return false;
  uint64_t prod = 1;
  for (int32_t k = 0; k < t[4]; ++k) {
    if (t[5 + k] < 1) return false;
    prod *= uint64_t(t[5 + k]);
    // Tested after each step, so the 64-bit product cannot overflow: it is at most 2^30 before
    // being multiplied by a 31-bit size.
    if (prod > (1u << 30)) return false;
  }
  if (prod != uint64_t(t[1])) return false;
  *first = uint32_t(t[3]);
  *count = uint32_t(t[1]);
  return true;
}

}  // namespace

int arrayheaderread(tRecStream* s, uint32_t* buf, uint32_t count, uint32_t pos) {
  tWordIO io = streamwordio(s);
  return io.read(io.ctx, pos, buf, count);
}

void arrayheaderparse(tRecStream* s, const char* name, int selector, uint32_t* pos, uint32_t* status) {
  uint32_t h[6];
  *pos = 0;
  // A header that cannot be read gives the same status as one whose first word is not 2.
  if (arrayheaderread(s, h, 6, 0) != 0 || h[0] != 2) {
    *status = kArrayOldFormat;
    return;
  }
  // The selector chooses between two tree roots in the header, and a root of 0 means that tree
  // holds no names. *pos stays 0 unless the name is found.
  uint32_t root = selector ? h[5] : h[1];
  if (root == 0) {
    *status = kArrayNoName;
    return;
  }
  uint32_t key = namepad(namecode(name, std::strlen(name)));
  tWordIO io = streamwordio(s);
  uint32_t v = 0;
  // The descent is bounded in depth, so a damaged tree cannot loop.
  uint32_t r = btreelookup(&io, &key, kBankKeyName, root, &v);
  *status = r == kBankOk ? 0 : r == kBankNotFound || r == kBankEmptyTree ? kArrayNoName : r;
  if (r == kBankOk) *pos = v;
}

// Loads and checks the table of a named array; the caller releases the result with arrayfree. A
// null result with status 0 means the memory ran out, so test the pointer as well as the status.
tArray* arrayopen(tRecStream* s, const char* name, uint32_t* status) {
  uint32_t pos;
  arrayheaderparse(s, name, 1, &pos, status);
  if (*status) return nullptr;
  auto* a = static_cast<tArray*>(getmem(sizeof(tArray)));
  if (!a) {
    *status = 0;
    return nullptr;
  }
  uint32_t len;
  uint32_t words[kArrayTableWords];
  // The length is read alone and checked first because it sets how many words go into the
  // fixed-size buffer.
  if (arrayheaderread(s, &len, 1, pos) != 0 || len < 5 || len > kArrayTableWords ||
      arrayheaderread(s, words, len, pos) != 0) {
    freemem(a);
    *status = kBankBadNode;
    return nullptr;
  }
  for (uint32_t i = 0; i < kArrayTableWords; ++i) a->table[i] = i < len ? int32_t(words[i]) : -2;
  uint32_t first, count;
  if (!tablerange(a->table, &first, &count)) {
    freemem(a);
    *status = kBankBadNode;
    return nullptr;
  }
  // The stream is kept as an arena address, which the transfer functions turn back into a pointer,
  // so it must stay open as long as the array is used.
  a->stream = rtaddr(s);
  a->tablepos = pos;
  *status = 0;
  return a;
}

void arrayfree(tArray* a) { freemem(a); }

uint32_t arrayrwall(tArray* a, int read, uint32_t* buf) {
  uint32_t first, count;
  if (!tablerange(a->table, &first, &count)) return kArrayBeyondLast;
  tWordIO io = streamwordio(sptr<tRecStream>(a->stream));
  return moverun(&io, read, first, buf, count);
}

uint32_t arrayrwrow(tArray* a, int read, uint32_t* buf, uint32_t row) { return arrayrwrows(a, read, buf, row, 1); }

// A row is everything under one index of the last dimension. In a 3 by 4 array starting at word
// 100, two rows from row 2 are 6 words from word 103.
uint32_t arrayrwrows(tArray* a, int read, uint32_t* buf, uint32_t row, uint32_t rows) {
  uint32_t first, count;
  if (!tablerange(a->table, &first, &count)) return kArrayBeyondLast;
  uint32_t last = uint32_t(a->table[4 + a->table[4]]);
  if (row < 1) return kArrayBeforeFirst;
  // Testing rows first keeps the subtraction from wrapping, and no sum of row and rows is formed
  // that could overflow.
  if (rows > last || row > last - rows + 1) return kArrayBeyondLast;
  uint32_t rowlen = count / last;
  tWordIO io = streamwordio(sptr<tRecStream>(a->stream));
  return moverun(&io, read, first + (row - 1) * rowlen, buf, rowlen * rows);
}

uint32_t arrayrw(tArray* a, int read, uint32_t* buf, uint32_t i, uint32_t j) {
  uint32_t first, count;
  if (!tablerange(a->table, &first, &count)) return kArrayBeyondLast;
  int32_t d = a->table[4];
  if (d < 3) return 0;  // arrays of fewer dimensions are left alone
  uint32_t si = uint32_t(a->table[5 + d - 2]), sj = uint32_t(a->table[5 + d - 1]);
  if (i < 1 || j < 1) return kArrayBeforeFirst;
  if (i > si || j > sj) return kArrayBeyondLast;
  // The run covers all dimensions before the last two, with i varying faster than j: for sizes 5,
  // 3, 4 it is 5 words, and i = 2, j = 3 starts at offset (2 * 3 + 1) * 5 = 35.
  uint32_t run = count / (si * sj);
  tWordIO io = streamwordio(sptr<tRecStream>(a->stream));
  return moverun(&io, read, first + ((j - 1) * si + (i - 1)) * run, buf, run);
}

// Moves a block between an array and a buffer of another shape. Indices in start count from 1, and
// dimmap names for each array dimension the transfer dimension, also from 1, that steps it.
uint32_t arraycopy(int read, tRecStream* s, const int32_t* t, uint32_t* buf, const int32_t* start,
                   const int32_t* bufsizes, const int32_t* extents, const int32_t* dimmap, uint32_t nt) {
  uint32_t first, count;
  if (!tablerange(t, &first, &count)) return kArrayBeyondLast;
  const uint32_t d = uint32_t(t[4]);
  if (nt < 1 || nt > kMaxDims) return kArrayBeyondLast;
  // Array strides and the position of the first element moved.
  int64_t as[kMaxDims], pos = first;
  for (uint32_t k = 0; k < d; ++k) {
    as[k] = k == 0 ? 1 : as[k - 1] * t[5 + k - 1];
    pos += int64_t(start[k] - 1) * as[k];
  }
  // Strides per transfer dimension, on both sides.
  int64_t ast[kMaxDims] = {}, bst[kMaxDims], ext[kMaxDims], bufwords = 1;
  for (uint32_t u = 0; u < nt; ++u) {
    if (bufsizes[u] < 1 || extents[u] < 0) return kArrayBeyondLast;
    bst[u] = u == 0 ? 1 : bst[u - 1] * bufsizes[u - 1];
    ext[u] = extents[u];
    bufwords *= bufsizes[u];
    if (ext[u] == 0) return 0;
  }
  for (uint32_t k = 0; k < d; ++k) {
    int32_t m = dimmap[0] < 0 ? int32_t(k + 1) : dimmap[k];
    // An array dimension mapped outside 1 to nt stays at its start index; two mapped to the same
    // transfer dimension add their strides and so advance together.
    if (m >= 1 && uint32_t(m) <= nt) ast[m - 1] += as[k];
  }
  // Merge leading dimensions contiguous on both sides into one run.
  uint32_t u0 = 0;
  // For a 3 by 4 array copied whole into a 3 by 4 buffer the run grows from 3 to 12 and one
  // transfer does it all; with extents 2 and 4 it stops at 2 and four transfers follow.
  int64_t run = 1;
  while (u0 < nt && ast[u0] == run && bst[u0] == run) run *= ext[u0++];
  int64_t idx[kMaxDims] = {};
  tWordIO io = streamwordio(s);
  int64_t a = pos, b = 0;
  for (;;) {
    // Bounds are tested run by run, so when a later run fails the earlier ones have already been
    // moved.
    if (a < int64_t(first)) return kArrayBeforeFirst;
    if (a + run > int64_t(first) + count || b < 0 || b + run > bufwords) return kArrayBeyondLast;
    if (moverun(&io, read, uint32_t(a), buf + b, uint32_t(run))) return kArrayIOFailed;
    // Odometer over the remaining dimensions.
    uint32_t u = u0;
    for (; u < nt; ++u) {
      if (++idx[u] < ext[u]) {
        a += ast[u];
        b += bst[u];
        break;
      }
      // A finished dimension steps both positions back to its beginning before the next one
      // advances; when all have finished, u reaches nt and the copy is done.
      a -= ast[u] * (ext[u] - 1);
      b -= bst[u] * (ext[u] - 1);
      idx[u] = 0;
    }
    if (u == nt) return 0;
  }
}

}  // namespace vendrika
