// The message queue of the one window thread: posted messages first, then
// input, then quit; paint and timer messages are made only when nothing else
// waits. Input from a back end (or a test) enters through pinput*.
#pragma once

#include <cstdint>

namespace vendrika {

enum : uint32_t {
  msgCreate = 1,
  msgDestroy = 2,
  msgActivate = 6,
  msgPaint = 15,
  msgClose = 16,
  msgQueryEndSession = 17,
  msgQuit = 18,
  msgEraseBkgnd = 20,
  msgEndSession = 22,
  msgActivateApp = 28,
  msgKeyDown = 256,
  msgKeyUp = 257,
  msgChar = 258,
  msgSysKeyDown = 260,
  msgSysKeyUp = 261,
  msgSysChar = 262,
  msgSysCommand = 274,
  msgTimer = 275,
  msgMouseMove = 512,
  msgLButtonDown = 513,
  msgLButtonUp = 514,
  msgLButtonDblClk = 515,
  msgRButtonDown = 516,
  msgRButtonUp = 517,
  msgRButtonDblClk = 518,
  msgMButtonDown = 519,
  msgMButtonUp = 520,
  msgMButtonDblClk = 521,
  msgUser = 0x400,
};
constexpr uint32_t kSysKeyMenu = 0xF100;  // system command: the menu key
constexpr int32_t kAltContext = 1 << 29;  // key lParam bit: Alt held

// Virtual keys the layer knows by name (letters and digits are their ASCII).
enum : uint32_t {
  vkBack = 8, vkTab = 9, vkReturn = 13, vkShift = 16, vkControl = 17, vkMenu = 18, vkEscape = 27,
  vkSpace = 32, vkPrior = 33, vkNext = 34, vkEnd = 35, vkHome = 36, vkLeft = 37, vkUp = 38,
  vkRight = 39, vkDown = 40, vkInsert = 45, vkDelete = 46, vkF1 = 112, vkF10 = 121, vkF24 = 135,
};

struct pmsg {
  int win = 0;
  uint32_t msg = 0;
  uint32_t wparam = 0;
  int32_t lparam = 0;
  // Key messages only: the character the key gives and the modifiers held.
  uint32_t ch = 0;
  uint32_t mods = 0;
};
enum : uint32_t { modShift = 1, modCtrl = 2, modAlt = 4, modAltAlone = 8 };

// The procedure of every window; messages without a handler go to pdefproc.
using pwndprocfn = intptr_t (*)(int win, uint32_t msg, uint32_t wparam, int32_t lparam);
void psetwndproc(pwndprocfn fn);
intptr_t pdefproc(int win, uint32_t msg, uint32_t wparam, int32_t lparam);
// Calls the window procedure at once.
intptr_t psend(int win, uint32_t msg, uint32_t wparam = 0, int32_t lparam = 0);

void ppost(int win, uint32_t msg, uint32_t wparam = 0, int32_t lparam = 0);
void ppostquit(int code = 0);
// The next message; remove false leaves it waiting. False when none waits.
bool ppeek(pmsg& m, bool remove = true);
// A termination signal's request: pinterrupt is safe in a signal handler;
// pget then returns false until the flag is cleared.
void pinterrupt();
bool pinterrupted();
void pinterruptclear();
// Waits for the next message (the back end supplies input meanwhile).
// False on quit, and also when nothing can ever arrive (headless, idle).
bool pget(pmsg& m);
// Key downs that give characters post them (characters, Ctrl+letter as 1 to
// 26, Alt+character as a system character); Alt alone and F10 post the menu key.
void ptranslate(const pmsg& m);
intptr_t pdispatch(const pmsg& m);
// Dispatches everything waiting now; returns false once quit was seen.
bool ppump();
// True when a message of this kind (and window, 0 any) waits, without removing it.
bool pwaiting(uint32_t msg);

// Timers: at most one pending tick per (window, id). A timer with a callback
// calls it on dispatch instead of the window procedure.
using ptimerfn = void (*)(int win, uint32_t id);
void psettimer(int win, uint32_t id, uint32_t ms, ptimerfn fn = nullptr);
void pkilltimer(int win, uint32_t id);
bool ptimerexists(int win, uint32_t id);
// Milliseconds until the next timer is due (0 when due; -1 none).
int64_t pnexttimer();

// Input from the back end or a test, in desktop coordinates.
void pinputmove(int x, int y);
void pinputbutton(int button, bool down);  // 0 left, 1 right, 2 middle
// ch: the character the key gives with the current Shift state (0 none).
void pinputkey(uint32_t vk, bool down, uint32_t ch = 0, int repeat = 1);
// A typed character (Windows-1252) without a key of its own: what text
// input gives, AltGr, dead and compose keys included.
void pinputchar(uint32_t ch);
void pinputactivateapp(bool active);
// Releases every modifier and forgets click history (tests).
void pinputreset();

constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickPixels = 4;

// Clears every queue and timer (part of desktopinit).
void pqueuereset();
// Drops what concerns a window being destroyed.
void pqueueforget(int win);

}  // namespace vendrika
