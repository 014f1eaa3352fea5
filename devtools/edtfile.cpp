// Reading files into buffers and writing them back. A write goes to a
// temporary file in the same folder, flushed, and is renamed over the name,
// so the name always holds the old text or the new one whole; the first
// write of a buffer keeps the old file under its backup name (a link, or a
// copy where links fail) and writes nothing when that cannot be made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devtools/edt.h"
#include "interp/session.h"
#include "runtime/rtfile.h"
#include "store/store.h"

namespace vendrika {

namespace {

// The line buffer holds the name the messages 0 to 5 show.
void setlinename(const std::string& name) {
  size_t n = std::min<size_t>(name.size(), size_t(kLineMax));
  std::memcpy(sessionstate().linebuf, name.data(), n);
  sessionstate().linebuf[n] = 0;
  sessionstate().lineend = int32_t(n) - 1;
}

// The backup of a file name: the character after the first "." of its last
// part becomes "~"; "" when the name already is a backup name.
std::string backupname(const std::string& path) {
  size_t base = path.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = path.find('.', base);
  if (dot == std::string::npos) return path + ".~";
  if (dot + 1 == path.size()) return path + "~";
  if (path[dot + 1] == '~') return "";
  std::string b = path;
  b[dot + 1] = '~';
  return b;
}

bool copyfile(const std::string& from, const std::string& to, mode_t mode) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  bool ok = out >= 0;
  char buf[65536];
  while (ok) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  if (out >= 0 && (fsync(out) != 0 || close(out) != 0)) ok = false;
  close(in);
  if (!ok && out >= 0) unlink(to.c_str());
  return ok;
}

// The line with its line end and trailing blanks cut and its TABs expanded
// to the next multiple of the tab width.
std::string fileline(const char* p, size_t n, int32_t tw) {
  while (n > 0 && (p[n - 1] == '\n' || p[n - 1] == '\r' || p[n - 1] == ' ')) --n;
  std::string t;
  t.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\t') t.append(size_t(tw - int32_t(t.size()) % tw), ' ');
    else t += p[i];
  }
  return t;
}

}  // namespace

void edtread(int32_t mode) {
  tEditorState& e = edt();
  tEditBuffer& b = *e.cur;
  std::string name = edanswer();
  if (name.empty()) return;
  if (mode == 1) {
    uint32_t shown = b.BufFlags & kBufShown;
    edclose(b);
    if (!edopen(b)) {
      edtmsg(6);
      return;
    }
    b.BufFlags = shown;
    b.cutread = false;
  }
  edtmsg(3);
  b.FileName = name;
  std::string mapped = rtfilename(name.c_str());
  // Reading only: a read-only file is read like any other.
  std::FILE* f = mapped.empty() ? nullptr : std::fopen(mapped.c_str(), "rb");
  if (!f) {
    edtmsg(2);
  } else {
    edtmsg(4);
    int32_t tw = std::max(1, e.tabwidth), max = edmaxline();
    bool first = mode == 1;
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    int32_t msg = 7;
    uint8_t zero = 0;
    while ((n = getline(&line, &cap, f)) >= 0) {
      std::string t = fileline(line, size_t(n), tw);
      if (int32_t(t.size()) > max) {
        msg = 6;
        break;
      }
      int32_t fail = first ? listsetitem(b.LineList, t.data(), uint32_t(t.size()), &zero)
                           : strminsert(b.Lines, t.data(), int32_t(t.size()), &zero);
      if (fail) {
        msg = 6;
        break;
      }
      first = false;
    }
    if (msg == 7 && std::ferror(f)) msg = 6;
    // What was not read must not be written back as if it were the file.
    if (msg == 6) b.cutread = true;
    std::free(line);
    std::fclose(f);
    edtmsg(msg);
    edgo(b, 1);
  }
  edtshowname();
  b.WantCol = b.Column = b.FirstCol = 0;
  b.Pane.curcol = b.Pane.left;
  b.Pane.currow = b.Pane.top;
  edrepaintcur(b);
  if (e.markbuf == e.curno) e.mark1 = e.mark2 = 0;
}

void edtwrite() {
  tEditorState& e = edt();
  tEditBuffer& b = *e.cur;
  if (b.FileName.empty()) {
    edtmsg(30);
    return;
  }
  setlinename(b.FileName);
  if (b.cutread) {
    edtmsg(6);
    return;
  }
  edtmsg(5);
  std::string mapped = rtfilename(b.FileName.c_str());
  if (mapped.empty()) {
    edtmsg(0);
    return;
  }
  // A symbolic link stays a link: its target is what is rewritten.
  if (char* real = realpath(mapped.c_str(), nullptr)) {
    mapped = real;
    std::free(real);
  }
  struct stat st {};
  bool exists = stat(mapped.c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || access(mapped.c_str(), W_OK) != 0)) {
    edtmsg(0);
    return;
  }
  size_t slash = mapped.rfind('/');
  std::string dir = slash == std::string::npos ? "" : mapped.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
  std::string tmp = dir + "." + base + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    edtmsg(0);
    return;
  }
  mode_t mode = exists ? (st.st_mode & 07777) : mode_t(0666 & ~[] {
    mode_t m = umask(022);
    umask(m);
    return m;
  }());
  fchmod(fd, mode);
  std::FILE* f = fdopen(fd, "wb");
  bool ok = f != nullptr;
  int32_t keep = edline(b), count = edcount(b);
  for (int32_t i = 1; ok && i <= count; ++i) {
    if (!edgo(b, i)) ok = false;
    std::string t = edtext(b);
    if (ok && (std::fwrite(t.data(), 1, t.size(), f) != t.size() || std::fputc('\n', f) == EOF)) ok = false;
  }
  if (keep >= 1) edgo(b, keep);
  if (f) {
    if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
  } else {
    close(fd);
  }
  if (ok && edtwritefault && edtwritefault() != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    edtmsg(0);
    return;
  }
  if (exists && !(b.BufFlags & kBufBackedUp)) {
    std::string bak = backupname(mapped);
    if (!bak.empty()) {
      unlink(bak.c_str());
      if (link(mapped.c_str(), bak.c_str()) != 0 && !copyfile(mapped, bak, mode)) {
        unlink(tmp.c_str());
        edtmsg(8);
        return;
      }
    }
  }
  if (rename(tmp.c_str(), mapped.c_str()) != 0) {
    unlink(tmp.c_str());
    edtmsg(0);
    return;
  }
  edtmsg(10);
  b.BufFlags |= kBufBackedUp;
  b.BufFlags &= ~uint32_t(kBufModified);
}

}  // namespace vendrika
