// What an example program's comments promise it prints: the lines of the
// comment block under a heading line "* HEADING...", without their "*   ".
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace vendrika {

inline std::string promised(const std::string& path, const std::string& heading = "It prints") {
  std::ifstream f(path);
  if (!f) return "(no file)";
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t at = all.find("* " + heading);
  if (at == std::string::npos) return "(no promise)";
  std::string text;
  at = all.find('\n', at) + 1;
  while (at < all.size() && all.compare(at, 4, "*   ") == 0) {
    size_t end = all.find('\n', at);
    text += all.substr(at + 4, end - at - 4) + "\n";
    at = end + 1;
  }
  return text;
}

}  // namespace vendrika
