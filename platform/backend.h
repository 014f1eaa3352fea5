// Back ends of the desktop: headless (tests; the framebuffer can be written
// as PNG) and SDL2 (one real window showing the framebuffer, its input
// turned into ours). VENDRIKA_BACKEND=headless|sdl chooses; without it SDL2
// is used when a display is present.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

// Starts the chosen back end on a desktop of w x h pixels (0: the default
// size); falls back to headless when SDL2 cannot start. True for SDL2.
bool pbackendstart(int w = 0, int h = 0);
void pbackendstop();
bool pbackendonscreen();
// Shows the framebuffer (caret and cursor drawn over it on screen).
void pbackendpresent();
// Waits up to timeout ms (-1: no limit) for input and feeds it into the queue.
// False when nothing can arrive (headless).
bool pbackendwait(int64_t timeoutms);

// Writes the desktop framebuffer as PNG.
bool pscreenshot(const std::string& path);
// VENDRIKA_SCREENSHOT, when set: writes the framebuffer there whenever the
// program is idle with a desktop changed since the last write (never after
// shutdown has taken the windows down).
void pscreenshotenv();

}  // namespace vendrika
