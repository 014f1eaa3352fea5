/*
 * Sets up a headless desktop for a run, connects the window layer to it, writes it as a picture
 * and takes it down again. klvcdesktopstart comes first and klvcdesktopstop last, which clears two
 * of the hooks before it resets the screens and charts.
 */
#include "tools/klvc/desktop.h"

#include "gui/canvas.h"
#include "gui/chartwin.h"
#include "gui/controls.h"
#include "gui/screen.h"
#include "gui/screenfam.h"
#include "gui/windows.h"
#include "interp/chart.h"
#include "interp/evalexpr.h"
#include "interp/workarea.h"
#include "platform/backend.h"
#include "platform/queue.h"
#include "platform/window.h"

namespace vendrika {

bool klvcdesktopstart(int w, int h, std::string* error) {
  desktopinit(w, h);
  pinputreset();
  GUIcanvasreset();
  GUIinstallhooks();
  GUIinstallscreenfamilies();
  GUIscreenreset();
  GUIchartreset();
  GUIwirecallouts();
  GUIcontrolsinstall();
  GUIinstallcharthook();
  exprhooks.screenbuild = [](int32_t screen) {
    // A message already standing is kept; kMsgNoScreen is set only when there is none.
    if (!GUIscreenbuild(uint32_t(screen), 0, GUIcurwin()) && curwork && msg() == 0) setmsg(kMsgNoScreen);
  };
  // The main window holds the desktop's screens, as in the program.
  if (!GUImaincreate(0, 0, w, h)) {
    *error = "cannot make the desktop's main window";
    // The hooks are already in place here, so a failed start cleans up after itself.
    klvcdesktopstop();
    return false;
  }
  GUImainshow();
  ppump();
  return true;
}

bool klvcdesktopshot(const std::string& path, std::string* error) {
  ppump();
  if (!pscreenshot(path)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

void klvcdesktopstop() {
  exprhooks.screenbuild = nullptr;
  chartwindowhook = nullptr;
  GUIscreenreset();
  GUIchartreset();
  GUIcanvasreset();
  desktopinit(1, 1);
}

}  // namespace vendrika
