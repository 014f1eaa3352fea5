// The expression machine: runs a statement's expression byte code on the
// value stack in the free part of the data area.
//
// The stack starts 1000 bytes above the data fill and grows down; entries are
// i32 (4 bytes), f64 (8 bytes) and texts (u32 length, the bytes, a NUL). An
// operation that waits for input saves pc and sp and returns with the resume
// state set; calling evalexpr again with that state continues it.
#pragma once

#include <cstdint>
#include <string>

#include "interp/workarea.h"

namespace vendrika {

enum : int32_t {
  kErrMath = 538,          // undefined arithmetic
  kErrUnknownOp = 555,     // an operation the machine does not know
  kErrNotAvailable = 512,  // an item, index or address the program may not use
  kErrNoService = 546,     // an operation whose service this run time does not have
  kErrOutsideData = 547,   // cells that lie outside the data area
  kErrNoSelection = 548,   // a set entry without its selection list
  kErrCountRange = 549,    // a count or index outside its range in an operation
  kErrBadAddress = 550,    // an address outside the area it must lie in
  kErrBadRecord = 551,     // a statement record that does not hold together
  kErrStackFull = 528,     // the value stack or a text scratch is full
  kErrLabel = 578,         // element label not found
  kErrSelectFull = 521,    // adding to a full selection
  kErrSelectValue = 522,   // a value that names no member
  kErrNoMembers = 2,       // nothing selected
};

constexpr int32_t kStackBytes = 1000;
constexpr int32_t kConvMax = 43;       // longest converted number text
constexpr int32_t kConcatMax = 20000;  // longest concatenation
constexpr int32_t kBaseStack = 32;     // nested set-loop groups

// The machine's per-session words.
struct tExprState {
  uint32_t exprptr = 0;   // job word of the statement; behind its 120 afterwards
  int32_t resumestate = 0;
  uint32_t savedpc = 0, savedsp = 0;
  int32_t missingcode = 0;
  int32_t basestack[kBaseStack] = {};
  int32_t basedepth = 0;
  int32_t curset = 0;        // the set of operations 117 to 122
  double condvalue = 0;      // tested by DO IF, DO WHILE, DO UNTIL
  int32_t readonlyopen = 0;  // the next unit open is read-only
  int32_t windowclosed = 0;
  int32_t keptset = 0, keptcount = 0;  // operation 127 across re-entry
  uint32_t keptmenu = 0;               // operation 136 across re-entry
  // Run options the machine reads.
  int32_t matherror = 0;  // undefined real operations raise 538
  int32_t special = 0;    // missing codes are carried to the next store
  int32_t dateslayout = 0;
};

inline tExprState* curexpr = nullptr;
inline tExprState& exprstate() { return *curexpr; }

// Runs the expression of the statement whose job word is at exprstate().exprptr
// (or continues a suspended one); returns the final stack pointer.
uint32_t evalexpr();

// Length in bytes of the operation at p (with its operands); 0 when it cannot
// be told (an unknown operation or a count that runs past end).
int32_t oplength(const uint8_t* p, const uint8_t* end);

// Services the machine calls outside the value stack. Each default is a
// stand-in that records the call (standincalls) until the real service is
// installed; the disk-variable defaults fail with the file layer's numbers.
struct tExprHooks {
  // Disk variables: mode -1 one word, 0 one real, -2 one word of the third
  // kind, n > 0 bytes. Words move through buffer (200 words).
  void (*getwords)(int32_t ref, int32_t mode, int32_t* buffer) = nullptr;
  void (*putwords)(int32_t ref, int32_t mode, const int32_t* buffer) = nullptr;
  void (*diskvar)(int32_t item, int32_t mode) = nullptr;
  double (*varratio)(int32_t item) = nullptr;
  void (*openfiledef)(int32_t a, int32_t b, const char* text) = nullptr;
  void (*dumpwords)(int32_t a, int32_t b, int32_t c, int32_t d) = nullptr;
  void (*memstats)() = nullptr;
  // Interactive pieces; each may set resumestate and is called again then.
  int32_t (*runmenuscreen)(uint32_t menu, int32_t count) = nullptr;  // the chosen item
  void (*pickelements)(int32_t set, int32_t n) = nullptr;
  void (*selectsetscreen)(int32_t set) = nullptr;
  int32_t (*picknames)(uint32_t sp, int32_t n, uint32_t at) = nullptr;  // bytes to pop
  std::string (*picktexts)(const char* pattern) = nullptr;              // the chosen path
  void (*pickfilelines)(const char* name) = nullptr;
  // Windows, sessions, screens, development tools.
  void (*windowclose)(int32_t role) = nullptr;
  void (*windowrole)(int32_t window, int32_t role) = nullptr;
  void (*opencmdwindow)(int32_t id, int32_t own) = nullptr;
  void (*sendtosession)(int32_t id, const char* text, int32_t length) = nullptr;
  void (*screenbuild)(int32_t screen) = nullptr;
  int32_t (*closecurwindow)() = nullptr;
  void (*statustext)(const char* text, int32_t length) = nullptr;
  int32_t (*resword)(int32_t handle, int32_t classoffset) = nullptr;
  void (*writeprogram)(const char* text, int32_t length, int32_t value) = nullptr;
  void (*writeobjfile)(int32_t a, int32_t b, int32_t kind) = nullptr;
  int32_t (*opendesigner)() = nullptr;  // the project manager screen, 0 none
  int32_t (*refreshvars)(uint32_t sp) = nullptr;  // bytes consumed
  void (*msgbox)(const char* title, const char* text, int32_t kind) = nullptr;
  // Families served outside the run-time library; null ones consume their
  // frame as their table gives and report that the service is missing.
  uint32_t (*family[41])(int32_t op, uint32_t frame) = {};
  int32_t (*vardescriptor)(int32_t entry, int32_t slot) = nullptr;
};
inline tExprHooks exprhooks;

// Calls the stand-ins recorded, one line each ("name a b ...").
inline std::string standincalls;

// Session areas for sizes of sessions created later (operation 153).
inline int32_t nextdatasize = 0, nextcodesize = 0, nextdictsize = 0;

// Numeric routines.
double powvalue(double b, double e);
double interpolate(double x, int32_t v, int32_t kx, int32_t ky);
void interpsearch(const float* y, const float* x, float* out, double xv, int32_t n);
double rnd(int32_t reseed, double seed);
double rndvalue(const double* args, int32_t k);
double cotangent(double x);
// Resets the process-wide random generator (tests).
void rndreset();

// Set selections.
void setfillrange(int32_t set);
int32_t setadd(int32_t set, double v);
void selectset(int32_t item, int32_t rel, int32_t k, int32_t stride, int32_t set);
void setselectadd(int32_t set, int32_t member);
uint32_t engmisc(int32_t op, uint32_t frame);

// Family dispatch of operations 185 to 206 and 225.
uint32_t callfamily(int32_t family, int32_t op, uint32_t frame);
// The frame items of a screen family's operation ('w' a word, 't' an inline
// text, in frame order), or null for an operation the family does not have.
const char* famframelayout(int32_t family, int32_t op);

// The name of a file name's parts: base, directory and extension.
void splitfilename(const char* text, int32_t length, int32_t* dirend, int32_t* dot);

}  // namespace vendrika
