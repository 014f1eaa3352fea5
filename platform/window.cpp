/*
 * Keeps the desktop as a map of numbered windows plus front-first lists of ids, one for the top
 * level and one in each window for its children. What shows of a window is computed from these
 * lists on demand and not stored. A change to position, order or visibility follows one pattern:
 * take snap and desktopvisible, make the change, then let expose compare and add the uncovered
 * parts to the update regions. Painting is left to the callers, who find work through
 * pwpaintpending; only the bare desktop is filled here. Creating and destroying send messages,
 * whose handlers may change the windows meanwhile.
 */
#include "platform/window.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/draw.h"
#include "platform/queue.h"

namespace vendrika {

namespace {

struct pwindow {
  int id = 0;
  // A child has parent set and owner 0; a top-level window has parent 0 and perhaps an owner. Code
  // here tells the two kinds apart by parent.
  int parent = 0;
  int owner = 0;
  uint32_t flags = 0;
  prect rect;  // relative to the parent's client area, or the desktop
  bool shown = false;
  std::string title;
  int32_t user = 0;
  pregion update;  // client coordinates
  std::vector<int> children;  // front first
};

struct desktop {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  std::map<int, pwindow> wins;
  std::vector<int> top;  // top-level windows, front first
  int nextid = 1;
  int focus = 0, active = 0, capture = 0;
  pcaretinfo caret;
  pcursorkind cursor = pcurArrow;
  int beeps = 0;
  int px = 0, py = 0;
};

// The first use without desktopinit sets up a 1024 x 768 desktop, so the other functions need no
// check for one. A width of 0 marks the desktop as not yet set up.
desktop& D() {
  static desktop d;
  if (d.w == 0) {
    d.w = 1024;
    d.h = 768;
    d.pixels.assign(size_t(d.w) * d.h, kDesktopColour);
  }
  return d;
}

// Ids start at 1, so 0 gives null, which ends the climbs through parent. The pointer stays good
// while other windows are added or erased, but not once its own window is.
pwindow* W(int id) {
  auto& m = D().wins;
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

// The list that holds w itself, for reading and for reordering. A child's parent must still exist.
std::vector<int>& siblings(const pwindow& w) {
  if (w.parent) return W(w.parent)->children;
  return D().top;
}

// Adds the offset of each ancestor in turn. A child at 10, 10 in a parent at 100, 50 starts at
// 110, 60. The result is not clipped to the ancestors.
prect screenrect(const pwindow& w) {
  prect r = w.rect;
  for (const pwindow* p = W(w.parent); p; p = W(p->parent)) r = r.offset(p->rect.left, p->rect.top);
  return r;
}

bool shownchain(const pwindow& w) {
  for (const pwindow* p = &w; p; p = W(p->parent))
    if (!p->shown) return false;
  return true;
}

// Starts from the whole rectangle and climbs to the top level. Each level clips to the ancestor
// and takes away the siblings in front, which are those listed before the window itself. The
// window's own children come off last. The result is in desktop coordinates.
pregion visible(const pwindow& w) {
  if (!shownchain(w)) return {};
  pregion r(screenrect(w));
  for (const pwindow* c = &w; c; c = W(c->parent)) {
    if (c != &w) r.intersect(screenrect(*c));
    for (int s : siblings(*c)) {
      if (s == c->id) break;
      const pwindow* o = W(s);
      if (o && o->shown && !(o->flags & pwTransparent)) r.subtract(screenrect(*o));
    }
  }
  for (int ch : w.children) {
    const pwindow* o = W(ch);
    if (o && o->shown && !(o->flags & pwTransparent)) r.subtract(screenrect(*o));
  }
  return r;
}

using snapshot = std::map<int, pregion>;

// Must be taken before the change, since expose works by difference. The regions are in desktop
// coordinates.
snapshot snap() {
  snapshot s;
  for (auto& [id, w] : D().wins) s[id] = visible(w);
  return s;
}

pregion desktopvisible() {
  pregion r(prect{0, 0, D().w, D().h});
  for (int id : D().top) {
    const pwindow* w = W(id);
    // Transparent windows are taken away here too, so the desktop under one is filled again when
    // it goes.
    if (w && w->shown) r.subtract(screenrect(*w));
  }
  return r;
}

void fillscreen(const pregion& r, uint32_t colour) {
  desktop& d = D();
  for (const prect& q : r.rects()) {
    prect c = rectand(q, {0, 0, d.w, d.h});
    for (int y = c.top; y < c.bottom; ++y) std::fill_n(&d.pixels[size_t(y) * d.w + c.left], c.width(), colour);
  }
}

// Invalidates what a change uncovered; `moved` gets all of itself.
void expose(const snapshot& before, const pregion& deskbefore, int moved) {
  for (auto& [id, w] : D().wins) {
    pregion now = visible(w);
    // A window absent from the snapshot is new and gets all that shows of it. Ids start at 1, so a
    // `moved` of 0 singles out no window.
    if (id != moved) {
      auto it = before.find(id);
      if (it != before.end()) now.subtract(it->second);
    }
    if (now.empty()) continue;
    prect s = screenrect(w);
    // Update regions are kept in client coordinates, so the desktop region is shifted back by the
    // window's origin.
    now.offset(-s.left, -s.top);
    w.update.unite(now);
  }
  pregion desk = desktopvisible();
  desk.subtract(deskbefore);
  fillscreen(desk, kDesktopColour);
}

void raise(int id) {
  pwindow* w = W(id);
  auto& sib = siblings(*w);
  sib.erase(std::find(sib.begin(), sib.end(), id));
  sib.insert(sib.begin(), id);
  if (!w->parent) {
    // Owned windows stay above their owner.
    std::vector<int> owned;
    for (int t : D().top)
      if (W(t)->owner == id) owned.push_back(t);
    // Raising from back to front keeps the order among the owned windows. With B, A, O in the list
    // and O owning both, raising O gives O, B, A, then A gives A, O, B and B gives B, A, O.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) raise(*it);
  }
}

// Owned windows go first, then the window gets its message, then its children go, and only then is
// it unlinked and erased. The ids are gathered into copies because each nested call changes the
// map and the lists.
void destroytree(int id) {
  pwindow* w = W(id);
  if (!w) return;
  std::vector<int> owned;
  for (auto& [oid, o] : D().wins)
    if (o.owner == id && !o.parent && oid != id) owned.push_back(oid);
  for (int o : owned) destroytree(o);
  psend(id, msgDestroy);
  // A handler may have destroyed this window already, so the pointer is looked up again after
  // anything that sends messages.
  w = W(id);
  if (!w) return;
  std::vector<int> kids = w->children;
  for (int c : kids) destroytree(c);
  w = W(id);
  if (!w) return;
  auto& sib = siblings(*w);
  sib.erase(std::remove(sib.begin(), sib.end(), id), sib.end());
  desktop& d = D();
  // No focus, activation, capture or caret may keep naming an id that is about to vanish.
  if (d.focus == id) d.focus = 0;
  if (d.active == id) d.active = 0;
  if (d.capture == id) d.capture = 0;
  if (d.caret.win == id) d.caret = {};
  pqueueforget(id);
  pdcforget(id);
  d.wins.erase(id);
}

}  // namespace

void desktopinit(int w, int h) {
  desktop& d = D();
  // The old windows are dropped without a destroy message, and numbering starts again at 1, so ids
  // from before the call must not be used after it.
  d.wins.clear();
  d.top.clear();
  d.nextid = 1;
  d.focus = d.active = d.capture = 0;
  d.caret = {};
  d.cursor = pcurArrow;
  d.beeps = 0;
  d.px = d.py = 0;
  // At least one pixel each way; a width of 0 would also make D() set up its default desktop
  // again.
  d.w = std::max(1, w);
  d.h = std::max(1, h);
  d.pixels.assign(size_t(d.w) * d.h, kDesktopColour);
  pqueuereset();
  pdrawreset();
}

int desktopwidth() { return D().w; }
int desktopheight() { return D().h; }
// Rows of desktopwidth() pixels, top to bottom. The pointer must be fetched again after
// desktopinit, which refills the vector.
uint32_t* desktoppixels() { return D().pixels.data(); }

int pwcreate(const pwcreateinfo& info) {
  desktop& d = D();
  if (info.owner && !W(info.owner)) return 0;
  if ((info.flags & pwChild) && !info.owner) return 0;
  snapshot before = snap();
  pregion deskbefore = desktopvisible();
  pwindow w;
  w.id = d.nextid++;
  w.flags = info.flags;
  if (info.flags & pwChild)
    w.parent = info.owner;
  else
    w.owner = info.owner;
  w.rect = {info.x, info.y, info.x + std::max(0, info.width), info.y + std::max(0, info.height)};
  w.shown = info.visible;
  int id = w.id;
  d.wins[id] = std::move(w);
  pwindow* pw = W(id);
  siblings(*pw).insert(siblings(*pw).begin(), id);
  if (!pw->parent) raise(id);
  psend(id, msgCreate);
  // The create handler may have destroyed the window, so it is looked up again here and for the
  // result. A hidden window uncovers nothing and needs no exposing.
  if (W(id) && info.visible) expose(before, deskbefore, id);
  return W(id) ? id : 0;
}

void pwdestroy(int win) {
  if (!W(win)) return;
  snapshot before = snap();
  pregion deskbefore = desktopvisible();
  destroytree(win);
  expose(before, deskbefore, 0);
}

bool pwexists(int win) { return W(win) != nullptr; }

void pwsetpos(int win, int x, int y, int w, int h, pwz z) {
  pwindow* p = W(win);
  if (!p) return;
  snapshot before = snap();
  pregion deskbefore = desktopvisible();
  prect r{x, y, x + std::max(0, w), y + std::max(0, h)};
  bool changed = !(r == p->rect);
  p->rect = r;
  if (z == pwzTop) {
    raise(win);
  } else if (z == pwzBottom) {
    auto& sib = siblings(*p);
    sib.erase(std::find(sib.begin(), sib.end(), win));
    sib.push_back(win);
  }
  // After a move or resize the old update region no longer fits; expose then adds everything that
  // shows. A change of order alone keeps it and adds only what was uncovered.
  if (changed) p->update.clear();
  expose(before, deskbefore, changed ? win : 0);
}

void pwshow(int win, bool show) {
  pwindow* p = W(win);
  // Asking for the present state does nothing, so a second hide does not raise the caret's hide
  // count again.
  if (!p || p->shown == show) return;
  snapshot before = snap();
  pregion deskbefore = desktopvisible();
  p->shown = show;
  if (!show) {
    p->update.clear();
    if (D().caret.win == win) pcarethide();
  }
  expose(before, deskbefore, show ? win : 0);
}

bool pwvisible(int win) {
  pwindow* p = W(win);
  return p && shownchain(*p);
}

void pwsettitle(int win, const std::string& title) {
  if (pwindow* p = W(win)) p->title = title;
}
std::string pwtitle(int win) {
  pwindow* p = W(win);
  return p ? p->title : std::string();
}
void pwsetuser(int win, int32_t value) {
  if (pwindow* p = W(win)) p->user = value;
}
int32_t pwuser(int win) {
  pwindow* p = W(win);
  return p ? p->user : 0;
}
int pwparent(int win) {
  pwindow* p = W(win);
  return p ? p->parent : 0;
}
int pwowner(int win) {
  pwindow* p = W(win);
  return p ? p->owner : 0;
}
uint32_t pwflags(int win) {
  pwindow* p = W(win);
  return p ? p->flags : 0;
}
prect pwrect(int win) {
  pwindow* p = W(win);
  return p ? p->rect : prect{};
}
prect pwscreenrect(int win) {
  pwindow* p = W(win);
  return p ? screenrect(*p) : prect{};
}
void pwclienttoscreen(int win, int& x, int& y) {
  prect r = pwscreenrect(win);
  x += r.left;
  y += r.top;
}
pregion pwvisibleregion(int win) {
  pwindow* p = W(win);
  return p ? visible(*p) : pregion{};
}

// Goes down one level at a time: the first hit in a front-first list wins, then its children are
// tried. A transparent window is passed over together with its children.
int pwfrompoint(int x, int y) {
  const std::vector<int>* list = &D().top;
  int found = 0;
  for (;;) {
    int hit = 0;
    for (int id : *list) {
      const pwindow* w = W(id);
      if (w && w->shown && !(w->flags & pwTransparent) && screenrect(*w).contains(x, y)) {
        hit = id;
        break;
      }
    }
    if (!hit) return found;
    found = hit;
    list = &W(hit)->children;
  }
}

std::vector<int> pwzorder() { return D().top; }

bool pwcovered(int win, const prect& r) {
  pwindow* p = W(win);
  if (!p) return false;
  // The rectangle is moved to the desktop and clipped to the window, so an area wholly outside it
  // counts as not covered.
  prect s = rectand(r.offset(screenrect(*p).left, screenrect(*p).top), screenrect(*p));
  if (s.empty()) return false;
  // Windows in front of an ancestor cover the window as well, so every level up to the top is
  // checked. The window's own children do not count.
  for (const pwindow* c = p; c; c = W(c->parent)) {
    for (int id : siblings(*c)) {
      if (id == c->id) break;
      const pwindow* o = W(id);
      if (o && o->shown && !(o->flags & pwTool) && !rectand(screenrect(*o), s).empty()) return true;
    }
  }
  return false;
}

void pwinvalidate(int win, const prect* r) {
  pwindow* p = W(win);
  if (!p) return;
  // Only what shows now is recorded. Covered parts need no note, because expose adds them when
  // they come into view; a hidden window gets nothing.
  pregion v = visible(*p);
  prect s = screenrect(*p);
  v.offset(-s.left, -s.top);
  if (r) v.intersect(*r);
  p->update.unite(v);
}

void pwvalidate(int win) {
  if (pwindow* p = W(win)) p->update.clear();
}

pregion pwupdate(int win) {
  pwindow* p = W(win);
  return p ? p->update : pregion{};
}

int pwpaintpending() {
  // Front-most first: walk top-level windows and their children.
  std::vector<int> stack(D().top.rbegin(), D().top.rend());
  while (!stack.empty()) {
    int id = stack.back();
    stack.pop_back();
    const pwindow* w = W(id);
    if (!w || !w->shown) continue;
    if (!w->update.empty()) return id;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
  }
  return 0;
}

// An id that is not a window clears the focus; pwsetcapture treats the capture the same way.
void pwsetfocus(int win) { D().focus = W(win) ? win : 0; }
int pwfocus() { return D().focus; }
// A child activates its top-level ancestor, which also comes to the front with the windows it
// owns. An unknown id leaves no window active.
void pwactivate(int win) {
  pwindow* p = W(win);
  while (p && p->parent) p = W(p->parent);
  D().active = p ? p->id : 0;
  if (p) {
    snapshot before = snap();
    pregion deskbefore = desktopvisible();
    raise(p->id);
    expose(before, deskbefore, 0);
  }
}
int pwactive() { return D().active; }
void pwsetcapture(int win) { D().capture = W(win) ? win : 0; }
int pwcapture() { return D().capture; }

void pcaretcreate(int win, int w, int h) {
  if (!W(win)) return;
  // There is one caret, so this replaces it whichever window had it.
  D().caret = {win, 0, 0, w, h, 1};
}
void pcaretdestroy() { D().caret = {}; }
void pcaretshow() {
  if (D().caret.win && D().caret.hidecount > 0) --D().caret.hidecount;
}
void pcarethide() {
  if (D().caret.win) ++D().caret.hidecount;
}
void pcaretmove(int x, int y) {
  D().caret.x = x;
  D().caret.y = y;
}
pcaretinfo pcaret() { return D().caret; }

void pcursorset(pcursorkind k) { D().cursor = k; }
pcursorkind pcursor() { return D().cursor; }

// The match is exact, including case; out is left alone when the name is unknown.
bool pcursorbyname(const std::string& name, pcursorkind& out) {
  static const std::pair<const char*, pcursorkind> names[] = {
      {"IDC_SplitH", pcurSplitH}, {"IDC_SplitHR", pcurSplitHR}, {"IDC_SplitHL", pcurSplitHL}, {"IDC_SplitV", pcurSplitV}};
  for (auto& [n, k] : names)
    if (name == n) {
      out = k;
      return true;
    }
  return false;
}

namespace {
// Cursor pictures are drawn on a 32 x 32 grid: black outline, white body.
struct cursorpainter {
  pcursorimage img;
  // All pixels start as 0, fully transparent; the shapes then paint over each other, so later
  // calls win.
  cursorpainter() { img.argb.assign(32 * 32, 0); }
  // Points off the grid are dropped, so shapes may reach past its edge.
  void px(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < 32 && y < 32) img.argb[y * 32 + x] = c;
  }
  void box(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) px(x, y, c);
  }
  // A thick line with a black border.
  void bar(int x0, int y0, int x1, int y1) {
    box(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 0xFF000000);
    box(x0, y0, x1, y1, 0xFFFFFFFF);
  }
  void arrowhead(int cx, int cy, int dx, int dy) {
    // Triangle pointing along (dx, dy) with its tip at (cx, cy).
    for (int i = 0; i < 5; ++i)
      for (int j = -i; j <= i; ++j) {
        // Step i lies i pixels behind the tip and is 2i + 1 wide; the last one is all black and
        // closes the base. With the tip at 8, 1 pointing up, step 2 is row 3 from x 6 to 10.
        int x = cx - dx * i + (dy ? j : 0), y = cy - dy * i + (dx ? j : 0);
        px(x, y, (j == -i || j == i || i == 4) ? 0xFF000000 : 0xFFFFFFFF);
      }
  }
};
}  // namespace

