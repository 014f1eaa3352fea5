#include "interp/equations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/expr.h"
#include "compiler/langdesc.h"
#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/solver.h"
#include "interp/workarea.h"
#include "runtime/outline.h"

namespace vendrika {

namespace {

constexpr int32_t kOptMathError = 27;
constexpr int32_t kOptSolverTrace = 31;

std::string text(int32_t n) {
  const uint8_t* t = langtext(n);
  return t ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : std::string();
}

void writeline(const std::string& line) {
  addtext(line.data(), int32_t(line.size()), 0);
  wrtline();
}

std::string exponent(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%10.3E", v);
  return b;
}

// The trace's heading: a label per shown unknown, then the rule line.
void traceheading(int32_t shown) {
  std::string head = text(107), rule = text(108);
  for (int32_t i = 1; i <= shown; ++i) {
    std::string label = "x[" + std::to_string(i) + "]";
    head += label + std::string(shown > 9 ? 6 : 7, ' ');
    rule += text(109);
  }
  writeline(head);
  writeline(rule);
}

// One residual: iteration, equation, residual and the shown unknowns.
void traceline(int32_t iteration, int32_t k, double residual, const float* x, int32_t shown) {
  char b[32];
  std::snprintf(b, sizeof b, "%4d%5d   ", iteration, k);
  std::string line = b + exponent(residual);
  for (int32_t i = 0; i < shown; ++i) line += " " + exponent(x[i]);
  writeline(line);
}

// The links of the body's equations (each expression starts behind its
// link) and the last link; false when the chain does not hold together.
bool equationlinks(int32_t first, std::vector<int32_t>& links, int32_t& last) {
  tArea& c = workstate().codearea;
  int32_t at = first;
  for (int32_t guard = 0; guard < c.words; ++guard) {
    if (!c.holds(at)) return false;
    int32_t next = c.at(at);
    if (next == 0) {
      last = at;
      return true;
    }
    if (next <= at) return false;
    links.push_back(at);
    at = next;
  }
  return false;
}

// The data cells of the unknowns: every value of every real parameter.
bool unknowncells(int32_t proc, std::vector<int32_t>& cells) {
  tArea& data = workstate().dataarea;
  int32_t guard = 0;
  for (int32_t e = dictword(proc + 4); e > 0 && guard < 100000; e = dictword(e), ++guard) {
    int32_t ctx = 0, width = 0;
    int32_t n = dictword(e + 1), at = dictword(e + 3);
    if (vartype(e, &ctx, &width) != kTypeReal || n < 1 || !data.holds(at, n)) return false;
    for (int32_t k = 0; k < n; ++k) cells.push_back(at + k);
  }
  return true;
}

}  // namespace

void solvestmt() {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  int32_t proc = w.curproc;
  std::vector<int32_t> links, cells;
  int32_t last = 0;
  if (!equationlinks(dictword(proc + 7), links, last)) {
    procreturn();
    setmsg(kErrBadRecord);
    return;
  }
  // One unknown value per equation: a parameter array of n elements, or
  // n single parameters.
  if (links.empty() || !unknowncells(proc, cells) || cells.size() != links.size()) {
    procreturn();
    setmsg(kErrUnknownCount);
    return;
  }
  int32_t n = int32_t(links.size());
  std::vector<float> u(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) u[size_t(i)] = std::bit_cast<float>(w.dataarea.at(cells[size_t(i)]));

  // Arithmetic errors of the equations do not stop the solve.
  int32_t keepmath = x.matherror, keepsetting = sessionstate().fmt.settings[kOptMathError];
  x.matherror = 0;
  sessionstate().fmt.settings[kOptMathError] = 0;
  // The trace shows as many unknowns as the line has room for.
  int32_t shown = 0;
  if (sessionstate().fmt.settings[kOptSolverTrace] == 1) {
    shown = std::min(n, std::max(0, (sessionstate().out.pagewidth - 24) / 11));
    traceheading(shown);
  }
  int32_t failed = 0;
  auto residual = [&](const float* v, int32_t k, int32_t iteration) -> double {
    if (failed) return std::nan("");
    for (int32_t i = 0; i < n; ++i) w.dataarea.at(cells[size_t(i)]) = int32_t(std::bit_cast<uint32_t>(v[i]));
    x.exprptr = w.codearea.base + 4u * uint32_t(links[size_t(k - 1)]);
    x.condvalue = 0;
    evalexpr();
    if (x.resumestate) {
      // A pick list or a menu would wait inside the solver's loop.
      x.resumestate = 0;
      failed = kErrEquationWaits;
    } else if (w.msgno) {
      failed = w.msgno;
      w.msgno = 0;
    }
    if (failed) return std::nan("");
    if (shown) traceline(iteration, k, x.condvalue, v, shown);
    return x.condvalue;
  };
  tSolveResult r = newtonsolve(n, kSolveIterations, u.data(), kSolveTolerance, kSolveDigits, residual);
  for (int32_t i = 0; i < n; ++i) w.dataarea.at(cells[size_t(i)]) = int32_t(std::bit_cast<uint32_t>(u[size_t(i)]));
  x.matherror = keepmath;
  sessionstate().fmt.settings[kOptMathError] = keepsetting;

  if (r.status >= 1) {
    // On with the procedure's END, which returns from it.
    w.pc = last;
    return;
  }
  // The arguments get the last iterate; the call reports the failure.
  procreturn();
  setmsg(failed ? failed : r.status < 0 ? kErrNoDerivative : kErrIterationLimit);
}

}  // namespace vendrika
