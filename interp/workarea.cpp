/*
 * Carves one arena block into dictionary, code and data areas and manages them as two-ended
 * stores: compiled words grow up from fill while work blocks are cut down from top. A nested run
 * saves its parent's registers in a dictionary frame, may move the area bases past the parent's
 * words, and gets everything back from that frame when it ends. Apart from workcreate and
 * workfree, which are handed a state, the routines that touch the areas go through curwork, so it
 * must be set first. Failures are mostly reported through msgno. The file search at the end uses
 * the session's path and statement line.
 */
#include "interp/workarea.h"

#include "interp/session.h"
#include "interp/strm.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vendrika {

namespace {

constexpr int32_t kNoWork = 501;
constexpr int32_t kNotFound = 746;

tArea& areabynumber(tWorkState& s, int32_t n) {
  return n == kAreaCode ? s.codearea : n == kAreaDict ? s.dictionary : s.dataarea;
}

}  // namespace

bool workcreate(tWorkState& s, int32_t dictwords, int32_t codewords, int32_t datawords) {
  if (dictwords <= kDictHead + kContextWords || codewords <= kCodeHead + 1 || datawords <= kDataHead + 5)
    return false;
  size_t total = (size_t(dictwords) + size_t(codewords) + size_t(datawords)) * 4;
  if (total > 0x7fffffffu) return false;
  char* p = static_cast<char*>(getmem(total));
  if (!p) return false;
  s.allocated = rtaddr(p);
  s.dictionary = {rtaddr(p), 0, dictwords - 1, dictwords};
  s.codearea = {rtaddr(p + size_t(dictwords) * 4), 0, codewords - 1, codewords};
  // The data area's top starts four words lower than the other areas' would, so its last four
  // words never go into a work block; datalimit starts at the same mark.
  s.dataarea = {rtaddr(p + (size_t(dictwords) + size_t(codewords)) * 4), 0, datawords - 5, datawords};
  s.datalimit = s.dataarea.top;
  // resetcompile reaches the areas through curwork, so the new state is made current just for that
  // call and the caller's session is put back.
  tWorkState* old = curwork;
  curwork = &s;
  resetcompile();
  curwork = old;
  return true;
}

void workfree(tWorkState& s) {
  strmdropowner(&s);
  freemem(rtptr(s.allocated));
  s.allocated = 0;
  s.codearea = s.dictionary = s.dataarea = tArea{};
}

// Clears only the head words and the registers; words above the heads keep their old contents, and
// the tops are not moved, so work blocks already cut stay reserved.
void resetcompile() {
  tWorkState& s = workstate();
  std::memset(s.codearea.word(0), 0, kCodeHead * 4);
  std::memset(s.dictionary.word(0), 0, kDictHead * 4);
  std::memset(s.dataarea.word(0), 0, kDataHead * 4);
  s.codearea.fill = kCodeHead;
  s.dictionary.fill = kDictHead;
  s.dataarea.fill = kDataHead;
  s.msgno = s.iostatus = s.suspendpc = s.curproc = s.openblock = 0;
}

void filldata(int32_t index, int32_t n, int32_t value) {
  tArea& d = workstate().dataarea;
  // A range that does not fit entirely is ignored as a whole, never filled in part.
  if (n < 1 || !d.holds(index, n)) return;
  for (int32_t i = 0; i < n; ++i) d.at(index + i) = value;
}

void* getwork(int32_t nbytes) {
  tWorkState& s = workstate();
  if (nbytes < 0) {
    setmsg(kNoWork);
    return nullptr;
  }
  // Payload words rounded up, plus two header words. For 10 bytes, 9 / 4 + 3 = 5; with top at 99
  // it drops to 94, word 95 keeps the old top 99, word 96 the area number, and the payload is
  // words 97 to 99. A request for 0 bytes still gets one payload word.
  int32_t k = (nbytes - 1) / 4 + 3;
  for (int32_t n : {kAreaDict, kAreaData, kAreaCode}) {
    tArea& a = areabynumber(s, n);
    if (int64_t(a.fill) + k < a.top) {
      int32_t old = a.top;
      a.top -= k;
      a.at(a.top + 1) = old;
      a.at(a.top + 2) = n;
      return a.word(a.top + 3);
    }
  }
  setmsg(kNoWork);
  return nullptr;
}

