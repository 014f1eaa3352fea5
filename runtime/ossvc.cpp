/*
 * Gives the run time its operating system services: child processes, simple shell commands,
 * tracing, registry values, clipboard text, files, time, memory figures and help display. A
 * started process is either named by a handle or put on a detached list, which is swept at later
 * launches so that exit statuses are collected. Registry access by subkey goes through numbered
 * slots, while other registry calls take the raw key. Success codes differ by group: launching and
 * shell commands return 0, most file and registry calls return 1. Handles, slots and searches live
 * in static storage without locks, so calls must not overlap between threads.
 */
#include "runtime/ossvc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "runtime/arena.h"
#include "runtime/handles.h"
#include "runtime/msgfile.h"
#include "runtime/rtstring.h"
#include "runtime/winhooks.h"

namespace vendrika {

namespace {

// Cuts the text to size - 1 characters and terminates it: "hello" into 4 bytes becomes "hel". A
// null buffer or a size of 0 is left alone.
void copyout(char* buffer, size_t size, const std::string& s) {
  if (!buffer || size == 0) return;
  size_t n = std::min(s.size(), size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = 0;
}

// Changes only ASCII letters, so the bytes of multibyte characters pass through and the locale has
// no influence.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// errno -> the codes of shellrun.
int32_t shellerror(int e) {
  switch (e) {
    case ENOMEM: return 1;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    default: return 4;
  }
}

// ---- processes ----

HandleTable<int>& prochandles() {
  static HandleTable<int> t;
  return t;
}
// Pids that no handle names. They are remembered because an ended child keeps its process entry
// until its status is collected.
std::vector<int>& detached() {
  static std::vector<int> v;
  return v;
}

// Forgets the pids that procpoll reports as done; the others wait for the next sweep.
void reapdetached() {
  auto& v = detached();
  v.erase(std::remove_if(v.begin(), v.end(),
                         [](int pid) {
                           if (!procpoll(pid)) return false;
                           procforget(pid);
                           return true;
                         }),
          v.end());
}

}  // namespace

// Returns 0 once the process is started, otherwise a code chosen from the negated errno that
// procspawn gives. Both outputs are cleared first, so a failed launch leaves them 0.
int32_t proclaunch(const char* cmdline, uint32_t* handle, int32_t* id) {
  if (handle) *handle = 0;
  if (id) *id = 0;
  reapdetached();
  auto words = procsplit(cmdline ? cmdline : "");
  int pid = procspawn(words);
  if (pid <= 0) {
    switch (-pid) {
      case ENOENT: return 2;
      case ENOTDIR: return 3;
      case EACCES: return 5;
      case ENOMEM: return 8;
      default: return 31;
    }
  }
  if (id) *id = pid;
  // A caller that asks for a handle must give it back through handleclose. Without one the pid
  // goes to the detached list at once.
  if (handle) {
    *handle = prochandles().put(pid);
  } else {
    detached().push_back(pid);
  }
  return 0;
}

int32_t procwait(uint32_t handle, int32_t timeoutms) {
  int* pid = prochandles().get(handle);
  if (!pid) return -1;
  return procwaitpid(*pid, timeoutms);
}

int32_t prockill(uint32_t handle) {
  int* pid = prochandles().get(handle);
  return pid && prockillpid(*pid) ? 1 : 0;
}

// The handle is taken out of the table first, so it is invalid afterwards whether or not the
// process has ended. A handle that is not open returns 6.
int32_t handleclose(uint32_t handle) {
  auto pid = prochandles().take(handle);
  if (!pid) return 6;
  // A process still running goes on; it is reaped later.
  if (procpoll(*pid))
    procforget(*pid);
  else
    detached().push_back(*pid);
  return 0;
}

// The window hooks are optional; while one is not set, its call returns 0.
int32_t procpost(uint32_t hwnd, uint32_t msg, uint32_t wparam, uint32_t lparam) {
  auto& h = winhooks();
  return h.postmessage ? h.postmessage(hwnd, msg, wparam, lparam) : 0;
}

uint32_t mainhwnd() {
  auto& h = winhooks();
  return h.mainhwnd ? h.mainhwnd() : 0;
}

int32_t lastmsgparam(int32_t selector) {
  auto& h = winhooks();
  if (selector < 1 || selector > 3 || !h.lastmsgparam) return 0;
  return h.lastmsgparam(selector);
}

namespace {

// Copies the bytes of one file and returns false with an errno value in *err on failure. With
// failifexists an existing target makes the open fail, so that file is never touched.
bool copyfile(const std::string& from, const std::string& to, bool failifexists, int* err) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *err = errno;
    return false;
  }
  struct stat st;
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    *err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(in);
    return false;
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failifexists ? O_EXCL : O_TRUNC);
  // Only the permission bits are carried over, further limited by the umask. A target that already
  // exists keeps its own mode.
  int out = ::open(to.c_str(), flags, st.st_mode & 0777);
  if (out < 0) {
    *err = errno;
    ::close(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    // A signal can interrupt the call before data moves; that is not an error and the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      ok = false;
      break;
    }
    if (n == 0) break;
    // write may accept less than it was given. If 40000 of 65536 bytes are taken, the next round
    // writes the remaining 25536 from offset 40000.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, size_t(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        *err = errno;
        ok = false;
        break;
      }
      off += w;
    }
    // The break in the write loop leaves only that loop, so the outer one has to be ended here.
    if (!ok) break;
  }
  // Some file systems report a failed write only at close, so its result counts. Testing ok keeps
  // the first error from being overwritten.
  if (::close(out) != 0 && ok) {
    *err = errno;
    ok = false;
  }
  ::close(in);
  // Removes the incomplete target so that a failed copy is not mistaken for a finished one.
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// Runs one built-in command inside this process and returns 0 or a shellrun code. Only del and dir
// expand wildcards; the other verbs take their arguments literally.
int32_t builtin(const std::string& verb, const std::vector<std::string>& args) {
  if (verb == "cd") {
    if (args.empty()) {
      char cwd[4096];
      if (!::getcwd(cwd, sizeof cwd)) return shellerror(errno);
      std::printf("%s\n", cwd);
      return 0;
    }
    // A missing directory gives 3 here, where shellerror would give 2.
    if (::chdir(args[0].c_str()) != 0) return errno == ENOENT ? 3 : shellerror(errno);
    return 0;
  }
  if (verb == "md" || verb == "rd") {
    if (args.empty()) return 4;
    // Stops at the first failure; directories already made or removed before it stay that way.
    for (auto& a : args) {
      int r = verb == "md" ? ::mkdir(a.c_str(), 0777) : ::rmdir(a.c_str());
      if (r != 0) return shellerror(errno);
    }
    return 0;
  }
  if (verb == "copy") {
    if (args.size() != 2) return 4;
    std::string to = args[1];
    struct stat st;
    if (::stat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // When the target is a directory, the source's last path part is appended: copying a/b.txt
      // to out writes out/b.txt.
      auto slash = args[0].find_last_of('/');
      to += "/" + (slash == std::string::npos ? args[0] : args[0].substr(slash + 1));
    }
    int err = 0;
    return copyfile(args[0], to, false, &err) ? 0 : shellerror(err);
  }
  if (verb == "del") {
    if (args.empty()) return 4;
    for (auto& a : args) {
      glob_t g{};
      if (::glob(a.c_str(), GLOB_NOSORT, nullptr, &g) != 0) {
        ::globfree(&g);
        return 2;
      }
      int32_t r = 0;
      for (size_t i = 0; i < g.gl_pathc; ++i) {
        struct stat st;
        // lstat does not follow links, so a symbolic link to a directory is deleted as a link,
        // while real directories are skipped.
        if (::lstat(g.gl_pathv[i], &st) == 0 && S_ISDIR(st.st_mode)) continue;
        // A failure does not stop the loop. The remaining matches are still tried and the code of
        // the last failure is returned.
        if (::unlink(g.gl_pathv[i]) != 0) r = shellerror(errno);
      }
      ::globfree(&g);
      if (r) return r;
    }
    return 0;
  }
  if (verb == "dir") {
    std::string pat = args.empty() ? "*" : args[0];
    struct stat st;
    // Naming a directory lists its contents. The pattern * does not match names that begin with a
    // dot.
    if (::stat(pat.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) pat += "/*";
    glob_t g{};
    int r = ::glob(pat.c_str(), 0, nullptr, &g);
    if (r != 0) {
      ::globfree(&g);
      return r == GLOB_NOMATCH ? 2 : 4;
    }
    for (size_t i = 0; i < g.gl_pathc; ++i) std::printf("%s\n", g.gl_pathv[i]);
    ::globfree(&g);
    std::fflush(stdout);
    return 0;
  }
  if (verb == "type") {
    if (args.empty()) return 4;
    for (auto& a : args) {
      FILE* f = std::fopen(a.c_str(), "rb");
      if (!f) return shellerror(errno);
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) std::fwrite(buf, 1, n, stdout);
      std::fclose(f);
    }
    std::fflush(stdout);
    return 0;
  }
  return 4;
}

}  // namespace

