// klvc --resources FILE: the module area of a program's main segment, read
// back: its directory and each resource decoded (data-type values, look
// settings by name, dataset members and property records, screens with
// their window fields and each control's fields by the names of its type's
// properties).
#pragma once

#include <cstdio>
#include <string>

#include "interp/headless.h"

namespace vendrika {

// Opens FILE (a segment file, or program text compiled headless into a
// temporary segment file in *tmpdir, which the caller removes) in a fresh
// headless session h with its main segment loaded; the caller frees h.
// False with a reason (h not left open).
bool klvcopen(const std::string& file, tHeadless& h, std::string* tmpdir, std::string* error);

// FILE is a segment file (.kzb) or program text, which is first compiled
// headless into a temporary segment file. With pngdir, also writes each
// picture there as NAME.png (see writepictures). False with a reason on failure.
bool klvcresources(const std::string& file, std::FILE* out, std::string* error, const std::string& pngdir = "");

// Whether a resource name can be a file name inside a folder: not empty, no
// '/', no leading '.'. False with a reason.
bool picturefilename(const std::string& name, std::string* why);

// Draws every picture of module level 0 through the canvas at its own size
// and writes it as DIR/NAME.png, creating DIR. Pictures whose name or body
// is refused and files that cannot be written are named in error (each on
// its line); the others are still written. False when any was not.
bool writepictures(const std::string& dir, std::string* error);

// Prints the resources of module level 0 of the current session.
void printresources(std::FILE* out);

}  // namespace vendrika
