/*
 * Computes statistics over variables held in the data area and prints or stores the results.
 * exestatistics walks the operand record, resolves each variable to its cells and picks a form;
 * the values are copied into double vectors, handed to the numeric kernels, and the results go out
 * as text lines or back into cells. The kernels touch no interpreter state, while the other
 * helpers work on the shared work area and report errors through msgno. Variables keep their first
 * set fastest but the kernels' matrices are row-major, and matrixform translates between the two.
 */
#include "interp/statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "compiler/langdesc.h"
#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"

namespace vendrika {

namespace {

// A scaled pivot below this is taken for zero: collinear single-precision
// columns leave about 1e-14, a well-posed but ill-conditioned set (Longley)
// about 1e-3 after centring.
constexpr double kSingular = 1e-11;

// The mean, corrected by a second pass over the deviations.
double meanof(const std::vector<double>& x) {
  if (x.empty()) return 0;
  double s = 0;
  for (double v : x) s += v;
  // In exact arithmetic c would be 0; what it collects is the rounding error of m, which is then
  // added back.
  double m = s / double(x.size()), c = 0;
  for (double v : x) c += v - m;
  return m + c / double(x.size());
}

}  // namespace

tDescribe statsdescribe(const std::vector<double>& x) {
  tDescribe d;
  d.n = int32_t(x.size());
  if (x.empty()) return d;
  d.hasmean = true;
  d.mean = meanof(x);
  d.minimum = *std::min_element(x.begin(), x.end());
  d.maximum = *std::max_element(x.begin(), x.end());
  if (d.n < 2) return d;
  // Sums of the second, third and fourth powers of the deviations. For 1, 2, 3, 4 the mean is 2.5,
  // m2 is 5 and m4 is 10.25, so variance is 5 / 4 = 1.25, samplesd the root of 5 / 3, skewness 0
  // and kurtosis 10.25 / 4 / 1.5625 - 3 = -1.36.
  double m2 = 0, m3 = 0, m4 = 0;
  for (double v : x) {
    double e = v - d.mean, e2 = e * e;
    m2 += e2;
    m3 += e2 * e;
    m4 += e2 * e2;
  }
  double n = double(d.n);
  d.hasspread = true;
  d.variance = m2 / n;
  d.sd = std::sqrt(d.variance);
  d.samplesd = std::sqrt(m2 / (n - 1));
  if (m2 > 0) {
    d.hasshape = true;
    d.skewness = (m3 / n) / (d.variance * d.sd);
    d.kurtosis = (m4 / n) / (d.variance * d.variance) - 3;
  }
  return d;
}

bool statscorrelation(const std::vector<std::vector<double>>& series, std::vector<double>& r) {
  size_t k = series.size(), n = k ? series[0].size() : 0;
  r.assign(k * k, 0);
  if (n < 2) return false;
  std::vector<double> m(k);
  for (size_t j = 0; j < k; ++j) m[j] = meanof(series[j]);
  std::vector<double> c(k * k, 0);
  for (size_t i = 0; i < k; ++i)
    for (size_t j = i; j < k; ++j) {
      double s = 0;
      for (size_t o = 0; o < n; ++o) s += (series[i][o] - m[i]) * (series[j][o] - m[j]);
      c[i * k + j] = c[j * k + i] = s;
    }
  for (size_t i = 0; i < k; ++i)
    for (size_t j = 0; j < k; ++j) {
      // p is 0 when either series is constant, and the division by its root is then avoided. The
      // diagonal is 1 even for a constant series.
      double p = c[i * k + i] * c[j * k + j];
      r[i * k + j] = i == j ? 1.0 : p > 0 ? c[i * k + j] / std::sqrt(p) : c[i * k + j] / double(n - 1);
    }
  return true;
}

namespace {

// Each step takes the largest element left as pivot, moves it onto the diagonal and clears its
// column in the other rows, building the inverse in the space of a. For a = [2 1; 1 3] and b = [3;
// 5] the first pivot is 3, which leaves 5/3 as the second; a ends as [0.6 -0.2; -0.2 0.4] and b as
// [0.8; 1.4]. With m = 0 only the inverse is made.
template <class T>
bool gaussjordan(std::vector<T>& a, int32_t n, std::vector<T>& b, int32_t m) {
  if (n <= 0) return false;
  T scale = 0;
  for (T v : a) scale = std::max(scale, std::fabs(v));
  if (!(scale > 0) || !std::isfinite(scale)) return false;
  std::vector<int32_t> rowof(size_t(n), 0), colof(size_t(n), 0), used(size_t(n), 0);
  auto A = [&](int32_t i, int32_t j) -> T& { return a[size_t(i) * size_t(n) + size_t(j)]; };
  auto B = [&](int32_t i, int32_t j) -> T& { return b[size_t(i) * size_t(m) + size_t(j)]; };
  for (int32_t step = 0; step < n; ++step) {
    T big = -1;
    int32_t pr = -1, pc = -1;
    for (int32_t i = 0; i < n; ++i) {
      // One flag serves row and column alike, because a chosen pivot is moved to row pc and column
      // pc.
      if (used[size_t(i)]) continue;
      for (int32_t j = 0; j < n; ++j)
        if (!used[size_t(j)] && std::fabs(A(i, j)) > big) {
          big = std::fabs(A(i, j));
          pr = i;
          pc = j;
        }
    }
    // The bound follows the matrix: with a largest element of 500, a pivot of 5e-9 or less is
    // refused. pc is still -1 when the elements left are all NaN, since none of them compares
    // greater than big.
    if (pc < 0 || !(big > kSingular * scale)) return false;
    used[size_t(pc)] = 1;
    if (pr != pc) {
      for (int32_t j = 0; j < n; ++j) std::swap(A(pr, j), A(pc, j));
      for (int32_t j = 0; j < m; ++j) std::swap(B(pr, j), B(pc, j));
    }
    // The exchange is remembered because the inverse built here is that of the row-exchanged
    // matrix. b needs no undoing: row pc ends up holding the solution for unknown pc.
    rowof[size_t(step)] = pr;
    colof[size_t(step)] = pc;
    T inv = 1 / A(pc, pc);
    // The pivot is replaced by 1 before the row is scaled, so its place ends up holding 1 / pivot,
    // part of the inverse. inv has to be taken first.
    A(pc, pc) = 1.0;
    for (int32_t j = 0; j < n; ++j) A(pc, j) *= inv;
    for (int32_t j = 0; j < m; ++j) B(pc, j) *= inv;
    for (int32_t i = 0; i < n; ++i) {
      if (i == pc) continue;
      T f = A(i, pc);
      if (f == 0) continue;
      // f is saved and the cell zeroed first, so the subtraction leaves -A(pc, pc) * f there,
      // again part of the inverse.
      A(i, pc) = 0;
      for (int32_t j = 0; j < n; ++j) A(i, j) -= A(pc, j) * f;
      for (int32_t j = 0; j < m; ++j) B(i, j) -= B(pc, j) * f;
    }
  }
  // The row exchanges come back as column exchanges, last first.
  for (int32_t step = n - 1; step >= 0; --step)
    if (rowof[size_t(step)] != colof[size_t(step)])
      for (int32_t i = 0; i < n; ++i) std::swap(A(i, rowof[size_t(step)]), A(i, colof[size_t(step)]));
  return true;
}

}  // namespace

bool statssolve(std::vector<double>& a, int32_t n, std::vector<double>& b, int32_t m) {
  return gaussjordan(a, n, b, m);
}

// Solves the normal equations on centred and scaled data, then recovers the constant from the
// means. For x = 1, 2, 3, 4 and y = 2, 4, 5, 8 the cross products are 5 and 9.5, so the slope is
// 1.9 and the constant 4.75 - 1.9 x 2.5 = 0; rss is 0.7, s2 is 0.7 / 2 = 0.35 and the adjusted R²
// is 1 - 3 x 0.35 / 18.75 = 0.944.
tRegression statsregress(const std::vector<double>& y, const std::vector<std::vector<double>>& x) {
  // Extended precision inside: the constant's error is a quadratic form in
  // the means that cancels some twelve digits on data like Longley's.
  using R = long double;
  tRegression r;
  size_t n = y.size(), p = x.size(), k = p + 1;
  r.b.assign(k, 0);
  r.se.assign(k, 0);
  r.t.assign(k, 0);
  r.hast.assign(k, false);
  if (n == 0) {
    r.singular = true;
    return r;
  }
  auto meanl = [n](const std::vector<double>& v) {
    R s = 0, c = 0;
    for (double e : v) s += e;
    R m = s / R(n);
    for (double e : v) c += e - m;
    return m + c / R(n);
  };
  R my = meanl(y);
  std::vector<R> mx(p), d(p), s(p * p), sy(p);
  for (size_t j = 0; j < p; ++j) mx[j] = meanl(x[j]);
  for (size_t j = 0; j < p; ++j) {
    for (size_t l = j; l < p; ++l) {
      R c = 0;
      for (size_t i = 0; i < n; ++i) c += (x[j][i] - mx[j]) * (x[l][i] - mx[l]);
      s[j * p + l] = s[l * p + j] = c;
    }
    R c = 0, raw = 0;
    for (size_t i = 0; i < n; ++i) {
      c += (x[j][i] - mx[j]) * (y[i] - my);
      raw += R(x[j][i]) * x[j][i];
    }
    sy[j] = c;
    // A constant regressor is the constant term again.
    if (!(s[j * p + j] > 1e-14L * raw)) {
      r.singular = true;
      return r;
    }
    d[j] = std::sqrt(s[j * p + j]);
  }
  // Correlation scaling, so the singular test is relative.
  std::vector<R> a(p * p), c(p);
  for (size_t j = 0; j < p; ++j) {
    c[j] = sy[j] / d[j];
    for (size_t l = 0; l < p; ++l) a[j * p + l] = s[j * p + l] / (d[j] * d[l]);
  }
  // With no regressors the elimination is skipped, since gaussjordan refuses n = 0; the fit is
  // then the mean of y alone.
  if (p && !gaussjordan(a, int32_t(p), c, 1)) {
    r.singular = true;
    return r;
  }
  std::vector<R> b(k);
  R b0 = my;
  for (size_t j = 0; j < p; ++j) {
    b[j] = c[j] / d[j];
    b0 -= b[j] * mx[j];
  }
  b[p] = b0;
  for (size_t j = 0; j < k; ++j) r.b[j] = double(b[j]);
  // Residuals, not y'y - b'X'y, which loses every digit when the fit is close.
  R rss = 0, syy = 0;
  for (size_t i = 0; i < n; ++i) {
    R e = y[i] - my;
    syy += e * e;
    for (size_t j = 0; j < p; ++j) e -= b[j] * (x[j][i] - mx[j]);
    rss += e * e;
  }
  // Without a degree of freedom left the coefficients stand, but the errors, t and R² keep their
  // cleared flags.
  if (n <= k) return r;
  r.hasse = true;
  R s2 = rss / R(n - k);
  r.s2 = double(s2);
  r.s = double(std::sqrt(s2));
  // The inverse of the centred cross products is a / (d d'); the constant's
  // variance is s² (1/n + m' S⁻¹ m).
  R q = 0;
  for (size_t j = 0; j < p; ++j) {
    r.se[j] = double(std::sqrt(s2 * a[j * p + j]) / d[j]);
    for (size_t l = 0; l < p; ++l) q += mx[j] * a[j * p + l] / (d[j] * d[l]) * mx[l];
  }
  // q cannot be negative in exact arithmetic; the max keeps a rounding remainder from lowering the
  // variance.
  r.se[p] = double(std::sqrt(s2 * (1 / R(n) + std::max(R(0), q))));
  for (size_t j = 0; j < k; ++j)
    if (r.se[j] > 0) {
      r.t[j] = double(b[j]) / r.se[j];
      r.hast[j] = true;
    }
  if (syy > 0) {
    r.hasr2 = true;
    r.r2adj = double(1 - R(n - 1) * s2 / syy);
  }
  return r;
}

namespace {

constexpr int32_t kTextUndefined = 62;
constexpr int32_t kMissing = 1;  // the raw cell of a missing value

std::string text(int32_t n) {
  const uint8_t* t = langtext(n);
  return t ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : std::string();
}

std::string num(double v, int32_t width, int32_t decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", int(width), int(std::clamp(decimals, 0, 15)), v);
  return buf;
}

std::string pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string right(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

void emit(const std::string& line) {
  addtext(line.data(), int32_t(line.size()), 0);
  wrtline();
}

// A label line: the text (16 columns), then the value (or the undefined text) right-
// justified in 20 columns.
void labelled(int32_t label, bool defined, double v, int32_t decimals) {
  emit(pad(text(label), 16) + right(defined ? num(v, 0, decimals) : text(kTextUndefined), 20));
}

// A variable of the statement in memory: its cells, extents (first set
// fastest) and kind. False with msgno set.
struct tVar {
  // entry is the index in the dictionary and base the index of the first cell in the data area;
  // width is the words per element, so element e starts at base + e x width. count is the product
  // of the extents, 1 when there are none.
  int32_t entry = 0, kind = 0, base = 0, width = 1;
  std::vector<int32_t> ext;
  int64_t count = 1;
  std::string name;
};

bool resolve(int32_t v, tVar& out) {
  tWorkState& w = workstate();
  // An entry with 0 at v + 1 refers on to the entry whose index stands at v + 2. One such step is
  // followed, no more.
  if (v > 0 && dictword(v + 1) == 0) v = dictword(v + 2);
  if (v < 10 || !w.dictionary.holds(v + 6)) {
    setmsg(kMsgStatsNoSeries);
    return false;
  }
  int32_t dims = dictword(v + 6);
  if (dims < 0 || dims > tWorkState::kMaxDims) {
    setmsg(kErrBeyondLimit);
    return false;
  }
  out = tVar{};
  out.entry = v;
  out.kind = varkind(v);
  out.width = varwidth(v);
  out.name = decodename(uint32_t(dictword(v - 1)));
  for (int32_t d = 0; d < dims; ++d) {
    out.ext.push_back(dimextent(dictword(v + 7 + d)));
    out.count *= std::max(0, out.ext.back());
  }
  // Past this check kind is negative for whole numbers or 0 for reals; element and store rely on
  // that.
  if (out.kind > 0) {
    setmsg(kMsgStatsResult);
    return false;
  }
  int32_t w3 = dictword(v + 3);
  if (w3 == 0) {
    diskvar(1, v);
    if (w.msgno) return false;
    w3 = dictword(v + 3);
  }
  // Values left on a unit are not read here.
  if (w3 <= 0 || w3 >= (1 << 28) || out.count * out.width > (int64_t(1) << 30) ||
      !w.dataarea.holds(w3, int32_t(out.count * out.width))) {
    setmsg(kMsgStatsResult);
    return false;
  }
  out.base = w3;
  return true;
}

// Element e of the variable: false for a missing value.
bool element(const tVar& v, int64_t e, double& value) {
  int32_t raw = workstate().dataarea.at(v.base + int32_t(e * v.width));
  if (v.kind < 0) {
    value = raw;
    return true;
  }
  // Raw words 1 to 4 mark a missing value in a real variable. A whole-number variable has no such
  // marks, so its elements all count as defined.
  if (raw >= 1 && raw <= 4) return false;
  value = double(std::bit_cast<float>(raw));
  return true;
}

void store(const tVar& v, int64_t e, bool defined, double value) {
  int32_t& cell = workstate().dataarea.at(v.base + int32_t(e * v.width));
  // A whole-number cell gets 0 for an undefined result, because it has no mark for a missing
  // value; 2.5 is rounded to 3.
  if (v.kind < 0) cell = defined && std::isfinite(value) ? int32_t(std::lround(value)) : 0;
  else cell = defined && std::isfinite(value) ? std::bit_cast<int32_t>(float(value)) : kMissing;
}

// The decimals of an operand: its field spec, else the variable's own.
int32_t decimalsof(const tVar& v, int32_t format) {
  // The low byte holds the decimals plus 1, so 3 means two decimals and 0 means none were given.
  if (format > 0 && (format & 255)) return (format & 255) - 1;
  int32_t t = dictword(v.entry + 5);
  return v.kind < 0 ? 0 : std::clamp(dictword(t + 2), 0, 9);
}

void describe(const tVar& v, int32_t format) {
  int32_t d = decimalsof(v, format);
  int64_t len = v.ext.empty() ? 1 : v.ext.back();
  // The last set is the series, with one slice for each combination of the others. With extents 3
  // and 4 there are 12 / 4 = 3 slices, and slice 1 reads elements 1, 4, 7 and 10.
  int64_t slices = len > 0 ? v.count / len : 0;
  for (int64_t s = 0; s < slices; ++s) {
    std::vector<double> x;
    for (int64_t e = 0; e < len; ++e) {
      double value;
      if (element(v, s + e * slices, value)) x.push_back(value);
    }
    tDescribe r = statsdescribe(x);
    emit(v.name);
    labelled(28, true, double(len), 0);
    labelled(29, true, double(len - r.n), 0);
    labelled(30, true, r.n, 0);
    if (r.n == 0) continue;
    labelled(31, true, r.mean, d);
    if (r.n < 2) continue;
    labelled(32, true, r.variance, d);
    labelled(33, true, r.samplesd, d + 1);
    labelled(34, true, r.sd, d + 1);
    labelled(35, r.hasshape, r.skewness, d + 2);
    labelled(36, r.hasshape, r.kurtosis, d + 2);
    labelled(37, true, r.maximum - r.minimum, d);
    labelled(38, true, r.minimum, d);
    labelled(39, true, r.maximum, d);
  }
}

// The observations where every operand holds a value.
std::vector<std::vector<double>> observations(const std::vector<tVar>& vars) {
  std::vector<std::vector<double>> out(vars.size());
  int64_t n = vars[0].count;
  for (int64_t e = 0; e < n; ++e) {
    std::vector<double> row(vars.size());
    bool ok = true;
    for (size_t j = 0; j < vars.size() && ok; ++j) ok = element(vars[j], e, row[j]);
    if (!ok) continue;
    for (size_t j = 0; j < vars.size(); ++j) out[j].push_back(row[j]);
  }
  return out;
}

void correlate(const std::vector<tVar>& vars) {
  auto obs = observations(vars);
  std::vector<double> r;
  size_t k = vars.size();
  // Too few observations: the count and the undefined text, no matrix.
  if (!statscorrelation(obs, r)) return labelled(30, true, double(obs[0].size()), 0), emit(text(kTextUndefined));
  // Seven columns go to the row name and eight to each coefficient: a page width of 80, when
  // kLineMax / 3 is no less, gives 73 / 8 = 9 per block. At least one is kept so that the loop
  // advances.
  int32_t per = std::max(1, (std::min(sessionstate().out.pagewidth, kLineMax / 3) - 7) / 8);
  for (size_t from = 0; from < k; from += size_t(per)) {
    size_t to = std::min(k, from + size_t(per));
    std::string head(7, ' ');
    for (size_t j = from; j < to; ++j) head += right(vars[j].name, 8);
    emit(head);
    for (size_t i = 0; i < k; ++i) {
      std::string line = pad(vars[i].name.substr(0, 7), 7);
      for (size_t j = from; j < to; ++j) line += num(r[i * k + j], 8, 3);
      emit(line);
    }
  }
}

void regress(const std::vector<tVar>& vars, const int32_t* bound) {
  auto obs = observations(vars);
  std::vector<double> y = obs[0];
  std::vector<std::vector<double>> x(obs.begin() + 1, obs.end());
  tRegression r = statsregress(y, x);
  if (r.singular) return emit(text(42));
  // Stored, not printed, as soon as one result variable is given.
  tVar out[5];
  bool printing = true;
  for (int32_t s = 0; s < 5; ++s) {
    if (!bound[s]) continue;
    printing = false;
    // The result variables are all checked before a cell is written, so a refused one leaves the
    // others unchanged.
    if (!resolve(bound[s], out[s])) return;
    int64_t need = s < 3 ? int64_t(r.b.size()) : 1;
    if (out[s].count < need) return setmsg(kMsgStatsResult);
  }
  size_t k = r.b.size();
  if (printing) emit(text(43));
  for (size_t i = 0; i < k; ++i) {
    // vars[0] is the dependent variable, so coefficient i belongs to vars[i + 1]; the last one is
    // the constant and takes its label from text 41.
    std::string label = i + 1 < k ? vars[i + 1].name : text(41);
    if (printing) {
      std::string line = pad(label.substr(0, 6), 6) + num(r.b[i], 16, 6);
      line += r.hast[i] ? num(r.t[i], 10, 3) : right(text(kTextUndefined), 10);
      line += r.hasse ? num(r.se[i], 14, 6) : right(text(kTextUndefined), 14);
      emit(line);
    }
    if (bound[0]) store(out[0], int64_t(i), true, r.b[i]);
    if (bound[1]) store(out[1], int64_t(i), r.hast[i], r.t[i]);
    if (bound[2]) store(out[2], int64_t(i), r.hasse, r.se[i]);
  }
  if (bound[3]) store(out[3], 0, r.hasse, r.s);
  if (bound[4]) store(out[4], 0, r.hasr2, r.r2adj);
  if (!printing) return;
  auto summary = [&](int32_t label, bool defined, double v, int32_t decimals) {
    emit(text(label) + " = " + (defined ? num(v, 0, decimals) : text(kTextUndefined)));
  };
  summary(32, r.hasse, r.s2, 4);
  summary(34, r.hasse, r.s, 5);
  summary(44, r.hasr2, r.r2adj, 4);
}

// Solve (A, B) or invert (A): A over two sets of one size, B over A's
// first set (and a second set of right-hand sides).
void matrixform(int32_t form, const std::vector<tVar>& vars) {
  const tVar& av = vars[0];
  if (av.ext.size() < 2) return setmsg(kMsgStatsDims);
  int32_t n = av.ext[0];
  if (av.ext.size() != 2 || av.ext[1] != n) return setmsg(kMsgStatsSquare);
  // Stays 0 for the invert form, which makes b empty and keeps vars[1] from being read.
  int32_t m = 0;
  if (form == 3) {
    if (vars.size() < 2) return setmsg(kMsgStatsNoSeries);
    const tVar& bv = vars[1];
    if (bv.ext.empty() || bv.ext.size() > 2 || bv.ext[0] != n) return setmsg(kMsgStatsSquare);
    m = bv.ext.size() == 2 ? bv.ext[1] : 1;
  }
  std::vector<double> a(size_t(n) * size_t(n)), b(size_t(n) * size_t(m));
  // Missing elements read as 0.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      if (!element(av, i + int64_t(j) * n, a[size_t(i) * size_t(n) + size_t(j)])) a[size_t(i) * size_t(n) + size_t(j)] = 0;
  // Row i, column j is element i + j x n in the variable but i x m + j in b: with n = 3 and m = 2,
  // row 1, column 1 is element 4 and index 3.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < m; ++j)
      if (!element(vars[1], i + int64_t(j) * n, b[size_t(i) * size_t(m) + size_t(j)])) b[size_t(i) * size_t(m) + size_t(j)] = 0;
  // The work is done on copies, so a singular matrix leaves the variables as they were.
  if (!statssolve(a, n, b, m)) return setmsg(kMsgStatsSingular);
  if (form == 3) {
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < m; ++j) store(vars[1], i + int64_t(j) * n, true, b[size_t(i) * size_t(m) + size_t(j)]);
  } else {
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) store(av, i + int64_t(j) * n, true, a[size_t(i) * size_t(n) + size_t(j)]);
  }
}

}  // namespace

