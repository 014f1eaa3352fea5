/*
 * Turns compiled screen records into trees of arena objects, then links, places, walks and
 * destroys those trees. GUIscreenbuild makes the window, its menu and its toolbars, then hands
 * each control record to GUIctlcreate, which measures it, patches it from variables through
 * applyoverrides and calls the constructor set for its kind. Two values travel between these steps
 * in the global build: the number GUIlinkobj stores and the override address GUIctlinit takes, so
 * both must be set before the object is made. Walks start from the window in fw.curentry. Before
 * an object's memory is freed, its address is removed from fw and the window entries.
 */
#include "gui/screen.h"

#include <string>
#include <vector>

#include "compiler/modarea.h"
#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/resources.h"
#include "gui/sessions.h"
#include "gui/windows.h"
#include "interp/workarea.h"
#include "platform/trace.h"

namespace vendrika {

tBuildState build;
tFramework fw;

namespace {

// A static inside the function exists from its first use, so a class table can be registered while
// other files' globals are still being initialised.
std::vector<const tClassTable*>& classes() {
  static std::vector<const tClassTable*> t;
  return t;
}

// Indexed by item kind. Entry 0 stays null because GUIsetconstructor takes kinds from 1 up; a null
// entry makes GUIctlcreate skip the record.
tConstructor ctors[kItemKinds + 1] = {};

// A report of something a record asked for that was not done.
void refused(const std::string& what) {
  // Counts every refusal reported here, which includes unknown control kinds, short screen records
  // and too deep nesting as well as overrides.
  ++build.skipped;
  traceline("screen: " + what);
}

// Bytes of a level's module area from p to its end, 0 when p is not in it.
int32_t arealeft(int32_t level, const uint8_t* p) {
  if (!curmodules || level < 0 || level >= kModuleLevels) return 0;
  const tModuleLevel& m = curmodules->level[level];
  if (!m.loaded() || p < m.bytes() || p >= m.bytes() + m.areasize) return 0;
  return int32_t(m.bytes() + m.areasize - p);
}

// Zeroes each framework word that holds o's address. Without it a later event or focus change
// would follow an address whose memory has been freed.
void clearrefs(tControl* o) {
  GUItipforget(o);
  uint32_t a = ca(o);
  if (fw.tracking == a) fw.tracking = 0;
  if (fw.hovered == a) fw.hovered = 0;
  if (fw.focus == a) fw.focus = 0;
  if (fw.prevfocus == a) fw.prevfocus = 0;
  if (fw.lastlinked == a) fw.lastlinked = 0;
}

void freeobj(tControl* o, bool calldestroy) {
  // The destroy slot runs first, while the object and its links are intact; the references are
  // cleared after it, so one set by the slot goes too.
  if (calldestroy) GUIslot(o, slDestroy);
  clearrefs(o);
  for (auto& e : wl.entry)
    if (e.object == ca(o)) e.object = 0;
  freemem(o);
}

// Takes o out of its parent's child list; the sibling before it, or null.
tControl* unlinkchild(tControl* o) {
  // Null means that o was the first child, but also that it has no parent or is not in the list.
  // Since o->next is zeroed, a caller that needs the old position must take it from the result or
  // from p->child.
  tControl* p = ctl(o->parent);
  if (!p) return nullptr;
  tControl* prev = nullptr;
  for (tControl* c = ctl(p->child); c; prev = c, c = ctl(c->next)) {
    if (c != o) continue;
    if (prev) prev->next = o->next;
    else p->child = o->next;
    o->next = 0;
    return prev;
  }
  return nullptr;
}

}  // namespace

uint32_t GUIregisterclass(const tClassTable* t) {
  auto& c = classes();
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i] == t) return uint32_t(i + 1);
  // The number is the index plus one, which keeps 0 for an object without a class. Tables are not
  // removed, so a number stays good for the life of the program.
  c.push_back(t);
  return uint32_t(c.size());
}

