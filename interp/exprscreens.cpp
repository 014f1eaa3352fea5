// Expression operations that reach past the value stack: windows, menus and
// pick lists (which may wait for input and are continued by xresume),
// sessions, screens, development tools and the intrinsic families.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/expr.h"
#include "compiler/langdesc.h"
#include "interp/exprvm.h"
#include "interp/session.h"
#include "runtime/famframe.h"

namespace vendrika {

namespace {

// Resume states of the operations that wait for input.
enum : int32_t { kResumeMenu = 27, kResumeNames = 29, kResumeFile = 34, kResumeLines = 35, kResumeElements = 36 };

// Suspends with the state when the service asked to wait.
tFlow waited(int32_t state) {
  if (!exprstate().resumestate) return tFlow::next;
  exprstate().resumestate = state;
  return tFlow::suspend;
}

constexpr tTextWin kNoWindow{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int32_t kMsgNoObjectWriter = 588;

}  // namespace

void standin(const char* name, std::initializer_list<int64_t> args, const char* text) {
  standincalls += name;
  for (int64_t a : args) (standincalls += ' ') += std::to_string(a);
  if (text) ((standincalls += " '") += text) += '\'';
  standincalls += '\n';
}

tFlow xresume(tVm& vm, int32_t state) {
  switch (state) {
    case kResumeNames: return xpicknames(vm, true);
    case kResumeFile: return xpickfile(vm, true);
    case kResumeLines: return xpicklines(vm, true);
    case kResumeElements: return xpickelements(vm, true);
    default: return xmenuscreen(vm, true);
  }
}

// The address of a menu of the language description.
tFlow xmenudef(tVm& vm) {
  int32_t o = geti16(vm.pc);
  vm.pc += 2;
  const uint8_t* t = langtable(LT_MENUS);
  if (!t || o < 0) return tVm::fail(kErrNoService);
  VM_TRY(vm.pushint(int32_t(rtaddr(t) + uint32_t(o))));
  return tFlow::next;
}

tFlow xmenuscreen(tVm& vm, bool resumed) {
  tExprState& x = exprstate();
  if (!resumed) {
    int32_t m;
    VM_TRY(vm.popint(m));
    const uint8_t* p = rtcheck<uint8_t>(uint32_t(m), 2);
    if (!p) return tVm::fail(kErrBadAddress);
    x.keptmenu = uint32_t(m);
    x.keptcount = geti16(p);
  }
  int32_t item = 0;
  if (exprhooks.runmenuscreen)
    item = exprhooks.runmenuscreen(x.keptmenu, x.keptcount);
  else
    standin("runmenuscreen", {x.keptmenu, x.keptcount});
  if (msg()) return tFlow::fail;
  if (tFlow f = waited(kResumeMenu); f != tFlow::next) return f;
  VM_TRY(vm.pushint(item));
  return tFlow::next;
}

// Closes the window in role k (0 the current text window).
tFlow xwindowclose(tVm& vm) {
  tWorkState& w = workstate();
  int32_t k = *vm.pc++;
  switch (k) {
    case 0:
      // The screen under the current window comes back and the console is
      // the text window again.
      if (w.curwindow && workhooks.restorewindow) workhooks.restorewindow(w.curwindow);
      if (workhooks.consoletocurrent) workhooks.consoletocurrent();
      w.curwindow = 0;
      break;
    case 1: w.titlewindow = 0; break;
    case 2: w.menuwindow = 0; break;
    case 3:
      w.dialogwindow = 0;
      sessionstate().errwindow = kNoWindow;
      break;
    case 4: sessionstate().errwindow = kNoWindow; break;
    default: break;
  }
  if (exprhooks.windowclose)
    exprhooks.windowclose(k);
  else if (!workhooks.restorewindow)
    standin("windowclose", {k});
  return tVm::checked();
}

// Gives a window role k.
tFlow xwindowrole(tVm& vm) {
  tWorkState& w = workstate();
  int32_t k = *vm.pc++, win;
  VM_TRY(vm.popint(win));
  switch (k) {
    case 0:
      if (win != w.curwindow && w.curwindow && workhooks.restorewindow) workhooks.restorewindow(w.curwindow);
      w.curwindow = win;
      if (workhooks.openwindow) workhooks.openwindow(win);
      break;
    case 1: w.titlewindow = win; break;
    case 2: w.menuwindow = win; break;
    case 3: w.dialogwindow = win; break;
    case 4: {
      // The error window is a copy of the window's record.
      int32_t rec = dictword(win + 2);
      if (rec > 0 && dictarea().holds(rec, 3))
        std::memcpy(static_cast<void*>(&sessionstate().errwindow), dictarea().word(rec), sizeof(tTextWin));
      break;
    }
    default: break;
  }
  // A window without a save buffer in another role is drawn at once.
  if (k != 0 && k != 4 && dictword(win + 1) == 0 && workhooks.openwindow) workhooks.openwindow(win);
  if (exprhooks.windowrole)
    exprhooks.windowrole(win, k);
  else if (!workhooks.openwindow)
    standin("windowrole", {win, k});
  return tVm::checked();
}

// Picks n elements of a set, or (99) the set's selection screen.
tFlow xpickelements(tVm& vm, bool resumed) {
  tExprState& x = exprstate();
  if (!resumed) {
    int32_t n = *vm.pc++, e;
    VM_TRY(vm.popint(e));
    x.keptset = e;
    x.keptcount = n;
  }
  if (x.keptcount == 99) {
    if (exprhooks.selectsetscreen)
      exprhooks.selectsetscreen(x.keptset);
    else
      standin("selectsetscreen", {x.keptset});
  } else if (exprhooks.pickelements) {
    exprhooks.pickelements(x.keptset, x.keptcount);
  } else {
    standin("pickelements", {x.keptset, x.keptcount});
  }
  if (msg()) return tFlow::fail;
  return waited(kResumeElements);
}

// Picks names from the stack; the service says how many bytes it took.
tFlow xpicknames(tVm& vm, bool resumed) {
  if (!resumed) vm.pc += 3;
  int32_t bytes = 0;
  if (exprhooks.picknames)
    bytes = exprhooks.picknames(tVm::addr(vm.sp), vm.pc[-3], tVm::addr(vm.pc - 2));
  else
    standin("picknames", {vm.pc[-3]});
  if (msg()) return tFlow::fail;
  if (tFlow f = waited(kResumeNames); f != tFlow::next) return f;
  VM_TRY(vm.holds(bytes));
  vm.sp += std::max(0, bytes);
  return tFlow::next;
}

// Picks a file by pattern; the path chosen is pushed (empty after an error).
tFlow xpickfile(tVm& vm, bool resumed) {
  if (!resumed) {
    const char* t;
    uint32_t n;
    VM_TRY(vm.poptext(t, n));
    exprstate().keptcount = 0;
    std::string pattern = n ? std::string(t, n) : std::string("*.*");
    std::snprintf(exprscratch, sizeof exprscratch, "%s", pattern.c_str());
  }
  std::string chosen;
  if (exprhooks.picktexts)
    chosen = exprhooks.picktexts(exprscratch);
  else
    standin("picktexts", {}, exprscratch);
  if (exprstate().resumestate && !msg()) {
    exprstate().resumestate = kResumeFile;
    return tFlow::suspend;
  }
  if (msg()) chosen.clear();
  // A normal text entry, whatever the path's length.
  VM_TRY(vm.pushtext(chosen.data(), std::min<size_t>(chosen.size(), kConcatMax)));
  return tVm::checked();
}

tFlow xpicklines(tVm& vm, bool resumed) {
  if (!resumed) {
    const char* t;
    uint32_t n;
    VM_TRY(vm.poptext(t, n));
    if (n == 0) return tFlow::next;
    std::snprintf(exprscratch, sizeof exprscratch, "%.*s", int(n), t);
  }
  if (exprhooks.pickfilelines)
    exprhooks.pickfilelines(exprscratch);
  else
    standin("pickfilelines", {}, exprscratch);
  if (msg()) return tFlow::fail;
  return waited(kResumeLines);
}

// Opens a command window; its session's area sizes are kept for it.
tFlow xcmdwindow(tVm& vm) {
  int32_t a, b, c, d, e;
  VM_TRY(vm.popint(a));
  VM_TRY(vm.popint(b));
  VM_TRY(vm.popint(c));
  VM_TRY(vm.popint(d));
  VM_TRY(vm.popint(e));
  if (c > 0) nextdatasize = c;
  if (d > 0) nextcodesize = d;
  if (e > 0) nextdictsize = e;
  if (exprhooks.opencmdwindow)
    exprhooks.opencmdwindow(a, b);
  else
    standin("opencmdwindow", {a, b});
  return tVm::checked();
}

tFlow xsendsession(tVm& vm) {
  int32_t id;
  const char* t;
  uint32_t n;
  VM_TRY(vm.popint(id));
  VM_TRY(vm.poptext(t, n));
  if (exprhooks.sendtosession)
    exprhooks.sendtosession(id, t, int32_t(n));
  else
    standin("sendtosession", {id}, t);
  return tVm::checked();
}

tFlow xscreenbuild(tVm& vm) {
  int32_t sc;
  VM_TRY(vm.popint(sc));
  if (exprhooks.screenbuild)
    exprhooks.screenbuild(sc);
  else
    standin("screenbuild", {sc});
  return tVm::checked();
}

// The element of set e whose label is the text (578 when none is).
tFlow xelementindex(tVm& vm) {
  int32_t e;
  const char* t;
  uint32_t n;
  VM_TRY(vm.popint(e));
  VM_TRY(vm.poptext(t, n));
  if (!cursession || !dictholds(e, 8)) return tVm::fail(kErrLabel);
  int32_t len = int32_t(std::min<uint32_t>(n, uint32_t(kLineMax)));
  std::memcpy(sessionstate().linebuf, t, size_t(len));
  sessionstate().linebuf[len] = 0;
  sessionstate().scanpos = 0;
  sessionstate().lineend = len - 1;
  int32_t el = findelement(e, 1);
  if (msg() || el < 1) return tVm::fail(kErrLabel);
  VM_TRY(vm.pushint(el));
  return tFlow::next;
}

tFlow xclosewindow(tVm&) {
  int32_t r = 0;
  if (exprhooks.closecurwindow)
    r = exprhooks.closecurwindow();
  else
    standin("closecurwindow");
  exprstate().windowclosed = r ? 1 : 0;
  return tVm::checked();
}

tFlow xstatustext(tVm& vm) {
  const char* t;
  uint32_t n;
  VM_TRY(vm.poptext(t, n));
  if (exprhooks.statustext)
    exprhooks.statustext(t, int32_t(n));
  else
    standin("statustext", {}, t);
  return tVm::checked();
}

// A resource handle's word: handle * 65536 + class.
tFlow xreshandle(tVm& vm) {
  uint32_t v = uint32_t(vm.operand());
  int32_t h = int32_t(v / 65536), cls = int32_t(v % 65536);
  if (cls == 13) {
    VM_TRY(vm.pushint(h));
    return tFlow::next;
  }
  // Class 8 names no directory entry that can be read.
  if (cls == 8 || !exprhooks.resword) return tVm::fail(kErrNoService);
  int32_t r = exprhooks.resword(h, cls == 17 ? 14 : cls == 14 ? 26 : 20);
  if (msg()) return tFlow::fail;
  VM_TRY(vm.pushint(r));
  return tFlow::next;
}

tFlow xwriteprogram(tVm& vm) {
  const char* t;
  uint32_t n;
  int32_t v;
  VM_TRY(vm.poptext(t, n));
  VM_TRY(vm.popint(v));
  if (exprhooks.writeprogram)
    exprhooks.writeprogram(t, int32_t(n), v);
  else
    standin("writeprogram", {v}, t);
  return tVm::checked();
}

tFlow xwriteobject(tVm& vm) {
  int32_t a, b;
  VM_TRY(vm.popint(a));
  VM_TRY(vm.popint(b));
  int32_t kind = vm.op == 169 ? 2 : 1;
  if (exprhooks.writeobjfile)
    exprhooks.writeobjfile(a, b, kind);
  else {
    standin("writeobjfile", {a, b, kind});
    setmsg(kMsgNoObjectWriter);  // nothing was written
  }
  // The functions that compile to it hold a value: 0 once written.
  if (msg()) return tFlow::fail;
  VM_TRY(vm.pushint(0));
  return tVm::checked();
}

tFlow xdesigner(tVm& vm) {
  // The result is the project manager screen, 0 when nothing opened.
  int32_t r = 0;
  if (exprhooks.opendesigner)
    r = exprhooks.opendesigner();
  else
    standin("opendesigner");
  if (msg()) return tFlow::fail;
  VM_TRY(vm.pushint(r));
  return tFlow::next;
}

tFlow xdumpwords(tVm& vm) {
  int32_t a, b, c, d;
  VM_TRY(vm.popint(a));
  VM_TRY(vm.popint(b));
  VM_TRY(vm.popint(c));
  VM_TRY(vm.popint(d));
  if (exprhooks.dumpwords)
    exprhooks.dumpwords(a, d, c, b);
  else
    standin("dumpwords", {a, d, c, b});
  return tVm::checked();
}

tFlow xmemstats(tVm&) {
  if (exprhooks.memstats)
    exprhooks.memstats();
  else
    standin("memstats");
  return tVm::checked();
}

// An intrinsic family call: the family takes its frame from the stack and
// says where the stack ends after it.
tFlow xfamily(tVm& vm) {
  int32_t fn = *vm.pc++;
  famdata = workstate().dataarea.region();
  fambadaddress = 0;
  uint8_t* np = rtptr<uint8_t>(callfamily(vm.op, fn, tVm::addr(vm.sp)));
  if (np < vm.lo || np > vm.hi) return tVm::fail(kErrStackFull);
  vm.sp = np;
  if (fambadaddress && !msg()) setmsg(kErrBadAddress);
  return tVm::checked();
}

tFlow xrefreshvars(tVm& vm) {
  int32_t bytes = 0;
  if (exprhooks.refreshvars)
    bytes = exprhooks.refreshvars(tVm::addr(vm.sp));
  else
    standin("refreshvars");
  if (msg()) return tFlow::fail;
  VM_TRY(vm.holds(bytes));
  vm.sp += std::max(0, bytes);
  return tFlow::next;
}

}  // namespace vendrika
