#include "interp/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interp/tests/fmtfixture.h"

namespace vendrika {
namespace {

using Vec = std::vector<double>;

Vec shifted(Vec v, double by) {
  for (double& x : v) x += by;
  return v;
}

// Reference values are published (NIST StRD certified values, Anscombe's
// paper) or exact by hand: 2,4,4,4,5,5,7,9 has deviations -3,-1,-1,-1,0,0,2,4,
// so m2 = 32, m3 = 42, m4 = 356 over n = 8.
TEST(StatisticsKernels, DescriptiveKeepsItsDigitsUnderALargeMean) {
  struct Case {
    Vec x;
    double mean, variance, sd, samplesd, skew, kurt;
  } cases[] = {
      {{2, 4, 4, 4, 5, 5, 7, 9}, 5, 4, 2, std::sqrt(32.0 / 7), 0.65625, -0.21875},
      {shifted({2, 4, 4, 4, 5, 5, 7, 9}, 1e7), 1e7 + 5, 4, 2, std::sqrt(32.0 / 7), 0.65625, -0.21875},
      // NIST StRD NumAcc1: certified mean 10000002, sample sd 1.
      {{10000001, 10000003, 10000002}, 10000002, 2.0 / 3, std::sqrt(2.0 / 3), 1, 0, -1.5},
  };
  for (const Case& c : cases) {
    tDescribe d = statsdescribe(c.x);
    ASSERT_TRUE(d.hasshape);
    EXPECT_DOUBLE_EQ(d.mean, c.mean);
    EXPECT_NEAR(d.variance, c.variance, 1e-12);
    EXPECT_NEAR(d.sd, c.sd, 1e-12);
    EXPECT_NEAR(d.samplesd, c.samplesd, 1e-12);
    EXPECT_NEAR(d.skewness, c.skew, 1e-12);
    EXPECT_NEAR(d.kurtosis, c.kurt, 1e-12);
  }
  // One value: a mean and nothing else; a constant series has no shape.
  tDescribe one = statsdescribe({3});
  EXPECT_TRUE(one.hasmean);
  EXPECT_FALSE(one.hasspread);
  tDescribe flat = statsdescribe({4, 4, 4});
  EXPECT_TRUE(flat.hasspread);
  EXPECT_EQ(flat.sd, 0);
  EXPECT_FALSE(flat.hasshape);
  EXPECT_FALSE(statsdescribe({}).hasmean);
}

TEST(StatisticsKernels, AnscombesQuartetCorrelations) {
  Vec x = {10, 8, 13, 9, 11, 14, 6, 4, 12, 7, 5};
  Vec x4 = {8, 8, 8, 8, 8, 8, 8, 19, 8, 8, 8};
  struct Case {
    Vec x, y;
    double r;
  } cases[] = {
      {x, {8.04, 6.95, 7.58, 8.81, 8.33, 9.96, 7.24, 4.26, 10.84, 4.82, 5.68}, 0.81642},
      {x, {9.14, 8.14, 8.74, 8.77, 9.26, 8.10, 6.13, 3.10, 9.13, 7.26, 4.74}, 0.81624},
      {x, {7.46, 6.77, 12.74, 7.11, 7.81, 8.84, 6.08, 5.39, 8.15, 6.42, 5.73}, 0.81629},
      {x4, {6.58, 5.76, 7.71, 8.84, 8.47, 7.04, 5.25, 12.50, 5.56, 7.91, 6.89}, 0.81652},
  };
  for (const Case& c : cases) {
    Vec r;
    ASSERT_TRUE(statscorrelation({c.x, c.y}, r));
    EXPECT_NEAR(r[1], c.r, 5e-6);
    EXPECT_EQ(r[2], r[1]);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[3], 1);
  }
  // A constant series keeps its covariance, 0; one observation is undefined.
  Vec r;
  ASSERT_TRUE(statscorrelation({{1, 2, 3}, {5, 5, 5}}, r));
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[3], 1);
  EXPECT_FALSE(statscorrelation({{1}, {2}}, r));
}

// NIST StRD Longley: y total employment on six regressors.
struct LongleyData {
  Vec y = {60323, 61122, 60171, 61187, 63221, 63639, 64989, 63761,
           66019, 67857, 68169, 66513, 68655, 69564, 69331, 70551};
  std::vector<Vec> x = {
      {83.0, 88.5, 88.2, 89.5, 96.2, 98.1, 99.0, 100.0, 101.2, 104.6, 108.4, 110.8, 112.6, 114.2, 115.7, 116.9},
      {234289, 259426, 258054, 284599, 328975, 346999, 365385, 363112, 397469, 419180, 442769, 444546, 482704,
       502601, 518173, 554894},
      {2356, 2325, 3682, 3351, 2099, 1932, 1870, 3578, 2904, 2822, 2936, 4681, 3813, 3931, 4806, 4007},
      {1590, 1456, 1616, 1650, 3099, 3594, 3547, 3350, 3048, 2857, 2798, 2637, 2552, 2514, 2572, 2827},
      {107608, 108632, 109773, 110929, 112075, 113270, 115094, 116219, 117388, 118734, 120445, 121950, 123366,
       125368, 127852, 130081},
      {1947, 1948, 1949, 1950, 1951, 1952, 1953, 1954, 1955, 1956, 1957, 1958, 1959, 1960, 1961, 1962},
  };
  // Certified: the six slopes, then the constant.
  Vec b = {15.0618722713733, -0.358191792925910e-01, -2.02022980381683, -1.03322686717359,
           -0.511041056535807e-01, 1829.15146461355, -3482258.63459582};
  Vec se = {84.9149257747669, 0.334910077722432e-01, 0.488399681651699, 0.214274163161675,
            0.226073200069370, 455.478499142212, 890420.383607373};
  double s = 304.854073561965, r2adj = 0.992465007628826;
};