// Built-ins must run in this process, because a child could not change its parent's working
// directory for cd. Other commands are started and not waited for, so 0 means started, not
// finished. An empty command returns 2.
int32_t shellrun(const char* command) {
  reapdetached();
  auto words = procsplit(command ? command : "");
  if (words.empty()) return 2;
  std::string first = lower(words[0]);
  // "cd.." and "dir/x" name the command without a blank.
  for (const char* v : {"cd", "dir"}) {
    size_t l = std::strlen(v);
    // For "cd.." the character after the verb is a dot, so the words become "cd" and "..". "cdrom"
    // is not split, because r is not one of the separators. The rest is cut from words[0], not
    // from the lowercased copy, so a path keeps its case.
    if (first.size() > l && first.compare(0, l, v) == 0 && std::strchr("./\\", first[l])) {
      words.insert(words.begin() + 1, words[0].substr(l));
      words[0] = v;
      first = v;
    }
  }
  if (first == "cd" || first == "copy" || first == "del" || first == "dir" || first == "md" || first == "rd" ||
      first == "type")
    return builtin(first, std::vector<std::string>(words.begin() + 1, words.end()));
  int pid = procspawn(words);
  if (pid <= 0) return shellerror(-pid);
  detached().push_back(pid);
  return 0;
}

