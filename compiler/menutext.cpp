/*
 * Turns typed menu lines into counted byte records and field entries, and reads colours, frames
 * and window geometry from the statement line through the shared token scanner. A menu text line
 * goes through scanfields first, which blanks the markers in the caller's buffer, and then through
 * packtextline, which stores what remains. The window parsers build on each other: parsewindowgeom
 * hands its options to parsecolour and parseborder, and parseborder falls back on parsecolour.
 * Optional parts are found by reading one token ahead and putting scanpos() back when it belongs
 * to someone else.
 */
#include "compiler/menutext.h"

#include <algorithm>
#include <string>

#include "compiler/scanuse.h"

namespace vendrika {

using namespace scan;

namespace {

constexpr uint8_t kTab = 9;

struct tNamed {
  uint32_t code;
  uint8_t value;
};

constexpr tNamed kColours[] = {
    {namecodeconst("black"), 0},  {namecodeconst("navy"), 1},   {namecodeconst("darkblue"), 1},
    {namecodeconst("green"), 2},  {namecodeconst("blue"), 3},   {namecodeconst("cyan"), 3},
    {namecodeconst("red"), 4},    {namecodeconst("purple"), 5}, {namecodeconst("magenta"), 5},
    {namecodeconst("yellow"), 6}, {namecodeconst("white"), 7},
};
// Values step by 3 from "full" on to leave room for a line style of 0 to 2: "top/double" is 4 + 1
// = 5. "none" takes no style, so it needs only one value.
constexpr tNamed kFrames[] = {
    {namecodeconst("none"), 0},    {namecodeconst("full"), 1},   {namecodeconst("top"), 4},
    {namecodeconst("bottom"), 7},  {namecodeconst("banded"), 10}, {namecodeconst("header"), 13},
    {namecodeconst("footer"), 16}, {namecodeconst("pulldown"), 19},
};
constexpr tNamed kLineStyles[] = {
    {namecodeconst("single"), 0}, {namecodeconst("double"), 1}, {namecodeconst("heavy"), 2}};

template <size_t N>
int32_t lookup(const tNamed (&table)[N], uint32_t code) {
  for (const tNamed& t : table)
    if (t.code == code) return t.value;
  // 0 is a valid value ("black", "none", "single"), so callers must test for a negative result.
  return -1;
}

// The next token when it is '/', else the scan is put back.
bool slash() {
  int32_t at = scanpos();
  gettoken();
  if (issym(cSlash)) return true;
  scanpos() = at;
  return false;
}

}  // namespace

bool packtextline(std::vector<uint8_t>& out, const char* typed, int32_t n, bool unpacked) {
  // A TAB typed in the text would read as a run marker: it is a blank.
  std::string line(typed, size_t(std::max(0, n)));
  for (char& c : line)
    if (c == char(kTab)) c = ' ';
  const char* text = line.data();
  if (n > kPackedMax) {
    // Trailing blanks may still bring a packed line inside a record.
    if (unpacked) return false;
    while (n > 0 && text[n - 1] == ' ') --n;
    if (n > kPackedMax) return false;
  }
  std::vector<uint8_t> body;
  int32_t lead = 0;
  if (unpacked) {
    body.assign(text, text + n);
  } else {
    while (lead < n && text[lead] == ' ') ++lead;
    int32_t end = n;
    while (end > lead && text[end - 1] == ' ') --end;
    // A blank line is a lone 0 byte, without lead or closing count. Other records start with a
    // count of at least 1, so the two can't be confused.
    if (end == lead) {
      out.push_back(0);
      return true;
    }
    // With "  aaaab" the lead is 2 and the body TAB, 4, 'a', 'b'. A run count fits its byte
    // because n is at most 255 here.
    for (int32_t i = lead; i < end;) {
      int32_t run = 1;
      while (i + run < end && text[i + run] == text[i]) ++run;
      // A run is packed when it starts three or more characters before the end.
      if (run >= 3 && i < end - 3) {
        body.insert(body.end(), {kTab, uint8_t(run), uint8_t(text[i])});
        i += run;
      } else {
        body.push_back(uint8_t(text[i]));
        ++i;
      }
    }
  }
  if (body.empty()) {
    out.push_back(0);
    return true;
  }
  if (body.size() > size_t(kPackedMax)) return false;
  // Record layout: body size, leading blanks, body, body size again. The example above gives 4, 2,
  // TAB, 4, 'a', 'b', 4.
  out.push_back(uint8_t(body.size()));
  out.push_back(uint8_t(lead));
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(uint8_t(body.size()));
  return true;
}

bool scanfields(char* text, int32_t n, int32_t line, std::vector<tMenuField>& fields) {
  for (int32_t i = 0; i < n;) {
    char c = text[i];
    int32_t kind = c == '\\' ? 0 : c == '@' ? 1 : c == '~' ? 2 : -1;
    if (kind < 0) {
      ++i;
      continue;
    }
    // On this exit, markers already blanked and fields already appended stay so; the caller has to
    // drop the text.
    if (fields.size() >= size_t(kMenuFieldsMax)) return false;
    tMenuField f;
    f.kind = uint8_t(kind);
    f.line = uint8_t(line);
    if (kind == 0) {
      // To the closing backslash, or to the end of the line without one.
      int32_t close = i + 1;
      while (close < n && text[close] != '\\') ++close;
      // The column is 0-based and lies behind the backslash: in "ab\cd\" the field has column 3
      // and width 2. The text between stays, and markers inside it are not scanned.
      f.col = uint8_t(std::min(i + 1, 255));
      f.width = uint8_t(std::min(close - i - 1, 255));
      text[i] = ' ';
      if (close < n) text[close] = ' ';
      i = close + 1;
    } else {
      int32_t end = i;
      while (end < n && text[end] == c) text[end++] = ' ';
      f.col = uint8_t(std::min(i, 255));
      f.width = uint8_t(std::min(end - i, 255));
      i = end;
    }
    fields.push_back(f);
  }
  return true;
}

int32_t parsecolour(uint8_t* attr) {
  gettoken();
  if (toktype() != kName) return kMsgMenuColour;
  int32_t v = lookup(kColours, tokvalue());
  if (v < 0) return kMsgMenuColour;
  if (slash()) {
    gettoken();
    if (toktype() != kName) return 179;
    int32_t b = lookup(kColours, tokvalue());
    if (b < 0) return 180;
    // Foreground in the low bits, background times 16: "yellow/blue/bright" is 6 + 48 + 8 = 62.
    // The extras are accepted only after a background.
    v += 16 * b;
    while (slash()) {
      gettoken();
      if (toktype() != kName) return 181;
      if (tokvalue() == namecodeconst("bright")) v += 8;
      else if (tokvalue() == namecodeconst("blink")) v += 128;
      else return 182;
    }
  }
  *attr = uint8_t(v);
  return 0;
}

int32_t parseborder(uint8_t* style, uint8_t* frameattr) {
  gettoken();
  if (toktype() != kName) return 189;
  int32_t f = lookup(kFrames, tokvalue());
  if (f < 0) return 183;
  if (slash()) {
    // "none" has no line style, so what follows its slash must be a colour.
    bool colour = f == 0;
    if (!colour) {
      int32_t at = scanpos();
      gettoken();
      if (toktype() != kName) return 184;
      int32_t s = lookup(kLineStyles, tokvalue());
      if (s < 0) {
        // Not a line style: the frame's colour may stand here, else it is wrong.
        scanpos() = at;
        // For "full/red" the style stays single and the colour is read from the rewound word. The
        // probe keeps frameattr untouched if that fails.
        uint8_t probe = 0;
        if (parsecolour(&probe) != 0) return 185;
        *frameattr = probe;
      } else {
        f += s;
        colour = slash();
      }
    }
    if (colour) {
      if (int32_t e = parsecolour(frameattr)) return e;
    }
  }
  *style = uint8_t(f);
  return 0;
}

int32_t parsewindowgeom(tTextWin& win) {
  gettoken();
  if (!issym(cLParen)) return 186;
  int32_t v[4];
  for (int32_t& x : v) {
    gettoken();
    if (toktype() != kInteger || int32_t(tokvalue()) < 0 || int32_t(tokvalue()) > 255) return 187;
    x = int32_t(tokvalue());
  }
  if (v[2] < v[0] || v[3] < v[1]) return 187;
  // Work on a copy, so that an error leaves the caller's window unchanged and options not given
  // keep its values.
  tTextWin w = win;
  w.left = uint8_t(v[0]), w.top = uint8_t(v[1]), w.right = uint8_t(v[2]), w.bottom = uint8_t(v[3]);
  w.curcol = w.left, w.currow = w.top;
  uint8_t* later[3] = {&w.hiattr, &w.msgattr, &w.msgattr2};
  for (int32_t step = 0; step < 5; ++step) {
    int32_t at = scanpos();
    gettoken();
    if (issym(cRParen)) {
      win = w;
      return 0;
    }
    if (toktype() != kName) return step == 0 ? 188 : step == 1 ? 189 : 146;
    // Put the token back, since the option parsers read their own first word.
    scanpos() = at;
    int32_t e = step == 0 ? parsecolour(&w.attr) : step == 1 ? parseborder(&w.frame, &w.frameattr) : parsecolour(later[step - 2]);
    if (e) return e;
  }
  gettoken();
  if (!issym(cRParen)) return 146;
  win = w;
  return 0;
}

}  // namespace vendrika
