// A headless compiler session for people: declares a small fixture of sets
// and variables, recognises or compiles one line, and lists the result.
#pragma once

#include <cstdint>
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
  // Lines recognised or compiled so far that gave a message.
  int32_t reported() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> p_;
};

// The command line of the listing tool: --fixture, --recognise LINE and
// --compile LINE, each printed in turn, and --pak FILE anywhere among them
// (else pak, empty for the built-in demonstration description). argv[first]
// is the first of them; prog names the tool in messages. Returns the exit
// code: 1 when a line gave a message, 2 on wrong arguments.
int kcompilemain(int argc, char** argv, int first, const char* prog, const char* pak = "");

}  // namespace vendrika
