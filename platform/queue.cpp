/*
 * Holds the program's message queue: posted messages, input, a quit request and timers, together
 * with the state of the modifier keys and mouse buttons. The pinput functions turn raw events into
 * input messages for a target window, ppeek hands messages out in a fixed order, and pget waits
 * for one. The caller then passes it to ptranslate, which adds characters, and to pdispatch, which
 * calls the window procedure. Due timers and pending paints are not stored as messages but made up
 * by ppeek when nothing else waits. Nothing is locked, so the queue belongs to one thread.
 */
#include "platform/queue.h"

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace vendrika {

namespace {

// The pair of win and id names a timer; due is a time of clockms.
struct ptimer {
  int win = 0;
  uint32_t id = 0;
  uint32_t interval = 0;
  uint64_t due = 0;
  ptimerfn fn = nullptr;
};

// The last button press, kept to recognise a double click. Button -1 matches no real button.
struct clickrecord {
  int button = -1;
  int win = 0;
  int x = 0, y = 0;
  uint64_t at = 0;
};

struct queue {
  std::deque<pmsg> posted, input;
  bool quit = false;
  int quitcode = 0;
  std::vector<ptimer> timers;
  pwndprocfn proc = nullptr;
  uint32_t mods = 0;
  bool buttons[3] = {false, false, false};
  clickrecord last;
};

queue& Q() {
  static queue q;
  return q;
}

// Going through 16 unsigned bits keeps a negative x from spilling into y: (-1, 2) packs to
// 0x0002FFFF.
int32_t packxy(int x, int y) { return int32_t(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16)); }

// The third button has bit 16, after Shift and Ctrl, so the left button with Ctrl gives 9.
uint32_t buttonword() {
  queue& q = Q();
  uint32_t w = 0;
  if (q.buttons[0]) w |= 1;
  if (q.buttons[1]) w |= 2;
  if (q.mods & modShift) w |= 4;
  if (q.mods & modCtrl) w |= 8;
  if (q.buttons[2]) w |= 16;
  return w;
}

// A window with the capture gets the pointer wherever it is.
int pointertarget(int x, int y) {
  int cap = pwcapture();
  if (cap) return cap;
  return pwfrompoint(x, y);
}

bool take(std::deque<pmsg>& from, pmsg& m, bool remove) {
  if (from.empty()) return false;
  m = from.front();
  if (remove) from.pop_front();
  return true;
}

}  // namespace

void psetwndproc(pwndprocfn fn) { Q().proc = fn; }

// The fallback when no window procedure is set. A paint has to be validated here, or ppeek would
// report it without end.
intptr_t pdefproc(int win, uint32_t msg, uint32_t, int32_t) {
  switch (msg) {
    case msgClose:
      pwdestroy(win);
      return 0;
    case msgPaint:
      pwvalidate(win);
      return 0;
    case msgQueryEndSession:
      return 1;
    default:
      return 0;
  }
}

// Calls the procedure at once, ahead of all that is queued, and returns its answer.
intptr_t psend(int win, uint32_t msg, uint32_t wparam, int32_t lparam) {
  if (Q().proc) return Q().proc(win, msg, wparam, lparam);
  return pdefproc(win, msg, wparam, lparam);
}

void ppost(int win, uint32_t msg, uint32_t wparam, int32_t lparam) {
  pmsg m;
  m.win = win;
  m.msg = msg;
  m.wparam = wparam;
  m.lparam = lparam;
  Q().posted.push_back(m);
}

// Quit is a flag, not a queue entry, so messages already waiting are delivered first. A second
// call before then only replaces the code.
void ppostquit(int code) {
  Q().quit = true;
  Q().quitcode = code;
}

