#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compiler/stmt.h"
#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/ossvc.h"
#include "runtime/outline.h"
#include "runtime/runerror.h"

namespace vendrika {

namespace {

constexpr int32_t kLineRead = 4096;

void closeloop(int32_t b) { workstate().openblock = codeword(b + 1); }

// A loop with nothing to visit goes on behind its END.
void skipbody(int32_t at) {
  if (codeword(at + 2) > at) workstate().pc = codeword(at + 2) - 1;
  else workstate().msgno = 2;
}

void enter(int32_t at) {
  tWorkState& w = workstate();
  setcodeword(at + 1, w.openblock);
  w.openblock = at;
  w.pc = at + 6;
}

// One line of a text-file unit into the statement line; false at the end.
bool readline(int32_t unit) {
  FILE* f = static_cast<FILE*>(unitfile(unit));
  if (!f) return false;
  tSessionState& s = sessionstate();
  char buf[kLineRead + 1];
  if (!std::fgets(buf, sizeof buf, f)) return false;
  size_t n = std::strlen(buf);
  if (n > 0 && buf[n - 1] == '\n') --n;
  if (n > size_t(kLineMax)) n = size_t(kLineMax);
  std::memcpy(s.linebuf, buf, n);
  s.linebuf[n] = 0;
  s.lineend = int32_t(n) - 1;
  s.scanpos = 0;
  return true;
}

// Next pass of the open DO block b, or its end.
void nextpass(int32_t b) {
  tWorkState& w = workstate();
  int32_t x = codeword(b + 3);
  if (dictword(x + 1) != 0) {
    int32_t l = dictword(x + 3);
    int32_t p = codeword(b + 5);
    if (l > 0 && p >= 0 && p < codeword(b + 4) && dictarea().holds(l, p + 2)) {
      setcodeword(b + 5, p + 1);
      dictarea().at(l + 1) = dictarea().at(l + p + 1);
      w.pc = b + 6;
      return;
    }
    setdictword(l, codeword(b + 4));
    setdictword(l + 1, codeword(b + 6));
    closeloop(b);
    return;
  }
  int32_t unit = dictword(x + 10);
  if (dictword(x + 4) == 2) {
    int64_t q = unitseek(unit, 0, 1);
    if (q < 0 || q >= dictword(x + 12) || !readline(unit)) {
      closeloop(b);
      return;
    }
    unitseek(unit, q, 0);
    w.pc = b + 6;
    return;
  }
  if (unitreadnext(x) < 1) {
    closeloop(b);
    return;
  }
  w.pc = b + 6;
}

// SELECT ... IF: the current member failed its condition.
void rejectmember(int32_t b) {
  tWorkState& w = workstate();
  int32_t x = codeword(b + 3);
  int32_t l = dictword(x + 3);
  int32_t n = codeword(b + 4), p = codeword(b + 5);
  setcodeword(b + 4, n - 1);
  if (n <= 1) {
    setfillrange(x);
    w.msgno = 2;
    closeloop(b);
    return;
  }
  if (p > n - 1) {
    setdictword(l, n - 1);
    setdictword(l + 1, codeword(b + 6));
    closeloop(b);
    return;
  }
  if (!dictarea().holds(l, n + 1)) {
    w.msgno = kErrNoSelection;
    return;
  }
  for (int32_t k = p; k < n; ++k) dictarea().at(l + k) = dictarea().at(l + k + 1);
  dictarea().at(l + 1) = dictarea().at(l + p);
  if (p == 1) setcodeword(b + 6, dictarea().at(l + 1));
  w.pc = b + 6;
}

// DO over the files matching a pattern. Each loop takes the whole list of
// matches when it starts and walks its own copy, so loops nested inside each
// other do not restart one another's search.
struct tFileLoop {
  std::vector<std::string> names;
  size_t next = 0;
};

std::map<std::pair<const tWorkState*, int32_t>, tFileLoop>& fileloops() {
  static std::map<std::pair<const tWorkState*, int32_t>, tFileLoop> m;
  return m;
}

// Stores a matching path into the loop's variable: the value is cleared to
// the variable's length and the path copied in, cut to that length.
void storepath(int32_t desc, const std::string& path) {
  int32_t a = desc;
  tOperandRef r;
  if (!operandref(&a, r) || r.constant) return;
  tOperandValue v;
  v.kind = r.kind;
  if (r.kind > 0) {
    v.text.assign(size_t(r.kind), '\0');
    std::memcpy(v.text.data(), path.data(), std::min(path.size(), size_t(r.kind)));
  } else {
    char b[4] = {};
    std::memcpy(b, path.data(), std::min(path.size(), sizeof b));
    std::memcpy(&v.word, b, sizeof b);
  }
  a = desc;
  getoperand(&a, 0, v);
}

// The next match of the open loop b, or the loop's end.
void filesnext(int32_t b) {
  tWorkState& w = workstate();
  auto& loops = fileloops();
  auto it = loops.find({&w, b});
  if (it == loops.end() || it->second.next >= it->second.names.size()) {
    if (it != loops.end()) loops.erase(it);
    w.pc = codeword(b + 2) - 1;
    closeloop(b);
    return;
  }
  std::string path = it->second.names[it->second.next++];
  if (codeword(b + 5) > 0) storepath(codeword(b + 5), path);
  w.pc = codeword(b + 4);
}

void filesstart(int32_t at) {
  tWorkState& w = workstate();
  getfilename(at + 6);
  if (w.msgno) return;
  tFileLoop loop;
  std::string pattern = linebuffer();
  for (const char* p = pattern.empty() ? nullptr : filefind(pattern.c_str()); p; p = filefind(nullptr))
    loop.names.emplace_back(p);
  fileloops()[{&w, at}] = std::move(loop);
  setcodeword(at + 1, w.openblock);
  w.openblock = at;
  filesnext(at);
}

bool loopword(int32_t b) { return isloopword(codeword(b + 3)); }

// A loop of the loop words at its header: "times N" with N below 1 runs no
// pass; the others enter their first pass (while and until test their
// condition right behind the header).
void loopwordstart(int32_t at) {
  setcodeword(at + 5, 0);
  if (codeword(at + 3) == -(kLoopWordBase + kLoopTimes) && codeword(at + 4) < 1) {
    skipbody(at);
    return;
  }
  enter(at);
}

// Its END: "times" counts the pass and stops after the last; the others go
// round again (while and until leave at their test, forever by RETURN,
// BREAK or STOP).
void loopwordnext(int32_t b) {
  if (codeword(b + 3) == -(kLoopWordBase + kLoopTimes)) {
    setcodeword(b + 5, codeword(b + 5) + 1);
    if (codeword(b + 5) >= codeword(b + 4)) {
      closeloop(b);
      return;
    }
  }
  workstate().pc = b + 6;
}

}  // namespace

// The test of "do while C" / "do until C" at the top of a pass; false when
// the open block is no such loop.
bool loopwordtest(bool holds, bool until) {
  tWorkState& w = workstate();
  int32_t b = w.openblock;
  if (b <= 0 || codeword(b) != kJobDo || !loopword(b)) return false;
  if (holds != until) {
    w.pc += 1;  // the pass goes on behind [17, word]
    return true;
  }
  if (codeword(b + 2) > w.pc + 1) {
    w.pc = codeword(b + 2) - 1;
    closeloop(b);
  } else {
    w.msgno = kMsgUnknownJob;
  }
  return true;
}

void doloopstep() {
  tWorkState& w = workstate();
  int32_t job = codeword(w.stmtstart);
  if (job == kJobDo || job == kJobSelectIfBlock) {
    int32_t at = w.stmtstart;
    int32_t x = codeword(at + 3);
    if (job == kJobDo && loopword(at)) {
      loopwordstart(at);
      return;
    }
    if (x < 1) {
      w.pc = codeword(at + 2) - 1;  // a handler block met in normal flow
      return;
    }
    if (x == 1) {
      filesstart(at);
      return;
    }
    // The set's entry lies in the dictionary, unless the segment is damaged.
    if (!dictarea().holds(x, 4)) {
      setmsg(kErrBadAddress);
      return;
    }
    sessionstate().loopset = x;
    if (dictword(x + 1) != 0) {
      int32_t l = dictword(x + 3);
      int32_t c = dictword(l);
      if (c < 1 || !dictarea().holds(l, c + 1)) {
        skipbody(at);  // nothing selected
        return;
      }
      setcodeword(at + 4, c);
      setcodeword(at + 6, dictarea().at(l + 1));
      dictarea().at(l) = 1;
      setcodeword(at + 5, 1);
      enter(at);
      return;
    }
    int32_t unit = dictword(x + 10);
    // Each loop keeps its place in its own file definition's words.
    switch (dictword(x + 4)) {
      case 2:
        if (unitseek(unit, 0, 0) < 0) {
          w.msgno = kMsgFileLoopText;
          return;
        }
        break;
      case 1: {
        setdictword(x + 11, 1);
        setdictword(x + 13, 0);
        int32_t r = unitseek(unit, 0, 0) < 0 ? -1 : unitreadnext(x);
        if (r < 0) {
          w.msgno = kMsgFileLoopSeek;
          return;
        }
        if (r == 0) {
          skipbody(at);
          return;
        }
        break;
      }
      default:
        if (unitreadnext(x) < 1) {
          skipbody(at);
          return;
        }
        break;
    }
    setcodeword(at + 5, 1);
    enter(at);
    return;
  }
  // END (job 50) or the test at the end of SELECT ... IF (job 35).
  int32_t b = w.openblock;
  if (b == 0) return;
  int32_t x = codeword(b + 3);
  if (codeword(b) == kJobDo && loopword(b)) {
    loopwordnext(b);
    return;
  }
  if (x < 1) {
    closeloop(b);
    if (codeword(b + 4) > 0) w.pc = codeword(b + 4);
    return;
  }
  if (x == 1) {
    filesnext(b);
    return;
  }
  if (job == kJobDoEnd && exprstate().condvalue == 0.0) {
    rejectmember(b);
    return;
  }
  nextpass(b);
}

}  // namespace vendrika
