// klvc --segment: program text compiled in a headless session and written
// as the main segment of a segment file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vendrika {

// Compiles every line of the program files in order, then writes the
// compiled program as the main segment of the file (created when absent,
// else the main segment is replaced), with the entry procedure when named,
// else the one an END PROGRAM line of the text named.
// False with a reason on failure.
bool klvcsegment(const std::string& kzb, const std::vector<std::string>& programs, const std::string& entry,
                 std::string* error);

// Starts the program of a segment file as start-up does, without a window:
// loads the main segment, runs its entry procedure (printing its output
// lines to out) and writes the main segment's values back at the stop.
// False with a reason when the file cannot be opened or loaded or has no
// entry procedure.
// The errors reported while it ran are counted in *reported when given.
bool klvcstart(const std::string& kzb, std::FILE* out, std::string* error, int32_t* reported = nullptr);

}  // namespace vendrika
