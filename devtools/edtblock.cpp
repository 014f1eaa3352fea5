// Marks and blocks of whole lines, the delete stack (buffer 0), going to a
// line, and find and translate. Lines pass between buffers as whole
// strings, so no length of line is cut on the way.
#include <algorithm>
#include <cstring>
#include <string>

#include "devtools/edt.h"
#include "interp/session.h"
#include "platform/window.h"

namespace vendrika {

namespace {

// Line work runs on two pieces of shared state: the marked range (buffer number, first and last
// line, 0 for none) and a search record holding the pattern, the replacement and the place where a
// wrapped scan must stop. Block copy and move share one loop that carries lines one at a time and
// leaves the target buffer on the last line inserted, from which the caller computes the new
// range. A search first sets up or changes that record, then scans, then hands the hit to the
// cursor display. Streams have a single position, so code that seeks through a buffer has to put
// the old line back before anything is drawn.
bool shownpane(const tEditBuffer& b) { return (b.BufFlags & kBufShown) != 0; }

// Leaves the buffer on the last line it reached, so the caller must restore the position.
void setmarks(tEditBuffer& b, int32_t first, int32_t last, uint8_t m) {
  for (int32_t i = first; i <= last; ++i)
    if (edgo(b, i)) edsetmark(b, m);
}

// A line of blanks gives its length, so the cursor lands behind the last blank; an empty line
// gives 0.
int32_t firstnonblank(const std::string& t) {
  size_t k = t.find_first_not_of(' ');
  return k == std::string::npos ? int32_t(t.size()) : int32_t(k);
}

}  // namespace

void edtmark() {
  tEditorState& e = edt();
  tEditBuffer& b = *e.cur;
  int32_t line = edline(b);
  if (e.mark1 == 0) {
    e.markbuf = e.curno;
    e.mark1 = line;
    edtmsg(15);
    return;
  }
  tEditBuffer& m = e.buf[e.markbuf];
  // Read before the marks are painted, because that moves this buffer's position, and it need not
  // be the current buffer.
  int32_t mline = edline(m);
  if (e.mark2 == 0) {
    if (e.markbuf != e.curno) {
      edtmsg(28);
      return;
    }
    e.mark2 = line;
    if (e.mark2 < e.mark1) std::swap(e.mark1, e.mark2);
    setmarks(m, e.mark1, e.mark2, 1);
    edtmsg(16);
  } else {
    setmarks(m, e.mark1, e.mark2, 0);
    edtmsg(17);
    e.mark1 = e.mark2 = 0;
  }
  // Each buffer returns to its own current line.
  edgo(m, mline);
  edrepaintcur(m);
  edgo(b, line);
}

void edtmarkshift(int32_t line, int32_t n) {
  tEditorState& e = edt();
  if (e.markbuf != e.curno || e.mark1 == 0) return;
  if (line <= e.mark1) e.mark1 += n;
  if (line <= e.mark2) e.mark2 += n;
  // Marks 1 to 3 shifted by -1 give 0 to 2 and are cut to 1 to 2; when the end falls below 1 as
  // well, or was never set, the range is dropped.
  if (e.mark1 < 1) {
    if (e.mark2 < 1) e.markbuf = e.mark1 = e.mark2 = 0;
    else e.mark1 = 1;
  }
}

// Puts the lines behind line target of dst, 0 meaning before the first, and returns how many
// arrived, which is fewer than asked when a line does not fit.
int32_t edtblockins(int32_t src, int32_t dst, int32_t first, int32_t last, int32_t target, int32_t move) {
  tEditorState& e = edt();
  tEditBuffer& s = e.buf[src];
  tEditBuffer& d = e.buf[dst];
  bool same = src == dst;
  int32_t from = first, done = 0;
  for (int32_t k = first; k <= last; ++k) {
    if (!edgo(s, from)) break;
    std::string t = edtext(s);
    uint8_t old = edmark(s), mark = move ? 1 : 0;
    if (move) {
      strmdelete(s.Lines);
      // Taking a line out above the target pulls the target up by one. Moving 2 and 3 behind 5:
      // target drops to 4, the line goes in as 5, and the next source line is again at 2.
      if (same && from < target) --target;
    }
    if (target == 0 || edcount(d) == 0) strmbeforefirst(d.Lines);
    else edgo(d, target);
    if (int32_t(t.size()) > edmaxline() || strminsert(d.Lines, t.data(), int32_t(t.size()), &mark) != 0) {
      // The line has already left the source, so it is put back with its old mark byte, and the
      // step that lowered the target is undone.
      if (move) {
        // The source line goes back where it was.
        if (same && from <= target) ++target;
        if (from <= 1 || edcount(s) == 0) strmbeforefirst(s.Lines);
        else edgo(s, from - 1);
        strminsert(s.Lines, t.data(), int32_t(t.size()), &old);
      }
      edtmsg(6);
      break;
    }
    ++target;
    ++done;
    bool above = same && target <= from;
    from += (move ? 0 : 1) + (above ? 1 : 0);
  }
  edgo(d, target);
  return done;
}

void edtblockcmd(int32_t move) {
  tEditorState& e = edt();
  tEditBuffer& b = *e.cur;
  if (!e.mark1 || !e.mark2) {
    edtmsg(18);
    return;
  }
  int32_t line = edline(b);
  if (e.markbuf == e.curno) {
    bool bad = move ? e.mark1 - 1 <= line && line <= e.mark2 : e.mark1 <= line && line < e.mark2;
    if (bad) {
      edtmsg(19);
      return;
    }
  }
  int32_t src = e.markbuf, n = e.mark2 - e.mark1 + 1;
  tEditBuffer& s = e.buf[src];
  int32_t skeep = edline(s);
  int32_t done = edtblockins(src, e.curno, e.mark1, e.mark2, line, move);
  // Relies on the buffer standing on the last inserted line: last 7 with 2 done gives a first line
  // of 6.
  int32_t last = edline(b), firstins = last - done + 1;
  if (src != e.curno) edgo(s, std::min(skeep, edcount(s)));
  edgo(b, done > 0 ? firstins : line);
  if (move) {
    if (src != e.curno) {
      int32_t keep = edline(s);
      edrepaintcur(s);
      edgo(s, keep);
    }
    e.markbuf = e.curno;
    e.mark1 = done > 0 ? firstins : 0;
    e.mark2 = done > 0 ? firstins + n - 1 : 0;
    if (done == 0) e.markbuf = 0;
  } else if (done > 0) {
    // A copy placed above its own source pushes the marked lines down: marks 5 and 6 with two
    // lines inserted at 3 become 7 and 8.
    edtmarkshift(firstins, done);
  }
  b.Column = b.FirstCol = b.WantCol = 0;
  b.Pane.curcol = b.Pane.left;
  edrepaintcur(b);
}

void edtblockdel() {
  tEditorState& e = edt();
  if (!e.mark1 || !e.mark2) {
    edtmsg(18);
    return;
  }
  tEditBuffer& m = e.buf[e.markbuf];
  tTextWin& p = m.Pane;
  int32_t line = edline(m), top1 = line - (p.currow - p.top), bot1 = top1 + (p.bottom - p.top);
  bool inside = e.curno == e.markbuf && e.mark1 <= line && line <= e.mark2;
  bool visible = shownpane(m) && e.mark1 <= bot1 && e.mark2 >= top1;
  for (int32_t i = e.mark1; i <= e.mark2; ++i) {
    // Each deletion brings the next marked line up to this same number, so the seek does not
    // advance.
    if (!edgo(m, e.mark1)) break;
    strmdelete(m.Lines);
  }
  int32_t count = edcount(m);
  if (inside && visible) {
    m.Column = m.FirstCol = m.WantCol = 0;
    p.curcol = p.left;
    p.currow = uint8_t(e.mark1 >= top1 ? p.top + (e.mark1 - top1) : p.top);
    edgo(m, std::min(e.mark1, count));
  } else {
    int32_t want = line <= count ? line : std::min(e.mark1, count);
    if (line > e.mark2) want = line - (e.mark2 - e.mark1 + 1);
    edgo(m, want);
    if (line > e.mark2 && want >= 1) {
      // The line keeps its row when it can.
      int32_t row = p.currow;
      if (row - p.top + 1 > want) row = p.top + want - 1;
      p.currow = uint8_t(row);
    }
  }
  if (count > 0 && p.currow > p.top + count - 1) p.currow = uint8_t(p.top + count - 1);
  if (visible) {
    if (count == 0) {
      tEditBuffer& b = m;
      b.Pane.currow = b.Pane.top;
      edpaintlines(b, 0, p.left, p.right - p.left + 1, p.top, p.bottom - p.top + 1);
    } else {
      edrepaintcur(m);
    }
  }
  e.markbuf = e.mark1 = e.mark2 = 0;
}

// The last line of buffer 0 is the newest deletion. It is removed there only after the insertion
// succeeded, so a full store loses nothing.
void edtundelete() {
  tEditorState& e = edt();
  tEditBuffer& z = e.buf[0];
  int32_t n = edcount(z);
  if (n == 0) {
    pbeep();
    return;
  }
  edgo(z, n);
  std::string t = edtext(z);
  uint8_t mark = edmark(z);
  if (edinsertline(*e.cur, 1, t.data(), int32_t(t.size()), mark)) {
    edtmsg(6);
    return;
  }
  edgo(z, n);
  strmdelete(z.Lines);
  edtmarkshift(edline(*e.cur), 1);
}

// Returns 1 for any character that is not a digit, a sign included, and then leaves value alone.
// The sum is 64 bits wide and held at INT32_MAX, so long input ends up out of range instead of
// wrapping.
int32_t edtnumval(const char* text, int32_t n, int32_t* value) {
  int64_t v = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return 1;
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
  }
  *value = int32_t(v);
  return 0;
}

