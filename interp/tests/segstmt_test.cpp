// READ SEGMENT, WRITE VALUE and READ VALUE typed at the console.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/headless.h"
#include "interp/segment.h"
#include "interp/stmtinput.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"

namespace vendrika {
namespace {

std::string shown;

struct SegStmt : ::testing::Test {
  tHeadless h;
  std::string dir;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
    char t[] = "/tmp/segstmtXXXXXX";
    dir = mkdtemp(t);
    dbopenunit((dir + "/t.kzb").c_str(), 1, 1);
    ASSERT_EQ(h.work.msgno, 0);
    shown.clear();
    outhooks.windowtext = [](const char* s, int32_t n) { shown.append(s, size_t(n)); };
    outhooks.consoletext = outhooks.windowtext;
    outhooks.consolenewline = [] {};
  }
  void TearDown() override {
    outhooks = tOutHooks{};
    unitclose(1);
    headlessfree(h);
    langfree();
    std::filesystem::remove_all(dir);
  }
  void line(const std::string& text) {
    h.work.msgno = 0;
    shown.clear();
    headlesstype(text);
  }
  // The segment statements' compile step over the name, with the console's
  // line kept as the line editor left it.
  void segment(int32_t variant, const char* name) {
    tSessionState& s = *h.session;
    std::string keep(s.linebuf, sizeof s.linebuf);
    int32_t end = s.lineend, pos = s.scanpos;
    h.work.msgno = 0;
    setline(name);
    segmentend(variant);
    EXPECT_EQ(h.work.msgno, 0);
    std::memcpy(s.linebuf, keep.data(), keep.size());
    s.lineend = end;
    s.scanpos = pos;
  }
  int32_t entry(const char* name, int32_t cls = kClsVariable) {
    return findsymbol(namecodeof(name, int32_t(std::strlen(name)), nullptr), cls);
  }
  int32_t& cell(const char* name, int32_t k) {
    return h.work.dataarea.at(h.work.dictionary.at(entry(name) + 3) + k);
  }
};

TEST_F(SegStmt, SegmentLoadedAndItsValuesWrittenAndReadBack) {
  segment(kSegOpen, "stock");
  for (const char* l : {"sets", "parts 3", "end", "variables", "count (parts) integer", "end"}) line(l);
  segment(kSegClose, "stock");
  ASSERT_EQ(entry("count"), 0);

  line("read segment stock");
  EXPECT_EQ(shown, "");
  ASSERT_GT(entry("count"), 0);
  EXPECT_GT(entry("parts", kClsSet), 0);

  cell("count", 2) = 17;
  line("write value stock");
  EXPECT_EQ(shown, "");
  cell("count", 2) = 5;
  line("read value stock");
  EXPECT_EQ(shown, "");
  EXPECT_EQ(cell("count", 2), 17);

  line("read segment nothere");
  EXPECT_NE(shown.find(msgtext(734)), std::string::npos) << shown;
  line("read segment");
  EXPECT_NE(shown, "");
}

}  // namespace
}  // namespace vendrika
