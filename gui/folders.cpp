// FOLDERS: a row of page tabs over (style 0) or under (style 1) a panel;
// every page is a sub-screen built into the panel with the control, and
// only the current one shows.
#include <algorithm>

#include "compiler/modarea.h"
#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/resources.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

// Builds a tab control from a packed record, paints its tabs and swaps the sub-screen that shows
// when a tab is chosen by mouse, arrow key or hot key. The constructor fills a tFolders, builds
// the panel and then the page screens, and hides those that are not current. Presses and keys go
// through switchto, which hides the old page, shows the new one and settles the focus. Painting
// also records each tab's left and right edge, and hit testing reads those, so a press finds a tab
// by what was last painted. The current page is counted from 1, while the page array is indexed
// from 0.
constexpr int32_t kMaxPages = 20;

struct tPage {
  uint32_t panel;    // the built page screen, 0 none
  uint32_t caption;  // length byte (text + 1), hot-key position, text
  int32_t tableft, tabright;
  int32_t when;     // the page's WHEN list, 0 none
  uint32_t nested;  // a FOLDERS control inside the page, 0 none
};

// The count stays at 1 or more and current within 1 to count, which the division in tabwidth and
// each pages[current - 1] rely on. A zero maxtab means no upper limit on tab width. whenswitch is
// 2 while fopaint draws and 1 otherwise.
struct tFolders : tControl {
  uint32_t panel;
  int32_t current, maxtab, tabw, tabh, count, style, keyact, whenswitch;
  tPage pages[kMaxPages];
};

tFolders* fo(tControl* o) { return static_cast<tFolders*>(o); }

// Returns the action position for the event in the page's WHEN list, or -1 when there is no list
// or no match; valid positions start at 1.
int32_t pageevent(tFolders* f, int32_t i, int32_t event) {
  int32_t w = f->pages[i].when;
  int32_t p = w ? GUIfindevent(w, f->Level, event) : 0;
  return p >= 1 ? p : -1;
}

// Shares the control's width among the tabs after taking off margins and gaps. With width 300 and
// 3 pages, style 0 gives (300 - 3 - 3) / 3 = 98; style 1 gives (300 - 38 - 3) / 3 = 86. A narrow
// control can yield zero or a negative width, which drawtabs tests for.
void tabwidth(tFolders* f) {
  int32_t extra = f->style ? 8 * f->count + 14 : 3;
  int32_t w = (f->width - extra - f->count) / f->count;
  f->tabw = std::min(w, f->maxtab > 0 ? f->maxtab : w);
}

// The caption stands on its tab's own colour (back).
void drawcaption(tFolders* f, int32_t i, int32_t l, int32_t t, int32_t w, int32_t h, int32_t back) {
  // Two bytes, the length and the hot-key position, must be readable; a page without a caption
  // keeps a blank tab.
  const uint8_t* c = rtcheck<uint8_t>(f->pages[i].caption, 2);
  if (!c) return;
  GUIsetfont(5, 14, 5, 8);
  GUIsettextcolor(1, back);
  GUItextbox(l, t, w, h, c, 2);
}

void drawtab(tFolders* f, int32_t i, bool selected) {
  tPage& p = f->pages[i];
  int32_t l = p.tableft, r = p.tabright, t = f->top, b = f->top + f->tabh;
  const int32_t back = f->style == 0 || selected ? 10 : 9;
  if (f->style == 0) {
    // The selected tab grows 2 pixels to each side and the others start 2 pixels lower, so it
    // stands out and overlaps its neighbours.
    if (selected) l -= 2, r += 2;
    else t += 2;
    GUIfillrectabs(l, t, r + 1, b + 1, 10);
    GUIfillrectabs(l, t, r + 1, t + 1, 9);
    GUIfillrectabs(l, t, l + 1, b + 1, 9);
    GUIfillrectabs(r, t, r + 1, b + 1, 1);
    GUIfillrectabs(r - 1, t + 1, r, b + 1, 2);
  } else {
    t = f->bottom - f->tabh;
    b = f->bottom;
    // A trapezoid under the panel: the sides slope a pixel every two rows.
    for (int32_t y = t; y <= b; ++y) {
      // With tabh 20, the inset runs from 0 on the top row to 10 on the last, so the tab narrows
      // from l - 4..r + 4 to l + 6..r - 6.
      int32_t in = (y - t) / 2;
      GUIfillrectabs(l - 4 + in, y, r + 5 - in, y + 1, back);
      GUIsetpixel(l - 4 + in, y, 1);
      GUIsetpixel(r + 4 - in, y, 1);
    }
    GUIfillrectabs(l - 4 + (b - t) / 2, b, r + 5 - (b - t) / 2, b + 1, 1);
  }
  // The caption uses the stored edges, not the widened ones, so selecting a tab does not shift its
  // text sideways.
  drawcaption(f, i, p.tableft, t + 2, p.tabright - p.tableft + 1, f->tabh - 4, back);
  if (selected && f->focusstate == 2)
    GUIdotrect(p.tableft + 2, t + 3, p.tabright - 2, b - 3, p.tabright - p.tableft < 5 ? 10 : 1, 10);
}

