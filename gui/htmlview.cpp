// Layout and drawing of the HTML view.
//
// Invariants: segments are numbered 1..SegCount in layout order, record n of
// Segments and item n of Lines belong together; each segment lies on one
// line and holds 1 to kHtmlSegMax characters; FirstSeg is 1 or a segment
// number. Work is linear in the document: fitting measures each word once
// per attempt and stops at the first word past the width, so a huge word is
// never measured whole.
#include "gui/htmlview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/canvas.h"
#include "runtime/arena.h"
#include "store/store.h"

namespace vendrika {

namespace {

tItemList* linesof(const tHtmlView* v) { return v && v->Lines ? rtptr<tItemList>(v->Lines) : nullptr; }
tRecTable* segsof(const tHtmlView* v) { return v && v->Segments ? rtptr<tRecTable>(v->Segments) : nullptr; }

constexpr int32_t kPiece = 64;

void selectstyle(const tHtmlStyle& s, tHtmlLine* line) {
  HtmlFontFor(s.size, s.face, s.colour, s.attrs, line->base);
  line->lineheight = GUIlineheight();
  line->ascent = GUIascent();
  HtmlLayout().LineHeight = line->lineheight;
}

// The top style of the view's stack (the base style when it is empty).
tHtmlStyle topof(const tHtmlView* v) {
  tHtmlStyle s;
  if (v->Styles) HtmlStyleCur(rtptr<tHtmlStyleStack>(v->Styles), &s);
  return s;
}

}  // namespace

int32_t HtmlFit(const char* chars, int32_t count, int32_t width) {
  if (!chars || count < 1 || width < 1) return 0;
  int32_t used = 0, fit = 0;
  while (fit < count) {
    // The next word and its blank, read and measured a piece at a time, so
    // a word far wider than the view costs no more than the view's width.
    int32_t j = fit;
    bool ended = false;
    while (j < count && !ended) {
      int32_t e = j;
      const int32_t lim = std::min(count, j + kPiece);
      while (e < lim && chars[e] != ' ') ++e;
      if (e < lim) ++e, ended = true;
      used += GUItextwidth(chars + j, e - j);
      j = e;
      if (used > width) return fit;
    }
    fit = j;
  }
  return fit;
}

int32_t HtmlFitChars(const char* chars, int32_t count, int32_t width) {
  if (!chars || count < 1) return 0;
  int32_t used = 0, n = 0;
  while (n < count) {
    int32_t w = GUIcharw((unsigned char)chars[n]);
    if (n > 0 && used + w > width) break;
    used += w;
    ++n;
  }
  return n;
}

void HtmlViewNewLine(tHtmlLine* line) {
  tHtmlLayout& lay = HtmlLayout();
  if (lay.PendingBreak >= 0) {
    line->bottom += lay.PendingBreak;
    line->lineheight = GUIlineheight();
    line->ascent = GUIascent();
    lay.PendingBreak = -1;
  }
  line->x = 0;
  line->bottom += line->lineheight;
  line->top = line->bottom - line->ascent;
  line->line += 1;
}

int HtmlSegAdd(tHtmlView* view, const char* chars, int32_t count, int32_t segno, tHtmlLine* line) {
  tItemList* l = linesof(view);
  tRecTable* t = segsof(view);
  if (!l || !t || count < 1) return -1;
  if (listinsert(l, chars, uint32_t(count), nullptr) != 0) return -1;
  auto* r = static_cast<uint8_t*>(rectabput(t, uint32_t(segno)));
  if (!r) return -1;
  tHtmlSeg s{};
  s.x = line->x, s.top = line->top, s.bottom = line->bottom, s.ascent = line->ascent;
  s.lineheight = line->lineheight, s.count = count, s.width = GUItextwidth(chars, count), s.line = line->line;
  s.size = line->style.size, s.face = line->style.face, s.colour = line->style.colour, s.attrs = line->style.attrs;
  const int32_t* w = &s.spare;
  for (int i = 0; i < 13; ++i) putu32(r + 4 * i, uint32_t(w[i]));
  line->x += s.width;
  return 0;
}

bool HtmlSegGet(const tHtmlView* view, int32_t n, tHtmlSeg* out) {
  tRecTable* t = segsof(view);
  if (!t || n < 1 || n > view->SegCount) return false;
  auto* r = static_cast<const uint8_t*>(rectabget(t, uint32_t(n)));
  if (!r) return false;
  int32_t* w = &out->spare;
  for (int i = 0; i < 13; ++i) w[i] = geti32(r + 4 * i);
  return true;
}

int32_t HtmlSegText(const tHtmlView* view, int32_t n, char* out, int32_t room) {
  tItemList* l = linesof(view);
  if (!l || room < 1 || n < 1 || listgoto(l, uint32_t(n)) != 0) return 0;
  uint32_t len = 0;
  const uint8_t* b = listget(l, &len, nullptr, 0);
  int32_t k = b ? std::min(int32_t(len), room) : 0;
  if (k > 0) std::memcpy(out, b, size_t(k));
  return k;
}

namespace {

// The layout's working state: the view, its line, the next segment number,
// and whether the store refused a segment.
struct Layout {
  tHtmlView* view;
  tHtmlLine line;
  int32_t next = 1;
  bool failed = false;

