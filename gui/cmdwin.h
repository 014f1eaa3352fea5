// Command windows: the type-0 screen object that shows a session's text
// screen, its class table, and the session hooks the screen layer fills in.
#pragma once

#include <cstdint>

namespace vendrika {

struct tSession;
struct tControl;

uint32_t GUIcmdclass();
// The session object of a session's command window, or null.
tControl* GUIcmdobject(const tSession* s);
// Builds "scrnkalvirocmd" for a session with its object and sizes its
// console; the window number, 0 when there is no such screen.
int32_t GUIbuildcmdscreen(tSession* s);
void GUIinstallsessionhooks();
void GUIcmdreset();

}  // namespace vendrika
