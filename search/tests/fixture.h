// Test helpers: a scratch working directory and small file writers.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace vendrika::testing {

// Makes a fresh directory, changes into it, and goes back and removes it
// at the end.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/vksearchXXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
  std::filesystem::path old_;
};

inline void writefile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

inline std::string readfile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Writes a user specification with every section (bodies from over, keyed
// by header; the rest empty) and an empty engine.une beside it.
inline void writespec(const std::string& path, const std::map<std::string, std::string>& over) {
  static const char* const headers[] = {
      "[User Query Strings]", "[Engine List]",        "[Engine Groups]",      "[Filter Domain List]",
      "[Filter Domain Group List]", "[Weighted Terms]", "[Exclude List]",   "[Exclude Words Group]",
      "[Weight Values]",      "[Limit Values]",       "[Filter Values]",      "[Network Values]",
      "[Network Strings]",    "[Application Values]", "[Application Strings]",
      "[Relevance Feedback Document Numbers]"};
  std::string out;
  for (const char* h : headers) {
    auto it = over.find(h);
    out += std::string(h) + "\n" + (it == over.end() ? "" : it->second);
    out += "END\n\n";
  }
  writefile(path, out);
  writefile("engine.une", "");
}

}  // namespace vendrika::testing
