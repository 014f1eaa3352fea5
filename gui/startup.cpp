#include "gui/startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "gui/canvas.h"
#include "gui/chartwin.h"
#include "gui/cmdwin.h"
#include "gui/controls.h"
#include "gui/editctl.h"
#include "gui/htmlctl.h"
#include "gui/screenfam.h"
#include "gui/listbox.h"
#include "gui/resources.h"
#include "gui/screen.h"
#include "gui/sessions.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "interp/cmdloop.h"
#include "interp/famstore.h"
#include "interp/runjobs.h"
#include "interp/segment.h"
#include "net/conversation.h"
#include "platform/dialup.h"
#include "platform/queue.h"
#include "runtime/fileunit.h"
#include "runtime/ossvc.h"
#include "runtime/rtstring.h"
#include "runtime/winhooks.h"
#include "store/store.h"
#include "textui/console.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika {

tStartup startup;

namespace {

const char* kStartupTitle = "Startup Problems";

void failbox(const char* title, const std::string& text) { GUImsgbox(title, text.c_str(), 2); }

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The message start-up shows for a description that did not load.
std::string langmessage(const std::string& why) {
  static const char* kBad = "' is not well-formed.";
  size_t at = why.find(kBad);
  if (at != std::string::npos) return why.substr(0, at + std::strlen(kBad));
  return why;
}

// Takes the per-user instance lock; false when another instance holds it.
// A lock file that cannot be made at all does not stop start-up.
bool lockinstance() {
  std::string path = instancelockpath();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  startup.lockfd = fd;
  return true;
}

uint64_t freememory() {
  if (startuphooks.freememory) return startuphooks.freememory();
  uint64_t avail = 0;
  memstatus(nullptr, nullptr, nullptr, nullptr, &avail, nullptr, nullptr);
  return avail;
}

bool allocfails(int step) { return startuphooks.allocfails && startuphooks.allocfails(step); }

// A segment file whose values were being written back when the last run
// ended gets its copy back before it is opened.
void restoreinterrupted(const std::string& path) {
  std::string copy = segmentsavecopy(path);
  if (exists(copy)) std::rename(copy.c_str(), path.c_str());
}

void closekzb() {
  if (startup.kzbstream) {
    tUnitState& u = sessionstate().units;
    if (u.kind[0] == kUnitStream && u.handle[0] == startup.kzbstream) {
      unitclose(1);
    } else {
      streamclose(rtptr<tRecStream>(startup.kzbstream));
      storeclose(startup.kzb);
    }
  } else if (startup.kzb) {
    storeclose(startup.kzb);
  }
  startup.kzbstream = 0;
  startup.kzb = nullptr;
}

// Makes stream 4 of the open segment file unit 1.
bool kzbtounit1() {
  tRecStream* s = streamopen(startup.kzb, 4);
  if (!s) return false;
  startup.kzbstream = rtaddr(s);
  sessionstate().units.kind[0] = kUnitStream;
  sessionstate().units.handle[0] = startup.kzbstream;
  return true;
}

// The first preferences resource of level 0.
uint32_t firstlook() {
  const tModuleLevel& m = sessions.modules.level[0];
  if (!m.loaded()) return 0;
  const uint8_t* a = m.bytes();
  int32_t dl = geti16(a);
  if (kHeadPrefs + 6 > dl || dl > m.areasize) return 0;
  uint32_t body = getu32(a + kHeadPrefs), len = getu16(a + kHeadPrefs + 4);
  if (!body || len < 3 || int64_t(body) + len > m.areasize) return 0;
  const uint8_t* list = a + body;
  uint32_t at = list[0] == 0 ? 3 : 1;
  if ((list[0] == 0 && geti16(list + 1) <= 0) || at >= len) return 0;
  uint32_t rl = list[at];
  const void* nul = rl >= 2 && at + rl <= len ? std::memchr(list + at + 1, 0, rl - 1) : nullptr;
  if (!nul) return 0;
  uint32_t value = uint32_t(static_cast<const uint8_t*>(nul) - list) + 1;
  if (value + 2 > at + rl) return 0;
  return resaddr(kHeadPrefs, value);
}

}  // namespace

std::string instancelockpath() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && *dir) return std::string(dir) + "/Vendrika.lock";
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  return base + "/Vendrika-" + std::to_string(::getuid()) + ".lock";
}

