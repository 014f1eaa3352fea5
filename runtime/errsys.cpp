/*
 * Keeps the current error code and a stack of error frames with text arguments, and turns codes
 * into messages for a box or the log. Arguments of all frames lie one after another in one byte
 * area, so only the top frame can grow or shrink. Composing a message fetches texts by number and
 * fills their placeholders from the top frame, so arguments must be added before the error is
 * shown. Most entry points first load the message files if needed, which also resets the code and
 * the top frame. The state is shared by all threads, without locking.
 */
#include "runtime/errsys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/msgfile.h"
#include "runtime/rtstring.h"
#include "runtime/winhooks.h"

namespace vendrika {

namespace {

struct tErrorFrame {
  int32_t code;
  // 0 can stand for none because areatop starts at 1, so no argument begins at offset 0.
  int32_t firstarg;  // offset in the argument area, 0 none
  int32_t count;
};

const char* const NODEV = "Error system program error.";
const char* const NOUSER = "A user error in error system has occurred.";
const char* const NOSOL = "Contact technical assistance.";
const char* const NOTITLE = "Error";

int32_t codeword = 0;
tErrorFrame frames[ERRFRAMES];
int top = 0;  // index of the top frame; 0 is the permanent base
char area[ERRARGBYTES];
int areatop = 1;  // area[0] is a permanent terminator
bool reloadflag = true;
bool boxflag = true;
bool logflag = false;

// errreset zeroes the code word, so a caller that sets a code must do so after this call.
void reloadifneeded() {
  if (reloadflag) errreset();
}

// The error system's own failures: logged at once with the plain developer
// text, no frame pushed, nothing expanded (so nothing can recurse).
void ownfailure(int32_t code) {
  codeword = code;
  // The code is negative and the text number positive: -9001 looks up text 9001. The code word is
  // set first because errlogappend prints it.
  const char* t = errdevtext(-code);
  errlogappend(t ? t : NODEV);
}

}  // namespace

int32_t errgetcode() { return codeword; }
void errclearcode() { codeword = 0; }
void errsetcode(int32_t code) { codeword = code; }

int errpush(int32_t code) {
  reloadifneeded();
  codeword = code;
  // Frame 0 is the base and is never pushed, so 255 pushes fit and the next one fails with the
  // code word at -9001.
  if (top >= ERRFRAMES - 1) {
    ownfailure(-9001);
    return 0;
  }
  ++top;
  frames[top] = {code, 0, 0};
  return 1;
}

int errraise(int32_t code) { return errpush(code); }

void errpopframe() {
  reloadifneeded();
  if (top > 0) {
    // The top frame's arguments are the last in the area, so moving areatop back to the first of
    // them releases them together.
    if (frames[top].count > 0 && frames[top].firstarg > 0) areatop = frames[top].firstarg;
    frames[top] = {0, 0, 0};
    --top;
    codeword = 0;
    return;
  }
  ownfailure(-9002);
  codeword = 0;
}

int erraddarg(const char* text) {
  reloadifneeded();
  if (!text) text = "";
  size_t l = std::strlen(text);
  // The extra byte is the terminator. In an empty area areatop is 1, so the longest argument that
  // fits has 2046 characters.
  if (size_t(areatop) + l + 1 > size_t(ERRARGBYTES)) {
    ownfailure(-9004);
    return 0;
  }
  std::memcpy(area + areatop, text, l + 1);
  if (frames[top].count == 0) frames[top].firstarg = areatop;
  ++frames[top].count;
  areatop += int(l + 1);
  return 1;
}

int erraddargs(const char* a, const char* b) {
  int r = 1;
  for (const char* t : {a, b}) {
    if (!t || !*t) break;
    r = erraddarg(t);
    if (!r) break;
  }
  return r;
}

int errpoparg(char* buffer, size_t size) {
  reloadifneeded();
  tErrorFrame& f = frames[top];
  if (f.count < 1 || f.firstarg <= 0 || areatop <= f.firstarg) {
    ownfailure(-9003);
    return 0;
  }
  // Step back over the last terminated string.
  int p = areatop - 1;  // its terminator
  while (p > f.firstarg && area[p - 1] != 0) --p;
  areatop = p;
  if (--f.count == 0) f.firstarg = 0;
  // The bytes above areatop stay intact until the next argument is added, so the text can still be
  // copied here. The size is limited because strncopy is given an int.
  if (buffer && size > 0) strncopy(buffer, int(size > 0x7fffffff ? 0x7fffffff : size), area + p);
  return 1;
}

const char* errexpand(const char* text) {
  if (!text) return nullptr;
  int32_t m = 0;
  for (const char* p = std::strchr(text, '%'); p; p = std::strchr(p + 1, '%')) {
    int32_t v;
    getnum(p + 1, &v);
    if (v > m) m = v;
  }
  if (m == 0) return text;
  const tErrorFrame& f = frames[top];
  // Numbering counts from the end when the frame holds more arguments than the text uses: with a,
  // b and c stored and %2 the highest placeholder, %1 gives b and %2 gives c.
  int32_t mm = f.count < m ? f.count : m;
  char out[ERREXPANDMAX + 1];
  int k = 0;
  auto put = [&](char c) {
    // Characters past the limit are dropped, which keeps out within its bounds whatever the
    // arguments' length.
    if (k < ERREXPANDMAX) out[k++] = c;
  };
  for (const char* p = text; *p;) {
    if (*p != '%') {
      put(*p++);
      continue;
    }
    int32_t n;
    const char* after = getnum(p + 1, &n);
    if (n == 0) {
      put(*p++);
      continue;
    }
    if (n > f.count) {
      ownfailure(-9005);
      ++p;  // the % goes; its digits follow as ordinary characters
      continue;
    }
    // Argument n of the last mm: step back (mm - n + 1) strings from the top.
    int pos = areatop;
    for (int32_t s = 0; s < mm - n + 1 && pos > 1; ++s) {
      --pos;  // onto the terminator of the string before
      while (pos > 1 && area[pos - 1] != 0) --pos;
    }
    for (const char* a = area + pos; *a; ++a) put(*a);
    p = after;
  }
  out[k] = 0;
  char* r = scratchalloc(k);
  if (!r) return "";
  std::memcpy(r, out, size_t(k) + 1);
  return r;
}

const char* errcompose(int32_t u, const char* d) {
  const char* ut = u > 0 ? errusertext(u) : nullptr;
  const char* user = ut ? errexpand(ut) : NOUSER;
  // The solution is looked up only when the user text exists; otherwise the fixed solution text is
  // used.
  int32_t s = u > 0 && ut ? errusersol(u) : 0;
  const char* st = s > 0 ? errsoltext(s) : nullptr;
  const char* sol = st ? errexpand(st) : NOSOL;
  const char* r = d ? strconcat(strconcat(d, " "), user) : user;
  r = strconcat(strconcat(r, " "), sol);
  return r ? r : "";
}

const char* errtext(int32_t n, int32_t* user) {
  reloadifneeded();
  const char* dt = n > 0 ? errdevtext(n) : nullptr;
  const char* d = dt ? errexpand(dt) : NODEV;
  // An unknown developer number reports user number 0, which leads to the fixed user text and the
  // default title.
  int32_t u = dt ? errdevuser(n) : 0;
  if (user) *user = u;
  return errcompose(u, d);
}

void errshow() {
  reloadifneeded();
  if (codeword < 0)
    errshowsystem(-codeword);
  else if (codeword > 0)
    errshowuser(codeword);
}

void errshowsystem(int32_t n) {
  int32_t u = 0;
  const char* t = errtext(n, &u);
  errdisplay(t, u);
}

void errshowuser(int32_t n) { errdisplay(errcompose(n, nullptr), n); }

void errdisplay(const char* text, int32_t user) {
  int32_t cls = user > 0 ? erruserclass(user) : 0;
  // A class outside 1 to 3 counts as 3; only class 1 gives a different box kind.
  if (cls < 1 || cls > 3) cls = 3;
  const char* title = nullptr;
  if (user > 0) {
    int32_t h = errheadingno(user);
    if (h > 0) title = errheading(h);
  }
  if (!title) title = NOTITLE;
  if (boxflag) rtmsgbox(title, text, cls == 1 ? 1 : 2);
  if (logflag) errlogappend(text);
}

void errlogappend(const char* text) {
  FILE* f = std::fopen("Errata.log", "a");
  if (!f) return;
  char ts[20];
  asctime19(ts);
  std::fprintf(f, "%s: ", ts);
  std::fprintf(f, "%d", codeword);
  std::fprintf(f, " %s", text ? text : "");
  std::fputc('\n', f);
  std::fclose(f);
}

void errlogon() { logflag = true; }
void errlogoff() { logflag = false; }

// Borrows errshow with logging forced on and the box off, then puts both flags back.
void errlogonly() {
  bool lf = logflag, bf = boxflag;
  logflag = true;
  boxflag = false;
  errshow();
  logflag = lf;
  boxflag = bf;
}

void errreset() {
  codeword = 0;
  // The top frame's arguments go with it, so the area does not fill up.
  if (frames[top].count > 0 && frames[top].firstarg > 0) areatop = frames[top].firstarg;
  // The frame is emptied but stays on the stack, so the depth does not change.
  frames[top] = {0, 0, 0};
  area[0] = 0;
  // After a failed load the flag stays set, so the next operation tries again.
  if (errfileload()) reloadflag = false;
}

void errshutdown() {
  errfilefree();
  reloadflag = true;
}

bool errboxflag() { return boxflag; }
void errsetboxflag(bool on) { boxflag = on; }
bool errlogflag() { return logflag; }
int errdepth() { return top; }
int errargbytes() { return areatop - 1; }

// The next call on the same thread overwrites the result, so it must be used or copied before then
// and must not be passed back in as an argument.
const char* logf(const char* format, ...) {
  thread_local char buf[4096];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format ? format : "", ap);
  va_end(ap);
  return buf;
}

void logpost(const char* module, const char* text, int length, int level, int kind, const char* category) {
  (void)level;
  (void)kind;
  if (!logflag) return;
  FILE* f = std::fopen("Errata.log", "a");
  if (!f) return;
  char ts[20];
  asctime19(ts);
  if (!category || !*category) category = "General";
  std::fprintf(f, "%s: %s %s ", ts, category, module && *module ? module : "-");
  if (text) {
    size_t n = length < 0 ? std::strlen(text) : size_t(length);
    for (size_t i = 0; i < n; ++i) {
      char c = text[i];
      // With an explicit length a NUL still ends the text early, so the length is an upper limit.
      if (length >= 0 && c == 0) break;
      // One record is one line.
      std::fputc(c == '\n' || c == '\r' ? ' ' : c, f);
    }
  }
  std::fputc('\n', f);
  std::fclose(f);
}

}  // namespace vendrika
