// Input dispatch: hit-testing pointer events against a window's object tree,
// the tracking, hovered and focus objects, the tab order, and the keys that
// go past the focus (Alt letters, help, the system-menu key, user messages).
#include <algorithm>
#include <vector>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/cmdwin.h"
#include "gui/controls.h"
#include "gui/screen.h"
#include "gui/windows.h"
#include "gui/wndproc.h"

namespace vendrika {

namespace {

// Slots by event: nothing tracking, an object tracking (-1 none).
constexpr int8_t kUntracked[11] = {0, -1, 2, 5, -1, 7, -1, 10, 13, -1, -1};
constexpr int8_t kTracked[11] = {1, 4, 3, 6, 9, 8, 12, 11, 14, 18, 16};

// Runs a handler's answer: a positive one as an action; 1 when the action
// closed a window or quit.
int32_t answer(int32_t r, int32_t level) {
  if (r <= 0) return 0;
  return GUIrunaction(r, level) == 0 ? 1 : 0;
}

}  // namespace

tControl* GUIhitwin(int32_t n) {
  fw.curentry = n;
  tScreen* w = GUIwinobj(n);
  if (!w) return nullptr;
  int32_t x = wndwords.pointerx, y = wndwords.pointery;
  if (x < w->left || x > w->right || y < w->top || y > w->bottom) return nullptr;
  int32_t limr = w->right - w->border, limb = w->bottom - w->border;
  tControl* o = w;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (tControl* c = ctl(o->child); c; c = ctl(c->next)) {
      if ((c->flags & kNoHit) || c->visibility == 1) continue;
      int32_t r = std::min(c->right + 1, limr), b = std::min(c->bottom + 1, limb);
      if (x >= c->left && y >= c->top && x < r && y < b) {
        o = c;
        deeper = true;
        break;
      }
    }
  }
  return o;
}

void GUIsetcurobj(tControl* o) {
  fw.tracking = ca(o);
  if (o && o->window >= 0 && o->window < 100 && GUIwinobj(o->window)) fw.curentry = o->window;
}

void GUIcanceltrack() {
  tControl* t = ctl(fw.tracking);
  if (!t) return;
  fw.tracking = 0;
  GUIslot(t, slFocusOut);
}

int32_t GUIsetfocus(tControl* n) {
  tControl* old = ctl(fw.focus);
  if (n == old) return 0;
  if (old) {
    old->focusstate = 1;
    int32_t r = GUIhasslot(old, slFocusOut) ? GUIslot(old, slFocusOut) : 0;
    if (r > 0 && !fw.holdactions) GUIrunaction(r, old->Level);
    else if (r < 0) {
      old->focusstate = 2;
      return r;
    }
  }
  if (!n) {
    fw.focus = 0;
    return 0;
  }
  n->focusstate = 2;
  int32_t r = GUIslot(n, slFocusIn);
  if (r > 0) {
    if (!fw.holdactions) GUIrunaction(r, n->Level);
  } else if (r < 0 && GUIhasslot(n, slFocusIn)) {
    n->focusstate = 1;
    if (old && GUIhasslot(old, slFocusIn)) {
      old->focusstate = 2;
      GUIslot(old, slFocusIn);
    }
  }
  if (n->type != kTypeSession)
    for (tControl* a = ctl(n->parent); a && a->window == n->window; a = ctl(a->parent))
      if (tScreen* s = asscreen(a)) s->FocusField = ca(n);
  fw.prevfocus = ca(old);
  fw.focus = ca(n);
  return 0;
}

int32_t GUItryfocus(tControl* o) {
  if (ca(o) == fw.focus) return 0;
  if (!GUIhasslot(o, slCanFocus) || GUIslot(o, slCanFocus) == -1) return -1;
  return GUIsetfocus(o);
}

namespace {

// The tab-order candidates of a window, depth first; groups at any depth.
void candidates(tControl* o, std::vector<tControl*>& out) {
  for (tControl* c = ctl(o->child); c; c = ctl(c->next)) {
    if (c->type == kTypeGroup) {
      candidates(c, out);
      continue;
    }
    if (c->visibility == 2 && c->enable == 1 && c->tabindex >= 1 && c->tabstop == 2 && GUIinview(c))
      out.push_back(c);
  }
}

// Moves the focus along the tab order, forwards (dir 1) or backwards.
// Each candidate is offered the focus at most once, so a window whose
// candidates all refuse ends after one full pass.
int32_t movefocus(int32_t n, int32_t dir) {
  tScreen* w = GUIwinobj(n);
  if (!w) return 0;
  std::vector<tControl*> cands;
  candidates(w, cands);
  tControl* f = ctl(w->FocusField);
  int32_t c = f ? f->tabindex : 0;
  for (size_t tries = 0; tries < cands.size(); ++tries) {
    tControl* next = nullptr;
    tControl* wrap = nullptr;
    for (tControl* k : cands) {
      int32_t t = k->tabindex;
      if (t == c + dir) {
        next = k;
        break;
      }
      bool beyond = dir > 0 ? t > c : t < c;
      if (beyond && (!next || (dir > 0 ? t < next->tabindex : t > next->tabindex))) next = k;
      if (!wrap || (dir > 0 ? t < wrap->tabindex : t > wrap->tabindex)) wrap = k;
    }
    if (!next) next = wrap;
    if (!next) return 0;
    int32_t r = GUItryfocus(next);
    if (r != -1) return r;
    w->FocusField = ca(next);
    c = next->tabindex;
  }
  return 0;
}

}  // namespace