std::string findalongpath(const std::string& name) {
  if (exists(name)) return name;
  if (name.find('/') != std::string::npos) return "";
  const char* env = std::getenv("PATH");
  std::string list = env ? env : "";
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(at, end - at);
    at = end + 1;
    if (dir.empty()) continue;
    std::string p = dir + (dir.back() == '/' ? "" : "/") + name;
    if (exists(p)) return p;
  }
  return "";
}

int32_t todaynumber(const char* t) {
  initchartables();
  auto d = [&](int i) { return int32_t(charcode[uint8_t(t[i - 1])]); };
  return ((((d(7) * 10 + d(8)) * 10 + d(1)) * 10 + d(2)) * 10 + d(4)) * 10 + d(5);
}

std::string segmentsavecopy(const std::string& path) { return path + ".saving"; }

int32_t runtimestart() {
  // 1. One instance per user.
  if (!lockinstance()) {
    failbox("Multiple Instances", "Vendrika is already running.");
    return 1;
  }
  // 2. Memory.
  if (freememory() < kStartupMemory) {
    failbox("Vendrika Start-up Failure",
            "Vendrika can not start up due to a low virtual memory\n"
            "condition.  You must free up space on your swap hard drive before\n"
            "continuing.  Consult 'readme.txt' that came with the Vendrika\n"
            "installation for assistance.");
    return 1;
  }
  // 3. The shared level every store is read through.
  tStoreDriver* level = sharedlevel();
  // 4-6. The language description.
  if (allocfails(6)) {
    failbox(kStartupTitle, "Insufficient memory for language description.");
    return 1;
  }
  std::string why;
  if (!level || !langload(&why, kPakName)) {
    failbox(kStartupTitle, level ? langmessage(why) : "Insufficient memory for language description.");
    return 1;
  }
  // 7-9. Character tables, today, area sizes.
  initchartables();
  char today[8];
  fmttoday(today, 8);
  startup.today = todaynumber(today);
  sessions.dictunits = areaunits(0, langdesc.areas[0]);
  sessions.codeunits = areaunits(1, langdesc.areas[1]);
  sessions.dataunits = areaunits(2, langdesc.areas[2]);
  startup.zerotol = 1e-35;
  // 10. The segment file; its absence is told later.
  startup.kzbpath = findalongpath(kSegmentName);
  if (!startup.kzbpath.empty()) {
    restoreinterrupted(startup.kzbpath);
    startup.kzb = storeopen(startup.kzbpath.c_str(), level, 0);
  }
  // A segment file that is there but does not open as a store is damaged,
  // not missing.
  bool damaged = !startup.kzbpath.empty() && !startup.kzb;
  // 11. The main session.
  tSession& main = sessions.main;
  main = tSession{};
  main.slot = 0;
  if (allocfails(11) || sessioncreate(&main, kSessionAreaBytes, kSessionNameWords, kSessionActionBytes) != 0) {
    failbox(kStartupTitle, "Insufficient memory for user interface description.");
    if (startup.kzb) storeclose(startup.kzb);
    startup.kzb = nullptr;
    return 1;
  }
  sessionswitch(&main);
  if (damaged) {
    failbox(kStartupTitle, kSegFileBroken);
    return 1;
  }
  // 12. The main segment.
  startup.entryproc = 0;
  if (startup.kzb) {
    setmsg(0);
    bool ok = kzbtounit1();
    int32_t entry = 0;
    if (ok && startuphooks.loadsegment) entry = startuphooks.loadsegment();
    // Everything the segment put into the module area is checked before a
    // handle from it is followed.
    sessionswitch(&main);
    if (!ok || msg() != 0 || !resvalid(sessions.modules.level[0]) ||
        (entry != 0 && !workstate().dictionary.holds(entry - 1))) {
      failbox(kStartupTitle, kSegFileBroken);
      closekzb();
      return 1;
    }
    startup.entryproc = entry;
  }
  // 14. The look table.
  if (startup.kzb && startup.entryproc) startup.looktable = firstlook();
  // 16. The console is hidden while an entry procedure runs the program.
  startup.hiddenconsole = startup.kzb && startup.entryproc ? 1 : 0;
  activeconsole().ttyquiet = startup.hiddenconsole;
  if (!startup.hiddenconsole) GUIwinplace(0, canvas.mainx, canvas.mainy, canvas.mainw, canvas.mainh, 1);
  // 17. Text cells of the console font.
  GUIbeginpaint(0);
  GUIsetfont(2, 0, 1, 8);
  int maxw = 0, avgw = 0, lineh = 0;
  GUItextmetrics(&maxw, &avgw, &lineh);
  GUIendpaint();
  if (avgw > 0) startup.cellw = avgw;
  if (lineh > 0) startup.cellh = lineh;
  // 18. A visible console fills the main window.
  if (!startup.hiddenconsole) {
    consoleattach(activeconsole(), 0, canvas.mainw, canvas.mainh);
    tTextWin& w = activeconsole().consolewin;
    w.right = uint8_t((canvas.mainw - 3) / activeconsole().cellw - 1);
    w.bottom = uint8_t((canvas.mainh - 3) / activeconsole().cellh - 1);
    activeconsole().curtextwin = w;
    activeconsole().originx = 1;
    activeconsole().originy = 1;
  }
  // 19-20. The main session's command loop starts.
  sessionswitch(&main);
  if (!startup.hiddenconsole && sessionscreen.setfocus) sessionscreen.setfocus(&main);
  sessionstate().lineend = -1;
  if (cmdloophooks.reset) cmdloophooks.reset();
  if (cmdloophooks.run) cmdloophooks.run(0);
  main.curcol = activeconsole().ttycol;
  main.currow = activeconsole().ttyrow;
  main.caretmode = 1;
  sessions.pendingevent = cmdloophooks.resumestate ? cmdloophooks.resumestate() : 0;
  // 21.
  if (!startup.hiddenconsole) {
    ttygoto(main.curcol, main.currow);
  } else {
    GUIwinshow(0, 2);
  }
  // 22.
  if (!startup.kzb || !startup.entryproc) {
    failbox("Missing File", "The Vendrika.KZB files is either\nmissing or corrupt.");
    return 1;
  }
  // 23. The entry procedure's name, typed into the main session.
  uint32_t code = uint32_t(workstate().dictionary.at(startup.entryproc - 1));
  workstate().codearea.at(0) = int32_t(code);
  char name[16] = {};
  int32_t n = codename(name, code);
  typetext(name, n > 0 ? n : 0);
  return 0;
}