// The order is posted messages, input, quit, paint, timers. A steady flow of posted messages
// therefore holds back all the others.
bool ppeek(pmsg& m, bool remove) {
  queue& q = Q();
  if (take(q.posted, m, remove)) return true;
  if (take(q.input, m, remove)) return true;
  if (q.quit) {
    m = pmsg{};
    m.msg = msgQuit;
    m.wparam = uint32_t(q.quitcode);
    if (remove) q.quit = false;
    return true;
  }
  // remove has no effect on a paint: it comes back until the window is validated.
  if (int w = pwpaintpending()) {
    m = pmsg{};
    m.win = w;
    m.msg = msgPaint;
    return true;
  }
  uint64_t now = clockms();
  ptimer* due = nullptr;
  // Picks the timer that has been due longest; between equals the one earlier in the list wins.
  for (ptimer& t : q.timers)
    if (t.due <= now && (!due || t.due < due->due)) due = &t;
  // A late timer gives one tick, not one for each interval missed: with an interval of 10, due at
  // 100 and taken at 135, it is next due at 145.
  if (due) {
    m = pmsg{};
    m.win = due->win;
    m.msg = msgTimer;
    m.wparam = due->id;
    // Tells pdispatch to call the timer's function and not the window procedure.
    m.lparam = due->fn ? 1 : 0;
    // The next tick is made one interval after this one is taken.
    if (remove) due->due = now + std::max<uint32_t>(1, due->interval);
    return true;
  }
  return false;
}

namespace {
// This type can be written from a signal handler while the main code reads it.
volatile std::sig_atomic_t interruptflag = 0;
}  // namespace

void pinterrupt() { interruptflag = 1; }
bool pinterrupted() { return interruptflag != 0; }
void pinterruptclear() { interruptflag = 0; }

bool pget(pmsg& m) {
  for (;;) {
    // A termination request ends the wait; the caller decides how to stop.
    if (interruptflag) return false;
    // On a quit m holds the message and its code; the other ways of returning false leave m as it
    // was.
    if (ppeek(m, true)) return m.msg != msgQuit;
    // Shows what has been drawn so far before the wait begins.
    pbackendpresent();
    // -1 means that no timer is set, 0 that one is due already.
    int64_t wait = pnexttimer();
    if (!pbackendwait(wait)) {
      // Nothing can ever arrive from a headless desktop but timer ticks.
      if (wait < 0 || clockisvirtual()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
  }
}

void ptranslate(const pmsg& m) {
  if (m.msg == msgKeyDown && m.ch) {
    uint32_t c = m.ch;
    // Ctrl with a letter gives its control code, so Ctrl+C is 99 & 31 = 3, and Ctrl+Enter gives
    // 10. Backspace, Tab and Esc stay as they are, and other characters give no message.
    if (m.mods & modCtrl) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        c &= 31;
      else if (c == 13)
        c = 10;
      else if (c != 8 && c != 9 && c != 27)
        return;
    }
    pmsg out = m;
    out.msg = msgChar;
    out.wparam = c;
    // Posted messages come before input, so the character arrives ahead of the next key even when
    // that is already waiting.
    Q().posted.push_back(out);
  } else if (m.msg == msgSysKeyDown) {
    if (m.wparam == vkF10) {
      ppost(m.win, msgSysCommand, kSysKeyMenu, 0);
    } else if (m.ch) {
      pmsg out = m;
      out.msg = msgSysChar;
      out.wparam = m.ch;
      Q().posted.push_back(out);
    }
  } else if (m.msg == msgSysKeyUp && m.wparam == vkMenu && (m.mods & modAltAlone)) {
    // Alt pressed and released with no ordinary key between asks for the menu, as F10 does.
    ppost(m.win, msgSysCommand, kSysKeyMenu, 0);
  }
}

intptr_t pdispatch(const pmsg& m) {
  if (m.msg == msgQuit) return 0;
  if (m.msg == msgTimer && m.lparam) {
    // The timer is looked up again because it may have been killed after its message was taken;
    // then nothing is called.
    for (ptimer& t : Q().timers)
      if (t.win == m.win && t.id == m.wparam && t.fn) {
        // Copied first, since the function may set or kill timers and so move or remove the entry.
        ptimerfn fn = t.fn;
        fn(m.win, m.wparam);
        return 0;
      }
    return 0;
  }
  // The window may have been destroyed while its message waited. Messages for window 0 still reach
  // the procedure.
  if (m.win && !pwexists(m.win)) return 0;
  return psend(m.win, m.msg, m.wparam, m.lparam);
}

// Empties the queue without waiting. The quit message is used up here, so the caller must act on
// false.
bool ppump() {
  pmsg m;
  while (ppeek(m, true)) {
    if (m.msg == msgQuit) return false;
    ptranslate(m);
    pdispatch(m);
  }
  return true;
}

// Looks without removing anything. A due timer or a quit request is not counted.
bool pwaiting(uint32_t msg) {
  queue& q = Q();
  for (auto* d : {&q.posted, &q.input})
    for (const pmsg& m : *d)
      if (m.msg == msg) return true;
  if (msg == msgPaint) return pwpaintpending() != 0;
  return false;
}

// Setting a timer that exists restarts it with the new values. An interval of 0 counts as 1
// millisecond, or it would be due again at once.
void psettimer(int win, uint32_t id, uint32_t ms, ptimerfn fn) {
  queue& q = Q();
  uint64_t due = clockms() + std::max<uint32_t>(1, ms);
  for (ptimer& t : q.timers)
    if (t.win == win && t.id == id) {
      t.interval = ms;
      t.due = due;
      t.fn = fn;
      return;
    }
  q.timers.push_back({win, id, ms, due, fn});
}

void pkilltimer(int win, uint32_t id) {
  auto& t = Q().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const ptimer& x) { return x.win == win && x.id == id; }), t.end());
}

