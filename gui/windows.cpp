/*
 * Ties window numbers 0 to 99 to their objects and native windows through the shared table wl, and
 * activates, moves, resizes, paints and closes them. Two lists run through the table by number:
 * the chain of open windows and the z-order, whose front is wl.zhead. An object's coordinates are
 * relative to its window while the entry's x and y place the window itself, so the moving code
 * shifts offsets from one to the other. Painting goes from parent to child, limited by wl.upd,
 * which must be zeroed afterwards. GUIwinclose takes window 0 last and then quits.
 */
#include "gui/windows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/resources.h"
#include "gui/sessions.h"
#include "gui/startup.h"
#include "gui/wndproc.h"
#include "platform/backend.h"

namespace vendrika {

tWinLayer wl;

namespace {
bool validn(int32_t n) { return n >= 0 && n < 100; }
}  // namespace

void GUIwinreset0() { wl = tWinLayer{}; }

// A number out of range gives null, so callers may pass -1, such as the zhead of an empty z-order
// list, and test only the result.
tScreen* GUIwinobj(int32_t n) { return validn(n) ? scr(wl.entry[n].object) : nullptr; }

// Appends n at the tail of the chain. It must not be a member already, because its links are
// overwritten without being unlinked first.
void GUIpushwin(int32_t n) {
  if (!validn(n)) return;
  tWindowEntry& e = wl.entry[n];
  e.chainnext = -1;
  e.chainprev = wl.chaintail;
  if (wl.chaintail >= 0) wl.entry[wl.chaintail].chainnext = n;
  else wl.chainhead = n;
  wl.chaintail = n;
}

namespace {

void chainremove(int32_t n) {
  tWindowEntry& e = wl.entry[n];
  // An entry outside the chain has both links at -1. Without this test, removing it would set head
  // and tail to -1 and lose the whole chain.
  bool member = wl.chainhead == n || e.chainprev >= 0;
  if (!member) return;
  if (e.chainprev >= 0) wl.entry[e.chainprev].chainnext = e.chainnext;
  else wl.chainhead = e.chainnext;
  if (e.chainnext >= 0) wl.entry[e.chainnext].chainprev = e.chainprev;
  else wl.chaintail = e.chainprev;
  e.chainprev = e.chainnext = -1;
}

// Takes n out of the z-order list.
void zremove(int32_t n) {
  if (!validn(n)) return;
  if (wl.zhead == n) {
    wl.zhead = wl.entry[n].znext;
  } else {
    // At most 100 steps, the size of the table, so the walk ends even if the links form a ring.
    for (int32_t k = wl.zhead, steps = 0; validn(k) && steps < 100; k = wl.entry[k].znext, ++steps)
      if (wl.entry[k].znext == n) {
        wl.entry[k].znext = wl.entry[n].znext;
        break;
      }
  }
  wl.entry[n].znext = -1;
  wl.entry[n].inz = false;
}

// A window's parent link is cleared when it gets its own native window, so
// the window remembers its parent's number.
int32_t parentwin(tScreen* w) {
  if (tControl* p = ctl(w->parent)) return p->window;
  return w->ParentWin;
}

}  // namespace

// Gives 0 when the z-order list is empty, which a caller cannot tell from window 0 being in front.
int32_t GUIcurwinidx() {
  tScreen* w = GUIwinobj(wl.zhead);
  return w ? w->window : 0;
}

int32_t GUIwinnative(tScreen* o, int32_t owner) {
  // The first matching flag decides: a modal window gets 4 even when wfInside is set too, and one
  // without modal, inside, title or border gets 3.
  int32_t kind = o->WinFlags & wfModal ? 4 : o->WinFlags & wfInside ? 1 : o->WinFlags & (wfTitle | wfBorder) ? 2 : 3;
  int32_t n = GUIwinopen(o->left, o->top, o->fullw, o->fullh, owner, kind);
  if (n < 0) return n;
  std::string title;
  // The caption is a counted text: a length byte, then that many characters. Both parts are
  // checked before they are read, and the title stays empty if either check fails.
  if (const uint8_t* c = rtcheck<uint8_t>(o->Caption, 1); c && rtvalid(o->Caption + 1, *c))
    title.assign(reinterpret_cast<const char*>(c + 1), *c);
  GUIwintitle(n, title.c_str());
  // This wipes the object, the position and the links, so the caller may fill in the entry and
  // link it into the lists only after this call.
  wl.entry[n] = tWindowEntry{};
  return n;
}

void GUIwinraise(int32_t n) {
  if (!validn(n)) return;
  // The second test is for window 0: a new table has zhead 0 while its inz is still false. Without
  // the removal, raising the front window would make its znext point at itself.
  if (wl.entry[n].inz || wl.zhead == n) zremove(n);
  wl.entry[n].znext = wl.zhead;
  wl.entry[n].inz = true;
  wl.zhead = n;
  tScreen* w = GUIwinobj(n);
  wl.frontcontained = w && (w->WinFlags & wfInside) ? n : -1;
}

// With activate 1 the old window is deactivated first, then n is raised, its pending update is
// painted and its focus field gets the focus. Other values deactivate n, and do nothing unless it
// is the active one.
void GUIwinactivate(int32_t n, int32_t activate) {
  tScreen* w = GUIwinobj(n);
  if (!w || (w->WinFlags & wfNoNative)) return;
  if (activate == 1) {
    GUIsethwndfocus(n);
    if (n == wl.active) return;
    if (w->WinState & wsMin) w->WinState = wsNormal;
    if (wl.active >= 0) {
      GUIwinactivate(wl.active, 0);
      // The old window stays active if its entry has no object or has wfNoNative set. The switch
      // then stops here, before n is raised, so that two windows are not active at once.
      if (wl.active >= 0) return;
    }
    if (wl.zhead != n || !wl.entry[n].inz) GUIwinraise(n);
    int32_t l, t, r, b;
    if (GUIupdaterect(n, &l, &t, &r, &b)) {
      // The right and bottom from GUIupdaterect are exclusive, those in wl.upd inclusive. The
      // rectangle is zeroed after painting, or later paints would still be clipped to it.
      wl.upd[0] = l, wl.upd[1] = t, wl.upd[2] = r - 1, wl.upd[3] = b - 1;
      GUIclipobj(w);
      GUIpainttree(w);
      GUIendpaint();
      std::memset(wl.upd, 0, sizeof wl.upd);
      // The update has just been painted, so the next paint message only validates.
      canvas.validateonly = 1;
    }
    wl.active = n;
    GUIframedrawtitle(n);
    if (w->FocusField) GUIsetfocus(ctl(w->FocusField));
  } else if (n == wl.active) {
    GUIcanceltrack();
    if (w->FocusField) GUIsetfocus(nullptr);
    wl.active = -1;
    GUIframedrawtitle(n);
  }
}

void GUIappactivate(int32_t n, int32_t state) {
  // A change that comes while layoutbusy is not 1 is dropped without being stored, so the same
  // state sent again later still counts as a change.
  if (state == wl.appstate || build.layoutbusy != 1) return;
  wl.appstate = state;
  if (!state) {
    if (wl.active >= 0) GUIwinactivate(wl.active, 0);
    return;
  }
  if (n == wl.active) return;
  tScreen* head = GUIwinobj(wl.zhead);
  // A modal window in front keeps the activation: clicking another window beeps and activates the
  // modal one instead.
  if (head && (head->WinFlags & wfModal) && wl.zhead != n) {
    GUIbeep();
    GUIwinactivate(wl.zhead, 1);
  } else {
    GUIwinactivate(n, 1);
  }
}

void GUIwinclosereq(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (w && w->When) {
    GUIsetfocus(nullptr);
    // An event found here replaces the closing: its action runs and the window stays open unless
    // that action closes it. Without one, the window is closed directly.
    int32_t p = GUIfindevent(w->When, w->Level, kWhenLeftClicked);
    if (p > 0) {
      GUIrunaction(p, w->Level);
      return;
    }
  }
  GUIwinclose(n, 1);
}

// Destroys the object tree and leaves the chain, but touches neither the z-order nor the native
// window, which the callers handle. Window 0 quits instead and stays in the chain.
void GUIwindestroy(int32_t n, int32_t calldestroy) {
  if (!validn(n)) return;
  if (n == wl.active) wl.active = -1;
  tScreen* w = GUIwinobj(n);
  if (w) GUIdestroytree(w, false, calldestroy != 0);
  wl.entry[n].object = 0;
  if (n == 0) {
    GUIquit();
    return;
  }
  chainremove(n);
}

namespace {

// Closes one window from 1 to 99. The order matters: the parent is looked up and unlinked while
// the object still exists, and the entry is wiped last.
void closeone(int32_t n, int32_t repaint) {
  if (n < 1 || n > 99) return;
  tWindowEntry& e = wl.entry[n];
  tScreen* w = scr(e.object);
  if (e.inz || wl.zhead == n) zremove(n);
  if (w) {
    int32_t pw = parentwin(w);
    if (!(w->flags & kPlaceFree) && pw >= 0) {
      // Entries that name n as their next child skip to its successor, and below n's object leaves
      // the parent's child list, so that neither list leads to a destroyed window.
      for (tWindowEntry& k : wl.entry)
        if (k.nextchild == n) k.nextchild = e.nextchild;
      tControl* p = ctl(w->parent);
      tControl* prev = nullptr;
      for (tControl* c = p ? ctl(p->child) : nullptr; c; prev = c, c = ctl(c->next))
        if (c == w) {
          if (prev) prev->next = c->next;
          else p->child = c->next;
          break;
        }
    }
  }
  GUIwindestroy(n, repaint);
  GUIhwnddestroy(n);
  // The links can be wiped only now, because GUIwindestroy needed them to take n out of the chain.
  e = tWindowEntry{};
  // No window is active if the closed one was, so the new front of the z-order takes over.
  if (wl.active < 0 && wl.zhead >= 0) GUIwinactivate(wl.zhead, 1);
}

}  // namespace

void GUIwinclose(int32_t n, int32_t repaint) {
  if (!validn(n)) return;
  if (n != 0) {
    closeone(n, repaint);
    return;
  }
  // Every other window first. Each entry visited leaves the list, closed or
  // not, so an entry without an object cannot keep the walk going.
  for (int32_t guard = 0; guard < 200; ++guard) {
    // Window 0 is stepped over wherever it stands. With the order 5, 0, 3 the walk closes 5, then
    // finds 0 in front and takes 3 behind it, then stops at -1.
    int32_t k = wl.zhead != 0 ? wl.zhead : wl.entry[0].znext;
    if (!validn(k) || k == 0) break;
    bool live = wl.entry[k].object != 0;
    zremove(k);
    if (live) closeone(k, repaint);
  }
  GUIwindestroy(0, repaint);
  GUIhwnddestroy(0);
}

namespace {
// For window 0 a repaint of 0 only asks to quit, while 1 closes the other windows first. The
// result is 1 just for window 0.
int32_t closecur(int32_t repaint) {
  tScreen* cur = GUIcurwin();
  int32_t n = cur ? cur->window : -1;
  if (!validn(n) || !GUIwinobj(n)) return 0;
  if (n == 0) {
    if (repaint) GUIwinclose(0, 1);
    GUIquit();
    return 1;
  }
  GUIwinclose(n, repaint);
  fw.curentry = -1;
  return 0;
}
}  // namespace

int32_t GUIclosecur() { return closecur(0); }
int32_t GUIclosecurq() { return closecur(1); }

// Moves the object's own offset into the entry, so that its top left corner becomes 0, 0. With x
// 100, left 20 and right 219, x becomes 120, left 0 and right 199. A second call adds nothing.
void GUIwinsyncpos(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (!w) return;
  tWindowEntry& e = wl.entry[n];
  e.x += w->left;
  e.y += w->top;
  w->right -= w->left;
  w->bottom -= w->top;
  w->ClientRect[0] -= w->left, w->ClientRect[2] -= w->left;
  w->ClientRect[1] -= w->top, w->ClientRect[3] -= w->top;
  w->left = w->top = 0;
  GUIhwndmove(n, e.x, e.y, w->fullw, w->fullh);
  tControl* f = ctl(w->FocusField);
  // The focus moves on if its field is no longer in view, except in a rolled-up window, where the
  // fields are hidden for the time being.
  if (!(w->WinState & wsRolled) && f && !GUIinview(f)) GUInextfld(n);
}

void GUIwinmove(int32_t n, int32_t dx, int32_t dy) {
  tScreen* w = GUIwinobj(n);
  if (!w) return;
  tWindowEntry& e = wl.entry[n];
  int32_t x = e.x + w->left + dx, y = e.y + w->top + dy;
  tScreen* p = (w->WinFlags & wfInside) ? GUIwinobj(parentwin(w)) : nullptr;
  if (p) {
    int32_t title = w->TitleBottom - w->TitleTop + 1;
    // Keeps a contained window within reach: its title bar stays inside the parent's client
    // height, and the top limit comes last so that it wins in a very low parent. Sideways, a
    // window 200 wide cannot go left of x = -150, which leaves 50 pixels.
    if (y > p->ClientRect[3] - title) y = p->ClientRect[3] - title;
    if (y < p->ClientRect[1]) y = p->ClientRect[1];
    if (x + w->fullw < 50) x = 50 - w->fullw;
    if (x > p->ClientRect[2] - 50) x = p->ClientRect[2] - 50;
  }
  // GUIwinsyncpos adds left and top again, so they are taken off here to avoid counting them
  // twice.
  e.x = x - w->left;
  e.y = y - w->top;
  GUIwinsyncpos(n);
  GUIwinplace(n, e.x, e.y, w->fullw, w->fullh, 1);
}

// The edges are inclusive: l 10 and r 209 give right 199 and fullw 200. The client area's far
// edges move by the same difference as the window's.
void GUIwinsetrect(int32_t n, int32_t l, int32_t t, int32_t r, int32_t b) {
  tScreen* w = GUIwinobj(n);
  if (!w) return;
  wl.entry[n].x = l, wl.entry[n].y = t;
  w->right -= w->left, w->bottom -= w->top;
  w->left = w->top = 0;
  if (r - l != w->right) {
    w->ClientRect[2] += r - l - w->right;
    w->right = r - l;
    w->fullw = r - l + 1;
  }
  if (b - t != w->bottom) {
    w->ClientRect[3] += b - t - w->bottom;
    w->bottom = b - t;
    w->fullh = b - t + 1;
  }
  GUIhwndmove(n, l, t, w->fullw, w->fullh);
  GUIbroadcast(w, slRelayout);
}

namespace {

// Lays the children out again along one axis after the window's far edge
// moved; vertical also moves the children docked at the bottom.
void relayout(tScreen* w, bool vertical) {
  int32_t far = vertical ? 3 : 2;
  for (tControl* c = ctl(w->child); c; c = ctl(c->next)) {
    int32_t req = vertical ? c->height : c->width;
    // A size below 1 is measured from the client area's far edge. With start 20, far edge 299 and
    // width -10, the child ends at 289 and is 270 wide. The edge never goes before the start, so
    // one pixel remains.
    if (req < 1) {
      int32_t& edge = vertical ? c->bottom : c->right;
      int32_t start = vertical ? c->top : c->left;
      edge = std::max(start, w->ClientRect[far] + req);
      (vertical ? c->fullh : c->fullw) = edge - start + 1;
      if (tScreen* g = asscreen(c)) {
        g->ClientRect[far] = edge - g->border;
        relayout(g, vertical);
      }
    }
    if (vertical && (c->flags & kDockBottom)) {
      // Moves the child as a whole until its bottom touches the inside of the border, so its
      // height does not change.
      int32_t d = w->bottom - w->border - c->bottom;
      c->top += d, c->bottom += d;
      if (tScreen* g = asscreen(c)) g->ClientRect[1] += d, g->ClientRect[3] += d;
    }
  }
}

}  // namespace

// A positive d makes the window narrower and a negative one wider, the reverse of GUIwinresizeh.
// The window is not moved, so a caller dragging the left edge (3) has to use the returned d, which
// may have been cut.
int32_t GUIwinresizew(int32_t n, int32_t d, int32_t edge) {
  tScreen* w = GUIwinobj(n);
  if (!w) return 0;
  tScreen* p = (w->WinFlags & wfInside) ? GUIwinobj(parentwin(w)) : nullptr;
  int32_t x = wl.entry[n].x + w->left;
  if (p && edge == 3 && d < 0 && x + d < p->ClientRect[0]) d = p->ClientRect[0] - x;
  if (p && edge == 5 && d < 0 && x + w->fullw - d > p->ClientRect[2]) d = x + w->fullw - p->ClientRect[2];
  // Comes after the parent's limits and so overrides them. A width of 200 with d 100 is cut to d
  // 75, which leaves 125.
  if (w->fullw - d < kMinWinWidth) d = w->fullw - kMinWinWidth;
  w->fullw -= d;
  w->right -= d;
  w->ClientRect[2] -= d;
  relayout(w, false);
  GUIbroadcast(w, slRelayout);
  return d;
}

int32_t GUIwinresizeh(int32_t n, int32_t d, int32_t edge) {
  tScreen* w = GUIwinobj(n);
  if (!w) return 0;
  tScreen* p = (w->WinFlags & wfInside) ? GUIwinobj(parentwin(w)) : nullptr;
  int32_t y = wl.entry[n].y + w->top;
  if (p && edge == 4 && d >= 1 && y - d < p->ClientRect[1]) d = y - p->ClientRect[1];
  if (p && edge == 6 && d >= 1 && y + w->fullh + d > p->ClientRect[3]) d = p->ClientRect[3] - y - w->fullh;
  // The client area may shrink to nothing but no further: from 30 to 100, a d of -200 becomes -71,
  // and the bottom ends at 29, just above the top.
  if (w->ClientRect[3] + d < w->ClientRect[1] - 1) d = w->ClientRect[1] - 1 - w->ClientRect[3];
  w->fullh += d;
  w->bottom += d;
  w->ClientRect[3] += d;
  relayout(w, true);
  GUIbroadcast(w, slRelayout);
  return d;
}

// Keeps the place and size that GUIwinreset brings back, with left and top already added in.
void GUIwinsaverect(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (!w) return;
  const tWindowEntry& e = wl.entry[n];
  w->x = w->left + e.x, w->y = w->top + e.y;
  w->rright = w->right + e.x, w->rbottom = w->bottom + e.y;
  w->width = w->fullw, w->height = w->fullh;
}

void GUIwinmaximize(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (!w) return;
  // Saved only from the normal state, so maximising twice does not overwrite the rectangle to
  // return to.
  if ((w->WinState & wsNormal) && !(w->WinState & wsRolled)) GUIwinsaverect(n);
  int32_t tl = 0, tt = 0, tw = 0, th = 0;
  tScreen* p = (w->WinFlags & wfInside) ? GUIwinobj(parentwin(w)) : nullptr;
  if (p) {
    tl = p->ClientRect[0], tt = p->ClientRect[1];
    tw = p->ClientRect[2] - tl + 1, th = p->ClientRect[3] - tt + 1;
  } else {
    GUIworkarea(&tw, &th);
  }
  // Clears left and top before the entry gets its new position, or the later GUIwinsyncpos would
  // shift the window by the old offset.
  GUIwinsyncpos(n);
  wl.entry[n].x = tl, wl.entry[n].y = tt;
  GUIwinresizew(n, w->fullw - tw, 5);
  GUIwinresizeh(n, th - w->fullh, 6);
  w->WinState = wsMax;
  ++canvas.validateonly;
  GUIwinsyncpos(n);
  GUIwinredraw(n);
}

void GUIwinreset(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (!w) return;
  w->border = GUIbordwidth(w->framestyle);
  GUIwinresizew(n, w->fullw - w->width, 5);
  GUIwinresizeh(n, w->height - w->fullh, 6);
  wl.entry[n].x = w->x, wl.entry[n].y = w->y;
  // The saved x and y already contain the offset, so it is zeroed before GUIwinsyncpos can add it
  // again.
  w->left = w->top = 0;
  w->WinState = wsNormal;
  GUIwinsyncpos(n);
  GUIwinredraw(n);
}

void GUIwinrollup(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (!w) return;
  int32_t d;
  if (w->WinState & wsRolled) {
    d = w->Rolled;
    w->WinState = wsNormal;
    ++canvas.validateonly;
  } else {
    // Rolled keeps the height taken away: a window 226 high gives d -200 and Rolled 200, and
    // unrolling adds the 200 back. The children are not laid out again, so they keep their places.
    d = -(w->fullh - kRolledHeight);
    w->Rolled = -d;
    w->WinState = wsRolled;
    GUIsetfocus(nullptr);
  }
  w->fullh += d;
  w->bottom += d;
  w->ClientRect[3] += d;
  GUIwinsyncpos(n);
  if (w->WinState == wsNormal && w->FocusField) {
    wl.focusrestore = 2;
    GUIsetfocus(ctl(w->FocusField));
    wl.focusrestore = 1;
  }
  GUIwinredraw(n);
}

void GUIwinhide(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (!w) return;
  GUIwinminimize(n);
  w->WinState = wsMin;
  if (n == wl.active) GUIwinactivate(n, 0);
  // Looks for a successor behind the front of the z-order and activates the first window that is
  // not minimised. If there is none, no window is activated here.
  for (int32_t k = wl.entry[wl.zhead >= 0 ? wl.zhead : 0].znext, steps = 0; k >= 0 && steps < 100;
       k = wl.entry[k].znext, ++steps) {
    tScreen* o = GUIwinobj(k);
    if (o && !(o->WinState & wsMin)) {
      GUIwinactivate(k, 1);
      break;
    }
  }
}

// ---- painting

void GUIpaintwin(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (build.layoutbusy != 1 && n == wl.active) return;
  if (!w) {
    GUIbeginpaint(n);
    GUIendpaint();
    return;
  }
  int32_t l, t, r, b;
  // wl.upd is filled before painting because GUIpaintobj and GUIsetclip read it. If there is no
  // update rectangle it stays zero and the whole tree is painted.
  if (GUIupdaterect(n, &l, &t, &r, &b)) wl.upd[0] = l, wl.upd[1] = t, wl.upd[2] = r - 1, wl.upd[3] = b - 1;
  GUIbeginpaint(n);
  GUIpainttree(w);
  GUIendpaint();
  std::memset(wl.upd, 0, sizeof wl.upd);
  if (menuholds == 2) GUImenulevelspaint(n);
  // On screen the paint shows at once, also while the program stays busy.
  pbackendpresent();
}

void GUIwinredraw(int32_t n) {
  tScreen* w = GUIwinobj(n);
  if (!w || w->visibility == 1) return;
  GUIclipobj(w);
  GUIpainttree(w);
  GUIendpaint();
}

void GUIredrawcur() { GUIwinredraw(wl.active); }

void GUIpainttree(tControl* o) {
  // An object that GUIpaintobj finds out of sight ends the walk for its whole subtree.
  if (!o || o->visibility == 1 || !GUIpaintobj(o)) return;
  for (tControl* c = ctl(o->child); c; c = ctl(c->next)) {
    if (c->type == kTypeGroup) GUIpainttree(c);
    else GUIpaintobj(c);
  }
}

namespace {
bool hasupd() { return wl.upd[0] || wl.upd[1] || wl.upd[2] || wl.upd[3]; }
}  // namespace

int32_t GUIpaintobj(tControl* o) {
  if (o->visibility == 1) return 0;
  if (hasupd() && (o->right < wl.upd[0] || o->left > wl.upd[2] || o->bottom < wl.upd[1] || o->top > wl.upd[3]))
    return 0;
  if (tControl* p = ctl(o->parent)) {
    int32_t area[4];
    int32_t* L = GUIlayout(p);
    // Docked children lie outside the parent's layout area, so they are tested against the
    // parent's full area inside its border.
    if ((o->flags & (kDockLeft | kDockTop | kDockRight | kDockBottom)) || !L) {
      area[0] = p->left + p->border, area[1] = p->top + p->border;
      area[2] = p->right - p->border, area[3] = p->bottom - p->border;
    } else {
      std::memcpy(area, L, sizeof area);
    }
    if (o->right < area[0] || o->left > area[2] || o->bottom < area[1] || o->top > area[3]) return 0;
  }
  // An object without a paint handler still gives 1, so that GUIpainttree goes on to its children.
  if (!GUIhasslot(o, slPaint)) return 1;
  GUIsetclip(o, o->right, o->bottom);
  GUIslot(o, slPaint);
  return 1;
}

void GUIsetclip(tControl* o, int32_t right, int32_t bottom) {
  int32_t l = wl.upd[0], t = wl.upd[1], r = right, b = bottom;
  if (hasupd()) r = std::min(r, wl.upd[2]), b = std::min(b, wl.upd[3]);
  tControl* p = ctl(o->parent);
  if (p) {
    int32_t* L = GUIlayout(p);
    if ((o->flags & (kDockLeft | kDockTop | kDockRight | kDockBottom)) || !L) {
      l = std::max(l, p->left + p->border), t = std::max(t, p->top + p->border);
      r = std::min(r, p->right - p->border), b = std::min(b, p->bottom - p->border);
    } else {
      // Just left and top here; the loop below applies the layout area's right and bottom.
      l = std::max(l, L[0]), t = std::max(t, L[1]);
    }
  }
  // A docked child lies in the part of its parent's layout area that it
  // consumed itself, so only the ancestors above the parent limit it.
  bool docked = o->flags & (kDockLeft | kDockTop | kDockRight | kDockBottom);
  // Stops at the edge of the window, since another window's coordinates have a different origin.
  for (tControl* a = p; a && a->window == o->window; a = ctl(a->parent)) {
    if (int32_t* L = docked && a == p ? nullptr : GUIlayout(a)) r = std::min(r, L[2]), b = std::min(b, L[3]);
    if (a->flags & (kDockLeft | kDockTop | kDockRight | kDockBottom)) break;
  }
  GUIcliprect(l, t, r, b, 0);
}

// Begins a paint that the caller has to end with GUIendpaint.
void GUIclipobj(tControl* o) {
  GUIbeginpaint(o->window);
  GUIsetclip(o, o->right, o->bottom);
}

// Gives 2 inside and 1 outside, so the result must be compared, not used as a truth value. Whether
// the pointer is in the object's own window is not tested.
int32_t GUIptinobj(tControl* o) {
  int32_t x = wndwords.pointerx, y = wndwords.pointery;
  return x >= o->left && x <= o->right && y >= o->top && y <= o->bottom ? 2 : 1;
}

// ---- frames

int32_t GUIbordwidth(int32_t style) {
  // Each width has to equal the number of pixel rings GUIdrawframe draws for that style, for
  // example 4 for style 3.
  static const int32_t widths[15] = {0, 0, 1, 4, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2};
  return style >= 1 && style <= 14 ? widths[style] : 0;
}

void GUIrectline(int32_t l, int32_t t, int32_t r, int32_t b, int32_t colour) { GUIedge3d(l, t, r, b, colour, colour); }

// Edges are inclusive here; the fill takes its right and bottom exclusive.
void GUIedge3d(int32_t l, int32_t t, int32_t r, int32_t b, int32_t a, int32_t c) {
  GUIfillrectabs(l, t, r + 1, t + 1, a);
  GUIfillrectabs(l, t, l + 1, b + 1, a);
  // Drawn after the top and left lines, so the top right and bottom left corners take colour c.
  GUIfillrectabs(l, b, r + 1, b + 1, c);
  GUIfillrectabs(r, t, r + 1, b + 1, c);
}

void GUIdotrect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t a, int32_t c) {
  // One counter runs clockwise round the rectangle and each side leaves out the corner already
  // drawn, so the colours keep alternating through the corners.
  int32_t k = 0;
  auto dot = [&](int32_t x, int32_t y) { GUIsetpixel(x, y, (k++ & 1) ? c : a); };
  for (int32_t x = l; x <= r; ++x) dot(x, t);
  for (int32_t y = t + 1; y <= b; ++y) dot(r, y);
  for (int32_t x = r - 1; x >= l; --x) dot(x, b);
  for (int32_t y = b - 1; y > t; --y) dot(l, y);
}