int32_t appinit(int32_t, int32_t, int32_t) {
  GUIcanvasreset();
  GUIinstallhooks();
  GUIeditregister();
  GUIhtmlregister();
  GUIinstallscreenfamilies();
  textwininstall();
  sessionsreset();
  if (!cmdloophooks.run) cmdloopinstall();
  // The file layer's services and the data-store families serve every
  // session's expression machine from the first statement on.
  installfilehooks();
  installstorefamilies();
  // The expression machine's boxes (a family that is not built, a program
  // that would not start) are the window layer's message boxes.
  exprhooks.msgbox = [](const char* title, const char* text, int32_t kind) { GUImsgbox(title, text, kind); };
  sessioninstallhooks();
  // On a screen the output lines of `write` go to the current session's
  // text window at its cursor, where the line editor left it (a hidden
  // console keeps them to itself).
  if (!outhooks.windowtext) {
    outhooks.windowtext = [](const char* t, int32_t n) {
      tTextWin& w = activeconsole().curtextwin;
      for (int32_t i = 0; i < n; ++i) {
        if (w.curcol > w.right) winnewline(w);
        winputch(uint8_t(t[i]), 1, w);
      }
    };
    outhooks.windownewline = [] { winnewline(activeconsole().curtextwin); };
    outhooks.windowwidth = [] { return int32_t(activeconsole().curtextwin.right - activeconsole().curtextwin.left + 1); };
  }
  if (!startuphooks.loadsegment) {
    startuphooks.loadsegment = [] {
      sessionstate().entryproc = 0;
      pakop(-1);
      return sessionstate().entryproc;
    };
  }
  if (!startuphooks.savesegment) startuphooks.savesegment = [] { pakop(-2); };
  // The screen layer: the window procedure's callouts, the session hooks
  // and the expression machine's screen operations.
  GUIscreenreset();
  GUIcmdreset();
  GUIchartreset();
  GUIwirecallouts();
  GUIcontrolsinstall();
  GUIlistsregister();
  if (startuphooks.controlsinstalled) startuphooks.controlsinstalled();
  GUIinstallsessionhooks();
  GUIinstallcharthook();
  // The end of the main program closes the current window with quit
  // semantics; with no window at all it ends the message loop.
  sessionscreen.closecurq = [] {
    if (!GUIcurwin()) {
      GUIquit();
      return int32_t(1);
    }
    return GUIclosecurq();
  };
  exprhooks.screenbuild = [](int32_t screen) {
    if (!GUIscreenbuild(uint32_t(screen), 0, GUIcurwin()) && curwork && msg() == 0) setmsg(kMsgNoScreen);
  };
  exprhooks.closecurwindow = [] { return GUIclosecurq(); };
  exprhooks.refreshvars = [](uint32_t sp) { return int32_t(GUIrefreshvars(sp) - sp); };
  winhooks().curwinidx = [] { return int(GUIcurwinidx()); };
  winhooks().winactivate = [](int window, int on) { GUIwinactivate(window, on); };
  if (!GUImaincreate(0, 0, 640, 480)) return 1;
  GUIwintitle(0, kProductName);
  GUIsetcursor(2);
  CsvInitialize();
  if (runtimestart() != 0) return 1;
  GUIsetcursor(1);
  return 0;
}

