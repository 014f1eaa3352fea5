// ASCII lower case: the one way names, faces and words are folded,
// whatever the C library's locale (bytes above 127 stay as they are).
#pragma once

#include <string>

namespace vendrika {

inline std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace vendrika
