// The listing line: the one line every program writer builds its text in,
// its flush with TAB break points and continuation indent, and the template
// interpreter that turns expression byte code back into infix text through a
// stack of pending fragments.
//
// Every buffer is fixed (line 5000 characters, 96 break points, fragment
// stack 20000 bytes, declaration text 1024, local table kLstLocals). A write
// that would overflow one sets stop to a message number; from then on every
// append does nothing, and the writer that started the write ends it and
// reports the number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace vendrika {

constexpr int32_t kLstLine = 5000;
constexpr int32_t kLstBreaks = 96;
constexpr int32_t kLstStack = 20000;
constexpr int32_t kLstDecl = 1024;
constexpr int32_t kLstLocals = 256;
constexpr int32_t kLstScopes = 32;

// Messages of a refused write.
constexpr int32_t kLstTooLong = 115;   // line or break points
constexpr int32_t kLstNoRoom = 528;    // fragment stack, declaration text, locals
constexpr int32_t kLstNoForm = 537;    // a statement with no written form
constexpr int32_t kLstBadAddr = 526;   // BADADR written: the text cannot compile

struct tListingLine {
  char line[kLstLine];
  int32_t length = 0;
  int32_t width = 80;     // set from the session by the writer entry points
  int32_t level = 0;      // continuation level of the next flush
  FILE* out = nullptr;
  int32_t mode = 2;       // 2 program text, 3 its own set, other C source
  uint8_t frags[kLstStack];
  int32_t fragtop = 0;    // bottom is 0
  char decltext[kLstDecl];
  int32_t decllength = 0;
  int32_t locals[kLstLocals];
  int32_t localcount = 0, scopefirst = 0;
  int32_t scopes[kLstScopes];
  int32_t scopedepth = 0;
  bool writelocals = false;
  const uint8_t* exprbase = nullptr;
  uint32_t thisobject = 0, secondobject = 0;
  int32_t moduleslot = 0;
  // The control-type table; null reads slot 29 of the loaded description.
  const uint8_t* controls = nullptr;
  int32_t stop = 0;       // message number that ended the write; 0 going on
  int32_t badaddr = 0;    // set when a BADADR text was written
  bool writefailed = false;  // a write to out failed
  int32_t missingop = -1;    // the operation whose template was missing
  int32_t missingmember = -1;  // and its member, for a family call
  // Survey: an operation without a template is noted in missing and stands
  // as "?" instead of stopping the write.
  bool survey = false;
  bool missing[256] = {};
  bool missingfamily[256 * 256] = {};  // operation * 256 + member
  // When set, every screen and pull-down the writer names is added here.
  std::vector<uint32_t>* named = nullptr;
};

extern tListingLine lst;

// Empties the line, the fragment stack and the scope state, and clears stop.
void lstreset();
void lstfail(int32_t message);

void lstflush();
void lstindent(int32_t n);
void lstputs(const char* text);
void lstputn(const char* text, int32_t n);
void lstputp(const uint8_t* counted);
void lstputc(char c);
void lstputnum(int64_t v);
// The name of dictionary entry e (the name code in the word before it).
void lstputname(int32_t e);
void lstputsym(uint32_t ref, int32_t head);
void lstputelem(uint32_t ref, int32_t n);
void lstputqual(uint32_t object, int32_t member, bool call);
void lstputstack();
void lstputaddr(uint32_t ref);
// The interface body whose statements compile to opcode, with its level;
// null when none does.
const uint8_t* lstfindsetelem(int32_t opcode, int32_t* level, int32_t* length = nullptr);
int32_t lstexpand(int32_t position, int32_t level, int32_t set);

// Fragment stack access for the writers.
void lstpush(const char* text, int32_t n, int32_t precedence);
bool lstempty();

}  // namespace vendrika
