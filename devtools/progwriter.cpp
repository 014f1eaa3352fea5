// The program-text writer. The file is written as a temporary file beside
// the target and renamed over it once it is complete and closed, so that a
// failed write never leaves half a program where the old one stood.
#include "devtools/progwriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/dump.h"
#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "devtools/declwriter.h"
#include "devtools/datasetrec.h"
#include "devtools/designer.h"
#include "devtools/dsetwriter.h"
#include "devtools/jobwriter.h"
#include "devtools/listing.h"
#include "devtools/outfile.h"
#include "devtools/scrwriter.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/rtfile.h"

namespace vendrika {

namespace {

int32_t dw(int32_t i) { return workstate().dictionary.holds(i) ? workstate().dictionary.at(i) : 0; }

void line(const char* text) {
  lst.length = 0;
  lstputs(text);
  lstflush();
}

// Resource classes whose blocks this writer does not write yet.
std::string unwritten() {
  static const struct {
    int32_t head;
    const char* name;
  } classes[] = {{kHeadInterfaces, "interfaces"},
                 {kHeadPrefs, "preferences"}};
  std::string held;
  if (!curmodules) return held;
  for (int32_t l = 0; l < kModuleLevels; ++l) {
    const tModuleLevel& m = modulestate().level[l];
    if (!m.loaded()) continue;
    for (const auto& c : classes) {
      const uint8_t* list = namelist(m, c.head);
      if (!list || entrylength(m, c.head) == 0) continue;
      const int32_t count = list[0] ? list[0] : (entrylength(m, c.head) >= 3 ? geti16(list + 1) : 0);
      if (count > 0 && held.find(c.name) == std::string::npos) held += std::string(held.empty() ? "" : ", ") + c.name;
    }
  }
  return held;
}

}  // namespace

void writekeyword(const char* type, int32_t value) {
  for (int32_t l = kModuleLevels - 1; curmodules && l >= 0; --l) {
    const tModuleLevel& m = modulestate().level[l];
    if (!m.loaded()) continue;
    if (const int32_t off = tablefind(namelist(m, kHeadTypes), type)) return lstputelem(uint32_t(l) << 14 | uint32_t(off), value);
  }
  lstputs("***");
}

namespace {

// A data type: its values, one a line.
bool writedatatype(uint32_t handle, int32_t level) {
  int32_t len = 0;
  const uint8_t* body = resourcebody(handle, kHeadTypes, &len);
  if (!body || len < 5) return false;
  const int32_t table = geti16(body), count = body[4];
  if (table < 5 || table + 2 * count > len) return false;
  for (int32_t k = 0; k < count; ++k) line(("   " + nametext(level, getu16(body + table + 2 * k))).c_str());
  return true;
}

// A picture: its size, its background colour and its pixels, a character
// each from the top row down (rows are stored bottom row first), a new line
// at 80 characters and at the end of each row.
bool writebitmap(uint32_t handle) {
  int32_t len = 0;
  const uint8_t* body = resourcebody(handle, kHeadPictures, &len);
  if (!body || len < 5) return false;
  const int32_t w = getu16(body), h = getu16(body + 2), row = ((w + 1) / 2 + 3) / 4 * 4;
  if (int64_t(row) * h + 5 > len) return false;
  lstindent(1);
  lstputs("PictureSize [");
  lstputnum(w);
  lstputs(", ");
  lstputnum(h);
  lstputc(']');
  lstflush();
  if (body[4]) {
    lstindent(1);
    lstputs("BackGroundColor = ");
    writekeyword("color", body[4]);
    lstflush();
  }
  line("PictureImage =");
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t* r = body + 5 + int64_t(row) * y;
    lst.length = 0;
    for (int32_t x = 0; x < w; ++x) {
      if (lst.length == 80) lstflush();
      const int32_t v = x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4;
      lstputc("0123456789ABCDEF"[v]);
    }
    lstflush();
  }
  return true;
}

// The data types and datasets of the module level in the order they were
// defined (their directory entries), each closed by END and its name; false
// (lst.stop set) when one cannot be written.
bool writeresources(int32_t level) {
  if (!curmodules || level < 0 || level >= kModuleLevels || !modulestate().level[level].loaded()) return true;
  const tModuleLevel& m = modulestate().level[level];
  struct tItem {
    int32_t key, head;
    uint32_t handle;
    std::string name;
  };
  std::vector<tItem> items;
  for (int32_t head : {kHeadTypes, kHeadPictures, kHeadDatasets}) {
    const bool whole = eachname(m, head, [&](const tNameRecord& r) {
      items.push_back({r.entry, head, uint32_t(level) << 14 | uint32_t(r.value), nametext(level, r.typedidx)});
      return true;
    });
    if (!whole) {
      lstfail(kGenBadRecord);
      return false;
    }
  }
  std::sort(items.begin(), items.end(), [](const tItem& a, const tItem& b) { return a.key < b.key; });
  for (const tItem& i : items) {
    if (i.head == kHeadTypes || i.head == kHeadPictures) {
      const bool type = i.head == kHeadTypes;
      line(((type ? "DEFINE DATATYPE " : "DEFINE BITMAP ") + i.name).c_str());
      if (!(type ? writedatatype(i.handle, level) : writebitmap(i.handle))) {
        lstfail(kGenBadRecord);
        return false;
      }
    } else if (int32_t n = writedataset(i.handle)) {
      lstfail(n);
      return false;
    }
    line(("END " + i.name).c_str());
    line("");
  }
  return true;
}

// One procedure: its parameters and its statements up to its END.
bool writeprocedure(int32_t e) {
  lst.length = 0;
  lstputs("DEFINE PROCEDURE ");
  lstputname(e);
  lstflush();
  int32_t p = dw(e + 4);
  if (p > 0) {
    lstindent(1);
    lstputs("DEFINE PARAMETER");
    lstflush();
    for (int32_t guard = 0; p > 0 && guard < workstate().dictionary.words; ++guard) {
      lstindent(2);
      lstputname(p);
      writevardecl(p);
      lstflush();
      const int32_t next = dw(p);
      p = next > p ? next : 0;
    }
    lstindent(1);
    lstputs("END");
    lstflush();
  }
  lst.fragtop = 0;
  jw = tJobWriter{};
  jw.pos = dw(e + 7);
  const bool ok = writeblock(1);
  lst.fragtop = 0;
  lst.stop = 0;  // the END line is written in any case
  lst.length = 0;
  lstputs("END ");
  lstputname(e);
  lstflush();
  line("");
  if (!ok) lst.stop = jw.result > 0 ? jw.result : kLstNoForm;
  return ok;
}

// The pull-downs and screens of the module level in the order they were
// defined, after the procedures their WHEN clauses run; false (lst.stop
// set, *why telling which) when one cannot be written.
bool writescreens(int32_t level, std::string* why) {
  if (!curmodules || level < 0 || level >= kModuleLevels || !modulestate().level[level].loaded()) return true;
  const tModuleLevel& m = modulestate().level[level];
  struct tItem {
    int32_t entry, head;
    tNameRecord r;
  };
  std::vector<tItem> items;
  for (int32_t head : {kHeadPulldowns, kHeadScreens})
    if (!eachname(m, head, [&](const tNameRecord& r) {
          items.push_back({r.entry, head, r});
          return true;
        })) {
      lstfail(kGenBadRecord);
      return false;
    }
  std::sort(items.begin(), items.end(), [](const tItem& a, const tItem& b) { return a.entry < b.entry; });
  for (const tItem& i : items) {
    const bool screen = i.head == kHeadScreens;
    const std::string name = nametext(level, i.r.typedidx);
    line(((screen ? "DEFINE SCREEN " : "DEFINE PULLDOWN ") + name).c_str());
    std::string what;
    const uint32_t handle = uint32_t(level) << 14 | uint32_t(i.r.value);
    if (int32_t n = screen ? writescreen(handle, &what) : writepulldown(handle, &what)) {
      if (why) *why = (screen ? "screen " : "pull-down ") + name + ": " + what;
      lst.stop = n;
      return false;
    }
    line(("END " + name).c_str());
    line("");
  }
  return true;
}

std::string describe(int32_t n, int32_t missingop) {
  if (n == kLstNoForm && missingop >= 0)
    return "operation " + std::to_string(missingop) + " (" + opname(missingop) + ") has no program-text template";
  if (n == kLstNoForm && jw.unwritten > 0)
    return "job " + std::to_string(jw.unwritten) + " (" + jobname(jw.unwritten) + ") has no written form";
  switch (n) {
    case kLstTooLong: return "a line grew past 5000 characters or 96 break points";
    case kLstNoRoom: return "an expression or its locals outgrew the writer's tables";
    case kLstNoForm: return "a statement has no written form";
    case kLstBadAddr: return "an operand lies in no variable (written as BADADR)";
    case 538: return "a real value is not a number";
    default: return "message " + std::to_string(n);
  }
}

}  // namespace

