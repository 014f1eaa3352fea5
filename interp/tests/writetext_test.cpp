// WRITE statements compiled from program text and run in a headless session,
// and hand-made WRITE records that the compiler does not produce.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/lookup.h"
#include "interp/headless.h"
#include "interp/operand.h"
#include "interp/runjobs.h"
#include "interp/writetext.h"
#include "runtime/outline.h"
#include "runtime/runerror.h"

namespace vendrika {
namespace {

std::string shown;

struct Write : ::testing::Test {
  tHeadless h;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    shown.clear();
    outhooks = tOutHooks{};
    outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
    outhooks.windownewline = [] { shown += '\n'; };
    outhooks.windowwidth = [] { return int32_t(132); };
    outhooks.consoletext = [](const char*, int32_t) {};
    outhooks.consolenewline = [] {};
    ASSERT_TRUE(headlesscreate(h));
    installfilehooks();
    h.work.outstream = kOutStdout;
  }
  void TearDown() override {
    headlessfree(h);
    outhooks = tOutHooks{};
    langfree();
  }
  // Runs the declarations and the lines; what they printed.
  std::string run(const std::string& lines) {
    std::string path = ::testing::TempDir() + "/write-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".klv";
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    std::fputs("sets\n m 3\nend\nvariables\n s (m) = (1, 3)\n t (m, m)\n x\n n integer\nend\n"
               "x = 12\nn = 7\nt(2, 3) = 5\n",
               f);
    std::fputs(lines.c_str(), f);
    std::fclose(f);
    // A fresh session for every program.
    headlessfree(h);
    h = tHeadless{};
    EXPECT_TRUE(headlesscreate(h));
    installfilehooks();
    h.work.outstream = kOutStdout;
    h.session->out.pagewidth = 132;
    shown.clear();
    EXPECT_TRUE(headlessrunfile(path));
    return shown;
  }
  // Runs a hand-made WRITE record (the words behind the job word).
  void runrecord(const std::vector<int32_t>& words) {
    tArea& c = h.work.codearea;
    int32_t at = c.fill;
    c.at(c.fill++) = 23;
    for (int32_t w : words) c.at(c.fill++) = w;
    h.work.pc = at;
    h.work.msgno = 0;
    writetext();
  }
};

TEST_F(Write, ItemListsMakeTheExpectedLines) {
  const std::string blanks(131, ' ');
  struct {
    const char* lines;
    std::string want;
  } cases[] = {
      {"write 'Hello'\n", "Hello\n"},
      {"write ('x is ', x)\n", "x is       12\n"},
      // A field's own width and decimals; a negative width is left-justified.
      {"write (x:10:2)\n", "     12.00\n"},
      {"write ('n:', n:-5, '|')\n", "n:7    |\n"},
      // A column stop cuts a longer line back and pads a shorter one.
      {"write ('abcdefghijklmno', \\10, 'Z')\n", "abcdefghiZ\n"},
      {"write ('ab', \\6, 'c')\n", "ab   c\n"},
      {"write ('a' / 'b')\n", "a\nb\n"},
      // A field's column stop counts from 1, like the column item's.
      {"write ('ab', x\\6)\n", "ab" + std::string(9, ' ') + "12\n"},
      {"write ('abcdefgh', n\\3:-2, '|')\n", "ab7 |\n"},
      // A whole variable writes every element; subscripts fix dimensions.
      {"write (s)\n", "       1       2       3\n"},
      {"write (s(2), s(3))\n", "       2       3\n"},
      {"write (t(2))\n", "       0       0       5\n"},
      // Justification lasts for its own statement only.
      {"write right 'r'\nwrite 'l'\n", blanks + "r\nl\n"},
      {"write center 'mid'\n", std::string(64, ' ') + "mid\n"},
      {"write ()\n", "\n"},
      // No line end: the next line goes on where this one stopped.
      {"write ('one ' +)\nwrite 'two'\n", "one two\n"},
      {"do m\n  write ('pass ', s)\nend\n", "pass        1\npass        2\npass        3\n"},
  };
  for (const auto& k : cases) EXPECT_EQ(run(k.lines), k.want) << k.lines;
}

TEST_F(Write, FailingWriteIsReportedAndTheNextLineRuns) {
  struct {
    const char* line;
    int32_t msgno;
  } cases[] = {
      {"write ('a', nosuch)\n", 101},
      // GOTOXY takes two whole numbers or variables.
      {"write gotoxy(1.5, 2) 'bad'\n", 271},
      {"write gotoxy(1) 'bad'\n", 285},
  };
  for (const auto& k : cases) {
    std::string out = run(std::string(k.line) + "write 'after'\n");
    EXPECT_NE(out.find(msgtext(k.msgno)), std::string::npos) << k.line << out;
    EXPECT_EQ(out.find("bad"), std::string::npos) << k.line << out;
    ASSERT_GE(out.size(), 6u) << k.line;
    EXPECT_EQ(out.substr(out.size() - 6), "after\n") << k.line;
  }
}

TEST_F(Write, RecordsTheCompilerDoesNotMake) {
  run("");
  struct {
    std::vector<int32_t> words;
    int32_t msgno;
  } cases[] = {
      {{kWriteSkip, 99, 0}, 0},
      {{kWritePause, 0, 0}, 0},
      {{kWriteCursor, 0, 1, 0, 1, 0}, 0},
      {{kWriteCursor, -50, 0, 0}, kErrBeyondLimit},
      {{9, 0}, kMsgUnknownJob},
      {{kWriteLeft, kItemSetLabel, 1, 0, 0}, 0},
      // A group over nothing selected is passed over.
      {{kWriteLeft, kItemGroup, 1, 1, kItemGroupEnd, 0, 0}, 0},
      {{kWriteLeft, kItemGroupEnd, 0, 0}, kErrBeyondLimit},
      // A text longer than the line buffer.
      {{kWriteLeft, kItemText, 100000, 0, 0}, kErrBeyondLimit},
      {{kWriteLeft, -50, 0, 0}, kErrBeyondLimit},
  };
  for (const auto& k : cases) {
    int32_t start = h.work.codearea.fill;
    sessionstate().out.justify = 0;
    runrecord(k.words);
    EXPECT_EQ(h.work.msgno, k.msgno) << k.words[0] << " " << k.words[1];
    // Justification returns to the left and no half line stays behind.
    EXPECT_EQ(sessionstate().out.justify, -1);
    EXPECT_EQ(sessionstate().out.linelen, 0);
    if (k.msgno == 0) {
      EXPECT_EQ(h.work.pc, start + int32_t(k.words.size()));
    }
  }
  h.work.msgno = 0;
}

TEST_F(Write, DescriptionsWriteTheVariablesTextOrName) {
  // Without a descriptive text the name stands in for it.
  EXPECT_EQ(run("write (x:l, '|', x:f, '|', x:n)\n"), "X|X: X|X\n");
  // A text (as a bank's catalogue gives it) behind the entry.
  tArea& d = h.work.dictionary;
  int32_t x = findsymbol(namecodeof("x", 1, nullptr), kClsVariable);
  ASSERT_GT(x, 0);
  int32_t lp = d.fill;
  d.at(lp) = 11;
  std::memcpy(d.word(lp + 1), "Total sales", 11);
  d.fill += 4;
  d.at(x + 2) = lp;
  struct {
    std::vector<int32_t> words;
    const char* want;
  } cases[] = {
      {{kWriteLeft, kItemDescription, x, kItemText, 1, '|', kItemDescription, 1, x, kItemText, 1, '|',
        kItemDescription, 2, x, 0, 0},
       "Total sales|X: Total sales|X\n"},
      // Texts only: descriptions are texts.
      {{kWriteTexts, kWriteLeft, kItemDescription, 1, x, 0, 0}, "X: Total sales\n"},
  };
  for (const auto& k : cases) {
    shown.clear();
    runrecord(k.words);
    EXPECT_EQ(h.work.msgno, 0);
    EXPECT_EQ(shown, k.want);
  }
  // An entry that is no variable is refused.
  runrecord({kWriteLeft, kItemDescription, 2, 3, 0, 0});
  EXPECT_EQ(h.work.msgno, kErrBeyondLimit);
  h.work.msgno = 0;
}

TEST_F(Write, TextsOnlyModeSkipsValues) {
  run("");
  // 4 then a list with a text, a value (a loop index operand and its format) and a text.
  shown.clear();
  runrecord({kWriteTexts, kWriteLeft, kItemText, 2, 'a' | 'b' << 8, 6, 0, 0, kItemText, 1, 'c', 0, 0});
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(shown, "abc\n");
}

}  // namespace
}  // namespace vendrika
