// Statements on menus other than MENU: WRITE MENU, which fills a menu's
// fields with values and writes it as a page of the output line, and
// SUBSYSTEM, which changes one item of a menu while the program runs.
#include <algorithm>
#include <string>
#include <vector>

#include "interp/areawords.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/arena.h"
#include "runtime/outline.h"
#include "textui/menus.h"

namespace vendrika {

namespace {

constexpr int32_t kMsgBadRecord = 551;
constexpr int32_t kItemEmpty = -2, kItemPage = -3, kItemSkip = -6;
constexpr int32_t kRightJustified = 2;
constexpr int32_t kTextMax = 120;  // a SUBSYSTEM text

// Menu m of the menu entry (1 the main menu; a submenu through its window
// link), or false.
bool entrymenu(int32_t entry, int32_t m, tMenuData& d, uint8_t** link) {
  const tArea& dict = workstate().dictionary;
  if (!dict.holds(entry, 5)) return false;
  int32_t l = dict.at(entry + 2), at = dict.at(entry + 4);
  if (!dict.holds(at) || (l && !dict.holds(l, 5))) return false;
  uint8_t* base = reinterpret_cast<uint8_t*>(dict.word(0));
  *link = l ? base + 4 * size_t(l) : nullptr;
  return menudata(base + 4 * size_t(at), base + 4 * size_t(std::max(dict.fill, 0)), *link, m, d);
}

// The page of WRITE MENU: the menu's lines drawn into rows of the page
// width, then the fields filled one by one.
struct tPage {
  const tMenuData& d;
  int32_t width, length, rows = 0;
  std::vector<std::string> text;
  tPage(const tMenuData& menu, int32_t w, int32_t l) : d(menu), width(w), length(l) {}

  bool draw() {
    const uint8_t* p = d.text;
    int32_t count = packedcount(p, d.textend);
    if (count < 0) return false;
    // The rows written are those the lines and fields cover, within the
    // page length: a page of blank rows below a small form says nothing.
    rows = count;
    for (int32_t f = 1; f <= d.n; ++f) rows = std::max(rows, d.table[1 + 4 * (f - 1) + 1] + 1);
    rows = std::min(rows, length);
    text.assign(size_t(rows), std::string(size_t(width), ' '));
    uint8_t buf[kUnpackedMax + 1];
    for (int32_t i = 0; i < count; ++i) {
      p = unpackline(p, d.textend, buf);
      if (!p) return false;
      if (i < rows) text[size_t(i)].replace(0, std::min<size_t>(buf[0], size_t(width)), reinterpret_cast<char*>(buf + 1), std::min<size_t>(buf[0], size_t(width)));
    }
    return true;
  }

  void put(int32_t f, const std::string& value) {
    const uint8_t* r = d.table + 1 + 4 * (f - 1);
    int32_t col = r[0], row = r[1], w = r[2];
    if (row >= rows || col >= width) return;
    std::string v = value.substr(0, size_t(w));
    text[size_t(row)].replace(size_t(col), std::min(v.size(), size_t(width - col)), v, 0, size_t(width - col));
  }