void procstub() {}

// ---- trace ----

namespace {
bool tracedate = false, tracetime = false;
}

// Cuts the 19-character time by position: in "Thu Dec 17 19:12:50" the first 10 characters are the
// date and the 8 from offset 11 are the time.
std::string traceprefix() {
  if (!tracedate && !tracetime) return "";
  char ts[20];
  asctime19(ts);
  std::string t(ts);
  if (tracedate && tracetime) return t + " : ";
  if (tracedate) return t.substr(0, 10) + " : ";
  return t.substr(11, 8) + " : ";
}

void tracesend(const char* text) {
  if (!traceison()) return;
  traceline(traceprefix() + (text ? text : ""));
}

// Replaces each %s with the same text and %% with one percent sign. Other percent sequences are
// copied as they stand, so a format can never ask for an argument that was not passed.
void tracef(const char* format, const char* text) {
  if (!format) return;
  std::string out;
  for (const char* p = format; *p && out.size() < 2047; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += text ? text : "";
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  // The loop tests the length only before each step, so one long %s can run past the limit and has
  // to be cut here.
  if (out.size() > 2047) out.resize(2047);
  tracesend(out.c_str());
}

// Modes 3 to 6 change one of the two switches and leave the other as it was; unknown modes change
// nothing.
void tracemode(int32_t mode) {
  switch (mode) {
    case 1: tracedate = tracetime = false; break;
    case 2: tracedate = tracetime = true; break;
    case 3: tracedate = false; break;
    case 4: tracedate = true; break;
    case 5: tracetime = false; break;
    case 6: tracetime = true; break;
    default: break;
  }
}

// ---- registry ----

namespace {
// A slot can be used while its key is 0, which means that the slot was taken but the registry open
// failed.
struct regslot {
  bool used = false;
  uint32_t key = 0;
};
// Slot numbers run from 1 to REGSLOTS, because 0 stands for no slot; element 0 is not handed out.
regslot slots[REGSLOTS + 1];
// The highest slot number given out so far. It never goes down when slots are closed.
int highwater = 0;

int32_t slotopen(const char* subkey) { return regkeyopen(regkeypath(subkey)); }
}  // namespace

// A missing session name, or one that starts with a blank, is replaced by a fixed name, so all
// such sessions share one key.
std::string regkeypath(const char* subkey) {
  auto& h = winhooks();
  std::string name = h.sessionname ? h.sessionname() : std::string();
  if (name.empty() || name[0] == ' ') name = "UnknownApplet";
  std::string p = "Software\\Ondravex\\" + name;
  if (subkey && *subkey) p += std::string("\\") + subkey;
  return p;
}

// Hands out fresh numbers until all have been used once, and only then searches for closed slots.
// Returns 0 when none is free. A nonzero result does not prove that the key opened, so callers
// also test the slot's key.
int32_t regkeyopen(const std::string& path) {
  int slot = 0;
  if (highwater < REGSLOTS) {
    slot = ++highwater;
  } else {
    for (int i = 1; i <= REGSLOTS && !slot; ++i)
      if (!slots[i].used) slot = i;
  }
  if (!slot) return 0;
  slots[slot].used = true;
  slots[slot].key = registryopen(REGROOT_CURRENTUSER, path, true);
  return slot;
}

// Slots that are out of range or already closed are ignored, so a caller may pass on the 0 of a
// failed open.
void regkeyclose(int32_t slot) {
  if (slot < 1 || slot > REGSLOTS || !slots[slot].used) return;
  if (slots[slot].key) registryclose(slots[slot].key);
  slots[slot] = regslot{};
}

// Returns a raw registry key, not a slot number; it is closed with regclose, not regkeyclose.
uint32_t regkeycreate(int32_t root, const char* path) {
  if (!path) return 0;
  return registryopen(root, path, true);
}

// Looks for a string first, then for a 32-bit number. *size is the buffer's capacity on entry and
// the value's size on return. "abc" needs 4 bytes with its terminator, so a capacity of 3 returns
// 0 and sets *size to 4. A null buffer asks for the size alone, and a missing value sets it to 0.
int32_t regquery(uint32_t key, const char* name, char* buffer, uint32_t* size) {
  if (!size) return 0;
  std::string n = name ? name : "";
  std::string bytes;
  uint32_t d;
  std::string s;
  if (registrygetstring(key, n, s)) {
    bytes = s;
    bytes.push_back(0);
  } else if (registrygetdword(key, n, d)) {
    bytes.resize(4);
    putu32(bytes.data(), d);
  } else {
    *size = 0;
    return 0;
  }
  if (!buffer || bytes.size() > *size) {
    *size = uint32_t(bytes.size());  // the size needed
    return 0;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  *size = uint32_t(bytes.size());
  return 1;
}

// Opens and closes the key within the call. On failure the buffer becomes an empty string where
// there is room, and *size keeps its value.
int32_t regreadstr(const char* subkey, const char* name, char* buffer, uint32_t* size) {
  int32_t slot = slotopen(subkey);
  int32_t ok = 0;
  std::string s;
  uint32_t cap = size ? *size : 0;
  // A null size gives a capacity of 0, which fails the length test, so the later store through
  // size is reached only with a valid pointer.
  if (slot && slots[slot].key && registrygetstring(slots[slot].key, name ? name : "", s) && s.size() + 1 <= cap &&
      buffer) {
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    *size = uint32_t(s.size() + 1);
    ok = 1;
  }
  if (!ok && buffer && cap > 0) buffer[0] = 0;
  regkeyclose(slot);
  return ok;
}

// A null text is stored as an empty string; it does not delete the value.
int32_t regwritestr(const char* subkey, const char* name, const char* text) {
  int32_t slot = slotopen(subkey);
  int32_t ok = slot && slots[slot].key && registrysetstring(slots[slot].key, name ? name : "", text ? text : "");
  regkeyclose(slot);
  return ok;
}

// On failure *out is left unchanged, so a caller can set a default before the call.
int32_t regreaddword(uint32_t key, const char* name, uint32_t* out) {
  uint32_t v;
  if (!registrygetdword(key, name ? name : "", v)) return 0;
  if (out) *out = v;
  return 1;
}

int32_t regwritedword(uint32_t key, const char* name, uint32_t value) {
  return registrysetdword(key, name ? name : "", value) ? 1 : 0;
}

int32_t regwritesz(uint32_t key, const char* name, const char* text) {
  return registrysetstring(key, name ? name : "", text ? text : "") ? 1 : 0;
}

int32_t regclose(uint32_t key) { return registryclose(key) ? 0 : 6; }

// ---- clipboard ----

int32_t clipformatavail(int32_t index) {
  // Text is the only content; the text formats are offered for it.
  if (index != 0 && index != 1 && index != 19) return 4;
  // The text is fetched only to learn whether there is any: 3 means yes, 4 means no.
  std::string s;
  return clipboardgettext(s) ? 3 : 4;
}

// Returns 0 when copied, 4 when there is no text and 1 when the buffer cannot hold it. The
// terminator needs room too, so 5 characters require a size of 6. Text is never cut.
int32_t clipgettext(char* buffer, int32_t size) {
  std::string s;
  if (!clipboardgettext(s)) return 4;
  if (!buffer || size < 0 || s.size() >= size_t(size)) return 1;
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return 0;
}

int32_t clipsettext(const char* text) {
  if (!text) return 1;
  return clipboardsettext(text) ? 0 : 1;
}

// ---- files and directories ----

int32_t dirchange(const char* path) { return path && ::chdir(path) == 0 ? 0 : -1; }

void dircurrent(char* buffer, size_t size) {
  char cwd[4096];
  copyout(buffer, size, ::getcwd(cwd, sizeof cwd) ? cwd : "");
}

int32_t dirmake(const char* path) { return path && ::mkdir(path, 0777) == 0 ? 1 : 0; }
int32_t dirremove(const char* path) { return path && ::rmdir(path) == 0 ? 1 : 0; }
int32_t fileremove(const char* path) { return path && std::remove(path) == 0 ? 1 : 0; }
void drivechange(const char*) {}
void drivecurrent(char* buffer, size_t size) { copyout(buffer, size, ""); }

namespace {

// attrib is a set of bits filled in by search: 1 not writable by the owner, 2 name begins with a
// dot, 16 directory, 32 anything else.
struct findentry {
  std::string name;
  int32_t attrib;
};

// A snapshot of the matches taken when the search was opened; later changes in the directory do
// not show in it.
struct findrec {
  std::vector<findentry> entries;
  size_t next = 0;
  bool first = true;
};

HandleTable<findrec>& finds() {
  static HandleTable<findrec> t;
  return t;
}

// The entries of the pattern's directory whose names match, sorted by name.
bool search(const char* pattern, std::string& dirpart, std::vector<findentry>& out) {
  if (!pattern || !*pattern) return false;
  std::string p(pattern);
  auto slash = p.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  dirpart = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  std::string pat = slash == std::string::npos ? p : p.substr(slash + 1);
  // To fnmatch "*.*" demands a dot in the name; "*" also finds names without one.
  if (pat == "*.*") pat = "*";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // FNM_PERIOD makes a leading dot match only a dot written in the pattern, so "*" leaves such
    // names out.
    if (::fnmatch(pat.c_str(), n.c_str(), FNM_PERIOD) != 0) continue;
    struct stat st;
    int32_t a = 0;
    // If stat fails, as for a link whose target is gone, the entry is still listed, with no type
    // bit.
    if (::stat((dir + "/" + n).c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) a |= 16;
      else a |= 32;
      if (!(st.st_mode & S_IWUSR)) a |= 1;
    }
    if (n[0] == '.') a |= 2;
    out.push_back({n, a});
  }
  ::closedir(d);
  // readdir gives names in no fixed order; sorting makes the sequence repeatable.
  std::sort(out.begin(), out.end(), [](const findentry& a, const findentry& b) { return a.name < b.name; });
  return !out.empty();
}

}  // namespace

// Only opens the search; the first name comes from the first dirfindnext. No match returns 0 and
// opens no handle.
uint32_t dirfindfirst(const char* pattern) {
  findrec r;
  std::string dirpart;
  if (!search(pattern, dirpart, r.entries)) return 0;
  return finds().put(std::move(r));
}

// The first call examines entry 0, later ones move on by one. A nonzero mask accepts entries that
// share a bit with it. Mask 0 skips entries with any bit of 23 (16 + 4 + 2 + 1), so directories,
// dot names and read-only files are left out. A single blank as the name marks the end or a bad
// handle.
void dirfindnext(uint32_t find, int32_t mask, char* name, size_t size) {
  findrec* r = finds().get(find);
  if (r) {
    if (r->first)
      r->first = false;
    else if (r->next < r->entries.size())
      ++r->next;
    for (; r->next < r->entries.size(); ++r->next) {
      int32_t a = r->entries[r->next].attrib;
      bool skip = mask ? (a & mask) == 0 : (a & 23) != 0;
      if (!skip) {
        copyout(name, size, r->entries[r->next].name);
        return;
      }
    }
  }
  copyout(name, size, " ");
}

void dirfindclose(uint32_t find) { finds().remove(find); }

// A pattern starts a new search, and null continues the last one. There is one search for the
// whole process, and the returned path is overwritten by the next successful call.
const char* filefind(const char* pattern) {
  static std::vector<findentry> entries;
  static size_t next = 0;
  static std::string dirpart;
  static char path[4096];
  if (pattern) {
    entries.clear();
    next = 0;
    if (!search(pattern, dirpart, entries)) return nullptr;
  }
  if (next >= entries.size()) return nullptr;
  std::string full = dirpart + entries[next++].name;
  if (full.size() >= sizeof path) return nullptr;
  std::memcpy(path, full.c_str(), full.size() + 1);
  return path;
}

int64_t timenow() { return clocknow(); }

namespace {
bool brokendown(int64_t t, std::tm& out) {
  time_t tt = time_t(t);
  // The virtual clock of tests keeps local time as UTC.
  return clockisvirtual() ? ::gmtime_r(&tt, &out) != nullptr : ::localtime_r(&tt, &out) != nullptr;
}
}  // namespace

// The values are those of struct tm: months count from 0 and years from 1900, so December 1998
// gives 11 and 98. A negative or unconvertible time sets every requested output to 0 and returns
// 0.
int32_t timetodate(int64_t t, int32_t* month, int32_t* year, int32_t* weekday, int32_t* day, int32_t* yearday) {
  std::tm tm{};
  bool ok = t >= 0 && brokendown(t, tm);
  if (month) *month = ok ? tm.tm_mon : 0;
  if (year) *year = ok ? tm.tm_year : 0;
  if (weekday) *weekday = ok ? tm.tm_wday : 0;
  if (day) *day = ok ? tm.tm_mday : 0;
  if (yearday) *yearday = ok ? tm.tm_yday : 0;
  return ok ? 1 : 0;
}

int32_t timetoclock(int64_t t, int32_t* hour, int32_t* minute, int32_t* second) {
  std::tm tm{};
  bool ok = t >= 0 && brokendown(t, tm);
  if (hour) *hour = ok ? tm.tm_hour : 0;
  if (minute) *minute = ok ? tm.tm_min : 0;
  if (second) *second = ok ? tm.tm_sec : 0;
  return ok ? 1 : 0;
}

// Only the value 1 protects an existing target; any other value lets it be overwritten.
int32_t filecopy(const char* from, const char* to, int32_t failifexists) {
  if (!from || !to) return 0;
  int err = 0;
  return copyfile(from, to, failifexists == 1, &err) ? 1 : 0;
}

int32_t filemove(const char* from, const char* to) {
  if (!from || !to) return 0;
  struct stat st;
  // rename would silently replace an existing file, hence the test. lstat also sees a link whose
  // target is gone.
  if (::lstat(to, &st) == 0) return 0;  // never replaces
  if (::rename(from, to) == 0) return 1;
  // rename cannot cross file systems and reports EXDEV; only then is the move done as a copy
  // followed by a delete.
  if (errno != EXDEV) return 0;
  int err = 0;
  if (!copyfile(from, to, true, &err)) return 0;
  // A 0 from here means that the copy was made but the source could not be deleted, so both files
  // exist.
  return ::unlink(from) == 0 ? 1 : 0;
}

// Trims blanks around the path and takes a blank or null one as the current directory. Returns -1
// when the file system cannot be queried.
int64_t diskfree(const char* path) {
  std::string p = path ? path : "";
  size_t a = p.find_first_not_of(' ');
  size_t b = p.find_last_not_of(' ');
  p = a == std::string::npos ? "." : p.substr(a, b - a + 1);
  struct statvfs s;
  if (::statvfs(p.c_str(), &s) != 0) return -1;
  // The product is formed in 128 bits so that it cannot wrap, then limited to the largest int64_t.
  unsigned __int128 bytes = (unsigned __int128)s.f_bavail * s.f_frsize;
  const unsigned __int128 max = (unsigned __int128)INT64_MAX;
  return int64_t(bytes > max ? max : bytes);
}

// Physical and swap figures come from /proc/meminfo, whose kB values are multiplied by 1024; they
// stay 0 if it cannot be opened. Null outputs are skipped.
void memstatus(uint32_t* load, uint64_t* totalphys, uint64_t* availphys, uint64_t* totalpage, uint64_t* availpage,
               uint64_t* totalvirtual, uint64_t* availvirtual) {
  uint64_t memtotal = 0, memavail = 0, swaptotal = 0, swapfree = 0;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long v = 0;
      if (std::sscanf(line, "MemTotal: %llu", &v) == 1) memtotal = v * 1024;
      else if (std::sscanf(line, "MemAvailable: %llu", &v) == 1) memavail = v * 1024;
      else if (std::sscanf(line, "SwapTotal: %llu", &v) == 1) swaptotal = v * 1024;
      else if (std::sscanf(line, "SwapFree: %llu", &v) == 1) swapfree = v * 1024;
    }
    std::fclose(f);
  }
  // The run time's own address space is the 4 GiB arena.
  const uint64_t arena = uint64_t(1) << 32;
  uint64_t used = arenainuse();
  // The load is the percentage not available: 4000 available of 16000 gives 100 - 25 = 75. The
  // test on memtotal prevents a division by zero.
  if (load) *load = memtotal ? uint32_t(100 - memavail * 100 / memtotal) : 0;
  if (totalphys) *totalphys = memtotal;
  if (availphys) *availphys = memavail;
  if (totalpage) *totalpage = memtotal + swaptotal;
  if (availpage) *availpage = memavail + swapfree;
  if (totalvirtual) *totalvirtual = arena;
  if (availvirtual) *availvirtual = used < arena ? arena - used : 0;
}

