/*
 * Puts a message box on the desktop as a window and keeps it running until it is closed.
 * screenmsgbox wraps the text, works out a boxlayout from the result, creates the window and then
 * takes messages from the shared queue itself, calling drawbox for a paint request or a change of
 * the button. Messages for other windows go on to pdispatch unless they are keyboard or mouse
 * input, so the box is modal while the rest of the program still paints and gets its timers. The
 * back end class sends dialog requests here once screendialogs has installed it.
 */
#include "platform/msgboxscreen.h"

#include <algorithm>
#include <vector>

#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/font.h"
#include "platform/queue.h"
#include "platform/window.h"

namespace vendrika {

namespace {

// The text column is what three pads and the icon leave of the width: 360 - 3 * 14 - 32 = 286
// pixels.
constexpr int kBoxW = 360, kTitleH = 22, kPad = 14, kIcon = 32, kButtonW = 80, kButtonH = 26;

// Coordinates are relative to the box's own window. The button rectangle serves both drawing and
// hit tests, so the two cannot disagree.
struct boxlayout {
  std::vector<std::string> lines;
  int w = kBoxW, h = 0, lineh = 16;
  prect button;
};

// Fills each line greedily and breaks only at spaces. A word wider than the column stays whole on
// a line of its own, and each newline starts a new line, so empty text still gives one empty line.
std::vector<std::string> wrap(int font, const std::string& text, int width) {
  std::vector<std::string> out;
  size_t i = 0;
  // The test includes size() so that text ending in a newline gets its last, empty line; substr
  // accepts that position.
  while (i <= text.size()) {
    size_t nl = text.find('\n', i);
    std::string para = text.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
    std::string line;
    size_t p = 0;
    while (p < para.size()) {
      size_t sp = para.find(' ', p);
      std::string word = para.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
      std::string trial = line.empty() ? word : line + " " + word;
      // An empty line takes its word unmeasured, or an overlong word would push out an empty line
      // first.
      if (!line.empty() && ptextwidth(font, trial.data(), int(trial.size())) > width) {
        out.push_back(line);
        line = word;
      } else {
        line = trial;
      }
      if (sp == std::string::npos) break;
      p = sp + 1;
    }
    out.push_back(line);
    if (nl == std::string::npos) break;
    i = nl + 1;
  }
  return out;
}

// Icon 0 is a disc with an i, 1 a triangle with an exclamation mark, and other values a disc with
// a bar.
void drawicon(int dc, int x, int y, int icon) {
  uint32_t fill = icon == 0 ? 0x0000FF : icon == 1 ? 0xFFD000 : 0xE00000;
  for (int yy = 0; yy < kIcon; ++yy)
    for (int xx = 0; xx < kIcon; ++xx) {
      int dx = xx - kIcon / 2, dy = yy - kIcon / 2;
      // The triangle's tip is at row 2 and it widens by a pixel on both sides every two rows, so
      // row 30 reaches 14 pixels either way. The disc has radius 15 around (16, 16).
      bool in = icon == 1 ? (yy >= 2 && std::abs(dx) * 2 <= (yy - 2)) : dx * dx + dy * dy <= (kIcon / 2 - 1) * (kIcon / 2 - 1);
      if (in) psetpixel(dc, x + xx, y + yy, fill);
    }
  uint32_t mark = icon == 1 ? 0x000000 : 0xFFFFFF;
  if (icon == 0) {
    pfillrect(dc, {x + 14, y + 7, x + 18, y + 11}, mark);
    pfillrect(dc, {x + 14, y + 13, x + 18, y + 26}, mark);
  } else if (icon == 1) {
    pfillrect(dc, {x + 14, y + 10, x + 18, y + 22}, mark);
    pfillrect(dc, {x + 14, y + 25, x + 18, y + 29}, mark);
  } else {
    pfillrect(dc, {x + 8, y + 14, x + 24, y + 18}, mark);
  }
}

void drawbox(int win, const std::string& title, const boxlayout& b, int icon, bool pressed) {
  int dc = pdcwindow(win, false);
  if (!dc) return;
  pfillrect(dc, {0, 0, b.w, b.h}, 0xC0C0C0);
  pfillrect(dc, {0, 0, b.w, 1}, 0xFFFFFF);
  pfillrect(dc, {0, 0, 1, b.h}, 0xFFFFFF);
  pfillrect(dc, {0, b.h - 1, b.w, b.h}, 0x000000);
  pfillrect(dc, {b.w - 1, 0, b.w, b.h}, 0x000000);
  pfillrect(dc, {2, 2, b.w - 2, kTitleH}, 0x000080);
  int bold = pfontstock(pfontSystem);
  int font = pfontcreate("MS Sans Serif", 16, 0, false, false, false);
  if (!font) font = bold;
  pdcsetfont(dc, bold);
  pdcsettext(dc, 0xFFFFFF, 0, false);
  pdrawtext(dc, 6, 3, title.data(), int(title.size()));
  drawicon(dc, kPad, kTitleH + kPad, icon);
  pdcsetfont(dc, font);
  pdcsettext(dc, 0x000000, 0, false);
  int ty = kTitleH + kPad;
  for (const std::string& l : b.lines) {
    pdrawtext(dc, kPad * 2 + kIcon, ty, l.data(), int(l.size()));
    ty += b.lineh;
  }
  const prect& r = b.button;
  // Three nested fills make the border: the black one stays visible along the right and bottom,
  // the second along the left and top.
  pfillrect(dc, r, 0x000000);
  pfillrect(dc, {r.left, r.top, r.right - 1, r.bottom - 1}, pressed ? 0x808080 : 0xFFFFFF);
  pfillrect(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 0xC0C0C0);
  int sh = pressed ? 1 : 0;
  int tw = ptextwidth(font, "OK", 2);
  pdrawtext(dc, r.left + (r.width() - tw) / 2 + sh, r.top + (r.height() - pfontmetricsof(font).height) / 2 + sh, "OK", 2);
  // After the fallback font is the stock font itself, which is not ours to free.
  if (font != bold) pfontfree(font);
  pdcfree(dc);
}

class screenbackend : public dialogbackend {
 public:
  void messagebox(const std::string& title, const std::string& text, int icon) override {
    screenmsgbox(title, text, icon);
  }
  // The open and save dialogs are not drawn yet. Answering with the suggested
  // name would let a Save overwrite a file nobody chose, so they answer
  // Cancel, and a box says why nothing was opened or saved.
  bool filechoose(const filedialog& d, std::string& path) override {
    path.clear();
    std::string title = !d.title.empty() ? d.title : d.save ? "Save As" : "Open";
    dlgmessagebox(title, "The file dialog cannot be shown in this version; nothing was " +
                             std::string(d.save ? "saved." : "opened."), 1);
    return false;
  }
  bool printchoose(const printdialog&) override { return true; }
};

}  // namespace

void screenmsgbox(const std::string& title, const std::string& text, int icon) {
  boxlayout b;
  int font = pfontcreate("MS Sans Serif", 16, 0, false, false, false);
  if (!font) font = pfontstock(pfontSystem);
  b.lines = wrap(font, text, kBoxW - 3 * kPad - kIcon);
  b.lineh = std::max(1, pfontmetricsof(font).height);
  pfontfree(font);
  // The text block is at least as high as the icon. One line of 16 gives a body of 32, a box 22 +
  // 14 + 32 + 14 + 26 + 14 = 122 high and a button from y 82 to 108.
  int body = std::max(kIcon, int(b.lines.size()) * b.lineh);
  b.h = kTitleH + kPad + body + kPad + kButtonH + kPad;
  b.button = {(b.w - kButtonW) / 2, b.h - kPad - kButtonH, (b.w + kButtonW) / 2, b.h - kPad};
  pwcreateinfo ci;
  ci.width = b.w;
  ci.height = b.h;
  ci.x = std::max(0, (desktopwidth() - b.w) / 2);
  ci.y = std::max(0, (desktopheight() - b.h) / 2);
  ci.visible = true;
  // Read before the window exists, so that both can be put back when the box closes.
  int focus = pwfocus(), capture = pwcapture();
  int win = pwcreate(ci);
  if (!win) return;
  pwsetfocus(win);
  // A capture left on another window would draw the mouse input there and the button could not be
  // clicked.
  pwsetcapture(0);
  pwvalidate(win);
  drawbox(win, title, b, icon, false);
  bool pressed = false, quit = false;
  pmsg m;
  for (;;) {
    // A handler run by pdispatch below may have destroyed the box.
    if (!pwexists(win)) break;
    // pget can return false without writing to m, and a message left from the last round must not
    // be read as its answer.
    m = pmsg{};
    if (!pget(m)) {
      quit = m.msg == msgQuit;
      break;
    }
    if (m.win == win || m.msg == msgKeyDown || m.msg == msgChar) {
      // The window must be validated, or its paint would stay pending and be reported again at
      // once.
      if (m.msg == msgPaint) {
        pwvalidate(win);
        drawbox(win, title, b, icon, pressed);
        continue;
      }
      if (m.msg == msgChar && (m.wparam == 13 || m.wparam == 27 || m.wparam == ' ')) break;
      // Keys typed reach the box as key presses: nothing here makes them
      // characters.
      if (m.msg == msgKeyDown && (m.wparam == vkReturn || m.wparam == vkEscape || m.wparam == vkSpace)) break;
      // The halves are signed: while the box holds the capture, the pointer can be left of it or
      // above it.
      int x = int16_t(m.lparam & 0xFFFF), y = int16_t((uint32_t(m.lparam) >> 16) & 0xFFFF);
      if (m.msg == msgLButtonDown && b.button.contains(x, y)) {
        pressed = true;
        // The capture brings the release here even when it happens outside the box, where it
        // cancels the press.
        pwsetcapture(win);
        drawbox(win, title, b, icon, true);
      } else if (m.msg == msgLButtonUp && pressed) {
        pwsetcapture(0);
        if (b.button.contains(x, y)) break;
        pressed = false;
        drawbox(win, title, b, icon, false);
      }
      continue;
    }
    // Modal: the other windows get no input, but everything else still reaches them.
    bool input = (m.msg >= msgKeyDown && m.msg <= 264) || (m.msg >= msgMouseMove && m.msg <= 525);
    if (!input) pdispatch(m);
  }
  pwdestroy(win);
  pwsetfocus(focus);
  pwsetcapture(capture);
  // pget used up the quit request, so it is posted again with its code for the loop that called
  // us.
  if (quit) ppostquit(int(m.wparam));
}

void screendialogs(bool on) {
  // Static because the dialogs keep using the pointer after this function returns.
  static screenbackend b;
  dialogsetbackend(on ? &b : nullptr);
}

}  // namespace vendrika
