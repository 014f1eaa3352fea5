// The chart window: a PLOT off the plotter draws into a window built from
// the screen "scrnkalvirochart", one new window per PLOT.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

// Connects the chart hook of the statement interpreter to this layer.
void GUIinstallcharthook();
// The chart object of the last chart window built (tests), null none.
tControl* GUIlastchart();
// Forgets every recorded picture (tests, start-up).
void GUIchartreset();

}  // namespace vendrika