bool ptimerexists(int win, uint32_t id) {
  for (const ptimer& t : Q().timers)
    if (t.win == win && t.id == id) return true;
  return false;
}

int64_t pnexttimer() {
  queue& q = Q();
  if (q.timers.empty()) return -1;
  uint64_t now = clockms(), best = UINT64_MAX;
  for (const ptimer& t : q.timers) best = std::min(best, t.due);
  return best <= now ? 0 : int64_t(best - now);
}

void pinputmove(int x, int y) {
  // Stored even when no window is hit, because pinputbutton takes its position from here.
  psetpointer(x, y);
  int target = pointertarget(x, y);
  if (!target) return;
  prect r = pwscreenrect(target);
  pmsg m;
  m.win = target;
  m.msg = msgMouseMove;
  m.wparam = buttonword();
  m.lparam = packxy(x - r.left, y - r.top);
  Q().input.push_back(m);
}

void pinputbutton(int button, bool down) {
  if (button < 0 || button > 2) return;
  queue& q = Q();
  // Recorded before the target is known, so the state stays right when no window gets the message.
  // It also means that a press includes its own bit in buttonword and a release does not.
  q.buttons[button] = down;
  int x, y;
  ppointer(x, y);
  int target = pointertarget(x, y);
  if (!target) return;
  static const uint32_t downs[3] = {msgLButtonDown, msgRButtonDown, msgMButtonDown};
  static const uint32_t ups[3] = {msgLButtonUp, msgRButtonUp, msgMButtonUp};
  static const uint32_t dbls[3] = {msgLButtonDblClk, msgRButtonDblClk, msgMButtonDblClk};
  uint32_t msg = down ? downs[button] : ups[button];
  if (down) {
    uint64_t now = clockms();
    clickrecord& l = q.last;
    // Button and window must match and the press must be close enough in time and place to the
    // last one.
    if (l.button == button && l.win == target && now - l.at <= kDoubleClickMs && std::abs(x - l.x) <= kDoubleClickPixels &&
        std::abs(y - l.y) <= kDoubleClickPixels) {
      msg = dbls[button];
      l = clickrecord{};  // a third click starts afresh
    } else {
      l = clickrecord{button, target, x, y, now};
    }
  }
  prect r = pwscreenrect(target);
  pmsg m;
  m.win = target;
  m.msg = msg;
  m.wparam = buttonword();
  m.lparam = packxy(x - r.left, y - r.top);
  q.input.push_back(m);
}

