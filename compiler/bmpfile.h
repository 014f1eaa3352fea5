// BMP files as image bodies: the file is outside input, so every field,
// count and offset is checked against the bytes read before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vendrika {

// Messages of a bitmap that cannot be taken.
enum : int32_t { kMsgBmpRoom = 553, kMsgBmpOpen = 554, kMsgBmpBad = 555, kMsgBmpColour = 556 };

// Files above this size are refused before they are read.
constexpr size_t kBmpFileMax = 4u << 20;

// The 16 system colours as words (blue in byte 0, red in byte 2).
extern const uint32_t kSystemColours[16];

// Squared distance of two colour words: bytes 0 and 1, and the upper half.
int64_t colordistance(uint32_t a, uint32_t b);

// The colour image body of a BMP file's bytes: u16 width, u16 height, u8 0,
// rows of 4-bit colour numbers bottom row first. 0, or the message number.
int32_t bmpbody(const std::vector<uint8_t>& file, std::vector<uint8_t>* body);
// Reads the file whole (up to kBmpFileMax) and converts it.
int32_t bmpfilebody(const std::string& path, std::vector<uint8_t>* body);

}  // namespace vendrika