void* getworkmax(int32_t* words) {
  tWorkState& s = workstate();
  int32_t n = s.dataarea.top - s.dataarea.fill - 2;
  if (n > 8190) n = 8190;
  if (words) *words = n > 0 ? n : 0;
  // Nothing left: a size of 0 or less would become a negative request.
  if (n <= 0) {
    setmsg(kNoWork);
    return nullptr;
  }
  return getwork(4 * n);
}

// Blocks behave as a stack within their area: putting the saved top back also frees every block
// cut later. If the later block is then released too, its saved mark is no longer above top and
// nothing changes. Null and pointers outside the arena are ignored.
void relwork(void* payload) {
  if (!payload) return;
  tWorkState& s = workstate();
  const char* c = static_cast<const char*>(payload);
  if (c < arenabase() || c >= arenabase() + arenatop()) return;
  uint32_t addr = rtaddr(payload);
  for (int32_t n : {kAreaDict, kAreaData, kAreaCode}) {
    tArea& a = areabynumber(s, n);
    if (!a.region().holds(addr, 4) || (addr - a.base) % 4) continue;
    int32_t i = int32_t((addr - a.base) / 4);
    // Only a payload this area handed out: its header must name the area and
    // hold a top mark that lies within it.
    if (i < 3 || a.at(i - 1) != n) return;
    int32_t saved = a.at(i - 2);
    if (saved > a.top && saved < a.words && saved >= i - 1) a.top = saved;
    return;
  }
}

void pushcontext(int32_t keep) {
  tWorkState& s = workstate();
  tArea& d = s.dictionary;
  // The frame must not run into work blocks cut from the dictionary's top.
  if (int64_t(d.fill) + kContextWords >= d.top) {
    setmsg(kNoWork);
    return;
  }
  int32_t* f = d.word(d.fill);
  // popcontext reads this frame by position, so the order here and the indexes there must change
  // together, along with kContextWords. The dictionary's fill is saved before it moves past the
  // frame, so a pop gives the frame's own words back too.
  const int32_t frame[kContextWords] = {
      int32_t(s.contextlink), s.pc, s.codearea.fill, s.emitbase, s.curproc, s.openblock,
      s.stmtstart, d.fill, d.top, s.dataarea.fill, s.datalimit, s.dataarea.top,
      s.codearea.top, s.inputmode, s.curwindow, s.titlewindow, s.menuwindow, s.dialogwindow,
      s.outstream, s.instream, int32_t(d.base), int32_t(s.codearea.base), int32_t(s.dataarea.base)};
  std::memcpy(f, frame, sizeof frame);
  s.contextlink = rtaddr(f);
  d.fill += kContextWords;
  // With keep 0 the nested program gets areas of its own above the parent's words; otherwise it
  // goes on in the same areas, and the pop drops what it added.
  if (keep == 0) {
    for (tArea* a : {&s.dataarea, &s.dictionary, &s.codearea}) {
      // Rounds the parent's fill up to a multiple of four words. A first frame takes the
      // dictionary's fill from 24 to 47, so r is 48: base moves 192 bytes, and top and words
      // shrink by 48. The parent's work blocks stay out of reach above the new top.
      int32_t r = (a->fill + 3) & ~3;
      a->base += uint32_t(r) * 4;
      a->top -= r;
      a->words -= r;
      if (a == &s.dataarea) s.datalimit = a->top;
    }
    resetcompile();
  }
  s.contflag = s.inputmode = s.curproc = s.openblock = 0;
  if (s.curwindow) {
    if (workhooks.restorewindow) workhooks.restorewindow(s.curwindow);
    if (workhooks.consoletocurrent) workhooks.consoletocurrent();
    s.curwindow = 0;
  }
  s.titlewindow = s.menuwindow = s.dialogwindow;
  s.outstream = 0;
  s.instream = 0;
}