const tClassTable* GUIclassof(const tControl* o) {
  if (!o || o->ControlJump == 0 || o->ControlJump > classes().size()) return nullptr;
  return classes()[o->ControlJump - 1];
}

bool GUIhasslot(const tControl* o, int32_t slot) {
  const tClassTable* t = GUIclassof(o);
  return t && slot >= 0 && slot < kSlots && t->slot[slot];
}

int32_t GUIslot(tControl* o, int32_t slot) {
  return GUIhasslot(o, slot) ? GUIclassof(o)->slot[slot](o) : -1;
}

void GUIsetconstructor(int32_t kind, tConstructor fn) {
  if (kind >= 1 && kind <= kItemKinds) ctors[kind] = fn;
}

int32_t GUIbodylength(const uint8_t* body, int32_t avail) {
  if (avail < 1) return -1;
  // Fixed lengths by kind; negative: the byte at -n plus n + 1.
  static const int32_t lengths[kItemKinds + 1] = {0,  46, 55, 44, 53, -19, 42, 43, 31, 33, 0,
                                                  0,  0,  0,  53, -39, 0,  53, 0,  41, 42, 17};
  // A positive entry is the whole length. Otherwise a length byte inside the body decides: kind 5
  // has -19, so a value of 8 at byte 19 gives 8 + 19 + 1 = 28. An entry of 0, or a kind above the
  // table, uses byte 16 in the same way.
  int32_t kind = body[0];
  int32_t len = kind <= kItemKinds ? lengths[kind] : 0;
  int32_t at = len < 0 ? -len : 16;
  if (len <= 0) {
    // The length byte itself must lie within avail before it is read.
    if (avail <= at) return -1;
    len = body[at] + at + 1;
  }
  return len <= avail ? len : -1;
}

// The record is a count byte, n entries of six bytes (type, offset, four-byte variable reference)
// and then the body. Values are written into the body where it lies in the record, so the caller
// must have checked that all of it fits.
int32_t applyoverrides(uint8_t* record, int32_t bodylen) {
  int32_t n = record[0];
  uint8_t* body = record + 1 + 6 * n;
  build.overrides = rtaddr(record);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = record + 1 + 6 * i;
    int32_t type = e[0], off = e[1];
    // Types 0 and 1 write one byte, 3 and 9 write four, the others two. A type 9 entry at offset
    // 44 of a 46-byte body would end at 48 and is refused.
    int32_t width = type <= 1 ? 1 : type == 3 || type == 9 ? 4 : 2;
    if (type >= 12) continue;
    if (off + width > bodylen) {
      refused("override at " + std::to_string(off) + " does not fit a body of " + std::to_string(bodylen));
      continue;
    }
    uint32_t va = refaddr(e + 2);
    int32_t* v = va ? rtcheck<int32_t>(va) : nullptr;
    if (!v) {
      refused("override names no variable");
      continue;
    }
    int32_t value = *v;
    uint8_t* at = body + off;
    if (width == 1) *at = uint8_t(value);
    else if (width == 4) putu32(at, uint32_t(value));
    else if (type == 4) putu16(at, uint16_t(value >= 0 ? getu16(at) | value : getu16(at) & ~(-value)));
    else putu16(at, uint16_t(value));
  }
  return 6 * n;
}

// Resets the shared header only; fields a larger object has behind it keep what they held.
void GUIctlinit(tControl* o, int32_t level) {
  *o = tControl{};
  o->Level = level;
  o->framestyle = 1;
  o->visibility = 2;
  o->enable = 2;
  o->tabstop = 2;
  o->cursor = 1;
  o->focusstate = 1;
  o->widget = -1;
  // Takes the address applyoverrides left and clears it, so a second object made by the same
  // constructor does not claim the same override list.
  o->overrides = build.overrides;
  build.overrides = 0;
}