// Lays out and paints the whole strip, storing the edges that fopress needs. The current tab is
// painted unselected with the rest and then once more at the end, so that its wider shape lies
// over its neighbours.
void drawtabs(tFolders* f) {
  if (f->style == 0) {
    if (f->tabw < 1) {
      GUIfillrectabs(f->left, f->top, f->right + 1, f->top + 1, 9);
      GUIfillrectabs(f->left, f->top, f->left + 1, f->bottom + 1, 9);
      return;
    }
    GUIfillrectabs(f->left, f->top, f->right + 1, f->bottom + 1, 10);
    for (int32_t i = 0; i < f->count; ++i) {
      // Tabs are tabw wide with one pixel between them: at left 0 and tabw 98 they cover 2..99,
      // 101..198 and so on.
      f->pages[i].tableft = f->left + 2 + i * (f->tabw + 1);
      f->pages[i].tabright = f->pages[i].tableft + f->tabw - 1;
      drawtab(f, i, false);
    }
  } else {
    // Tabs advance by tabw + 8, so below -7 the step would be zero or negative and no row of tabs
    // could be laid out.
    if (f->tabw < -7) {
      GUIfillrectabs(f->left, f->top, f->right + 1, f->bottom + 1, 9);
      return;
    }
    int32_t t = f->bottom - f->tabh;
    GUIfillrectabs(f->left, t, f->right + 1, f->bottom + 1, 10);
    GUIrectline(f->left, t, f->right, f->bottom, 1);
    int32_t x = f->left + 8;
    for (int32_t i = 0; i < f->count; ++i) {
      f->pages[i].tableft = x;
      f->pages[i].tabright = x + f->tabw - 1;
      drawtab(f, i, false);
      x += f->tabw + 8;
    }
  }
  drawtab(f, f->current - 1, true);
}

void paintpage(tControl* page) {
  if (!page || !GUIwinobj(page->window)) return;
  GUIclipobj(page);
  GUIpainttree(page);
  GUIendpaint();
}

// Runs a drawing function for one tab outside a normal paint, clipped to the control. Does nothing
// when the window is gone; the lambdas passed in must capture nothing, as they become plain
// function pointers.
void withpaint(tFolders* f, void (*fn)(tFolders*, int32_t), int32_t i) {
  if (!GUIwinobj(f->window)) return;
  GUIclipobj(f);
  GUIcliprect(f->left, f->top, f->right + 1, f->bottom + 1, 0);
  fn(f, i);
  GUIendpaint();
}

// Shows the page's tree and, inside it, a nested FOLDERS with only its own
// current page.
void showtree(tFolders* f, int32_t i) {
  tControl* page = ctl(f->pages[i].panel);
  if (!page) return;
  // This makes the whole subtree visible, including all pages of a nested FOLDERS, so the nested
  // pages that are not current must be hidden after it.
  GUIsetsubtreestate(page, 1, 2);
  if (tFolders* n = f->pages[i].nested ? fo(ctl(f->pages[i].nested)) : nullptr) {
    for (int32_t k = 0; k < n->count; ++k)
      if (k != n->current - 1)
        if (tControl* q = ctl(n->pages[k].panel)) GUIsetsubtreestate(q, 1, 1);
  }
}

