// The screen designer's frame: the design screen the application provides,
// a drawn canvas with a grid filling it, and the application's project
// manager screen on top. Everything else the designer does is the
// application's own screens and procedures.
#pragma once

#include <cstdint>

#include "gui/screen.h"

namespace vendrika {

struct tDesignCanvas : tControl {
  uint32_t DesignScreen;  // the screen object of "scrnkalvirodesign"
  int32_t DesignActive;   // tracking over the design area counts while above 0
};

enum : int32_t {
  kMsgNoDesignScreen = 463,   // "scrnkalvirodesign" is not in the loaded modules
  kMsgNoProjectScreen = 464,  // "scrnprojectmanager" is not in the loaded modules
  kMsgNoCanvas = 465,         // no memory for the canvas, or one of its screens failed to build
};

// Opens the designer: the project manager screen object, or 0 when a screen
// resource is missing (the design screen stays open when only the project
// manager is) or memory is short; each 0 leaves a message number when a
// session is current.
uint32_t opendesigner();
// The current canvas (the last one opened), 0 none.
tDesignCanvas* designcanvas();
// Slot 1 while tracking: 0 keeps tracking inside the design screen's client
// rectangle while DesignActive is above 0, -1 ends it.
int32_t GUIdesignhit(tControl* canvas);
// Slot 19: the silver client rectangle with the look's grid in grey.
int32_t GUIdesignpaint(tControl* canvas);

}  // namespace vendrika
