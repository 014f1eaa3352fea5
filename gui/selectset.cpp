// The set-selection screens: the expression machine's set-selection
// operation with form 99 opens the application's screen "scrnselectset",
// which keeps the set being selected in an object of its own, and over it
// "scrnsetsselect". The operation does not wait: what the screens do is the
// business of their controls, which reach the set through the object: its
// element lines and their marks as two streams the object owns, and the
// marks made the set's selection.
#include "gui/selectset.h"

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/modarea.h"
#include "gui/resources.h"
#include "gui/screen.h"
#include "gui/sessions.h"
#include "gui/windows.h"
#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/strm.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/famframe.h"
#include "store/store.h"
#include "textui/menus.h"

namespace vendrika {

namespace {

constexpr int32_t kMsgNotSelection = 494, kMsgOwnerGone = 495;

// The selection object: the screen it belongs to, the set, a spare word,
// then the lines the screens show (a memory store holding the element
// labels and their marks, and a stream over each). It is the first
// screen's last child, so it goes with that screen's tree.
struct tSelectSet : tControl {
  uint32_t screen;
  int32_t set;
  int32_t spare;
  uint32_t store, labels, marks, labelstream, markstream;
  uint32_t owner;  // the session whose set it is: its table index + 1, 0 the main one
};

// Makes a session current for a while; the one before comes back after.
class tSessionScope {
 public:
  explicit tSessionScope(tSession* s) {
    if (s && s->state && sessions.current && s != sessions.current) {
      back = sessions.current;
      sessionswitch(s);
    }
  }
  ~tSessionScope() {
    if (back) sessionswitch(back);
  }
  tSessionScope(const tSessionScope&) = delete;
  tSessionScope& operator=(const tSessionScope&) = delete;

