// Template statements: a syntax template's pattern is matched against the
// line, each argument compiled into a record at the code end, and the
// emission part lays the records out as the statement's expression code.
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kErrTplMissingArg = 210,
  kErrTplUnusedArg = 211,
  kErrTplLineEnds = 212,
  kErrTplNeedName = 213,
  kErrTplNoVariable = 214,
  kErrTplHasValues = 215,
  kErrTplWrongClass = 216,
  kErrTplNameExists = 217,
  kErrTplKeywordEnds = 218,
  kErrTplKeyword = 219,
  kErrTplKeywordPrefix = 220,
  kErrTplTrailing = 221,
  kErrTplKeywordArg = 276,
  kErrTplBad = 561,
};

// Nested templates deeper than this are refused as a bad table.
constexpr int32_t kTemplateDepth = 16;

// The template of number n (from 0): the interface template the recogniser
// found, else the language description's; null when there is none. *size
// gets the bytes it may span.
const uint8_t* syntaxtemplate(int32_t n, int32_t* size);

// Compiles the current line (scan behind the statement's keywords) as
// template statement y: job word 11, the code, operation 120.
void matchstatement(int32_t y);

// Matches one template at the emit position and emits its code there
// (records and emission); for tests and nested templates. wide: argument
// descriptors of interface templates (3 bytes).
bool matchtemplate(const uint8_t* tpl, int32_t size, bool wide);

}  // namespace vendrika
