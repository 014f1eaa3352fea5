// SORT of a set's order by a variable's values along it, and DECODE of the
// values a text variable holds.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kMsgSortNoSet = 410,       // SORT: the variable does not run over the set
  kMsgDecodeItem = 411,      // DECODE: an item that is no value
  kMsgDecodeNotText = 412,   // DECODE of a variable that holds no text
};

// The three kernels: they reorder the selection list sel (count members,
// 1-based) by the key of each member m, at keys + (m - 1) x stride words,
// with a Shell sort that halves its gap and never exchanges equal keys.
// Descending when direction is nonzero. A member whose key lies outside
// the limit words of keys is refused (false, nothing reordered).
bool sortreal(const int32_t* keys, int64_t limit, int32_t* sel, int32_t count, int32_t stride, int32_t direction);
bool sortint(const int32_t* keys, int64_t limit, int32_t* sel, int32_t count, int32_t stride, int32_t direction);
bool sorttext(const int32_t* keys, int64_t limit, int32_t* sel, int32_t count, int32_t stride, int32_t direction,
              int32_t length);

// SORT (job 26): [26][direction][set][variable]; the set's selection list
// is reordered, the variable is not changed. Leaves pc on the last word.
void exesort();
// DECODE (job 41): [41][0][text variable][items...][0]: fields of the
// text read into the operands as READ reads a line. Leaves pc on the 0.
void exedecode();

}  // namespace vendrika
