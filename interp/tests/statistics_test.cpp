/*
 * Tests the statistics code on two levels: first the numeric kernels on vectors of doubles, then
 * the statistics statement run in a session. The kernel tests compare with reference values,
 * mostly to tight tolerances. The statement tests declare sets and variables, run a line, and then
 * look at the text collected in fmtwritten, at the message number or at the cells of the result
 * variables. That text accumulates, so a test clears it before a statement whose output it must
 * judge alone. The Longley data serve both levels, with looser tolerances where values pass
 * through single-precision cells.
 */
#include "interp/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "interp/tests/fmtfixture.h"

namespace vendrika {
namespace {

using Vec = std::vector<double>;

// Works on its own copy. Adding a constant moves the mean and leaves the deviations alone, so the
// other expected figures stay the same; whole numbers near 1e7 are exact in a double, so the shift
// itself adds no rounding.
Vec shifted(Vec v, double by) {
  for (double& x : v) x += by;
  return v;
}

// Reference values are published (NIST StRD certified values, Anscombe's
// paper) or exact by hand: 2,4,4,4,5,5,7,9 has deviations -3,-1,-1,-1,0,0,2,4,
// so m2 = 32, m3 = 42, m4 = 356 over n = 8.
TEST(StatisticsKernels, DescriptiveKeepsItsDigitsUnderALargeMean) {
  // variance and sd divide by n, samplesd by n - 1, and kurt is the excess over 3. For the first
  // row: 32/8 = 4, skewness (42/8)/2^3 = 0.65625, kurtosis (356/8)/2^4 - 3 = -0.21875.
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
  // The three flags tell which figures are defined: a mean needs one value, a spread more than
  // one, and the shape also a spread other than 0, because skewness and kurtosis divide by it.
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
  // Ten equal values and one outlier: the correlation of the fourth pair hangs on the single point
  // at 19.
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
    // The result is the 2 by 2 matrix stored flat, with the two mirrored coefficients at 1 and 2
    // and the diagonal at 0 and 3. The tolerance is half a unit in the fifth decimal, the last one
    // given.
    EXPECT_NEAR(r[1], c.r, 5e-6);
    EXPECT_EQ(r[2], r[1]);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[3], 1);
  }
  // A constant series keeps its covariance, 0; one observation is undefined.
  Vec r;
  ASSERT_TRUE(statscorrelation({{1, 2, 3}, {5, 5, 5}}, r));
  // Dividing by the spread of the constant series would be 0/0; the expected result is 0 beside
  // the diagonal and still 1 on it.
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[3], 1);
  EXPECT_FALSE(statscorrelation({{1}, {2}}, r));
}

// NIST StRD Longley: y total employment on six regressors.
struct LongleyData {
  Vec y = {60323, 61122, 60171, 61187, 63221, 63639, 64989, 63761,
           66019, 67857, 68169, 66513, 68655, 69564, 69331, 70551};
  // One inner vector per regressor, so x[j][i] is regressor j at observation i. The constant term
  // has no column here; the regression adds it itself and puts its coefficient last.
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
  // Standard errors in the order of b, the constant last.
  Vec se = {84.9149257747669, 0.334910077722432e-01, 0.488399681651699, 0.214274163161675,
            0.226073200069370, 455.478499142212, 890420.383607373};
  double s = 304.854073561965, r2adj = 0.992465007628826;
};