void edtgoline() {
  tEditorState& e = edt();
  tEditBuffer& b = *e.cur;
  std::string a = edanswer();
  int32_t v = 0;
  if (a.empty()) return;
  if (edtnumval(a.data(), int32_t(a.size()), &v)) {
    edtmsg(29);
    return;
  }
  if (v > edcount(b)) {
    edtmsg(22);
    return;
  }
  if (v == 0) {
    if (e.markbuf != e.curno || e.mark1 == 0) {
      edtmsg(21);
      return;
    }
    v = e.mark1;
  }
  if (v == edline(b)) return;
  int32_t keep = edline(b);
  edgo(b, v);
  int32_t col = firstnonblank(edtext(b));
  edgo(b, keep);
  edshowcursor(b, v, -1, col, -1, 0);
}

// ---------------------------------------------------------------- find

int32_t edtfind() {
  tEditorState& e = edt();
  tEditBuffer& b = *e.cur;
  int32_t plen = e.pattern[0];
  if (plen == 0) return 0;
  edtmsg(12);
  const char* pat = reinterpret_cast<const char*>(e.pattern + 1);
  int32_t startline = edline(b), startcol = b.Column, line = startline, col = b.Column, count = edcount(b);
  for (int32_t guard = 0; guard <= count + 1; ++guard) {
    edgo(b, line);
    std::string t = edtext(b);
    int32_t limit = int32_t(t.size());
    // On the stop line a match must end before the stop column, so text scanned already is not
    // matched again.
    if (line == e.stopline) limit = std::min(limit, e.stopcol);
    for (int32_t c = std::max(col, 0); c + plen <= limit; ++c) {
      if (std::memcmp(t.data() + c, pat, size_t(plen)) == 0) {
        b.Column = c;
        return 1;
      }
    }
    if (line == e.stopline) break;
    if (e.stopline == 0) {
      e.stopline = startline;
      e.stopcol = startcol;
      // Earlier replacements on this line may have moved the cursor on; the stop goes back to
      // where the translation began.
      if (e.origline == startline) e.stopcol = std::min(e.stopcol, e.origcol);
    }
    line = line < count ? line + 1 : 1;
    col = 0;
  }
  edgo(b, startline);
  b.Column = startcol;
  return 0;
}

