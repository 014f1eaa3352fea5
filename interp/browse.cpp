#include "interp/browse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "interp/areawords.h"
#include "interp/cellderive.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/lineedit.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/tablehead.h"
#include "interp/tableopts.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "textui/console.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika {

namespace {

using tDim = tWorkState::tDim;

constexpr int32_t kOptBrowse = 15;
constexpr int32_t kOptDimOrder = 25;
constexpr int32_t kMsgNotAvailable = 536;
constexpr int32_t kJobTable = 44;
constexpr int32_t kJobShowTable = 14;
constexpr int32_t kMsgCodeFull = 562;

int32_t realword(int32_t w) {
  float x = std::bit_cast<float>(w);
  return std::isfinite(x) ? int32_t(std::clamp(x, -1e6f, 1e6f)) : 0;
}

// The width of one element of a label variable, 0 without one.
int32_t labellength(int32_t v) {
  if (v <= 0) return 0;
  int32_t k = varkind(v);
  return k > 0 ? k : 8;
}

// Ends the statement: the areas and the page as they were at its start, the
// code position on its last word.
void endtable() {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  tOutState& o = sessionstate().out;
  if (o.linelen > 0) wrtline();
  codearea().fill = b.keepfill;
  codearea().top = b.keeptop;
  o.pagelength = b.keeplength;
  o.pagewidth = b.keepwidth;
  o.justify = -1;
  w.dimcount = 0;
  w.pc = b.retpos;
  sessionstate().fmt.newtable = 0;
  b.active = 0;
  // A listing that was on goes on with a new page.
  if (inputstate().listmode != 0) inputstate().listmode = -1;
}

// A variable's descriptive text, else its name.
std::string vartitle(int32_t v) {
  tArea& d = workstate().dictionary;
  int32_t t = v > 10 ? dictword(v + 2) : 0;
  int32_t n = t > v && d.holds(t) ? d.at(t) : 0;
  if (n > 0 && n <= kLineMax && d.holds(t + 1, (n + 3) / 4)) return std::string(reinterpret_cast<const char*>(d.word(t + 1)), size_t(n));
  return v > 10 ? decodename(uint32_t(dictword(v - 1))) : std::string();
}

// Whether the row at position pos of the row dimension is shown: always
// without DISPLAY, else when the DISPLAY value there is not 0.
bool browseinset(int32_t pos) {
  tBrowseState& b = sessionstate().browse;
  if (b.displaybase <= 0 || pos < 1) return true;
  tDim d = workstate().dims[0];
  dimmoveto(d, pos);
  tArea& a = workstate().dataarea;
  int32_t at = b.displaybase + d.elem;
  // Any index inside the data area is read; outside it the row shows.
  return !a.holds(at) || a.at(at) != 0;
}

// A row record of a table statement: the row item's code position, the
// cell descriptor, the row dimension's set, its first and last positions,
// the cell type and decimals.
constexpr int32_t kRowRecord = 7;

int32_t rowfirst() {
  tBrowseState& b = sessionstate().browse;
  return b.table ? 1 : b.first[0];
}
int32_t rowlast() {
  tBrowseState& b = sessionstate().browse;
  return b.table ? b.lines : dimlimit(workstate().dims[0]);
}

// Moves the rows to line r: for a table statement the row record that
// covers it becomes the current row (its variable, row dimension and cell
// format), else the row dimension moves.
void rowmoveto(int32_t r) {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  if (!b.table) {
    dimmoveto(w.dims[0], r);
    return;
  }
  int32_t line = 1;
  for (int32_t k = 0; k < b.nrecs; ++k) {
    int32_t rec = b.recs + k * kRowRecord;
    int32_t first = codeword(rec + 3), last = codeword(rec + 4);
    int32_t item = codeword(rec);
    int32_t span = codeword(item) > 0 ? last - first + 1 : 1;
    if (r >= line + span && k + 1 < b.nrecs) {
      line += span;
      continue;
    }
    int32_t word = codeword(item);
    b.rowkind = word > 0 ? 0 : word == -1 ? 1 : 2;
    b.rowtext = item + 1;
    w.dims[0] = {};
    w.dims[0].set = word > 0 ? codeword(rec + 2) : 0;
    dimmoveto(w.dims[0], word > 0 ? first + std::clamp(r - line, 0, std::max(0, span - 1)) : 1);
    if (word > 0) {
      fmtoptions()[2] = codeword(rec + 1);
      b.celltype = codeword(rec + 5);
      b.decimals = codeword(rec + 6);
    }
    return;
  }
}

// Whether line r has a cell to edit: a shown row of a variable.
bool rowshown(int32_t r) {
  tBrowseState& b = sessionstate().browse;
  if (!b.table) return browseinset(r);
  rowmoveto(r);
  return b.rowkind == 0 && browseinset(workstate().dims[0].pos);
}

// The cell at the current positions as a field in the cell format; blank
// when the row is hidden.
bool writecell(bool shown) {
  tBrowseState& b = sessionstate().browse;
  int32_t start = sessionstate().out.linelen;
  if (!shown) {
    insblanks(start, b.colwidth);
    return true;
  }
  if (!cellderive()) return false;
  addvalue(b.celltype, b.colwidth, b.decimals);
  return true;
}

// The column headings of the columns from position c0 (vc of them).
void browsehead(int32_t c0, int32_t vc, int32_t margin) {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  tDim& col = w.dims[w.dimcount - 1];
  addtext("", 0, margin + b.labelwidth);
  for (int32_t k = 0; k < vc; ++k) {
    tDim d = col;
    dimmoveto(d, c0 + k);
    int32_t start = sessionstate().out.linelen;
    addtext(" ", 1, 0);
    wrtelem(col.set, c0 + k < 1 ? 0 : d.elem + 1, b.colwidth - 1, 1);
    insblanks(start, b.colwidth);
  }
  wrtline();
}

// One row line: the row label and the visible cells from column c0.
bool browseline(int32_t c0, int32_t vc, int32_t margin) {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  tDim& row = w.dims[0];
  tDim& col = w.dims[w.dimcount - 1];
  if (b.table && b.rowkind != 0) {
    // A text row cut to the table's width; an empty row is a blank line.
    // On the console both fill the width, over what was there; printed
    // lines end at their last character.
    bool screen = sessionstate().fmt.tablemode != 0 && w.inputmode == 0;
    int32_t width = b.labelwidth + vc * b.colwidth;
    int32_t n = b.rowkind == 1 ? std::clamp(codeword(b.rowtext), 0, std::min(width, kLineMax)) : 0;
    if (!codearea().holds(b.rowtext + 1, (n + 3) / 4)) n = 0;
    if (n > 0 || screen) addtext("", 0, margin);
    if (n > 0) addtext(reinterpret_cast<const char*>(codearea().word(b.rowtext + 1)), n, screen ? -width : 0);
    else if (screen) addtext("", 0, width);
    wrtline();
    return true;
  }
  addtext("", 0, margin);
  if (b.table && row.set == 0) {
    // A row without a row dimension is labelled by its variable.
    int32_t v = codeword(fmtoptions()[2]);
    std::string label = vartitle(v);
    addtext(label.data(), int32_t(label.size()), -b.labelwidth);
  } else {
    wrtelem(row.set, row.pos < 1 ? 0 : row.elem + 1, b.labelwidth, 0);
  }
  bool shown = browseinset(row.pos);
  for (int32_t k = 0; k < vc; ++k) {
    dimmoveto(col, c0 + k);
    if (!writecell(shown)) return false;
  }
  wrtline();
  return true;
}

// A table without a column dimension: label and value side by side, as
// many to a line as fit, three blanks between.
bool browserows() {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  tDim& row = w.dims[0];
  int32_t per = std::max(1, b.cols), n = 0;
  for (int32_t p = b.first[0]; p <= dimlimit(row); ++p) {
    dimmoveto(row, p);
    if (n > 0) addtext("   ", 3, 0);
    wrtelem(row.set, p < 1 ? 0 : row.elem + 1, b.labelwidth, 0);
    if (!writecell(browseinset(p))) return false;
    if (++n == per) {
      wrtline();
      n = 0;
    }
  }
  if (n) wrtline();
  return true;
}

// The page dimensions (1 to the one before the last) move to their next
// combination, first fastest: 1 moved, -1 wrapped to the first, 0 none.
int32_t browsestep() {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  if (w.dimcount < 3) return 0;
  for (int32_t k = 1; k < w.dimcount - 1; ++k) {
    tDim& d = w.dims[k];
    if (d.pos < dimlimit(d)) {
      dimmoveto(d, d.pos + 1);
      return 1;
    }
    dimmoveto(d, b.first[k]);
  }
  return -1;
}

// Every page of the printed table: for each combination of the page
// dimensions, each page of columns, the rows as pages fill.
bool printtable() {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  tFmtState& f = sessionstate().fmt;
  tOutState& o = sessionstate().out;
  int32_t n = w.dimcount;
  for (int32_t k = 0; k < n; ++k) dimmoveto(w.dims[k], b.first[k]);
  bool columns = n >= 2 && w.dims[n - 1].set != 0;
  if (!columns && !b.table) {
    pagebreak();
    return browserows();
  }
  tDim& col = w.dims[n - 1];
  int32_t clast = dimlimit(col);
  do {
    for (int32_t c0 = b.first[n - 1]; c0 <= clast; c0 += b.cols) {
      int32_t vc = std::min(b.cols, clast - c0 + 1);
      int32_t width = b.colwidth * vc + b.labelwidth;
      int32_t margin = std::max(0, (o.pagewidth - width) / 2);
      pagebreak();
      if (columns) browsehead(c0, vc, margin);
      for (int32_t r = rowfirst(); r <= rowlast(); ++r) {
        if (o.linecount >= o.pagelength - 1) {
          f.headsize = 0;
          o.linecount = o.pagelength;
          pagebreak();
          if (columns) browsehead(c0, vc, margin);
        }
        rowmoveto(r);
        if (!browseline(c0, vc, margin)) return false;
      }
    }
  } while (browsestep() > 0);
  return true;
}

// A scalar: the title, the variable's name and its value on one line.
bool writescalar(int32_t v) {
  tBrowseState& b = sessionstate().browse;
  int32_t title = fmtoptions()[11];
  tArea& d = workstate().dictionary;
  if (title > 0 && d.holds(title)) {
    int32_t n = d.at(title);
    if (n > 0 && n <= kLineMax && d.holds(title + 1, (n + 3) / 4)) {
      addtext(reinterpret_cast<const char*>(d.word(title + 1)), n, 0);
      addtext(" ", 1, 0);
    }
  }
  std::string name = decodename(uint32_t(dictword(v - 1)));
  addtext(name.data(), int32_t(name.size()), 0);
  addtext(" ", 1, 0);
  if (!cellderive()) return false;
  addvalue(b.celltype, b.colwidth, b.decimals);
  wrtline();
  return true;
}

// Fills in the label and column widths still unset, then the columns.
void browselabelwidth(int32_t valuewidth) {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  int32_t n = w.dimcount;
  int32_t rowset = n ? w.dims[0].set : 0;
  int32_t colset = n >= 2 ? w.dims[n - 1].set : 0;
  if (b.labelwidth < 0) {
    b.labelwidth = 0;
    if (rowset > 0) {
      for (int32_t v : {dictword(rowset + 5), dictword(rowset + 7), dictword(rowset + 4)})
        if ((b.labelwidth = labellength(v)) > 0) break;
      if (b.labelwidth == 0) b.labelwidth = 15;
    } else if (rowset < 0) {
      b.labelwidth = 15;
    }
  }
  if (b.colwidth <= 0) {
    b.colwidth = 0;
    if (colset > 0)
      for (int32_t v : {dictword(colset + 6), dictword(colset + 7), dictword(colset + 4)})
        if ((b.colwidth = labellength(v)) > 0) break;
    // One blank keeps neighbouring cells apart.
    b.colwidth = std::max(b.colwidth, valuewidth) + 1;
  }
  if (n >= 1 && b.first[0] == 0 && b.labelwidth < 5) b.labelwidth = 5;
  if (colset != 0) {
    browsecols(b);
  } else {
    tOutState& o = sessionstate().out;
    b.cols = std::max(1, (o.pagewidth + 3) / std::max(1, b.labelwidth + b.colwidth + 3));
  }
}

bool fail(int32_t m) {
  if (!workstate().msgno) setmsg(m);
  endtable();
  return false;
}

namespace {

// The state every table statement starts from: what its end gives back.
tBrowseState& tablebegin(int32_t stmt) {
  tBrowseState& b = sessionstate().browse;
  const tOutState& o = sessionstate().out;
  b = tBrowseState{};
  b.active = 1;
  b.stmt = stmt;
  b.retpos = stmt;
  b.keepfill = codearea().fill;
  b.keeptop = codearea().top;
  b.keeplength = o.pagelength;
  b.keepwidth = o.pagewidth;
  sessionstate().fmt.newtable = 1;
  workstate().dimcount = 0;
  return b;
}

}  // namespace

// Job 2: the set-up. False when the statement ended (after an error or a
// scalar written).
bool browsesetup() {
  tWorkState& w = workstate();
  tFmtState& f = sessionstate().fmt;
  int32_t stmt = w.pc;
  tBrowseState& b = tablebegin(stmt);
  b.labelwidth = -1;
  int32_t mode = codeword(stmt + 1), v = codeword(stmt + 2), format = codeword(stmt + 3);
  f.tablemode = mode ? mode : browsemode(f.settings[kOptBrowse]);
  w.pc = stmt + 3;
  tabledims();
  if (w.msgno) return fail(w.msgno);
  b.retpos = w.pc;
  int32_t* s = fmtoptions();
  int32_t derive = s[0], order = s[9], total = s[10], display = s[12], widths = s[13];
  if (v > 10 && dictword(v + 1) == 0) v = dictword(v + 2);
  if (v <= 10 || !workstate().dictionary.holds(v + 7)) return fail(kMsgNoStorage);
  if (display) {
    int32_t dv = codeword(display);
    if (dv > 10 && dictword(dv + 1) == 0) dv = dictword(dv + 2);
    b.displaybase = dv > 10 ? dictword(dv + 3) : 0;
  }

  // The active list: rows, pages..., columns.
  std::vector<int32_t> sets;
  if (order) {
    for (int32_t k = 0, c = std::clamp(codeword(order), 0, int32_t(tWorkState::kMaxDims)); k < c; ++k)
      sets.push_back(codeword(order + 1 + k));
    if (f.tablemode != 0 && sets.size() == 1) sets.push_back(-1);
    if (sets.size() >= 3) std::rotate(sets.begin() + 1, sets.begin() + 2, sets.end());
  } else {
    for (int32_t k = 0, c = std::clamp(dictword(v + 6), 0, int32_t(tWorkState::kMaxDims)); k < c; ++k)
      sets.push_back(dictword(v + 7 + k));
    if (!sets.empty() && s[14] != f.settings[kOptDimOrder]) {
      if (sets.size() == 1) sets.insert(sets.begin(), -1);
      std::swap(sets.front(), sets.back());
    }
  }
  if (sets.size() == 1) sets.push_back(0);
  if (sets.size() > size_t(tWorkState::kMaxDims)) return fail(kErrTooManyDims);
  w.dimcount = int32_t(sets.size());
  for (size_t k = 0; k < sets.size(); ++k) {
    w.dims[k] = {};
    w.dims[k].set = sets[k];
    b.first[k] = 1;
    dimmoveto(w.dims[k], 1);
  }

  // The cell variable's descriptor over the active list.
  int32_t desc = codearea().fill;
  int32_t len = operanddesc(v);
  if (len <= 0) return fail(w.msgno ? w.msgno : kErrNoStorage);
  codearea().fill += len;
  for (int32_t k = 1; k < kOptionSlots && k <= 8; ++k) s[k] = 0;
  s[2] = desc;

  int32_t a = std::abs(format);
  b.labelwidth = a >> 16 ? (a >> 16) - 1 : -1;
  b.colwidth = (a >> 8) & 255;
  b.decimals = (a & 255) - 1;
  if (widths) {
    b.labelwidth = realword(codeword(widths));
    b.colwidth = realword(codeword(widths + 1));
  }
  int32_t valuewidth = 8, extra = 0;
  b.celltype = typeinfo(desc, &valuewidth, &extra);
  if (b.decimals < 0) b.decimals = b.celltype == 0 ? extra : 0;
  if (b.celltype > 0) valuewidth = b.celltype;

  if (s[11] == 0) {
    int32_t lp = dictword(v + 2);
    if (lp > v) s[11] = lp;
  }

  if (w.dimcount == 0) {
    b.colwidth = 0;
    if (!writescalar(v)) return fail(w.msgno);
    if (f.tablemode != 0 && w.inputmode == 0) {
      exprstate().resumestate = kResumeBrowseKey;
      return false;
    }
    endtable();
    return false;
  }

  if (derive) {
    int32_t dcode = codeword(derive + 1), param = codeword(derive + 2);
    s[1] = dcode;
    if (dcode >= 1 && dcode <= 3) param = realword(param);
    if (dcode == kDerivePercent) {
      int32_t k = 0;
      while (k < w.dimcount && w.dims[k].set != param) ++k;
      if (param <= 0 || k == w.dimcount) return fail(kMsgPercentSet);
      b.first[k] = 0;
      s[6] = k;
    } else if (dcode >= 1 && dcode <= 3) {
      int32_t k = 0;
      while (k < w.dimcount && !(w.dims[k].set > 0 && dictword(w.dims[k].set + 4) > 0)) ++k;
      if (k == w.dimcount) return fail(kMsgNoXValues);
      b.first[k] = dcode == kDeriveMoving ? std::max(1, param) : 2;
      s[5] = k;
      s[6] = param;
    }
  }
  if (total) {
    int32_t c = codeword(total);
    for (int32_t k = 0; k < w.dimcount; ++k) {
      bool listed = c == 0 && w.dims[k].set != 0;
      for (int32_t j = 0; j < c && !listed; ++j) listed = codeword(total + 1 + j) == w.dims[k].set && w.dims[k].set != 0;
      if (listed) b.first[k] = 0;
    }
  }
  if (s[1] == kDerivePercent) {
    int64_t size = 1;
    for (int32_t k = 0; k < w.dimcount; ++k)
      if (k != s[6]) size *= std::max(1, dimlimit(w.dims[k]));
    if (size > codearea().top - codearea().fill) return fail(kMsgTotalsBlock);
    s[5] = codearea().fill;
    for (int64_t k = 0; k < size; ++k) codearea().at(codearea().fill++) = 0;
  }
  browselabelwidth(valuewidth);
  return true;
}

// The set-up shared by the table statements: the state kept for the end,
// the mode word m (m - 1, or the SELECT BROWSE= setting when m is 1), no
// options but the title; ret the position of the statement's last word.
// False after an error.
bool tablestart(int32_t stmt, int32_t mode, int32_t title, int32_t ret) {
  tFmtState& f = sessionstate().fmt;
  tBrowseState& b = tablebegin(stmt);
  b.table = 1;
  // Even a table that fails ends at the statement's last word.
  if (ret > stmt && codearea().holds(ret)) b.retpos = ret;
  std::fill(fmtoptions(), fmtoptions() + kOptionSlots, 0);
  if (mode < 0 || mode > 4) return fail(kMsgTableRecord);
  f.tablemode = mode == 1 ? browsemode(f.settings[kOptBrowse]) : mode - 1;
  // The title's item list lies at t; the slot holds its position less one.
  if (title) fmtoptions()[11] = 1 - title;
  return true;
}

// The rest of a table's set-up from its layout words: label width, column
// width (32-bit reals, 0 by the sets), row list position and the dimension
// list (a count and the sets, the columns first). The
// active list is an empty row dimension, the pages, the columns; each row
// gets a row record and each variable row its cell descriptor.
bool tablelayout(int32_t lw, int32_t cw, int32_t rows, int32_t dimlist) {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  tArea& c = codearea();
  int32_t count = codeword(dimlist);
  if (count < 0 || count >= tWorkState::kMaxDims) return fail(count < 0 ? kMsgTableRecord : kErrTooManyDims);
  if (b.retpos == b.stmt) return fail(kMsgTableRecord);
  if (!c.holds(dimlist, count + 1) || !c.holds(rows) || rows <= 0) return fail(rows ? kMsgTableRecord : kMsgNoTableRows);
  std::vector<int32_t> sets{0};
  for (int32_t k = 0; k < count; ++k) sets.push_back(codeword(dimlist + 1 + k));
  if (sets.size() >= 3) std::rotate(sets.begin() + 1, sets.begin() + 2, sets.end());
  if (sets.size() == 1) sets.push_back(0);
  w.dimcount = int32_t(sets.size());
  for (size_t k = 0; k < sets.size(); ++k) {
    w.dims[k] = {};
    w.dims[k].set = sets[k];
    b.first[k] = 1;
    dimmoveto(w.dims[k], 1);
  }
  // The rows: descriptors at the code fill, then the records behind them.
  std::vector<int32_t> recs;
  int32_t valuewidth = 1, labels = 0;
  for (int32_t at = rows, guard = 0; guard < c.words; ++guard) {
    if (!c.holds(at)) return fail(kMsgTableRecord);
    int32_t word = c.at(at);
    if (word == 0) break;
    int32_t rec[kRowRecord] = {at, 0, 0, 1, 1, 0, 0};
    if (word > 0) {
      int32_t v = word, format = std::abs(codeword(at + 1));
      if (v <= 10 || !workstate().dictionary.holds(v + 7)) return fail(kErrNoStorage);
      w.dims[0].set = 0;
      int32_t desc = c.fill, len = operanddesc(v);
      if (len <= 0) return fail(w.msgno ? w.msgno : kErrNoStorage);
      c.fill += len;
      tDim row = w.dims[0];
      w.dims[0].set = 0;
      int32_t width = 8, extra = 0;
      int32_t type = typeinfo(desc, &width, &extra);
      int32_t decimals = (format & 255) - 1;
      if (decimals < 0) decimals = type == 0 ? extra : 0;
      valuewidth = std::max(valuewidth, type > 0 ? type : width);
      int32_t label = row.set > 0 ? 15 : int32_t(vartitle(v).size());
      if (row.set > 0)
        for (int32_t lv : {dictword(row.set + 5), dictword(row.set + 7), dictword(row.set + 4)})
          if (int32_t l = labellength(lv); l > 0) {
            label = l;
            break;
          }
      labels = std::max(labels, label);
      rec[1] = desc;
      rec[2] = row.set;
      rec[4] = dimlimit(row);
      rec[5] = type;
      rec[6] = decimals;
      at += 2;
    } else if (word == -1) {
      int32_t n = codeword(at + 1);
      if (n < 0 || n > kLineMax) return fail(kMsgTableRecord);
      at += 2 + (n + 3) / 4;
    } else {
      ++at;
    }
    recs.insert(recs.end(), rec, rec + kRowRecord);
    b.lines += word > 0 ? std::max(0, rec[4] - rec[3] + 1) : 1;
  }
  if (recs.empty()) return fail(kMsgNoTableRows);
  if (int64_t(c.fill) + int64_t(recs.size()) > c.top) return fail(kMsgCodeFull);
  b.recs = c.fill;
  b.nrecs = int32_t(recs.size()) / kRowRecord;
  for (int32_t v : recs) c.at(c.fill++) = v;
  b.labelwidth = lw ? realword(lw) : std::min(labels, 30);
  b.colwidth = cw ? realword(cw) : 0;
  browselabelwidth(valuewidth);
  rowmoveto(1);
  return true;
}

// Job 44: a table given in the statement. False when it ended.
bool tablesetup() {
  int32_t stmt = workstate().pc;
  if (!tablestart(stmt, codeword(stmt + 1), codeword(stmt + 4), codeword(stmt + 6))) return false;
  return tablelayout(codeword(stmt + 2), codeword(stmt + 3), codeword(stmt + 5), stmt + 7);
}

// Job 14: SHOW of a table defined by a DEFINE TABLE line, whose entry's
// word 1 is the code position of its record (the layout words of job 44).
// The statement's own title goes before the table's.
bool showsetup() {
  int32_t stmt = workstate().pc;
  int32_t entry = codeword(stmt + 2);
  int32_t def = entry > 10 && workstate().dictionary.holds(entry + 1) ? dictword(entry + 1) : 0;
  int32_t title = codeword(stmt + 3);
  if (!tablestart(stmt, codeword(stmt + 1), title ? title : codeword(def + 4), codeword(stmt + 4))) return false;
  if (def <= 0 || !codearea().holds(def, 8)) return fail(kMsgTableRecord);
  return tablelayout(codeword(def + 2), codeword(def + 3), codeword(def + 5), def + 7);
}

// One screen of the table on the console: the heading, the column headings
// and the rows from row0, the columns from col0, as many as fit.
bool drawscreen() {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  tFmtState& f = sessionstate().fmt;
  tOutState& o = sessionstate().out;
  int32_t n = w.dimcount;
  f.newtable = 1;
  pagebreak();
  bool columns = n >= 2 && w.dims[n - 1].set != 0;
  int32_t vc = 1, margin = 0;
  if (columns || b.table) {
    vc = std::min(b.cols, dimlimit(w.dims[n - 1]) - b.col0 + 1);
    margin = std::max(0, (o.pagewidth - (b.colwidth * vc + b.labelwidth)) / 2);
    if (columns) browsehead(b.col0, vc, margin);
  }
  b.rowsarea = std::max(1, o.pagelength - o.linecount - 1);
  if (!columns && !b.table) return browserows();
  for (int32_t r = b.row0, k = 0; r <= rowlast() && k < b.rowsarea; ++r, ++k) {
    rowmoveto(r);
    if (r == b.currow && curconsole) {
      b.cursorline = activeconsole().curtextwin.top + activeconsole().curtextwin.currow;
      b.cursorx = activeconsole().curtextwin.left + margin + b.labelwidth + (b.curcol - b.col0) * b.colwidth;
    }
    if (!browseline(b.col0, vc, margin)) return false;
  }
  return true;
}

// The page dimensions back one combination: 1 moved, -1 already at the
// first (then all go to their last).
int32_t browseback() {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  for (int32_t k = 1; k < w.dimcount - 1; ++k) {
    tDim& d = w.dims[k];
    if (d.pos > b.first[k]) {
      dimmoveto(d, d.pos - 1);
      for (int32_t j = 1; j < k; ++j) dimmoveto(w.dims[j], dimlimit(w.dims[j]));
      return 1;
    }
  }
  for (int32_t k = 1; k < w.dimcount - 1; ++k) dimmoveto(w.dims[k], dimlimit(w.dims[k]));
  return -1;
}

bool showscreen();
void cursorrow(int32_t dir);
void cursorcol(int32_t dir);
void keepcursor();
void editcell();
bool takecell();

// Acts on one browsing key; false when the statement ends.
bool browsekey(int32_t cls) {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  int32_t n = w.dimcount;
  bool columns = (n >= 2 && w.dims[n - 1].set != 0) || b.table;
  int32_t rlast = rowlast(), clast = columns ? dimlimit(w.dims[n - 1]) : 1;
  int32_t rfirst = rowfirst(), cfirst = b.first[n - 1];
  auto pagerows = [&](int32_t dir) {
    if (dir > 0 && b.row0 + b.rowsarea <= rlast) b.row0 += b.rowsarea;
    else if (dir < 0 && b.row0 > rfirst) b.row0 = std::max(rfirst, b.row0 - b.rowsarea);
  };
  auto pagecols = [&](int32_t dir) {
    if (!columns) return;
    if (dir > 0 && b.col0 + b.cols <= clast) b.col0 += b.cols;
    else if (dir < 0 && b.col0 > cfirst) b.col0 = std::max(cfirst, b.col0 - b.cols);
  };
  if (cls >= 71 && cls <= 75) {
    setmsg(cls);
    return false;
  }
  if (cls == KC_ESC) {
    setmsg(30);
    return false;
  }
  if (cls == KC_ENDKEY) return false;
  if (sessionstate().fmt.tablemode > 0 && columns) {
    switch (cls) {
      case KC_DOWN: cursorrow(1); return true;
      case KC_UP: cursorrow(-1); return true;
      case KC_RIGHT: cursorcol(1); return true;
      case KC_LEFT: cursorcol(-1); return true;
      case KC_ENTER: return true;
      case KC_CHAR:
        // The character is the first key of the input.
        inputstate().followup = inputstate().event;
        return true;
      default: break;
    }
  }
  if (cls == 11) {
    b.swapped = !b.swapped;
    return true;
  }
  if (cls >= 31 && cls <= 50) {
    int32_t k = cls >= 41 ? cls - 41 : cls - 31;
    bool forward = (cls < 41) != bool(b.swapped);
    if (k == 0) pagerows(forward ? 1 : -1);
    else if (k == 1) pagecols(forward ? 1 : -1);
    else if (k - 1 < n - 1) {
      tDim& d = w.dims[k - 1];
      if (forward && d.pos < dimlimit(d)) dimmoveto(d, d.pos + 1);
      else if (!forward && d.pos > b.first[k - 1]) dimmoveto(d, d.pos - 1);
    }
    return true;
  }
  switch (cls) {
    case KC_PAGEDOWN:
      if (b.row0 + b.rowsarea <= rlast) {
        b.row0 += b.rowsarea;
      } else {
        b.row0 = rfirst;
        if (columns && b.col0 + b.cols <= clast) b.col0 += b.cols;
        else b.col0 = cfirst, browsestep();
      }
      return true;
    case KC_PAGEUP:
      if (b.row0 > rfirst) {
        b.row0 = std::max(rfirst, b.row0 - b.rowsarea);
      } else if (columns && b.col0 > cfirst) {
        b.col0 = std::max(cfirst, b.col0 - b.cols);
        b.row0 = std::max(rfirst, rlast - b.rowsarea + 1);
      } else {
        browseback();
        b.row0 = std::max(rfirst, rlast - b.rowsarea + 1);
        b.col0 = columns ? std::max(cfirst, clast - b.cols + 1) : cfirst;
      }
      return true;
    case 22:  // Home
      b.row0 = rfirst;
      b.col0 = cfirst;
      for (int32_t k = 1; k < n - 1; ++k) dimmoveto(w.dims[k], b.first[k]);
      return true;
    case KC_DOWN:
    case KC_UP:
      if (!columns) return true;
      if (cls == KC_DOWN) b.row0 = b.row0 < rlast ? b.row0 + 1 : rfirst;
      else b.row0 = b.row0 > rfirst ? b.row0 - 1 : rlast;
      return true;
    case KC_RIGHT:
    case KC_LEFT:
      if (!columns) return true;
      if (cls == KC_RIGHT) b.col0 = b.col0 < clast ? b.col0 + 1 : cfirst;
      else b.col0 = b.col0 > cfirst ? b.col0 - 1 : clast;
      return true;
    default:
      return true;
  }
}

// The next row position after r (dir 1) or before it (dir -1) that shows
// a cell to edit; wraps, 0 when no row does.
int32_t nextrow(int32_t r, int32_t dir) {
  int32_t first = std::max(1, rowfirst()), last = rowlast();
  for (int32_t k = 0; k < last - first + 1; ++k) {
    r += dir;
    if (r > last) r = first;
    if (r < first) r = last;
    if (rowshown(r)) return r;
  }
  return 0;
}

// Keeps the cursor on a shown row and column and the screen over it.
void keepcursor() {
  tWorkState& w = workstate();
  tBrowseState& b = sessionstate().browse;
  int32_t n = w.dimcount;
  int32_t clast = dimlimit(w.dims[n - 1]);
  b.curcol = std::clamp(b.curcol, std::max(1, b.first[n - 1]), std::max(1, clast));
  if (b.curcol < b.col0) b.col0 = b.curcol;
  if (b.curcol >= b.col0 + b.cols) b.col0 = b.curcol - b.cols + 1;
  if (b.currow < 1 || !rowshown(b.currow)) b.currow = nextrow(std::max(b.currow, rowfirst()) - 1, 1);
  if (b.currow && b.currow < b.row0) b.row0 = b.currow;
  if (b.currow >= b.row0 + b.rowsarea) b.row0 = b.currow - b.rowsarea + 1;
}

// The cursor one row down (dir 1) or up; past the last row it starts again
// at the first and moves one column on.
void cursorrow(int32_t dir) {
  tBrowseState& b = sessionstate().browse;
  int32_t r = nextrow(b.currow, dir);
  bool wrapped = dir > 0 ? r <= b.currow : r >= b.currow;
  b.currow = r;
  if (!wrapped) return;
  int32_t n = workstate().dimcount, clast = dimlimit(workstate().dims[n - 1]), cfirst = std::max(1, b.first[n - 1]);
  if (dir > 0) b.curcol = b.curcol < clast ? b.curcol + 1 : cfirst;
  else b.curcol = b.curcol > cfirst ? b.curcol - 1 : clast;
}

// The cursor one column right (dir 1) or left; past the last column it goes
// on in the next row.
void cursorcol(int32_t dir) {
  tBrowseState& b = sessionstate().browse;
  int32_t n = workstate().dimcount, clast = dimlimit(workstate().dims[n - 1]), cfirst = std::max(1, b.first[n - 1]);
  if (dir > 0 && b.curcol < clast) {
    ++b.curcol;
  } else if (dir < 0 && b.curcol > cfirst) {
    --b.curcol;
  } else {
    b.curcol = dir > 0 ? cfirst : clast;
    b.currow = nextrow(b.currow, dir);
  }
}

// Asks for the cursor cell's new value on the input line.
void editcell() {
  tBrowseState& b = sessionstate().browse;
  if (!b.currow || b.curcol < 1) {
    exprstate().resumestate = kResumeBrowseTable;
    return;
  }
  exprstate().resumestate = kResumeBrowseCell;
}

// The input line for the cursor cell: stored when it reads as a number,
// asked for again when it does not; then on by the edit mode.
bool takecell() {
  tWorkState& w = workstate();
  tSessionState& s = sessionstate();
  tBrowseState& b = s.browse;
  int32_t cls = inputstate().event / 256;
  if (cls == KC_ESC || w.msgno == 30) {
    setmsg(30);
    return false;
  }
  if (w.msgno) return false;
  int32_t len = std::clamp(s.lineend, 0, kLineMax);
  std::string text(s.linebuf, size_t(len));
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  if (cls == KC_ENTER && !text.empty()) {
    char* end = nullptr;
    double x = std::strtod(text.c_str(), &end);
    if (!end || *end != 0 || !std::isfinite(x)) {
      // Not a number: the same cell is asked for again.
      exprstate().resumestate = kResumeBrowseCell;
      return true;
    }
    int32_t n = w.dimcount;
    rowmoveto(b.currow);
    dimmoveto(w.dims[n - 1], b.curcol);
    tOperandValue v;
    v.real = x;
    int32_t at = fmtoptions()[2];
    if (!getoperand(&at, -1, v)) return false;
  }
  int32_t mode = s.fmt.tablemode;
  if (cls == KC_ENDKEY || mode == 1) {
    keepcursor();
    return showscreen();
  }
  if (mode == 2) cursorcol(1);
  else cursorrow(1);
  keepcursor();
  if (!showscreen()) return false;
  editcell();
  return true;
}

// Draws the screen and waits for a key; false after an error.
bool showscreen() {
  tBrowseState& b = sessionstate().browse;
  b.cursorline = -1;
  if (!drawscreen()) return false;
  wrtline();
  if (curconsole && capturelist == 0) {
    int32_t mode = sessionstate().fmt.tablemode;
    drawwindowtitle(activeconsole().curtextwin, mode > 0 ? 7 : 4);
    // The cursor cell in the window's highlight attribute.
    if (mode > 0 && b.cursorline >= 0) winsetattr(b.cursorx, b.cursorline, b.colwidth, activeconsole().curtextwin.hiattr);
  }
  exprstate().resumestate = kResumeBrowseTable;
  return true;
}

}  // namespace