// Tolerances are relative, since the coefficients run from about 0.04 to 3.5 million in size. The
// expected t values are formed as b / se and get ten times the tolerance, because a quotient
// carries the errors of both parts.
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
  // far is the same line moved to x = 1000001 to 1000010, where sums of squares taken without
  // centring would lose many digits.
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
    // The constant is looser than the slope: a slope error of 1e-12 multiplied by an x near 1e6
    // already moves it by about 1e-6.
    EXPECT_NEAR(r.b[1], 1, 1e-5);
    // A perfect fit has to give exactly 0 here, not rounding noise; with standard errors of 0 the
    // t values are then undefined and flagged so.
    EXPECT_EQ(r.s2, 0);
    EXPECT_FALSE(r.hast[0]);
    EXPECT_FALSE(r.hast[1]);
    EXPECT_EQ(r.r2adj, 1);
  }
  // Collinear regressors, in single precision as the statement reads them.
  Vec y = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
  Vec x2 = {2.5, 7.1, 1.8, 2.8, 1.8, 2.8, 4.5, 9.0, 4.5, 2.3};
  // Rounding to float leaves tenth and plus7 slightly off an exact linear relation to x2, so the
  // singularity check has to allow for single-precision noise. constant is collinear with the
  // constant term that the regression adds.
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
  // Two observations determine slope 2 and constant 1 exactly. That leaves 2 - 2 = 0 degrees of
  // freedom to divide by, so the coefficients exist but the errors and the adjusted R² do not.
  ASSERT_FALSE(few.singular);
  EXPECT_FALSE(few.hasse);
  EXPECT_FALSE(few.hasr2);
  // A constant y: no adjusted R².
  EXPECT_FALSE(statsregress({2, 2, 2, 2}, {{1, 2, 3, 5}}).hasr2);
}

// statssolve overwrites both arguments: the matrix becomes its inverse and the right-hand sides
// become the solutions. Both are stored row by row, so the two right-hand sides alternate in b,
// with row i at 2i and 2i + 1.
TEST(StatisticsKernels, SolveAndInvert) {
  // The Pascal matrix has an integer inverse.
  Vec p = {1, 1, 1, 1, 1, 2, 3, 4, 1, 3, 6, 10, 1, 4, 10, 20};
  Vec want = {4, -6, 4, -1, -6, 14, -11, 3, 4, -11, 10, -3, -1, 3, -3, 1};
  // Two right-hand sides: P times (1,2,3,4) and times (1,0,0,0).
  Vec b = {10, 1, 30, 1, 65, 1, 119, 1};
  // A copy, because the solver replaces the matrix it is given.
  Vec a = p;
  ASSERT_TRUE(statssolve(a, 4, b, 2));
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(a[i], want[i], 1e-10) << i;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(b[size_t(i) * 2], i + 1, 1e-10);
    EXPECT_NEAR(b[size_t(i) * 2 + 1], i == 0 ? 1 : 0, 1e-10);
  }
  // A pivot that needs a row exchange, and rank 2 in three dimensions.
  Vec swap = {0, 1, 1, 0};
  // With no right-hand sides the call only inverts.
  Vec none;
  ASSERT_TRUE(statssolve(swap, 2, none, 0));
  // The first pivot is 0, so this works only by exchanging rows. The matrix is its own inverse and
  // involves no rounding, hence the exact comparison.
  EXPECT_EQ(swap, (Vec{0, 1, 1, 0}));
  Vec rank2 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Rows 1 and 3 add up to twice row 2 (8, 10, 12). Elimination can leave a tiny remainder in
  // place of a 0 pivot, and that must count as singular too.
  EXPECT_FALSE(statssolve(rank2, 3, none, 0));
  Vec zero = {0, 0, 0, 0};
  EXPECT_FALSE(statssolve(zero, 2, none, 0));
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// Builds the value list of a declaration. Ten significant digits reproduce the Longley figures in
// full, as none has more than six.
std::string joined(const std::vector<double>& v) {
  std::string s;
  for (double d : v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", d);
    s += (s.empty() ? "" : ", ") + std::string(buf);
  }
  return s;
}

