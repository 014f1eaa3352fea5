/*
 * Steps through byte-coded WHEN lists in a module level's action area, runs single actions from
 * them, and serves the look table that painters draw with. A position is a byte offset into that
 * area, and 0 means no position, so offset 0 can't hold an action. GUIfindevent steps over earlier
 * clauses with GUIskipaction and yields a position that can be passed to GUIrunaction. The list
 * functions look the area up on each call and check that an action fits before its operands are
 * read. The look is shared state: GUIsetlook replaces startup.looktable, and the GUIlook readers
 * take their values from it.
 */
#include "gui/actions.h"

#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "gui/canvas.h"
#include "gui/resources.h"
#include "gui/screen.h"
#include "gui/sessions.h"
#include "gui/startup.h"
#include "gui/windows.h"
#include "interp/evalexpr.h"
#include "textui/console.h"

namespace vendrika {

namespace {

// The level's action area, with its size.
const uint8_t* actionarea(int32_t level, int32_t* size) {
  if (!curmodules || level < 0 || level >= kModuleLevels) return nullptr;
  const tModuleLevel& m = curmodules->level[level];
  if (!m.actions || m.actionsize <= 0) return nullptr;
  *size = m.actionsize;
  return rtptr<uint8_t>(m.actions);
}

// Length of the action at p (kind byte on), 0 when none is defined or it
// does not fit the area.
int32_t actionlength(const uint8_t* a, int32_t size, int32_t p) {
  if (p < 1 || p >= size) return 0;
  // Lengths include the kind byte. A -1 marks a kind with a count byte after it, whose length is 3
  // plus that count: a count of 4 gives 7 bytes. A 0, as for kind 11, means no defined length.
  static const int8_t lengths[29] = {3, 1, 1, 5, -1, 1, 1, -1, 1, 1, 3, 0, 1, 1, 1,
                                     1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 5, 2, 2, 4};
  int32_t kind = a[p];
  int32_t len = kind < 29 ? lengths[kind] : 0;
  if (len < 0) len = p + 1 < size ? 3 + a[p + 1] : 0;
  return len > 0 && int64_t(p) + len <= size ? len : 0;
}

}  // namespace

int32_t GUIskipaction(int32_t p, int32_t level) {
  int32_t size = 0;
  const uint8_t* a = actionarea(level, &size);
  int32_t len = a ? actionlength(a, size, p) : 0;
  return len ? p + len : 0;
}

int32_t GUIfindevent(int32_t p, int32_t level, int32_t event) {
  int32_t size = 0;
  const uint8_t* a = actionarea(level, &size);
  if (!a) return 0;
  while (p >= 1 && p < size) {
    int32_t e = a[p];
    if (e == 0) return 0;
    // An event byte that is the last byte of the area has no action after it, so it counts as not
    // found.
    if (e == event) return p + 1 < size ? p + 1 : 0;
    // An action of no known length ends the list: what follows it cannot
    // be told from its operands.
    p = GUIskipaction(p + 1, level);
  }
  return 0;
}

int32_t GUIrunaction(int32_t p, int32_t level) {
  int32_t size = 0;
  const uint8_t* a = actionarea(level, &size);
  int32_t len = a ? actionlength(a, size, p) : 0;
  if (!len) return 0;
  // Taken before the action runs, so the result doesn't depend on what the action changes.
  int32_t next = p + len;
  switch (a[p]) {
    case 0:
      GUIscreenbuild(uint32_t(getu16(a + p + 1)), 0, GUIcurwin());
      break;
    case 1:
      sessionopen(namecode("main", 4), 0);
      break;
    case 2:
      GUIquit();
      return 0;
    case 3: {
      const tModuleLevel& m = curmodules->level[level];
      int32_t index = geti32(a + p + 1);
      // The operand counts dictionary words from 1, so word 1 is element 0; an index outside 1 to
      // dictwords does nothing.
      if (index < 1 || index > m.dictwords || !m.dictbase) break;
      uint32_t code = uint32_t(rtptr<int32_t>(m.dictbase)[index - 1]);
      char name[16] = {};
      int32_t n = codename(name, code);
      // The word is typed only when the current session's slot is this level. Otherwise a level 0
      // word goes to session 0, and one from another level is dropped.
      if (sessions.current && level == sessions.current->slot) typetext(name, n);
      else if (level == 0) sendtosession(0, name, n);
      break;
    }
    case 4: {
      std::string cmd(reinterpret_cast<const char*>(a + p + 2), a[p + 1]);
      launcherr(cmd.c_str());
      break;
    }
    case 5:
      if (GUIclosecurq()) return 0;
      break;
    case 6:
      if (GUIclosecur()) return 0;
      break;
    case 7:
      typetext(reinterpret_cast<const char*>(a + p + 2), a[p + 1]);
      break;
    case 9:
      if (exprhooks.opendesigner) exprhooks.opendesigner();
      break;
    case 10: {
      int32_t n = geti16(a + p + 1);
      // Kind 10 serves two uses: 256 and up is an event for the session, and anything lower is a
      // look number, of which GUIsetlook accepts just 0 and 1.
      if (n >= 256) {
        sessions.pendingevent = n;
        sessionevent();
      } else {
        GUIsetlook(n);
      }
      break;
    }
    default:
      break;
  }
  return next;
}

namespace {
const char* lookname(int32_t n) { return n == 0 ? "windowsnt" : "windows95"; }
}  // namespace

int32_t GUIcurlook() {
  if (!startup.looktable) return -1;
  // Looks are told apart by the address of their table, not by its contents.
  for (int32_t n = 0; n <= 1; ++n)
    if (resbase(resfindid(kHeadPrefs, lookname(n))) == startup.looktable) return n;
  return -1;
}

int32_t GUIactionlook(int32_t p, int32_t level) {
  int32_t size = 0;
  const uint8_t* a = actionarea(level, &size);
  if (!a || !actionlength(a, size, p) || a[p] != 10) return -1;
  const int32_t n = geti16(a + p + 1);
  return n == 0 || n == 1 ? n : -1;
}

int32_t GUIsetlook(int32_t n) {
  if (n != 0 && n != 1) return 0;
  // A look that can't be found leaves the present one in use and repaints nothing.
  uint32_t body = resbase(resfindid(kHeadPrefs, lookname(n)));
  if (body) {
    startup.looktable = body;
    // Every window's frame draws from the look.
    for (int32_t w = 0; w < kGuiWindows; ++w)
      if (GUIwinobj(w)) GUIwinredraw(w);
  }
  return 0;
}

namespace {
// The look's length, from its directory entry: fields past it read as 0.
const uint8_t* look(int32_t need) {
  const uint8_t* p = rtcheck<uint8_t>(startup.looktable, uint32_t(need));
  return p;
}
}  // namespace

int32_t GUIlookbyte(int32_t k) {
  const uint8_t* p = look(k + 1);
  return p ? p[k] : 0;
}

int32_t GUIlookword(int32_t k) {
  const uint8_t* p = look(2 * k + 2);
  return p ? geti16(p + 2 * k) : 0;
}

uint32_t GUIlookglyph(int32_t k) {
  const uint8_t* p = look(2 * k + 2);
  return p ? resaddrof(kHeadPictures, p + 2 * k) : 0;
}

}  // namespace vendrika
