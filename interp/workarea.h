// The session's three work areas (code area, dictionary, data area), the
// work blocks cut from their free tops, and the run-context stack that gives
// a nested program fresh areas above its parent's.
//
// The state is plain data reached through one current pointer, so the
// compiler can read and fill the areas without linking the interpreter. The
// words here belong in the per-session state; a later merge moves them there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/arena.h"

namespace vendrika {

// One work area of 32-bit words.
struct tArea {
  uint32_t base = 0;  // arena address of word 0
  int32_t fill = 0;   // first free word; grows upward
  int32_t top = 0;    // highest free word; work blocks are cut downward
  int32_t words = 0;  // words from base to the end of the area

  int32_t* word(int32_t i) const { return rtptr<int32_t>(base) + i; }
  int32_t& at(int32_t i) const { return *word(i); }
  bool holds(int32_t i, int32_t n = 1) const { return i >= 0 && n >= 0 && i <= words - n; }
  rtregion region() const { return rtregion{base, uint32_t(words) * 4u}; }
};

enum : int32_t { kAreaCode = 1, kAreaDict = 2, kAreaData = 3 };

// Head words reserved at the bottom of each area.
constexpr int32_t kCodeHead = 20, kDictHead = 24, kDataHead = 11;
constexpr int32_t kContextWords = 23;

struct tWorkState {
  // Message number and I/O status: 0 = success. Kept here until the session
  // struct holds them.
  int32_t msgno = 0;
  int32_t iostatus = 0;

  tArea codearea, dictionary, dataarea;
  int32_t datalimit = 0;
  int32_t pc = 0, stmtstart = 0, emitbase = 0;
  int32_t curproc = 0, openblock = 0;
  int32_t ifblock = 0;  // the IF whose later parts are being tested
  uint32_t contextlink = 0;
  int32_t inputmode = 0;
  int32_t instream = 0, outstream = 0;  // file stream handles; 0 = standard input / none
  int32_t curwindow = 0, titlewindow = 0, menuwindow = 0, dialogwindow = 0;
  int32_t contflag = 0;  // the driver's continuation flag
  // The contexts RUN pushed for the command files being read, innermost
  // last: the end of such a file gives its context back.
  std::vector<uint32_t> runcontexts;

  // Suspended statement.
  int32_t suspendpc = 0;
  int32_t savedproc = 0, savedblock = 0, savedfill = 0, savedstatus = 0;
  int32_t statuslines = 0;

  // Subscript vector: the open loop dimensions, shared with the compiler,
  // whose dimension table lives in the same entries.
  struct tDim {
    int32_t set = 0;    // set entry, 0 none, -n constant extent n
    int32_t pos = 0, start = 0, limit = 0;
    int32_t elem = 0;   // 0-based element number at pos
    uint32_t name = 0;  // index name code (compiler)
    int32_t patch = 0;  // byte position of a placeholder to patch (compiler)
  };
  static constexpr int32_t kMaxDims = 32;
  tDim dims[kMaxDims];
  int32_t dimcount = 0;  // the loop-dimension counter; -1 opens an operand's own
  int32_t dimbase = 1;   // 1-based first dimension of the group to step
  int32_t stepword = 0;  // in: 0 start, >= 1 advance; out: dimension moved
  int32_t numword = 0;   // the interpreter's number word

  // PATH as it was when the session was created.
  std::string searchpath;

  uint32_t allocated = 0;  // the one arena block holding all three areas
};

// The current session's work state.
inline tWorkState* curwork = nullptr;
inline tWorkState& workstate() { return *curwork; }
inline void setmsg(int32_t n) { curwork->msgno = n; }
inline int32_t msg() { return curwork->msgno; }

// Window hooks of the text-window layer; null until it installs them.
struct tWorkHooks {
  void (*restorewindow)(int32_t window) = nullptr;  // restore the screen under a window
  void (*openwindow)(int32_t window) = nullptr;     // redraw a window and make it current
  void (*consoletocurrent)() = nullptr;             // current text window := console window
  void (*statusframe)(int32_t count) = nullptr;     // frame style 7, bottom row up by count + 1
  void (*screensave)(int32_t mode) = nullptr;       // 0 save console image, 1 restore it
};
inline tWorkHooks workhooks;

// Allocates the three areas (sizes in words) for a new session state and
// resets them. False when the arena has no room.
bool workcreate(tWorkState& s, int32_t dictwords, int32_t codewords, int32_t datawords);
// Frees the areas of a state made by workcreate.
void workfree(tWorkState& s);
// Sizes from the language description's header: 4096-byte units.
inline int32_t unitwords(int32_t units) { return units * 1024; }

void resetcompile();
void filldata(int32_t index, int32_t n, int32_t value);
void* getwork(int32_t nbytes);
void* getworkmax(int32_t* words);
void relwork(void* payload);
void pushcontext(int32_t keep);
void popcontext();
void suspendstatement(int32_t restore);
int32_t resumestatement(int32_t save);
// Finds a file: the name as given, else (for a relative name) along the
// session's search path. On success name holds the name as found and
// *pos (if given) moves by the change in length. Else msgno 746.
bool findfile(std::string& name, int32_t* pos = nullptr);
// The same for the name in the session's statement line, which then holds
// the name as found.
bool findfileline(int32_t* pos = nullptr);

}  // namespace vendrika
