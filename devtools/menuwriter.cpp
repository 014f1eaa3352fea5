// Text-mode menus and their windows back to the MENU lines that define
// them. The entries keep no submenu names, so submenus are written under
// names made here; the records they compile to are the same.
#include "devtools/menuwriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/lexer.h"
#include "compiler/menutext.h"
#include "devtools/listing.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "textui/menus.h"

namespace vendrika {

namespace {

int32_t dw(int32_t i) { return workstate().dictionary.holds(i) ? workstate().dictionary.at(i) : 0; }

void line(const char* text, int32_t n) {
  lst.length = 0;
  lstputn(text, n);
  lstflush();
}

const char* const kColourNames[] = {"black", "navy", "green", "blue", "red", "purple", "yellow", "white"};

void colour(uint8_t v) {
  lstputs(kColourNames[v & 7]);
  lstputc('/');
  lstputs(kColourNames[(v >> 4) & 7]);
  if (v & 8) lstputs("/bright");
  if (v & 128) lstputs("/blink");
}

// A frame byte is its kind plus a line style (0 to 2); kind 0 has none.
bool frame(uint8_t v, uint8_t attr) {
  static const struct {
    int32_t base;
    const char* name;
  } kinds[] = {{19, "pulldown"}, {16, "footer"}, {13, "header"}, {10, "banded"},
               {7, "bottom"},    {4, "top"},     {1, "full"}};
  static const char* const styles[] = {"single", "double", "heavy"};
  if (v == 0) {
    lstputs("none/");
    colour(attr);
    return true;
  }
  for (const auto& k : kinds)
    if (v >= k.base) {
      if (v - k.base > 2) return false;
      lstputs(k.name);
      lstputc('/');
      lstputs(styles[v - k.base]);
      lstputc('/');
      colour(attr);
      return true;
    }
  return false;
}

// Whether the menu being written keeps its lines as typed (`variable`):
// such lines pack otherwise, every text of the menu alike.
bool astyped = false;

// A text of count lines (packed records) from rec, written back as typed;
// with fields, their markers put back where the compiler blanked them.
// The byte behind the text, or nullptr when it cannot be written.
const uint8_t* text(const uint8_t* rec, const uint8_t* end, int32_t count, const std::vector<tMenuField>* fields) {
  uint8_t out[kUnpackedMax + 1];
  for (int32_t k = 0; k < count; ++k) {
    const uint8_t* next = rec ? unpackline(rec, end, out) : nullptr;
    if (!next) return nullptr;
    std::string l(reinterpret_cast<const char*>(out + 1), out[0]);
    std::vector<tMenuField> own;
    for (const tMenuField& f : fields ? *fields : std::vector<tMenuField>{}) {
      if (f.line == k) own.push_back(f);
      if (f.line != k) continue;
      auto put = [&](size_t at, char c) {
        if (l.size() <= at) l.resize(at + 1, ' ');
        if (l[at] != ' ') return false;
        l[at] = c;
        return true;
      };
      bool ok = true;
      if (f.kind == 0) {
        ok = f.col >= 1 && put(f.col - 1u, '\\') && put(size_t(f.col) + f.width, '\\');
      } else {
        for (int32_t i = 0; ok && i < f.width; ++i) ok = put(size_t(f.col) + size_t(i), f.kind == 1 ? '@' : '~');
        ok = ok && f.width > 0;
      }
      if (!ok) return nullptr;
    }
    // The line as it will be read back, without the trailing blanks the
    // listing drops (a line kept as typed holds them as its own), its
    // markers blanked again: it must pack to the same bytes and give the
    // same fields.
    std::string back = l;
    while (!back.empty() && back.back() == ' ') back.pop_back();
    std::vector<tMenuField> found;
    std::vector<uint8_t> again;
    if (l == "Endtext" || (fields && !scanfields(back.data(), int32_t(back.size()), k, found)) ||
        !packtextline(again, back.data(), int32_t(back.size()), astyped) || again.size() != size_t(next - rec) ||
        memcmp(again.data(), rec, again.size()) != 0 || found.size() != own.size())
      return nullptr;
    for (size_t i = 0; i < own.size(); ++i)
      if (memcmp(&found[i], &own[i], sizeof(tMenuField)) != 0) return nullptr;
    line(l.data(), int32_t(l.size()));
    rec = next;
  }
  line("Endtext", 7);
  return rec;
}

// A text record at word w of the entry: its word count, its lines, its
// field table (a count, 4 bytes each, 3 zero bytes). The word behind it,
// or 0 when it cannot be written.
int32_t textrecord(int32_t w, int32_t endword) {
  const int32_t words = dw(w);
  if (words < 1 || w + 1 + words >= endword) return 0;
  const uint8_t* base = rtptr<uint8_t>(workstate().dictionary.base);
  const uint8_t* rec = base + 4 * (w + 1);
  const uint8_t* end = rec + 4 * words;
  const int32_t nf = end[0];
  const uint8_t* f = end + 1;
  if (f + 4 * nf + 3 > base + 4 * endword) return 0;
  std::vector<tMenuField> fields;
  for (int32_t i = 0; i < nf; ++i) fields.push_back({f[4 * i], f[4 * i + 1], f[4 * i + 2], f[4 * i + 3]});
  if (f[4 * nf] || f[4 * nf + 1] || f[4 * nf + 2]) return 0;
  if (!text(rec + 1, end, rec[0], &fields)) return 0;
  return w + 1 + words + 1 + nf;
}

// The item blocks at word w (a count word, then the blocks, a 0 byte); the
// word behind them, or 0.
int32_t items(int32_t w, int32_t endword, const std::vector<std::string>& names) {
  const int32_t words = dw(w);
  if (words < 1 || w + words > endword) return 0;
  const uint8_t* p = rtptr<uint8_t>(workstate().dictionary.base) + 4 * (w + 1);
  const uint8_t* end = p + 4 * (words - 1);
  while (p < end && *p) {
    if (p + 6 > end) return 0;
    lst.length = 0;
    lstputs("field ");
    lstputnum(p[0]);
    if (p[1]) {
      const char q = p[1] == '"' ? '\'' : '"';
      lstputs(" select = ");
      lstputc(q);
      lstputc(char(p[1]));
      lstputc(q);
    }
    if (p[2]) {
      lstputs(" help = ");
      lstputnum(p[2]);
    }
    if (p[3] == 1) {
      if (p[4] < 2 || size_t(p[4]) > names.size()) return 0;
      lstputs(" action = ");
      lstputs(names[p[4] - 1u].c_str());
    } else if (p[3] == 0 && p[4]) {
      lstputs(" action = ");
      lstputnum(p[4]);
    } else if (p[3] != 0) {
      return 0;
    }
    lstflush();
    p = text(p + 6, end, p[5], nullptr);
    if (!p) return 0;
  }
  return w + words;
}

}  // namespace

bool writemenuwindow(int32_t e) {
  if (!workstate().dictionary.holds(e, 8) || dw(e + 2) != e + 5) return false;
  tTextWin w;
  memcpy(static_cast<void*>(&w), workstate().dictionary.word(e + 5), sizeof w);
  if (w.curcol != w.left || w.currow != w.top || w.right < w.left || w.bottom < w.top) return false;
  lstindent(1);
  lstputname(e);
  lstputs(" (");
  const int32_t corners[] = {w.left, w.top, w.right, w.bottom};
  for (int32_t i = 0; i < 4; ++i) {
    lstputnum(corners[i]);
    lstputs(i == 3 ? " " : ", ");
  }
  colour(w.attr);
  lstputc(' ');
  if (!frame(w.frame, w.frameattr)) return false;
  for (uint8_t v : {w.hiattr, w.msgattr, w.msgattr2}) {
    lstputc(' ');
    colour(v);
  }
  lstputc(')');
  if (dw(e + 1) == 1) lstputs(" popup");
  lstflush();
  return true;
}

namespace {

bool definemenu(int32_t e) {
  tArea& d = workstate().dictionary;
  const int32_t endword = d.fill;
  if (!d.holds(e, 5) || dw(e + 4) != e + 5 || endword <= e + 5) return false;
  const bool linked = dw(e + 1) == 2 && dw(e + 2) > 0;
  lst.length = 0;
  lstputs("MENU DEFINE ");
  lstputname(e);
  if (!linked && dw(e + 1) == 1) lstputs(" prompt = off");
  if (dw(e + 3) == 1) lstputs(" justify = right");
  if (astyped) lstputs(" variable");
  const int32_t link = dw(e + 2);
  std::vector<std::string> names;
  std::vector<int32_t> starts;
  if (linked) {
    if (link + 6 > endword || !d.holds(link, 6)) return false;
    lstputs(" popup ");
    lstputname(dw(link));
    lstputc(' ');
    lstputname(dw(link + 1));
    const int32_t count = dw(link + 4);
    if (count < 1 || count > 255 || link + 5 + count > endword) return false;
    // Submenu names: none is kept, and one must differ from the menu's.
    char own[16] = {};
    codename(own, uint32_t(dw(e - 1)));
    std::string prefix = "sm";
    for (int32_t k = 2; k <= count; ++k)
      if (prefix + std::to_string(k) == own) prefix = "sn";
    names.push_back(own);
    starts.push_back(0);
    for (int32_t k = 2; k <= count; ++k) {
      names.push_back(prefix + std::to_string(k));
      starts.push_back(dw(link + 5 + k - 1));
    }
  }
  lstflush();
  int32_t w = textrecord(e + 5, linked ? link : endword);
  if (!w) return false;
  if (!linked) return w <= endword;
  // Submenus in the order their texts were given.
  std::vector<size_t> order(names.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin() + 1, order.end(), [&](size_t a, size_t b) { return starts[a] < starts[b]; });
  for (size_t k : order) {
    if (k > 0) {
      if (e + 5 + starts[k] != w) return false;
      lst.length = 0;
      lstputs("menu ");
      lstputs(names[k].c_str());
      lstflush();
      w = textrecord(w, link);
      if (!w) return false;
    }
    w = items(w, link, names);
    if (!w) return false;
  }
  if (w != link) return false;
  lst.length = 0;
  lstputs("end");
  lstflush();
  return true;
}

}  // namespace

bool writemenudefine(int32_t e) {
  // Nothing tells how the lines were kept but how they pack: each form is
  // tried on a write that goes nowhere, and the one that packs back the
  // same is written.
  for (const bool typed : {false, true}) {
    astyped = typed;
    FILE* out = lst.out;
    const int32_t stop = lst.stop;
    lst.out = nullptr;
    const bool fits = definemenu(e) && lst.stop <= 0;
    lst.out = out;
    lst.stop = stop;
    lst.length = 0;
    if (fits) {
      const bool written = definemenu(e);
      astyped = false;
      return written;
    }
  }
  astyped = false;
  return false;
}

}  // namespace vendrika
