// The screen intrinsic families: engscreen (screens and controls by name),
// engGUI (the canvas), engsys (redraw, value picker) and engtip (hover help,
// radio groups, frames). Each dispatcher reads its operation's frame items
// as the expression machine's frame table gives them, and answers the frame
// position behind them; a frame that cannot be read is left as it was.
#include "gui/screenfam.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "gui/actions.h"
#include "gui/canvas.h"
#include "gui/controls.h"
#include "gui/dropdown.h"
#include "gui/resources.h"
#include "gui/screen.h"
#include "gui/selectset.h"
#include "gui/sessions.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/strm.h"
#include "runtime/famframe.h"

namespace vendrika {

namespace {

// The items of one frame, in frame order.
struct Items {
  // Values and texts share one numbering, so the slot of w at a text's position stays 0. Each text
  // goes with its length in n.
  int32_t w[8] = {};
  const char* t[2] = {"", ""};
  uint32_t n[2] = {0, 0};
  uint32_t next = 0;
  bool ok = false;
  int32_t operator[](int i) const { return w[i]; }
};

// Reads the frame as layout says: words into w (numbered across texts, so
// item k is w[k]) and texts in order into t.
Items readframe(const char* layout, uint32_t frame) {
  Items it;
  tFrameReader f{frame};
  int k = 0, texts = 0;
  // For a layout of one value and one text, w[0] is the value, t[0] the text and w[1] stays 0. At
  // most eight items are read.
  for (const char* p = layout; *p && k < 8; ++p, ++k) {
    if (*p == 't' && texts < 2) {
      it.t[texts] = f.text(&it.n[texts]);
      ++texts;
    } else {
      it.w[k] = f.value();
    }
  }
  it.ok = f.ok;
  // A failed read answers the starting position, so a dispatcher that returns it consumes nothing.
  it.next = f.ok ? f.pos : frame;
  return it;
}

// Runs work with WHEN actions held off.
template <class F>
void heldoff(F work) {
  // The switch is set to 1 afterwards whatever it was before, so one held-off piece of work must
  // not contain another.
  actionswitch = 2;
  work();
  actionswitch = 1;
}

// Folds the letters A to Z only, whatever the locale.
int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The counted name an object's control number selects, or null.
const uint8_t* objname(const tControl* o) {
  if (!o || o->number == 0) return nullptr;
  uint8_t field[2];
  // resitemaddr reads its word number from a two-byte field as records store it, so the number is
  // put into that form first.
  putu16(field, uint16_t(o->number));
  const uint8_t* t = rtcheck<uint8_t>(resitemaddr(o->Level, field), 1);
  // The length byte was checked alone by the line before; only then can it be used to check the
  // whole counted name.
  return t && rtcheck<uint8_t>(rtaddr(t), 1u + t[0]) ? t : nullptr;
}

// True when the whole name begins the text, ignoring case. The text may be longer, and a name of
// length 0 matches any text.
bool sameprefix(const uint8_t* name, const char* text, uint32_t n) {
  if (name[0] > n) return false;
  for (uint32_t i = 0; i < name[0]; ++i)
    if (lower(name[1 + i]) != lower((unsigned char)text[i])) return false;
  return true;
}

// Calls fn on o and every group object below it, depth first.
template <class F>
void eachgroup(tControl* o, F& fn) {
  // o is passed to fn whatever its type, but below it only groups are entered. fn is taken by
  // reference, so what it gathers is kept through the recursion.
  fn(o);
  for (tControl* c = ctl(o->child); c; c = ctl(c->next))
    if (c->type == kTypeGroup) eachgroup(c, fn);
}

}  // namespace

// Looks through the groups of every window entry. For the text MAIN.QTY, a screen MAIN is
// preferred to a screen MA, and namelen becomes 4, which tells GUIfindcontrol where the control's
// name begins. With equal lengths the first found stays. If nothing matches, the result is null
// and namelen 0.
tScreen* GUIfindscreen(const char* text, uint32_t n, uint32_t* namelen) {
  tScreen* best = nullptr;
  uint32_t bestlen = 0;
  bool exact = false;
  for (int32_t e = 0; e < 100 && !exact; ++e) {
    tScreen* root = GUIwinobj(e);
    if (!root) continue;
    auto visit = [&](tControl* o) {
      const uint8_t* nm = objname(o);
      // Once an exact match is found, the rest of the current tree is still visited but ignored,
      // and the outer loop then stops.
      if (exact || !nm || !sameprefix(nm, text, n)) return;
      // An exact match wins; else the longest name that starts the text.
      if (nm[0] == n) exact = true;
      if (!best || nm[0] > bestlen || exact) best = asscreen(o), bestlen = nm[0];
    };
    eachgroup(root, visit);
  }
  if (namelen) *namelen = bestlen;
  return best;
}

tControl* GUIfindcontrol(const char* text, uint32_t n) {
  uint32_t len = 0;
  tScreen* s = GUIfindscreen(text, n, &len);
  if (!s || n < len + 2) return nullptr;  // no separator, or nothing behind it
  const char* rest = text + len + 1;
  // One separator character is skipped without looking at what it is: in MAIN.QTY the screen name
  // takes 4 of 8 characters and 3 remain for the control.
  const uint32_t restlen = n - len - 1;
  const int32_t saved = fw.curentry;
  // GUIwalkobj walks the current window, so the found screen's window is made current for the
  // search and the old one put back afterwards. The walk covers that whole window and gives
  // childless objects only, so a group that has children is not found by its name.
  fw.curentry = s->window;
  tControl* found = nullptr;
  for (tControl* o = GUIwalkobj(nullptr); o && !found; o = GUIwalkobj(o)) {
    const uint8_t* nm = o->type ? objname(o) : nullptr;
    if (nm && nm[0] == restlen && sameprefix(nm, rest, restlen)) found = o;
  }
  fw.curentry = saved;
  return found;
}

// Only compares addresses and does not read through addr, so any word a program supplies can be
// asked about. Unlike GUIwalkobj it also meets the groups themselves, but an object kept out of
// its parent's child list is not found.
bool GUIliveobject(uint32_t addr) {
  if (!addr) return false;
  for (int32_t e = 0; e < 100; ++e) {
    tScreen* root = GUIwinobj(e);
    if (!root) continue;
    if (ca(root) == addr) return true;
    // Depth first over the whole tree.
    for (tControl* o = ctl(root->child); o;) {
      if (ca(o) == addr) return true;
      if (o->child) {
        o = ctl(o->child);
        continue;
      }
      while (o && o != root && !o->next) o = ctl(o->parent);
      // The climb before this ended at an ancestor with a next sibling, or at the root, which ends
      // this window's tree.
      o = o && o != root ? ctl(o->next) : nullptr;
    }
  }
  return false;
}

// b is the button just chosen and must already hold the new value. The other objects in its window
// bound to the same variable take that value over; with a dataref of 0 there are none, and just b
// is painted.
void GUIradiorefresh(tControl* b) {
  if (!b || !GUIwinobj(b->window)) return;
  const int32_t saved = fw.curentry;
  fw.curentry = b->window;
  for (tControl* o = GUIwalkobj(nullptr); o; o = GUIwalkobj(o)) {
    if (o == b || !b->dataref || o->dataref != b->dataref) continue;
    // Worked out before the value is overwritten. A button with checked 1 and value 1 was showing
    // its mark; if b's value is 2 it must be painted again to lose it, while buttons without a
    // mark need no painting.
    const bool shown = o->checked == o->value && o->value != b->value;
    o->value = b->value;
    if (shown) {
      GUIclipobj(o);
      GUIslot(o, slPaint);
      GUIendpaint();
      if (o->tabindex > 0) o->tabindex = -o->tabindex;
    }
  }
  fw.curentry = saved;
  // Painted after the others, so the old mark is gone before the new one appears.
  if (b->visibility == 2) {
    GUIclipobj(b);
    GUIslot(b, slPaint);
    GUIendpaint();
  }
}

namespace {

void setenable(tControl* o, int32_t v) {
  // Sets the flag on the whole tree below o, where operation 1 of engscreen changes a single
  // control. Nothing is painted here.
  o->enable = v;
  for (tControl* c = ctl(o->child); c; c = ctl(c->next)) setenable(c, v);
}

void paintcontrol(tControl* o) {
  if (o->visibility != 2) return;
  heldoff([&] {
    GUIclipobj(o);
    GUIslot(o, slPaint);
    GUIendpaint();
  });
}

// The radio choice by value: the first object bound to the variable whose
// checked value is the value takes it, in each window until one does.
void choosebyvalue(uint32_t var, int32_t value) {
  const int32_t saved = fw.curentry;
  for (int32_t e = 0; e < 100; ++e) {
    if (!GUIwinobj(e)) continue;
    fw.curentry = e;
    for (tControl* o = GUIwalkobj(nullptr); o; o = GUIwalkobj(o)) {
      // The variable is matched by the word stored in dataref, the same word GUIradiorefresh
      // compares.
      if (uint32_t(o->dataref) != var || o->checked != value) continue;
      // Set before the refresh, which copies this value to the other buttons.
      o->value = value;
      heldoff([&] {
        if (tControl* p = ctl(o->parent)) GUIclipobj(p);
        GUIslot(o, slPaint);
        GUIendpaint();
        GUIradiorefresh(o);
      });
      // Ends the walk of this window only; the next window entry is still searched.
      break;
    }
  }
  fw.curentry = saved;
}

int32_t runcommand(const char* text, uint32_t n, int32_t context) {
  if (!n || !context) return -1;
  // The command is passed as a counted string with one length byte, so longer text is cut at 255.
  n = std::min<uint32_t>(n, 255);
  std::string counted(1, char(uint8_t(n)));
  counted.append(text, n);
  std::string line;
  const int32_t width = cursession ? sessionstate().out.pagewidth : 0;
  // The output is captured at a page width of 132, and the session's own width is put back
  // afterwards.
  if (cursession) sessionstate().out.pagewidth = 132;
  runcapture(-1, reinterpret_cast<const uint8_t*>(counted.data()), int32_t(n + 1), line);
  if (cursession) sessionstate().out.pagewidth = width;
  // Success is judged by silence: 0 when the command wrote nothing, -1 when any output was
  // captured.
  return line.empty() ? 0 : -1;
}

// The current line of a stream a program holds (14: into the variable at
// v), or its move to line v (15). The stream word comes from the program,
// so only a live stream is used, and only a line it has is taken.
void streamline(int32_t op, uint32_t stream, int32_t v) {
  int32_t* s = strmget(stream);
  if (!s) {
    std::fprintf(stderr, "vendrika: %u names no open stream; its line is not %s\n", unsigned(stream),
                 op == 14 ? "read" : "set");
    // The variable is given 0, so the program does not go on with an old line number.
    if (op == 14) famput(uint32_t(v), 0);
    return;
  }
  if (op == 14) {
    famput(uint32_t(v), s[13]);
    return;
  }
  // The seek is part of the condition and is reached only for a line within range. When it
  // succeeds, the move is already done and nothing is printed.
  if (v < 1 || v > strmsize(s, 0) || strmseek(s, 0, v) != 0)
    std::fprintf(stderr, "vendrika: a stream of %d lines has no line %d; it stays on line %d\n",
                 int(strmsize(s, 0)), int(v), int(s[13]));
}

}  // namespace

uint32_t engscreen(int32_t op, uint32_t frame) {
  // 194 is the family number under which the dispatcher is installed. An operation without a
  // layout leaves the frame where it was.
  const char* layout = famframelayout(194, op);
  if (!layout) return frame;
  const Items f = readframe(layout, frame);
  if (!f.ok) return frame;
  // The text is item 0 for most operations, item 1 behind a value.
  const char* t = f.t[0];
  const uint32_t n = f.n[0];
  switch (op) {
    case 0:
      if (tScreen* s = GUIfindscreen(t, n)) heldoff([&] { GUIwinclose(s->window, 1); });
      break;
    case 1:
      if (tControl* c = GUIfindcontrol(t, n)) c->enable = f[0];
      break;
    case 2:
      if (tScreen* s = GUIfindscreen(t, n)) setenable(s, f[0]);
      break;
    case 3: {
      tScreen* s = GUIfindscreen(t, n);
      // A name that matches no screen stores -1, which is no window number.
      famput(uint32_t(f[0]), s ? s->window : -1);
      break;
    }
    case 4:
      if (tControl* c = GUIfindcontrol(t, n)) paintcontrol(c);
      break;
    case 5:
      if (tScreen* s = GUIfindscreen(t, n)) {
        // Any value other than 2 counts as 1.
        s->cursor = f[0] == 2 ? 2 : 1;
        GUIsetcursor(s->cursor);
      }
      break;
    case 6:
    case 9:
      // Both operations set the title of window 0 first. The text comes with a length, so it is
      // copied to get the ending NUL that a C string needs.
      GUIwintitle(0, std::string(t, n).c_str());
      if (op == 6) GUIwinminimize(0);
      else GUImainshow();
      break;
    case 7:
      // GUIctlinit starts widget at -1, so controls without a widget are passed over here and in
      // operations 11 and 12.
      if (tControl* c = GUIfindcontrol(t, n); c && c->widget >= 0 && c->visibility == 2)
        heldoff([&] { GUIwidgetpaintrow(c->widget, f[0]); });
      break;
    case 8:
      if (tScreen* s = GUIfindscreen(t, n); s && s->visibility == 2) heldoff([&] { GUIwinredraw(s->window); });
      break;
    case 10:
      choosebyvalue(uint32_t(f[1]), f[0]);
      break;
    case 11:
    case 12:
      if (tControl* c = GUIfindcontrol(t, n); c && c->widget >= 0) {
        GUIclipobj(c);
        if (op == 11) GUIwidgetrefresh(c->widget);
        else GUIwidgetrebuild(c->widget);
        GUIendpaint();
      }
      break;
    case 13:
      famput(uint32_t(f[2]), runcommand(t, n, f[1]));
      break;
    case 14:
    case 15:
      streamline(op, uint32_t(f[1]), f[0]);
      break;
    case 16:
      selectsetlines(GUIfindscreen(t, n), uint32_t(f[1]), uint32_t(f[0]));
      break;
    case 17:
      selectsetstore(GUIfindscreen(t, n));
      break;
    default:
      break;
  }
  // The frame is consumed even when a name was not found, so the program goes on behind the items.
  return f.next;
}

uint32_t engGUI(int32_t op, uint32_t frame) {
  const char* layout = famframelayout(186, op);
  if (!layout) return frame;
  const Items f = readframe(layout, frame);
  if (!f.ok) return frame;
  // Results go to variables whose addresses are themselves frame items.
  auto put = [](int32_t addr, int32_t v) { famput(uint32_t(addr), v); };
  // Arguments lie in the frame last one first, so the calls list the items backwards: in operation
  // 27 item 4 is the first argument of GUIfillrect and item 0 the last.
  switch (op) {
    case 0: GUIsetmode(f[0]); break;
    case 1: GUIbeep(); break;
    case 2: GUIsetfont(f[3], f[2], f[1], f[0]); break;
    case 3: GUIbeginpaint(f[0]); break;
    case 4: GUIsettimer(f[1], f[0]); break;
    case 5: GUIsettimercur(f[0]); break;
    case 6: GUIslottoslot(f[3], f[2], f[1], f[0]); break;
    case 7: GUIblitwin(f[7], f[6], f[5], f[4], f[3], f[2], f[1], f[0]); break;
    case 8: GUIblitto(f[6], f[5], f[4], f[3], f[2], f[1], f[0]); break;
    // Operations 9 and 10 split a word into signed halves: 0xFFFE0005 gives -2 for the high half
    // and 5 for the low one.
    case 9: put(f[1], int16_t(uint32_t(f[0]) >> 16)); break;
    case 10: put(f[1], int16_t(uint32_t(f[0]) & 0xFFFF)); break;
    case 11: GUIcapture(f[0]); break;
    case 12: {
      int mx = 0, avg = 0, lh = 0;
      GUItextmetrics(&mx, &avg, &lh);
      put(f[2], mx), put(f[1], avg), put(f[0], lh);
      break;
    }
    case 13: GUIarc(f[2], f[1], f[0]); break;
    case 14: GUIsavetoslot(f[2], f[1], f[0]); break;
    case 15: {
      int x = 0, y = 0;
      GUIcursorpos(&x, &y);
      put(f[1], x), put(f[0], y);
      break;
    }
    case 16: GUIbitmapfree(f[0]); break;
    case 17: {
      const tScreen* cur = GUIcurwin();
      // A negative number stands for the current window, and becomes -1 when there is none.
      GUIhwnddestroy(f[0] < 0 ? (cur ? cur->window : -1) : f[0]);
      break;
    }
    case 18: GUItextout(f[5], f[4], f[3], f[2], f.t[0], int(f.n[0]), f[0]); break;
    // The item is a name-list handle and not an address; resaddr checks it and gives 0 for a bad
    // one.
    case 19: GUIdrawdib(resaddr(kHeadPictures, uint32_t(f[5])), f[4], f[3], f[2], f[1], f[0]); break;
    case 20: GUIblitslot(f[2], f[1], f[0]); break;
    case 21: GUIblitfrom(f[6], f[5], f[4], f[3], f[2], f[1], f[0]); break;
    case 22: {
      // A caption: its length byte, no hot key, the text.
      const uint32_t k = std::min<uint32_t>(f.n[0], 253);
      // The length counts the zero hot-key byte as well: abc becomes 4, 0, a, b, c. The limit of
      // 253 keeps the count within one byte.
      std::string cap(1, char(uint8_t(k + 1)));
      cap += '\0';
      cap.append(f.t[0], k);
      GUItextbox(f[5], f[4], f[3], f[2], reinterpret_cast<const uint8_t*>(cap.data()), f[0]);
      break;
    }
    case 23: GUItextvertical(f[4], f[3], f[2], f[1], f.t[0], int(f.n[0])); break;
    case 24: GUIendpaint(); break;
    case 25: GUIkilltimer(f[0]); break;
    case 26: GUIkilltimercur(); break;
    case 27: GUIfillrect(f[4], f[3], f[2], f[1], f[0]); break;
    case 28: GUIlineto(f[1], f[0]); break;
    case 29: put(f[2], GUIbitmapnew(f[1], f[0])); break;
    // The message comes before the title in the frame, so the second text is passed first.
    case 30: GUImsgbox(std::string(f.t[1], f.n[1]).c_str(), std::string(f.t[0], f.n[0]).c_str(), f[0]); break;
    case 31: GUImoveto(f[1], f[0]); break;
    case 32: GUIwinplace(f[4], f[3], f[2], f[1], f[0], 1); break;
    case 33: GUIsetcursor(f[0]); break;
    case 34: put(f[4], GUIwinopen(f[3], f[2], f[1], f[0], -1, 2)); break;
    case 35: GUIcaretpos(f[1], f[0]); break;
    case 36: GUIpoppen(); break;
    case 37: GUIcapture(-1); break;
    case 38: GUIhwndmove(f[4], f[3], f[2], f[1], f[0]); break;
    case 39: GUIpushpen(); break;
    case 40: GUIcaret(f[0]); break;
    case 41: {
      int w = 0, h = 0;
      GUIworkarea(&w, &h);
      put(f[1], w), put(f[0], h);
      break;
    }
    case 42: GUIscrollrect(f[5], f[4], f[3], f[2], f[1], f[0]); break;
    case 43: GUIscrollslot(f[2], f[1], f[0]); break;
    case 44: put(f[1], GUItextwidth(f.t[0], int(f.n[0]))); break;
    case 45: GUIsetpen(f[0]); break;
    case 46: GUIselectslot(f[0]); break;
    case 47: GUIsetpixel(f[2], f[1], f[0]); break;
    case 48: GUIwinshow(f[1], f[0]); break;
    case 49: GUIsettextcolor(f[1], f[0]); break;
    case 50: GUIsettextcolor(f[0], 0); break;
    default: break;
  }
  return f.next;
}

uint32_t engsys(int32_t op, uint32_t frame) {
  // Has no items to read, so the frame position is answered unchanged. Every other operation that
  // has a layout opens the value picker.
  if (op == 6) {
    GUIredrawcur();
    return frame;
  }
  const char* layout = famframelayout(225, op);
  if (!layout) return frame;
  const Items f = readframe(layout, frame);
  if (!f.ok) return frame;
  // The source word comes from a program: only a live stream is shown.
  if (!strmvalid(uint32_t(f[0]))) {
    std::fprintf(stderr, "vendrika: the value picker was not opened: %u names no open stream\n", unsigned(f[0]));
    GUIbeep();
  } else if (GUImakepicker(uint32_t(f[0])) < 0) {
    std::fprintf(stderr, "vendrika: the value picker could not be opened\n");
    GUIbeep();
  }
  // The item is consumed whether or not the picker opened.
  return f.next;
}

uint32_t engtip(int32_t op, uint32_t frame) {
  const char* layout = famframelayout(206, op);
  if (!layout) return frame;
  const Items f = readframe(layout, frame);
  if (!f.ok) return frame;
  switch (op) {
    case 0: GUItipcancel(); break;
    case 1:
    case 2:
      // An object word from a program is taken only when it is a live object.
      if (!GUIliveobject(uint32_t(f[0]))) {
        // The address is not followed in this case; the frame still moves on.
        std::fprintf(stderr, "vendrika: engtip %d: %u names no screen object\n", int(op), unsigned(f[0]));
        break;
      }
      if (op == 1) GUIradiorefresh(ctl(uint32_t(f[0])));
      else GUItipstart(ctl(uint32_t(f[0])));
      break;
    case 3: GUIdrawframe(f[5], f[4], f[3], f[2], f[1]); break;
    default: break;
  }
  return f.next;
}

void GUIinstallscreenfamilies() {
  // The table starts at family 185, so each index is the family number less 185. engsys is family
  // 225, which gives 40. The numbers must agree with those the dispatchers pass to famframelayout,
  // or frames would be read with another family's layout.
  exprhooks.family[186 - 185] = engGUI;
  exprhooks.family[194 - 185] = engscreen;
  exprhooks.family[206 - 185] = engtip;
  exprhooks.family[40] = engsys;
}

}  // namespace vendrika
