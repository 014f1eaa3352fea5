/*
 * Connects programs to file, process, clipboard, registry, dialog and printing services through
 * numbered operations on an argument frame. A dispatcher reads its arguments from the top down,
 * calls the service and writes results through the caller's addresses. The order of the reads is
 * therefore the reverse of the argument order and must match what the program pushed. Operations
 * return the position behind their items, or the unchanged frame when a read fails or the number
 * is unknown. Text variables and buffers are limited to the allowed region before a service may
 * fill them.
 */
#include "runtime/famos.h"

#include <cstring>
#include <string>

#include "runtime/dlgprint.h"
#include "runtime/famframe.h"
#include "runtime/ossvc.h"
#include "runtime/rtstring.h"

namespace vendrika {

namespace {

// A text variable of the caller named by its address.
struct tTextVar {
  uint8_t* p = nullptr;
  int32_t room = 0;
  explicit tTextVar(uint32_t addr, int32_t limit = FAMPATHROOM) {
    room = famroom(addr, limit);
    if (room > 0) p = famvar(addr, uint32_t(room));
    // Keeps the pair consistent: room is above 0 only when p can be used, so get and set need to
    // test p alone.
    if (!p) room = 0;
  }
  std::string get() const {
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size_t(room)));
  }
  void set(const char* text) const {
    if (!p) return;
    // A text as long as the room is stored without a NUL, which get allows for. Shorter texts are
    // padded, so nothing of the old value remains.
    size_t n = text ? strnlen(text, size_t(room)) : 0;
    std::memcpy(p, text, n);
    std::memset(p + n, 0, size_t(room) - n);
  }
};

// A caller's buffer of n bytes, null when it is not wholly allowed.
char* fambuffer(uint32_t addr, int32_t n) {
  // A negative size would turn into a huge unsigned length in the cast below.
  if (n <= 0) return nullptr;
  return reinterpret_cast<char*>(famvar(addr, uint32_t(n)));
}

uint32_t filedialog(int32_t mode, tFrameReader& f, uint32_t frame) {
  const char* title = f.text();
  const char* filter = f.text();
  uint32_t pathaddr = f.word();
  // The word has no effect here but must be read so that the returned position lies behind it.
  f.word();  // ignored
  if (!f.ok) return frame;
  tTextVar var(pathaddr);
  // One byte more than strncpy may copy; that last byte stays zero and ends a name of full length.
  char path[DLGPATHMAX + 1] = {};
  std::string init = var.get();
  std::strncpy(path, init.c_str(), DLGPATHMAX);
  // The variable's room bounds what the dialog may hand back.
  size_t cap = var.room > 0 ? std::min<size_t>(size_t(var.room), sizeof path) : 1;
  // A cancel leaves path empty, so the caller's variable is cleared in that case too.
  if (dlgfile(mode, path, cap, filter, title) == 0 || path[0] == 0) var.set(path);
  return f.pos;
}

}  // namespace

