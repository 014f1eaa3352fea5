#include "devtools/scrwriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/define.h"
#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "devtools/cgen.h"
#include "devtools/datasetrec.h"
#include "devtools/declwriter.h"
#include "devtools/dsetwriter.h"
#include "devtools/listing.h"
#include "devtools/progwriter.h"
#include "interp/workarea.h"

namespace vendrika {

namespace {

constexpr int32_t kOverrideSize = 6;

// A control type: the dataset a record was built from, the property
// definitions of the one member of its chain that gives bytes, and their
// default bytes.
struct tControlType {
  std::string name;
  std::vector<tProp> props;
  std::vector<uint8_t> defaults;
};

bool chainof(uint32_t handle, tDataset& giver, bool* rooted, uint32_t root) {
  *rooted = false;
  bool found = false;
  for (int32_t guard = 0; handle && guard < 16; ++guard) {
    if (handle == root) *rooted = true;
    tDataset d;
    if (readdataset(handle, d, nullptr)) return false;
    if (d.hasprops && d.proplength > 0 && !found) {
      giver = d;
      found = true;
    }
    handle = d.base;
  }
  return found;
}

uint32_t findtype(const char* name) {
  for (int32_t l = kModuleLevels - 1; curmodules && l >= 0; --l) {
    const tModuleLevel& m = ms().level[l];
    if (!m.loaded()) continue;
    if (const int32_t off = tablefind(namelist(m, kHeadDatasets), name)) return uint32_t(l) << 14 | uint32_t(off);
  }
  return 0;
}

// The type's definitions and default bytes; false when it gives none or
// they lie outside its block.
bool readtype(uint32_t handle, uint32_t root, tControlType& t) {
  tDataset giver;
  bool rooted = false;
  if (!chainof(handle, giver, &rooted, root) || !rooted) return false;
  const int32_t defaults = geti16(giver.block + 4);
  if (defaults <= 0 || defaults + giver.proplength > giver.blockroom) return false;
  tDataset own;
  if (readdataset(handle, own, nullptr)) return false;
  t.name = own.name;
  t.props = giver.props;
  t.defaults.assign(giver.block + defaults, giver.block + defaults + giver.proplength);
  return true;
}

// Every control type of the loaded levels (datasets whose chain reaches
// "control"), the kind byte of their defaults being the record's kind.
std::vector<tControlType> controltypes(uint32_t root) {
  std::vector<tControlType> out;
  for (int32_t l = 0; curmodules && l < kModuleLevels; ++l) {
    const tModuleLevel& m = ms().level[l];
    if (!m.loaded()) continue;
    eachname(m, kHeadDatasets, [&](const tNameRecord& r) {
      tControlType t;
      const uint32_t h = uint32_t(l) << 14 | uint32_t(r.value);
      if (h != root && readtype(h, root, t) && t.name != "dialog") out.push_back(std::move(t));
      return true;
    });
  }
  return out;
}

const char* const kEvents[] = {nullptr, "Clicked ", "RightClicked ", "LeftClicked ", "DoubleClicked ", "help "};

// One action of a WHEN clause at p (n bytes left); the bytes it took, or 0
// when it cannot be read.
int32_t writeaction(const uint8_t* p, int32_t n) {
  switch (p[0]) {
    case 0:
      if (n < 3) return 0;
      lstputs("DO ");
      lstputsym(getu16(p + 1), kHeadScreens);
      return 3;
    case 1: lstputs("OPEN COMMANDWINDOW"); return 1;
    case 2: lstputs("STOP"); return 1;
    case 3:
      if (n < 5) return 0;
      lstputs("DO ");
      lstputname(geti32(p + 1));
      return 5;
    case 4:
    case 7: {
      if (n < 3 || p[1] + 3 > n) return 0;
      lstputs(p[0] == 4 ? "DO EXTERNAL " : "DO COMMAND ");
      lstputquoted(reinterpret_cast<const char*>(p + 2), p[1]);
      return p[1] + 3;
    }
    case 5: lstputs("CLOSE SCREEN"); return 1;
    case 6: lstputs("CANCEL SCREEN"); return 1;
    case 8: lstputs("DO DATAVIEWER"); return 1;
    case 9: lstputs("DO DESIGNER"); return 1;
    case 10:
      if (n < 3) return 0;
      lstputs("DO ACTION ");
      lstputnum(getu16(p + 1));
      return 3;
    default: return 0;
  }
}

}  // namespace

int32_t writewhen(int32_t modlevel, int32_t list, int32_t level) {
  if (!curmodules || modlevel < 0 || modlevel >= kModuleLevels) return kGenBadRecord;
  const tModuleLevel& m = ms().level[modlevel];
  const uint8_t* area = rtptr<uint8_t>(m.actions);
  const int32_t fill = m.actionfill;
  if (!m.actions || list <= 0 || list >= fill) return kGenBadRecord;
  for (int32_t at = list; at < fill && area[at] != 0;) {
    const int32_t event = area[at];
    if (event > 5) return kGenBadRecord;
    lstindent(level);
    lstputs("WHEN ");
    lstputs(kEvents[event]);
    const int32_t took = writeaction(area + at + 1, fill - at - 1);
    if (!took) return kGenBadRecord;
    lstflush();
    // A clause added to a list takes the place of the 0 that ended it.
    at += 1 + took;
  }
  return lst.stop;
}

namespace {

// The property lines of a record whose bytes differ from the type's
// defaults, and its overridden values as VALUEOF; a flag property is left
// to the property it shares its bytes with.
int32_t writeprops(const tControlType& t, const uint8_t* overrides, const uint8_t* bytes, int32_t modlevel,
                   int32_t level) {
  const int32_t len = int32_t(t.defaults.size());
  for (const tProp& p : t.props) {
    const int32_t kind = p.type > 0 ? (p.type + 1) / 2 : 0, count = std::max(p.count, 1);
    if (kind == 4) continue;
    const int32_t size = valuesize(kind);
    if (p.offset + size * count > len) return kGenBadRecord;
    bool differs = false, overridden = false;
    for (int32_t i = 0; i < overrides[0]; ++i) {
      const int32_t off = overrides[1 + kOverrideSize * i + 1];
      if (off >= p.offset && off < p.offset + size * count) overridden = true;
    }
    if (std::memcmp(bytes + p.offset, t.defaults.data() + p.offset, size_t(size * count)) != 0) differs = true;
    if (!differs && !overridden) continue;
    if (kind == 6) {
      if (int32_t m = writewhen(modlevel, geti16(bytes + p.offset), level)) return m;
      continue;
    }
    lstindent(level);
    lstputs(p.name.c_str());
    lstputs(count >= 2 ? " [" : " = ");
    for (int32_t i = 0; i < count; ++i) {
      if (i) lstputs(", ");
      const int32_t at = p.offset + size * i;
      const uint8_t* ov = nullptr;
      for (int32_t k = 0; k < overrides[0] && !ov; ++k)
        if (overrides[1 + kOverrideSize * k + 1] == at) ov = overrides + 1 + kOverrideSize * k;
      if (ov) {
        lstputs("VALUEOF(");
        writepropvalue(9, 0, ov + 2, modlevel);
        lstputc(')');
      } else if (kind == 10 || kind == 11) {
        const int32_t h = getu16(bytes + at);
        if (h) lstputsym(uint32_t(h), kind == 10 ? kHeadPulldowns : kHeadScreens);
        else return kGenBadRecord;
      } else {
        writepropvalue(kind, p.extra, bytes + at, modlevel);
      }
    }
    if (count >= 2) lstputc(']');
    lstflush();
  }
  return lst.stop;
}

}  // namespace

int32_t writescreen(uint32_t handle, std::string* why) {
  auto fail = [&](int32_t n, const std::string& text) {
    if (why) *why = text;
    return n;
  };
  const int32_t modlevel = int32_t(handle >> 14);
  int32_t len = 0;
  const uint8_t* body = resourcebody(handle, kHeadScreens, &len);
  if (!body || len < 1) return fail(kGenBadRecord, "a screen without a record");
  const uint32_t root = findtype("control"), dialog = findtype("dialog");
  tControlType window;
  if (!root || !dialog || !readtype(dialog, root, window))
    return fail(kGenBadRecord, "the program defines no control types \"control\" and \"dialog\"");
  int32_t at = 1 + kOverrideSize * body[0];
  const int32_t wlen = int32_t(window.defaults.size());
  if (at + wlen + 1 > len) return fail(kGenBadRecord, "a screen record shorter than its window");
  if (int32_t m = writeprops(window, body, body + at, modlevel, 1)) return fail(m, "its window cannot be written");
  at += wlen;
  const int32_t controls = body[at++];
  const std::vector<tControlType> types = controltypes(root);
  for (int32_t c = 0; c < controls; ++c) {
    if (at + 4 > len) return fail(kGenBadRecord, "control " + std::to_string(c + 1) + " lies past the record");
    const std::string name = nametext(modlevel, getu16(body + at));
    const uint8_t* ov = body + at + 2;
    const int32_t head = 2 + 1 + kOverrideSize * ov[0];
    if (at + head >= len) return fail(kGenBadRecord, name + ": its overrides run past the record");
    const uint8_t* bytes = body + at + head;
    const tControlType* type = nullptr;
    for (const tControlType& t : types)
      if (!t.defaults.empty() && t.defaults[0] == bytes[0] && at + head + int32_t(t.defaults.size()) <= len) {
        type = &t;
        break;
      }
    if (!type)
      return fail(kWriteResources, name + ": a control of kind " + std::to_string(bytes[0]) +
                                       " that the screen writer cannot write yet");
    lstindent(1);
    lstputs(("DEFINE " + type->name + " " + name).c_str());
    lstflush();
    if (int32_t m = writeprops(*type, ov, bytes, modlevel, 2)) return fail(m, name + ": it cannot be written");
    lstindent(1);
    lstputs(("END " + name).c_str());
    lstflush();
    at += head + int32_t(type->defaults.size());
  }
  return 0;
}

}  // namespace vendrika