void pinputkey(uint32_t vk, bool down, uint32_t ch, int repeat) {
  queue& q = Q();
  uint32_t flag = vk == vkShift ? uint32_t(modShift) : vk == vkControl ? uint32_t(modCtrl) : vk == vkMenu ? uint32_t(modAlt) : 0u;
  bool altalone = false;
  if (flag) {
    if (down) {
      // Only the first press of Alt sets the mark; its repeats find modAlt set already and cannot
      // bring back a mark that another key has cleared.
      if (flag == modAlt && !(q.mods & modAlt)) q.mods |= modAltAlone;
      q.mods |= flag;
    } else {
      // Read before the mark is cleared below, then passed on in the message for ptranslate.
      altalone = flag == modAlt && (q.mods & modAltAlone);
      q.mods &= ~flag;
      if (flag == modAlt) q.mods &= ~modAltAlone;
    }
  } else if (down) {
    q.mods &= ~modAltAlone;
  }
  int target = pwfocus();
  if (!target) target = pwactive();
  if (!target) return;
  // The release of Alt has just cleared modAlt, so the key itself is tested as well to keep it a
  // system key.
  bool sys = (q.mods & modAlt) || vk == vkMenu || vk == vkF10;
  pmsg m;
  m.win = target;
  m.msg = sys ? (down ? msgSysKeyDown : msgSysKeyUp) : (down ? msgKeyDown : msgKeyUp);
  m.wparam = vk;
  // The repeat count fills the low 16 bits and is clamped to stay inside them; the top bit marks a
  // release.
  m.lparam = (std::clamp(repeat, 1, 0xFFFF)) | ((q.mods & modAlt) ? kAltContext : 0) | (down ? 0 : int32_t(0x80000000u));
  m.ch = ch;
  m.mods = q.mods | (altalone ? uint32_t(modAltAlone) : 0u);
  q.input.push_back(m);
}

// Text from the back end goes straight in as msgChar and does not pass through the key handling of
// ptranslate.
void pinputchar(uint32_t ch) {
  queue& q = Q();
  int target = pwfocus();
  if (!target) target = pwactive();
  if (!target || ch == 0) return;
  // With the menu Alt held the key has given its Alt+letter already: the
  // text the back end also makes of it is not typed a second time.
  if (q.mods & modAlt) return;
  pmsg m;
  m.win = target;
  m.msg = msgChar;
  m.wparam = ch;
  m.lparam = 1;
  m.mods = q.mods;
  q.input.push_back(m);
}

void pinputactivateapp(bool active) {
  for (int w : pwzorder()) ppost(w, msgActivateApp, active ? 1 : 0, 0);
}

// Forgets held keys, buttons and the last press; waiting messages and timers stay.
void pinputreset() {
  queue& q = Q();
  q.mods = 0;
  q.buttons[0] = q.buttons[1] = q.buttons[2] = false;
  q.last = clickrecord{};
}

void pqueuereset() {
  queue& q = Q();
  // The window procedure is set once for the program and must survive the reset.
  pwndprocfn proc = q.proc;
  q = queue{};
  q.proc = proc;
}

// Drops the window's messages and timers, so none can reach a later window with the same number.
void pqueueforget(int win) {
  queue& q = Q();
  for (auto* d : {&q.posted, &q.input})
    d->erase(std::remove_if(d->begin(), d->end(), [&](const pmsg& m) { return m.win == win; }), d->end());
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const ptimer& t) { return t.win == win; }),
                 q.timers.end());
}

}  // namespace vendrika