// Hides the page's tree, wipes its rectangle and redraws its tab as unselected. The state changes
// even when the window is gone; just the wiping needs a window.
void hidepage(tFolders* f, int32_t i) {
  tControl* page = ctl(f->pages[i].panel);
  if (page) {
    GUIsetsubtreestate(page, 1, 1);
    if (GUIwinobj(page->window)) {
      GUIclipobj(page);
      GUIfillrectabs(page->left, page->top, page->right + 1, page->bottom + 1, 10);
      GUIendpaint();
    }
  }
  // Only the page's own tab: redrawing them all would draw it current again,
  // since the page to show is not current yet.
  withpaint(f, [](tFolders* g, int32_t k) { drawtab(g, k, false); }, i);
}

// The pages are built with the screen, before the program has filled what
// their lists show (the hits of a search, say): a page being shown reads
// its lists' rows afresh from their sources. Depth is bounded as screens
// nest at most 8 deep.
void refreshlists(tControl* c, int32_t depth) {
  for (int32_t guard = 0; c && depth < 16 && guard < 4096; c = ctl(c->next), ++guard) {
    const tWidget* w = c->widget >= 0 ? GUIwidget(c->widget) : nullptr;
    if (w && (w->Kind == 4 || w->Kind == 7 || w->Kind == 8 || w->Kind == 10 || w->Kind == 11))
      GUIwidgetrefresh(c->widget);
    refreshlists(ctl(c->child), depth + 1);
  }
}

// Makes page i current, then shows its tree, tab and contents. The order matters: the page's
// action runs first, since it may change the data behind the lists, then the lists are reread, and
// the page is painted last.
void showpage(tFolders* f, int32_t i) {
  f->current = i + 1;
  showtree(f, i);
  withpaint(f, [](tFolders* g, int32_t k) { drawtab(g, k, true); }, i);
  if (f->whenswitch == 2) return;
  int32_t p = pageevent(f, i, kWhenLeftClicked);
  if (p > 0) GUIrunaction(p, f->Level);
  if (tControl* page = ctl(f->pages[i].panel); page && GUIwinobj(page->window)) {
    GUIclipobj(page);
    refreshlists(ctl(page->child), 0);
    GUIendpaint();
  }
  paintpage(ctl(f->pages[i].panel));
}

// Switches to page i (0-based); again is true when the same page is shown again.
void switchto(tFolders* f, int32_t i) {
  tControl* page = ctl(f->pages[f->current - 1].panel);
  tScreen* ps = asscreen(page);
  bool removed = false;
  // If the focus sits in the page about to be hidden, it is dropped first, so that it does not
  // stay on an invisible field.
  if (ps && ps->FocusField && ps->FocusField == fw.focus) {
    GUIsetfocus(nullptr);
    removed = true;
  }
  hidepage(f, f->current - 1);
  showpage(f, i);
  tScreen* np = asscreen(ctl(f->pages[i].panel));
  // Focus moves into the new page unless the tabs themselves hold it, so arrow keys can keep
  // stepping through pages. If the new page offers no field, focus taken from the old page goes on
  // to the window's next field.
  if (np && np->FocusField && fw.focus != ca(f)) {
    GUItryfocus(ctl(np->FocusField));
  } else if (removed) {
    GUInextfld(f->window);
  }
}

int32_t fopaint(tControl* o) {
  if (o->visibility != 2) return -1;
  tFolders* f = fo(o);
  f->whenswitch = 2;
  drawtabs(f);
  f->whenswitch = 1;
  return -1;
}

int32_t fopress(tControl* o) {
  tFolders* f = fo(o);
  int32_t x = wndwords.pointerx, y = wndwords.pointery;
  int32_t t = f->style == 0 ? f->top : f->bottom - f->tabh;
  if (x <= f->left || y <= t || y >= t + f->tabh || x > f->pages[f->count - 1].tabright) return -1;
  int32_t tab = -1;
  // Picks the last tab starting at or before x, so a press in a gap counts for the tab on its
  // left: with tabs at 2..99 and 101..198, x = 100 gives tab 0.
  for (int32_t i = 0; i < f->count; ++i)
    if (f->pages[i].tableft <= x) tab = i;
  if (tab < 0) return -1;
  if (tab != f->current - 1) switchto(f, tab);
  else if (fw.focus != ca(f)) GUItryfocus(f);
  return -1;
}

