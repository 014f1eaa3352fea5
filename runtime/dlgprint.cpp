/*
 * Shows the open and save choosers and runs printing for programs, on top of the platform dialog
 * and printer calls. Dialog calls build their request from the per-thread record ts, which gets
 * its defaults on first use. Printing tracks an open document and an open page in the same record,
 * so a begin call can start or close what is needed before it goes on. Starting a page saves the
 * drawing target and ending it puts that target back, so the two must alternate. The current
 * printer DC is one variable for the whole process.
 */
#include "runtime/dlgprint.h"

#include <cstring>
#include <string>

#include "platform/dialogs.h"
#include "platform/print.h"
#include "runtime/winhooks.h"

namespace vendrika {

namespace {

constexpr size_t EXTMAX = 263;  // default extension and initial directory buffers

struct tThreadState {
  uint32_t flags = 0;
  std::string defext;
  std::string initdir;
  // True means the defaults are still to be filled in; dlginit turns it off.
  bool init = true;
  uint32_t saveddc = 0;
  bool docstarted = false;
  bool pageopen = false;
};

thread_local tThreadState ts;
uint32_t currentdc = 0;

void dlginit() {
  ts.flags = FILEDLG_HIDEREADONLY | FILEDLG_CREATEPROMPT;
  ts.defext.clear();
  ts.initdir.clear();
  ts.init = false;
}

// An empty string is not unset: dlgoptions(0, "", " ") clears the extension but keeps the
// directory.
bool unset(const char* s) { return !s || std::strcmp(s, " ") == 0; }

// "Text|pattern|Text|pattern||" into pairs; ends at an empty text.
std::vector<std::pair<std::string, std::string>> parsefilter(const std::string& f) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : f) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  std::vector<std::pair<std::string, std::string>> out;
  // "A|*.a|B|*.b||" splits into A, *.a, B, *.b and two empty parts, which gives two pairs. A last
  // text without a pattern is dropped.
  for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) out.push_back({parts[i], parts[i + 1]});
  return out;
}

int32_t rundialog(bool save, const std::string& initial, const std::string& filter, const char* title,
                  std::string& chosen) {
  filedialog d;
  d.save = save;
  if (title && *title && std::strcmp(title, " ") != 0) d.title = title;
  d.filters = parsefilter(filter);
  // Cut to 259 characters, which leaves room for a terminator in a 260-byte name buffer.
  d.initialname = initial.substr(0, DLGPATHMAX - 1);
  d.initialdir = ts.initdir;
  d.defaultext = ts.defext;
  d.flags = ts.flags;
  // Changes only this request; ts.flags keeps the program's choice for later open dialogs.
  if (save) d.flags = (d.flags & ~uint32_t(FILEDLG_MULTISELECT)) | FILEDLG_OVERWRITEPROMPT;
  auto& h = winhooks();
  int front = h.curwinidx ? h.curwinidx() : 0;
  if (front && h.winactivate) h.winactivate(front, 0);
  bool ok = dlgfilechoose(d, chosen);
  if (front && h.winactivate) h.winactivate(front, 1);
  return ok ? 0 : 1;
}

// The old target must be saved before it is replaced. A second start without a pageend would save
// the printer DC itself and lose the real target.
void pagestart(uint32_t dc) {
  ts.pageopen = true;
  auto& h = winhooks();
  ts.saveddc = h.getdrawdc ? h.getdrawdc() : 0;
  if (h.setdrawdc) h.setdrawdc(dc);
  printpagestart(dc);
}

void pageend(uint32_t dc) {
  ts.pageopen = false;
  auto& h = winhooks();
  if (h.setdrawdc) h.setdrawdc(ts.saveddc);
  printpageend(dc);
}

void docstart(uint32_t dc, const char* name) {
  ts.docstarted = true;
  printdocstart(dc, name);
}

void docend(uint32_t dc) {
  ts.docstarted = false;
  printdocend(dc);
}

}  // namespace

int32_t dlgfile(int32_t mode, char* path, size_t size, const char* filter, const char* title) {
  if (ts.init) dlginit();
  std::string initial = path && size ? std::string(path, strnlen(path, size)) : std::string();
  // Empties the path so that the initial name cannot pass for a choice.
  auto cancel = [&]() {
    if (path && size) path[0] = 0;
    return int32_t(1);
  };
  if (!path || size == 0) return 1;
  std::string f = filter ? filter : "";
  if (f.size() > DLGPATHMAX) return cancel();  // answered as a cancel, not as a choice
  std::string chosen;
  if (rundialog(mode == 1, initial, f, title, chosen) != 0) return cancel();
  // The terminator has to fit too: a 100-byte buffer takes at most 99 characters, and no buffer
  // takes more than 259.
  if (chosen.size() >= DLGPATHMAX || chosen.size() >= size) return cancel();
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  return 0;
}