int32_t GUInextfld(int32_t n) { return movefocus(n, 1); }
int32_t GUIprevfld(int32_t n) { return movefocus(n, -1); }

namespace {

int32_t altkeyscan(tControl* o, tScreen* w) {
  for (tControl* c = ctl(o->child); c; c = ctl(c->next)) {
    uint32_t a = ca(c);
    if (c->visibility != 2 || c->enable != 1) continue;
    if (a == w->Menu || a == w->TopToolbar || a == w->LeftToolbar || a == w->BottomToolbar) continue;
    if (c->type == kTypeGroup) {
      if (altkeyscan(c, w) == 0) return 0;
      continue;
    }
    int32_t r = GUIslot(c, slHotKey);
    if (r > 0) GUIrunaction(r, c->Level);
    if (r != -1) return 0;
  }
  return -1;
}

// A command window's session takes Alt+letter as its own key, the code of
// the lower-case letter + 31 (128 to 153: the line editor's commands), for
// its window has no hot keys to scan.
bool sessionaltkey(tControl* f) {
  int32_t k = wndwords.keycode;
  // A session left holding the focus behind another active window (a
  // statement it ran) does not take that window's Alt letters.
  if (!f || f->ControlJump != GUIcmdclass() || f->window != wl.active || k < 'A' || k > 'Z') return false;
  wndwords.keycode = k + 32 + 31;
  return true;
}

int32_t altkey() {
  tScreen* w = GUIwinobj(wl.active);
  if (!w) return 0;
  if (tControl* m = ctl(w->Menu); m && GUIslot(m, slHotKey) == 0) return 0;
  int32_t k = wndwords.keycode;
  fw.altchar = k >= 'a' && k <= 'z' ? k - 32 : k;
  return altkeyscan(w, w);
}

}  // namespace

int32_t GUIinputevent(int32_t n, int32_t event) {
  if (event < 0 || event > 10) return 0;
  for (int32_t again = 0; again < 3; ++again) {
    tControl* hit = GUIhitwin(n);
    int32_t level = 0;
    // A press in a pop-up (a drop list) leaves its owner active and the
    // focus where it is.
    const tScreen* nw = GUIwinobj(n);
    const bool popup = nw && (nw->WinFlags & wfPopup);
    if ((event == 2 || event == 3 || event == 7 || event == 8) && hit && n != wl.active && !popup) {
      tScreen* act = GUIwinobj(wl.active);
      tControl* hp = ctl(hit->parent);
      tScreen* hps = asscreen(hp);
      if (act && (act->WinFlags & wfModal) && (!hp || !hps || !(hps->WinFlags & wfPopup))) {
        GUIbeep();
        GUIactivate(wl.active);
        return 0;
      }
      GUIwinactivate(n, 1);
      if (ca(hit) != fw.tracking) fw.tracking = 0;
    }
    int32_t r = 0;
    bool endedtracking = false;
    if (event == evKey) {
      tControl* f = ctl(fw.focus);
      if (wndwords.alt == 2 && !sessionaltkey(f)) {
        altkey();
        return 0;
      }
      if (!f || !GUIhasslot(f, slKey)) return 0;
      r = GUIslot(f, slKey);
      if (r < 0) return r;
      level = f->Level;
    } else if (!fw.tracking) {
      if (ca(hit) != fw.hovered) {
        tScreen* hw = hit ? GUIwinobj(hit->window) : nullptr;
        GUIsetcursor(!hit ? 1 : hw && hw->cursor == 2 ? 2 : hit->cursor);
      }
      int32_t slot = kUntracked[event];
      if (slot < 0 || !hit) return 0;
      if (ca(hit) != fw.hovered) {
        if (wndwords.space == 2) return 0;
        GUItipcancel();
        fw.hovered = ca(hit);
      }
      if (!GUIhasslot(hit, slot)) return 0;
      GUIsetcurobj(hit);
      r = GUIslot(hit, slot);
      if (r != 0) {
        tControl* still = ctl(fw.tracking);
        level = still ? still->Level : 0;
        fw.tracking = 0;
      }
    } else {
      tControl* t = ctl(fw.tracking);
      int32_t slot = kTracked[event];
      if (slot < 0 || !GUIhasslot(t, slot)) return 0;
      level = t->Level;
      r = GUIslot(t, slot);
      if (r == 0) {
        if (event == evLeftDown && ca(t) != fw.focus) GUItryfocus(t);
        return 0;
      }
      fw.tracking = 0;
      endedtracking = true;
      if (r == -10 && event == evLeftDown) continue;
    }
    int32_t res = answer(r, level);
    if (res) return res;
    if (event == evMove && endedtracking) continue;
    return 0;
  }
  return 0;
}

void GUIhelpkey(int32_t n) {
  for (tControl* o = ctl(fw.focus); o && o->window == n; o = ctl(o->parent)) {
    int32_t r = GUIslot(o, slHelp);
    if (r > 0) {
      GUIrunaction(r, o->Level);
      return;
    }
  }
}

void GUImenukey() {
  tScreen* w = GUIwinobj(wl.active);
  if (tControl* m = w ? ctl(w->Menu) : nullptr) GUIslot(m, slCommand);
}

int32_t GUIusermsg(int32_t) {
  tScreen* w = GUIfirstwin();
  if (!w) return -1;
  for (tControl* c = ctl(w->child); c; c = ctl(c->next)) {
    if (c->type != 21) continue;
    int32_t r = GUIslot(c, slCommand);
    if (r >= 0) {
      if (r > 0) GUIrunaction(r, c->Level);
      return 0;
    }
  }
  return -1;
}

}  // namespace vendrika