// Adds raw access to cells and shortcuts for checking messages. A variable's dictionary entry
// holds, three words on, the position of its first cell in the data area; k counts cells from 0.
struct StatisticsStatement : FmtSession {
  // Stores the bits as they are, without conversion to a real, which is how the tests plant
  // missing values.
  void setcell(const char* name, int32_t k, int32_t raw) {
    h.work.dataarea.at(h.work.dictionary.at(entry(name) + 3) + k) = raw;
  }
  // Reads the bits unconverted. A missing result is checked as raw word 1, which real() would turn
  // into a minute number.
  int32_t raw(const char* name, int32_t k) { return h.work.dataarea.at(h.work.dictionary.at(entry(name) + 3) + k); }
  bool has(const std::string& text) const { return fmtwritten.find(text) != std::string::npos; }
  // Runs the statement alone: whether it reported message m.
  bool refused(const std::string& stmt, int32_t m) {
    fmtwritten.clear();
    line(stmt);
    return said(m);
  }
  // Judges by the written text: the statement ran if the word "error" does not appear in its
  // output.
  bool ran(const std::string& stmt) {
    fmtwritten.clear();
    line(stmt);
    return !has("error");
  }
};

// A label line: the label in 16 columns, the value right-justified in 20.
std::string row(std::string label, const std::string& value) {
  // Cuts a label longer than 16. The value must not exceed 20 characters, or the unsigned
  // subtraction below wraps to a huge count. The closing line feed makes a match cover the line to
  // its end.
  label.resize(16, ' ');
  return label + std::string(20 - value.size(), ' ') + value + "\n";
}

TEST_F(StatisticsStatement, DescriptiveLinesUnderALargeMeanAndMissingValues) {
  // far is x plus 10000000. Its values stay below 2^24, so single-precision cells hold them
  // exactly and both series must print the same spread and shape.
  lines({"sets", "s 8", "t 3", "end", "variables", "x (s) = (2, 4, 4, 4, 5, 5, 7, 9)",
         "far (s) = (10000002, 10000004, 10000004, 10000004, 10000005, 10000005, 10000007, 10000009)",
         "one (t) = (1, 2, 3)", "flat (t) = (4, 4, 4)", "k", "end"});
  for (const char* name : {"x", "far"}) {
    fmtwritten.clear();
    // In this format variance and range print with three decimals, the deviations with four and
    // the shape figures with five.
    line(std::string("statistics (") + name + ":0:3)");
    ASSERT_EQ(h.work.msgno, 0) << fmtwritten;
    for (const std::string& want : {row("Values", "8"), row("Variance", "4.000"),
                             row("Sample std dev", "2.1381"), row("Std deviation", "2.0000"),
                             row("Skewness", "0.65625"), row("Kurtosis", "-0.21875"),
                             row("Range", "7.000")})
      EXPECT_TRUE(has(want)) << name << ": " << want << "\n" << fmtwritten;
  }
  // Two of three missing: the count of skipped ones and the mean, no more.
  setcell("one", 0, 1);
  // Raw words 1 and 3 both count as missing, as does the 2 set further down, which leaves the
  // series with no values at all. Only the middle value, 2, takes part here, so it is the mean.
  setcell("one", 2, 3);
  fmtwritten.clear();
  line("statistics (one)");
  EXPECT_TRUE(has(row("Skipped", "2"))) << fmtwritten;
  EXPECT_TRUE(has(row("Mean", "2"))) << fmtwritten;
  EXPECT_FALSE(has("Variance")) << fmtwritten;
  setcell("one", 1, 2);
  fmtwritten.clear();
  line("statistics (one)");
  EXPECT_TRUE(has(row("Values", "0"))) << fmtwritten;
  EXPECT_FALSE(has("Mean")) << fmtwritten;
  // A constant series has no skewness or kurtosis.
  fmtwritten.clear();
  line("statistics (flat)");
  EXPECT_TRUE(has(row("Skewness", "undefined"))) << fmtwritten;
  EXPECT_TRUE(has(row("Kurtosis", "undefined"))) << fmtwritten;
  // Over two sets the last one is the series, described once for every
  // element of the first: rows (1, 3, 5) and (2, 4, 6).
  lines({"sets", "a 2", "end", "variables", "g (a, t) = (1, 2, 3, 4, 5, 6)", "end"});
  fmtwritten.clear();
  line("statistics (g)");
  EXPECT_EQ(count("Series length"), 2) << fmtwritten;
  // Joining the two rows demands that this variance directly follows this mean, which ties both to
  // the same element. The deviations -2, 0, 2 give 8/3, printed without decimals as 3.
  EXPECT_TRUE(has(row("Mean", "3") + row("Variance", "3"))) << fmtwritten;
  EXPECT_TRUE(has(row("Mean", "4") + row("Variance", "3"))) << fmtwritten;
  // What the statement refuses.
  EXPECT_TRUE(refused("statistics (k)", kMsgStatsNoSeries)) << fmtwritten;
  EXPECT_TRUE(refused("statistics", kMsgStatsNoSeries)) << fmtwritten;
  EXPECT_TRUE(refused("statistics regression coefficients x", kMsgStatsNoSeries)) << fmtwritten;
  // Eight observations against three cannot be paired.
  EXPECT_TRUE(refused("statistics correlation (x, one)", kMsgStatsSquare)) << fmtwritten;
}

