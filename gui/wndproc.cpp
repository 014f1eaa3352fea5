/*
 * Receives window messages, stores their details in wndwords and then calls the matching function
 * in wndcallouts, which reads the details from there. The words are shared by all windows and have
 * to be set before the call, since the callouts get little more than the window number. Paint
 * messages also depend on canvas.validateonly, by which the window layer says that it has already
 * drawn.
 */
#include "gui/wndproc.h"

#include "gui/canvas.h"
#include "platform/queue.h"
#include "platform/window.h"

namespace vendrika {

tWndWords wndwords;
tWndCallouts wndcallouts;

// Letters and digits are 0 here because they arrive as msgChar. Space, for example, has 36 and so
// becomes key 189.
const uint8_t keydownmap[136] = {
    // 0-15: Backspace
    0, 0, 0, 0, 0, 0, 0, 0, 25, 0, 0, 0, 0, 0, 0, 0,
    // 16-31
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 32-47: Space, Page Up, Page Down, End, Home, Left, Up, Right, Down, Insert (45), Delete (46)
    36, 33, 32, 28, 29, 31, 35, 34, 27, 0, 0, 0, 0, 30, 26, 0,
    // 48-111
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 112-135: F1 is the help key, F2-F24 give 2-24
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

namespace {

void event(int32_t n, int32_t ev) {
  if (wndcallouts.inputevent) wndcallouts.inputevent(n, ev);
}

}  // namespace

void GUIwndprocreset() {
  wndwords = tWndWords{};
  canvas.inpaint = 0;
  canvas.validateonly = 0;
}

intptr_t KLVwndproc(int hwnd, uint32_t msg, uint32_t wparam, int32_t lparam) {
  int32_t n = pwuser(hwnd);
  tWndWords& k = wndwords;
  // Tested ahead of the switch, so messages in this range never reach the default procedure, even
  // without a callout.
  if (msg >= msgUser && msg <= 0xBFFF) {
    k.usermsg = {msg, wparam, lparam};
    if (wndcallouts.usermsg) wndcallouts.usermsg(n);
    return 0;
  }
  switch (msg) {
    case msgDestroy:
      // The slot is cleared only if it still holds this handle, so a late message cannot wipe a
      // newer native window with the same number.
      if (n >= 0 && n < kGuiWindows && canvas.hwnd[n] == hwnd) canvas.hwnd[n] = 0;
      if (n == 0) ppostquit(0);
      return 0;
    case msgEndSession:
      if (n == 0) ppostquit(0);
      return 0;
    case msgActivate:
      return 0;
    case msgPaint:
      canvas.inpaint = 1;
      if (canvas.validateonly <= 0 && wndcallouts.paintwin) {
        wndcallouts.paintwin(n);
      } else {
        GUIbeginpaint(n);
        GUIendpaint();
        // One message uses up all pending requests, however often validateonly was raised.
        canvas.validateonly = 0;
      }
      canvas.inpaint = 0;
      // A painter that drew nothing must not leave the window asking forever.
      pwvalidate(hwnd);
      return 0;
    case msgClose:
      if (wndcallouts.closereq) wndcallouts.closereq(n);
      return 0;
    case msgQueryEndSession:
    // The 1 tells the system that the background is done, so it does not erase it before the
    // painting.
    case msgEraseBkgnd:
    case 288:  // menu character
      return 1;
    case msgActivateApp:
      if (wndcallouts.appactivate) wndcallouts.appactivate(n, int32_t(wparam));
      return 1;
    case msgKeyDown: {
      if (wparam == vkShift) k.shift = 2;
      if (wparam == vkControl) k.ctrl = 2;
      if (wparam == vkSpace) k.space = 2;
      // Keeps the index inside the table; the modifier words above are already up to date by then.
      if (wparam >= 136) return 0;
      int v = keydownmap[wparam];
      // PC keyboards stop at F12: Shift+F1 to Shift+F10 give F11 to F20.
      if (k.shift == 2 && wparam >= vkF1 && wparam <= vkF10) v += 10;
      // The help callout finds 1 here and an ignored key leaves 0. Shift+F1 has become 11 by now,
      // so it is key 164 and not the help key.
      k.keycode = v;
      if (v == 0) return 0;
      if (v == 1) {
        if (wndcallouts.helpkey) wndcallouts.helpkey(n);
        return 0;
      }
      k.keycode = v + 153;
      k.keyrepeat = lparam & 255;
      event(n, evKey);
      return 0;
    }
    case msgKeyUp:
      if (wparam == vkShift) {
        k.shift = 1;
      } else if (wparam == vkControl) {
        // Releasing Space is the one key-up that raises an event. It carries the same key code as
        // the press, so handlers tell them apart by k.space, which is 1 here and 2 while held.
        k.ctrl = 1;
      } else if (wparam == vkSpace) {
        k.keycode = keydownmap[vkSpace] + 153;
        k.space = 1;
        k.keyrepeat = lparam & 255;
        event(n, evKey);
      }
      return 0;
    case msgChar:
      // Characters above 127 sit above the key codes so no reader takes one for a key.
      k.keycode = int32_t(wparam & 255) > 127 ? 256 + int32_t(wparam & 255) : int32_t(wparam & 255);
      k.keyrepeat = lparam & 255;
      event(n, evKey);
      return 0;
    case msgSysChar: {
      int32_t c = int32_t(wparam & 255);
      // k.alt is 2 only while the handlers run. Letters are made capital, so Alt+f and Alt+F both
      // give 70.
      if (lparam & kAltContext) {
        k.alt = 2;
        if (c >= 'a' && c <= 'z') c -= 32;
      } else {
        c += 31;
      }
      k.keycode = c;
      k.keyrepeat = lparam & 255;
      event(n, evKey);
      k.alt = 1;
      return 0;
    }
    // Since the key goes through msgKeyDown, handlers see 4 + 153 = 157, or 167 while Shift is
    // held.
    case msgSysKeyDown:
      // Alt+Down and Alt+Up are F4, the key that opens and closes a drop list.
      if (wparam == vkDown || wparam == vkUp) return KLVwndproc(hwnd, msgKeyDown, vkF1 + 3, lparam);
      return pdefproc(hwnd, msg, wparam, lparam);
    case msgSysCommand:
      if (wparam == kSysKeyMenu) {
        if (wndcallouts.menukey) wndcallouts.menukey();
        return 0;
      }
      return pdefproc(hwnd, msg, wparam, lparam);
    case msgTimer:
      event(n, evTimer);
      return 0;
    case msgMouseMove:
    case msgLButtonDown:
    case msgLButtonUp:
    case msgLButtonDblClk:
    case msgRButtonDown:
    case msgRButtonUp:
    case msgRButtonDblClk:
    case msgMButtonDown:
    case msgMButtonUp: {
      // The cast to 16 bits keeps the sign, so a point left of or above the window stays negative:
      // 0xFFFB is -5.
      k.pointerx = int16_t(lparam & 0xFFFF);
      k.pointery = int16_t((uint32_t(lparam) >> 16) & 0xFFFF);
      k.pointerwin = n;
      // Indexed by the distance from msgMouseMove, so the entries must stay in the order of the
      // message numbers, which differs from that of the event numbers.
      static const int32_t map[] = {evMove, evLeftDown, evLeftUp, evLeftDouble, evRightDown,
                                    evRightUp, evRightDouble, evMiddleDown, evMiddleUp};
      event(n, map[msg - msgMouseMove]);
      return 0;
    }
    // Answered here so that the default procedure does not act on them.
    case 43:   // draw item
    case 123:  // context menu
    case 273:  // command
    case 278:  // menu initialisation
    case 279:
    case 287:  // menu selection
    case 529:  // menu loop entered, left, next menu
    case 530:
    case 531:
      return 0;
    default:
      return pdefproc(hwnd, msg, wparam, lparam);
  }
}

}  // namespace vendrika