  void write() const {
    for (const std::string& row : text) {
      size_t n = row.find_last_not_of(' ');
      if (n != std::string::npos) addtext(row.data(), int32_t(n + 1), 0);
      wrtline();
    }
  }
};

}  // namespace

void writemenustmt() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  tMenuData d;
  uint8_t* link = nullptr;
  if (!codearea().holds(at + 2) || !entrymenu(codearea().at(at + 1), 1, d, &link)) {
    setmsg(kMsgBadRecord);
    return;
  }
  tOutState& o = sessionstate().out;
  tPage page(d, std::clamp(o.pagewidth, 1, kUnpackedMax), std::max(o.pagelength, 1));
  if (!page.draw()) {
    setmsg(kMsgBadRecord);
    return;
  }
  int32_t field = 0;
  for (int32_t p = at + 2, guard = 0; guard < codearea().words; ++guard) {
    if (!codearea().holds(p)) break;
    int32_t item = codearea().at(p);
    if (item == 0) {
      page.write();
      w.pc = p;
      return;
    }
    if (item == kItemPage) {
      page.draw();
      field = 0;
      ++p;
      continue;
    }
    if (item == kItemSkip) {
      ++p;
      continue;
    }
    // The values go on over a fresh page when the fields run out; a menu
    // without fields would never take one.
    if (d.n == 0) break;
    if (field >= d.n) {
      page.write();
      page.draw();
      field = 0;
    }
    ++field;
    if (item == kItemEmpty) {
      ++p;
      continue;
    }
    int32_t q = p;
    tOperandValue v;
    if (!getoperand(&q, 1, v) || !codearea().holds(q)) break;
    const uint8_t* r = d.table + 1 + 4 * (field - 1);
    std::string value = fieldvalue(p, codearea().at(q), r[2], r[3] != kRightJustified);
    if (msg()) return;
    page.put(field, value);
    p = q + 1;
  }
  if (!msg()) setmsg(kMsgBadRecord);
}

void setmenuitem() {
  tWorkState& w = workstate();
  int32_t at = w.pc;
  int32_t item = 0;
  bool text = false;
  std::string value;
  int32_t p = at + 2;
  for (int32_t guard = 0;; ++guard) {
    if (!codearea().holds(p) || guard > 16) {
      setmsg(kMsgBadRecord);
      return;
    }
    int32_t option = codearea().at(p);
    if (option == 0) break;
    int32_t desc = ++p;
    tOperandValue v;
    if (!getoperand(&p, 2, v)) {
      // Messages of no consequence (below 5) leave the option out.
      if (msg() >= 5) return;
      setmsg(0);
      continue;
    }
    if (option == 2) {
      item = v.kind > 0 ? 0 : int32_t(v.real);
    } else if (option == 4) {
      text = true;
      value = v.kind > 0 ? v.text : fieldvalue(desc, 0, kTextMax, true);
      value.resize(std::min(value.size(), size_t(kTextMax)));
    }
  }
  w.pc = p;
  // The menu its window link records as current, else the main menu.
  uint8_t* link = nullptr;
  tMenuData d;
  if (!entrymenu(codearea().at(at + 1), 1, d, &link) ||
      (link && geti32(link + 8) > 1 && !entrymenu(codearea().at(at + 1), geti32(link + 8), d, &link)) || item < 1 ||
      item > d.n) {
    setmsg(kMsgBadRecord);
    return;
  }
  bool enable = text && !value.empty() && value[0] != 0;
  uint8_t* r = d.table + 1 + 4 * (item - 1);
  r[3] = enable ? 1 : 2;
  // The line of the item's row: its body from the item's column, cut at the
  // record's length (a menu compiled with the variable option keeps its
  // lines as typed, so columns are body positions).
  const uint8_t* line = d.text;
  int32_t count = packedcount(line, d.textend);
  if (r[1] >= count) {
    setmsg(kMsgBadRecord);
    return;
  }
  for (int32_t k = 0; k < r[1] && line; ++k) line = skipline(line, d.textend);
  if (!line || !skipline(line, d.textend)) {
    setmsg(kMsgBadRecord);
    return;
  }
  uint8_t* rec = const_cast<uint8_t*>(line);
  int32_t n = rec[0], col = r[0] - rec[1], width = r[2];
  for (int32_t k = 0; k < width && col + k < n; ++k) {
    if (col + k < 0) continue;
    uint8_t ch = enable && size_t(k) < value.size() ? uint8_t(value[size_t(k)]) : uint8_t(' ');
    // A TAB would read as a run; a 0 would end the text early.
    rec[2 + col + k] = ch == 9 || ch == 0 ? uint8_t(' ') : ch;
  }
}

}  // namespace vendrika