// In a procedure the statements behind each form run on.
TEST_F(StatisticsStatement, StatementsBehindItRun) {
  // The write statements act as markers: text right behind a form's output shows that execution
  // went on with the next statement. That "three" directly follows "two" also shows that invert
  // prints nothing, so its effect is checked in the matrix, where 2 on the diagonal becomes 0.5.
  runfile("sets\n  s 3\nend\nvariables\n  x (s) = (1, 3)\n  m (s, s) = (2, 0, 0, 0, 2, 0, 0, 0, 2)\nend\n"
          "procedure main\n  statistics (x)\n  write ('one')\n  statistics regression (x)\n  write ('two')\n"
          "  statistics invert (m)\n  write ('three')\nend\nmain\n");
  EXPECT_TRUE(has("Maximum                            3\none\n")) << fmtwritten;
  EXPECT_TRUE(has("two\nthree\n")) << fmtwritten;
  EXPECT_EQ(real("m", 0), 0.5f);
}

// Prints the coefficients of the first Anscombe pair to three decimals, with the names in upper
// case although they are declared in lower case. The constant series shows the kernel's 0 and 1.
TEST_F(StatisticsStatement, CorrelationTable) {
  lines({"sets", "o 11", "end", "variables", "x (o) = (10, 8, 13, 9, 11, 14, 6, 4, 12, 7, 5)",
         "y (o) = (8.04, 6.95, 7.58, 8.81, 8.33, 9.96, 7.24, 4.26, 10.84, 4.82, 5.68)", "c (o) = (3, 3)", "end"});
  line("statistics correlation (x, y, c)");
  ASSERT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_TRUE(has("              X       Y       C\n")) << fmtwritten;
  EXPECT_TRUE(has("X         1.000   0.816   0.000\n")) << fmtwritten;
  EXPECT_TRUE(has("C         0.000   0.000   1.000\n")) << fmtwritten;
}

