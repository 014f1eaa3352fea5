// A text file read line by line, rewindable. Whole lines are read whatever
// their length, so a long line never turns into several entries.
#pragma once

#include <cstdio>
#include <string>

namespace vendrika {

class LineFile {
 public:
  LineFile() = default;
  ~LineFile() { close(); }
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  bool open(const std::string& path) {
    close();
    f_ = std::fopen(path.c_str(), "rb");
    return f_ != nullptr;
  }
  void close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
  }
  bool isopen() const { return f_ != nullptr; }
  void rewind() {
    if (f_) std::rewind(f_);
  }
  // Reads the next line with its LF (the last line of a file may lack it);
  // false at the end of the file.
  bool read(std::string& line) {
    line.clear();
    if (!f_) return false;
    int c;
    while ((c = std::getc(f_)) != EOF) {
      line.push_back(char(c));
      if (c == '\n') break;
    }
    return !line.empty();
  }

 private:
  std::FILE* f_ = nullptr;
};

// The line without its LF.
inline std::string chomp(const std::string& line) {
  if (!line.empty() && line.back() == '\n') return line.substr(0, line.size() - 1);
  return line;
}

}  // namespace vendrika