  void add(const char* s, int32_t n) {
    if (failed || n < 1) return;
    if (HtmlSegAdd(view, s, n, next, &line) != 0) {
      failed = true;
      return;
    }
    ++next;
  }

  // Adds a text run, breaking it into lines; a word wider than the whole
  // view is broken at a character so nothing of the run is lost.
  void text(const char* s, int32_t n) {
    const int32_t w = view->Width;
    int32_t k = std::min(HtmlFit(s, n, w - line.x), kHtmlSegMax);
    if (k == n) {
      add(s, n);
      return;
    }
    // At the start of a line a word that does not fit is broken where it
    // stands; elsewhere it goes to the next line first.
    bool ended = k > 0 || line.x > 0;
    if (k > 0) {
      add(s, k);
      s += k, n -= k;
    }
    while (n > 0 && !failed) {
      if (ended) HtmlViewNewLine(&line);
      ended = true;
      k = HtmlFit(s, n, w);
      if (k == 0) k = HtmlFitChars(s, n, w);
      k = std::min(k, kHtmlSegMax);
      add(s, k);
      s += k, n -= k;
    }
  }
};

}  // namespace

int HtmlViewLayout(tHtmlView* view) {
  if (!view || !linesof(view) || !segsof(view) || !view->Text) return 1;
  tHtmlLayout& lay = HtmlLayout();
  listbeforefirst(linesof(view));
  lay.PendingBreak = 0;
  lay.InTitle = false;
  lay.StyleChanged = false;
  Layout L{view, tHtmlLine{}};
  L.line.style = tHtmlStyle{3, lay.PlainMode ? kHtmlFixed : kHtmlProportional, 0, 0};
  if (tHtmlStyleStack* st = rtptr<tHtmlStyleStack>(view->Styles)) {
    st->top = -1;
    HtmlStylePush(st, L.line.style.size, L.line.style.face, L.line.style.colour, L.line.style.attrs);
  }
  selectstyle(L.line.style, &L.line);
  L.line.bottom = L.line.lineheight;
  L.line.top = L.line.bottom - L.line.ascent;
  view->FirstSeg = 1;
  tHtmlScan scan;
  HtmlTextStart(&scan, rtptr<char>(view->Text));
  while (scan.cur.type != HR_END && !L.failed) {
    const tHtmlRun& r = scan.cur;
    if (r.type == HR_TAG) {
      HtmlTag(r.start, r.length, view);
      if (lay.PendingBreak >= 0) HtmlViewNewLine(&L.line);
      if (lay.StyleChanged) {
        const tHtmlStyle was = L.line.style;
        L.line.style = topof(view);
        // Fonts are made afresh on every selection; a colour alone needs none.
        if (was.size != L.line.style.size || was.face != L.line.style.face || was.attrs != L.line.style.attrs)
          selectstyle(L.line.style, &L.line);
        L.line.top = L.line.bottom - L.line.ascent;
        lay.StyleChanged = false;
      }
    } else if (r.type == HR_ENTITY && !lay.InTitle) {
      int32_t c = HtmlEntity(r.start, r.length);
      if (c >= 1) {
        // Above 255 there is no single-byte character to draw.
        char ch = c > 255 ? kHtmlReplacement : char(c);
        if (HtmlFit(&ch, 1, view->Width - L.line.x) == 0 && L.line.x > 0) HtmlViewNewLine(&L.line);
        L.add(&ch, 1);
      } else {
        // Not a known entity: its characters are text, broken like text.
        L.text(r.start, r.length);
      }
    } else if (r.type == HR_TEXT && !lay.InTitle) {
      L.text(r.start, r.length);
      if (lay.PlainMode && scan.next.type == HR_TEXT) HtmlViewNewLine(&L.line);
    }
    HtmlTextNext(&scan);
  }
  view->SegCount = L.next - 1;
  view->DocHeight = L.line.bottom;
  if (L.failed) {
    std::fprintf(stderr, "vendrika: the HTML view kept %d segments; the rest of the document is not shown\n",
                 int(view->SegCount));
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- drawing

namespace {

// First segment of the line that segment n lies on.
int32_t linestart(const tHtmlView* v, int32_t n, const tHtmlSeg& s) {
  tHtmlSeg p;
  while (n > 1 && HtmlSegGet(v, n - 1, &p) && p.line == s.line) --n;
  return n;
}

// First segment of the line after segment n's, or SegCount + 1.
int32_t nextline(const tHtmlView* v, int32_t n, const tHtmlSeg& s) {
  tHtmlSeg p;
  while (n < v->SegCount && HtmlSegGet(v, n + 1, &p) && p.line == s.line) ++n;
  return n + 1;
}

// The lowest pixel row a segment's glyphs may reach.
int32_t inkbottom(const tHtmlSeg& s) { return s.top + std::max(s.lineheight, s.bottom - s.top); }

}  // namespace

void HtmlViewDrawBand(int32_t doctop, int32_t screentop, int32_t height, tHtmlView* view) {
  if (!view || view->SegCount < 1 || height < 1) return;
  tHtmlSeg s;
  int32_t n = std::clamp(view->FirstSeg, 1, view->SegCount);
  if (!HtmlSegGet(view, n, &s)) return;
  n = linestart(view, n, s);
  HtmlSegGet(view, n, &s);
  if (inkbottom(s) > doctop) {
    // Walk back while the line before still reaches into the band.
    tHtmlSeg p;
    while (n > 1 && HtmlSegGet(view, n - 1, &p) && inkbottom(p) > doctop) {
      n = linestart(view, n - 1, p);
      HtmlSegGet(view, n, &s);
    }
  } else {
    while (n <= view->SegCount && inkbottom(s) <= doctop) {
      n = nextline(view, n, s);
      if (n > view->SegCount || !HtmlSegGet(view, n, &s)) break;
    }
    if (n > view->SegCount) return;  // the band lies below the document
  }
  view->FirstSeg = n;
  const int32_t end = doctop + height;
  if (s.top >= end) return;
  // Only the band is drawn, so the pixels scrolled into place stay as they are.
  const int32_t cl = view->Left, cr = view->Left + view->Width;
  const int32_t ct = std::max(screentop, view->Top), cb = std::min(screentop + height, view->Top + view->Height);
  if (ct >= cb) return;
  char buf[kHtmlSegMax];
  tHtmlSeg last{};
  last.size = -1;
  for (; n <= view->SegCount; ++n) {
    if (!HtmlSegGet(view, n, &s) || s.top >= end) break;
    int32_t k = HtmlSegText(view, n, buf, int32_t(sizeof buf));
    if (k < 1) continue;
    // A font is made afresh on every selection: select only on a change.
    if (s.size != last.size || s.face != last.face || s.attrs != last.attrs) HtmlFontFor(s.size, s.face, s.colour, s.attrs, 0);
    if (s.colour != last.colour || last.size < 0) GUIsettextrgb(uint32_t(s.colour), 0);
    last = s;
    int32_t y = s.top + screentop - doctop;
    GUIexttextout(cl, ct, cr, cb, cl + s.x, y, buf, k, 5);  // 5: a clipped last character still shows
  }
}

int HtmlViewPaint(tHtmlView* view, int32_t p) {
  if (!view || !segsof(view) || !linesof(view)) return -1;
  const int32_t o = view->ScrollY, top = view->Top, h = view->Height;
  const int32_t left = view->Left, w = view->Width;
  if (p == o) {
    HtmlViewDrawBand(p, top, h, view);
  } else {
    int32_t d = p > o ? p - o : o - p;
    if (d >= h) {
      GUIfillrectrgb(left, top, w, h, view->BgColor);
      HtmlViewDrawBand(p, top, h, view);
    } else if (p > o) {
      GUIscrollrect(0, -d, left, top, left + w, top + h);
      GUIfillrectrgb(left, top + h - d, w, d, view->BgColor);
      HtmlViewDrawBand(p + h - d, top + h - d, d, view);
    } else {
      GUIscrollrect(0, d, left, top, left + w, top + h);
      GUIfillrectrgb(left, top, w, d, view->BgColor);
      HtmlViewDrawBand(p, top, d, view);
    }
  }
  view->ScrollY = p;
  return 1;
}

}  // namespace vendrika