 private:
  tSession* back = nullptr;
};

// The session whose set it is, or null when it has ended.
tSession* ownerof(const tSelectSet* o) {
  if (o->owner == 0) return &sessions.main;
  return int32_t(o->owner) <= sessions.count ? sessions.table[o->owner - 1] : nullptr;
}

// The set lies in the dictionary of the session that opened the screens,
// while a button's action runs in the main session: that session is made
// current while the set is read or changed. live is false when it has
// ended.
struct tSetSession {
  explicit tSetSession(const tSelectSet* o) : live(ownerof(o) != nullptr), scope(ownerof(o)) {}
  bool live;
  tSessionScope scope;
};

int32_t handled(tControl*) { return 0; }

// Frees the lines; a viewer still holding a stream finds it no longer
// valid and shows nothing.
void droplines(tSelectSet* o) {
  for (uint32_t* s : {&o->labelstream, &o->markstream}) {
    if (*s && strmvalid(*s)) strmrelease(strmget(*s));
    *s = 0;
  }
  for (uint32_t* l : {&o->labels, &o->marks}) {
    if (*l) listclose(rtptr<tItemList>(*l));
    *l = 0;
  }
  if (o->store) storeclose(rtptr<tStore>(o->store));
  o->store = 0;
}

int32_t destroy(tControl* o) {
  droplines(static_cast<tSelectSet*>(o));
  return 0;
}

const tClassTable& selectclass() {
  static const tClassTable t = [] {
    tClassTable c;
    for (int32_t s : {slTrackMove, slLeftDown, slTrackLeftDown, slTrackLeftUp, slPaint}) c.slot[s] = handled;
    c.slot[slDestroy] = destroy;
    return c;
  }();
  return t;
}

tSelectSet* objectof(const tControl* screen) {
  for (tControl* c = screen ? ctl(screen->child) : nullptr; c; c = ctl(c->next))
    if (c->ControlJump == GUIregisterclass(&selectclass())) return static_cast<tSelectSet*>(c);
  return nullptr;
}

// A list of the object's store with the given lines; 0 when it cannot be
// made whole.
uint32_t makelist(tStore* st, const std::vector<std::string>& lines) {
  tItemList* l = listcreate(st, 0);
  if (!l) return 0;
  for (const std::string& t : lines)
    if (listinsert(l, t.data(), uint32_t(t.size()), nullptr) != 0) {
      listclose(l);
      return 0;
    }
  return rtaddr(l);
}

// The element lines of the object's set and their marks ("1" for a
// member of the selection), made afresh.
bool makelines(tSelectSet* o) {
  droplines(o);
  const int32_t set = o->set, count = set > 0 && dictarea().holds(set, 2) ? dictword(set + 1) : 0;
  // A list holds at most 32767 lines; a larger count is no set's.
  const int32_t l = count > 0 && count <= 32767 ? sellist(set) : 0;
  if (!l) return false;
  std::vector<std::string> labels, marks(size_t(count), "0");
  for (int32_t e = 1; e <= count; ++e) labels.push_back(elementlabel(set, e));
  for (int32_t i = 1; i <= dictarea().at(l); ++i) {
    int32_t e = dictarea().at(l + i);
    if (e >= 1 && e <= count) marks[size_t(e - 1)][0] = '1';
  }
  tStore* st = storecreate(nullptr, sharedlevel(), 0);
  if (!st) return false;
  o->store = rtaddr(st);
  o->labels = makelist(st, labels);
  o->marks = makelist(st, marks);
  tStream* a = o->labels ? strmopenfile(rtptr<tItemList>(o->labels), "elements", 8, 0) : nullptr;
  o->labelstream = a ? rtaddr(a) : 0;
  tStream* b = o->marks ? strmopenfile(rtptr<tItemList>(o->marks), "marks", 5, 0) : nullptr;
  o->markstream = b ? rtaddr(b) : 0;
  if (o->labelstream && o->markstream) return true;
  droplines(o);
  return false;
}

// Makes the marked elements the set's selection, in the set's session; a
// message number, or 0.
int32_t keepmarks(tSelectSet* o) {
  tStream* m = o->markstream && strmvalid(o->markstream) ? strmget(o->markstream) : nullptr;
  const int32_t set = o->set, l = set > 0 ? sellist(set) : 0;
  if (!m || !l) return kMsgNotSelection;
  std::vector<int32_t> kept;
  for (int32_t e = 1, n = strmsize(m, 0); e <= n; ++e) {
    int32_t len = 0;
    const char* t = strmseek(m, 0, e) == 0 ? strmline(m, &len) : nullptr;
    if (t && len > 0 && t[0] == '1') kept.push_back(e);
  }
  // Nothing marked leaves the selection as it was, as the element lists
  // do; it is said, and the statement goes on (the screens close).
  if (kept.empty()) {
    std::fprintf(stderr, "vendrika: no element is marked; the set's selection stays as it was\n");
    return 0;
  }
  if (!dictarea().holds(l, 1 + int32_t(kept.size()))) return kMsgNotSelection;
  dictarea().at(l) = int32_t(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) dictarea().at(l + 1 + int32_t(i)) = kept[i];
  return 0;
}

}  // namespace

namespace {

// Builds both screens and the object over parent; the second screen, or 0
// with the message number in *failed (taken out of the building session).
uint32_t buildscreens(uint32_t first, tControl* parent, int32_t set, uint32_t owner, int32_t* failed) {
  auto fail = [&] {
    *failed = msg() ? msg() : kMsgNoScreen;
    setmsg(0);
    return 0u;
  };
  tScreen* s = GUIscreenbuild(first, 0, parent);
  if (!s) return fail();
  auto* o = static_cast<tSelectSet*>(getmem(sizeof(tSelectSet)));
  if (!o) return fail();
  GUIctlinit(o, int32_t(first >> 14));
  o->ControlJump = GUIregisterclass(&selectclass());
  o->type = kTypeSession;
  o->flags = kNoHit;
  o->screen = ca(s);
  o->set = set;
  o->spare = 0;
  o->store = o->labels = o->marks = o->labelstream = o->markstream = 0;
  o->owner = owner;
  GUIlinkobj(o, s);
  // Without the second screen the first stays open, and the failure is said.
  uint32_t second = resfindname(kHeadScreens, "scrnsetsselect");
  tScreen* t = second ? GUIscreenbuild(second, 0, s) : nullptr;
  if (!t) return fail();
  // The frame was drawn before the second screen was built inside it.
  GUIwinredraw(s->window);
  return ca(t);
}

}  // namespace

uint32_t selectsetscreen(int32_t set) {
  uint32_t first = resfindname(kHeadScreens, "scrnselectset");
  if (!first) {
    setmsg(kMsgNoScreen);
    return 0;
  }
  // The set is the asking session's; the screens are the application's,
  // so they are built in the main session, whose variables their controls
  // name and whose procedures their actions run.
  uint32_t owner = 0;
  for (int32_t i = 0; i < sessions.count; ++i)
    if (sessions.table[i] && sessions.table[i] == sessions.current && sessions.current != &sessions.main)
      owner = uint32_t(i + 1);
  tControl* parent = GUIcurwin();
  int32_t failed = 0;
  uint32_t second = 0;
  {
    tSessionScope main(&sessions.main);
    second = buildscreens(first, parent, set, owner, &failed);
  }
  if (failed) setmsg(failed);
  return second;
}

int32_t selectsetof(const tControl* screen) {
  const tSelectSet* o = objectof(screen);
  return o ? o->set : 0;
}

void selectsetlines(const tControl* screen, uint32_t linesvar, uint32_t marksvar) {
  tSelectSet* o = objectof(screen);
  int32_t failed = o ? 0 : kMsgNotSelection;
  if (o) {
    tSetSession owner(o);
    if (!owner.live) {
      droplines(o);
      failed = kMsgOwnerGone;
    } else if (!makelines(o)) {
      failed = kMsgStrmNoStorage;
    }
  }
  if (failed) setmsg(failed);
  famput(linesvar, o ? int32_t(o->labelstream) : 0);
  famput(marksvar, o ? int32_t(o->markstream) : 0);
}

void selectsetstore(const tControl* screen) {
  tSelectSet* o = objectof(screen);
  if (!o) {
    setmsg(kMsgNotSelection);
    return;
  }
  int32_t failed = 0;
  {
    tSetSession owner(o);
    failed = owner.live ? keepmarks(o) : kMsgOwnerGone;
  }
  if (failed) setmsg(failed);
}
}  // namespace vendrika
