// klvc --screenshot: a headless desktop with the window layer wired to the
// run's session, so the screens and chart windows a program opens are drawn
// on it; at the end the desktop is written as PNG.
#pragma once

#include <string>

namespace vendrika {

// The desktop's size, the program's own.
constexpr int kShotWidth = 1024, kShotHeight = 768;

// Makes the desktop (w x h pixels) and its main window; false with *error set.
bool klvcdesktopstart(int w, int h, std::string* error);
// Paints what is pending and writes the desktop; false with *error set.
bool klvcdesktopshot(const std::string& path, std::string* error);
// Takes the windows down and unhooks the window layer.
void klvcdesktopstop();

}  // namespace vendrika