TEST_F(StatisticsStatement, RegressionPrintedAndStored) {
  // With x near a million, y = 2x + 1 stays near two million, below 2^24, so the cells hold it
  // exactly and the fit leaves no residual.
  lines({"sets", "o 10", "c 2", "end", "variables", "x (o) = (1000001, 1000010)", "y (o)", "z (o) = (5, 5)",
         "d (o)", "b (c)", "t (c)", "e (c)", "s", "r", "end", "do o", "y = 2 * x + 1", "d = x - 1000000", "end"});
  line("statistics regression (y, x)");
  ASSERT_EQ(h.work.msgno, 0) << fmtwritten;
  // A standard error of 0 leaves no t value, so the column prints "undefined" in its place.
  EXPECT_TRUE(has("X             2.000000 undefined      0.000000\n")) << fmtwritten;
  EXPECT_TRUE(has("Const         1.000000 undefined      0.000000\n")) << fmtwritten;
  EXPECT_TRUE(has("Variance = 0.0000\n")) << fmtwritten;
  // Stored only: t undefined is a missing value; nothing printed.
  fmtwritten.clear();
  line("statistics regression coefficients b tvalues t errors e estimate s rsquared r (y, x)");
  ASSERT_EQ(h.work.msgno, 0) << fmtwritten;
  // Naming result variables turns the printed table off.
  EXPECT_EQ(fmtwritten, "");
  // Slopes come first and the constant last, so b, t and e need one cell more than there are
  // regressors.
  EXPECT_EQ(real("b", 0), 2.0f);
  EXPECT_EQ(real("b", 1), 1.0f);
  EXPECT_EQ(raw("t", 0), 1);
  EXPECT_EQ(raw("t", 1), 1);
  EXPECT_EQ(real("e", 0), 0.0f);
  EXPECT_EQ(real("s"), 0.0f);
  EXPECT_EQ(real("r"), 1.0f);
  // Collinear or constant regressors: the singular text, nothing stored.
  for (const char* stmt : {"statistics regression (y, x, x)", "statistics regression (y, x, d)",
                           "statistics regression (y, x, z)"}) {
    fmtwritten.clear();
    line(stmt);
    // A singular regression is an outcome, not an error: it prints its text and leaves the message
    // number at 0.
    EXPECT_EQ(h.work.msgno, 0) << stmt;
    EXPECT_TRUE(has("The regressors are collinear: no regression")) << stmt << "\n" << fmtwritten;
  }
  // A constant y: adjusted R² is missing; a too small result variable is refused.
  line("statistics regression rsquared r (z, x)");
  // r held 1.0 from the earlier regression, whose bits differ from the raw word 1, so this shows
  // that the missing value was really stored.
  EXPECT_EQ(raw("r", 0), 1);
  // s has one cell where two coefficients are due. The collinear regressors are found before the
  // size is checked, so no error appears; the next line shows the refusal once the regression can
  // be computed.
  EXPECT_TRUE(ran("statistics regression coefficients s (y, x, d)")) << fmtwritten;  // singular first
  EXPECT_TRUE(refused("statistics regression coefficients s (y, x)", kMsgStatsResult)) << fmtwritten;
}

// Stores the results in cells and compares them with the certified values. Inputs such as 88.2 are
// rounded to single precision, and the nearly collinear regressors magnify that rounding, hence
// 2e-5 in place of the kernel's 1e-9.
TEST_F(StatisticsStatement, LongleyInSinglePrecision) {
  LongleyData L;
  // Set c has 7 members: six slopes and the constant.
  std::vector<std::string> decl = {"sets", "o 16", "c 7", "end", "variables"};
  const char* names[] = {"y", "x1", "x2", "x3", "x4", "x5", "x6"};
  decl.push_back("y (o) = (" + joined(L.y) + ")");
  for (int j = 0; j < 6; ++j) decl.push_back(std::string(names[j + 1]) + " (o) = (" + joined(L.x[size_t(j)]) + ")");
  for (const char* v : {"b (c)", "t (c)", "e (c)", "s", "r", "end"}) decl.push_back(v);
  lines(decl);
  line("statistics regression coefficients b tvalues t errors e estimate s rsquared r (y, x1, x2, x3, x4, x5, x6)");
  ASSERT_EQ(h.work.msgno, 0) << fmtwritten;
  for (int32_t i = 0; i < 7; ++i) {
    double b = L.b[size_t(i)], se = L.se[size_t(i)];
    EXPECT_NEAR(real("b", i), b, 2e-5 * std::fabs(b)) << i;
    EXPECT_NEAR(real("e", i), se, 2e-5 * se) << i;
    EXPECT_NEAR(real("t", i), b / se, 2e-5 * std::fabs(b / se)) << i;
  }
  EXPECT_NEAR(real("s"), L.s, 2e-5 * L.s);
  EXPECT_NEAR(real("r"), L.r2adj, 2e-5);
}

