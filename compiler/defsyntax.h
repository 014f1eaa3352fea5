// Statement-syntax definitions of interfaces: the readable pattern, where:,
// emissions: and errors: notation compiled into a syntax template with its
// emission and error parts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vendrika {

enum : int32_t {
  kErrDefForm = 469,
  kErrDefItemsParen = 470,
  kErrDefDcOpen = 471,
  kErrDefDcClose = 472,
  kErrDefByteOpen = 473,
  kErrDefByteInt = 474,
  kErrDefByteClose = 475,
  kErrDefUnknownWord = 476,
  kErrDefCondParen = 477,
  kErrDefCondWord = 478,
  kErrDefEmitKeyword = 479,
  kErrDefEmitTail = 480,
  kErrDefGroupsOpen = 481,
  kErrDefTooDeep = 482,
  kErrDefNoGroup = 483,
  kErrDefPatternWord = 484,
  kErrDefSection = 485,
  kErrDefAssign = 486,
  kErrDefErrClose = 496,
  kErrDefErrSecond = 497,
  kErrDefErrFirst = 498,
  kErrDefErrName = 499,
};

constexpr int32_t kDefGroupDepth = 7;

// Where the lines after the first come from: a file or a segment's text.
// False when there is no further line; a definition typed at the console
// has no source, and one that needs more lines then fails with 485.
using tDefLines = std::function<bool(std::string& line)>;

struct tDefSyntax {
  std::vector<uint8_t> bytes;  // template, emission part, error part
  std::vector<uint8_t> names;  // the argument names as a keyword table (value = number)
};

// Compiles one definition whose pattern is the given first line. False with
// msgno set on failure.
bool defsyntax(const std::string& first, const tDefLines& more, tDefSyntax* out);

}  // namespace vendrika