int32_t GUIctlcreate(uint8_t* record, tControl* parent, int32_t number, int32_t avail) {
  build.nextnumber = number;
  // A record needs at least its override count and a kind byte.
  if (avail < 2) return -1;
  int32_t n = record[0];
  int32_t head = 1 + 6 * n;
  if (head >= avail) return -1;
  uint8_t* body = record + head;
  int32_t len = GUIbodylength(body, avail - head);
  if (len < 0) return -1;
  // The first length bounds what the overrides may write. The kind is read again further down,
  // because an override at offset 0 can change it as well.
  if (n) {
    applyoverrides(record, len);
    // An override may have changed the byte the length is read from.
    len = GUIbodylength(body, avail - head);
    if (len < 0) return -1;
  }
  int32_t kind = body[0];
  tConstructor c = kind <= kItemKinds ? ctors[kind] : nullptr;
  // The recorded length holds even when a constructor fails, so the records
  // that follow are read where they are.
  if (c) c(body, parent);
  else refused("control kind " + std::to_string(kind) + " skipped");
  // Drops the address if no constructor took it, or the next object built would be tied to this
  // record's overrides.
  build.overrides = 0;
  // Counts from the override count on: two overrides and a kind 1 body make 13 + 46 = 59.
  return head + len;
}

namespace {

constexpr int32_t kWindowBody = 48;  // window record up to the control count

// Raised depth and busy state, restored on every way out.
struct BuildScope {
  BuildScope() {
    ++build.depth;
    build.layoutbusy = 2;
  }
  // Inner builds leave the busy mark at 2; only the end of the outermost one sets it back to 1.
  ~BuildScope() {
    --build.depth;
    build.building = build.depth > 0;
    if (build.depth == 0) build.layoutbusy = 1;
  }
};

tScreen* toolbar(uint8_t* wbody, int32_t off, int32_t placement, tScreen* win) {
  uint16_t h = getu16(wbody + off);
  return h ? GUIscreenbuild(h, placement, win) : nullptr;
}

}  // namespace

// Builds a menu bar from its record for a window; set by the menu class.
tControl* (*menubarctor)(uint8_t* wbody, tScreen* win) = nullptr;