// Mode 0 finds the pattern again, 1 takes a new pattern, 2 takes the replacement text, 3 replaces
// the match under the cursor and goes on, and others skip it. Modes 3 and above keep the stop of
// the running scan, so a translation ends after one round.
int32_t edtsearch(int32_t mode) {
  tEditorState& e = edt();
  tEditBuffer& b = *e.cur;
  if (edcount(b) == 0) return 0;
  int32_t line = edline(b), col = b.Column;
  std::string a = edanswer();
  int32_t n = int32_t(std::min<size_t>(a.size(), 255));
  switch (mode) {
    case 0:
      if (e.pattern[0] == 0) {
        edtmsg(11);
        return 0;
      }
      b.Column = col + 1;
      e.stopline = 0;
      e.origline = 0;
      break;
    case 1: case 2: {
      if (n == 0) return 0;
      uint8_t* to = mode == 1 ? e.pattern : e.repl;
      to[0] = uint8_t(n);
      std::memcpy(to + 1, a.data(), size_t(n));
      e.stopline = 0;
      e.origline = mode == 2 ? line : 0;
      e.origcol = col;
      break;
    }
    case 3: {
      // The line is brought to its final length before the bytes are copied in: a 3 byte pattern
      // with a 5 byte replacement first opens 2 bytes, then overwrites 5.
      int32_t pl = e.pattern[0], rl = e.repl[0], d = rl - pl;
      if (d > 0 && int32_t(edtext(b).size()) + d > edmaxline()) {
        edtmsg(6);
        return 0;
      }
      if (d < 0) eddelchars(b, -d);
      if (d > 0 && !strmedit(b.Lines, d, b.Column)) {
        edtmsg(6);
        return 0;
      }
      uint32_t len = 0;
      uint8_t* fixed = nullptr;
      uint8_t* bytes = listget(b.LineList, &len, &fixed, 1);
      if (bytes && rl > 0) std::memcpy(bytes + b.Column, e.repl + 1, size_t(rl));
      // What the replacement added moves a stop that lies after it.
      if (line == e.stopline && b.Column < e.stopcol) e.stopcol += d;
      if (line == e.origline && b.Column < e.origcol) e.origcol += d;
      tTextWin& p = b.Pane;
      int32_t w = d >= 0 ? p.right - p.curcol + 1 : std::min<int32_t>(rl, p.right - p.curcol + 1);
      edpaintlines(b, b.Column, p.curcol, w, p.currow, 1);
      // The scan resumes behind the replacement, so turning "a" into "aa" does not match its own
      // output.
      b.Column += rl;
      break;
    }
    default:
      b.Column = col + 1;
      break;
  }
  if (!edtfind()) {
    edgo(b, line);
    b.Column = col;
    edtmsg(13);
    return 0;
  }
  int32_t fl = edline(b), fc = b.Column;
  // The old position is put back because the display call gets the new line and column as
  // arguments.
  edgo(b, line);
  b.Column = col;
  edtmsg(14);
  edshowcursor(b, fl, -1, fc, -1, 0);
  return 1;
}

}  // namespace vendrika
