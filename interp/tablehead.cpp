/*
 * Builds the text around a table block in the session's output line: page head, title, time range
 * and element labels. pagebreak decides whether a heading is due, then runs pagehead and titleline
 * and adds the labels of the middle dimensions through wrtelem. The option slots must be filled
 * before that, since titleline takes its text from them. headend and headsize carry the measured
 * block height from one pagebreak call to the next, and justify has to be set before the wrtline
 * it is meant for.
 */
#include "interp/tablehead.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "compiler/langdesc.h"
#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/selectopt.h"
#include "interp/session.h"
#include "interp/writetext.h"
#include "textui/textwin.h"
#include "interp/workarea.h"
#include "runtime/format.h"
#include "platform/clock.h"
#include "runtime/outline.h"

namespace vendrika {

namespace {

// Element index - 1 of label variable v as text, false when it has no
// values in the data area for it.
bool labeltext(int32_t v, int32_t index, std::string* out) {
  // Word 3 of the entry is where its values start, word 1 how many words they take. With 2 words a
  // value, index 3 needs a count of at least 6 and starts at base + 4.
  tWorkState& s = workstate();
  int32_t base = dictword(v + 3), count = dictword(v + 1);
  int32_t kind = varkind(v), words = varwidth(v);
  if (base <= 0 || index < 1 || (index - 1) * words + words > count) return false;
  int32_t at = base + (index - 1) * words;
  if (!s.dataarea.holds(at, words) || at + words - 1 > s.datalimit) return false;
  if (kind > 0) {
    // The characters are stored at fixed width, so the padding goes. A label of blanks alone ends
    // up empty but still counts as found.
    out->assign(reinterpret_cast<const char*>(s.dataarea.word(at)), size_t(kind));
    while (!out->empty() && (out->back() == ' ' || out->back() == '\0')) out->pop_back();
    return true;
  }
  char buf[FMTNUMMAX];
  double x = kind == 0 ? double(std::bit_cast<float>(s.dataarea.at(at))) : double(s.dataarea.at(at));
  tNumFormat* f = fmtcurrent();
  // fmtnumber takes its layout from the shared format, so all of it is saved and put back;
  // otherwise one numeric label would change later output.
  tNumFormat keep = *f;
  f->width = 0;
  f->decimals = 0;
  f->flags &= ~FMT_COMMAS;
  int n = fmtnumber(buf, x, sizeof buf);
  *f = keep;
  out->assign(buf, size_t(n));
  return true;
}

}  // namespace

int32_t currentelement(int32_t set) {
  tWorkState& s = workstate();
  for (int32_t k = 0; k < std::min(s.dimcount, tWorkState::kMaxDims); ++k)
    if (s.dims[k].set == set) return s.dims[k].elem + 1;
  int32_t l = dictword(set + 3);
  return l > 0 && dictword(l) > 0 ? dictword(l + 1) : 0;
}

void wrtelem(int32_t set, int32_t index, int32_t width, int32_t mode) {
  tNumFormat* f = fmtcurrent();
  int32_t keepflags = f->flags;
  f->flags &= ~FMT_COMMAS;
  std::string label;
  bool found = false;
  if (index >= 1 && set > 0) {
    int32_t shortv = dictword(set + 5), longv = dictword(set + 6);
    // The first candidate that yields text wins; an unset one, or one without a value for the
    // index, gives way to the next. In the mode -1 test a numeric short label counts as 8
    // characters, so a field of 6 passes it over.
    int32_t candidates[] = {mode == 1 ? longv : 0, shortv, dictword(set + 4), dictword(set + 7)};
    for (int32_t v : candidates) {
      if (v <= 0) continue;
      // Mode -1 refuses short labels wider than the field.
      if (mode == -1 && v == shortv && width != 0 && (varkind(v) > 0 ? varkind(v) : 8) > std::abs(width)) continue;
      if ((found = labeltext(v, index, &label))) break;
    }
  }
  if (!found) {
    if (index >= 1) {
      label = mode >= 0 && set > 0 ? decodename(uint32_t(dictword(set - 1))) + "(" + std::to_string(index) + ")"
                                   : std::to_string(index);
    } else if (mode >= 0) {
      const uint8_t* t = langtext(97);
      label = t ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : std::string();
    } else {
      label = std::to_string(index);
    }
  }
  // The negative width is what left-justifies the label; the other modes keep the sign the caller
  // gave.
  int32_t w = width == 0 ? 0 : (mode == 0 || mode == -2) ? -std::abs(width) : width;
  addtext(label.data(), int32_t(label.size()), w);
  f->flags = keepflags;
}

void pagehead() {
  tArea& c = workstate().codearea;
  tOutState& o = sessionstate().out;
  int32_t page = 1;
  // Word 9 holds the last number used and is raised before printing, so 0 there gives page 1.
  if (c.holds(9)) page = ++c.at(9);
  int32_t keep = o.justify;
  o.justify = 1;
  o.pagebreak = 1;
  int32_t title = c.holds(6) ? c.at(6) : 0;
  if (title > 0 && c.holds(title)) {
    int32_t n = c.at(title);
    if (n > 0 && n <= kLineMax && c.holds(title + 1, (n + 3) / 4))
      addtext(reinterpret_cast<const char*>(c.word(title + 1)), n, 0);
  }
  std::tm t = clocklocal();
  int32_t year = t.tm_year + 1900;
  // Packs the date into digits: 7 March 2024 gives 20000000 + 240000 + 300 + 7 = 20240307.
  int32_t date = (year / 100) * 1000000 + (year % 100) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
  char buf[16] = {' '};
  int n = fmtdate(date, buf + 1, fmtcurrent()->datelayout);
  addtext(buf, n + 1, 0);
  addtext(" ", 1, 0);
  addmsg(98, 0);
  std::string number = std::to_string(page);
  addtext(number.data(), int32_t(number.size()), 0);
  wrtline();
  o.justify = keep;
  wrtline();
}

void newpage() {
  tOutState& o = sessionstate().out;
  // A line assembled so far belongs to the page before.
  if (o.linelen > 0) wrtline();
  int32_t heading = sessionstate().fmt.settings[kOptHeading];
  if (heading == 0) {
    pagehead();
  } else if (heading < 0) {
    o.pagebreak = 1;
    wrtline();
  }
  o.linecount = 0;
}

namespace {

// The time range of the category dimension (the last active one) when its
// set has a value variable: ", first" or ", first to last".
void timerange() {
  tWorkState& w = workstate();
  if (w.dimcount < 1) return;
  int32_t set = w.dims[w.dimcount - 1].set;
  int32_t v = set > 0 ? dictword(set + 4) : 0;
  int32_t l = set > 0 ? dictword(set + 3) : 0;
  if (v <= 0 || l <= 0 || dictword(l) < 1) return;
  std::string first, last;
  // Both ends are fetched before any text is added, so a missing label leaves the title line as it
  // was.
  if (!labeltext(v, dictword(l + 1), &first) || !labeltext(v, dictword(l + dictword(l)), &last)) return;
  tOutState& o = sessionstate().out;
  // With 60 characters in the line and two labels of 4 the sum is 73, so at a page width of 72 the
  // range moves to the next line.
  if (o.linelen + 2 + int32_t(first.size() + last.size()) + 3 > o.pagewidth) wrtline();
  addtext(", ", 2, 0);
  addtext(first.data(), int32_t(first.size()), 0);
  if (dictword(l + 1) != dictword(l + dictword(l))) {
    addmsg(106, 0);
    addtext(last.data(), int32_t(last.size()), 0);
  }
}

void titleline() {
  tWorkState& w = workstate();
  tOutState& o = sessionstate().out;
  const int32_t* slot = sessionstate().fmt.options;
  int32_t code = slot[1], title = slot[11];
  o.justify = 0;
  if (title < 0) {
    // A negative slot is the code position of an item list. tableio runs from pc, so pc is lent to
    // it and then restored.
    int32_t keep = w.pc;
    w.pc = -title;
    tableio(0);
    w.pc = keep;
  } else {
    if (code >= 1 && code <= 4) addmsg(98 + code, 0);
    if (title > 0) {
      tArea& d = w.dictionary;
      int32_t n = d.holds(title) ? d.at(title) : 0;
      if (n > 0 && n <= kLineMax && d.holds(title + 1, (n + 3) / 4)) {
        if (code >= 1 && code <= 4) addtext(" ", 1, 0);
        addtext(reinterpret_cast<const char*>(d.word(title + 1)), n, 0);
      }
    }
  }
  timerange();
  // No title: an empty line, not one of blanks centred.
  if (o.linelen == 0) o.justify = -1;
  wrtline();
  if (slot[17] < 0) {
    int32_t keep = w.pc;
    w.pc = -slot[17];
    tableio(0);
    w.pc = keep;
    wrtline();
  }
  o.justify = -1;
}

}  // namespace

void pagebreak() {
  tWorkState& w = workstate();
  tFmtState& f = sessionstate().fmt;
  tOutState& o = sessionstate().out;
  tNumFormat* fmt = fmtcurrent();
  bool marked = f.tablemode == 0 && f.settings[kOptPageSetting] != 0;
  if (marked) fmt->flags |= 0x4000;
  if (f.newtable) {
    // Makes the fit test below succeed, so a new table gets its heading however much room is left.
    o.linecount = o.pagelength;
    f.headsize = 0;
  } else if (f.headsize == 0) {
    f.headsize = o.linecount - f.headend;
  }
  bool heading = false;
  if (w.inputmode == 0 && f.tablemode != 0) {
    if (curconsole && capturelist == 0) winframe(activeconsole().curtextwin);
    o.linecount = 0;
    heading = true;
  } else {
    f.newtable = 0;
    if (o.linecount + f.headsize >= o.pagelength) {
      o.linecount = 0;
      int32_t setting = f.settings[kOptHeading];
      if (setting == 0) {
        pagehead();
      } else if (setting < 0) {
        o.pagebreak = 1;
        wrtline();
      }
      heading = true;
    }
  }
  if (heading) {
    titleline();
    f.headend = o.linecount;
  }
  wrtline();
  // The current elements of the dimensions between the first and the last.
  if (w.dimcount > 2) {
    for (int32_t k = 1; k < w.dimcount - 1; ++k) {
      if (k > 1) addtext(", ", 2, 0);
      // A position below 1 stands for the total, which wrtelem labels through index 0.
      wrtelem(w.dims[k].set, w.dims[k].pos < 1 ? 0 : w.dims[k].elem + 1, 0, 0);
    }
    wrtline();
    wrtline();
  }
  if (marked) fmt->flags &= ~0x4000;
}

}  // namespace vendrika