void messageloop() {
  pmsg m;
  // Dial-up notifications and a screen's on-open action are served between
  // messages, never inside the statement that caused them.
  dialuppoll();
  GUIrunonopen();
  while (pget(m)) {
    ptranslate(m);
    pdispatch(m);
    dialuppoll();
    GUIrunonopen();
  }
  // A termination signal stops as closing window 0 does: every window goes
  // (their destroy actions run) and the values are written back after.
  if (pinterrupted()) {
    pinterruptclear();
    GUIwinclose(0, 1);
  }
  CsvTerminate();
}

void runtimestop() {
  tSession& main = sessions.main;
  if (main.state && sessions.current != &main) sessionswitch(&main);
  if (main.state && (startup.kzbstream || startup.kzb)) {
    tUnitState& u = sessionstate().units;
    bool ours = u.kind[0] == kUnitStream && u.handle[0] == startup.kzbstream && startup.kzbstream;
    if (!ours) {
      // The program put something else on unit 1 (which closed the
      // segment file): open it again for the write-back.
      unitclose(1);
      startup.kzbstream = 0;
      startup.kzb = startup.kzbpath.empty() ? nullptr : storeopen(startup.kzbpath.c_str(), sharedlevel(), 0);
      ours = startup.kzb && kzbtounit1();
    }
    if (ours) {
      // The values are written over the file in place: a copy kept aside
      // until the write is through puts the file back when it fails.
      std::string copy = segmentsavecopy(startup.kzbpath);
      bool kept = filecopy(startup.kzbpath.c_str(), copy.c_str(), 0) != 0;
      setmsg(0);
      if (startuphooks.savesegment) startuphooks.savesegment();
      bool failed = msg() != 0;
      if (unitclose(1) != 0) failed = true;
      if (kept) {
        if (failed) std::rename(copy.c_str(), startup.kzbpath.c_str());
        else std::remove(copy.c_str());
      }
    }
    startup.kzbstream = 0;
    startup.kzb = nullptr;
    GUIhwnddestroy(0);
  }
  // Command-window sessions: those that share another's state only drop
  // their record.
  for (int32_t i = 0; i < sessions.count; ++i) {
    tSession* s = sessions.table[i];
    if (s && s->parent) {
      sessions.table[i] = nullptr;
      delete s;
    }
  }
  for (int32_t i = 0; i < sessions.count; ++i) {
    if (tSession* s = sessions.table[i]) {
      sessionswitch(s);
      sessionfree();
      sessions.table[i] = nullptr;
      delete s;
    }
  }
  sessions.count = 0;
  if (main.state) {
    sessionswitch(&main);
    sessionfree();
  }
  langfree();
  sharedlevelfree();
  if (startup.lockfd >= 0) ::close(startup.lockfd);
  startup.lockfd = -1;
}

void startupreset() {
  tSession& main = sessions.main;
  if (main.state) {
    sessionswitch(&main);
    closekzb();
  } else if (startup.kzb) {
    storeclose(startup.kzb);
  }
  startup.kzb = nullptr;
  startup.kzbstream = 0;
  tStartup keep;
  keep.lockfd = startup.lockfd;
  startup = keep;
  startup.lockfd = -1;
  // Nothing is written back.
  auto save = startuphooks.savesegment;
  startuphooks.savesegment = nullptr;
  runtimestop();
  startuphooks.savesegment = save;
  if (keep.lockfd >= 0) ::close(keep.lockfd);
  sessionsreset();
}

int32_t WinMain(int32_t instance, int32_t previous, const char* cmdline, int32_t show) {
  (void)cmdline;
  if (appinit(previous, instance, show) != 0) return 1;
  messageloop();
  runtimestop();
  return 0;
}

}  // namespace vendrika