// The printed Longley lines against a reference made here by another
// method: the normal equations of the single-precision inputs, uncentred,
// solved by Gaussian elimination in 113-bit floating point (about 34
// digits, where their condition costs about 16).
TEST_F(StatisticsStatement, LongleyPrintedAsTheRoundedInputsGive) {
  using Q = __float128;
  LongleyData L;
  const size_t n = L.y.size(), k = 7;
  // Filled with ones, of which the loop below overwrites the first six columns; the seventh stays
  // 1 and stands for the constant.
  std::vector<std::vector<Q>> x(n, std::vector<Q>(k, 1));
  std::vector<Q> y(n);
  for (size_t i = 0; i < n; ++i) {
    // Goes through float first, so the reference starts from the same rounded numbers as the cells
    // of the statement.
    y[i] = Q(float(L.y[i]));
    for (size_t j = 0; j < 6; ++j) x[i][j] = Q(float(L.x[j][i]));
  }
  // [X'X | X'y | I]: the solution and the inverse together.
  std::vector<std::vector<Q>> a(k, std::vector<Q>(2 * k + 1, 0));
  for (size_t r = 0; r < k; ++r) {
    for (size_t c = 0; c < k; ++c)
      for (size_t i = 0; i < n; ++i) a[r][c] += x[i][r] * x[i][c];
    for (size_t i = 0; i < n; ++i) a[r][k] += x[i][r] * y[i];
    // Places the identity behind the right-hand side: columns 0 to 6 are X'X, 7 is X'y and 8 to 14
    // become the inverse.
    a[r][k + 1 + r] = 1;
  }
  // Clears column c in the rows above and below the pivot, so no back substitution is needed. The
  // largest remaining entry is taken as pivot, and whole rows are exchanged so that the right-hand
  // side and the identity part move along.
  for (size_t c = 0; c < k; ++c) {
    size_t best = c;
    for (size_t r = c + 1; r < k; ++r)
      if ((a[r][c] < 0 ? -a[r][c] : a[r][c]) > (a[best][c] < 0 ? -a[best][c] : a[best][c])) best = r;
    std::swap(a[c], a[best]);
    for (size_t r = 0; r < k; ++r) {
      if (r == c) continue;
      Q f = a[r][c] / a[c][c];
      // Can start at c because the pivot row is already 0 to the left of it.
      for (size_t j = c; j < 2 * k + 1; ++j) a[r][j] -= f * a[c][j];
    }
  }
  std::vector<Q> b(k);
  // The pivots were not scaled to 1, so the division by the diagonal happens here, and again for
  // the inverse below.
  for (size_t j = 0; j < k; ++j) b[j] = a[j][k] / a[j][j];
  Q rss = 0, my = 0, syy = 0;
  for (size_t i = 0; i < n; ++i) {
    Q e = y[i];
    for (size_t j = 0; j < k; ++j) e -= b[j] * x[i][j];
    rss += e * e;
    my += y[i];
  }
  my /= Q(double(n));
  for (size_t i = 0; i < n; ++i) syy += (y[i] - my) * (y[i] - my);
  // Residual variance over 16 - 7 = 9 degrees of freedom.
  double s2 = double(rss / Q(double(n - k)));
  std::string want = "Coef      coefficient   t value    std error\n";
  const char* labels[] = {"X1", "X2", "X3", "X4", "X5", "X6", "Const"};
  for (size_t j = 0; j < k; ++j) {
    // The standard error is the root of s2 times the matching diagonal element of the inverse.
    double se = std::sqrt(s2 * double(a[j][k + 1 + j] / a[j][j]));
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-6s%16.6f%10.3f%14.6f\n", labels[j], double(b[j]), double(b[j]) / se, se);
    want += buf;
  }
  char buf[160];
  // Adjusted R² is 1 minus the ratio of s2 to the variance of y, syy / (n - 1).
  std::snprintf(buf, sizeof buf, "Variance = %.4f\nStd deviation = %.5f\nAdjusted R squared = %.4f\n", s2,
                std::sqrt(s2), 1 - double(n - 1) * s2 / double(syy));
  want += buf;
  std::vector<std::string> decl = {"sets", "o 16", "end", "variables"};
  const char* names[] = {"y", "x1", "x2", "x3", "x4", "x5", "x6"};
  decl.push_back("y (o) = (" + joined(L.y) + ")");
  for (int j = 0; j < 6; ++j) decl.push_back(std::string(names[j + 1]) + " (o) = (" + joined(L.x[size_t(j)]) + ")");
  decl.push_back("end");
  lines(decl);
  fmtwritten.clear();
  line("statistics regression (y, x1, x2, x3, x4, x5, x6)");
  // Compares the whole output, so a single differing digit, space or extra line fails the test.
  EXPECT_EQ(fmtwritten, want);
}

