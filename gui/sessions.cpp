/*
 * Keeps several interpreter sessions apart while one is current, and feeds that one its input.
 * sessionswitch redirects the interpreter's current pointers and swaps the module level;
 * sessionevent then runs the command loop on sessions.pendingevent and leaves there the state the
 * program waits in, or 0 once it has ended. Typed text, and text one session sends another,
 * becomes one event per byte followed by Enter. A session may be deleted while an event runs, so
 * the wake timer and sendtosession look their saved pointers up again before going on.
 */
#include "gui/sessions.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "gui/resources.h"
#include "gui/wndproc.h"
#include "interp/famstore.h"
#include "interp/runprog.h"
#include "interp/writetext.h"
#include "platform/queue.h"
#include "runtime/errsys.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "runtime/winhooks.h"
#include "store/store.h"
#include "textui/textwin.h"

namespace vendrika {

tSessions sessions;

namespace {

// The five pointers move together, so interpreter code sees either one whole set or, after a null,
// no session at all.
void pointat(tStateSet* st) {
  cursession = st ? &st->session : nullptr;
  curwork = st ? &st->work : nullptr;
  curcomp = st ? &st->comp : nullptr;
  curexpr = st ? &st->expr : nullptr;
  curconsole = st ? &st->console : nullptr;
}

void focus(tSession* s) {
  if (sessionscreen.setfocus) sessionscreen.setfocus(s);
}

void runloop(int32_t event) {
  if (cmdloophooks.run) cmdloophooks.run(event);
}

// RUN UNITS polls its program on the clock, and a timed WRITE pause ends at
// it: this timer wakes each session that waits so, so the window thread
// never blocks on a program or a pause.
constexpr uint32_t kRunWaitTimer = 0x52554e;

// Compares addresses before it reads through s, so a pointer to a session deleted meanwhile gives
// false instead of being followed.
bool sessionlive(tSession* s) {
  if (s == &sessions.main) return s->state != nullptr;
  for (int32_t i = 0; i < sessions.count; ++i)
    if (sessions.table[i] == s) return s->state != nullptr;
  return false;
}

void runwaketick(int, uint32_t) {
  // Makes the timer one-shot: it fires again only after runwake has set it anew.
  pkilltimer(0, kRunWaitTimer);
  tSession* keep = sessions.current;
  // The waiting sessions are gathered before any is run, because an event can open or close
  // sessions and so change the table during the walk.
  std::vector<tSession*> waiting;
  for (int32_t i = -1; i < sessions.count; ++i) {
    tSession* s = i < 0 ? &sessions.main : sessions.table[i];
    int32_t rs = s && s->state ? s->state->expr.resumestate : 0;
    if (rs == kResumeRunWait || rs == kResumeWritePause) waiting.push_back(s);
  }
  for (tSession* s : waiting) {
    if (!sessionlive(s)) continue;
    sessionswitch(s);
    sessions.pendingevent = kEventWake;
    sessionevent();
    if (sessionlive(s) && curconsole && activeconsole().unpainted) scrrepaint();
  }
  // Returns to the session that was current before the tick, unless one of the woken programs
  // closed it.
  if (sessionlive(keep) && sessions.current != keep) sessionswitch(keep);
}

int32_t resumestate() { return cmdloophooks.resumestate ? cmdloophooks.resumestate() : 0; }

void resetloop() {
  if (cmdloophooks.reset) cmdloophooks.reset();
}

// Also takes a set that sessioncreate only half built, hence the tests on items and memstore. The
// list is closed before the store it lives in.
void freeset(tStateSet* st) {
  if (sessionrelease) sessionrelease(&st->session);
  if (st->items) listclose(st->items);
  if (st->memstore) storeclose(st->memstore);
  consolefree(st->console);
  workfree(st->work);
  modulefree(st->areas);
  delete st;
}

// The capture list lives in the current session's memory store.
tItemList* capturelistmake() {
  // Made on first use and kept as a run-time address, so later calls find the same list whichever
  // session is current. Without a memory store the result is null.
  if (!capturelist && sessions.current && sessions.current->state->memstore) {
    if (tItemList* l = listcreate(sessions.current->state->memstore, 0)) capturelist = rtaddr(l);
  }
  return capturelist ? rtptr<tItemList>(capturelist) : nullptr;
}

void capturelistdrop() {
  if (capturelist) listclose(rtptr<tItemList>(capturelist));
  capturelist = 0;
}

void remembercursor(tSession* s) {
  if (curconsole) {
    s->curcol = activeconsole().ttycol;
    s->currow = activeconsole().ttyrow;
  }
}

}  // namespace

void sessionsreset() {
  sessions.main = tSession{};
  for (auto& e : sessions.table) e = nullptr;
  sessions.count = 0;
  sessions.current = nullptr;
  sessions.pendingevent = 0;
  sessions.captureflag = 0;
  sessions.modules = tModuleState{};
  curmodules = &sessions.modules;
  pointat(nullptr);
}

// Returns 0 with s->state set, or 1 with everything made so far freed and s->state untouched. The
// caller sets s->slot first, and the unit counts in sessions must already hold their final values.
int32_t sessioncreate(tSession* s, int32_t areabytes, int32_t namewords, int32_t actionbytes) {
  tStateSet* st = new (std::nothrow) tStateSet;
  if (!st) return 1;
  // The chain stops at the first part that fails; freeset then releases the set as a whole.
  bool ok = workcreate(st->work, unitwords(sessions.dictunits), unitwords(sessions.codeunits),
                       unitwords(sessions.dataunits)) &&
            modulecreate(st->areas, areabytes, namewords, actionbytes) && consoleinit(st->console);
  if (ok) {
    // An empty directory: its length, then eleven empty entries.
    std::memset(st->areas.bytes(), 0, kDirStart);
    putu16(st->areas.bytes(), kDirStart);
    st->memstore = storecreate(nullptr, sharedlevel(), 0);
    st->items = st->memstore ? listcreate(st->memstore, 0) : nullptr;
    ok = st->items != nullptr;
  }
  if (!ok) {
    freeset(st);
    return 1;
  }
  // The module level carries its own base and size of the dictionary and code area, so they are
  // copied from the work area once that exists.
  st->areas.dictbase = st->work.dictionary.base;
  st->areas.dictwords = st->work.dictionary.words;
  st->areas.codebase = st->work.codearea.base;
  st->areas.codewords = st->work.codearea.words;
  st->console.curtextwin = st->console.consolewin;
  const char* path = std::getenv("PATH");
  st->work.searchpath = path ? path : "";
  // A new session compiles into the module level of its own slot.
  st->modcurrent = s->slot;
  s->state = st;
  return 0;
}

// The interpreter structs are reached by pointer, but the module level and three module words live
// in sessions.modules and are copied out and in. Storing the old session comes first because
// command windows share slot 1: going from window A to B, level[1] must reach A's set before B's
// overwrites it. Switching to the session already current stores and reloads the same values.
void sessionswitch(tSession* s) {
  tModuleState& m = sessions.modules;
  curmodules = &m;
  if (tSession* old = sessions.current) {
    if (old->state) {
      old->state->areas = m.level[old->slot];
      old->state->modcurrent = m.current;
      old->state->defnameoff = m.defnameoff;
      old->state->thisobject = m.thisobject;
    }
  }
  sessions.current = s;
  tStateSet* st = s ? s->state : nullptr;
  pointat(st);
  if (st) {
    m.level[s->slot] = st->areas;
    m.current = st->modcurrent;
    m.defnameoff = st->defnameoff;
    m.thisobject = st->thisobject;
  }
}

// Frees the state of the current session only, so callers switch to it first. The tSession record
// itself stays and is the caller's to delete.
void sessionfree() {
  tSession* s = sessions.current;
  if (!s || !s->state) return;
  // Error handling and open units are shut down while the current pointers still lead to the set.
  errshutdown();
  unitcloseall();
  tStateSet* st = s->state;
  runwaitdrop(st->session);
  // The capture list may live in another session's store; it is dropped only when its own store is
  // about to close, which would leave its address dangling.
  if (capturelist && st->memstore && rtptr<tItemList>(capturelist)->store == rtaddr(st->memstore)) capturelistdrop();
  freeset(st);
  s->state = nullptr;
  sessions.modules.level[s->slot] = tModuleLevel{};
  // With no current session, the next sessionswitch does not write a module level back into the
  // freed set.
  sessions.current = nullptr;
  pointat(nullptr);
}

// Returns the non-zero resume state while the program waits for more input. Otherwise the program
// has ended and its window or session is closed, which may delete s, so a caller must not use its
// session pointer afterwards without checking.
int32_t sessionevent() {
  tSession* s = sessions.current;
  if (!s) return 0;
  if (sessions.pendingevent != 0) {
    int32_t ev = sessions.pendingevent;
    // The class is the event divided by 256, the status its remainder: 0x1205 gives class 0x12 and
    // status 5, and the loop then gets plain kEventStop. Division truncates toward zero, so
    // -0x1205 gives class -0x12 and the same status.
    int32_t cls = ev / 256;
    if (cls == 0x7E) {
      ev = kEventStop;
      if (curwork) workstate().iostatus = 9;
    } else if (cls == 0x12 || cls == -0x12) {
      if (curwork) workstate().iostatus = (ev < 0 ? -ev : ev) % 256;
      ev = kEventStop;
    }
    runloop(ev);
    // One event can leave another behind; these are run in turn until the word reads 0, before the
    // resume state is looked at.
    while (cmdloophooks.takefollowup) {
      int32_t f = cmdloophooks.takefollowup();
      if (f == 0) break;
      sessions.pendingevent = f;
      runloop(f);
    }
  }
  int32_t r = resumestate();
  // Callers read this word to learn whether the program still waits, as typetext does after each
  // byte.
  sessions.pendingevent = r;
  if (r != 0) return r;
  // The program has ended.
  wndwords.keyrepeat = 0;
  if (s == &sessions.main) {
    if (sessionscreen.closecurq) sessionscreen.closecurq();
    if (sessionscreen.destroydrawwin) sessionscreen.destroydrawwin();
  }
  // A visible console is closed through its window; a hidden one has none, so its session is
  // closed directly.
  if (curconsole && activeconsole().ttyquiet == 0) return sessionscreen.closecurq ? sessionscreen.closecurq() : 0;
  return sessionclose(s);
}

// Empty or null text still sends Enter.
void typetext(const char* text, int32_t length) {
  if (text && length > 0) {
    for (int32_t i = 0; i < length; ++i) {
      // A byte becomes its value plus 256: 'A' (65) is event 321. The cast to uint8_t keeps bytes
      // above 127 positive, so 0xE9 gives 489 and not a value below 256.
      sessions.pendingevent = int32_t(uint8_t(text[i])) + 256;
      sessionevent();
      // The program ended in the middle of the text; the rest and the Enter have no one to go to.
      if (sessions.pendingevent == 0) return;
    }
  }
  sessions.pendingevent = kEventEnter;
  sessionevent();
  sessions.pendingevent = 0;
}

// The main session is not in the table and is not found here. When two sessions have the same id,
// the lower entry wins.
tSession* sessionfind(uint32_t id) {
  for (int32_t i = 0; i < sessions.count; ++i)
    if (sessions.table[i] && sessions.table[i]->id == id) return sessions.table[i];
  return nullptr;
}

// A negative id means the current session, 0 the main one, a positive id the command window of
// that name. Another target is made current for the typing, and the sender is restored afterwards
// if it still exists.
void sendtosession(int32_t id, const char* text, int32_t length) {
  tSession* target = nullptr;
  if (id < 0) {
    // While the main session serves another one, text sent to a negative id is its answer and is
    // kept for that sender instead of being typed into the main session.
    if (sessions.captureflag) {
      if (tItemList* l = capturelistmake()) listinsert(l, text, uint32_t(length > 0 ? length : 0), nullptr);
      return;
    }
    target = sessions.current;
  } else if (id > 0) {
    target = sessionfind(uint32_t(id));
    if (!target) {
      if (curwork) setmsg(kMsgNoSuchSession);
      return;
    }
  } else {
    target = &sessions.main;
    if (sessions.current != &sessions.main) {
      sessions.captureflag = 1;
      // Answers left from an earlier exchange must not be replayed into this one.
      capturelistdrop();
    }
  }
  if (!target || !target->state) return;
  tSession* from = nullptr;
  if (target != sessions.current) {
    from = sessions.current;
    sessionswitch(target);
    focus(target);
  }
  typetext(text, length);
  if (!from) return;
  // What was typed may have closed the window of the session it came from,
  // whose destroy freed that session: look it up again before switching
  // back, never through the old pointer.
  bool live = from == &sessions.main;
  for (int32_t i = 0; i < sessions.count && !live; ++i) live = sessions.table[i] == from;
  if (!live || !from->state) return;
  sessionswitch(from);
  focus(from);
  if (sessions.captureflag) {
    if (!capturelist) {
      sessions.captureflag = 0;
      return;
    }
    // Replay what the main session sent to the capture list while it
    // served this one.
    std::vector<std::string> lines;
    tItemList* l = rtptr<tItemList>(capturelist);
    // List positions count from 1, and a non-zero result from listgoto ends the walk.
    for (uint32_t n = 1; listgoto(l, n) == 0; ++n) {
      uint32_t len = 0;
      uint8_t* p = listget(l, &len, nullptr, 0);
      lines.emplace_back(p ? reinterpret_cast<const char*>(p) : "", p ? len : 0);
    }
    // The list and the flag go before the replay: the replayed lines run commands, and text those
    // send to a negative id must be typed, not captured again.
    capturelistdrop();
    sessions.captureflag = 0;
    for (const std::string& t : lines) typetext(t.data(), int32_t(t.size()));
  }
}

// Runs a command and then puts the session's structs back, leaving only the text in result. The
// result stays empty when the input line still equals the command after the run; otherwise it is
// the message text. counted starts with a count byte, which is sent along but left out of the
// comparison.
void runcapture(int32_t id, const uint8_t* counted, int32_t length, std::string& result) {
  tStateSet* st = sessions.current ? sessions.current->state : nullptr;
  result.clear();
  if (!st) return;
  // Only these five structs are saved. The module area, the memory store and its item list are
  // not, so what the command changes there remains.
  tSessionState savedsession = st->session;
  tWorkState savedwork = st->work;
  tCompState savedcomp = st->comp;
  tExprState savedexpr = st->expr;
  tConsole savedconsole = st->console;
  if (cmdloophooks.capturestart) cmdloophooks.capturestart();
  sendtosession(id, reinterpret_cast<const char*>(counted), length);
  std::string command = length > 1 ? std::string(reinterpret_cast<const char*>(counted) + 1, size_t(length - 1)) : "";
  // lineend is the index of the last character, so -1 means an empty line.
  std::string line(st->session.linebuf, size_t(st->session.lineend + 1 > 0 ? st->session.lineend + 1 : 0));
  if (line != command) {
    if (cmdloophooks.messagetext) result = cmdloophooks.messagetext();
    else result = msgtext(st->work.msgno);
  }
  // The byte after a period becomes a blank: "a..b" turns into "a. b", as the second period is
  // already blank when the loop reaches it. A period at the very end has nothing after it to
  // change.
  for (size_t i = 0; i + 1 < result.size(); ++i)
    if (result[i] == '.') result[i + 1] = ' ';
  // Assigning into the same set keeps its address, so the current pointers remain valid.
  st->session = std::move(savedsession);
  st->work = std::move(savedwork);
  st->comp = savedcomp;
  st->expr = savedexpr;
  st->console = std::move(savedconsole);
}

void sessionopen(uint32_t id, int32_t hidden) {
  int32_t entry = -1;
  // The count never shrinks when a session closes, so entries are appended until the table is
  // full, and only then are the gaps of closed sessions reused.
  if (sessions.count < kSessionSlots) {
    entry = sessions.count;
  } else {
    for (int32_t i = 0; i < kSessionSlots && entry < 0; ++i)
      if (!sessions.table[i]) entry = i;
  }
  if (entry < 0) {
    if (curwork) setmsg(kMsgNoSessionSlot);
    return;
  }
  tSession* cur = sessions.current;
  tSession* s = new (std::nothrow) tSession;
  if (!s) {
    if (curwork) setmsg(kMsgSessionMemory);
    return;
  }
  // A visible window opened from a command-window session whose console is hidden becomes that
  // session's screen and uses its state; any other opening gets a state of its own.
  bool share = cur && cur->slot != 0 && curconsole && activeconsole().ttyquiet == 1 && !hidden;
  if (share) {
    *s = *cur;
    s->parent = cur;
  } else {
    s->parent = nullptr;
    s->slot = 1;
    if (sessioncreate(s, kSessionAreaBytes, kSessionNameWords, kSessionActionBytes) != 0) {
      delete s;
      if (curwork) setmsg(kMsgSessionMemory);
      return;
    }
  }
  // The count grows only once the session exists, so a failed opening
  // leaves no empty entry behind.
  sessions.table[entry] = s;
  if (entry == sessions.count) ++sessions.count;
  s->id = id;
  s->screen = 0;
  if (!hidden && sessionscreen.buildcmdscreen) s->screen = sessionscreen.buildcmdscreen(s);
  if (s->parent) {
    // The shared state is already the one the pointers lead to, so only the record changes.
    sessions.current = s;
  } else {
    sessionswitch(s);
  }
  focus(s);
  // For a shared state this makes the parent's console visible; sessionclose hides it again.
  activeconsole().ttyquiet = s->screen ? 0 : 1;
  if (s->parent) {
    s->caretmode = 1;
    remembercursor(s);
  } else {
    // Only a new state starts its command loop, with event 0; a shared one is already in the
    // middle of a run.
    resetloop();
    runloop(0);
    sessions.pendingevent = resumestate();
    if (s->screen) {
      s->caretmode = 1;
      remembercursor(s);
    }
  }
  if (s->screen && sessionscreen.showcaret) sessionscreen.showcaret(s);
}

// Returns the message number of a failed opening, else 0. A window with a screen stays current and
// waits for input; one without is started at once and control goes back to the opener.
int32_t opencmdwindow(uint32_t id, int32_t hidden) {
  tSession* from = sessions.current;
  // Clears an earlier message so that it is not taken for a failure of this opening.
  if (curwork) setmsg(0);
  sessionopen(id, hidden);
  if (curwork && msg() != 0) return msg();
  tSession* s = sessions.current;
  if (!s || s == from || s->screen) return 0;
  runloop(kEventStart);
  sessions.pendingevent = resumestate();
  if (from && from->state) {
    sessionswitch(from);
    focus(from);
  }
  return 0;
}

// Returns 1 when s was closed and deleted, 0 for null or the main session. Afterwards the parent
// is current for a shared state, otherwise the main session.
int32_t sessionclose(tSession* s) {
  if (!s || s == &sessions.main) return 0;
  // Sessions opened onto this one's state go first: they would otherwise
  // keep using what this one frees.
  for (int32_t i = 0; i < sessions.count; ++i)
    if (sessions.table[i] && sessions.table[i]->parent == s) sessionclose(sessions.table[i]);
  if (sessionscreen.hidecaret) sessionscreen.hidecaret();
  // The entry is cleared before anything is freed, so lookups no longer find the session; the
  // count stays, which keeps the indexes of outer loops valid.
  for (int32_t i = 0; i < sessions.count; ++i)
    if (sessions.table[i] == s) sessions.table[i] = nullptr;
  // The state belongs to the parent and lives on; only the record is deleted.
  if (s->parent) {
    tSession* p = s->parent;
    sessions.current = p;
    pointat(p->state);
    if (curconsole) activeconsole().ttyquiet = 1;
    delete s;
    return 1;
  }
  // sessionfree works on the current session, so s has to be current here even when another one
  // asked for the closing.
  sessionswitch(s);
  sessionfree();
  sessionswitch(&sessions.main);
  focus(&sessions.main);
  delete s;
  return 1;
}

std::string sessionname() {
  tSession* s = sessions.current;
  if (!s || s->id == 0) return "";
  char buf[16] = {};
  int32_t n = codename(buf, s->id);
  return std::string(buf, size_t(n > 0 ? n : 0));
}

// The three loop hooks are filled only where still unset, so a command loop installed earlier
// keeps its own; the others are overwritten.
void sessioninstallhooks() {
  // The words the command loop leaves: the follow-up event word of the
  // session's input state and the expression machine's resume state. The
  // loop itself joins through cmdloophooks.run.
  if (!cmdloophooks.takefollowup) cmdloophooks.takefollowup = [] {
    if (!cursession) return int32_t(0);
    int32_t f = sessionstate().input.followup;
    // Cleared as it is read, or the follow-up loop in sessionevent would get the same event for
    // ever.
    sessionstate().input.followup = 0;
    return f;
  };
  if (!cmdloophooks.resumestate) cmdloophooks.resumestate = [] { return curexpr ? exprstate().resumestate : 0; };
  if (!cmdloophooks.reset) cmdloophooks.reset = [] {
    if (cursession) sessionstate().input.pendingclass = 0;
    if (curexpr) exprstate().resumestate = 0;
  };
  exprhooks.resword = [](int32_t handle, int32_t cls) { return int32_t(resword(uint32_t(handle), cls)); };
  resbitmapaddr = [](uint32_t handle) { return resaddr(kHeadPictures, handle); };
  exprhooks.opencmdwindow = [](int32_t id, int32_t own) { opencmdwindow(uint32_t(id), own); };
  exprhooks.sendtosession = [](int32_t id, const char* text, int32_t length) { sendtosession(id, text, length); };
  // The data-access family runs a command in a scratch copy of the state;
  // the command goes as a counted text, so at most 255 bytes of it.
  famruncapture = [](const char* text, int32_t length, std::string& line) {
    // Null text or a negative length counts as 0, and 300 becomes 255, the largest value the count
    // byte holds; 256 bytes are then passed on.
    int32_t n = text ? (length < 0 ? 0 : length > 255 ? 255 : length) : 0;
    std::string counted(1, char(uint8_t(n)));
    counted.append(text ? text : "", size_t(n));
    runcapture(-1, reinterpret_cast<const uint8_t*>(counted.data()), n + 1, line);
  };
  winhooks().sessionname = [] { return sessionname(); };
  runwake = [](int32_t ms) { psettimer(0, kRunWaitTimer, uint32_t(ms), runwaketick); };
}

}  // namespace vendrika
