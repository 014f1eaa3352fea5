// Values of table cells: the plain value, a total, or a value derived along
// a dimension (CHANGE, GROWTH, MOVING, PERCENT), scaled by FACTOR= and
// UNITS=. The settings are the option table's slots: 1 the derivation, 2
// the cell variable's descriptor, 3 and 4 the FACTOR= and UNITS=
// descriptors, 5 the derivation's dimension (from 0 in the active list) or
// for PERCENT the code position of the totals block, 6 the period, span or
// percent dimension.
#pragma once

#include <cstdint>

#include "interp/workarea.h"

namespace vendrika {

enum : int32_t { kDeriveNone = 0, kDeriveChange = 1, kDeriveGrowth = 2, kDeriveMoving = 3, kDerivePercent = 4 };

// Leaves the current cell's value in the value accumulator (the transfer
// buffer) as the cell variable's type; false with msgno set after an error
// (missing-value codes below 5 show as missing: the raw value, no error).
bool cellderive();

// The totals block position (slot 5) plus the linear offset of the current
// element over the active dimensions other than skip.
int32_t linearindex(int32_t skip);

// The positions of an active dimension: its set's selected elements, n for
// a constant extent -n, 1 for an empty dimension.
int32_t dimlimit(const tWorkState::tDim& d);
// Moves a dimension to position pos (from 1; 0 its total).
void dimmoveto(tWorkState::tDim& d, int32_t pos);

}  // namespace vendrika