// Draws the rings from outside in and leaves the remaining area in wl.inner. Style 5 on 0, 0, 99,
// 49 takes two rings, leaving 2, 2, 97, 47 with width 96 and height 46.
int32_t GUIdrawframe(int32_t l, int32_t t, int32_t r, int32_t b, int32_t style) {
  int32_t in = 0;
  auto edge = [&](int32_t a, int32_t c) {
    GUIedge3d(l + in, t + in, r - in, b - in, a, c);
    ++in;
  };
  switch (style) {
    case 2: edge(1, 1); break;
    case 3: edge(10, 1), edge(9, 2), edge(10, 10), edge(10, 10); break;
    case 4: edge(10, 1), edge(9, 2), edge(10, 10); break;
    case 5: case 14: edge(9, 1), edge(10, 2); break;
    case 6: edge(1, 9), edge(2, 10); break;
    case 7: case 11: edge(10, 1), edge(9, 2); break;
    case 8: edge(2, 2), edge(10, 10); break;
    case 9: edge(2, 9), edge(1, 10); break;
    case 10: edge(2, 9), edge(9, 2); break;
    case 12: edge(2, 9); break;
    case 13: GUIdotrect(l, t, r, b, 1, 12), in = 1; break;
    default: break;
  }
  wl.inner[0] = l + in, wl.inner[1] = t + in, wl.inner[2] = r - in, wl.inner[3] = b - in;
  wl.inner[4] = wl.inner[2] - wl.inner[0] + 1, wl.inner[5] = wl.inner[3] - wl.inner[1] + 1;
  return GUIbordwidth(style);
}

}  // namespace vendrika

namespace vendrika {

// Until this has run the callouts are null and the window procedure skips them. GUIwndprocreset
// does not clear them.
void GUIwirecallouts() {
  wndcallouts.inputevent = [](int32_t n, int32_t e) { GUIinputevent(n, e); };
  wndcallouts.paintwin = GUIpaintwin;
  wndcallouts.closereq = GUIwinclosereq;
  wndcallouts.appactivate = GUIappactivate;
  wndcallouts.helpkey = GUIhelpkey;
  wndcallouts.menukey = GUImenukey;
  wndcallouts.usermsg = [](int32_t n) { GUIusermsg(n); };
}

}  // namespace vendrika
