// Builds the language description's stream image from its readable source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vendrika {

// Reads the source folder, checks every table and lays out the stream image
// (header, secondary message block, body). On failure why names the file,
// the line and the fault.
bool pakbuild(const std::string& dir, std::vector<uint8_t>* stream, std::string* why);

// Stream layout the generator uses.
constexpr uint32_t kGenSecondaryPos = 40;
constexpr uint32_t kGenBodyPos = 140;

}  // namespace vendrika
