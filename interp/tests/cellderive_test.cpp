/*
 * Checks the values cellderive computes along a set, such as changes, growth, moving averages,
 * shares and totals. The fixture declares a four-year set, writes the descriptor, options and
 * dimension state a derivation reads, then steps through the years and collects one float per cell
 * from the transfer buffer.
 */
#include "interp/cellderive.h"

#include <bit>

#include "interp/operand.h"
#include "interp/tests/fmtfixture.h"
#include "runtime/fileunit.h"

namespace vendrika {
namespace {

struct Derive : FmtSession {
  int32_t year = 0, yr = 0, sales = 0;
  void SetUp() override {
    FmtSession::SetUp();
    lines({"sets", "year 4", "end", "variables", "yr (year)", "sales (year)", "end"});
    year = entry("year", kClsSet);
    yr = entry("yr");
    sales = entry("sales");
    ASSERT_GT(year, 0);
    h.work.dictionary.at(year + 4) = yr;  // the set's value variable
  }
  void fill(int32_t v, const std::vector<float>& values) {
    for (size_t k = 0; k < values.size(); ++k)
      h.work.dataarea.at(h.work.dictionary.at(v + 3) + int32_t(k)) = std::bit_cast<int32_t>(values[k]);
  }
  // The cells along year with the derivation set up; position 0 first (the
  // total) when total is asked for.
  std::vector<float> cells(int32_t code, int32_t param, bool total = false) {
    tWorkState& w = h.work;
    tArea& c = w.codearea;
    w.dimcount = 1;
    w.dims[0] = {};
    w.dims[0].set = year;
    int32_t desc = c.fill;
    int32_t len = operanddesc(sales);
    EXPECT_GT(len, 0);
    c.fill += len;
    int32_t block = c.fill;
    for (int32_t k = 0; k < 8; ++k) c.at(c.fill++) = 0;
    int32_t* o = sessionstate().fmt.options;
    std::fill(o, o + 20, 0);
    o[1] = code;
    o[2] = desc;
    // The block was zeroed above because fill goes back to desc at the end, so the next call
    // builds over the same words.
    o[5] = code == kDerivePercent ? block : 0;
    o[6] = param;
    std::vector<float> out;
    w.dimbase = 1;
    w.stepword = 0;
    if (total) {
      w.dims[0].pos = 0;
      EXPECT_TRUE(cellderive());
      out.push_back(std::bit_cast<float>(transferbuf()[0]));
    }
    for (int32_t more = subscriptstep(); more; more = subscriptstep()) {
      EXPECT_TRUE(cellderive()) << w.msgno;
      out.push_back(std::bit_cast<float>(transferbuf()[0]));
    }
    c.fill = desc;
    w.dimcount = 0;
    return out;
  }
};

TEST_F(Derive, DerivationsAlongTheYears) {
  fill(yr, {2000, 2001, 2002, 2003});
  fill(sales, {100, 110, 121, 0});
  // 110 from 100 is 10 percent, 121 from 110 is 10 again, and 0 from 121 is -100.
  EXPECT_EQ(cells(kDeriveChange, 1), (std::vector<float>{0, 10, 10, -100}));
  // A two-year gap: f = 0.5.
  fill(yr, {2000, 2002, 2004, 2006});
  fill(sales, {100, 121, 121, 121});
  // 121 / 100 = 1.21 over two years, and 1.21 to the power 0.5 is 1.1: 10 percent a year.
  EXPECT_FLOAT_EQ(cells(kDeriveGrowth, 1)[1], 10.0f);
  fill(sales, {3, 6, 9, 12});
  // (3 + 6 + 9) / 3 = 6 and (6 + 9 + 12) / 3 = 9; the first two cells have fewer than three
  // values.
  EXPECT_EQ(cells(kDeriveMoving, 3), (std::vector<float>{0, 0, 6, 9}));
  fill(sales, {1, 3, 4, 2});
  EXPECT_EQ(cells(kDerivePercent, 0), (std::vector<float>{10, 30, 40, 20}));
  // The total row sums the selected elements.
  EXPECT_EQ(cells(kDeriveNone, 0, true), (std::vector<float>{10, 1, 3, 4, 2}));
  // Equal times give 0, not a division by zero.
  fill(yr, {2000, 2000, 2000, 2000});
  EXPECT_EQ(cells(kDeriveChange, 1), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(cells(kDeriveGrowth, 1), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(Derive, ThePercentTotalIsComputedBeforeACellReadsIt) {
  fill(sales, {5, 5, 5, 5});
  auto got = cells(kDerivePercent, 0);
  // Even the first cell needs the sum of all four: 100 * 5 / 20 = 25.
  EXPECT_EQ(got, (std::vector<float>{25, 25, 25, 25}));
}

}  // namespace
}  // namespace vendrika