tScreen* GUIscreenbuild(uint32_t handle, int32_t placement, tControl* parent) {
  // Entered before the depth test, so this build is counted in it: the eighth level is built and
  // the ninth is refused.
  BuildScope scope;
  if (build.depth > kMaxBuildDepth) {
    if (curwork) setmsg(kMsgScreenDepth);
    refused("screens nested deeper than " + std::to_string(kMaxBuildDepth));
    // Shown at the ninth level only, so a build started while the box is up does not open another.
    if (build.depth == kMaxBuildDepth + 1) GUImsgbox("Canvas", "Screens are nested too deeply.", 2);
    return nullptr;
  }
  // The level sits above the 14 offset bits: 0x8005 is level 2, offset 5. An unsigned shift cannot
  // give a negative level, so only the upper bound is tested.
  int32_t level = int32_t(handle >> 14);
  if (!curmodules || level >= kModuleLevels) return nullptr;
  tModuleLevel& m = curmodules->level[level];
  const uint8_t* list = m.loaded() ? namelist(m, kHeadScreens) : nullptr;
  uint32_t off = handle & 0x3fff;
  // The object number is the two bytes at offset 3 behind the handle's position, hence the test
  // for five bytes before the end of the list.
  if (list && int64_t(off) + 5 <= entrylength(m, kHeadScreens)) build.nextnumber = getu16(list + off + 3);
  uint32_t dir = resword(handle, kHeadScreens);
  uint32_t bodyaddr = dir ? resbase(dir) : 0;
  if (!bodyaddr) return nullptr;
  uint8_t* rec = rtptr<uint8_t>(bodyaddr);
  int32_t len = entrylength(m, int32_t(dir & 0x3fff));
  int32_t head = 1 + 6 * rec[0];
  if (head + kWindowBody + 1 > len) {
    refused("screen record shorter than a window");
    return nullptr;
  }
  build.building = 1;
  uint8_t* wbody = rec + head;
  // Limited to the 48 window bytes, so an override cannot change the control count that follows
  // them.
  if (rec[0]) applyoverrides(rec, kWindowBody);
  tScreen* win = GUIframecreate(wbody, parent, placement, level);
  build.overrides = 0;
  if (!win) return nullptr;
  if (getu16(wbody + 11) && menubarctor) win->Menu = ca(menubarctor(wbody, win));
  win->TopToolbar = ca(toolbar(wbody, 13, kDockTop, win));
  win->BottomToolbar = ca(toolbar(wbody, 17, kDockBottom, win));
  win->LeftToolbar = ca(toolbar(wbody, 15, kDockLeft, win));
  int32_t count = wbody[48];
  int32_t at = head + kWindowBody + 1;
  for (int32_t i = 0; i < count; ++i) {
    // Each control record has a two-byte number in front, which the returned length leaves out.
    // After a failure the start of the next record is unknown, so the loop ends and the controls
    // already built stay.
    int32_t used = at + 2 < len ? GUIctlcreate(rec + at + 2, win, geti16(rec + at), len - at - 2) : -1;
    if (used < 0) {
      refused("control " + std::to_string(i + 1) + " of " + std::to_string(count) + " runs past the screen record");
      break;
    }
    at += 2 + used;
  }
  sessions.pendingevent = 0;
  int32_t when = getu16(wbody + 46);
  int32_t onopen = when ? GUIfindevent(when, level, kWhenRightClicked) : 0;
  // Toolbars and other nested screens stop here; placing, activation and the on-open action belong
  // to the outermost build, whose depth is still 1.
  if (build.depth > 1) return win;
  if (onopen) {
    build.onopen = onopen;
    build.onopenlevel = level;
  }
  if (win->Entry >= 0 && !(win->WinFlags & wfNoNative)) {
    int32_t n = win->Entry;
    const tWindowEntry& e = wl.entry[n];
    GUIwinplace(n, e.x + win->left, e.y + win->top, win->fullw, win->fullh, 1);
    // With no active window, only entry 0 is activated.
    if (!(wl.active < 0 && n != 0)) GUIwinactivate(n, 1);
  }
  return win;
}

void GUIrunonopen() {
  int32_t p = build.onopen;
  if (!p || build.depth > 0) return;
  // Cleared before the action runs, so an action that builds another screen can leave its own
  // on-open action without losing it.
  build.onopen = 0;
  GUIrunaction(p, build.onopenlevel);
}

int32_t* GUIlayout(tControl* o) {
  tScreen* s = asscreen(o);
  return s ? s->ClientRect : nullptr;
}

void GUIplaceobj(tControl* o) {
  tControl* p = ctl(o->parent);
  int32_t x = o->x, y = o->y, w = o->width, h = o->height;
  if (!p) {
    x = y = 0;
    w = canvas.mainw;
    h = canvas.mainh;
  } else {
    // A parent that is not a window lends a copy of its rectangle, so docking inside it takes no
    // space from later siblings.
    int32_t own[4] = {p->left, p->top, p->right, p->bottom};
    int32_t* L = GUIlayout(p);
    if (!L) L = own;
    if (!(o->flags & kPlaceFree)) {
      // Edges are inclusive: in an area from 0 to 99 a right-docked width of 20 starts at 80, and
      // the area then ends at 79.
      x = o->flags & kDockRight ? L[2] - w + 1 : o->flags & kDockLeft ? L[0] : x + L[0];
      y = o->flags & kDockBottom ? L[3] - h + 1 : o->flags & kDockTop ? L[1] : y + L[1];
      // A width below 1 is measured from the right edge. At x = 10 in an area ending at 99, a
      // width of 0 becomes 90 and -5 becomes 85; heights work alike.
      if (w > L[2] - L[0] + 1) w = L[2] - L[0] + 1;
      else if (w < 1) w = w + (L[2] - x) + 1;
      if (h > L[3] - L[1] + 1) h = L[3] - L[1] + 1;
      else if (h < 1) h = h + (L[3] - y) + 1;
      if (o->flags & kDockLeft) L[0] += w;
      else if (o->flags & kDockRight) L[2] -= w;
      else if (o->flags & kDockTop) L[1] += h;
      else if (o->flags & kDockBottom) L[3] -= h;
    }
    if (o->flags & kPlaceAddWin) {
      int32_t px = 0, py = 0;
      if (p->window >= 0 && p->window < 100) px = wl.entry[p->window].x, py = wl.entry[p->window].y;
      x += L[0] + px;
      y += L[1] + py;
    }
    if (w < 1) w = p->fullw - w;
    if (h < 1) h = p->fullh - h;
  }
  o->left = x;
  o->top = y;
  o->fullw = w;
  o->fullh = h;
  o->right = x + w - 1;
  o->bottom = y + h - 1;
  o->border = GUIbordwidth(o->framestyle);
  // The relative corner joins the requested position with the final size.
  o->rright = o->x + w - 1;
  o->rbottom = o->y + h - 1;
}

