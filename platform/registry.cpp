/*
 * Keeps a tree of keys and values in memory and mirrors it in a text file that other processes may
 * also write. Each public function takes the one lock and then uses helpers that expect it held;
 * the lock is not recursive, so a helper must not call a public function. Lookups and changes pass
 * through load, which rereads the file when its stamp differs, and a change stands only once save
 * has replaced the file. Handles hold a key's id, not a pointer, because a reread rebuilds the
 * tree.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/textcase.h"
#include "runtime/handles.h"

namespace vendrika {

namespace {

struct regvalue {
  std::string name;
  int kind = REGKIND_STRING;
  std::string text;
  uint32_t dword = 0;
};

struct regkey {
  int root = REGROOT_CURRENTUSER;
  std::string path;  // as created
  std::vector<regvalue> values;
};

struct openkey {
  std::string id;  // map key of the tree
};

std::mutex lock;
bool loaded = false;
// Identity of the file as last read or written, to notice another writer.
struct stamp {
  bool exists = false;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool operator==(const stamp& o) const {
    // A file put in place by rename usually has another inode, which shows the change even when
    // size and time happen to match.
    return exists == o.exists && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};
// A missing file gives the default stamp, so an absent file that stays absent counts as unchanged.
stamp seen;
std::map<std::string, regkey> tree;  // "<root>:<lower-case path>"
HandleTable<openkey> handles(REGMAXOPEN);

// A number that is not one of the four roots falls back to the current user's root.
int normroot(int root) {
  return (root == REGROOT_CLASSES || root == REGROOT_LOCALMACHINE || root == REGROOT_USERS) ? root
                                                                                           : REGROOT_CURRENTUSER;
}

// The root number in front keeps equal paths under different roots apart: root 2 with Software\A
// gives 2:software\a.
std::string keyid(int root, const std::string& path) { return std::to_string(root) + ":" + lower(path); }

// Splits a backslash path into names; nullopt when a name is empty.
std::optional<std::vector<std::string>> splitpath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\') {
      // Catches a leading or doubled backslash; the check after the loop catches an empty path and
      // a trailing backslash.
      if (cur.empty()) return std::nullopt;
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (cur.empty()) return std::nullopt;
  parts.push_back(cur);
  return parts;
}

// File encoding: one record per line, fields separated by blanks, bytes
// outside printable ASCII and the characters ' ', '%' escaped as %XX.
std::string esc(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r;
  // The bytes are taken as unsigned because one from 0x80 up could otherwise be negative and give
  // a bad index into hex. "My App" becomes My%20App.
  for (unsigned char c : s) {
    if (c <= ' ' || c == '%' || c >= 0x7f) {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    } else {
      r += char(c);
    }
  }
  // A real percent sign is written as %25, so it cannot be taken for this mark. Without the mark,
  // fields would find nothing there and the record would be one field short.
  return r.empty() ? "%" : r;  // a lone % marks the empty text
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unesc(const std::string& s, std::string& out) {
  out.clear();
  if (s == "%") return true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the text: %41 has size 3 and passes at i = 0, while %4 is
    // refused.
    if (i + 2 >= s.size()) return false;
    int h = hexval(s[i + 1]), l = hexval(s[i + 2]);
    if (h < 0 || l < 0) return false;
    out += char(h * 16 + l);
    i += 2;
  }
  return true;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) f.push_back(line.substr(i, j - i));
    i = j;
  }
  return f;
}

std::string folder() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative path in the variable is ignored. The environment is read on each call, so a changed
  // value moves the file at once.
  if (x && *x == '/') {
    base = x;
  } else {
    const char* h = std::getenv("HOME");
    base = std::string(h && *h ? h : "/tmp") + "/.config";
  }
  return base + "/Ondravex";
}

stamp filestamp() {
  stamp st;
  struct stat sb;
  if (::stat((folder() + "/registry").c_str(), &sb) == 0) {
    st.exists = true;
    st.ino = sb.st_ino;
    st.size = sb.st_size;
    st.mtime = sb.st_mtim;
  }
  return st;
}

void load() {
  // Another process may have rewritten the file since: read it again then,
  // so our next write does not undo its changes.
  if (loaded && filestamp() == seen) return;
  // Set before the file is opened, so a file that cannot be opened counts as a loaded, empty tree.
  loaded = true;
  tree.clear();
  // Taken before reading: if another process replaces the file meanwhile, seen is already out of
  // date and the next call reads again.
  seen = filestamp();
  FILE* f = std::fopen((folder() + "/registry").c_str(), "r");
  if (!f) return;
  // Value lines belong to the key line above them. The pointer stays valid while keys are added,
  // because map nodes do not move.
  regkey* cur = nullptr;
  std::string line;
  int c;
  auto handle = [&]() {
    auto fl = fields(line);
    if (fl.size() == 3 && fl[0] == "key") {
      std::string path;
      int root = std::atoi(fl[1].c_str());
      if (!unesc(fl[2], path) || !splitpath(path)) {
        // Values below an unreadable key are skipped this way instead of joining the key before
        // it.
        cur = nullptr;
        return;
      }
      root = normroot(root);
      regkey& k = tree[keyid(root, path)];
      k.root = root;
      k.path = path;
      cur = &k;
    } else if (cur && fl.size() == 3 && (fl[0] == "sz" || fl[0] == "dword")) {
      regvalue v;
      if (!unesc(fl[1], v.name)) return;
      if (fl[0] == "sz") {
        if (!unesc(fl[2], v.text)) return;
        v.kind = REGKIND_STRING;
      } else {
        v.kind = REGKIND_DWORD;
        // The number is stored as hexadecimal: save writes 255 as 000000FF.
        v.dword = uint32_t(std::strtoul(fl[2].c_str(), nullptr, 16));
      }
      cur->values.push_back(v);
    }
  };
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      handle();
      line.clear();
    } else {
      line += char(c);
    }
  }
  // Takes in a last line that has no newline.
  if (!line.empty()) handle();
  std::fclose(f);
}

bool mkdirs(const std::string& dir) {
  // Starts at 1 so that the leading slash is not taken for a folder: /a/b makes /a, then /a/b. One
  // that exists already is no failure.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string p = dir.substr(0, i);
      if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool save() {
  std::string dir = folder();
  if (!mkdirs(dir)) return false;
  // It lies in the target's folder because rename cannot cross file systems; the process id keeps
  // two processes from writing the same temporary file.
  std::string tmp = dir + "/registry.tmp" + std::to_string(::getpid());
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  for (auto& [id, k] : tree) {
    std::fprintf(f, "key %d %s\n", k.root, esc(k.path).c_str());
    for (auto& v : k.values) {
      if (v.kind == REGKIND_DWORD)
        std::fprintf(f, "dword %s %08X\n", esc(v.name).c_str(), v.dword);
      else
        std::fprintf(f, "sz %s %s\n", esc(v.name).c_str(), esc(v.text).c_str());
    }
  }
  // The data is forced out before the rename, or a crash could leave the final name on incomplete
  // contents.
  bool ok = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  // fclose comes first in the expression so that the file is closed even after a failed flush.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), (dir + "/registry").c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  // Our own write is marked as seen, which spares the next load from reading it back.
  if (ok) seen = filestamp();
  return ok;
}

uint32_t openlocked(int root, const std::string& path, bool create) {
  load();
  root = normroot(root);
  auto parts = splitpath(path);
  if (!parts) return 0;
  std::string id = keyid(root, path);
  if (!tree.count(id)) {
    if (!create) return 0;
    std::string prefix;
    std::vector<std::string> made;
    // Each missing ancestor becomes a key of its own: A\B\C tries A, A\B and A\B\C. Only the new
    // ones go into made, so a failed save removes these and leaves older keys alone.
    for (auto& p : *parts) {
      prefix = prefix.empty() ? p : prefix + "\\" + p;
      auto pid = keyid(root, prefix);
      if (!tree.count(pid)) {
        regkey& k = tree[pid];
        k.root = root;
        k.path = prefix;
        made.push_back(pid);
      }
    }
    if (!save()) {
      for (auto& m : made) tree.erase(m);
      return 0;
    }
  }
  return handles.put(openkey{id});
}

// Null when the handle is not open or its key is gone from the file. The pointer must not be used
// after another load, which may rebuild the tree.
regkey* keyof(uint32_t key) {
  load();
  openkey* o = handles.get(key);
  if (!o) return nullptr;
  auto it = tree.find(o->id);
  return it == tree.end() ? nullptr : &it->second;
}

regvalue* valueof(regkey* k, const std::string& name) {
  std::string ln = lower(name);
  for (auto& v : k->values)
    if (lower(v.name) == ln) return &v;
  return nullptr;
}

bool setlocked(uint32_t key, const regvalue& nv) {
  regkey* k = keyof(key);
  if (!k) return false;
  regvalue* v = valueof(k, nv.name);
  std::optional<regvalue> old;
  if (v) {
    // The copy is for undoing a failed save. The name keeps its first spelling while kind and data
    // are replaced.
    old = *v;
    std::string keep = v->name;
    *v = nv;
    v->name = keep;
  } else {
    k->values.push_back(nv);
  }
  if (save()) return true;
  // Keep the tree as the file has it.
  if (old) {
    *valueof(k, nv.name) = *old;
  } else {
    // The new value was appended last, so removing the last one restores the list.
    k->values.pop_back();
  }
  return false;
}

}  // namespace

uint32_t registryopen(int root, const std::string& path, bool create) {
  std::lock_guard<std::mutex> g(lock);
  return openlocked(root, path, create);
}

uint32_t registryopensub(uint32_t key, const std::string& sub, bool create) {
  std::lock_guard<std::mutex> g(lock);
  regkey* k = keyof(key);
  if (!k) return 0;
  // The joined path is a separate string, so it survives if openlocked rereads the file and frees
  // k. An empty sub leaves a trailing backslash, which splitpath refuses.
  return openlocked(k->root, k->path + "\\" + sub, create);
}

bool registryclose(uint32_t key) {
  std::lock_guard<std::mutex> g(lock);
  return handles.remove(key);
}

int registrykind(uint32_t key, const std::string& name) {
  std::lock_guard<std::mutex> g(lock);
  regkey* k = keyof(key);
  regvalue* v = k ? valueof(k, name) : nullptr;
  return v ? v->kind : REGKIND_NONE;
}

bool registrygetstring(uint32_t key, const std::string& name, std::string& out) {
  std::lock_guard<std::mutex> g(lock);
  regkey* k = keyof(key);
  regvalue* v = k ? valueof(k, name) : nullptr;
  // A value of the other kind is not converted, and out stays as it was.
  if (!v || v->kind != REGKIND_STRING) return false;
  out = v->text;
  return true;
}

bool registrygetdword(uint32_t key, const std::string& name, uint32_t& out) {
  std::lock_guard<std::mutex> g(lock);
  regkey* k = keyof(key);
  regvalue* v = k ? valueof(k, name) : nullptr;
  if (!v || v->kind != REGKIND_DWORD) return false;
  out = v->dword;
  return true;
}

bool registrysetstring(uint32_t key, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> g(lock);
  regvalue v;
  v.name = name;
  v.kind = REGKIND_STRING;
  v.text = value;
  return setlocked(key, v);
}

bool registrysetdword(uint32_t key, const std::string& name, uint32_t value) {
  std::lock_guard<std::mutex> g(lock);
  regvalue v;
  v.name = name;
  v.kind = REGKIND_DWORD;
  v.dword = value;
  return setlocked(key, v);
}

std::string registryfile() {
  std::lock_guard<std::mutex> g(lock);
  return folder() + "/registry";
}

void registryreset() {
  std::lock_guard<std::mutex> g(lock);
  loaded = false;
  seen = stamp{};
  tree.clear();
  std::vector<uint32_t> open;
  // Handles are gathered first and removed afterwards, so the table does not change while it is
  // being walked.
  handles.foreach([&](uint32_t h, openkey&) { open.push_back(h); });
  for (uint32_t h : open) handles.remove(h);
}

}  // namespace vendrika