pcursorimage pcursorpicture(pcursorkind k) {
  cursorpainter p;
  auto& img = p.img;
  switch (k) {
    case pcurIBeam:
      img.hotx = 8, img.hoty = 8;
      p.bar(8, 1, 8, 15), p.bar(5, 1, 11, 1), p.bar(5, 15, 11, 15);
      break;
    case pcurCross:
      img.hotx = 8, img.hoty = 8;
      p.bar(8, 1, 8, 15), p.bar(1, 8, 15, 8);
      break;
    case pcurSizeNS:
    case pcurSplitV:
      img.hotx = 8, img.hoty = 8;
      p.bar(8, 2, 8, 14), p.arrowhead(8, 1, 0, -1), p.arrowhead(8, 15, 0, 1);
      if (k == pcurSplitV) p.bar(3, 7, 13, 9);
      break;
    case pcurSizeWE:
    case pcurSplitH:
    case pcurSplitHL:
    case pcurSplitHR:
      img.hotx = 8, img.hoty = 8;
      p.bar(2, 8, 14, 8);
      // The HR form keeps only the right arrowhead, the HL form only the left.
      if (k != pcurSplitHR) p.arrowhead(1, 8, -1, 0);
      if (k != pcurSplitHL) p.arrowhead(15, 8, 1, 0);
      if (k != pcurSizeWE) p.bar(7, 3, 9, 13);
      break;
    case pcurSizeNWSE:
    case pcurSizeNESW:
      img.hotx = 8, img.hoty = 8;
      for (int i = 2; i <= 14; ++i) {
        int x = k == pcurSizeNWSE ? i : 16 - i;
        p.box(x - 1, i - 1, x + 1, i + 1, 0xFF000000);
      }
      // A second pass, because each black block covers the centre of the one before it.
      for (int i = 2; i <= 14; ++i) p.px(k == pcurSizeNWSE ? i : 16 - i, i, 0xFFFFFFFF);
      break;
    case pcurWait:
      img.hotx = 8, img.hoty = 8;
      p.box(3, 1, 13, 15, 0xFF000000);
      p.box(4, 2, 12, 14, 0xFFFFFFFF);
      for (int y = 3; y <= 13; ++y) {
        int half = y < 8 ? 8 - y : y - 8;
        // Row 3 has a half of 5 and fills x 4 to 12, row 7 only x 8, and row 8 nothing, which
        // gives two triangles meeting in the middle.
        p.box(8 - half + 1, y, 8 + half - 1, y, 0xFF000000);
      }
      break;
    default:  // the arrow
      img.hotx = 0, img.hoty = 0;
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x <= y && x < 12; ++x) {
          // Below row 12 the arrow tapers: row 13 keeps x 0 to 3, row 16 only x 0.
          if (y > 12 && x > 16 - y) continue;
          bool edge = x == 0 || x == y || x == 11 || y == 16 || (y > 12 && x == 16 - y) || (y == 12 && x > 7);
          p.px(x, y, edge ? 0xFF000000 : 0xFFFFFFFF);
        }
      break;
  }
  return img;
}

void ppointer(int& x, int& y) {
  x = D().px;
  y = D().py;
}

void psetpointer(int x, int y) {
  D().px = x;
  D().py = y;
}

void pbeep() { ++D().beeps; }
int pbeepcount() { return D().beeps; }

}  // namespace vendrika