void GUIlinkobj(tControl* o, tControl* parent) {
  o->number = build.nextnumber;
  o->window = 0;
  o->next = o->child = 0;
  o->parent = ca(parent);
  if (parent) {
    o->window = parent->window;
    // Objects with either flag know their parent but are not in its child list, so walks and
    // GUIdestroytree coming from the parent do not reach them.
    if (!(o->flags & (kPlaceFree | kNotChild))) {
      tControl* c = ctl(parent->child);
      if (!c) parent->child = ca(o);
      else {
        while (c->next) c = ctl(c->next);
        c->next = ca(o);
      }
    }
  }
  fw.lastlinked = ca(o);
  // Comes after linking because placing reads the parent, and may shrink the parent's client
  // rectangle for the next sibling.
  GUIplaceobj(o);
  tScreen* ps = asscreen(parent);
  if (ps && o->enable == 1 && o->tabindex >= 1) {
    // Keeps the lowest tab index seen so far; of two equal ones the first linked stays.
    tControl* f = ctl(ps->FocusField);
    if (!f || f->tabindex > o->tabindex) ps->FocusField = ca(o);
  }
}

int32_t GUIinview(tControl* o) {
  tControl* p = ctl(o->parent);
  if (!p || p->window < 0 || p->window >= 100) return 1;
  tScreen* w = GUIwinobj(p->window);
  if (!w) return 1;
  return o->left <= w->ClientRect[2] && o->top <= w->ClientRect[3] ? 1 : 0;
}

namespace {
tControl* descend(tControl* o) {
  while (o && o->child) o = ctl(o->child);
  return o;
}
}  // namespace

// Parent links lead back up, so the walk needs no stack of its own and no
// depth limit; it stops at the window it started in.
tControl* GUIwalkobj(tControl* o) {
  // Gives only objects without children: a root holding a group of a1 and a2 followed by b gives
  // a1, a2, b. An empty root is given itself. The current window must stay the same during a walk.
  tScreen* root = GUIcurwin();
  if (!root) return nullptr;
  if (!o) return descend(root);
  while (o && o != root) {
    if (o->next) return descend(ctl(o->next));
    o = ctl(o->parent);
  }
  return nullptr;
}

void GUIdestroytree(tControl* root, bool keeproot, bool calldestroy) {
  if (!root) return;
  tControl* o = root;
  for (;;) {
    o = descend(o);
    if (o == root) break;
    tControl* p = ctl(o->parent);
    // Saved before o is freed. Since descend follows first children, o heads its parent's list and
    // next becomes the new head.
    uint32_t next = o->next;
    freeobj(o, calldestroy);
    if (!p) break;  // a tree without parent links: nothing more is reachable
    p->child = next;
    o = next ? ctl(next) : p;
    if (!next) {
      if (p == root) break;
      // p has no children left: destroy it on the next turn.
    }
  }
  root->child = 0;
  if (keeproot) return;
  // Done while root is still whole; descendants that held the focus were dropped from fw as they
  // were freed. The caller unlinks root from its own parent beforehand.
  if (fw.focus == ca(root)) GUIsetfocus(nullptr);
  freeobj(root, calldestroy);
}

