// Sessions: the main session, which runs the application, and up to 50
// command-window sessions. Each owns one instance of every per-session
// interpreter struct; making a session current points every current pointer
// of the interpreter at its instances, and nothing is copied. Input reaches a
// session only as event codes through sessionevent.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/compstate.h"
#include "compiler/modarea.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "textui/console.h"

namespace vendrika {

struct tStore;
struct tItemList;

constexpr int32_t kSessionSlots = 50;
constexpr int32_t kEventEnter = 0x1000;
constexpr int32_t kEventStart = 304;
constexpr int32_t kEventCellMove = 0x3D00;
constexpr int32_t kEventCellPress = 0x3E00;
constexpr int32_t kEventStop = 0x1200;

enum : int32_t { kMsgNoSessionSlot = 576, kMsgSessionMemory = 577, kMsgNoSuchSession = 579 };

// Sizes of a session's module area, name table and action area.
constexpr int32_t kSessionAreaBytes = kMainAreaBytes, kSessionNameWords = kMainNameWords,
                  kSessionActionBytes = kMainActionBytes;

// Every interpreter word that belongs to one session. A session opened onto
// another's state shares its set.
struct tStateSet {
  tSessionState session;
  tWorkState work;
  tCompState comp;
  tExprState expr;
  tConsole console;
  // The session's module level: its module area, name table and action
  // area (with their fills) and its dictionary and code area.
  tModuleLevel areas;
  // Words of the module state that follow the session: the compiling level,
  // the definition being compiled and the dataset defined.
  int32_t modcurrent = -1, defnameoff = 0;
  uint32_t thisobject = 0;
  // The session's memory store and the item list in it.
  tStore* memstore = nullptr;
  tItemList* items = nullptr;
};

struct tSession {
  tStateSet* state = nullptr;
  int32_t curcol = 0, currow = 0;  // text cursor while not current
  int32_t caretmode = 1;
  int32_t slot = 0;                // module level: 0 main, 1 command windows
  uint32_t id = 0;                 // name code programs address it by
  tSession* parent = nullptr;      // the session whose state this one shares
  int32_t screen = 0;              // window of its command-window screen, 0 hidden
};

// The command loop as sessions drive it. Until the command loop is
// installed, delivering an event runs nothing and the session counts as
// ended.
struct tCmdLoopHooks {
  // Runs the current session's command loop once on an event.
  void (*run)(int32_t event) = nullptr;
  // The follow-up event word, cleared.
  int32_t (*takefollowup)() = nullptr;
  // The resume state the last run left (0: the program has ended).
  int32_t (*resumestate)() = nullptr;
  // Clears the command loop's state words and the resume state.
  void (*reset)() = nullptr;
  // Prepares the next input to be split into statements (runcapture).
  void (*capturestart)() = nullptr;
  // The interpreter's message text after a captured command.
  std::string (*messagetext)() = nullptr;
};
inline tCmdLoopHooks cmdloophooks;

// What sessions ask of the screen layer; unset ones do nothing.
struct tSessionScreenHooks {
  // Builds the command-window screen for a session; its window, 0 none.
  int32_t (*buildcmdscreen)(tSession* s) = nullptr;
  void (*setfocus)(tSession* s) = nullptr;
  void (*showcaret)(tSession* s) = nullptr;
  void (*hidecaret)() = nullptr;
  // Closes the current window (with quit semantics for window 0).
  int32_t (*closecurq)() = nullptr;
  void (*destroydrawwin)() = nullptr;
};
inline tSessionScreenHooks sessionscreen;

// The session table and the state this layer shares.
struct tSessions {
  tSession main;
  tSession* table[kSessionSlots] = {};
  int32_t count = 0;            // high-water count of used entries
  tSession* current = nullptr;
  int32_t pendingevent = 0;
  int32_t captureflag = 0;
  // Work-area sizes in 4096-byte units from the language description.
  int32_t dictunits = 100, codeunits = 100, dataunits = 1000;
  tModuleState modules;
};
extern tSessions sessions;

int32_t sessioncreate(tSession* s, int32_t areabytes, int32_t namewords, int32_t actionbytes);
void sessionswitch(tSession* s);
void sessionfree();
int32_t sessionevent();
void typetext(const char* text, int32_t length);
void sendtosession(int32_t id, const char* text, int32_t length);
void runcapture(int32_t id, const uint8_t* counted, int32_t length, std::string& result);
void sessionopen(uint32_t id, int32_t hidden);
int32_t opencmdwindow(uint32_t id, int32_t hidden);
int32_t sessionclose(tSession* s);
std::string sessionname();
tSession* sessionfind(uint32_t id);

// Points the interpreter's current pointers at no session and clears the
// table (start-up and tests); frees nothing.
void sessionsreset();
// Connects the expression machine's and the run-time library's session
// hooks to this layer.
void sessioninstallhooks();

}  // namespace vendrika
