#include "compiler/dump.h"

#include <cstdio>
#include <cstring>

#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

struct tOpInfo {
  const char* name;
  // Counts the operation byte itself.
  int32_t length;
};

// Filled on the first call; codes missing from the list keep a null name, which opname and
// oplength test for.
const tOpInfo* optable() {
  static tOpInfo t[256] = {};
  static bool made = false;
  if (!made) {
#define OP(code, name, length) t[code] = {#name, length};
#include "lang/ops.def"
#undef OP
    made = true;
  }
  return t;
}

const char* jobtable(int32_t job) {
  switch (job) {
#define JOB(code, name) \
  case code:            \
    return #name;
#include "lang/jobs.def"
#undef JOB
    default:
      return nullptr;
  }
}

// The format must hold exactly one conversion for a long long.
std::string fmt(const char* f, long long v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

}  // namespace

std::string opname(int32_t op) {
  if (op >= 0 && op < 256 && optable()[op].name) return optable()[op].name;
  return "op" + std::to_string(op);
}

int32_t oplength(int32_t op) {
  if (op >= 0 && op < 256 && optable()[op].name) return optable()[op].length;
  return 1;
}

std::string jobname(int32_t job) {
  const char* n = jobtable(job);
  return n ? n : "job" + std::to_string(job);
}

std::string disassemble(const uint8_t* b, int32_t n, int32_t at, int32_t* used) {
  std::string out;
  int32_t p = at;
  while (p < n) {
    int32_t op = b[p];
    std::string line = fmt("  %4lld  ", p) + opname(op);
    int32_t len = oplength(op);
    // Operation 28 carries a length byte and its text, so its size comes from the code: 28, 2,
    // 'h', 'i' takes 4 bytes.
    if (op == 28) {
      int32_t k = p + 1 < n ? b[p + 1] : 0;
      if (p + 2 + k > n) k = std::max(0, n - p - 2);
      line += " \"" + std::string(reinterpret_cast<const char*>(b + p + 2), size_t(k)) + "\"";
      len = 2 + k;
    } else if (len == 0) {
      // A count word and that many words behind the operation.
      int32_t c = p + 5 <= n ? geti32(b + p + 1) : 0;
      // The 64-bit product keeps a huge count from overflowing. A count that does not fit is shown
      // as 0 and only its own word is skipped.
      if (c < 0 || p + 5 + 4 * int64_t(c) > n) c = 0;
      line += " " + std::to_string(c) + " [";
      for (int32_t i = 0; i < c; ++i) line += (i ? " " : "") + std::to_string(geti32(b + p + 5 + 4 * i));
      line += "]";
      len = 5 + 4 * c;
    } else if (len == 2) {
      line += " " + std::to_string(p + 1 < n ? b[p + 1] : 0);
    } else if (len == 5 && p + 5 <= n) {
      if (op == 27) {
        char f[32];
        std::snprintf(f, sizeof f, " %g", double(getf32(b + p + 1)));
        line += f;
      } else {
        line += " " + std::to_string(geti32(b + p + 1));
      }
    } else if (len > 1 && p + len <= n) {
      for (int32_t i = 1; i < len; ++i) line += " " + std::to_string(b[p + i]);
    }
    out += line + "\n";
    // Moves on by at least one byte, so the loop ends for every table entry.
    p += std::max(1, len);
    if (op == 120) break;
  }
  if (used) *used = p - at;
  return out;
}

std::string dumpcode(int32_t from, int32_t to) {
  tArea& c = workstate().codearea;
  std::string out;
  int32_t w = from;
  while (w < to && c.holds(w)) {
    int32_t job = c.at(w);
    out += fmt("[%lld] ", w) + "job " + std::to_string(job) + " " + jobname(job) + "\n";
    if (job == 11) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(c.word(w));
      // The byte count runs from the job word, and disassembly starts at 4 to step over that word.
      int32_t n = (to - w) * 4;
      int32_t used = 0;
      out += disassemble(b, n, 4, &used);
      // Rounds up to whole words: 9 bytes behind the job word give (4 + 9 + 3) / 4 = 4.
      w += (4 + used + 3) / 4;
      continue;
    }
    ++w;
    // Operand words: the records this compiler writes have known lengths;
    // others run up to the next expression block.
    int32_t words = job == 29 || job == 52 ? 6 : job == 16 ? 2 : job == 17 ? 1 : -1;
    for (int32_t k = 0; w < to && (words < 0 ? c.at(w) != 11 : k < words); ++k) {
      out += fmt("[%lld] ", w) + "word " + std::to_string(c.at(w)) + "\n";
      ++w;
    }
  }
  return out;
}

}  // namespace vendrika