uint32_t engfile(int32_t op, uint32_t frame) {
  tFrameReader f{frame};
  switch (op) {
    case 0:
    case 1: {
      const char* path = f.text();
      if (!f.ok) return frame;
      if (op == 0)
        dirchange(path);
      else
        drivechange(path);
      return f.pos;
    }
    case 2: {
      uint32_t h = f.word();
      if (!f.ok) return frame;
      dirfindclose(h);
      return f.pos;
    }
    // These four share one frame layout, a path on top of a result address, and differ only in the
    // service called.
    case 3:
    case 10:
    case 11:
    case 12: {
      const char* path = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      // Operation 10 returns a search handle as a plain word, which operations 4 and 2 take back
      // to continue and close the search.
      int32_t r = op == 3 ? dirmake(path) : op == 10 ? int32_t(dirfindfirst(path)) : op == 11 ? dirremove(path) : fileremove(path);
      famput(result, r);
      return f.pos;
    }
    case 4: {
      uint32_t nameaddr = f.word();
      int32_t mask = f.value();
      uint32_t h = f.word();
      if (!f.ok) return frame;
      tTextVar var(nameaddr);
      char name[FAMPATHROOM + 1];
      dirfindnext(h, mask, name, sizeof name);
      var.set(name);
      return f.pos;
    }
    case 5:
    case 6: {
      uint32_t addr = f.word();
      if (!f.ok) return frame;
      tTextVar var(addr);
      char buf[FAMPATHROOM + 1];
      if (op == 5)
        drivecurrent(buf, sizeof buf);
      else
        dircurrent(buf, sizeof buf);
      var.set(buf);
      return f.pos;
    }
    case 7: {
      uint32_t result = f.word();
      if (!f.ok) return frame;
      // A program variable is one 32-bit word, so the time has to be brought into that range
      // first.
      famput(result, clamp32(timenow()));
      return f.pos;
    }
    case 8: {
      uint32_t yday = f.word(), day = f.word(), wday = f.word(), year = f.word(), month = f.word();
      int32_t t = f.value();
      if (!f.ok) return frame;
      // The values stand in the order timetodate delivers them, not in frame order: month, year,
      // weekday, day, day of the year.
      int32_t v[5] = {};
      timetodate(t, &v[0], &v[1], &v[2], &v[3], &v[4]);
      famput(month, v[0]);
      famput(year, v[1]);
      famput(wday, v[2]);
      famput(day, v[3]);
      famput(yday, v[4]);
      return f.pos;
    }
    case 9: {
      uint32_t sec = f.word(), min = f.word(), hour = f.word();
      int32_t t = f.value();
      if (!f.ok) return frame;
      int32_t h = 0, m = 0, s = 0;
      timetoclock(t, &h, &m, &s);
      famput(hour, h);
      famput(min, m);
      famput(sec, s);
      return f.pos;
    }
    case 13: return frame;
    case 14: {
      uint32_t addr = f.word();
      int32_t length = f.value();
      if (!f.ok) return frame;
      // A length of zero or less writes nothing, but its items still count as consumed.
      if (length > 0) {
        // The date goes into the first length characters; the rest stays.
        int32_t room = famroom(addr, length);
        if (char* p = fambuffer(addr, room)) fmttoday(p, room);
      }
      return f.pos;
    }
    default: return frame;
  }
}

uint32_t engprocstub(int32_t op, uint32_t frame) {
  if (op != 0) return frame;
  tFrameReader f{frame};
  // Read only to move past the text; its content is not used.
  f.text();
  procstub();
  return f.ok ? f.pos : frame;
}

uint32_t engproc(int32_t op, uint32_t frame) {
  tFrameReader f{frame};
  switch (op) {
    case 0: {
      uint32_t result = f.word(), idaddr = f.word(), handleaddr = f.word();
      // The text points straight into the frame and is not a copy, so it holds only as long as the
      // frame's bytes are left alone.
      const char* cmd = f.text();
      if (!f.ok) return frame;
      uint32_t h = 0;
      int32_t id = 0;
      // A zero handle address passes null, which tells proclaunch that the caller takes no handle.
      // The famput for that address then does nothing.
      int32_t r = proclaunch(cmd, handleaddr ? &h : nullptr, &id);
      famput(handleaddr, int32_t(h));
      famput(idaddr, id);
      famput(result, r);
      return f.pos;
    }
    case 1: {
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, int32_t(mainhwnd()));
      return f.pos;
    }
    case 2: {
      int32_t sel = f.value();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, lastmsgparam(sel));
      return f.pos;
    }
    case 3: {
      uint32_t result = f.word(), h = f.word();
      if (!f.ok) return frame;
      famput(result, prockill(h));
      return f.pos;
    }
    case 4: {
      // The declarators run from left to right, so this list is the frame from the top down. The
      // call below puts the values into the order procpost expects.
      uint32_t window = f.word(), lparam = f.word(), wparam = f.word(), msg = f.word(), result = f.word();
      if (!f.ok) return frame;
      famput(result, procpost(window, msg, wparam, lparam));
      return f.pos;
    }
    case 5: {
      // The text is consumed and nothing else happens.
      f.text();
      return f.ok ? f.pos : frame;
    }
    case 6: {
      uint32_t result = f.word();
      int32_t timeout = f.value();
      uint32_t h = f.word();
      if (!f.ok) return frame;
      famput(result, procwait(h, timeout));
      return f.pos;
    }
    default: return frame;
  }
}