TEST(StatisticsKernels, LongleyToNineDigits) {
  LongleyData L;
  tRegression r = statsregress(L.y, L.x);
  ASSERT_FALSE(r.singular);
  ASSERT_TRUE(r.hasse && r.hasr2);
  for (size_t i = 0; i < L.b.size(); ++i) {
    EXPECT_NEAR(r.b[i], L.b[i], 1e-9 * std::fabs(L.b[i])) << i;
    EXPECT_NEAR(r.se[i], L.se[i], 1e-9 * L.se[i]) << i;
    EXPECT_NEAR(r.t[i], L.b[i] / L.se[i], 1e-8 * std::fabs(L.b[i] / L.se[i])) << i;
  }
  EXPECT_NEAR(r.s, L.s, 1e-9 * L.s);
  EXPECT_NEAR(r.r2adj, L.r2adj, 1e-9);
}

TEST(StatisticsKernels, ExactLinesAndSingularRegressors) {
  Vec x, far;
  for (int i = 1; i <= 10; ++i) {
    x.push_back(i);
    far.push_back(1000000 + i);
  }
  for (const Vec& xs : {x, far}) {
    Vec y;
    for (double v : xs) y.push_back(2 * v + 1);
    tRegression r = statsregress(y, {xs});
    ASSERT_FALSE(r.singular);
    EXPECT_NEAR(r.b[0], 2, 1e-12);
    EXPECT_NEAR(r.b[1], 1, 1e-5);
    EXPECT_EQ(r.s2, 0);
    EXPECT_FALSE(r.hast[0]);
    EXPECT_FALSE(r.hast[1]);
    EXPECT_EQ(r.r2adj, 1);
  }
  // Collinear regressors, in single precision as the statement reads them.
  Vec y = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
  Vec x2 = {2.5, 7.1, 1.8, 2.8, 1.8, 2.8, 4.5, 9.0, 4.5, 2.3};
  Vec tenth, plus7, dup, constant(10, 4);
  for (double v : x2) {
    tenth.push_back(double(float(0.1 * v)));
    plus7.push_back(double(float(v + 7)));
    dup.push_back(v);
  }
  for (const Vec& x3 : {dup, tenth, plus7, constant})
    EXPECT_TRUE(statsregress(y, {x2, x3}).singular);
  // Fewer observations than coefficients: no s², no errors.
  tRegression few = statsregress({1, 3}, {{0, 1}});
  ASSERT_FALSE(few.singular);
  EXPECT_FALSE(few.hasse);
  EXPECT_FALSE(few.hasr2);
  // A constant y: no adjusted R².
  EXPECT_FALSE(statsregress({2, 2, 2, 2}, {{1, 2, 3, 5}}).hasr2);
}

TEST(StatisticsKernels, SolveAndInvert) {
  // The Pascal matrix has an integer inverse.
  Vec p = {1, 1, 1, 1, 1, 2, 3, 4, 1, 3, 6, 10, 1, 4, 10, 20};
  Vec want = {4, -6, 4, -1, -6, 14, -11, 3, 4, -11, 10, -3, -1, 3, -3, 1};
  // Two right-hand sides: P times (1,2,3,4) and times (1,0,0,0).
  Vec b = {10, 1, 30, 1, 65, 1, 119, 1};
  Vec a = p;
  ASSERT_TRUE(statssolve(a, 4, b, 2));
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(a[i], want[i], 1e-10) << i;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(b[size_t(i) * 2], i + 1, 1e-10);
    EXPECT_NEAR(b[size_t(i) * 2 + 1], i == 0 ? 1 : 0, 1e-10);
  }
  // A pivot that needs a row exchange, and rank 2 in three dimensions.
  Vec swap = {0, 1, 1, 0};
  Vec none;
  ASSERT_TRUE(statssolve(swap, 2, none, 0));
  EXPECT_EQ(swap, (Vec{0, 1, 1, 0}));
  Vec rank2 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_FALSE(statssolve(rank2, 3, none, 0));
  Vec zero = {0, 0, 0, 0};
  EXPECT_FALSE(statssolve(zero, 2, none, 0));
}

}  // namespace
}  // namespace vendrika