TEST_F(StatisticsStatement, SolveAndInvertMatrices) {
  // Value lists fill the first index fastest. So b holds its two right-hand sides one after the
  // other, not alternating as in the kernel test, and g has the rows 1 2 3, 4 5 6 and 7 8 9, which
  // make it singular.
  lines({"sets", "s 4", "m 2", "t 3", "u 2", "end", "variables",
         "p (s, s) = (1, 1, 1, 1, 1, 2, 3, 4, 1, 3, 6, 10, 1, 4, 10, 20)", "q (s, s)",
         "b (s, m) = (10, 30, 65, 119, 1, 0, 0, 0)", "g (t, t) = (1, 4, 7, 2, 5, 8, 3, 6, 9)", "v (s)",
         "r (s, u)", "end"});
  // Kept to show, bit for bit, that solving does not write its working matrix back.
  std::vector<float> pascal;
  for (int32_t k = 0; k < 16; ++k) pascal.push_back(real("p", k));
  line("statistics solve (p, b)");
  ASSERT_EQ(h.work.msgno, 0) << fmtwritten;
  // The second right-hand side (1, 0, 0, 0) gives the inverse's first column.
  float firstcolumn[] = {4, -6, 4, -1};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(real("b", i), float(i + 1), 1e-4) << i;
    EXPECT_NEAR(real("b", 4 + i), firstcolumn[i], 1e-4) << i;
  }
  // Solving leaves the matrix; inverting replaces it by its integer inverse.
  for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(real("p", k), pascal[size_t(k)]);
  line("statistics invert (p)");
  ASSERT_EQ(h.work.msgno, 0);
  float inverse[] = {4, -6, 4, -1, -6, 14, -11, 3, 4, -11, 10, -3, -1, 3, -3, 1};
  for (int32_t k = 0; k < 16; ++k) EXPECT_NEAR(real("p", k), inverse[k], 1e-4) << k;
  // Singular, one dimension, not square, right-hand sides that do not fit:
  // each refused with the matrix as it was.
  struct Case {
    const char* stmt;
    int32_t msg;
  } cases[] = {{"statistics invert (g)", kMsgStatsSingular},
               {"statistics invert (v)", kMsgStatsDims},
               {"statistics invert (r)", kMsgStatsSquare},
               {"statistics solve (q, g)", kMsgStatsSquare}};
  for (const Case& c : cases) EXPECT_TRUE(refused(c.stmt, c.msg)) << c.stmt << "\n" << fmtwritten;
  // Cell k lies in row k % 3 and column k / 3: k = 1 gives 0 + 1 + 3 = 4, as declared. A refused
  // inversion must not leave half-eliminated values behind.
  for (int32_t k = 0; k < 9; ++k) EXPECT_EQ(real("g", k), float(k / 3 + 1 + 3 * (k % 3))) << k;
}

}  // namespace
}  // namespace vendrika