void exestatistics() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  // A line without the operand list ends at its marker word.
  w.pc = at + 7;
  if (codeword(at + 7) == 0) return setmsg(kMsgStatsNoSeries);
  tableio(-1);
  int32_t end = w.pc;
  if (w.msgno) return;
  int32_t form = codeword(at + 1);
  int32_t bound[5];
  for (int32_t s = 0; s < 5; ++s) bound[s] = codeword(at + 2 + s);
  std::vector<tVar> vars;
  std::vector<int32_t> formats;
  for (int32_t i = at + 8; i < end;) {
    int32_t next = nextoperand(i);
    if (next <= i) return setmsg(kErrBeyondLimit);
    // Variables only: a constant or an expression is no series.
    if (codeword(i) < 10) return setmsg(kMsgStatsNoSeries);
    tVar v;
    if (!resolve(codeword(i), v)) return;
    vars.push_back(v);
    // The operand's last word is its field spec, kept in step with vars so that formats[j] belongs
    // to vars[j].
    formats.push_back(codeword(next - 1));
    i = next;
  }
  if (vars.empty() || form < 0 || form > 4) return setmsg(kMsgStatsNoSeries);
  for (const tVar& v : vars)
    if (v.ext.empty()) return setmsg(kMsgStatsNoSeries);
  // The matrix forms leave before the equal-count check, since B may hold a different number of
  // elements from A.
  if (form >= 3) return matrixform(form, vars);
  // Observations pair up element by element.
  if (form > 0)
    for (const tVar& v : vars)
      if (v.count != vars[0].count) return setmsg(kMsgStatsSquare);
  if (form == 0) {
    for (size_t j = 0; j < vars.size(); ++j) describe(vars[j], formats[j]);
  } else if (form == 1) {
    correlate(vars);
  } else {
    regress(vars, bound);
  }
}

}  // namespace vendrika