int32_t fokey(tControl* o) {
  tFolders* f = fo(o);
  int32_t a = f->keyact = GUIkeyaction();
  switch (a) {
    // Both directions wrap. With 3 pages, right from page 3 gives index 3 % 3 = 0, the first page;
    // left from page 1 gives (1 + 3 - 2) % 3 = 2, the last.
    case kaRight: case kaDown: switchto(f, f->current % f->count); break;
    case kaLeft: case kaUp: switchto(f, (f->current + f->count - 2) % f->count); break;
    case kaNext: GUInextfld(f->window); break;
    case kaPrev: GUIprevfld(f->window); break;
    default: break;
  }
  return 0;
}

// The first page whose caption matches the key wins. switchto may move the focus into the page, so
// it is afterwards asked back to the tabs. Returns -1 when no caption matches.
int32_t fohotkey(tControl* o) {
  tFolders* f = fo(o);
  for (int32_t i = 0; i < f->count; ++i) {
    if (GUIkeyaccel(rtcheck<uint8_t>(f->pages[i].caption, 2)) != 2) continue;
    switchto(f, i);
    if (fw.focus != ca(f)) GUItryfocus(f);
    return 0;
  }
  return -1;
}

// Serves both gaining and losing focus: drawtab repaints the tab's face and adds the dotted
// rectangle according to focusstate.
int32_t fofocus(tControl* o) {
  tFolders* f = fo(o);
  withpaint(f, [](tFolders* g, int32_t k) { drawtab(g, k, true); }, f->current - 1);
  return 0;
}

int32_t forelayout(tControl* o) {
  tabwidth(fo(o));
  return -1;
}

// Looks up the help event of the page being shown; when that page holds a nested FOLDERS, the
// nested current page is asked instead.
int32_t fohelp(tControl* o) {
  tFolders* f = fo(o);
  tFolders* at = f;
  if (tControl* n = ctl(f->pages[f->current - 1].nested)) at = fo(n);
  tScreen* s = asscreen(ctl(at->pages[at->current - 1].panel));
  if (!s || !s->When) return -1;
  int32_t p = GUIfindevent(s->When, s->Level, kWhenHelp);
  return p >= 1 ? p : -1;
}

int32_t canfocus(tControl* o) { return o->visibility == 2 ? 0 : -1; }

// nestedin recognises a FOLDERS by this table's address, so there must be a single static
// instance.
const tClassTable& foldersclass() {
  static const tClassTable t = [] {
    tClassTable c;
    c.slot[slLeftDown] = fopress;
    c.slot[slLeftDouble] = fopress;
    c.slot[slCanFocus] = canfocus;
    c.slot[slKey] = fokey;
    c.slot[slHotKey] = fohotkey;
    c.slot[slPaint] = fopaint;
    c.slot[slRelayout] = forelayout;
    c.slot[slFocusIn] = fofocus;
    c.slot[slFocusOut] = fofocus;
    c.slot[slHelp] = fohelp;
    return c;
  }();
  return t;
}

// The screen an open-screen action at a page's event 1 names, 0 none.
uint32_t pagescreen(int32_t level, int32_t when) {
  int32_t p = when ? GUIfindevent(when, level, kWhenClicked) : 0;
  if (p < 1 || !curmodules || level < 0 || level >= kModuleLevels) return 0;
  const tModuleLevel& m = curmodules->level[level];
  const uint8_t* a = rtcheck<uint8_t>(m.actions, uint32_t(m.actionfill));
  // The action is one byte, 0 for opening a screen, and a two-byte screen number, so three bytes
  // must fit: with actionfill 50, position 47 is the last accepted.
  if (!a || p + 3 > m.actionfill || a[p] != 0) return 0;
  return getu16(a + p + 1);
}

// Searches children and grandchildren, since a style 0 control is linked to its parent directly
// but a style 1 control to its panel, one level further down. The first one found is returned.
tFolders* nestedin(tControl* page) {
  for (tControl* c = ctl(page->child); c; c = ctl(c->next)) {
    if (c->type == 5 && GUIclassof(c) == &foldersclass()) return fo(c);
    for (tControl* g = ctl(c->child); g; g = ctl(g->next))
      if (g->type == 5 && GUIclassof(g) == &foldersclass()) return fo(g);
  }
  return nullptr;
}

}  // namespace

