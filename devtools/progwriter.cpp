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
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "devtools/declwriter.h"
#include "devtools/datasetrec.h"
#include "devtools/designer.h"
#include "devtools/dsetwriter.h"
#include "devtools/ifwriter.h"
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

// A look record: each setting of the description's "preferences" type whose
// value is not all zero, by the setting's name.
bool writepreferences(uint32_t handle) {
  int32_t len = 0;
  const uint8_t* body = resourcebody(handle, kHeadPrefs, &len);
  const uint8_t* t = langtable(LT_CONTROLS);
  if (!body || !t || !langdesc.body) return false;
  const int32_t size = int32_t(langdesc.size - size_t(t - rtptr<uint8_t>(langdesc.body)));
  const int32_t list = size >= 4 ? getu16(t + 2) : 0;
  const int32_t type = list > 0 && list < size ? tablefind(t + list, "preferences") : 0;
  if (!type || list + type + 2 > size) return false;
  const int32_t settings = getu16(t + list + type);
  if (settings <= 0 || settings + 3 > size) return false;
  int32_t count = t[settings], at = settings + 1;
  if (count == 0) count = geti16(t + settings + 1), at = settings + 3;
  for (int32_t k = 0; k < count; ++k) {
    if (at >= size) return false;
    const int32_t rl = t[at];
    if (rl < 9 || at + rl > size) return false;
    const size_t n = strnlen(reinterpret_cast<const char*>(t + at + 1), size_t(rl - 1));
    const uint8_t* r = t + at + rl;
    const int32_t kind = geti16(r - 7), offset = geti16(r - 5), many = r[-3];
    at += rl;
    const int32_t width = kind == 2 ? 4 : kind == 1 || kind == 3 || kind == 4 ? 2 : 1;
    if (offset < 0 || offset + width * many > len) return false;
    if (std::all_of(body + offset, body + offset + width * many, [](uint8_t b) { return b == 0; })) continue;
    lstindent(1);
    lstputn(reinterpret_cast<const char*>(t + at - rl + 1), int32_t(n));
    lstputs(many > 1 ? " [" : " = ");
    for (int32_t i = 0; i < many; ++i) {
      const uint8_t* v = body + offset + width * i;
      if (i) lstputs(", ");
      switch (kind) {
        case 0: lstputnum(v[0]); break;
        case 1: lstputnum(geti16(v)); break;
        case 2:
          // Each byte of the value is its own number.
          for (int32_t b = 0; b < 4; ++b) {
            if (b) lstputs(", ");
            lstputnum(v[b]);
          }
          break;
        case 4:
          if (getu16(v)) lstputsym(getu16(v), kHeadPictures);
          else lstputnum(0);
          break;
        case 5: case 6: case 7: case 8: case 9: {
          static const char* const types[] = {"color", "alignment", "bordertype", "fonttype", "fontweight"};
          writekeyword(types[kind - 5], v[0]);
          break;
        }
        default:
          lstfail(kLstNoForm);  // no keyword type for it
          return true;
      }
    }
    if (many > 1) lstputc(']');
    lstflush();
  }
  return true;
}

