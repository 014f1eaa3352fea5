// Test helpers: a scratch working directory and small file writers.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "search/databases.h"
#include "search/uspc.h"
#include "store/array.h"
#include "store/databank.h"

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
  std::string out;
  for (const std::string& h : UserSpecSectionHeaders()) {
    auto it = over.find(h);
    out += h + "\n" + (it == over.end() ? "" : it->second);
    out += "END\n\n";
  }
  writefile(path, out);
  writefile("engine.une", "");
}

// Row row of an array of the bank file; empty when it cannot be read.
inline std::vector<uint32_t> readrow(const char* file, const char* array, uint32_t row) {
  uint32_t msg, status;
  tBank* b = bankopen(file, 1, &msg);
  if (!b) return {};
  tArray* a = arrayopen(b->stream, array, &status);
  std::vector<uint32_t> out;
  if (a) {
    out.resize(ArrayRowWords(a));
    if (arrayrwrow(a, 1, out.data(), row) != 0) out.clear();
    arrayfree(a);
  }
  bankclose(b);
  return out;
}

// The text of a row of text words, up to its first NUL.
inline std::string rowtext(const std::vector<uint32_t>& row) {
  std::string s(reinterpret_cast<const char*>(row.data()), row.size() * 4);
  return s.substr(0, s.find('\0'));
}

}  // namespace vendrika::testing