int32_t browsemode(int32_t setting) {
  static const int32_t modes[] = {0, -1, 1, 2, 3};
  return setting >= 0 && setting <= 4 ? modes[setting] : 0;
}

void browsecols(tBrowseState& b) {
  tOutState& o = sessionstate().out;
  if (sessionstate().fmt.tablemode != 0 && workstate().inputmode == 0) {
    // On the console the table fills the current text window.
    if (curconsole) {
      const tTextWin& t = activeconsole().curtextwin;
      o.pagewidth = std::max(1, t.right - t.left + 1);
      o.pagelength = std::max(3, t.bottom - t.top + 1);
    } else if (outhooks.windowwidth) {
      o.pagewidth = outhooks.windowwidth();
    }
  }
  int32_t line = o.pagewidth;
  b.cols = b.colwidth > 0 ? (line - b.labelwidth) / b.colwidth : 0;
  if (b.cols >= 1) return;
  b.cols = 1;
  if (b.colwidth < line) {
    b.labelwidth = line - b.colwidth;
  } else {
    b.labelwidth = 5;
    b.colwidth = line - 5;
  }
}

void browsetable() {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  if (x.resumestate != 0 && !sessionstate().browse.active) {
    // A wait of a table statement with none in progress.
    x.resumestate = 0;
    setmsg(kMsgNotAvailable);
    return;
  }
  if (x.resumestate == kResumeBrowseKey) {
    // Any key ends a scalar shown on the console.
    x.resumestate = 0;
    endtable();
    return;
  }
  if (x.resumestate == kResumeBrowseCell) {
    x.resumestate = 0;
    if (!takecell()) return (void)fail(w.msgno);
    return;
  }
  if (x.resumestate == kResumeBrowseTable) {
    x.resumestate = 0;
    if (w.msgno) return (void)fail(w.msgno);
    int32_t cls = inputstate().event / 256;
    if (!browsekey(cls)) return (void)fail(w.msgno);
    if (sessionstate().fmt.tablemode > 0) keepcursor();
    if (!showscreen()) return (void)fail(w.msgno);
    if (sessionstate().fmt.tablemode > 0 && (cls == KC_ENTER || cls == KC_CHAR)) editcell();
    return;
  }
  int32_t job = codeword(w.pc);
  if (!(job == kJobTable ? tablesetup() : job == kJobShowTable ? showsetup() : browsesetup())) return;
  tFmtState& f = sessionstate().fmt;
  if (f.tablemode != 0 && w.inputmode == 0) {
    tBrowseState& b = sessionstate().browse;
    bool columns = (w.dimcount >= 2 && w.dims[w.dimcount - 1].set != 0) || b.table;
    if (f.tablemode > 0 && !columns) {
      // Cells are edited in tables with columns only.
      return (void)fail(kMsgNotAvailable);
    }
    for (int32_t k = 0; k < w.dimcount; ++k) dimmoveto(w.dims[k], b.first[k]);
    b.row0 = rowfirst();
    b.col0 = b.first[w.dimcount - 1];
    b.currow = b.curcol = 0;
    if (f.tablemode > 0) {
      // The cursor starts on the first cell of the table's own values.
      b.curcol = std::max(1, b.col0);
      // Rows before the first cell (texts) stay on the first screen.
      b.rowsarea = std::max(1, sessionstate().out.pagelength - 4);
      keepcursor();
    }
    if (!showscreen()) return (void)fail(w.msgno);
    return;
  }
  if (!printtable()) return (void)fail(w.msgno);
  endtable();
}

}  // namespace vendrika
