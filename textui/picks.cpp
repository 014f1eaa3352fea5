// The expression machine's pick lists over files: a chooser of the files a
// pattern matches, and a viewer of a text file's lines. Their lists are
// packed lines (0 and an i16 count) kept in the session's pick-list state
// while the list waits.
#include <cstdio>
#include <cstring>
#include <string>

#include "interp/evalexpr.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/ossvc.h"
#include "runtime/rtfile.h"
#include "textui/menus.h"

namespace vendrika {

namespace {

constexpr int32_t kWaitPick = 29;
constexpr int32_t kListLinesMax = 32767;  // the i16 count of a list
constexpr int32_t kMsgNoChoice = 1, kMsgNoMatch = 2, kMsgNamesFull = 505, kMsgLinesFull = 506, kMsgNoFile = 755;
enum : int32_t { kWaitFiles = 1, kWaitLines = 2 };


void startlist(std::vector<uint8_t>& l) { l.assign({0, 0, 0}); }

// Appends one line; false when the list holds its most lines already.
bool addline(std::vector<uint8_t>& l, const char* text, int32_t n) {
  int32_t count = l[1] | (l[2] << 8);
  if (count >= kListLinesMax) return false;
  // A line is cut at what a record holds; a TAB would read as a run.
  n = std::min(n, kUnpackedMax);
  if (n == 0) {
    l.push_back(0);
  } else {
    l.push_back(uint8_t(n));
    l.push_back(0);
    for (int32_t i = 0; i < n; ++i) l.push_back(text[i] == '\t' ? ' ' : uint8_t(text[i]));
    l.push_back(uint8_t(n));
  }
  ++count;
  l[1] = uint8_t(count), l[2] = uint8_t(count >> 8);
  return true;
}

// Runs the list kept in the state; true when it has ended.
bool runlist(int32_t mode, int32_t owner, int32_t* result) {
  tPickList& p = picklist();
  if (p.waiting == owner) exprstate().resumestate = kWaitPick;
  tMenuLineSource src(p.lines.data(), p.lines.data() + p.lines.size());
  // A session without a console (an offline run) prints the lines instead.
  tTextWin none;
  bool ended = picklist(curconsole ? activeconsole().curtextwin : none, curconsole ? mode : -1, src, nullptr, nullptr, result);
  p.waiting = ended ? 0 : owner;
  return ended;
}

void droplist() {
  tPickList& p = picklist();
  std::vector<uint8_t>().swap(p.lines);
  p.waiting = 0;
}

}  // namespace

std::string picktexts(const char* pattern) {
  tPickList& p = picklist();
  if (p.waiting != kWaitFiles) {
    startlist(p.lines);
    const char* path = filefind(pattern && *pattern ? pattern : "*.*");
    if (!path) {
      droplist();
      setmsg(kMsgNoMatch);
      return {};
    }
    for (; path; path = filefind(nullptr)) {
      int32_t n = int32_t(std::strlen(path));
      if (n > kUnpackedMax || !addline(p.lines, path, n)) {
        droplist();
        setmsg(kMsgNamesFull);
        return {};
      }
    }
  }
  int32_t chosen = 0;
  if (!runlist(1, kWaitFiles, &chosen)) return {};
  std::string out;
  if (chosen > 0) {
    tMenuLineSource src(p.lines.data(), p.lines.data() + p.lines.size());
    src.line(chosen);
    src.line(0);
    out.assign(reinterpret_cast<const char*>(src.text() + 1), src.text()[0]);
  } else if (!msg()) {
    setmsg(kMsgNoChoice);
  }
  droplist();
  return out;
}

void pickfilelines(const char* name) {
  tPickList& p = picklist();
  if (p.waiting != kWaitLines) {
    // Viewing only reads: a read-only file is shown as well.
    std::FILE* f = std::fopen(rtfilename(name), "r");
    if (!f) {
      setmsg(kMsgNoFile);
      return;
    }
    startlist(p.lines);
    std::string line;
    bool full = false;
    for (int c; !full;) {
      c = std::fgetc(f);
      if (c == EOF || c == '\n') {
        if (c == EOF && line.empty()) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        full = !addline(p.lines, line.data(), int32_t(line.size()));
        line.clear();
        if (c == EOF) break;
      } else if (line.size() < size_t(kUnpackedMax) + 1) {
        line += char(c);
      }
    }
    std::fclose(f);
    if (full) {
      droplist();
      setmsg(kMsgLinesFull);
      return;
    }
  }
  int32_t result = 0;
  if (runlist(0, kWaitLines, &result)) droplist();
}

void menusinstall() {
  exprhooks.picktexts = picktexts;
  exprhooks.pickfilelines = pickfilelines;
  exprhooks.runmenuscreen = menuscreenop;
  dialogrun = rundialog;
  menurun = menustmt;
}

}  // namespace vendrika