int32_t writeprogram(const char* name, int32_t length, int32_t mode, std::string* why) {
  auto fail = [&](int32_t n, const std::string& text) {
    if (why) *why = text;
    return n;
  };
  if (!curwork || !cursession || length <= 0 || length > 4000) return fail(kWriteFileFailed, "no file name");
  const std::string given(name, size_t(length));
  if (rtblankname(given.c_str())) return fail(kWriteFileFailed, "the file name is blank");
  char target[4200];
  memcpy(target, name, size_t(length));
  target[length] = 0;
  if (defaultext(target, sizeof target, "glm") < 0) return fail(kWriteFileFailed, "the file name is too long");
  const std::string held = unwritten();
  if (!held.empty())
    return fail(kWriteResources, "the program holds " + held + ", which the program writer cannot write yet");

  tOutFile file;
  if (!file.open(target)) return fail(kWriteFileFailed, std::string(target) + ": the file cannot be created");
  FILE* f = file.f;

  lstreset();
  lst.out = f;
  lst.mode = mode;
  lst.width = sessionstate().out.pagewidth > 0 ? sessionstate().out.pagewidth : 80;
  lst.moduleslot = curmodules ? (modulestate().current >= 0 ? modulestate().current : 0) : 0;
  const int32_t keepcase = sessionstate().lowernames;
  sessionstate().lowernames = 1;

  lst.length = 0;
  lstputs("OPEN SEGMENT ");
  const std::string seg = given + ".kzb";
  lstputquoted(seg.data(), int32_t(seg.size()));
  lstputs(", STATUS = NEW");
  lstflush();
  line("");
  const int32_t title = workstate().codearea.at(6);
  if (title > 0 && workstate().codearea.holds(title)) {
    const int32_t n = workstate().codearea.at(title);
    if (n >= 0 && workstate().codearea.holds(title + 1, (n + 3) / 4)) {
      lst.length = 0;
      lstputs("DEFINE PROGRAM ");
      lstputquoted(rtptr<char>(workstate().codearea.base) + 4 * (title + 1), n);
      lstflush();
      line("");
    }
  }
  writedefine();
  writeresources(lst.moduleslot);

  int32_t stopped = lst.stop;
  const int32_t limit = workstate().dictionary.words;
  int32_t steps = 0;
  for (int32_t e = workstate().codearea.at(14); !stopped && e > 0 && workstate().dictionary.holds(e, 9) && steps++ < limit;) {
    if (!writeprocedure(e)) stopped = lst.stop;
    const int32_t next = dw(e);
    e = next > e ? next : 0;
  }

  std::string screenwhy;
  if (!stopped && !writescreens(lst.moduleslot, &screenwhy)) stopped = lst.stop;

  lst.stop = 0;
  lst.length = 0;
  lstputs("END PROGRAM");
  int32_t main = workstate().codearea.at(0) ? 0 : sessionstate().entryproc;
  if (workstate().codearea.at(0)) {
    char t[16];
    lstputs(", DO(");
    lstputn(t, codename(t, uint32_t(workstate().codearea.at(0))));
    lstputc(')');
  } else if (main > 0 && workstate().dictionary.holds(main - 1)) {
    lstputs(", DO(");
    lstputname(main);
    lstputc(')');
  }
  lstflush();
  if (!stopped && lst.badaddr) stopped = lst.badaddr;

  sessionstate().lowernames = keepcase;
  const bool writefailed = lst.writefailed;
  const int32_t missingop = lst.missingop;
  lst.out = nullptr;
  lstreset();
  if (!file.commit(writefailed)) return fail(kWriteFileFailed, std::string(target) + ": the file cannot be written");
  if (stopped && !screenwhy.empty()) return fail(stopped, std::string(target) + ": written up to " + screenwhy);
  if (stopped) return fail(stopped, std::string(target) + ": written up to where " + describe(stopped, missingop));
  if (why) why->clear();
  return 0;
}

void installwriterhooks() {
  exprhooks.opendesigner = [] { return int32_t(opendesigner()); };
  exprhooks.writeprogram = [](const char* text, int32_t length, int32_t mode) {
    if (int32_t m = writeprogram(text, length, mode)) setmsg(m);
  };
}

}  // namespace vendrika
