// The panes of the editor and what they show: every operation keeps the
// pane's rows showing consecutive lines from the top line, and draws only
// the rows or columns that change, scrolling the console cells otherwise.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devtools/edt.h"
#include "store/store.h"
#include "textui/textwin.h"

namespace vendrika {

namespace {

int32_t rows(const tEditBuffer& b) { return b.Pane.bottom - b.Pane.top + 1; }
int32_t width(const tEditBuffer& b) { return b.Pane.right - b.Pane.left + 1; }
bool shown(const tEditBuffer& b) { return (b.BufFlags & kBufShown) && curconsole; }
int32_t topline(const tEditBuffer& b) { return edline(b) - (b.Pane.currow - b.Pane.top); }

// Rows first..last of the pane as a window of their own, for scrolling.
tTextWin band(const tEditBuffer& b, int32_t first, int32_t last) {
  tTextWin w = b.Pane;
  w.top = uint8_t(first);
  w.bottom = uint8_t(last);
  return w;
}

// Positive n moves the text up and negative n moves it down. The rows this frees are left for the
// caller to paint.
void scrollrows(tEditBuffer& b, int32_t first, int32_t last, int32_t n) {
  if (!shown(b) || first > last || n == 0) return;
  tTextWin w = band(b, first, last);
  if (n > 0) winscrollup(w, n);
  else winscrolldown(w, -n);
}

// Paints count rows from line `line` on (blank rows after the last line),
// leaving the stream where it was.
void paintfrom(tEditBuffer& b, int32_t line, int32_t firstcol, int32_t left, int32_t w, int32_t row, int32_t count) {
  if (!shown(b) || w <= 0 || count <= 0) return;
  // Painting walks the stream through the lines, so the current line is kept here and restored
  // after the loop; below 1 there is none to go back to.
  int32_t keep = edline(b), n = edcount(b);
  ttybeginpaint();
  for (int32_t i = 0; i < count; ++i, ++line) {
    int32_t r = row + i;
    if (line >= 1 && line <= n && edgo(b, line)) {
      std::string t = edtext(b);
      int32_t attr = edmark(b) ? b.Pane.hiattr : b.Pane.attr;
      // Text left of firstcol is cut off and the rest is padded to w: ten characters with firstcol
      // 4 and w 20 give six cells of text and fourteen blanks. The blanks take the plain attribute
      // even on a marked line, so the highlight ends with the text.
      int32_t vis = std::max<int32_t>(0, int32_t(t.size()) - firstcol);
      if (vis >= w) {
        edput(t.data() + firstcol, w, attr, left, r);
      } else {
        if (vis > 0) edput(t.data() + firstcol, vis, attr, left, r);
        edputch(' ', w - vis, b.Pane.attr, left + vis, r);
      }
    } else {
      edputch(' ', w, b.Pane.attr, left, r);
    }
  }
  ttyendpaint();
  if (keep >= 1) edgo(b, keep);
}

void paintrest(tEditBuffer& b) {
  paintfrom(b, edline(b), b.Column, b.Pane.curcol, b.Pane.right - b.Pane.curcol + 1, b.Pane.currow, 1);
}

// A line shown on row r (or below the pane) was deleted: the pane closes
// the gap. The result is 1 when the rows above r moved down one row.
int32_t closegap(tEditBuffer& b, int32_t r, int32_t top1) {
  const tTextWin& p = b.Pane;
  if (r > p.bottom) return 0;
  int32_t count = edcount(b), incoming = top1 + rows(b) - 1;
  if (incoming <= count) {
    scrollrows(b, r, p.bottom, 1);
    paintfrom(b, incoming, b.FirstCol, p.left, width(b), p.bottom, 1);
    return 0;
  }
  if (top1 > 1) {
    scrollrows(b, p.top, r, -1);
    paintfrom(b, top1 - 1, b.FirstCol, p.left, width(b), p.top, 1);
    return 1;
  }
  scrollrows(b, r, p.bottom, 1);
  paintfrom(b, 0, 0, p.left, width(b), p.bottom, 1);
  return 0;
}

void clamp(tEditBuffer& b, int32_t dx, int32_t dy) {
  tTextWin& p = b.Pane;
  // dx and dy are offsets from the pane's corner. A column past the right edge is moved into
  // FirstCol, so the cursor stays on the same text column: left 1, right 40 and dx 50 give 51, so
  // FirstCol grows by 11 and curcol is 40. A row past the bottom is just cut, which changes the
  // top line.
  int32_t c = p.left + dx;
  if (c > p.right) {
    b.FirstCol += c - p.right;
    c = p.right;
  }
  p.curcol = uint8_t(c);
  p.currow = uint8_t(std::min<int32_t>(p.top + dy, p.bottom));
}

}  // namespace

int32_t edfitrow(tEditBuffer& b, int32_t n, int32_t r) {
  const tTextWin& p = b.Pane;
  int32_t count = edcount(b);
  if (count <= rows(b)) return p.top + n - 1;
  if (n < r - p.top + 1) r = p.top + n - 1;
  if (count - n < p.bottom - r + 1) r = p.bottom - (count - n);
  return r;
}

void edpaintlines(tEditBuffer& b, int32_t firstcol, int32_t left, int32_t w, int32_t row, int32_t count) {
  paintfrom(b, edline(b), firstcol, left, w, row, count);
}

void edrepaintcur(tEditBuffer& b) {
  if (!shown(b) || edcount(b) == 0) return;
  tTextWin& p = b.Pane;
  int32_t cur = edline(b), off = p.currow - p.top;
  int32_t top1 = cur - off;
  if (top1 < 1 || edcount(b) <= off + 1) {
    top1 = 1;
    p.currow = uint8_t(std::min<int32_t>(p.top + cur - 1, p.bottom));
  }
  paintfrom(b, top1, b.FirstCol, p.left, width(b), p.top, rows(b));
}

// Moves the cursor and brings the pane along, first vertically, then horizontally. An argument of
// -1 keeps what is there: the line, the top line for row, the wanted column for col and the
// horizontal scroll for scol. A nonzero edge lets a row outside the pane stop at the nearer edge;
// zero centres it.
void edshowcursor(tEditBuffer& b, int32_t line, int32_t row, int32_t col, int32_t scol, int32_t edge) {
  tTextWin& p = b.Pane;
  int32_t n = rows(b), w = width(b);
  if (edcount(b) == 0) return;
  bool repaint = false;
  int32_t newrow = p.currow, newline = edline(b);
  if (line != -1 || row != -1) {
    int32_t count = edcount(b), old = edline(b), oldtop = old - (p.currow - p.top);
    newline = std::clamp(line == -1 ? old : line, 1, count);
    int32_t delta = newline - old;
    edgo(b, newline);
    if (row == -1) row = p.currow + delta;
    if (row >= p.top && row <= p.bottom) {
      newrow = edfitrow(b, newline, row);
      if (std::abs(delta) > n) repaint = true;
    } else if (std::abs(delta) > n) {
      newrow = edfitrow(b, newline, p.top + n / 2);
      repaint = true;
    } else {
      int32_t t = edge == 0 ? p.top + n / 2 : row < p.top ? p.top : p.bottom;
      newrow = edfitrow(b, newline, t);
    }
    int32_t newtop = newline - (newrow - p.top);
    if (!repaint) {
      int32_t shift = oldtop - newtop;
      if (shift < 0 && -shift < n / 2) {
        scrollrows(b, p.top, p.bottom, -shift);
        paintfrom(b, newtop + n + shift, b.FirstCol, p.left, w, p.bottom + shift + 1, -shift);
      } else if (shift > 0 && shift < n / 2) {
        scrollrows(b, p.top, p.bottom, -shift);
        paintfrom(b, newtop, b.FirstCol, p.left, w, p.top, shift);
      } else if (shift != 0) {
        repaint = true;
      }
    }
    edgo(b, newline);
  }
  int32_t len = int32_t(edtext(b).size());
  int32_t nc = col == -1 ? b.WantCol : col;
  // On a line that is too short the cursor stops at its end and WantCol keeps its old value, so a
  // later call with col -1 can return to it: with WantCol 30, a 12-character line puts the cursor
  // at 12, and the next long line puts it at 30 again.
  if (nc > 0) {
    if (len < nc) nc = len;
    else b.WantCol = nc;
  } else {
    nc = 0;
    b.WantCol = 0;
  }
  // curcol minus Column is the screen column where text column 0 would fall, so adding nc finds
  // the new place under the present scroll.
  int32_t sc = scol == -1 ? p.curcol - b.Column + nc : scol;
  int32_t hs = 0;
  if (sc < p.left) {
    hs = sc - p.left;
    sc = p.left;
    if (hs + w <= 0) repaint = true;
  } else if (sc > p.right) {
    hs = sc - p.right;
    sc = p.right;
    if (hs >= w) repaint = true;
  }
  // The vertical step drew its rows with the old FirstCol, so the sideways scroll can shift the
  // whole pane at once. FirstCol must stay unchanged until these paints are done, since the freed
  // columns are counted from it.
  int32_t top1 = newline - (newrow - p.top);
  if (!repaint && hs > 0) {
    if (shown(b)) winscrollleft(p, hs);
    paintfrom(b, top1, b.FirstCol + w, p.right - hs + 1, hs, p.top, n);
  } else if (!repaint && hs < 0) {
    if (shown(b)) winscrollright(p, -hs);
    paintfrom(b, top1, b.FirstCol + hs, p.left, -hs, p.top, n);
  }
  if (repaint) paintfrom(b, top1, std::max(0, b.FirstCol + hs), p.left, w, p.top, n);
  b.Column = nc;
  b.FirstCol = std::max(0, b.FirstCol + hs);
  p.curcol = uint8_t(sc);
  p.currow = uint8_t(newrow);
}

void eddelline(tEditBuffer& b) {
  tTextWin& p = b.Pane;
  int32_t count = edcount(b);
  if (count == 0) return;
  // The row and top line must be read before the deletion, which changes the stream they are
  // derived from.
  int32_t cur = edline(b), r = p.currow, top1 = topline(b);
  bool last = cur == count;
  strmdelete(b.Lines);
  int32_t down = closegap(b, r, top1);
  // The cursor goes to the line after the deleted one, or to the one before it if that was the
  // last. When the rows above came down, the following line is still on r + 1 and the preceding
  // one has arrived on r.
  if (down) p.currow = uint8_t(last ? r : r + 1);
  else if (last && r > p.top) p.currow = uint8_t(r - 1);
  if (edcount(b) > 0) edshowcursor(b, -1, -1, 0, -1, 1);
  else {
    b.Column = b.FirstCol = b.WantCol = 0;
    p.curcol = p.left;
    p.currow = p.top;
  }
}

int32_t edinsertline(tEditBuffer& b, int32_t where, const char* text, int32_t len, uint8_t mark) {
  tTextWin& p = b.Pane;
  if (len > edmaxline()) return 1;
  int32_t count = edcount(b), cur = edline(b);
  // Insertion happens behind the current line, so inserting before it means stepping back one line
  // first, or to the start of the stream. If the insertion fails, the old line is made current
  // again.
  if (count == 0 || (where == 1 && cur <= 1)) strmbeforefirst(b.Lines);
  else if (where == 1) edgo(b, cur - 1);
  if (strminsert(b.Lines, text, len, &mark) != 0) {
    if (cur >= 1) edgo(b, cur);
    return 1;
  }
  // After the bottom row the pane scrolls up and the new line takes that row. Elsewhere the rows
  // from the new line's row on move down and the last one drops out.
  if (count == 0) {
    p.currow = p.top;
  } else if (where == 0 && p.currow == p.bottom) {
    scrollrows(b, p.top, p.bottom, 1);
  } else {
    if (where == 0) p.currow = uint8_t(p.currow + 1);
    scrollrows(b, p.currow, p.bottom, -1);
  }
  bool scrolled = b.FirstCol > 0;
  b.Column = b.WantCol = b.FirstCol = 0;
  p.curcol = p.left;
  if (scrolled) edrepaintcur(b);
  else paintfrom(b, edline(b), 0, p.left, width(b), p.currow, 1);
  return 0;
}

// The result is 0 when characters went or there was nothing to join, 1 when the next line was
// joined on, and 2 when the joined line would be too long or the edit failed.
int32_t eddelchars(tEditBuffer& b, int32_t n) {
  tTextWin& p = b.Pane;
  std::string t = edtext(b);
  int32_t len = int32_t(t.size());
  if (b.Column < len) {
    n = std::min(n, len - b.Column);
    strmedit(b.Lines, -n, b.Column);
    if (shown(b)) {
      tTextWin row = band(b, p.currow, p.currow);
      row.left = p.curcol;
      winscrollleft(row, n);
    }
    paintrest(b);
    return 0;
  }
  int32_t cur = edline(b), count = edcount(b);
  if (cur >= count) return 0;
  edgo(b, cur + 1);
  std::string next = edtext(b);
  edgo(b, cur);
  // With the cursor beyond the text, blanks fill the gap so that the joined text starts under it:
  // column 10 on a 6-character line takes four.
  int32_t pad = b.Column - len;
  if (len + pad + int32_t(next.size()) > edmaxline()) return 2;
  char* at = strmedit(b.Lines, pad + int32_t(next.size()), len);
  if (!at && pad + next.size() > 0) return 2;
  if (at) {
    std::memset(at, ' ', size_t(pad));
    std::memcpy(at + pad, next.data(), next.size());
  }
  int32_t top1 = topline(b);
  edgo(b, cur + 1);
  strmdelete(b.Lines);
  edgo(b, cur);
  // The joined line stood one row below the cursor, possibly below the pane. If the rows above
  // moved down to fill the gap, the current line moved with them, and currow must follow before
  // its rest is painted.
  if (closegap(b, p.currow + 1, top1)) p.currow = uint8_t(p.currow + 1);
  paintrest(b);
  return 1;
}

int32_t edtypechar(tEditBuffer& b, uint8_t ch) {
  tTextWin& p = b.Pane;
  if (edcount(b) == 0) {
    strmbeforefirst(b.Lines);
    uint8_t mark = 0;
    if (strminsert(b.Lines, "", 0, &mark) != 0) return 1;
    p.currow = p.top;
  }
  int32_t len = int32_t(edtext(b).size());
  // Overwriting changes one byte in place and so one cell; at or past the end of the line, typing
  // inserts in this mode too.
  if ((b.BufFlags & kBufOverwrite) && b.Column < len) {
    uint32_t n = 0;
    uint8_t* fixed = nullptr;
    uint8_t* bytes = listget(b.LineList, &n, &fixed, 1);
    if (!bytes) return 1;
    bytes[b.Column] = ch;
    paintfrom(b, edline(b), b.Column, p.curcol, 1, p.currow, 1);
  } else {
    if (len + 1 > edmaxline()) return 1;
    char* at = strmedit(b.Lines, 1, std::min(b.Column, len));
    if (!at) return 1;
    *at = char(ch);
    if (p.right - p.curcol + 1 > 1) paintrest(b);
    else paintfrom(b, edline(b), b.Column, p.curcol, 1, p.currow, 1);
  }
  edshowcursor(b, -1, -1, b.Column + 1, -1, 1);
  return 0;
}

// ---------------------------------------------------------------- layouts

void edtclampcur(int32_t dx, int32_t dy) { clamp(*edt().cur, dx, dy); }

// Layouts: 0 is pane 1 alone; 1 is 1 over 3; 2 is 1 and 2 over a wide 3; 3 is a wide 1 over 3 and
// 4; 4 is all four; 5 is 1 beside 2; 6 is a tall 1 beside 2 over 4; 7 is 1 over 3 beside a tall 2.
void edtlayout(int32_t n) {
  tEditorState& e = edt();
  for (auto& b : e.buf) b.BufFlags &= ~uint32_t(kBufShown);
  e.layout = n;
  const tTextWin& c = edconsole();
  int32_t L = c.left, T = c.top, R = c.right, B = c.bottom;
  int32_t top = T + 3;
  int32_t Y = top + (B - top + 1) / 2, X = L + (R - L + 1) / 2;
  for (int32_t r = top; r <= B; ++r) edputch(' ', R - L + 1, c.attr, L, r);
  bool dbl = e.linech == 205;
  uint8_t vert = dbl ? 186 : 179, ljoin = dbl ? 204 : 195, rjoin = dbl ? 185 : 180;
  uint8_t tjoin = dbl ? 203 : 194, bjoin = dbl ? 202 : 193, cross = dbl ? 206 : 197;
  // Lines join the frame in its colours; an unframed console has none to
  // join, and its frame colours would paint the lines as solid bars.
  int32_t fa = c.frame > 0 ? c.frameattr : c.attr;
  bool framed = c.frame > 0, full = (c.frame >= 1 && c.frame <= 3) || c.frame > 12;
  // Plain line pieces go where an earlier layout may have left a junction; the junctions this
  // layout needs are drawn over them below.
  edputch(e.linech, 1, fa, X, T + 2);
  if (framed) edputch(e.linech, 1, fa, X, B + 1);
  if (full) {
    edputch(vert, 1, fa, L - 1, Y);
    edputch(vert, 1, fa, R + 1, Y);
  }
  if (n != 0 && n != 5) {
    int32_t from = n == 6 ? X : L, to = n == 7 ? X : R;
    edputch(e.linech, to - from + 1, fa, from, Y);
    if (full && from == L) edputch(ljoin, 1, fa, L - 1, Y);
    if (full && to == R) edputch(rjoin, 1, fa, R + 1, Y);
  }
  if (n >= 2) {
    int32_t from = n == 3 ? Y + 1 : top, to = n == 2 ? Y - 1 : B;
    for (int32_t r = from; r <= to; ++r) {
      uint8_t ch = vert;
      if (r == Y && n != 5) ch = n == 4 ? cross : n == 6 ? ljoin : rjoin;
      edputch(ch, 1, fa, X, r);
    }
    edputch(tjoin, 1, fa, X, from - 1);
    if (framed || n == 2) edputch(bjoin, 1, fa, X, to + 1);
  }
  auto place = [&](int32_t pane, int32_t left, int32_t t, int32_t right, int32_t bottom) {
    tEditBuffer& b = e.buf[e.panebuf[pane - 1]];
    // The cursor's offsets are taken before the rectangle changes, so it keeps its place relative
    // to the pane's corner as far as the new size allows.
    int32_t dx = b.Pane.curcol - b.Pane.left, dy = b.Pane.currow - b.Pane.top;
    b.Pane.left = uint8_t(left);
    b.Pane.top = uint8_t(t);
    b.Pane.right = uint8_t(right);
    b.Pane.bottom = uint8_t(bottom);
    clamp(b, dx, dy);
    b.BufFlags |= kBufShown;
    if (edcount(b) > 0) edrepaintcur(b);
  };
  const tTextWin& p1 = e.buf[e.panebuf[0]].Pane;
  place(1, p1.left, p1.top, n <= 1 || n == 3 ? R : X - 1, n == 0 || n == 5 || n == 6 ? B : Y - 1);
  if (n == 2 || n >= 4) {
    const tTextWin& p = e.buf[e.panebuf[1]].Pane;
    place(2, X + 1, p.top, p.right, n == 5 || n == 7 ? B : Y - 1);
  }
  if ((n >= 1 && n <= 4) || n == 7) {
    const tTextWin& p = e.buf[e.panebuf[2]].Pane;
    place(3, p.left, Y + 1, n <= 2 ? R : X - 1, p.bottom);
  }
  if (n == 3 || n == 4 || n == 6) {
    const tTextWin& p = e.buf[e.panebuf[3]].Pane;
    place(4, X + 1, Y + 1, p.right, p.bottom);
  }
  edtshowname();
}

void edtpane(int32_t p) {
  tEditorState& e = edt();
  int32_t n = e.layout;
  // Each step picks a layout that contains the wanted pane and keeps the panes already shown, for
  // instance 1 to 2 for pane 2. A layout that already has it stays.
  if (p == 2) n = n == 0 ? 5 : n == 1 ? 2 : n == 3 ? 4 : n;
  if (p == 3) n = n == 0 ? 1 : n == 5 || n == 6 ? 4 : n;
  if (p == 4) n = n == 3 || n == 4 || n == 6 ? n : 4;
  e.curno = e.panebuf[p - 1];
  e.cur = &e.buf[e.curno];
  edtlayout(n);
}

}  // namespace vendrika
