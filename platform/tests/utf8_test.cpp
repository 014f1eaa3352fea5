// The strict conversion between UTF-8 and Windows-1252.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace vendrika {
namespace {

TEST(Utf8, ConvertsBothWaysOrRefusesWhole) {
  struct {
    std::string utf8;
    bool ok;
    std::string ours;
  } cases[] = {
      {"plain ASCII", true, "plain ASCII"},
      {"\xC3\xA9", true, "\xE9"},                     // é
      {"\xE2\x82\xAC" "5", true, "\x80" "5"},         // €5
      {"Gr\xC3\xBC\xC3\x9F" "e", true, "Gr\xFC\xDF" "e"},
      {"\xC2\x81\xC2\x9D", true, "\x81\x9D"},         // the unassigned bytes by their C1 code points
      {"a\xE6\xBC\xA2", false, ""},                   // 漢: not in the code page
      {"\xF0\x9F\x98\x80", false, ""},                // outside the basic plane
      {"\xC2\x80", false, ""},                        // C1 PAD: the byte 0x80 is the euro sign
      {"\xC3", false, ""},                            // cut short
      {"\xC0\xAF", false, ""},                        // overlong
      {"\xED\xA0\x80", false, ""},                    // a surrogate
      {"a\x80z", false, ""},                          // a stray continuation byte
      {"", true, ""},
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(putf8tocp1252(c.utf8, out), c.ok) << c.utf8;
    if (!c.ok) continue;
    EXPECT_EQ(out, c.ours) << c.utf8;
    EXPECT_EQ(pcp1252toutf8(out), c.utf8) << c.utf8;
  }
}

}  // namespace
}  // namespace vendrika
