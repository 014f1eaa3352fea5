/*
 * Checks the clipboard without a real desktop: first that text stays in the process until a back
 * end is set, then that conversion between Windows-1252 and UTF-8 works both ways. A plain string
 * plays the part of the desktop's clipboard.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

TEST(Clipboard, InProcessByDefaultAndABackEndTakesOver) {
  clipboardclear();
  std::string got;
  EXPECT_FALSE(clipboardgettext(got));
  ASSERT_TRUE(clipboardsettext(""));
  EXPECT_TRUE(clipboardgettext(got)) << "an empty text is still text";
  std::string desk;
  // Both functions refer to the local desk, so the back end must be taken away again before this
  // test returns.
  clipboardsetbackend({[&](std::string& out) {
                         out = desk;
                         return !desk.empty();
                       },
                       [&](const std::string& t) {
                         desk = t;
                         return true;
                       }});
  ASSERT_TRUE(clipboardsettext("shared"));
  EXPECT_EQ(desk, "shared");
  clipboardsetbackend({});
  ASSERT_TRUE(clipboardgettext(got));
  EXPECT_EQ(got, "") << "the in-process text was left alone";
  clipboardclear();
}

TEST(Clipboard, TextCrossesBetweenTheCodePageAndUtf8) {
  struct {
    const char* ours;
    const char* utf8;
  } both[] = {
      {"plain", "plain"},
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
      {"\x80\x99\x9F", "\xE2\x82\xAC\xE2\x84\xA2\xC5\xB8"},
      {"\x81\x8D", "\xC2\x81\xC2\x8D"},  // the unassigned bytes keep their C1 code points
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
  };
  // Each pair is checked in both directions, so nothing in this table may be lossy.
  for (const auto& c : both) {
    EXPECT_EQ(clipboardtoutf8(c.ours), c.utf8) << c.ours;
    EXPECT_EQ(clipboardfromutf8(c.utf8), c.ours) << c.utf8;
  }
  // A whole character that does not fit gives one question mark, however many bytes it has, while
  // broken input gives one for each bad byte: the three bytes of U+2713 become one, the two bytes
  // E2 82 become two.
  struct {
    const char* utf8;
    const char* ours;
  } lossy[] = {
      {"\xE2\x9C\x93", "?"},          // not in the code page
      {"\xF0\x9F\x98\x80!", "?!"},    // outside the basic plane
      {"\xC3", "?"},                  // cut short
      {"\xC0\xAF", "??"},             // overlong
      {"a\x80z", "a?z"},              // a stray continuation byte
      {"\xE2\x82", "??"},
  };
  for (const auto& c : lossy) EXPECT_EQ(clipboardfromutf8(c.utf8), c.ours) << c.utf8;
}

}  // namespace
}  // namespace vendrika
