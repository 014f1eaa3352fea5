#include "interp/axis.h"

#include <bit>
#include <cmath>
#include <limits>

#include "interp/operand.h"
#include "interp/tests/fmtfixture.h"

namespace vendrika {
namespace {

struct Axis : FmtSession {
  int32_t s = 0;
  void SetUp() override {
    FmtSession::SetUp();
    lines({"sets", "s 4", "end", "variables", "a (s)", "b (s)", "end"});
    s = entry("s", kClsSet);
    ASSERT_GT(s, 0);
  }
  void fill(const char* name, const std::vector<float>& values) {
    int32_t v = entry(name);
    for (size_t k = 0; k < values.size(); ++k)
      h.work.dataarea.at(h.work.dictionary.at(v + 3) + int32_t(k)) = std::bit_cast<int32_t>(values[k]);
  }
  // Scales the series named over s with the option words given (none:
  // absent) the way a chart does.
  tAxis scale(std::vector<const char*> series, std::vector<int32_t> option, int32_t stack, bool zero,
              int32_t x = 0, int32_t decimals = 10) {
    tWorkState& w = h.work;
    tArea& c = w.codearea;
    // Descriptors are made for the dimensions open when they are made.
    w.dimcount = 1;
    w.dims[0] = {};
    w.dims[0].set = s;
    int32_t keep = c.fill;
    int32_t opt = option.empty() ? 0 : c.fill;
    for (int32_t o : option) c.at(c.fill++) = o;
    int32_t pairs = c.fill;
    c.fill += 2 * int32_t(series.size());
    for (size_t k = 0; k < series.size(); ++k) {
      c.at(pairs + 2 * int32_t(k)) = c.fill;
      c.at(pairs + 2 * int32_t(k) + 1) = 0;
      int32_t len = operanddesc(entry(series[k]));
      EXPECT_GT(len, 0);
      c.fill += len;
    }
    tAxis out;
    w.msgno = 0;
    EXPECT_TRUE(chartaxis(x, opt, pairs, int32_t(series.size()), stack, zero, decimals, out)) << w.msgno;
    w.dimcount = 0;
    c.fill = keep;
    return out;
  }
};

int32_t f(float x) { return std::bit_cast<int32_t>(x); }

TEST_F(Axis, ScalingCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<float> a, b;
    std::vector<const char*> series;
    std::vector<int32_t> option;
    int32_t stack;
    bool zero;
    double lo, hi;
    int32_t count, decimals;
    int32_t given = 1;  // the statement's decimals + 1; 10 and up: automatic
  };
  const Case cases[] = {
      {"all equal widen by 5", {3, 3, 3, 3}, {}, {"a"}, {}, 0, false, -2, 8, 5, 0},
      {"0 to 97 steps of 10", {0, 50, 97, 12}, {}, {"a"}, {}, 0, false, 0, 100, 10, 0},
      {"three constants kept", {1, 2, 3, 4}, {}, {"a"}, {3, f(0), f(50), f(5)}, 0, false, 0, 50, 5, 0},
      {"one value: the count", {1, 2, 3, 4}, {}, {"a"}, {1, f(4)}, 0, false, 1, 4, 4, 0},
      {"count 0 option is absent", {0, 50, 97, 12}, {}, {"a"}, {0}, 0, false, 0, 100, 10, 0},
      {"stacked 2 and -3 give 5", {2, 0, 0, 0}, {-3, 0, 0, 0}, {"a", "b"}, {}, 1, true, 0, 5, 5, 0},
      {"bars over 5..9 from 0", {5, 6, 9, 7}, {}, {"a"}, {}, 0, true, 0, 9, 9, 0},
      // 0.004 as a 32-bit real lies just above 0.004, so the top step is one more.
      {"0.001..0.004: 5 decimals", {0.001f, 0.002f, 0.004f, 0.003f}, {}, {"a"}, {}, 0, false, 0.001, 0.0045, 7, 5, 10},
      {"NaN data passed over", {float(nan), 2, 8, 4}, {}, {"a"}, {}, 0, false, 2, 8, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill("a", c.a);
    if (!c.b.empty()) fill("b", c.b);
    tAxis x = scale(c.series, c.option, c.stack, c.zero, 0, c.given);
    EXPECT_NEAR(x.minimum, c.lo, 1e-6);
    EXPECT_NEAR(x.maximum, c.hi, 1e-6);
    EXPECT_EQ(x.count, c.count);
    EXPECT_EQ(x.decimals, c.decimals);
    EXPECT_GT(x.step, 0);
    EXPECT_NEAR(x.step * x.count, x.maximum - x.minimum, 1e-9);
  }
}

TEST_F(Axis, LabelWidthAndStraddle) {
  fill("a", {-20, 40, 0, 10});
  tAxis x = scale({"a"}, {}, 0, true, 0, 1);
  EXPECT_EQ(x.minimum, -20);
  EXPECT_EQ(x.maximum, 40);
  EXPECT_EQ(x.straddle, 1);
  // "-20" is 3 wide, "40" is 2 and one more for being above 0.
  EXPECT_EQ(x.labelwidth, 3);
  // Automatic decimals: 60 wide needs 2 on a value axis.
  EXPECT_EQ(scale({"a"}, {}, 0, true).decimals, 2);
  // The x axis keeps at most 2 decimals.
  fill("a", {0.001f, 0.002f, 0.003f, 0.004f});
  EXPECT_EQ(scale({"a"}, {}, 0, false, 1).decimals, 2);
}

// The rounding never ends on a count below 1 or a range not above zero
// width, whatever it is given.
TEST(NiceAxis, DegenerateInputsEnd) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
  struct Case {
    double low, high;
    int32_t n;
  } cases[] = {{0, 10, 0}, {0, 10, -3}, {10, 0, 5}, {4, 4, 7}, {nan, 5, 7}, {nan, nan, 7}, {-inf, inf, 7}, {0, 1e-40, 7}};
  for (const Case& c : cases) {
    double lo = 0, hi = 0;
    int32_t count = 0;
    niceaxis(c.low, c.high, c.n, &lo, &hi, &count);
    EXPECT_GE(count, 1) << c.low << " " << c.high << " " << c.n;
    EXPECT_GT(hi, lo) << c.low << " " << c.high << " " << c.n;
    EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi));
  }
}

TEST(DecDigits, ThresholdsByAxis) {
  EXPECT_EQ(decdigits(0, 0.001, 0.004), 5);
  EXPECT_EQ(decdigits(0, 0, 1000), 0);
  EXPECT_EQ(decdigits(0, 0, 10), 2);
  EXPECT_EQ(decdigits(1, 0, 10), 0);
  EXPECT_EQ(decdigits(1, 0, 0.5), 2);
}

}  // namespace
}  // namespace vendrika