// Returns the record's length on each path, even on failure, so the reader can step over the
// record.
int32_t GUInewfolders(uint8_t* r, tControl* parent) {
  int32_t len = r[19] + 20;
  tFolders* f = static_cast<tFolders*>(getmem(sizeof(tFolders)));
  if (!f || !parent) {
    if (f) freemem(f);
    return len;
  }
  *f = tFolders{};
  GUIctlinit(f, parent->Level);
  f->ControlJump = GUIregisterclass(&foldersclass());
  f->type = 5;
  f->x = geti16(r + 3), f->y = geti16(r + 5), f->width = geti16(r + 7), f->height = geti16(r + 9);
  f->maxtab = r[13];
  f->tabindex = r[15];
  if (r[16]) f->tabstop = r[16];
  f->style = r[17];
  f->enable = parent->enable == 2 ? 2 : 1;
  f->visibility = parent->visibility == 1 ? 1 : 2;
  f->whenswitch = 1;
  // The page count is clamped to 1-20 and entries are read only inside the
  // page list.
  f->count = std::clamp<int32_t>(r[20], 1, kMaxPages);
  int32_t at = 21, read = 0;
  // An entry takes r[at] + 3 bytes: the length byte, the hot-key position with the text, and a
  // two-byte WHEN. A three-letter caption has length byte 4 and takes 7 bytes. Reading stops at
  // the first entry that would run past the record.
  for (; read < f->count && at < len && at + r[at] + 3 <= len; ++read) {
    f->pages[read].caption = rtaddr(r + at);
    f->pages[read].when = getu16(r + at + 1 + r[at]);
    at += r[at] + 3;
  }
  // With no readable entry one blank page remains, which keeps the count usable as a divisor.
  f->count = std::max(read, 1);
  f->current = std::clamp<int32_t>(r[14], 1, f->count);
  // The number is saved here and put back before the control is linked and again at the end, so
  // building the panel and pages does not use up numbers of the parent's sequence.
  int32_t number = build.nextnumber;
  tScreen* panel = nullptr;
  if (f->style == 0) {
    f->tabh = 25;
    // The panel starts 25 pixels down and the control is 26 high, so the tabs reach one row into
    // the panel.
    panel = GUImakesubwindow(parent, f->x, f->y + 25, f->width, f->height - 25, 14);
    f->height = 26;
    build.nextnumber = number;
    GUIlinkobj(f, parent);
  } else {
    f->tabh = 20;
    panel = GUImakesubwindow(parent, f->x, f->y, f->width, f->height, 14);
    // Here the control lives inside the panel, docked to its bottom edge; 21 rows hold the tab
    // height of 20 plus the closing line.
    f->x = 0, f->y = 0, f->height = 21;
    f->flags = kDockBottom;
    build.nextnumber = number;
    GUIlinkobj(f, panel ? static_cast<tControl*>(panel) : parent);
  }
  f->panel = ca(panel);
  tabwidth(f);
  if (!panel) return len;
  for (int32_t i = 0; i < f->count; ++i) {
    uint32_t s = pagescreen(f->Level, f->pages[i].when);
    tScreen* page = s ? GUIscreenbuild(s, 0, panel) : nullptr;
    if (!page) continue;
    f->pages[i].panel = ca(page);
    if (tFolders* n = nestedin(page)) f->pages[i].nested = ca(n);
    const int32_t* c = panel->ClientRect;
    // A page that is misplaced or smaller than the panel's client area is set to exactly that
    // area; a larger one at the right corner keeps its size. Edges are inclusive, hence the + 1 in
    // the full sizes.
    if (page->left != c[0] || page->top != c[1] || page->right < c[2] || page->bottom < c[3]) {
      page->left = c[0], page->top = c[1], page->right = c[2], page->bottom = c[3];
      page->fullw = c[2] - c[0] + 1, page->fullh = c[3] - c[1] + 1;
    }
    if (i != f->current - 1) GUIsetsubtreestate(page, 1, 1);
  }
  panel->BackColour = 17;
  panel->Attr[0] = 17;
  build.nextnumber = number;
  return len;
}

int32_t GUIfolderspage(tControl* o) { return o && o->type == 5 ? fo(o)->current : 0; }
int32_t GUIfolderscount(tControl* o) { return o && o->type == 5 ? fo(o)->count : 0; }
// Takes a page number from 1; returns null for another control type, a number out of range or a
// page without a screen.
tControl* GUIfolderspanel(tControl* o, int32_t page) {
  if (!o || o->type != 5 || page < 1 || page > fo(o)->count) return nullptr;
  return ctl(fo(o)->pages[page - 1].panel);
}

}  // namespace vendrika
