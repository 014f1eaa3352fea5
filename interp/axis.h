// Axis scaling of the charts: the range of the plotted data (or the one a
// statement gives), the decimals of the labels, and a range widened to whole
// multiples of a 1-2-5 step.
#pragma once

#include <cstdint>

#include "store/keyfile.h"  // kZeroTolerance

namespace vendrika {


// The range of an axis. option is the code position of an axis option (0
// absent): a count k and k real words, or 99, a count c and c operands
// evaluated as scalars (their errors cleared). Counts above 3 count as 3; a
// count of 0 or less is an absent option. One value asks for an interval
// count, two give the range, three the range and the count. Without a range
// every element of the active dimensions from workstate().dimbase on is visited and each of the n
// series operands (the first words of the pairs at pairs) is read as a real:
// an element gives its least and greatest value, or with stack the sum of
// the absolute values. Values that are not finite are passed over.
// *decimals: nonzero is taken down by 1, 0 becomes the first series
// operand's decimals. Returns the asked interval count (0 automatic); 0
// with msgno set after an evaluation error.
int32_t axisscale(int32_t option, int32_t pairs, int32_t n, int32_t stack, int32_t* decimals, double* minimum,
                  double* maximum);

// The decimals (0 to 5) labels need to tell low from high: axis 0 is a
// value axis, 1 an x axis.
int32_t decdigits(int32_t axis, double low, double high);

// Widens [*minimum, *maximum] to whole steps when *count is 0 (aiming at
// target intervals), then gives the step, the widest label with d decimals
// and whether the range straddles zero. An empty or reversed range is
// widened first, so the step is never 0 and the count is at least 1.
void axisticks(int32_t d, int32_t* labelwidth, double* step, int32_t* count, int32_t target, double* minimum,
               double* maximum, int32_t* straddle);

// The step of the 1-2-5 series nearest (on a log scale) to (high - low) / n
// and the range widened to whole multiples of it. Non-finite bounds, a
// target below 1 and a range not above zero width are mended first.
void niceaxis(double low, double high, int32_t n, double* minimum, double* maximum, int32_t* count);

}  // namespace vendrika

namespace vendrika {

// One scaled axis as the charts draw it.
struct tAxis {
  double minimum = 0, maximum = 0, step = 0;
  int32_t count = 0, decimals = 0, labelwidth = 0, straddle = 0;
};

// Scales the value axis (x 0) or the x axis (x 1) of a chart in the order
// the charts use: the value axis of bars and pies (zero set) always
// reaches 0 and aims at 7 intervals; the x axis aims at 5 with at most 2
// decimals. decimals comes in as the statement gives it (0 automatic).
// False with msgno set after an evaluation error.
bool chartaxis(int32_t x, int32_t option, int32_t pairs, int32_t n, int32_t stack, bool zero, int32_t decimals,
               tAxis& out);

}  // namespace vendrika
