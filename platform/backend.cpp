#include "platform/backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/utf8.h"
#include "platform/msgboxscreen.h"
#include "platform/png.h"
#include "platform/queue.h"
#include "platform/window.h"

namespace vendrika {

namespace {

struct sdlstate {
  bool on = false;
  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Texture* tex = nullptr;
  SDL_Cursor* cursors[pcurCount] = {};
  pcursorkind shown = pcurCount;
  std::vector<uint32_t> frame;
};

sdlstate& S() {
  static sdlstate s;
  return s;
}

uint32_t mapkey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return uint32_t('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return uint32_t(k);
  if (k >= SDLK_F1 && k <= SDLK_F12) return vkF1 + uint32_t(k - SDLK_F1);
  if (k >= SDLK_F13 && k <= SDLK_F24) return vkF1 + 12 + uint32_t(k - SDLK_F13);
  switch (k) {
    case SDLK_BACKSPACE: return vkBack;
    case SDLK_TAB: return vkTab;
    case SDLK_RETURN: case SDLK_KP_ENTER: return vkReturn;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return vkShift;
    case SDLK_LCTRL: case SDLK_RCTRL: return vkControl;
    case SDLK_LALT: return vkMenu;
    case SDLK_ESCAPE: return vkEscape;
    case SDLK_SPACE: return vkSpace;
    case SDLK_PAGEUP: return vkPrior;
    case SDLK_PAGEDOWN: return vkNext;
    case SDLK_END: return vkEnd;
    case SDLK_HOME: return vkHome;
    case SDLK_LEFT: return vkLeft;
    case SDLK_UP: return vkUp;
    case SDLK_RIGHT: return vkRight;
    case SDLK_DOWN: return vkDown;
    case SDLK_INSERT: return vkInsert;
    case SDLK_DELETE: return vkDelete;
    default: return 0xFF;  // punctuation: a key without a name of its own
  }
}

// The character of a key on a US layout with the Shift state.
uint32_t keychar(SDL_Keycode k, bool shift) {
  if (k == SDLK_BACKSPACE) return 8;
  if (k == SDLK_TAB) return 9;
  if (k == SDLK_RETURN || k == SDLK_KP_ENTER) return 13;
  if (k == SDLK_ESCAPE) return 27;
  if (k >= SDLK_a && k <= SDLK_z) return uint32_t(shift ? 'A' + (k - SDLK_a) : k);
  if (k < 32 || k > 126) return 0;
  if (!shift) return uint32_t(k);
  static const char plain[] = "1234567890-=[]\\;',./`";
  static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
  const char* p = std::strchr(plain, int(k));
  return p ? uint32_t(static_cast<unsigned char>(shifted[p - plain])) : uint32_t(k);
}

void feed(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      for (int w : pwzorder()) ppost(w, msgClose);
      break;
    case SDL_MOUSEMOTION:
      pinputmove(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      if (b < 0) break;
      pinputmove(e.button.x, e.button.y);
      pinputbutton(b, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      if (e.key.keysym.mod & KMOD_CAPS) {
        SDL_Keycode k = e.key.keysym.sym;
        if (k >= SDLK_a && k <= SDLK_z) shift = !shift;
      }
      // Right Alt is AltGr: its characters come as text, it is no menu Alt.
      if (e.key.keysym.sym == SDLK_RALT) break;
      // Printable characters come from text input; a key gives only the
      // control characters, Ctrl+letter and the Alt accelerator, so no
      // character comes twice.
      uint32_t ch = keychar(e.key.keysym.sym, shift);
      bool chord = (e.key.keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
      if (ch >= 32 && !chord) ch = 0;
      pinputkey(mapkey(e.key.keysym.sym), e.type == SDL_KEYDOWN, ch);
      break;
    }
    case SDL_TEXTINPUT: {
      // Each character the code page holds is typed; any other beeps and is not typed.
      const char* t = e.text.text;
      size_t n = std::strlen(t);
      for (size_t i = 0; i < n;) {
        uint32_t u = 0;
        size_t k = putf8next(t + i, n - i, &u);
        int32_t c = k ? pcp1252of(u) : -1;
        if (c >= 32 && c != 127) pinputchar(uint32_t(c));
        else if (c < 0) pbeep();
        i += k ? k : 1;
      }
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) pinputactivateapp(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pinputactivateapp(false);
      break;
    default:
      break;
  }
}

void setcursor() {
  sdlstate& s = S();
  pcursorkind k = pcursor();
  if (k == s.shown) return;
  if (!s.cursors[k]) {
    pcursorimage img = pcursorpicture(k);
    SDL_Surface* surf = SDL_CreateRGBSurfaceFrom(img.argb.data(), img.w, img.h, 32, img.w * 4, 0x00FF0000, 0x0000FF00,
                                                 0x000000FF, 0xFF000000);
    if (surf) {
      s.cursors[k] = SDL_CreateColorCursor(surf, img.hotx, img.hoty);
      SDL_FreeSurface(surf);
    }
  }
  if (s.cursors[k]) SDL_SetCursor(s.cursors[k]);
  s.shown = k;
}

// The desktop's clipboard through SDL, so text is shared with other programs.
void desktopclipboard(bool on) {
  if (!on) {
    clipboardsetbackend({});
    return;
  }
  clipboardbackend b;
  b.get = [](std::string& out) {
    if (!SDL_HasClipboardText()) return false;
    char* t = SDL_GetClipboardText();
    if (!t) return false;
    // Text the code page cannot hold is no text for us: nothing changed is pasted.
    bool ok = putf8tocp1252(t, out);
    SDL_free(t);
    if (!ok) clipboardsetunheld();
    return ok;
  };
  b.set = [](const std::string& text) { return SDL_SetClipboardText(clipboardtoutf8(text).c_str()) == 0; };
  clipboardsetbackend(b);
}

}  // namespace

bool pbackendstart(int w, int h) {
  if (w <= 0 || h <= 0) {
    w = 1024;
    h = 768;
  }
  const char* choice = std::getenv("VENDRIKA_BACKEND");
  bool want = choice ? std::strcmp(choice, "sdl") == 0
                     : (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr);
  desktopinit(w, h);
  // A click that brings the window to the front is a click as well: SDL
  // would otherwise drop a press read just after the window got the focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (!want || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  // The desktop fits the display it is shown on.
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 && (usable.w < w || usable.h < h)) {
    w = std::min(w, usable.w);
    h = std::min(h, usable.h);
    desktopinit(w, h);
  }
  sdlstate& s = S();
  s.win = SDL_CreateWindow("Vendrika", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
  if (s.win) s.ren = SDL_CreateRenderer(s.win, -1, 0);
  if (s.ren) s.tex = SDL_CreateTexture(s.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!s.tex) {
    pbackendstop();
    return false;
  }
  s.on = true;
  SDL_StartTextInput();
  screendialogs(true);
  desktopclipboard(true);
  return true;
}

void pbackendstop() {
  if (S().on) {
    screendialogs(false);
    desktopclipboard(false);
  }
  sdlstate& s = S();
  for (SDL_Cursor*& c : s.cursors)
    if (c) SDL_FreeCursor(c), c = nullptr;
  if (s.tex) SDL_DestroyTexture(s.tex);
  if (s.ren) SDL_DestroyRenderer(s.ren);
  if (s.win) SDL_DestroyWindow(s.win);
  if (s.win || s.on) SDL_Quit();
  s = sdlstate{};
}

bool pbackendonscreen() { return S().on; }

void pbackendpresent() {
  sdlstate& s = S();
  if (!s.on) return;
  int w = desktopwidth(), h = desktopheight();
  s.frame.assign(desktoppixels(), desktoppixels() + size_t(w) * h);
  pcaretinfo c = pcaret();
  if (c.shown()) {
    // The caret inverts what is under it, as carets do.
    prect r = pwscreenrect(c.win);
    for (int y = c.y; y < c.y + c.h; ++y)
      for (int x = c.x; x < c.x + c.w; ++x) {
        int sx = x + r.left, sy = y + r.top;
        if (sx >= 0 && sy >= 0 && sx < w && sy < h) s.frame[size_t(sy) * w + sx] ^= 0xFFFFFF;
      }
  }
  SDL_UpdateTexture(s.tex, nullptr, s.frame.data(), w * 4);
  SDL_RenderClear(s.ren);
  SDL_RenderCopy(s.ren, s.tex, nullptr, nullptr);
  SDL_RenderPresent(s.ren);
  setcursor();
}

bool pbackendwait(int64_t timeoutms) {
  // Nothing is queued: the program is idle, and the screen shows what it
  // will show until input comes.
  pscreenshotenv();
  if (!S().on) return false;
  SDL_Event e;
  int t = timeoutms < 0 ? 250 : int(std::min<int64_t>(timeoutms, 250));
  if (SDL_WaitEventTimeout(&e, t)) {
    feed(e);
    while (SDL_PollEvent(&e)) feed(e);
  }
  return true;
}

bool pscreenshot(const std::string& path) {
  return pngwrite(path, desktopwidth(), desktopheight(), desktoppixels(), desktopwidth());
}

void pscreenshotenv() {
  const char* p = std::getenv("VENDRIKA_SCREENSHOT");
  if (!p || !*p) return;
  // Written again only when the desktop changed since the last write.
  static std::vector<uint32_t> last;
  static std::string lastpath;
  size_t n = size_t(desktopwidth()) * size_t(desktopheight());
  if (lastpath == p && last.size() == n && std::equal(last.begin(), last.end(), desktoppixels())) return;
  if (pscreenshot(p)) last.assign(desktoppixels(), desktoppixels() + n), lastpath = p;
}

}  // namespace vendrika
