// Checked words of the current session's dictionary and code area: a read
// outside the area gives 0, a write outside it is dropped. Shared by the
// compiler's and the interpreter's files instead of each keeping its own
// copies.
#pragma once

#include <cstdint>
#include <string>

#include "interp/evalexpr.h"
#include "interp/workarea.h"

namespace vendrika {

inline tArea& dictarea() { return workstate().dictionary; }
inline tArea& codearea() { return workstate().codearea; }

// Dictionary words i to i + n - 1 exist (index 0 is never an entry).
inline bool dictholds(int32_t i, int32_t n = 1) { return i > 0 && dictarea().holds(i, n); }
inline int32_t dictword(int32_t i) { return dictholds(i) ? dictarea().at(i) : 0; }
inline int32_t codeword(int32_t i) { return codearea().holds(i) ? codearea().at(i) : 0; }
inline void setdictword(int32_t i, int32_t v) {
  if (dictholds(i)) dictarea().at(i) = v;
}
inline void setcodeword(int32_t i, int32_t v) {
  if (codearea().holds(i)) codearea().at(i) = v;
}
// As dictword, but index 0 (the area's head word) reads as itself.
inline int32_t dictwordfrom0(int32_t i) { return dictarea().holds(i) ? dictarea().at(i) : 0; }

// Entry e's description: the counted text (1 to 255 bytes) behind the entry
// that its word 2 points at; empty when there is none.
inline std::string entrydescription(int32_t e) {
  int32_t t = dictword(e + 2);
  int32_t n = t > e ? dictword(t) : 0;
  if (n <= 0 || n > 255 || !dictholds(t + 1, (n + 3) / 4)) return {};
  return std::string(reinterpret_cast<const char*>(dictarea().word(t + 1)), size_t(n));
}

// The resume state of the statement being run: where an interactive one
// picks up when it is called again.
inline int32_t& rstate() { return exprstate().resumestate; }

}  // namespace vendrika