// The data types and datasets of the module level in the order they were
// defined (their directory entries), each closed by END and its name; false
// (lst.stop set) when one cannot be written.
bool writeresources(int32_t level, std::string* why) {
  if (!curmodules || level < 0 || level >= kModuleLevels || !modulestate().level[level].loaded()) return true;
  const tModuleLevel& m = modulestate().level[level];
  struct tItem {
    int32_t key, head;
    uint32_t handle;
    std::string name;
  };
  std::vector<tItem> items;
  for (int32_t head : {kHeadTypes, kHeadPictures, kHeadDatasets, kHeadPrefs, kHeadInterfaces}) {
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
    } else if (i.head == kHeadPrefs) {
      line(("DEFINE PREFERENCES " + i.name).c_str());
      if (!writepreferences(i.handle)) {
        lstfail(kGenBadRecord);
        return false;
      }
      if (lst.stop) return false;
    } else if (i.head == kHeadInterfaces) {
      line(("DEFINE INTERFACE " + i.name).c_str());
      std::string what;
      if (int32_t n = writeshape(i.handle, &what)) {
        if (why) *why = "interface " + i.name + ": " + what;
        lstfail(n);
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

// An own variable of a procedure that the header's parameter list lays out
// the same way: sets only, real or integer in the type record right behind
// the dimensions, no description, no file, and no value to keep. The
// unknowns of an equation procedure are filled by every call, so what the
// last call left in them is not kept.
bool headerparameter(int32_t p, bool equations) {
  const int32_t dims = dw(p + 6), type = dw(p + 5);
  if (dw(p + 1) < 1 || dims < 0 || dims > 32 || dw(p + 2) != 0 || dw(p + 4) != 0) return false;
  for (int32_t i = 0; i < dims; ++i)
    if (dw(p + 7 + i) <= 0) return false;
  if (type != p + 7 + dims || !workstate().dictionary.holds(type, 3)) return false;
  if ((dw(type) != 0 && dw(type) != -1) || dw(type + 1) != 8 || dw(type + 2) != 0) return false;
  if (equations) return true;
  const int32_t length = dw(p + 1), start = dw(p + 3);
  if (!workstate().dataarea.holds(start, length)) return false;
  for (int32_t i = 0; i < length; ++i)
    if (workstate().dataarea.at(start + i) != 0) return false;
  return true;
}

// The next own variable of a procedure behind p; 0 at the end.
int32_t nextown(int32_t p) {
  const int32_t next = dw(p);
  return next > p ? next : 0;
}

// The statements of an equation procedure: one expression a line, each
// behind its link word, up to the link that is 0.
bool writeequations(int32_t e) {
  const tArea& c = workstate().codearea;
  int32_t link = dw(e + 7);
  for (int32_t guard = 0; guard < c.words && lst.stop <= 0; ++guard) {
    if (!c.holds(link)) break;
    const int32_t next = c.at(link);
    if (next == 0) return true;
    if (next <= link || !c.holds(next)) break;
    jw.pos = link;
    writeexprline(1);
    if (jw.result > 0 || lst.stop > 0) return false;
    if (jw.pos != next) break;
    link = next;
  }
  lstfail(kLstNoForm);
  return false;
}

// One procedure: its parameters in its header, as many of its own variables
// as the header lays out alike, the others in a LOCAL block, then its
// statements (or equations) up to its END.
bool writeprocedure(int32_t e, std::string* why = nullptr) {
  const bool equations = dw(e + 2) == -1;
  lst.length = 0;
  lstputs("DEFINE PROCEDURE ");
  lstputname(e);
  int32_t p = dw(e + 4);
  const int32_t limit = workstate().dictionary.words;
  int32_t guard = 0;
  if (p > 0 && headerparameter(p, equations)) {
    lstputs(" (");
    for (bool first = true; p > 0 && headerparameter(p, equations) && guard++ < limit; p = nextown(p), first = false) {
      if (!first) lstputs(",\t");
      lstputname(p);
      for (int32_t i = 0, dims = dw(p + 6); i < dims; ++i) {
        lstputc(i ? ',' : '(');
        lstputname(dw(p + 7 + i));
        if (i == dims - 1) lstputc(')');
      }
      if (dw(dw(p + 5)) == -1) lstputs(" INTEGER");
    }
    lstputc(')');
  }
  if (equations) lstputs(" EQUATIONS");
  lstflush();
  if (equations && p > 0) {
    // Its body takes equations only, so there is no LOCAL block to hold
    // a variable the header cannot declare.
    lst.length = 0;
    lstputs("END ");
    lstputname(e);
    lstflush();
    line("");
    if (why) *why = "procedure " + entryname(e) + ": an own variable of an equation procedure that its header cannot declare";
    lst.stop = kLstNoForm;
    return false;
  }
  if (p > 0) {
    lstindent(1);
    lstputs("LOCAL");
    lstflush();
    for (; p > 0 && guard++ < limit; p = nextown(p)) {
      lstindent(2);
      lstputname(p);
      writevardecl(p);
      writevalues(p);
      lstflush();
    }
    lstindent(1);
    lstputs("END");
    lstflush();
  }
  lst.fragtop = 0;
  jw = tJobWriter{};
  jw.pos = dw(e + 7);
  const bool ok = equations ? writeequations(e) : writeblock(1);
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
// defined: each comes after the procedures its WHEN clauses run and before
// the first procedure that names it (open screen), as they stood in the
// source.
struct tScreenItem {
  int32_t entry, head;
  uint32_t handle;
  std::string name;
};

bool screenitems(int32_t level, std::vector<tScreenItem>& items) {
  if (!curmodules || level < 0 || level >= kModuleLevels || !modulestate().level[level].loaded()) return true;
  const tModuleLevel& m = modulestate().level[level];
  for (int32_t head : {kHeadPulldowns, kHeadScreens})
    if (!eachname(m, head, [&](const tNameRecord& r) {
          items.push_back({r.entry, head, uint32_t(level) << 14 | uint32_t(r.value), nametext(level, r.typedidx)});
          return true;
        })) {
      lstfail(kGenBadRecord);
      return false;
    }
  std::sort(items.begin(), items.end(), [](const tScreenItem& a, const tScreenItem& b) { return a.entry < b.entry; });
  return true;
}

// One screen or pull-down; false (lst.stop set, *why telling which) when it
// cannot be written.
bool writescreenitem(const tScreenItem& i, std::string* why) {
  const bool screen = i.head == kHeadScreens;
  line(((screen ? "DEFINE SCREEN " : "DEFINE PULLDOWN ") + i.name).c_str());
  std::string what;
  if (int32_t n = screen ? writescreen(i.handle, &what) : writepulldown(i.handle, &what)) {
    if (why) *why = (screen ? "screen " : "pull-down ") + i.name + ": " + what;
    lst.stop = n;
    return false;
  }
  line(("END " + i.name).c_str());
  line("");
  return true;
}

// The screens and pull-downs a procedure names, from a write of it that
// goes nowhere; the listing state is left as it was.
std::vector<uint32_t> namedby(int32_t e) {
  std::vector<uint32_t> named;
  FILE* out = lst.out;
  const int32_t badaddr = lst.badaddr, missingop = lst.missingop, missingmember = lst.missingmember;
  lst.out = nullptr;
  lst.named = &named;
  writeprocedure(e);
  lst.named = nullptr;
  lst.out = out;
  lst.stop = 0;
  lst.length = 0;
  lst.fragtop = 0;
  lst.badaddr = badaddr;
  lst.missingop = missingop;
  lst.missingmember = missingmember;
  return named;
}

std::string describe(int32_t n, int32_t missingop, int32_t member) {
  if (n == kLstNoForm && missingop >= 0 && member >= 0)
    return "operation " + std::to_string(missingop) + " (" + opname(missingop) + ") member " + std::to_string(member) +
           " has no program-text template";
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
  // Declarations made after the first procedure follow the procedures
  // they came after, so the dictionary and the data keep their order.
  tDeclWalk decls;
  writedefine(decls, workstate().codearea.at(14));
  std::string screenwhy;  // which resource stopped the write
  writeresources(lst.moduleslot, &screenwhy);

  int32_t stopped = lst.stop;
  std::vector<tScreenItem> items;
  if (!stopped && !screenitems(lst.moduleslot, items)) stopped = lst.stop;
  size_t written = 0;
  const int32_t limit = workstate().dictionary.words;
  int32_t steps = 0;
  for (int32_t e = workstate().codearea.at(14); !stopped && e > 0 && workstate().dictionary.holds(e, 9) && steps++ < limit;) {
    writedefine(decls, e);
    // The screens and pull-downs it names come first, with those defined
    // before them.
    size_t upto = written;
    const std::vector<uint32_t> named = namedby(e);
    for (size_t k = written; k < items.size(); ++k)
      if (std::find(named.begin(), named.end(), items[k].handle) != named.end()) upto = k + 1;
    while (!stopped && written < upto)
      if (!writescreenitem(items[written++], &screenwhy)) stopped = lst.stop;
    if (!stopped && !writeprocedure(e, &screenwhy)) stopped = lst.stop;
    const int32_t next = dw(e);
    e = next > e ? next : 0;
  }
  if (!stopped) writedefine(decls, 0);
  while (!stopped && written < items.size())
    if (!writescreenitem(items[written++], &screenwhy)) stopped = lst.stop;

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
  const int32_t missingop = lst.missingop, missingmember = lst.missingmember;
  lst.out = nullptr;
  lstreset();
  if (!file.commit(writefailed)) return fail(kWriteFileFailed, std::string(target) + ": the file cannot be written");
  if (stopped && !screenwhy.empty()) return fail(stopped, std::string(target) + ": written up to " + screenwhy);
  if (stopped) return fail(stopped, std::string(target) + ": written up to where " + describe(stopped, missingop, missingmember));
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
