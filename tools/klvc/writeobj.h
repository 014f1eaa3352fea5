// klvc --write-object FILE NAME [--dir DIR] [--text]: one dataset of a
// program written as a C header and source file (or one procedure as a C
// file), or with --text as program text (NAME.glm), headless.
#pragma once

#include <string>

namespace vendrika {

// FILE is a segment file or program text (as for --resources). NAME names a
// dataset (its files by the first eight characters of its name) or else a
// procedure (NAME.c, or NAME.glm with text). False with a reason.
bool klvcwriteobject(const std::string& file, const std::string& name, const std::string& dir, bool text,
                     std::string* error);

}  // namespace vendrika