// Returns the viewer's pid, 0 for a command outside 1 to 4, or -1 after showing a message when the
// file or a viewer is missing.
int32_t helpshow(const char* file, int32_t command, int32_t) {
  if (command < 1 || command > 4) return 0;
  // Viewers started before have ended by now or keep running on their own;
  // their exit statuses are collected so none is left behind.
  static std::vector<int> viewers;
  std::erase_if(viewers, [](int pid) {
    if (!procpoll(pid)) return false;
    procforget(pid);
    return true;
  });
  std::string name = file ? file : "";
  // The full path: the file must be there, and a name cannot pass for an
  // option of the viewer.
  char* full = name.empty() ? nullptr : ::realpath(name.c_str(), nullptr);
  struct stat st;
  bool there = full && ::stat(full, &st) == 0 && S_ISREG(st.st_mode);
  std::string path = full ? full : "";
  std::free(full);
  int pid = -1;
  if (there) {
    const char* opener = std::getenv("BROWSER");
    // The variable's whole value is passed as one word, the program to start, and an empty value
    // counts as unset. The path is a word of its own, so blanks in it do no harm.
    pid = procspawn({opener && *opener ? opener : "xdg-open", path});
  }
  if (pid <= 0) {
    std::string why = there ? "no viewer for help files was found" : "the help file '" + name + "' cannot be found";
    // Also without a window: the box is recorded, and headless start-up
    // prints it.
    dlgmessagebox("Help", "Help is not available: " + why + ".", MSGICON_EXCLAMATION);
    return -1;
  }
  viewers.push_back(pid);
  return pid;
}

void sleepms(int32_t ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 second and 500000000 nanoseconds, which keeps the nanosecond part below one
  // second as nanosleep requires.
  struct timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in ts, so the repeat sleeps only for the
  // remainder.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int32_t sethandles(int32_t n) { return n; }

// Returns 1 for a variable that is set, even to an empty string, so the result separates it from
// an unset one. Long values are cut to fit the buffer.
int32_t envget(const char* name, char* buffer, size_t size) {
  const char* v = name ? std::getenv(name) : nullptr;
  copyout(buffer, size, v ? v : "");
  return v ? 1 : 0;
}

}  // namespace vendrika
