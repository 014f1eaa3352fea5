// STATISTICS: descriptive statistics, correlation, multiple regression and
// the two matrix forms (solve and invert), over the elements of variables.
//
// The kernels work on doubles and on deviations from the means, so a large
// mean against a small spread keeps its digits; singular tests are relative
// to the scaled matrix, not an absolute size.
#pragma once

#include <cstdint>
#include <vector>

namespace vendrika {

enum : int32_t {
  kMsgStatsNoSeries = 446,   // no operand, or one that runs over no set
  kMsgStatsDims = 447,       // a matrix form on a variable of fewer than two dimensions
  kMsgStatsSquare = 448,     // a matrix that is not square, or right-hand sides that do not fit
  kMsgStatsSingular = 449,   // a singular matrix
  kMsgStatsResult = 417,     // a result variable that cannot take the results
};

// Descriptive statistics of one series. A value is defined only when its
// flag says so: n < 2, or a constant series, leave some undefined.
struct tDescribe {
  int32_t n = 0;
  double mean = 0, variance = 0, samplesd = 0, sd = 0, skewness = 0, kurtosis = 0;
  double minimum = 0, maximum = 0;
  bool hasmean = false, hasspread = false, hasshape = false;
};
tDescribe statsdescribe(const std::vector<double>& x);

// The correlation matrix (k x k, row-major) of k series of n observations
// each (series[j][i]). A pair with a constant series keeps its covariance
// (0); false when n < 2 (undefined).
bool statscorrelation(const std::vector<std::vector<double>>& series, std::vector<double>& r);

// Regression of y on the regressors and a constant. Coefficients come in
// the regressors' order, the constant last. Undefined values have their
// flags cleared.
struct tRegression {
  bool singular = false;
  std::vector<double> b, se, t;
  std::vector<bool> hast;
  bool hasse = false;       // s² and the errors (n > k)
  double s2 = 0, s = 0;
  bool hasr2 = false;       // adjusted R² (y not constant, n > k)
  double r2adj = 0;
};
tRegression statsregress(const std::vector<double>& y, const std::vector<std::vector<double>>& x);

// Gauss-Jordan elimination with full pivoting on the n x n matrix a
// (row-major): a becomes its inverse and the n x m right-hand sides b
// (row-major) the solutions. False (a and b unspecified) when a pivot is
// negligible against the matrix's largest element.
bool statssolve(std::vector<double>& a, int32_t n, std::vector<double>& b, int32_t m);

// The STATISTICS statement (job 38):
// [38][form][slot 15..19 result variables][list][items...][0]; form 0
// descriptive, 1 correlation, 2 regression, 3 solve, 4 invert; list 1 when
// the items follow, else the record ends there. Leaves pc on its last word.
void exestatistics();

}  // namespace vendrika
