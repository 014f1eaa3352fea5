// The entry field (widget kinds 1 and 6) and the stepping display field
// (kind 5). The field edits its stream's current line in place through the
// stream's operations, so what a control shows is always that line; leaving
// the field commits it.
//
// The field's text is Windows-1252. Its length never passes the smaller of
// the stream's display width and the longest line a stream holds: a stream
// would cut a longer line silently.
#include <algorithm>
#include <cstring>
#include <string>

#include "gui/canvas.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/wndproc.h"
#include "interp/strm.h"
#include "platform/clipboard.h"
#include "runtime/ossvc.h"
#include "textui/console.h"

namespace vendrika {

namespace {

// Edits one line of a stream in place and draws it with caret, selection and scrolling. The
// numbers below name the routines: GUIentryfieldregister ties them to functions, and the install
// routines store them in a widget's Ops. Each routine works on the current widget through T() and
// on its stream through S(). Edits go through strmedit, then strmmark, and emptying the line or
// leaving the field commits it. ScrollOrigin and RightEnd bound the characters shown, Anchor and
// Caret span the selection, and ContentState 2 marks an emptied line.
enum : int32_t {
  rInstall = 1, rField5Install, rPaint, rKey, rPress, rFocusIn, rFocusOut, rRefresh, rField5Paint, rField5Key, rDrag,
};

// The most characters one copy or paste moves; the paste buffer adds one byte for the terminator.
constexpr int32_t kClipMax = 255;

tTextWidget* T() { return curtext(); }
int32_t* S() { return GUIwidgetstream(curtext()); }

// Returns a copy, empty without a stream. A copy taken before a strmedit is out of date after it,
// so callers read the text again when they need the new line.
std::string text() {
  int32_t n = 0;
  const char* p = S() ? strmline(S(), &n) : nullptr;
  return p && n > 0 ? std::string(p, size_t(n)) : std::string();
}
int32_t length() { return int32_t(text().size()); }

// Without a stream the limit is 0, which makes insert refuse each character.
int32_t limit() {
  int32_t w = S() ? strmwidth(S()) : 0;
  return std::min(w, kStrmLineMax);
}

bool white(uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }
bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

// What the font draws of Windows-1252: not the control characters nor the
// five unassigned bytes.
bool printable(int32_t c) {
  if (c < 32 || c == 127 || c > 255) return false;
  return c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D;
}

bool active() { return activewidget == widgetregs.index; }

// The clamps let callers pass offsets that a deletion has left past the end; a reversed range
// measures as 0.
int32_t width(const std::string& t, int32_t from, int32_t to) {
  from = std::clamp(from, 0, int32_t(t.size()));
  to = std::clamp(to, from, int32_t(t.size()));
  return GUItextwidth(t.data() + from, to - from);
}

void paint();

void clearsel() {
  // Position 0 is a valid anchor, so "no selection" is -1.
  T()->Anchor = -1;
  T()->SelStart = T()->SelEnd = 0;
}

// Must run before the caret moves. The first shifted key plants the anchor at the old caret: from
// caret 3, Shift with Right gives anchor 3 and caret 4, so character 3 is selected. A key without
// Shift drops the selection.
void shiftsel() {
  if (wndwords.shift == 2) {
    if (T()->Anchor == -1) T()->Anchor = T()->Caret;
  } else {
    clearsel();
  }
}

void fitright() {
  std::string t = text();
  tTextWidget* w = T();
  // Starts from 0 and drops characters at the left until the text up to RightEnd fits. With Width
  // 52, characters 8 wide and RightEnd 10, the origin stops at 4, as six characters take 48 of the
  // 50 pixels. Reaching RightEnd ends the loop when even one character is too wide.
  w->ScrollOrigin = 0;
  while (width(t, w->ScrollOrigin, w->RightEnd) >= w->Width - 2 && w->ScrollOrigin != w->RightEnd) ++w->ScrollOrigin;
}

// Moves the caret within the line, scrolls when needed and paints. A delta of 0 serves callers
// that have set Caret themselves.
void movecaret(int32_t delta) {
  tTextWidget* w = T();
  int32_t n = length();
  w->Caret = std::clamp(w->Caret + delta, 0, n);
  if (w->Caret < w->RightEnd - 1) {
    // Scrolls five characters further than needed, so the next steps left need no scroll: caret 10
    // at origin 10 gives origin 5.
    if (w->Caret <= w->ScrollOrigin) w->ScrollOrigin = std::max(0, w->Caret - 5);
    paint();
    return;
  }
  // Near the right end the view is extended up to five characters past the caret, and fitright
  // then finds the origin for it.
  w->RightEnd = std::min(w->Caret + 5, n);
  fitright();
  paint();
}

// Cuts RightEnd to the text after a deletion.
void cutrightend() {
  int32_t n = length();
  if (T()->RightEnd > n) {
    T()->RightEnd = n;
    fitright();
  }
}

// After this the line counts as empty although the stream may hold one placeholder character:
// paint draws no text, and the next insert or paste overwrites that character.
void emptied() {
  T()->ContentState = 2;
  strmcommit(S());
}

void delchar() {
  tTextWidget* w = T();
  int32_t n = length();
  // The count given to strmedit is negative to remove characters, positive to open room and 0 to
  // overwrite in place. A null answer means no change, so the line is not marked.
  if (w->Caret < n && strmedit(S(), -1, w->Caret)) {
    strmmark(S());
    // n was taken before the edit, so 1 means that the last character has just gone.
    if (n == 1) emptied();
  }
  cutrightend();
  clearsel();
}

void deleol() {
  tTextWidget* w = T();
  int32_t n = length();
  if (w->Caret < n && strmedit(S(), -(n - w->Caret), w->Caret)) {
    strmmark(S());
    if (w->Caret == 0) emptied();
  }
  clearsel();
}

// SelStart and SelEnd must be in order and current, so callers run ordersel first. The caret ends
// where the selection began, and clearsel comes last because the steps before it still need
// SelStart.
void delsel() {
  tTextWidget* w = T();
  if (w->SelStart != w->SelEnd) {
    int32_t n = length();
    if (strmedit(S(), -(w->SelEnd - w->SelStart), w->SelStart)) {
      strmmark(S());
      if (w->SelStart == 0 && w->SelEnd >= n) emptied();
    }
  }
  w->Caret = w->SelStart;
  // Brings the caret back into view with some text before it: caret 6 with origin 9 gives origin
  // 2.
  if (w->ScrollOrigin > w->Caret) w->ScrollOrigin = std::max(0, w->Caret - 4);
  cutrightend();
  clearsel();
}

// The selection as paint works it out, for keys that come before a paint.
void ordersel() {
  tTextWidget* w = T();
  if (w->Anchor < 0) return;
  // A selection made leftwards has its anchor on the right: anchor 7 and caret 3 give 3 to 7.
  w->SelStart = std::min(w->Anchor, w->Caret);
  w->SelEnd = std::max(w->Anchor, w->Caret);
}

bool accepts(const std::string& t, uint8_t c, int32_t type) {
  // Nine digits at most, so the largest value, 999999999, fits a signed 32-bit integer.
  if (type == 2) return digit(c) && t.size() < 9;
  // Digits and a single point; a second point is refused.
  if (type == 3) return digit(c) || (c == '.' && t.find('.') == std::string::npos);
  return printable(c);
}

void insert(int32_t c) {
  tTextWidget* w = T();
  std::string t = text();
  if (int32_t(t.size()) >= limit() || !accepts(t, uint8_t(c), w->InputType)) {
    GUIbeep();
    return;
  }
  char* p = nullptr;
  // The placeholder is overwritten, not pushed along, so the line stays one character long and the
  // caret goes behind it.
  if (w->ContentState == 2 && t.size() == 1) {
    w->Caret = 1;
    p = strmedit(S(), 0, 0);
  } else {
    p = strmedit(S(), 1, w->Caret);
    // Room is opened at the old caret, and the caret advances only if the stream gave it.
    if (p) ++w->Caret;
  }
  if (!p) return;
  *p = char(c);
  strmmark(S());
  w->ContentState = 1;
  // Typing at the right edge moves that edge with the caret, which scrolls the text left when it
  // no longer fits.
  if (w->Caret >= w->RightEnd) {
    w->RightEnd = w->Caret;
    fitright();
  }
  paint();
}

// Answers the number of characters put on the clipboard, 0 when there was no selection or the
// clipboard failed.
int32_t copy() {
  tTextWidget* w = T();
  ordersel();
  // A masked field gives away nothing of what it hides.
  if (w->MaskMode == 2 || w->SelStart >= w->SelEnd) return 0;
  std::string t = text().substr(size_t(w->SelStart), size_t(std::min(w->SelEnd - w->SelStart, kClipMax)));
  return clipsettext(t.c_str()) == 0 ? int32_t(t.size()) : 0;
}

void cut() {
  // Deletes only what was copied successfully, so a masked field or a failed clipboard call leaves
  // the text alone.
  if (copy() > 0) {
    delsel();
    paint();
  }
}

// The clipboard's text as one line: line ends and tabs become one blank;
// false (with a beep) for any other control character or unassigned byte.
bool pastetext(std::string& run) {
  char buffer[kClipMax + 1] = {};
  int32_t r = clipgettext(buffer, kClipMax);
  // Too long, or text the code page cannot hold: refused whole, audibly.
  if (r == 1 || (r == 4 && clipboardunheld())) GUIbeep();
  if (r != 0) return false;
  std::string in(buffer);
  run.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    uint8_t c = uint8_t(in[i]);
    // Skips the line feed while c is still the carriage return, so the pair gives one blank:
    // "a\r\nb" becomes "a b".
    if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (!printable(c)) {
      GUIbeep();
      return false;
    }
    run.push_back(char(c));
  }
  return !run.empty();
}

void paste() {
  tTextWidget* w = T();
  if (w->Anchor != -1) {
    ordersel();
    delsel();
  }
  std::string run;
  if (!pastetext(run)) {
    clearsel();
    paint();
    return;
  }
  // Read after the selection was deleted, since that may have emptied the line and left just the
  // placeholder, which does not count towards the length.
  std::string t = text();
  bool placeholder = w->ContentState == 2 && t.size() == 1;
  int32_t have = placeholder ? 0 : int32_t(t.size());
  // Too long a run is refused whole, not cut: with a limit of 40 and 35 characters present, a run
  // of 6 is turned away.
  if (have + int32_t(run.size()) > limit()) {
    GUIbeep();
    clearsel();
    paint();
    return;
  }
  // Numeric fields take the leading part that fits. Each accepted character joins kept, so the
  // digit and point rules count the existing text too: "1234567" with "8901" pasted takes just
  // "89".
  if (w->InputType == 2 || w->InputType == 3) {
    std::string kept = placeholder ? std::string() : t;
    size_t n = 0;
    while (n < run.size() && accepts(kept, uint8_t(run[n]), w->InputType)) kept.push_back(run[n++]);
    run.resize(n);
    if (run.empty()) return;
  }
  // A paste into an emptied field replaces the placeholder as typing does.
  char* p = nullptr;
  if (placeholder) {
    w->Caret = 0;
    // The placeholder's own place is used again, so one character less is opened: a run of 3 asks
    // for 2 more, and the copy below fills all three.
    p = strmedit(S(), int32_t(run.size()) - 1, 0);
  } else {
    p = strmedit(S(), int32_t(run.size()), w->Caret);
  }
  w->ContentState = 1;
  if (p) {
    std::memcpy(p, run.data(), run.size());
    strmmark(S());
    w->Caret += int32_t(run.size());
    if (w->Caret >= w->RightEnd) {
      w->RightEnd = w->Caret;
      fitright();
    }
  }
  clearsel();
  paint();
}

void wordright() {
  std::string t = text();
  // c refers to the caret itself, so the loops move it directly and movecaret(0) then scrolls and
  // paints. In "one  two" the caret goes from 1 to 5, the start of the next word.
  int32_t n = int32_t(t.size()), &c = T()->Caret;
  while (c < n && white(uint8_t(t[size_t(c)]))) ++c;
  while (c < n && !white(uint8_t(t[size_t(c)]))) ++c;
  while (c < n && white(uint8_t(t[size_t(c)]))) ++c;
  movecaret(0);
}

void wordleft() {
  std::string t = text();
  // Skips blanks first, then the word before them: in "one two" the caret goes from 7 to 4.
  int32_t& c = T()->Caret;
  while (c > 0 && white(uint8_t(t[size_t(c - 1)]))) --c;
  while (c > 0 && !white(uint8_t(t[size_t(c - 1)]))) --c;
  movecaret(0);
}

// Draws a run from x; the characters drawn, x moved past them.
int32_t run(int32_t& x, const std::string& t, int32_t from, int32_t to, int32_t fg, int32_t bg) {
  tTextWidget* w = T();
  if (to <= from) return 0;
  GUIsettextcolor(fg, bg);
  int32_t room = w->X + w->Width - 1 - x;
  if (room <= 0) return 0;
  // Room may cut the run short, so x advances by the characters drawn and their number goes back
  // to paint for RightEnd.
  int32_t n = GUItextout(x, w->Y + 1, room, w->FontHeight, t.data() + from, to - from, w->Align);
  x += GUItextwidth(t.data() + from, n);
  return n;
}

// Redraws the field from the stream's line and updates the state other routines rely on: it orders
// the selection, corrects offsets a shorter line has passed, and sets RightEnd to what really
// fitted.
void paint() {
  tTextWidget* w = T();
  if (active()) GUIcaret(1);
  std::string t = text();
  int32_t n = int32_t(t.size());
  if (w->ScrollOrigin > 0 && n < w->RightEnd) w->ScrollOrigin = 0;
  if (w->Caret > n) w->Caret = 0;
  GUIfillrect(w->X, w->Y, w->Width, w->Height, w->Background);
  // One asterisk per character keeps the length, so caret and selection offsets still hold.
  if (w->MaskMode == 2) t.assign(size_t(n), '*');
  if (w->ContentState == 1) {
    int32_t x = w->X + 1;
    if (w->Anchor < 0) {
      w->RightEnd = w->ScrollOrigin + run(x, t, w->ScrollOrigin, n, w->Foreground, w->Background);
    } else {
      w->SelStart = std::min(w->Anchor, w->Caret);
      w->SelEnd = std::max(w->Anchor, w->Caret);
      // The old right end is kept because it limits the run after the selection, while RightEnd
      // itself is replaced below.
      int32_t drawn = 0, oldright = w->RightEnd;
      if (w->SelStart > w->ScrollOrigin) drawn += run(x, t, w->ScrollOrigin, w->SelStart, w->Foreground, w->Background);
      // A selection may begin left of the view: with origin 4 and selection 2 to 9 the first run
      // is skipped and 4 to 9 is drawn highlighted.
      drawn += run(x, t, std::max(w->ScrollOrigin, w->SelStart), w->SelEnd, w->SelForeground, w->SelBackground);
      if (w->SelEnd < oldright) drawn += run(x, t, w->SelEnd, std::min(oldright, n), w->Foreground, w->Background);
      w->RightEnd = w->ScrollOrigin + drawn;
    }
  }
  tControl* o = ctl(w->Owner);
  // The caret is shown only in the active widget of the active window. The first GUIhwnd test
  // keeps two null handles from counting as a match.
  if (active() && o && GUIhwnd(o->window) && GUIhwnd(o->window) == GUIactivehwnd()) {
    // The offset is held between 1 and Width - 2, so the caret stays inside the field even when
    // the text before it is wider.
    int32_t off = std::clamp(width(t, w->ScrollOrigin, w->Caret), 1, std::max(1, w->Width - 2));
    GUIcaret(4);
    GUIcaretpos(w->X + off + 1, w->Y + 1);
  }
}

// The character under the pointer, counted from the scroll origin.
int32_t hitchar() {
  tTextWidget* w = T();
  std::string t = text();
  // Measures asterisks, as those are what paint has drawn.
  if (w->MaskMode == 2) t.assign(t.size(), '*');
  int32_t dx = wndwords.pointerx - w->X;
  auto cw = [&](int32_t i) {
    size_t at = size_t(w->ScrollOrigin + i);
    return at < t.size() ? GUIcharw(uint8_t(t[at])) : 0;
  };
  if (cw(0) / 2 + 1 >= dx) return 0;
  // Finds the gap nearest the pointer by going on until it lies before the middle of the next
  // character. With characters 8 wide and dx 15, one step gives 13, still short, and the second
  // gives 21, so the answer is 2. The walk ends at RightEnd.
  int32_t n = 0, run = 1;
  while (w->ScrollOrigin + n < w->RightEnd) {
    run += cw(n);
    ++n;
    if (cw(n) / 2 + run >= dx) break;
  }
  return n;
}

// Sets the defaults of a new entry field: no selection, no mask, any printable input. An owner may
// change mask and input type after creation, as GUInewedit does.
int32_t install() {
  tTextWidget* w = T();
  w->Ops[opPaint] = w->Ops[opRepaint] = rPaint;
  w->Ops[opKey] = rKey;
  w->Ops[opPress] = rPress;
  w->Ops[opFocusIn] = rFocusIn;
  w->Ops[opFocusOut] = rFocusOut;
  w->Ops[opRefresh] = rRefresh;
  w->ShownLine = w->StreamLine;
  w->Anchor = -1;
  w->MaskMode = w->ContentState = w->InputType = 1;
  w->DragHandler = rDrag;
  return 0;
}

int32_t field5install() {
  // The entry field's routines go in first; then painting and keys are replaced, and the rest stay
  // shared.
  install();
  T()->Ops[opPaint] = rField5Paint;
  T()->Ops[opKey] = rField5Key;
  return 0;
}

int32_t key() {
  tTextWidget* w = T();
  int32_t cls = 0, ch = 0;
  getkey(&cls, &ch, nullptr);
  if (cls <= 0) return acHandled;
  bool shift = wndwords.shift == 2, ctrl = wndwords.ctrl == 2;
  switch (cls) {
    case 1:
      // Typing replaces the selection. An anchor with nothing selected does no harm, since
      // SelStart then equals the caret.
      if (w->Anchor != -1) {
        ordersel();
        delsel();
      }
      insert(ch);
      break;
    case 2:
    case 21:
      shiftsel();
      ctrl ? wordright() : movecaret(1);
      break;
    case 3:
    case 20:
      shiftsel();
      ctrl ? wordleft() : movecaret(-1);
      break;
    case 4:
      if (w->Caret == 0) break;
      ordersel();
      if (w->SelStart < w->SelEnd) {
        delsel();
      } else {
        // delchar removes the character at the caret, so deleting backwards first steps left.
        movecaret(-1);
        delchar();
      }
      paint();
      break;
    case 7:
      ordersel();
      if (shift) cut();
      else {
        if (w->SelStart < w->SelEnd) delsel();
        else if (ctrl) deleol();
        else delchar();
        paint();
      }
      break;
    case 8:
      if (shift) paste();
      else if (ctrl) copy();
      break;
    case 9: shiftsel(); return acTab;
    case 10: shiftsel(); return acBackTab;
    case 17:
      shiftsel();
      // RightEnd is put at the line's end with the caret, so fitright shows the tail of a long
      // line.
      w->Caret = w->RightEnd = length();
      fitright();
      paint();
      break;
    case 22:
      if (w->Caret == 0) break;
      shiftsel();
      w->Caret = w->ScrollOrigin = 0;
      paint();
      break;
    case 66: cut(); break;
    case 67: copy(); break;
    case 68: paste(); break;
    default: break;
  }
  return acHandled;
}

int32_t press() {
  tTextWidget* w = T();
  w->Caret = w->ScrollOrigin + hitchar();
  // Anchor and caret start together as an empty selection; drag then extends it by moving the
  // caret alone.
  w->Anchor = w->SelStart = w->SelEnd = w->Caret;
  paint();
  return 0;
}

int32_t drag() {
  tTextWidget* w = T();
  int32_t c = w->ScrollOrigin + hitchar();
  // Pointer moves within the same character change nothing, so they cause no repaint.
  if (c != w->Caret) {
    w->Caret = c;
    paint();
  }
  return 0;
}

int32_t focusin() {
  tTextWidget* w = T();
  w->StreamLine = S()[13];
  w->LineCount = strmsize(S(), 0);
  w->ShownLine = w->StreamLine;
  w->ScrollOrigin = 0;
  // The window system handing the focus back to a window's remembered field
  // keeps the caret where it was and selects nothing.
  bool back = wl.focusrestore == 2;
  if (w->ContentState == 2) {
    w->Caret = w->RightEnd = 0;
  } else if (back) {
    w->RightEnd = length();
    w->Caret = std::clamp(w->Caret, 0, w->RightEnd);
    // Ending the view at the caret makes fitright scroll just far enough to show it; the paint
    // below then extends RightEnd over what fits.
    if (w->Caret < w->RightEnd) w->RightEnd = w->Caret;
    fitright();
  } else {
    w->RightEnd = w->Caret = length();
    fitright();
  }
  w->SelStart = 0;
  w->SelEnd = back ? 0 : w->RightEnd;
  // On ordinary entry the anchor is 0 and the caret is at the end, so the whole line is selected
  // and the first character typed replaces it.
  w->Anchor = back ? -1 : 0;
  paint();
  return 0;
}

int32_t focusout() {
  tTextWidget* w = T();
  GUIcaret(7);
  // The commit comes before the paint, so the field shows the line as the stream holds it
  // afterwards.
  strmcommit(S());
  w->SelStart = w->SelEnd = 0;
  w->Anchor = -1;
  w->StreamLine = w->ShownLine;
  w->ContentState = 1;
  paint();
  return 0;
}

int32_t refresh() {
  tTextWidget* w = T();
  tControl* o = ctl(w->Owner);
  // The stream address is read again through the owner's data reference, because the variable may
  // now name another stream. Without a reference the widget has no stream and its line numbers
  // stay as they were.
  const uint32_t* ref = o && o->dataref > 0 ? rtcheck<uint32_t>(uint32_t(o->dataref)) : nullptr;
  w->Stream = ref ? *ref : 0;
  clearsel();
  if (int32_t* s = S()) {
    w->LineCount = strmsize(s, 0);
    w->StreamLine = s[13];
    w->ShownLine = w->StreamLine;
  }
  return 0;
}

// Steps ShownLine between 1 and LineCount without wrapping. The stream's own line is not moved
// here; acChanged tells the caller that a new line was chosen.
int32_t field5key() {
  tTextWidget* w = T();
  int32_t cls = 0;
  getkey(&cls, nullptr, nullptr);
  switch (cls) {
    case 2:
    case 21:
      if (w->ShownLine >= w->LineCount) return acHandled;
      ++w->ShownLine;
      return acChanged;
    case 3:
    case 20:
      if (w->ShownLine <= 1) return acHandled;
      --w->ShownLine;
      return acChanged;
    case 9: return acTab;
    case 10: return acBackTab;
    default: return acHandled;
  }
}

int32_t field5paint() {
  tTextWidget* w = T();
  bool on = active();
  // The selection colours mark the field that has the focus, as it shows no caret.
  int32_t fg = on ? w->SelForeground : w->Foreground, bg = on ? w->SelBackground : w->Background;
  std::string t = text();
  GUIfillrect(w->X + 1, w->Y + 1, w->Width - 2, w->Height - 2, bg);
  GUIsettextcolor(fg, bg);
  w->RightEnd = GUItextout(w->X + 2, w->Y + 1, w->Width - 4, w->Height - 2, t.data(), int32_t(t.size()), w->Align);
  if (on) GUIdotrect(w->X + 1, w->Y + 1, w->X + w->Width - 2, w->Y + w->Height - 2, 12, 1);
  return 0;
}

int32_t paintop() {
  paint();
  return 0;
}

}  // namespace

