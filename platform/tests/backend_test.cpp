/*
 * Runs the back end headless and under SDL's dummy video driver, which needs no display, and
 * checks what reaches the window procedure, the screenshot and the clipboard. The input tests push
 * SDL events, let pbackendwait turn them into queued messages, and let ppump deliver these to
 * keep, which records them in got. The back end is chosen by environment variables, so they must
 * be set before pbackendstart. They belong to the whole process and would carry over into later
 * tests.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/png.h"
#include "platform/queue.h"
#include "platform/window.h"

using namespace vendrika;

namespace {

std::vector<pmsg> got;
// Stands in for the whole window procedure and never calls pdefproc, so it has to mark a painted
// window valid itself.
intptr_t keep(int win, uint32_t msg, uint32_t w, int32_t l) {
  pmsg m;
  m.win = win, m.msg = msg, m.wparam = w, m.lparam = l;
  got.push_back(m);
  if (msg == msgPaint) pwvalidate(win);
  return 0;
}

TEST(Backend, HeadlessByChoiceAndScreenshots) {
  setenv("VENDRIKA_BACKEND", "headless", 1);
  EXPECT_FALSE(pbackendstart(100, 80));
  EXPECT_FALSE(pbackendonscreen());
  EXPECT_EQ(desktopwidth(), 100);
  EXPECT_FALSE(pbackendwait(10));  // nothing can arrive
  std::string shot = std::string(VENDRIKA_BINARY_DIR) + "/backend_shot.png";
  // Has to be set before pget, since the picture is written when the loop goes idle.
  setenv("VENDRIKA_SCREENSHOT", shot.c_str(), 1);
  pmsg m;
  clockvirtual(1700000000);
  EXPECT_FALSE(pget(m));  // idle: the loop ends instead of hanging, and the screen is written
  clockreal();
  unsetenv("VENDRIKA_SCREENSHOT");
  pngimage img;
  ASSERT_TRUE(pngread(shot, img));
  EXPECT_EQ(img.width, 100);
  // This test makes no window, so the first pixel shows the bare desktop.
  EXPECT_EQ(img.pixels[0], kDesktopColour);
  pbackendstop();
  unsetenv("VENDRIKA_BACKEND");
}

TEST(Backend, SdlInputBecomesOurs) {
  setenv("VENDRIKA_BACKEND", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // A machine without a usable SDL skips the test instead of failing it.
  if (!pbackendstart(200, 100)) {
    unsetenv("VENDRIKA_BACKEND");
    GTEST_SKIP() << "SDL2 cannot start here";
  }
  EXPECT_TRUE(pbackendonscreen());
  psetwndproc(keep);
  pwcreateinfo ci;
  ci.x = 10, ci.y = 10, ci.width = 100, ci.height = 50, ci.visible = true;
  int w = pwcreate(ci);
  pwsetfocus(w);
  pcursorset(pcurSplitV);
  pbackendpresent();
  ppump();
  // Drops what creation, focus and painting sent, so that only the events pushed below are
  // compared.
  got.clear();
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 15, e.motion.y = 20;
  SDL_PushEvent(&e);
  // SDL_PushEvent copies the event, so the variable can be reused; clearing it removes the fields
  // of the previous event type.
  e = SDL_Event{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_a;
  e.key.keysym.mod = KMOD_LSHIFT;
  SDL_PushEvent(&e);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The character arrives as a separate text event between key down and key up. The single msgChar
  // expected below shows that the key down adds none of its own.
  std::strcpy(text.text.text, "A");
  SDL_PushEvent(&text);
  // Only the type changes; the key and modifier are still those of the key down above.
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_F5;
  SDL_PushEvent(&e);
  EXPECT_TRUE(pbackendwait(0));
  ppump();
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  for (const pmsg& m : got) seen.push_back({m.msg, m.wparam});
  // F5 is the fourth key after F1, hence vkF1 + 4, which is 116.
  std::vector<std::pair<uint32_t, uint32_t>> want = {
      {msgMouseMove, 0}, {msgKeyDown, 'A'}, {msgChar, 'A'}, {msgKeyUp, 'A'}, {msgKeyDown, vkF1 + 4}};
  EXPECT_EQ(seen, want);
  ASSERT_FALSE(got.empty());
  // Positions arrive relative to the window, y in the high half and x in the low: desktop 15,20
  // less the window's 10,10 gives 5,10, or 655365.
  EXPECT_EQ(got[0].lparam, (10 << 16) | 5);
  psetwndproc(nullptr);
  pbackendstop();
  EXPECT_FALSE(pbackendonscreen());
  unsetenv("VENDRIKA_BACKEND");
  unsetenv("SDL_VIDEODRIVER");
}

// Characters come from SDL's text input in UTF-8; keys give only keys,
// control characters and Ctrl+letter, so nothing comes twice.
TEST(Backend, SdlTextInputGivesCharacters) {
  setenv("VENDRIKA_BACKEND", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (!pbackendstart(200, 100)) {
    unsetenv("VENDRIKA_BACKEND");
    GTEST_SKIP() << "SDL2 cannot start here";
  }
  psetwndproc(keep);
  pwcreateinfo ci;
  ci.x = 10, ci.y = 10, ci.width = 100, ci.height = 50, ci.visible = true;
  int w = pwcreate(ci);
  pwsetfocus(w);
  ppump();
  got.clear();
  auto key = [](SDL_EventType type, SDL_Keycode sym, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  auto text = [](const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, utf8);
    SDL_PushEvent(&e);
  };
  // The beep count is compared as a difference, so earlier beeps do not matter.
  int beeps = pbeepcount();
  // One text event can carry several characters: these five bytes become the two code page bytes
  // 0xE9 and 0x80.
  text("\xC3\xA9\xE2\x82\xAC");  // é€
  text("\xE6\xBC\xA2");             // 漢: beeps, types nothing
  key(SDL_KEYDOWN, SDLK_RALT, KMOD_RALT);  // AltGr, then its character
  text("@");
  key(SDL_KEYUP, SDLK_RALT);
  key(SDL_KEYDOWN, SDLK_SPACE);
  text(" ");
  key(SDL_KEYUP, SDLK_SPACE);
  key(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL);
  key(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL);
  EXPECT_TRUE(pbackendwait(0));
  ppump();
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  // Paint messages depend on the window's state and not on the keys, so they are left out.
  for (const pmsg& m : got)
    if (m.msg != msgPaint) seen.push_back({m.msg, m.wparam});
  // AltGr itself gives no key message, only its character. No text event is pushed for Ctrl+C, so
  // its 3 comes from the key: C is the third letter.
  std::vector<std::pair<uint32_t, uint32_t>> want = {
      {msgChar, 0xE9}, {msgChar, 0x80},       {msgChar, '@'},       {msgKeyDown, vkSpace},
      {msgChar, ' '},  {msgKeyUp, vkSpace},   {msgKeyDown, vkControl}, {msgKeyDown, 'C'},
      {msgChar, 3}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(pbeepcount() - beeps, 1);
  psetwndproc(nullptr);
  pbackendstop();
  unsetenv("VENDRIKA_BACKEND");
  unsetenv("SDL_VIDEODRIVER");
}

// Under SDL2 the clipboard is the desktop's (UTF-8 there, Windows-1252 here);
// headless, and again once the back end stops, it stays inside the process.
TEST(Backend, SdlSharesTheClipboard) {
  setenv("VENDRIKA_BACKEND", "headless", 1);
  pbackendstart(100, 80);
  // Stored in the process before SDL starts; the end of the test expects this same text back.
  ASSERT_TRUE(clipboardsettext("kept here"));
  pbackendstop();
  setenv("VENDRIKA_BACKEND", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (!pbackendstart(200, 100)) {
    unsetenv("VENDRIKA_BACKEND");
    unsetenv("SDL_VIDEODRIVER");
    GTEST_SKIP() << "SDL2 cannot start here";
  }
  // Hides the message list of the same name inside this test.
  std::string got;
  EXPECT_FALSE(clipboardgettext(got)) << "the desktop's clipboard is empty, the in-process text is not read";
  ASSERT_TRUE(clipboardsettext("caf\xE9 costs \x80 5"));
  // SDL hands over an allocated copy, which the caller must release with SDL_free.
  char* desk = SDL_GetClipboardText();
  ASSERT_NE(desk, nullptr);
  EXPECT_STREQ(desk, "caf\xC3\xA9 costs \xE2\x82\xAC 5");
  SDL_free(desk);
  // Text from another program that the code page cannot hold is not ours to read changed.
  ASSERT_EQ(SDL_SetClipboardText("na\xC3\xAFve \xE2\x9C\x93 \xE2\x80\x94"), 0);
  // The check mark has no place in Windows-1252, so the whole read fails and no altered text is
  // returned. The next text passes because ï, € and the long dash map to 0xEF, 0x80 and 0x97.
  EXPECT_FALSE(clipboardgettext(got));
  ASSERT_EQ(SDL_SetClipboardText("na\xC3\xAFve \xE2\x82\xAC \xE2\x80\x94"), 0);
  ASSERT_TRUE(clipboardgettext(got));
  EXPECT_EQ(got, "na\xEFve \x80 \x97");
  // This empties only the desktop's clipboard; the in-process text is still there once the back
  // end has stopped.
  clipboardclear();
  EXPECT_FALSE(clipboardgettext(got));
  pbackendstop();
  unsetenv("VENDRIKA_BACKEND");
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_TRUE(clipboardgettext(got));
  EXPECT_EQ(got, "kept here");
  clipboardclear();
}

}  // namespace
