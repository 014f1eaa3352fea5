// The widget table and the entry field over real variable streams.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "fixture.h"
#include "gui/widgets.h"
#include "interp/strm.h"
#include "interp/workarea.h"
#include "mockclass.h"
#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/window.h"
#include "runtime/ossvc.h"

namespace vendrika {
namespace {

using namespace fixture;

// Key codes as the window procedure leaves them.
enum : int32_t {
  // Typed characters above 127 reach the field as 256 plus the byte, so the codes 179 to 189 stay
  // free for editing keys. The byte 184, for instance, is sent as 440 and is not taken for kLeft.
  kBack = 8, kTab = 9, kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlZ = 26, kDel = 179, kDown = 180, kEnd = 181,
  kHome = 182, kIns = 183, kLeft = 184, kRight = 187, kUp = 188, kSpace = 189,
};

// Window 0 with one mock control (number 1) at 10,10 200x20 as the owner.
class Widgets : public Screens {
 protected:
  // The mock class has to be installed before the screen is built, because the screen holds a
  // control of class 9. The beep count is read last, so beeped() counts only what the test itself
  // causes.
  void SetUp() override {
    Screens::SetUp();
    GUIwidgetreset();
    mock::install({9});
    Window w;
    w.type = 4;
    w.g = {0, 0, 0, 400, 300};
    win = GUIscreenbuild(mod->resource(kHeadScreens, "main", screen(w, {{1, item(body(9, {0, 10, 10, 200, 20}, 33))}})),
                         0, nullptr);
    ASSERT_NE(win, nullptr);
    owner = ctl(win->child);
    ASSERT_NE(owner, nullptr);
    clipboardclear();
    beeps = pbeepcount();
  }
  // The widgets go first because their records hold stream addresses. GUIwidgetreset frees the
  // records but not the streams, so those are released here one by one.
  void TearDown() override {
    GUIwidgetreset();
    for (tStream* s : streams) strmrelease(s);
    mock::uninstall();
    Screens::TearDown();
  }
  // A text variable of the given width holding value, and a stream over it.
  tStream* textvar(const char* name, int32_t width, const std::string& value) {
    tArea& d = workstate().dictionary;
    int32_t e = dictappend(namecodeconst(name), 2, 6);
    int32_t t = d.fill;
    d.fill += 3;
    d.at(t) = width, d.at(t + 1) = width;
    // The storage is the width rounded up to whole words plus one spare word. A width of 20 gives
    // 19 / 4 + 1 + 1 = 6 words, or 24 bytes. The value is copied without a length check and must
    // fit in that.
    int32_t count = (width - 1) / 4 + 1 + 1;
    d.at(e + 1) = count;
    d.at(e + 3) = workstate().dataarea.fill;
    std::memset(workstate().dataarea.word(workstate().dataarea.fill), 0, size_t(count) * 4);
    std::memcpy(workstate().dataarea.word(workstate().dataarea.fill), value.data(), value.size());
    workstate().dataarea.fill += count;
    d.at(e + 5) = t, d.at(e + 6) = 0;
    tStream* s = strmopenprog(e);
    EXPECT_NE(s, nullptr);
    streams.push_back(s);
    return s;
  }
  // Binds the owner to the stream and makes an entry field of a kind.
  int32_t field(tStream* s, int32_t kind = 1, int32_t width = 200) {
    // A control reaches its stream in two steps: dataref holds the address of an arena word, and
    // that word holds the stream's address. With a null stream the word is 0, which gives a widget
    // without a stream.
    uint32_t* ref = reinterpret_cast<uint32_t*>(arena(Bytes(4)));
    *ref = s ? rtaddr(s) : 0;
    owner->dataref = int32_t(rtaddr(ref));
    return GUIwidgetcreate(owner->left + 2, owner->top + 2, width, 16, kind, owner);
  }
  std::string line(tStream* s) {
    int32_t n = 0;
    const char* p = strmline(s, &n);
    return std::string(p, size_t(n));
  }
  // Sends one key to widget n and returns the action it answers. The modifier words use 2 for held
  // and 1 for released, and they are put back to 1 so that the next key is not taken as shifted.
  // The paint bracket is there because a key operation runs with font and clip set.
  int32_t key(int32_t code, bool shift = false, bool ctrl = false) {
    wndwords.keycode = code;
    wndwords.shift = shift ? 2 : 1, wndwords.ctrl = ctrl ? 2 : 1;
    GUIbeginpaint(0);
    int32_t r = GUIwidgetkey(n);
    GUIendpaint();
    wndwords.shift = wndwords.ctrl = 1;
    return r;
  }
  void type(const std::string& t) {
    for (unsigned char c : t) key(c > 127 ? 256 + c : c);
  }
  void focus() {
    GUIbeginpaint(0);
    GUIwidgetfocusin(n);
    GUIendpaint();
  }
  tTextWidget* tw() { return static_cast<tTextWidget*>(GUIwidget(n)); }
  int32_t beeped() { return pbeepcount() - beeps; }
  tScreen* win = nullptr;
  tControl* owner = nullptr;
  std::vector<tStream*> streams;
  // Index of the widget under test. key(), focus() and tw() all work on it, so a test sets it
  // before calling them.
  int32_t n = -1;
  int beeps = 0;
};

// Kinds 2, 3, 0 and 13 have no record size, so they are refused before a slot is marked used, and
// the loop can still expect indexes from 0 up. A new widget takes the lowest free slot: with 500
// and 0 free, 0 goes first and then 500, after which the table is full again.
TEST_F(Widgets, TableFillsReusesAndRefuses) {
  tStream* s = textvar("t", 20, "x");
  EXPECT_EQ(field(s, 2), -1);
  EXPECT_EQ(GUIwidgetcreate(0, 0, 10, 10, 3, owner), -1);
  EXPECT_EQ(GUIwidgetcreate(0, 0, 10, 10, 13, owner), -1);
  EXPECT_EQ(GUIwidgetcreate(0, 0, 10, 10, 0, owner), -1);
  for (int32_t i = 0; i < kWidgetSlots; ++i) ASSERT_EQ(GUIwidgetcreate(0, 0, 10, 10, 1, owner), i);
  EXPECT_EQ(GUIwidgetcreate(0, 0, 10, 10, 1, owner), -1);
  GUIwidgetfree(500);
  GUIwidgetfree(0);
  EXPECT_EQ(GUIwidgetcreate(0, 0, 10, 10, 1, owner), 0);
  EXPECT_EQ(GUIwidgetcreate(0, 0, 10, 10, 4, owner), 500);
  EXPECT_EQ(GUIwidgetcreate(0, 0, 10, 10, 1, owner), -1);
}

// A kind register is cleared only when the freed record is the one it names, and activewidget only
// when the freed index is the active one. Freeing the list and the outline therefore leaves the
// focused field active.
TEST_F(Widgets, FreeingClearsActiveAndKindRegisters) {
  tStream* s = textvar("t", 20, "abc");
  n = field(s);
  int32_t list = GUIwidgetcreate(0, 0, 10, 10, 11, owner);
  int32_t outline = GUIwidgetcreate(0, 0, 10, 10, 12, owner);
  ASSERT_GE(list, 0);
  ASSERT_GE(outline, 0);
  EXPECT_NE(widgetregs.kind11, 0u);
  EXPECT_NE(widgetregs.kind12, 0u);
  focus();
  EXPECT_EQ(activewidget, n);
  GUIwidgetfree(list);
  EXPECT_EQ(activewidget, n);  // another widget freed
  EXPECT_EQ(widgetregs.kind11, 0u);
  GUIwidgetfree(outline);
  EXPECT_EQ(widgetregs.kind12, 0u);
  GUIwidgetfree(n);
  EXPECT_EQ(activewidget, -1);
  EXPECT_EQ(widgetregs.record, 0u);
  EXPECT_EQ(widgetregs.text, 0u);
}

TEST_F(Widgets, SettersAndBadIndexDefaults) {
  n = field(textvar("t", 20, "abc"));
  tWidget* w = GUIwidget(n);
  EXPECT_EQ(w->Background, 9);
  EXPECT_EQ(w->Foreground, 1);
  EXPECT_EQ(w->Align, 5);
  // Colour 22 means "leave as it is", separately for each of the two arguments. The call with 22
  // and 5 changes the background alone, and the call with 22 twice changes nothing.
  GUIwidgetcolors(n, 22, 5);
  EXPECT_EQ(w->Foreground, 1);
  EXPECT_EQ(w->Background, 5);
  GUIwidgetcolors(n, 22, 22);
  EXPECT_EQ(w->Background, 5);
  GUIwidgetselcolors(n, 3, 22);
  EXPECT_EQ(w->SelForeground, 3);
  EXPECT_EQ(w->SelBackground, 7);
  // The answers for a bad index differ by call: a key is acNone, so it can go on to other
  // handling, while a double click or a modified check is acHandled.
  for (int32_t bad : {-1, 1000, 999}) {
    EXPECT_EQ(GUIwidgetkey(bad), acNone);
    EXPECT_EQ(GUIwidgetdblclick(bad), acHandled);
    EXPECT_EQ(GUIwidgetmodified(bad), acHandled);
    EXPECT_EQ(GUIwidgetextent(bad), 0);
    EXPECT_EQ(GUIwidgethittest(bad), -1);
    GUIwidgetpaint(bad);
    GUIwidgetfree(bad);
  }
  // A list without a current row commits nothing and measures no rows.
  int32_t l = GUIwidgetcreate(0, 0, 10, 10, 4, owner);
  EXPECT_EQ(GUIwidgetdblclick(l), acHandled);
  EXPECT_EQ(GUIwidgetextent(l), 0);
}

TEST_F(Widgets, WithoutALiveStreamNothingRuns) {
  // A control without a stream still gets a widget and a valid index. It is the wrappers that
  // refuse to run its operations.
  n = field(nullptr);
  ASSERT_GE(n, 0);
  EXPECT_EQ(key('a'), acNone);
  // A word naming no stream (a stale or forged address) is never used.
  tStream* s = textvar("t", 20, "abc");
  n = field(s);
  GUIwidget(n)->Stream = rtaddr(s) + 4;
  EXPECT_EQ(key('a'), acNone);
  EXPECT_EQ(GUIwidgetmodified(n), acHandled);
}

TEST_F(Widgets, FontZeroKeepsFieldsAndMeasures) {
  n = field(textvar("t", 20, "abc"));
  tWidget* w = GUIwidget(n);
  // Three different values, so that fields stored in each other's place would show.
  w->FontFamily = 2, w->FontHeight = 3, w->FontWeight = 4;
  GUIbeginpaint(0);
  GUIwidgetfont(n, 0, 0, 0);
  GUIendpaint();
  EXPECT_EQ(w->FontFamily, 2);
  EXPECT_EQ(w->FontWeight, 4);
  EXPECT_EQ(w->FontHeight, 3);  // the entry field has no FontChanged: nothing measured
}

TEST_F(Widgets, SpaceDownThenUpAndKeyActions) {
  struct Case {
    int32_t code, space, shift, want;
  } cases[] = {{kSpace, 2, 1, acSpaceDown}, {kSpace, 1, 1, acSpaceUp}, {kRight, 1, 1, acRight},
               {kLeft, 1, 1, acLeft},       {kUp, 1, 1, acUp},           {kDown, 1, 1, acDown},
               {kTab, 1, 1, acTab},         {kTab, 1, 2, acBackTab},     {10, 1, 1, acBackTab},
               {13, 1, 1, acEnter},         {'a', 1, 1, acNone},         {256 + 0xE9, 1, 1, acNone}};
  // GUIkeyaction needs no widget, only the key words. Space gives the same key class when pressed
  // and released, and the space word tells them apart: 2 is down, 1 is up. Code 10 counts as a
  // back tab even without shift.
  for (const Case& c : cases) {
    wndwords.keycode = c.code, wndwords.space = c.space, wndwords.shift = c.shift;
    EXPECT_EQ(GUIkeyaction(), c.want) << c.code;
  }
  wndwords.space = wndwords.shift = 1;
}

TEST_F(Widgets, ModifiedFollowsTheStreamLine) {
  tStream* s = textvar("t", 20, "abc");
  n = field(s);
  EXPECT_EQ(GUIwidgetmodified(n), acHandled);
  // StreamLine is the widget's copy of word 13 of the stream. Changing that word behind the
  // widget's back makes the two differ until the focus operation takes the new value over.
  s[13] += 1;
  EXPECT_EQ(GUIwidgetmodified(n), acChanged);
  focus();  // the widget takes the line
  EXPECT_EQ(GUIwidgetmodified(n), acHandled);
}

// ---- the entry field

TEST_F(Widgets, FocusSelectsAllAndTypingReplaces) {
  tStream* s = textvar("t", 20, "abc");
  n = field(s);
  focus();
  EXPECT_EQ(tw()->Caret, 3);
  EXPECT_EQ(tw()->SelStart, 0);
  EXPECT_EQ(tw()->SelEnd, 3);
  EXPECT_EQ(key('x'), acHandled);
  EXPECT_EQ(line(s), "x");
  // The insertion removed the selection 0 to 3 and put one character in its place, so the caret
  // stands at 1. An Anchor of -1 means that nothing is selected.
  EXPECT_EQ(tw()->Caret, 1);
  EXPECT_EQ(tw()->Anchor, -1);
}

TEST_F(Widgets, CaretAndSelectionKeys) {
  tStream* s = textvar("t", 40, "one two three");
  n = field(s);
  focus();
  // Home at 0 changes nothing, not even the selection.
  key(kHome);
  EXPECT_EQ(tw()->Caret, 0);
  tw()->Anchor = 2;
  key(kHome);
  EXPECT_EQ(tw()->Anchor, 2);
  tw()->Anchor = -1;
  // Shift starts a selection at the old caret, here 0, and the caret goes on to the length, 13.
  // The unshifted Left that follows drops the selection and steps one back from 13.
  key(kEnd, true);
  EXPECT_EQ(tw()->Anchor, 0);
  EXPECT_EQ(tw()->Caret, 13);
  EXPECT_EQ(tw()->SelEnd, 13);
  key(kLeft);
  EXPECT_EQ(tw()->Anchor, -1);
  EXPECT_EQ(tw()->Caret, 12);
  key(kHome);
  key(kRight, false, true);
  EXPECT_EQ(tw()->Caret, 4);
  tw()->Caret = 3;  // the blank after "one"
  // A word step from a blank passes the whole next word: from 3 it goes to 8, the start of
  // "three", and not to 4.
  key(kRight, false, true);
  EXPECT_EQ(tw()->Caret, 8);
  key(kRight, true, true);
  EXPECT_EQ(tw()->Anchor, 8);
  EXPECT_EQ(tw()->Caret, 13);
  key(kLeft, false, true);
  EXPECT_EQ(tw()->Caret, 8);
  // Backspace at 8 removes the blank at 7 and leaves the caret at 7, where Ctrl+Del then cuts off
  // "three".
  key(kBack);
  EXPECT_EQ(line(s), "one twothree");
  key(kDel, false, true);  // caret 7: to the end
  EXPECT_EQ(line(s), "one two");
  // Ctrl+Z and other control characters insert nothing.
  key(kCtrlZ);
  key(1);
  EXPECT_EQ(line(s), "one two");
}

TEST_F(Widgets, InputTypesRefuseWithABeep) {
  tStream* s = textvar("i", 20, "123456789");
  n = field(s);
  GUIwidgetsetinput(n, 2);
  focus();
  key(kEnd);
  // Input type 2 refuses a tenth digit although the width of 20 has room for it.
  key('0');
  EXPECT_EQ(line(s), "123456789");
  EXPECT_EQ(beeped(), 1);
  tStream* d = textvar("d", 20, "1.5");
  n = field(d);
  GUIwidgetsetinput(n, 3);
  focus();
  key(kEnd);
  key('.');
  key('7');
  EXPECT_EQ(line(d), "1.57");
  // The count runs from SetUp, so it is one beep for the tenth digit and one for the second
  // decimal point. The 7 is accepted silently.
  EXPECT_EQ(beeped(), 2);
}

// Types 2 and 3 keep the text up to the first character that does not fit and do not beep. Type 1
// turns a tab or a line break into one blank, CR and LF together counting as one, but refuses the
// whole text for another control character or for too great a length.
TEST_F(Widgets, PasteFiltersAndCuts) {
  struct Case {
    int32_t input;
    std::string before, clip, after;
    int32_t beeps;
  } cases[] = {
      {2, "", "12a34", "12", 0},
      {3, "", "1.2.3", "1.2", 0},
      {1, "", "a\r\nb", "a b", 0},
      {1, "", "a\tb\nc", "a b c", 0},
      {1, "", "a\x01" "b", "", 1},
      {1, "xy", std::string(19, 'z'), "xy", 1},  // over the display width of 20
  };
  for (const Case& c : cases) {
    tStream* s = textvar("p", 20, c.before);
    n = field(s);
    GUIwidgetsetinput(n, c.input);
    focus();
    // End drops the selection made by the focus. Otherwise the 19 characters would replace "xy"
    // and fit into 20, whereas 2 + 19 = 21 is refused.
    key(kEnd);
    clipsettext(c.clip.c_str());
    int32_t b = pbeepcount();
    key(kCtrlV);
    EXPECT_EQ(line(s), c.after) << c.clip;
    EXPECT_EQ(pbeepcount() - b, c.beeps) << c.clip;
  }
}

TEST_F(Widgets, EmptiedFieldOverwritesThePlaceholder) {
  for (bool paste : {false, true}) {
    tStream* s = textvar("e", 20, "42");
    n = field(s);
    focus();
    key(kDel);  // the whole text selected: deleted, committed
    // State 2 marks the field as emptied, so a single character left in the line counts as a
    // placeholder. The next typed or pasted text replaces it and sets the state back to 1; without
    // the mark the 7 would be added to the 0.
    EXPECT_EQ(tw()->ContentState, 2);
    // Whatever the commit leaves, one character stands in for the empty line.
    if (line(s).empty()) strmedit(s, 1, 0)[0] = '0';
    ASSERT_EQ(line(s).size(), 1u);
    if (paste) {
      clipsettext("7");
      key(kCtrlV);
    } else {
      key('7');
    }
    EXPECT_EQ(line(s), "7") << paste;
    EXPECT_EQ(tw()->ContentState, 1);
  }
}

TEST_F(Widgets, MaskedFieldCopiesNothing) {
  tStream* s = textvar("m", 20, "secret");
  n = field(s);
  GUIwidgetsetmask(n, 2);
  focus();
  clipsettext("before");
  // The focus has selected the whole text, so each of these keys would have something to copy.
  // With mask mode 2 the clipboard keeps its old text, and the cut does not delete either.
  key(kCtrlC);
  key(kIns, false, true);
  key(kCtrlX);
  char buf[32] = {};
  EXPECT_EQ(clipgettext(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "before");
  EXPECT_EQ(line(s), "secret");
  // Unmasked, copy and cut work.
  GUIwidgetsetmask(n, 1);
  key(kCtrlX);
  EXPECT_EQ(clipgettext(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "secret");
  EXPECT_EQ(line(s), "");
}

// The variable is 300 wide, but its line ends at 256 characters. The 257th is refused with a beep
// although the width would allow it.
TEST_F(Widgets, LineLimitIsTheSmallerOfStreamAndWidth) {
  std::string full(256, 'a');
  tStream* s = textvar("long", 300, full);
  n = field(s);
  EXPECT_EQ(line(s).size(), 256u);
  focus();
  key(kEnd);
  key('b');
  EXPECT_EQ(line(s), full);
  EXPECT_EQ(beeped(), 1);
}

TEST_F(Widgets, CharactersAboveAsciiAreTyped) {
  tStream* s = textvar("u", 20, "");
  n = field(s);
  focus();
  // Each character is one byte in the stream, so the three typed characters make a line of three
  // bytes. The code 256 + 0x81 = 385 has no character behind it and is refused with a beep.
  type("\xE9\x80\xA0");  // é, €, no-break space
  key(256 + 0x81);        // unassigned in Windows-1252
  EXPECT_EQ(line(s), "\xE9\x80\xA0");
  EXPECT_EQ(beeped(), 1);
}

TEST_F(Widgets, PointerPlacesDragsAndSelectsWords) {
  tStream* s = textvar("w", 40, "one two");
  n = field(s);
  focus();
  GUIbeginpaint(0);
  GUIsetfont(0, 0, 0, 0);
  // Text starts one pixel inside the widget. The positions below are built from measured character
  // widths instead of fixed pixels, so they follow the font in use.
  int32_t x0 = tw()->X + 1, wo = GUIcharw('o'), wn = GUIcharw('n');
  GUIendpaint();
  auto pressat = [&](int32_t x) {
    wndwords.pointerx = x;
    GUIbeginpaint(0);
    GUIwidgetpress(n);
    GUIendpaint();
    return tw()->Caret;
  };
  EXPECT_EQ(pressat(tw()->X), 0);
  EXPECT_EQ(pressat(x0 + wo / 2 - 1), 0);          // left half of 'o'
  EXPECT_EQ(pressat(x0 + wo + wn / 2 + 2), 2);      // right half of 'n'
  // The drag ends far to the right of the text. The caret stops at the length, 7, and the anchor
  // stays at 2, where the last press put it.
  wndwords.pointerx = x0 + 200;
  GUIbeginpaint(0);
  GUIwidgetdrag(n);
  GUIendpaint();
  EXPECT_EQ(tw()->Caret, 7);
  EXPECT_EQ(tw()->Anchor, 2);
  // With the caret inside "two", word selection runs from the word's start at 4 to its end at 7.
  tw()->Caret = 5;
  GUIbeginpaint(0);
  GUIwidgetselword(n);
  GUIendpaint();
  EXPECT_EQ(tw()->Anchor, 4);
  EXPECT_EQ(tw()->Caret, 7);
}

TEST_F(Widgets, DisplayFieldStepsWithinItsLines) {
  tStream* s = textvar("k", 20, "a");
  n = field(s, 5);
  focus();
  // ShownLine runs from 1 to LineCount. From 1, Down and Right lead to 2 and 3 and answer
  // acChanged; a step past either end answers acHandled and moves nothing. Tab is passed on for
  // the focus, and letters are swallowed.
  tw()->LineCount = 3;
  tw()->ShownLine = 1;
  EXPECT_EQ(key(kUp), acHandled);
  EXPECT_EQ(tw()->ShownLine, 1);
  EXPECT_EQ(key(kDown), acChanged);
  EXPECT_EQ(key(kRight), acChanged);
  EXPECT_EQ(key(kDown), acHandled);
  EXPECT_EQ(tw()->ShownLine, 3);
  EXPECT_EQ(key(kLeft), acChanged);
  EXPECT_EQ(key(kTab), acTab);
  EXPECT_EQ(key('x'), acHandled);
}

// Under SDL2 the field's clipboard is the desktop's: text another program put
// there in UTF-8 pastes, and copies back unchanged.
class SdlWidgets : public Widgets {
 protected:
  // The variables must be set before the backend starts, since the backend and SDL choose their
  // drivers then. SDL's dummy driver needs no display.
  void SetUp() override {
    setenv("VENDRIKA_BACKEND", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    started = pbackendstart(800, 600);
    if (!started) GTEST_SKIP() << "SDL2 cannot start here";
    Widgets::SetUp();
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp. In that case Widgets::SetUp never ran, so its
    // counterpart must not run either; the variables are removed in both cases so that later tests
    // do not inherit them.
    if (started) {
      Widgets::TearDown();
      pbackendstop();
    }
    unsetenv("VENDRIKA_BACKEND");
    unsetenv("SDL_VIDEODRIVER");
  }
  bool started = false;
};

TEST_F(SdlWidgets, DesktopTextPastesAndCopiesBack) {
  tStream* s = textvar("c", 40, "");
  n = field(s);
  focus();
  ASSERT_EQ(SDL_SetClipboardText("na\xC3\xAFve \xE2\x82\xAC"), 0);
  key(kCtrlV);
  // The stream holds one byte per character in Windows-1252: the two UTF-8 bytes of ï become EF,
  // and the three of € become 80.
  EXPECT_EQ(line(s), "na\xEFve \x80");
  key(kHome, true);
  key(kEnd, true);
  key(kCtrlC);
  char* back = SDL_GetClipboardText();
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back, "na\xC3\xAFve \xE2\x82\xAC");
  // SDL allocates the returned text, and the caller has to give it back with SDL_free.
  SDL_free(back);
  // 漢 cannot be held: nothing changed is pasted.
  ASSERT_EQ(SDL_SetClipboardText("\xE6\xBC\xA2"), 0);
  key(kEnd);
  int32_t b = beeped();
  key(kCtrlV);
  EXPECT_EQ(line(s), "na\xEFve \x80");
  EXPECT_EQ(beeped() - b, 1);
  char buf[8];
  // The failure is told apart from success by the result: 4 here, against 0 when text was read.
  EXPECT_EQ(clipgettext(buf, sizeof buf), 4);
}

}  // namespace
}  // namespace vendrika
