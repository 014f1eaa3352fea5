// A headless compiler session for people: declares a small fixture of sets
// and variables, recognises or compiles one line, and lists the result.
#pragma once

#include <memory>
#include <string>

namespace vendrika {

class KCompile {
 public:
  // With an empty pak path the built-in demonstration description is used.
  explicit KCompile(const std::string& pak = "");
  ~KCompile();
  bool ready() const;
  const std::string& error() const;
  // The statement code and the scan position.
  std::string recognise(const std::string& line);
  // The code words with the byte code disassembled, and new dictionary words.
  std::string compile(const std::string& line);
  // The declared fixture, one line per symbol.
  std::string fixture() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> p_;
};

}  // namespace vendrika
