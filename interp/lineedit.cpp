/*
 * Edits one line of text as a state machine that returns to its caller between keys, and turns
 * short key scripts into key events. lineedit prepares the field and calls lineeditkey, which
 * returns 0 with inputwait 2 while more keys are needed; lineedit is then called again with the
 * next event. The text lies in linebuf from stmtoff on, with lineend as its length and scanpos as
 * the cursor, both counted from stmtoff. When inputmode is not 0, lines and keys come from the
 * statement file instead.
 */
#include "interp/lineedit.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "compiler/langdesc.h"
#include "gui/canvas.h"
#include "interp/session.h"
#include "interp/stmtinput.h"
#include "interp/workarea.h"
#include "runtime/outline.h"
#include "textui/textwin.h"
#include "textui/winentry.h"

namespace vendrika {

namespace {

// Indexed by letter, 'a' being 0: the key class a script letter stands for. A 0 means the letter
// gives no key, and keyscript then returns 0.
constexpr uint8_t kCtlLetters[26] = {5, 4, 0, 21, 17, 22, 0, 19, 8, 10, 0, 3, 18,
                                     24, 0, 23, 0, 2, 0, 9, 20, 0, 0, 7, 0, 6};
constexpr uint8_t kAltLetters[26] = {12, 56, 13, 28, 29, 30, 53, 19, 25, 0, 11, 59, 14,
                                     0, 41, 0, 0, 54, 40, 55, 57, 0, 51, 58, 5, 6};

char* line() { return sessionstate().linebuf + inputstate().stmtoff; }

void beep() {
  if (curconsole) GUIbeep();
}

void striplf(char* text) {
  size_t n = std::strlen(text);
  if (n && text[n - 1] == '\n') text[--n] = 0;
  if (n && text[n - 1] == '\r') text[--n] = 0;
}

// Draws the visible part of the line, blanks behind it, and the caret.
void drawfield() {
  // scroll is the index of the first character shown. With 12 characters, scroll 5 and a field of
  // 10 columns, 7 characters are drawn and 3 blanks wipe what stood behind them.
  tInputState& in = inputstate();
  if (!curconsole) return;
  tSessionState& s = sessionstate();
  int32_t len = std::max(0, s.lineend);
  int32_t shown = std::clamp(len - in.scroll, 0, in.fieldwidth);
  if (shown > 0) winputs(line() + in.scroll, shown, in.editwin.attr, in.startcol, in.editrow);
  if (shown < in.fieldwidth) winputchn(' ', in.fieldwidth - shown, in.editwin.attr, in.startcol + shown, in.editrow);
  ttygoto(in.startcol + s.scanpos - in.scroll, in.editrow);
}

// Keeps the cursor inside the field by scrolling the line under it.
void follow() {
  tInputState& in = inputstate();
  int32_t scan = sessionstate().scanpos;
  // In a field of 10 columns a cursor at 12 gives scroll 3, which puts it in the last column (12 -
  // 3 = 9). Nothing is drawn here, so the caller redraws afterwards.
  if (scan - in.scroll > in.fieldwidth - 1) in.scroll = scan - in.fieldwidth + 1;
  if (scan < in.scroll) in.scroll = scan;
  if (in.scroll < 0) in.scroll = 0;
}

// An entry is a length byte, the text and the length again, so the list can be walked in both
// directions. Empty lines and lines beyond 255 characters are not kept.
void storehistory() {
  tInputState& in = inputstate();
  int32_t len = sessionstate().lineend;
  if (len < 1 || len > kHistoryLineMax) return;
  // Whole entries leave from the oldest end until the new one fits, which keeps offset 0 at the
  // start of an entry.
  while (in.histfill + len + 2 > kHistorySize && in.histfill > 0) {
    int32_t first = in.history[0] + 2;
    std::memmove(in.history, in.history + first, size_t(in.histfill - first));
    in.histfill -= first;
  }
  in.history[in.histfill] = uint8_t(len);
  std::memcpy(in.history + in.histfill + 1, line(), size_t(len));
  in.history[in.histfill + len + 1] = uint8_t(len);
  in.histfill += len + 2;
  in.histpos = in.histfill;
}

void finishline(int32_t k) {
  tInputState& in = inputstate();
  in.editing = 0;
  if (!curconsole) return;
  if (in.editwindow) windowrestore(in.editwindow);
  if (in.usecurtext) {
    tTextWin& w = activeconsole().curtextwin;
    if (k == KC_ENTER) {
      w.curcol = uint8_t(in.promptcol);
      w.currow = uint8_t(in.editrow);
      winnewline(w);
    } else {
      w.curcol = uint8_t(std::min(255, in.startcol + sessionstate().scanpos - in.scroll));
      w.currow = uint8_t(in.editrow);
    }
  }
}

}  // namespace

int32_t lineeditmax() {
  // Room for the NUL and the blank the splitter may append.
  return std::max(0, kLineBufSize - 2 - inputstate().stmtoff);
}

// Gives the key event for a script of up to two characters, or 0 when it makes none. A pending
// repeat is served first, without looking at the characters.
int32_t keyscript(char c1, char c2) {
  tInputState& in = inputstate();
  if (in.repeat > 0) {
    --in.repeat;
    return in.lastkey;
  }
  unsigned char a = static_cast<unsigned char>(c1), b = static_cast<unsigned char>(c2);
  int32_t r = 0;
  if (std::isdigit(a)) {
    // Numbers 1 to 20 become classes 31 to 50, so 5 gives 35 * 256 = 8960; other numbers come back
    // as they are.
    int32_t n = a - '0';
    if (std::isdigit(b)) n = 10 * n + (b - '0');
    r = n >= 1 && n <= 20 ? (n + 30) * 256 : n;
  } else if (std::isalpha(a)) {
    int32_t l = std::tolower(a) - 'a';
    if (l == 's' - 'a') {
      if (curconsole) scrrepaint();
    } else {
      r = kCtlLetters[l] * 256;
      // A digit behind the letter is the total count: with 3, repeat is set to 3 here and lowered
      // to 2 below, so two later calls return the same key.
      if (r && std::isdigit(b)) in.repeat = b - '0';
    }
  } else if (a == '!') {
    r = kKeyEnter;
  } else if (a == '#' && b) {
    r = b + 256;
  } else if (a == '@') {
    r = std::isalpha(b) ? kAltLetters[std::tolower(b) - 'a'] * 256 : 0;
  } else if (a == '?') {
    for (int32_t t = 66; t <= 88; ++t) {
      const uint8_t* name = langtext(t);
      outtext(2, reinterpret_cast<const char*>(name + 1), name[0]);
      outnewline(2);
    }
  }
  in.lastkey = r;
  if (in.repeat > 0) --in.repeat;
  return r;
}

void lineeditshow(int32_t position) {
  tInputState& in = inputstate();
  tSessionState& s = sessionstate();
  int32_t len = 0;
  if (position >= 0 && position < in.histfill) {
    // The room is held to 255 before the cast, since a larger number would wrap in one byte and
    // cut the entry too short.
    len = std::min(in.history[position], uint8_t(std::min(255, lineeditmax())));
    std::memcpy(line(), in.history + position + 1, size_t(len));
  }
  in.histpos = position;
  s.lineend = len;
  s.scanpos = 0;
  in.scroll = 0;
  drawfield();
}

int32_t lineeditkey() {
  tInputState& in = inputstate();
  tSessionState& s = sessionstate();
  if (!in.inputwait) {
    s.scanpos = 0;
    if (workstate().inputmode != 0) {
      char* l = line();
      for (;;) {
        if (!srcreadline(l, lineeditmax() + 1)) {
          l[0] = 0;
          s.lineend = 0;
          return KC_ESC * 256;
        }
        striplf(l);
        if (l[0] == '#') {
          int32_t k = keyscript(l[1], l[1] ? l[2] : 0);
          if (k) {
            l[0] = 0;
            s.lineend = 0;
            return (k / 256) * 256;
          }
          // A script that makes no key, such as the repaint, is passed over and the next line is
          // read.
          continue;
        }
        s.lineend = int32_t(std::strlen(l));
        return kKeyEnter;
      }
    }
    in.editmode = 1;
    in.fieldwidth = std::max(1, in.editwin.right - in.startcol + 1);
    if (curconsole) ttycursor(1);
    drawfield();
    in.inputwait = 2;
    return 0;
  }
  // Cleared first: a key that ends the line returns with 0 here, so the next lineedit starts
  // afresh, while the way out at the bottom sets 2 again.
  in.inputwait = 0;
  int32_t ev = in.event;
  int32_t cls = ev / 256;
  int32_t& scan = s.scanpos;
  int32_t& len = s.lineend;
  if (len < 0) len = 0;
  char* l = line();
  switch (cls) {
    case KC_CHAR: {
      // Only inserting or appending makes the line longer, so overtyping still works on a full
      // one.
      bool insert = in.editmode == 1 && scan < len;
      if ((insert || scan >= len) && len >= lineeditmax()) {
        beep();  // the line is full
        in.typedoverflow = 1;
        break;
      }
      if (insert) {
        std::memmove(l + scan + 1, l + scan, size_t(len - scan));
        ++len;
      }
      l[scan++] = char(ev & 255);
      len = std::max(len, scan);
      break;
    }
    case KC_RIGHT: case KC_END: case KC_TAB:
      if (scan < len) scan = cls == KC_RIGHT ? scan + 1 : cls == KC_END ? len : std::min(len, (scan / 8 + 1) * 8);
      break;
    case KC_LEFT: case KC_BACKSPACE: case KC_HOME: case KC_BACKTAB:
      // Backtab stops at multiples of 8: from 9 to 8, from 8 to 0. Backspace only moves the
      // cursor; the removal is a Delete event left in followup.
      if (scan > 0) scan = cls == KC_LEFT || cls == KC_BACKSPACE ? scan - 1 : cls == KC_HOME ? 0 : ((scan - 1) / 8) * 8;
      if (cls == KC_BACKSPACE) in.followup = KC_DELETE * 256;
      break;
    case KC_DELETE:
      if (scan < len) {
        std::memmove(l + scan, l + scan + 1, size_t(len - scan - 1));
        --len;
      }
      break;
    case KC_INSERT:
      in.editmode = in.editmode == 1 ? 2 : 1;
      break;
    default:
      if (cls >= 11 && cls <= 24) {
        // Editing ends: the line's start is shown again.
        in.scroll = 0;
        if (curconsole) {
          drawfield();
          ttycursor(0);
        }
        l[len] = 0;
        return cls * 256;
      }
      if (cls >= 25 && cls <= 60) beep();
      break;
  }
  follow();
  drawfield();
  in.inputwait = 2;
  return 0;
}

int32_t lineedit(const char* prompt, int32_t length, int32_t window) {
  tInputState& in = inputstate();
  tSessionState& s = sessionstate();
  if (!in.inputwait) {
    // Only a new line chooses its window and prompt; a call with inputwait set goes on with what
    // the input state holds. editwindow is noted only for a current window opened here, and
    // finishline restores it.
    in.editwindow = 0;
    tTextWin* w = nullptr;
    if (curconsole && in.promptopen) {
      w = &in.promptwin;  // the command loop's framed prompt window
    } else if (curconsole) {
      if (window) w = windowrecord(window);
      else if (workstate().curwindow) w = windowopen(workstate().curwindow);
      if (w && !window) in.editwindow = workstate().curwindow;
    }
    in.usecurtext = !w;
    in.editwin = w ? *w : curconsole ? activeconsole().curtextwin : tTextWin{};
    in.promptcol = in.editwin.curcol;
    in.editrow = in.editwin.currow;
    in.startcol = in.promptcol;
    if (workstate().inputmode == 0 && prompt && length > 0) {
      int32_t col = in.promptcol;
      if (curconsole) col = drawtitlerun(prompt, length, in.editwin.attr, in.editwin.hiattr, in.promptcol, in.editrow);
      else for (int32_t i = 0; i < length; ++i) col += prompt[i] != 0;
      // A prompt without a closing blank gets one free column: a prompt filling columns 0 to 5
      // puts the text at column 7.
      in.startcol = col + (prompt[length - 1] != ' ' ? 1 : 0);
      if (in.printmode < 0) outtext(1, prompt, length);
    }
    s.lineend = 0;
    s.scanpos = 0;
    in.scroll = 0;
    in.histpos = in.histfill;
    in.editing = 1;
    in.typedoverflow = 0;
  }
  for (;;) {
    int32_t ev = lineeditkey();
    if (!ev) return 0;
    int32_t k = ev / 256;
    if (k == KC_ENTER) {
      if (s.lineend >= 1) storehistory();
    } else if (k == KC_ENDKEY) {
      std::memcpy(line(), "End", 4);
      s.lineend = 3;
      s.scanpos = 3;
      if (curconsole && in.usecurtext) winputs("End", 3, in.editwin.attr, in.startcol, in.editrow);
    } else if (k >= KC_UP && k <= KC_PAGEDOWN && workstate().inputmode == 0) {
      int32_t pos = in.histpos;
      bool moved = true;
      if (k == KC_UP) {
        // The byte before pos is the previous entry's closing length. With entries of 4 and 3
        // characters histfill is 11; Up reads 3 there and goes to 11 - 3 - 2 = 6.
        if (pos > 0) lineeditshow(pos - in.history[pos - 1] - 2);
        else moved = false;
      } else if (k == KC_DOWN) {
        if (pos < in.histfill && pos + in.history[pos] + 2 < in.histfill) lineeditshow(pos + in.history[pos] + 2);
        else moved = false;
      } else if (k == KC_PAGEUP) {
        if (in.histfill > 0) lineeditshow(0);
        else moved = false;
      } else if (k == KC_PAGEDOWN) {
        if (in.histfill > 0) lineeditshow(in.histfill - in.history[in.histfill - 1] - 2);
        else moved = false;
      } else {
        s.lineend = 0;
        s.scanpos = 0;
        in.scroll = 0;
        in.histpos = in.histfill;
        drawfield();
      }
      if (!moved) beep();
      // inputwait is 0 here, so lineeditkey takes this as a new wait: it draws the line and
      // returns 0.
      continue;
    }
    finishline(k);
    in.event = k * 256;
    return k;
  }
}

void promptread(const char* prompt, int32_t length) {
  tInputState& in = inputstate();
  if (in.repeat > 0) {
    --in.repeat;
    in.event = in.lastkey;
    return;
  }
  if (keywaithook && workstate().inputmode != 0) keywaithook();
  for (;;) {
    char reply[kLineBufSize];
    if (workstate().inputmode != 0) {
      if (!srcreadline(reply, sizeof reply)) {
        workstate().inputmode = 0;
        closeinput();
        in.event = KC_ESC * 256;
        return;
      }
      striplf(reply);
      // In a statement file only a '#' line is a key script: any other line
      // is the program's next line, given back to be read as one.
      if (reply[0] && reply[0] != '#' && !in.overlong) {
        givebackline(reply);
        in.event = kKeyEnter;
        return;
      }
      if (in.listmode && workstate().outstream != kOutNone) {
        outtext(1, reply, int32_t(std::strlen(reply)));
        outnewline(1);
      }
    } else {
      if (prompt && length > 0) outtext(2, prompt, length);
      std::fflush(stdout);
      if (!std::fgets(reply, 118, stdin)) {
        in.event = KC_ESC * 256;
        return;
      }
      striplf(reply);
    }
    if (!reply[0]) {
      in.event = kKeyEnter;
      return;
    }
    // A reply may carry the '#' of a statement file's key script.
    const char* p = reply[0] == '#' && reply[1] ? reply + 1 : reply;
    // No key means another round: after '?' has written its texts, the next reply is read.
    int32_t k = keyscript(p[0], p[0] ? p[1] : 0);
    if (k) {
      in.event = k;
      return;
    }
  }
}

}  // namespace vendrika
