// Template statements typed at the console: an interface phrase recognised,
// its template compiled and the statement run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "interp/cmdloop.h"
#include "interp/headless.h"
#include "interp/stmtinput.h"
#include "runtime/arena.h"
#include "runtime/outline.h"

namespace vendrika {
namespace {

using Bytes = std::vector<uint8_t>;

std::string shown;

struct TemplateStmt : ::testing::Test {
  tHeadless h;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
    shown.clear();
    outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
    outhooks.consoletext = outhooks.windowtext;
    outhooks.consolenewline = [] {};
  }
  void TearDown() override {
    outhooks = tOutHooks{};
    headlessfree(h);
    langfree();
  }
  int32_t line(const std::string& text) {
    h.work.msgno = 0;
    shown.clear();
    return headlesstype(text);
  }
  // An interface whose one phrase is the word, compiled by the template:
  // one argument, a name, emitted as a number.
  void definephrase(const char* word) {
    tModuleLevel& m = h.modules.level[h.modules.current];
    int32_t e = defineentry(kHeadInterfaces, 0, "iface");
    ASSERT_NE(e, 0);
    Bytes tpl = {0, 0, 2, 1, 0};
    putu16(tpl.data(), uint16_t(tpl.size()));
    tpl.insert(tpl.end(), {1, 5, 5, 0, 0, 0, 1, 3, 0, 1, 1, 0});
    Bytes body(8, 0);
    body[5] = 3;
    putu16(body.data() + 3, 8);
    Bytes sec{0};
    Bytes rec(7, 0);
    rec[6] = 1;
    rec.insert(rec.end(), word, word + std::strlen(word) + 1);
    sec.insert(sec.end(), rec.begin(), rec.end());
    putu16(sec.data() + 1 + 4, uint16_t(sec.size()));
    sec.insert(sec.end(), tpl.begin(), tpl.end());
    body.insert(body.end(), sec.begin(), sec.end());
    std::memcpy(m.bytes() + m.areafill, body.data(), body.size());
    putu32(m.bytes() + e, uint32_t(m.areafill));
    putu16(m.bytes() + e + 4, uint16_t(body.size()));
    m.areafill += int32_t(body.size());
  }
};

TEST_F(TemplateStmt, TypedTemplateStatementCompilesAndRuns) {
  definephrase("show");
  int32_t fill = h.work.codearea.fill;
  EXPECT_EQ(line("show abc"), kResumeNextLine);
  EXPECT_EQ(shown, "");
  // It ran at once, so its code is gone again.
  EXPECT_EQ(h.work.codearea.fill, fill);
  EXPECT_EQ(h.comp.templateaddr, 0u);

  // The template's own errors are reported and the loop goes on.
  line("show abc more");
  EXPECT_NE(shown.find(msgtext(221)), std::string::npos) << shown;
  EXPECT_EQ(h.work.codearea.fill, fill);
  line("show");
  EXPECT_NE(shown.find(msgtext(212)), std::string::npos) << shown;
  EXPECT_EQ(line("show xyz"), kResumeNextLine);
  EXPECT_EQ(shown, "");
}

}  // namespace
}  // namespace vendrika