uint32_t engos(int32_t op, uint32_t frame) {
  tFrameReader f{frame};
  // Operations that take nothing.
  switch (op) {
    case 3: printdcfree(); return frame;
    case 8: printend(); return frame;
    case 10: printendpage(); return frame;
    case 18: printbegin(); return frame;
    // Makes the default printer current without reporting its DC; operation 21 does the same and
    // stores the DC in a result variable.
    case 20: printdefaultdc(); return frame;
    case 26: printtestpage(); return frame;
    default: break;
  }
  switch (op) {
    case 0:
    case 33: return filedialog(op == 0 ? 0 : 1, f, frame);
    case 1: {
      int32_t index = f.value();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      // Only 0 to 19 reach the clipboard query; -1 or 20 is answered with 4 at once.
      famput(result, index < 0 || index > 19 ? 4 : clipformatavail(index));
      return f.pos;
    }
    case 2: {
      uint32_t result = f.word(), h = f.word();
      if (!f.ok) return frame;
      famput(result, handleclose(h));
      return f.pos;
    }
    case 4:
    case 5:
    case 9:
    case 11:
    case 19:
    case 27:
    case 35:
    case 36:
    case 37: {
      // All operations of this group take exactly one word, so it is read once and the inner
      // switch picks the service. Its default branch is operation 37.
      uint32_t w = f.word();
      if (!f.ok) return frame;
      switch (op) {
        case 4: printdcdelete(w); break;
        case 5: regclose(w); break;
        case 9: printenddc(w); break;
        case 11: printendpagedc(w); break;
        case 19: printbegindc(w); break;
        case 27: printtestpagedc(w); break;
        case 35: tracemode(int32_t(w)); break;
        case 36: sleepms(int32_t(w)); break;
        default: sethandles(int32_t(w)); break;
      }
      return f.pos;
    }
    case 6: {
      int32_t flag = f.value();
      // The target was pushed after the source, so it is read first; the call below restores the
      // usual order.
      const char* to = f.text();
      const char* from = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, filecopy(from, to, flag));
      return f.pos;
    }
    case 7: {
      const char* file = f.text();
      int32_t command = f.value(), data = f.value();
      if (!f.ok) return frame;
      helpshow(file, command, data);
      return f.pos;
    }
    case 12: {
      int32_t size = f.value();
      uint32_t bufaddr = f.word(), result = f.word();
      if (!f.ok) return frame;
      char* buf = fambuffer(bufaddr, size);
      // A size of zero or less, or a buffer that leaves the allowed region, gives 4 without
      // touching the clipboard.
      famput(result, buf ? clipgettext(buf, size) : 4);
      return f.pos;
    }
    case 13: {
      uint32_t addr = f.word();
      if (!f.ok) return frame;
      tTextVar var(addr);
      char buf[FAMPATHROOM + 1];
      getcmdline(buf, sizeof buf);
      var.set(buf);
      return f.pos;
    }
    case 14: {
      const char* path = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, clamp32(diskfree(path)));
      return f.pos;
    }
    case 15: {
      uint32_t a[7];
      // The last argument is on top, so the array is filled from the end. Then a[0] is the load
      // address and a[1] to a[6] match v[0] to v[5].
      for (int i = 6; i >= 0; --i) a[i] = f.word();
      if (!f.ok) return frame;
      uint32_t load = 0;
      uint64_t v[6] = {};
      memstatus(&load, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
      famput(a[0], int32_t(load));
      // The cap comes before the cast because a value of 2^63 or more would turn negative and
      // clamp32 would take it for a small number.
      for (int i = 0; i < 6; ++i) famput(a[i + 1], clamp32(int64_t(v[i] > INT64_MAX ? INT64_MAX : v[i])));
      return f.pos;
    }
    case 16: {
      uint32_t h = f.word(), w = f.word();
      if (!f.ok) return frame;
      int32_t width = 0, height = 0;
      printsize(&width, &height);
      famput(w, width);
      famput(h, height);
      return f.pos;
    }
    case 17: {
      const char* to = f.text();
      const char* from = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, filemove(from, to));
      return f.pos;
    }
    case 21:
    case 22: {
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, int32_t(op == 21 ? printdefaultdc() : printsetupdlg()));
      return f.pos;
    }
    case 23: {
      const char* path = f.text();
      int32_t root = f.value();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, int32_t(regkeycreate(root, path)));
      return f.pos;
    }
    case 24: {
      const char* text = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, clipsettext(text));
      return f.pos;
    }
    case 25:
    case 32:
    case 39: {
      // Operation 32 also carries a text; it is read to keep the position right and then ignored.
      const char* text = f.text();
      if (!f.ok) return frame;
      if (op == 25)
        printtext(text);
      else if (op == 32)
        dlgopentest();
      else
        tracesend(text);
      return f.pos;
    }
    case 28: {
      uint32_t addr = f.word();
      if (!f.ok) return frame;
      uint32_t dc = 0;
      // Stores 0 when the dialog is cancelled, so the caller's variable is overwritten in either
      // case.
      printdlg(&dc);
      famput(addr, int32_t(dc));
      return f.pos;
    }
    case 29:
    case 31: {
      uint32_t sizeaddr = f.word(), bufaddr = f.word();
      const char* name = f.text();
      const char* subkey = nullptr;
      uint32_t key = 0;
      // The only difference in the two layouts: 29 names the key by a path text, 31 by an open key
      // handle.
      if (op == 29)
        subkey = f.text();
      else
        key = f.word();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      // The size variable works both ways: it gives the buffer's size here and receives the
      // resulting length below.
      int32_t size = famget(sizeaddr, 0);
      char* buf = fambuffer(bufaddr, size);
      int32_t r = 0;
      uint32_t got = 0;
      // Without a usable buffer the registry is not read, and both the result and the size
      // variable become 0.
      if (buf) {
        got = uint32_t(size);
        r = op == 29 ? regreadstr(subkey, name, buf, &got) : regquery(key, name, buf, &got);
      }
      famput(sizeaddr, int32_t(got));
      famput(result, r);
      return f.pos;
    }
    case 30: {
      uint32_t var = f.word();
      const char* name = f.text();
      uint32_t key = f.word(), result = f.word();
      if (!f.ok) return frame;
      uint32_t v = 0;
      int32_t r = regreaddword(key, name, &v);
      // Written only on success, so the caller's variable keeps its old value when the read fails.
      if (r) famput(var, int32_t(v));
      famput(result, r);
      return f.pos;
    }
    case 34: {
      const char* initdir = f.text();
      const char* defext = f.text();
      int32_t flags = f.value();
      if (!f.ok) return frame;
      dlgoptions(flags, defext, initdir);
      return f.pos;
    }
    case 38: {
      // Read in the order text, name, subkey, the reverse of the order regwritestr takes them in.
      const char* text = f.text();
      const char* name = f.text();
      const char* subkey = f.text();
      uint32_t result = f.word();
      if (!f.ok) return frame;
      famput(result, regwritestr(subkey, name, text));
      return f.pos;
    }
    case 40: {
      const char* text = f.text();
      const char* format = f.text();
      if (!f.ok) return frame;
      tracef(format, text);
      return f.pos;
    }
    case 41:
    case 42: {
      uint32_t value = 0;
      const char* text = nullptr;
      // Only the top item differs, a number for 41 and a text for 42; name, key and result address
      // follow in the same places.
      if (op == 41)
        value = f.word();
      else
        text = f.text();
      const char* name = f.text();
      uint32_t key = f.word(), result = f.word();
      if (!f.ok) return frame;
      famput(result, op == 41 ? regwritedword(key, name, value) : regwritesz(key, name, text));
      return f.pos;
    }
    default: return frame;
  }
}

}  // namespace vendrika