void GUIdeleteobj(tControl* o) {
  tControl* p = ctl(o->parent);
  if (p && ctl(p->child) == o && !o->child && p->parent) o = p;
  unlinkchild(o);
  GUIdestroytree(o, false, true);
}

int32_t GUIcallslot(tControl* o, int32_t slot) { return GUIhasslot(o, slot) && GUIslot(o, slot) != -1 ? 0 : -1; }

int32_t GUIbroadcast(tControl* o, int32_t slot) {
  int32_t r = -1;
  // The answer is that of the last direct child that has the slot; results from inside groups are
  // dropped.
  for (tControl* c = ctl(o->child); c; c = ctl(c->next)) {
    if (c->type == kTypeGroup) GUIbroadcast(c, slot);
    if (GUIhasslot(c, slot)) r = GUIslot(c, slot) != -1 ? 0 : -1;
  }
  return r;
}

tScreen* GUIfirstwin() { return wl.chainhead >= 0 ? GUIwinobj(wl.chainhead) : nullptr; }

tScreen* GUIcurwin() {
  tScreen* w = fw.curentry >= 0 ? GUIwinobj(fw.curentry) : nullptr;
  return w ? w : GUIfirstwin();
}

uint32_t GUIrefreshvars(uint32_t frame) {
  const int32_t* k = rtcheck<int32_t>(frame);
  // An unreadable or negative count skips the count word alone.
  if (!k || *k < 0 || !rtvalid(frame + 4, uint32_t(*k) * 4)) return frame + 4;
  int32_t count = *k;
  const uint8_t* refs = rtptr<uint8_t>(frame + 4);
  int32_t saved = fw.curentry;
  if (fw.curentry < 0 || !GUIwinobj(fw.curentry)) fw.curentry = 0;
  for (tControl* o = GUIwalkobj(nullptr); o;) {
    uint8_t* rec = rtptr<uint8_t>(o->overrides);
    bool bound = false;
    int32_t avail = rec ? arealeft(o->Level, rec) : 0;
    for (int32_t i = 0; rec && i < rec[0] && 1 + 6 * i + 6 <= avail && !bound; ++i)
      for (int32_t j = 0; j < count && !bound; ++j) bound = getu32(rec + 1 + 6 * i + 2) == getu32(refs + 4 * j);
    tControl* p = ctl(o->parent);
    if (!bound || !p || o->type == kTypeGroup) {
      o = GUIwalkobj(o);
      continue;
    }
    int32_t number = o->number;
    // The old position is taken before the object goes. The record outlives it, being in the
    // module area and not in the object.
    tControl* prev = unlinkchild(o);
    GUIdestroytree(o, false, true);
    // Zeroed so that the test below can tell whether the constructor linked a new object.
    fw.lastlinked = 0;
    GUIctlcreate(rec, p, number, avail);
    tControl* made = ctl(fw.lastlinked);
    if (made && made->parent == ca(p)) {
      // GUIlinkobj appended the new object at the end; it moves back to the old position so that
      // the walk order stays, and the walk goes on behind it without building it again.
      unlinkchild(made);
      made->next = prev ? prev->next : p->child;
      if (prev) prev->next = ca(made);
      else p->child = ca(made);
      if (p->window >= 0 && p->window < 100) GUIwinsyncpos(p->window);
      o = GUIwalkobj(made);
    } else {
      // Nothing was built again: go on with what followed it.
      o = prev ? GUIwalkobj(prev) : p->child ? descend(ctl(p->child)) : GUIwalkobj(p);
    }
  }
  fw.curentry = saved;
  return frame + 4 + 4 * uint32_t(count);
}

void GUIscreenreset() {
  build = tBuildState{};
  fw = tFramework{};
  GUItipreset();
  GUIwinreset0();
}

}  // namespace vendrika
