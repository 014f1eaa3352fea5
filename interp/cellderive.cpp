#include "interp/cellderive.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"

namespace vendrika {

namespace {

using tDim = tWorkState::tDim;


// The selection list of a set (count, then members), 0 for none.
int32_t selection(int32_t set) {
  int32_t l = dictword(set + 3);
  return l > 0 && workstate().dictionary.holds(l, 1 + std::max(0, dictword(l))) ? l : 0;
}
int32_t limit(const tDim& d) {
  if (d.set > 0) return selection(d.set) ? dictword(selection(d.set)) : 0;
  return d.set < 0 ? -d.set : 1;
}
// Moves dimension d to position pos (from 1; 0 the total).
void moveto(tDim& d, int32_t pos) {
  d.pos = pos;
  if (pos < 1) d.elem = 0;
  else if (d.set > 0) d.elem = dictword(selection(d.set) + pos) - 1;
  else d.elem = pos - 1;
}

// The cell variable at the current element as a real; a missing-value code
// is left in *missing.
bool readreal(double* x, int32_t* missing) {
  tWorkState& w = workstate();
  int32_t at = fmtoptions()[2];
  tOperandValue v;
  if (!getoperand(&at, 2, v)) {
    if (w.msgno > 0 && w.msgno < 5) {
      *missing = w.msgno;
      w.msgno = 0;
      *x = 0;
      return true;
    }
    return false;
  }
  *x = v.real;
  return true;
}

// The real at dimension d's position pos, the others where they are.
bool realat(int32_t d, int32_t pos, double* x, int32_t* missing) {
  tDim& dim = workstate().dims[d];
  tDim keep = dim;
  moveto(dim, pos);
  bool ok = readreal(x, missing);
  dim = keep;
  return ok;
}

// The value of dimension d's set's value variable at position pos.
double timeat(int32_t d, int32_t pos) {
  const tDim& dim = workstate().dims[d];
  int32_t v = dim.set > 0 ? dictword(dim.set + 4) : 0;
  int32_t base = dictword(v + 3);
  int32_t elem = dim.set > 0 ? dictword(selection(dim.set) + pos) - 1 : pos - 1;
  tArea& a = workstate().dataarea;
  if (v <= 0 || base <= 0 || elem < 0 || !a.holds(base + elem)) return double(pos);
  return varkind(v) == 0 ? double(std::bit_cast<float>(a.at(base + elem))) : double(a.at(base + elem));
}

// The sum of the cell variable over every selected element of the total
// dimensions (those at position 0), the others held.
bool sumtotals(const std::vector<int32_t>& totals, size_t k, double* sum, int32_t* missing) {
  if (k == totals.size()) {
    double x;
    if (!readreal(&x, missing)) return false;
    *sum += x;
    return true;
  }
  tDim& d = workstate().dims[totals[k]];
  for (int32_t p = 1, n = limit(d); p <= n; ++p) {
    moveto(d, p);
    if (!sumtotals(totals, k + 1, sum, missing)) return false;
  }
  moveto(d, 0);
  return true;
}

// PERCENT's total along dimension pd at the current other elements; kept
// in the totals block too.
bool percenttotal(int32_t pd, double* total, int32_t* missing) {
  tDim& d = workstate().dims[pd];
  tDim keep = d;
  d.pos = 0;
  *total = 0;
  bool ok = sumtotals({pd}, 0, total, missing);
  d = keep;
  int32_t at = linearindex(pd);
  tArea& c = workstate().codearea;
  if (ok && fmtoptions()[5] > 0 && c.holds(at)) c.at(at) = std::bit_cast<int32_t>(float(*total));
  return ok;
}

}  // namespace

int32_t dimlimit(const tWorkState::tDim& d) { return limit(d); }
void dimmoveto(tWorkState::tDim& d, int32_t pos) { moveto(d, pos); }

int32_t linearindex(int32_t skip) {
  tWorkState& w = workstate();
  int64_t offset = 0, stride = 1;
  for (int32_t k = 0; k < std::min(w.dimcount, tWorkState::kMaxDims); ++k) {
    if (k == skip) continue;
    offset += stride * std::max(0, w.dims[k].pos - 1);
    stride *= std::max(1, limit(w.dims[k]));
  }
  return fmtoptions()[5] + int32_t(std::min<int64_t>(offset, 0x3fffffff));
}

bool cellderive() {
  tWorkState& w = workstate();
  int32_t code = fmtoptions()[1], d = fmtoptions()[5], param = fmtoptions()[6];
  int32_t n = std::min(w.dimcount, tWorkState::kMaxDims);
  int32_t missing = 0;
  double x = 0;
  // A total position: the first dimension at 0 (for PERCENT the first at
  // or after the percent dimension, else the last before it).
  std::vector<int32_t> totals;
  for (int32_t k = 0; k < n; ++k)
    if (w.dims[k].pos == 0) totals.push_back(k);
  int32_t celldesc = fmtoptions()[2];
  int32_t cellvar = workstate().codearea.holds(celldesc) ? workstate().codearea.at(celldesc) : 0;
  int32_t kind = cellvar >= 10 ? varkind(cellvar) : 0;
  if (!totals.empty()) {
    if (!sumtotals(totals, 0, &x, &missing)) return false;
  } else if (code == kDeriveNone || code >= 5) {
    // The raw cell.
    int32_t at = celldesc;
    tOperandValue v;
    if (!getoperand(&at, 1, v)) {
      if (w.msgno <= 0 || w.msgno >= 5) return false;
      transferbuf()[0] = w.msgno;
      w.msgno = 0;
      return true;
    }
    if (v.kind > 0) {
      std::memcpy(transferbuf(), v.text.data(), std::min<size_t>(v.text.size(), size_t(kTransferBytes)));
      return true;
    }
    x = v.kind == 0 ? double(std::bit_cast<float>(v.word)) : double(v.word);
  } else if (!readreal(&x, &missing)) {
    return false;
  }
  if (totals.empty() && code >= 1 && code <= 4 && !missing) {
    if (code == kDerivePercent) {
      double t;
      if (param < 0 || param >= n || !percenttotal(param, &t, &missing)) return !w.msgno;
      x = t < 1e-35 ? 0 : x / t * 100;
    } else if (d >= 0 && d < n) {
      int32_t pos = w.dims[d].pos;
      if (code == kDeriveMoving) {
        if (pos < param || param < 1) {
          x = 0;
        } else {
          double sum = x;
          for (int32_t k = 1; k < param; ++k) {
            double y;
            if (!realat(d, pos - k, &y, &missing)) return false;
            sum += y;
          }
          x = sum / param;
        }
      } else if (pos < 2) {
        x = 0;
      } else {
        // Equal times give no rate: 0 rather than a division by zero.
        double gap = std::fabs(timeat(d, pos) - timeat(d, pos - 1));
        double x0;
        if (!realat(d, pos - 1, &x0, &missing)) return false;
        double f = gap < 1e-35 ? 0 : param / gap;
        if (gap < 1e-35 || std::fabs(x0) < 1e-35) x = 0;
        else if (code == kDeriveChange) x = (x - x0) / std::fabs(x0) * f * 100;
        else x = x / x0 <= 0 ? 0 : (std::pow(x / x0, f) - 1) * 100;
      }
    }
  }
  if (missing) {
    transferbuf()[0] = missing;
    return true;
  }
  if (kind == 0) {
    for (int32_t s : {3, 4}) {
      int32_t at = fmtoptions()[s];
      tOperandValue v;
      if (at > 0 && getoperand(&at, 2, v)) x *= v.real;
      if (w.msgno) return false;
    }
  }
  // A value that is not finite is no number to convert.
  if (!std::isfinite(x)) x = 0;
  if (kind == 0) transferbuf()[0] = std::bit_cast<int32_t>(float(x));
  else transferbuf()[0] = int32_t(std::clamp(std::round(x), -2147483648.0, 2147483647.0));
  return true;
}

}  // namespace vendrika