void dlgoptions(int32_t flags, const char* defext, const char* initdir) {
  if (ts.init) dlginit();
  if (!unset(defext)) ts.defext = std::string(defext).substr(0, EXTMAX);
  if (!unset(initdir)) ts.initdir = std::string(initdir).substr(0, EXTMAX);
  // Unlike the two texts, the flags are replaced on each call, and only the low eight bits stay:
  // 0x108 becomes 0x08.
  ts.flags = uint32_t(flags) & 0xFFu;
}

void dlgopentest() {
  if (ts.init) dlginit();
  std::string chosen;
  rundialog(false, "test.test", "Text Files (*.TXT)|*.txt|All Files (*.*)|*.*||", "Open a File", chosen);
}

uint32_t dlgflags() {
  if (ts.init) dlginit();
  return ts.flags;
}

uint32_t printdefaultdc() {
  if (currentdc) printdcfree(currentdc);
  currentdc = printdcnew();
  return currentdc;
}

// The DC does not become the current one, so it has to be handed to the calls that take a DC.
uint32_t printsetupdlg() { return dlgprintchoose({PRINTDLG_SETUP}) ? printdcnew() : 0; }

void printdlg(uint32_t* dc) {
  uint32_t d = dlgprintchoose({PRINTDLG_PRINT}) ? printdcnew() : 0;
  if (dc) *dc = d;
}

uint32_t printcurrentdc() { return currentdc; }

void printbegindc(uint32_t dc) {
  if (!printisdc(dc)) return;
  if (!ts.docstarted) docstart(dc, "GLM Printing");
  if (ts.pageopen) pageend(dc);
  pagestart(dc);
}
void printbegin() { printbegindc(currentdc); }

void printendpagedc(uint32_t dc) {
  if (printisdc(dc) && ts.pageopen) pageend(dc);
}
void printendpage() { printendpagedc(currentdc); }

void printenddc(uint32_t dc) {
  if (!printisdc(dc)) return;
  if (ts.pageopen) pageend(dc);
  docend(dc);
}
void printend() { printenddc(currentdc); }

void printtext(const char* text) {
  if (printisdc(currentdc)) printtextout(currentdc, 0, 0, text ? text : "");
}

void printsize(int32_t* width, int32_t* height) {
  if (width) *width = printdcwidth(currentdc);
  if (height) *height = printdcheight(currentdc);
}

void printtestpage() {
  uint32_t dc = currentdc;
  if (!printisdc(dc)) return;
  if (!ts.docstarted) docstart(dc, "GLM Test Page");
  if (ts.pageopen) pageend(dc);
  pagestart(dc);
  printtextout(dc, 0, 0, "Test Print");
  pageend(dc);
}

// Unlike printtestpage, this prints on a page that is already open and then ends it.
void printtestpagedc(uint32_t dc) {
  if (!printisdc(dc)) return;
  if (!ts.docstarted) docstart(dc, "GLM Test Page");
  if (!ts.pageopen) pagestart(dc);
  printtextout(dc, 0, 0, "Test Print");
  pageend(dc);
}

void printdcfree() {
  if (currentdc) printdcdelete(currentdc);
  // Also clears a handle that printdcdelete rejected as no DC.
  currentdc = 0;
}

void printdcdelete(uint32_t dc) {
  if (!printisdc(dc)) return;
  // A document left open on the DC goes with it.
  if (printpageopen(dc) && ts.pageopen) {
    auto& h = winhooks();
    if (h.setdrawdc) h.setdrawdc(ts.saveddc);
    ts.pageopen = false;
  }
  // The DC is asked about its page and document before it is freed, since the handle means nothing
  // afterwards.
  if (printdocopen(dc)) ts.docstarted = false;
  vendrika::printdcfree(dc);
  if (dc == currentdc) currentdc = 0;
}

int32_t printabortproc() {
  auto& h = winhooks();
  if (h.pumpmessages) h.pumpmessages();
  return 1;
}

}  // namespace vendrika
