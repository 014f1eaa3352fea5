// The expression machine's pick lists: a chooser of the files a pattern
// matches, a viewer of a text file's lines, and the elements of a set to
// view, choose one of or mark. Their lists are packed lines (0 and an i16
// count) kept in the session's pick-list state while the list waits.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/langdesc.h"
#include "interp/areawords.h"
#include "compiler/lookup.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/tablehead.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/ossvc.h"
#include "runtime/rtfile.h"
#include "textui/menus.h"

namespace vendrika {

namespace {

constexpr int32_t kWaitPick = 29;
constexpr int32_t kListLinesMax = 32767;  // the i16 count of a list
constexpr int32_t kMsgNoChoice = 1, kMsgNoMatch = 2, kMsgNamesFull = 505, kMsgLinesFull = 506, kMsgNoFile = 755;
constexpr int32_t kMsgBadList = 551;
enum : int32_t { kWaitFiles = 1, kWaitLines = 2, kWaitElements = 4, kWaitNames = 5 };
constexpr int32_t kElementPrompt = 110, kNamePrompt = 111, kLabelWidth = 10;
constexpr int32_t kNameWidth = 8, kNamePad = 7, kNamesMax = 32767;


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

// Runs the list kept in the state (under language text prompt, 0 none);
// true when it has ended.
bool runlist(int32_t mode, int32_t owner, int32_t* result, int32_t prompt = 0, uint8_t* aux = nullptr) {
  tPickList& p = picklist();
  if (p.waiting == owner) exprstate().resumestate = kWaitPick;
  tMenuLineSource src(p.lines.data(), p.lines.data() + p.lines.size());
  // A session without a console (an offline run) prints the lines instead.
  tTextWin none;
  bool ended = picklist(curconsole ? activeconsole().curtextwin : none, curconsole ? mode : -1, src,
                        prompt ? langtext(prompt) : nullptr, aux, result);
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

std::string elementlabel(int32_t set, int32_t e) {
  std::string label = outlinetext([&] { wrtelem(set, e, kLabelWidth, -2); });
  label.erase(label.find_last_not_of(' ') + 1);
  return label;
}

void pickelements(int32_t set, int32_t kind) {
  tPickList& p = picklist();
  if (p.waiting != kWaitElements) {
    int32_t l = sellist(set), count = dictword(set + 1);
    if (kind < 0 || kind > 4 || count <= 0 || !l) {
      setmsg(kMsgNoChoice);
      return;
    }
    // Kind 4 lists every element, the current members marked; the others
    // the members of the selection.
    p.elements.clear();
    if (kind == 4) {
      for (int32_t e = 1; e <= count; ++e) p.elements.push_back(e);
    } else {
      for (int32_t i = 1; i <= dictarea().at(l); ++i) p.elements.push_back(dictarea().at(l + i));
    }
    p.marks.assign(p.elements.size(), 0);
    if (kind == 4)
      for (int32_t i = 1; i <= dictarea().at(l); ++i) {
        int32_t e = dictarea().at(l + i);
        if (e >= 1 && e <= count) p.marks[size_t(e - 1)] = 1;
      }
    startlist(p.lines);
    for (int32_t e : p.elements) {
      std::string label = elementlabel(set, e);
      if (!addline(p.lines, label.data(), int32_t(label.size()))) {
        droplist();
        setmsg(kMsgLinesFull);
        return;
      }
    }
  }
  static const int32_t modes[5] = {-1, 0, 1, 2, 2};
  int32_t mode = curconsole ? modes[kind] : -1;
  int32_t chosen = 0;
  if (!runlist(mode, kWaitElements, &chosen, kElementPrompt, mode == 2 ? p.marks.data() : nullptr)) return;
  int32_t l = sellist(set);
  if (mode >= 1 && chosen == 0 && !msg()) setmsg(kMsgNoChoice);
  // A choice or marks taken with Enter become the selection; nothing
  // marked leaves it as it was.
  if (l && chosen > 0 && mode == 1) {
    dictarea().at(l) = 1;
    dictarea().at(l + 1) = p.elements[size_t(chosen - 1)];
  } else if (l && chosen > 0 && mode == 2) {
    std::vector<int32_t> kept;
    for (size_t i = 0; i < p.elements.size(); ++i)
      if (p.marks[i]) kept.push_back(p.elements[i]);
    if (!kept.empty() && dictarea().holds(l, 1 + int32_t(kept.size()))) {
      dictarea().at(l) = int32_t(kept.size());
      for (size_t i = 0; i < kept.size(); ++i) dictarea().at(l + 1 + int32_t(i)) = kept[i];
    }
  }
  droplist();
}

int32_t picknames(uint32_t sp, int32_t kind, uint32_t at) {
  tPickList& p = picklist();
  // The frame: kind 4 the set entry whose alias is chosen, then the count
  // and the entries; the other kinds the count and the entries.
  int32_t head = kind == 4 ? 2 : 1;
  const uint8_t* f = rtcheck<uint8_t>(sp, 4 * uint32_t(head));
  int32_t count = f ? geti32(f + 4 * (head - 1)) : -1;
  if (!f || count < 0 || count > kNamesMax || !rtcheck<uint8_t>(sp, 4 * uint32_t(head + count)) || kind < 0 || kind > 4) {
    setmsg(kMsgBadList);
    return 0;
  }
  int32_t bytes = 4 * (head + count);
  int32_t alias = kind == 4 ? geti32(f) : 0;
  if (p.waiting != kWaitNames) {
    p.elements.clear();
    // Kind 4 shows its candidates last first.
    for (int32_t i = count - 1; i >= 0; --i) p.elements.push_back(geti32(f + 4 * (head + i)));
    if (kind != 4) std::reverse(p.elements.begin(), p.elements.end());
    if (count == 0) {
      // The names of the variables (those with values of their own for
      // kind 4) or of the sets.
      int32_t cls = kind == 2 || kind == 3 ? kClsSet : kClsVariable;
      for (int32_t e = codeword(chainhead(cls)), guard = 0; e > 0 && dictholds(e, 2) && guard < dictarea().words;
           e = dictword(e), ++guard)
        if (kind != 4 || dictword(e + 1) != 0) p.elements.push_back(e);
    }
    for (int32_t e : p.elements)
      if (!dictholds(e - 1, 3)) {
        setmsg(kMsgBadList);
        p.elements.clear();
        return 0;
      }
    if (kind == 4 && p.elements.size() == 1) {
      if (!dictholds(alias, 3)) {
        setmsg(kMsgBadList);
        return 0;
      }
      dictarea().at(alias + 1) = 0;
      dictarea().at(alias + 2) = p.elements[0];
      p.elements.clear();
      return bytes;
    }
    startlist(p.lines);
    bool sets = kind == 2 || kind == 3;
    for (int32_t e : p.elements) {
      std::string name = decodename(uint32_t(dictword(e - 1))).substr(0, size_t(kNameWidth));
      name.resize(std::max(name.size(), size_t(kNamePad)), ' ');
      // A variable whose word 1 is 0 is an alias: its word 2 names the
      // entry it stands for, not a description.
      std::string text = sets || dictword(e + 1) != 0 ? entrydescription(e) : std::string();
      // A name that fills its field keeps a blank before the text.
      if (!text.empty() && name.back() != ' ') name += ' ';
      name += text;
      name.erase(name.find_last_not_of(' ') + 1);
      if (!addline(p.lines, name.data(), int32_t(name.size()))) {
        droplist();
        setmsg(kMsgLinesFull);
        return 0;
      }
    }
  }
  static const int32_t modes[5] = {-1, 0, -1, 0, 1};
  int32_t mode = curconsole ? modes[kind] : -1;
  int32_t chosen = 0;
  if (!runlist(mode, kWaitNames, &chosen, kNamePrompt, mode == 1 ? rtcheck<uint8_t>(at, 2) : nullptr)) return bytes;
  if (kind == 4 && chosen > 0 && dictholds(alias, 3)) {
    dictarea().at(alias + 1) = 0;
    dictarea().at(alias + 2) = p.elements[size_t(chosen - 1)];
  } else if (kind == 4 && !msg()) {
    setmsg(kMsgNoChoice);
  }
  droplist();
  return bytes;
}

void menusinstall() {
  exprhooks.picknames = picknames;
  exprhooks.pickelements = pickelements;
  selectrun = selectstmt;
  exprhooks.picktexts = picktexts;
  exprhooks.pickfilelines = pickfilelines;
  exprhooks.runmenuscreen = menuscreenop;
  dialogrun = rundialog;
  menurun = menustmt;
  menujob = [](int32_t job) {
    if (job == 36) writemenustmt();
    else setmenuitem();
  };
}

}  // namespace vendrika
