// The container of the language description: record stream 4 of a store
// file. Everything that touches the container goes through these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vendrika {

// Writes the stream image as the file's stream 4, replacing the file.
bool pakwrite(const std::string& path, const std::vector<uint8_t>& stream, std::string* why);

// An open container for reading.
struct tPakReader;
// nullptr when the file does not open as a container.
tPakReader* pakopen(const std::string& path);
uint64_t paksize(tPakReader* r);
// Reads n bytes at pos; false when they are not all there.
bool pakread(tPakReader* r, uint64_t pos, void* buf, size_t n);
void pakclose(tPakReader* r);
// Reads the whole stream.
bool pakreadall(const std::string& path, std::vector<uint8_t>* stream, std::string* why);

}  // namespace vendrika
