/*
 * Maps run-time names to file names and edits extensions in place. rtfilename combines the
 * prefixes stored by rtsetprefixes with the environment and returns its answer through one shared
 * buffer. The extension routines work in the caller's buffer and leave it unchanged when they
 * fail. The data-source hooks return fixed answers.
 */
#include "runtime/rtfile.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace vendrika {

namespace {
std::string varprefix = "KALVIRO6_";
std::string fileprefix = "kalviro6.";
char namebuf[4096];

const char* result(const std::string& s) {
  if (s.size() >= sizeof namebuf) {
    namebuf[0] = 0;  // refused rather than cut: a cut name is another file
    return namebuf;
  }
  std::memcpy(namebuf, s.c_str(), s.size() + 1);
  return namebuf;
}
}  // namespace

void rtsetprefixes(const char* vp, const char* fp) {
  // Neither prefix can become empty, so the case test on varprefix[0] in rtfilename looks at a
  // real character.
  varprefix = vp && *vp ? vp : "KALVIRO6_";
  fileprefix = fp && *fp ? fp : "kalviro6.";
}

const char* rtfilename(const char* name) {
  if (!name) return result("");
  if ((name[0] == '$' || name[0] == '_') && name[1] == '.') {
    // With the built-in prefixes "$.Abc" looks up KALVIRO6_ABC and falls back to kalviro6.Abc:
    // only the variable's name is folded, prefix included.
    std::string var = varprefix + (name + 2);
    bool upper = varprefix[0] >= 'A' && varprefix[0] <= 'Z';
    for (char& c : var) {
      if (upper && c >= 'a' && c <= 'z') c = char(c - 32);
      if (!upper && c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    if (const char* v = std::getenv(var.c_str())) return result(v);
    return result(fileprefix + (name + 2));
  }
  return result(name);
}

bool rtblankname(const char* name) {
  if (!name) return true;
  const char* file = std::strrchr(name, '/');
  for (const char* c = file ? file + 1 : name; *c; ++c)
    if (*c != ' ' && *c != '\t') return false;
  return true;
}

int32_t defaultext(char* buffer, size_t size, const char* extension) {
  if (!buffer || size == 0) return -1;
  size_t len = strnlen(buffer, size);
  if (len >= size) return -1;
  // Only the file name part counts, so a dot in a folder name is no extension.
  size_t start = 0;
  for (size_t i = 0; i < len; ++i)
    if (buffer[i] == '/') start = i + 1;
  // Starting one past the first character keeps ".profile" without an extension; "run.dat" returns
  // 3.
  for (size_t i = start + 1; i < len; ++i)
    if (buffer[i] == '.') return int32_t(i);
  std::string ext = extension ? extension : "";
  if (len + 1 + ext.size() + 1 > size) return -1;
  buffer[len] = '.';
  std::memcpy(buffer + len + 1, ext.c_str(), ext.size() + 1);
  return 0;
}

int32_t pathmerge(char* path, size_t size, const char* extension) {
  if (!path || !extension || size == 0) return -1;
  size_t len = strnlen(path, size);
  if (len >= size) return -1;
  size_t start = 0;
  for (size_t i = 0; i < len; ++i)
    if (path[i] == '/') start = i + 1;
  size_t stem = len;
  // Searches backwards, so only the last extension goes: "d/a.b.c" with "txt" becomes "d/a.b.txt",
  // whereas defaultext stops at the first full stop.
  for (size_t i = len; i > start + 1; --i)
    if (path[i - 1] == '.') {
      stem = i - 1;
      break;
    }
  std::string ext = extension;
  // The extension may come with or without its full stop; an empty one just strips the old
  // extension.
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::string out = std::string(path, stem) + (ext.empty() ? "" : "." + ext);
  if (out.size() + 1 > size) return -1;
  std::memcpy(path, out.c_str(), out.size() + 1);
  return int32_t(out.size());
}

uint32_t dsopen(const char*, int32_t, int32_t, int32_t) { return 0; }
int32_t dsbindfield(uint32_t, int32_t, int32_t, uint32_t, const char*) { return 0; }
int32_t dsreadnext(uint32_t) { return -1; }
int32_t dserrortext(int32_t, char*) { return 0; }
int32_t dsclose(uint32_t) { return 0; }
uint32_t engnone(int32_t, uint32_t frame) { return frame; }

}  // namespace vendrika
