/*
 * Opens, draws and closes the windows a program declares in its dictionary, and keeps the screen
 * cells they cover. A window entry points to its record and its save area; both are range-checked
 * before use, and a flag in the entry tells whether the save area holds an image. The title line,
 * the status lines and the error report draw through the same window calls. The interpreter comes
 * in through hooks, so textwininstall has to run before they are used.
 */
#include "textui/winentry.h"

#include <algorithm>
#include <cstring>

#include "compiler/langdesc.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/runerror.h"
#include "textui/menus.h"
#include "textui/textwin.h"

namespace vendrika {

namespace {

struct entry {
  int32_t kind, rec, buf, saved;
};

bool readentry(int32_t w, entry& e) {
  if (!curwork) return false;
  const tArea& d = workstate().dictionary;
  if (!d.base || !d.holds(w + 1, 4)) return false;
  e = {d.at(w + 1), d.at(w + 2), d.at(w + 3), d.at(w + 4)};
  return true;
}

// The size is rounded up to whole words for the range check: 5 bytes need (5 + 3) / 4 = 2 words.
uint8_t* areabytes(int32_t index, int32_t bytes) {
  const tArea& d = workstate().dictionary;
  if (bytes < 0 || !d.holds(index, (bytes + 3) / 4)) return nullptr;
  return reinterpret_cast<uint8_t*>(d.word(index));
}

}  // namespace

tTextWin* windowrecord(int32_t w) {
  entry e;
  if (!readentry(w, e)) return nullptr;
  return reinterpret_cast<tTextWin*>(areabytes(e.rec, int32_t(sizeof(tTextWin))));
}

tTextWin* windowopen(int32_t w) {
  entry e;
  tTextWin* rec = windowrecord(w);
  if (!rec || !readentry(w, e)) return nullptr;
  const tTextWin& cw = activeconsole().consolewin;
  if (cw.attr == 0) rec->attr = rec->frameattr = 0;
  rec->hiattr = cw.hiattr;
  rec->msgattr = cw.msgattr;
  rec->msgattr2 = cw.msgattr2;
  // Saving comes before winframe draws, and is skipped while the flag is 1: a second open would
  // otherwise store the window's own cells over the image of what lies beneath.
  if (e.kind == 1 && e.saved != 1) {
    uint8_t* area = areabytes(e.buf, windowsavesize(*rec));
    if (area) {
      winsave(*rec, area);
      workstate().dictionary.at(w + 4) = 1;
    }
  }
  winframe(*rec);
  return rec;
}

void windowrestore(int32_t w) {
  entry e;
  tTextWin* rec = windowrecord(w);
  if (!rec || !readentry(w, e) || e.kind != 1 || e.saved != 1) return;
  const uint8_t* area = areabytes(e.buf, windowsavesize(*rec));
  if (area) winrestore(*rec, area);
  // With the flag cleared a second restore does nothing, and the next open saves afresh.
  workstate().dictionary.at(w + 4) = 0;
}

// text holds runs parted by NULs, drawn in attra and attrb by turns; n counts the characters
// shown, not the NULs. "ab", NUL, "cd" with n 4 at column 10 puts ab at 10 and cd at 12, and
// returns 14.
int32_t drawtitlerun(const char* text, int32_t n, int32_t attra, int32_t attrb, int32_t col, int32_t row) {
  if (!text) return col;
  bool first = true;
  int32_t shown = 0, i = 0;
  while (shown < n) {
    int32_t start = i;
    while (shown + (i - start) < n && text[i] != '\0') ++i;
    int32_t len = i - start;
    if (len > 0) winputs(text + start, len, first ? attra : attrb, col, row);
    col += len;
    shown += len;
    if (shown < n) {
      ++i;  // the NUL that ends the run
      first = !first;
    }
  }
  return col;
}

// The table starts with a 16-bit count and that many 16-bit offsets, numbered from 1 and measured
// from the table's start; a text is a length byte and its characters. With count 3, title 2 has
// its offset at byte 4, and k < 0 takes the text at byte 2 + 2 * 3 = 8.
const uint8_t* langtitle(int32_t k) {
  const uint8_t* table = langtable(LT_PROMPTS);
  if (!table || k == 0) return nullptr;
  const uint8_t* body = rtptr<uint8_t>(langdesc.body);
  const uint8_t* end = body + langdesc.size;
  if (table + 2 > end) return nullptr;
  int count = geti16(table);
  if (count < 0) return nullptr;
  size_t off;
  if (k < 0) {
    off = 2 + 2 * size_t(count);
  } else {
    if (k > count || table + 2 + 2 * size_t(k) > end) return nullptr;
    int16_t o = geti16(table + 2 * size_t(k));
    if (o < 0) return nullptr;
    off = size_t(o);
  }
  const uint8_t* t = table + off;
  if (t >= end || t + 1 + t[0] > end) return nullptr;
  return t;
}

void drawwindowtitle(tTextWin& rec, int32_t k) {
  const uint8_t* title = k ? langtitle(k) : nullptr;
  tTextWin line;
  int32_t tw = curwork ? workstate().titlewindow : 0;
  tTextWin* tr = tw ? windowopen(tw) : nullptr;
  if (tr) {
    line = *tr;
  } else {
    line = rec;
    line.top = line.bottom;
    line.frame = 0;
    winframe(line);
  }
  if (k != 0 && title) {
    int32_t width = line.right - line.left + 1;
    // A longer title is cut to the width; 11 characters in a width of 40 start (40 - 11) / 2 = 14
    // columns in.
    int32_t n = std::min<int32_t>(title[0], width);
    drawtitlerun(reinterpret_cast<const char*>(title + 1), n, line.attr, line.hiattr, line.left + (width - n) / 2,
                 line.bottom);
  }
  if (k == 0 && tw) windowrestore(tw);
}

// The count includes one row left between the text window and the status window, so 1 is raised to
// 2. With the status window's bottom at 24 and count 3, the text window ends at 21 and the status
// window covers 23 and 24.
void statuslineset() {
  tConsole& c = activeconsole();
  int32_t count = curwork ? workstate().statuslines : c.statuscount;
  if (count == 1) count = 2;
  c.statuscount = count;
  int32_t row = std::max<int32_t>(0, c.statuswin.bottom - count);
  c.curtextwin.bottom = uint8_t(std::max<int32_t>(row, c.curtextwin.top));
  if (setpagelength) setpagelength(row);
  if (count) {
    c.statuswin.top = uint8_t(std::min<int32_t>(row + 2, c.statuswin.bottom));
    c.statuswin.frame = 4;
    winframe(c.statuswin);
  }
  winframe(c.curtextwin);
}

// The image is one block, the current text window's record followed by the console's cells.
// Putting it back frees the block, so a later mode 0 can keep a new one.
void screensave(int32_t mode) {
  if (!curconsole) return;
  tConsole& c = activeconsole();
  if (mode == 0 && !c.screenimage) {
    int32_t size = windowsavesize(c.consolewin);
    c.screenimage = static_cast<uint8_t*>(getmem(size_t(size) + sizeof(tTextWin)));
    if (!c.screenimage) return;  // no room: no image, nothing reported
    std::memcpy(c.screenimage, &c.curtextwin, sizeof(tTextWin));
    winsave(c.consolewin, c.screenimage + sizeof(tTextWin));
  } else if (mode == 1 && c.screenimage) {
    winrestore(c.consolewin, c.screenimage + sizeof(tTextWin));
    std::memcpy(&c.curtextwin, c.screenimage, sizeof(tTextWin));
    freemem(c.screenimage);
    c.screenimage = nullptr;
  }
}

namespace {

// The error report's window: the current text window's record, then the
// screen under the framed window, kept in the area the report gives.
bool errrowwritten = false;

int32_t errwinsize() {
  if (!curconsole || !cursession) return 0;
  const tTextWin& w = sessionstate().errwindow;
  if (!(w.left || w.top || w.right || w.bottom)) return 0;
  return int32_t(sizeof(tTextWin)) + windowsavesize(w);
}

// The record and the cells are copied before anything is cleared or drawn. errwindow itself stays
// unchanged, because errwinclose uses it to place the saved cells.
void errwinopen(uint8_t* area) {
  tConsole& c = activeconsole();
  tTextWin w = sessionstate().errwindow;
  std::memcpy(area, &c.curtextwin, sizeof(tTextWin));
  winsave(w, area + sizeof(tTextWin));
  scrclear(c.screenbuf, w);
  winframe(w);
  winrefresh(w, 1);
  w.curcol = w.left;
  w.currow = w.top;
  c.curtextwin = w;
  errrowwritten = false;
}

// The line feed comes before each line but the first, so no empty row is left under the last one.
void errwinline(const char* text, int32_t n) {
  tTextWin& w = activeconsole().curtextwin;
  if (errrowwritten) winnewline(w);
  errrowwritten = true;
  winputs(text, std::min<int32_t>(n, w.right - w.left + 1), w.attr, w.left, w.currow);
}

void errwinclose(const uint8_t* area) {
  tConsole& c = activeconsole();
  tTextWin under;
  std::memcpy(&under, area, sizeof(tTextWin));
  winrestore(sessionstate().errwindow, area + sizeof(tTextWin));
  c.curtextwin = under;
}

}  // namespace

void textwininstall() {
  errwinhooks.savesize = errwinsize;
  errwinhooks.open = errwinopen;
  errwinhooks.line = errwinline;
  errwinhooks.close = errwinclose;
  workhooks.screensave = screensave;
  workhooks.statusframe = [](int32_t count) {
    tTextWin& w = activeconsole().curtextwin;
    w.frame = 7;
    // With bottom 24 and count 3 the window ends at 24 - (3 + 1) = 20, but not above its top.
    w.bottom = uint8_t(std::max<int32_t>(w.top, w.bottom - (count + 1)));
  };
  workhooks.restorewindow = [](int32_t w) { windowrestore(w); };
  workhooks.openwindow = [](int32_t w) {
    if (tTextWin* r = windowopen(w)) activeconsole().curtextwin = *r;
  };
  workhooks.consoletocurrent = [] { activeconsole().curtextwin = activeconsole().consolewin; };
  menusinstall();
}

}  // namespace vendrika