// Selects the word around the caret: in "red green" with the caret at 6, the anchor goes to 4 and
// the caret to 9.
void GUIweditselword() {
  tTextWidget* w = T();
  std::string t = text();
  int32_t n = int32_t(t.size());
  w->Caret = std::min(w->Caret, n);
  while (w->Caret > 0 && !white(uint8_t(t[size_t(w->Caret - 1)]))) --w->Caret;
  w->Anchor = w->Caret;
  while (w->Caret < n && !white(uint8_t(t[size_t(w->Caret)]))) ++w->Caret;
  // A word running past the visible part is scrolled into view; otherwise the paint below is
  // enough to show the selection.
  if (w->Caret > w->RightEnd) movecaret(0);
  paint();
}

void GUIentryfieldregister() {
  GUIwidgetsetroutine(rInstall, install);
  GUIwidgetsetroutine(rField5Install, field5install);
  GUIwidgetsetroutine(rPaint, paintop);
  GUIwidgetsetroutine(rKey, key);
  GUIwidgetsetroutine(rPress, press);
  GUIwidgetsetroutine(rFocusIn, focusin);
  GUIwidgetsetroutine(rFocusOut, focusout);
  GUIwidgetsetroutine(rRefresh, refresh);
  GUIwidgetsetroutine(rField5Paint, field5paint);
  GUIwidgetsetroutine(rField5Key, field5key);
  GUIwidgetsetroutine(rDrag, drag);
  // Kinds 1 and 6 share one installer, so a change to the entry field reaches both.
  GUIwidgetsetinstaller(1, rInstall);
  GUIwidgetsetinstaller(6, rInstall);
  GUIwidgetsetinstaller(5, rField5Install);
}

}  // namespace vendrika