// Does nothing when no context is pushed. msgno is not part of the frame, so a message set by the
// nested program survives the return to its parent.
void popcontext() {
  tWorkState& s = workstate();
  if (!s.contextlink) return;
  if (s.curwindow) {
    if (workhooks.restorewindow) workhooks.restorewindow(s.curwindow);
    if (workhooks.consoletocurrent) workhooks.consoletocurrent();
  }
  while (!s.runcontexts.empty() && s.runcontexts.back() == s.contextlink) s.runcontexts.pop_back();
  int32_t f[kContextWords];
  std::memcpy(f, rtptr(s.contextlink), sizeof f);
  // The bases come back first: the area sizes follow from the moved base.
  auto restore = [](tArea& a, int32_t base, int32_t fill, int32_t top) {
    // Undoes the shrinking from the distance the base moved: 192 bytes back gives 48 words again.
    // If the push kept the areas, the distance is 0 and the size stays.
    a.words += int32_t((a.base - uint32_t(base)) / 4);
    a.base = uint32_t(base);
    a.fill = fill;
    a.top = top;
  };
  s.contextlink = uint32_t(f[0]);
  s.pc = f[1];
  s.emitbase = f[3];
  s.curproc = f[4];
  s.openblock = f[5];
  s.stmtstart = f[6];
  restore(s.dictionary, f[20], f[7], f[8]);
  restore(s.dataarea, f[22], f[9], f[11]);
  s.datalimit = f[10];
  restore(s.codearea, f[21], f[2], f[12]);
  s.inputmode = f[13];
  s.curwindow = f[14];
  s.titlewindow = f[15];
  s.menuwindow = f[16];
  s.dialogwindow = f[17];
  s.outstream = f[18];
  s.instream = f[19];
  if (s.curwindow && workhooks.openwindow) workhooks.openwindow(s.curwindow);
}

// There is one set of saved fields, so a second suspension before resumestatement would overwrite
// the first.
void suspendstatement(int32_t restore) {
  tWorkState& s = workstate();
  // The message is carried across the screen hook, which could otherwise change it.
  int32_t keepmsg = s.msgno;
  // The word before the statement, because execution picks up at pc + 1; resumestatement takes 0
  // to mean that nothing is suspended.
  s.suspendpc = s.stmtstart - 1;
  s.savedproc = s.curproc;
  s.savedblock = s.openblock;
  s.savedfill = s.codearea.fill;
  s.emitbase = s.codearea.fill;
  s.savedstatus = s.statuslines;
  s.statuslines = 0;
  s.curproc = 0;
  if (restore && workhooks.screensave) workhooks.screensave(1);
  s.msgno = keepmsg;
}

int32_t resumestatement(int32_t save) {
  tWorkState& s = workstate();
  if (s.suspendpc == 0) return 0;
  if (save && workhooks.screensave) workhooks.screensave(0);
  s.pc = s.suspendpc;
  s.curproc = s.savedproc;
  s.openblock = s.savedblock;
  s.suspendpc = 0;
  s.statuslines = s.savedstatus;
  if (s.statuslines && workhooks.statusframe) workhooks.statusframe(s.statuslines);
  // Putting fill back discards whatever was added to the code area during the suspension.
  s.codearea.fill = s.savedfill;
  s.emitbase = s.savedfill;
  return 1;
}

namespace {

// A regular file that opens for reading. A directory opens too on Linux,
// but is no file to run or read.
bool opensfile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

bool findfile(std::string& name, int32_t* pos) {
  // The statement line holds the candidate, so no path may outgrow it.
  constexpr size_t kMaxPath = 4999;
  tWorkState& s = workstate();
  if (!name.empty() && name.size() <= kMaxPath && opensfile(name)) return true;
  if (name.empty() || name[0] == '/' || s.searchpath.empty()) {
    setmsg(kNotFound);
    return false;
  }
  size_t at = 0;
  // The first directory that has the file wins. With the path "/usr/bin:/opt" and a file found as
  // "/opt/a.x", *pos moves by 5, the length of "/opt/". If none has it, name and *pos are left as
  // they were.
  while (at <= s.searchpath.size()) {
    size_t end = s.searchpath.find(':', at);
    if (end == std::string::npos) end = s.searchpath.size();
    std::string dir = s.searchpath.substr(at, end - at);
    at = end + 1;
    if (dir.empty()) continue;  // the working directory was tried first
    std::string cand = dir;
    if (cand.back() != '/') cand += '/';
    if (cand.size() + name.size() > kMaxPath) continue;
    if (opensfile(cand + name)) {
      if (pos) *pos += int32_t(cand.size());
      name = cand + name;
      return true;
    }
  }
  setmsg(kNotFound);
  return false;
}

}  // namespace vendrika

namespace vendrika {

bool findfileline(int32_t* pos) {
  tSessionState& l = sessionstate();
  // lineend is the index of the last character, so -1 stands for an empty line and gives an empty
  // name.
  std::string name(l.linebuf, size_t(std::max(0, l.lineend + 1)));
  if (!findfile(name, pos)) return false;
  size_t n = std::min(name.size(), size_t(kLineMax));
  std::memcpy(l.linebuf, name.data(), n);
  l.linebuf[n] = 0;
  l.lineend = int32_t(n) - 1;
  return true;
}

}  // namespace vendrika
