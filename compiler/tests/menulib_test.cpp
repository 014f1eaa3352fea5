// MENU LIBRARY typed into a headless session: the file it writes on unit 6
// read back word by word, and the lines it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/menutext.h"
#include "compiler/tests/definefixture.h"
#include "runtime/fileunit.h"

namespace vendrika {
namespace {

// Types MENU LIBRARY blocks through the inherited session and checks what comes of them. An
// accepted block is checked in its file, which is opened again on kLibUnit and followed from the
// header words to the pages and the directory. A refused one is checked by its message and by the
// unit being closed. library() puts the opening line in front of the body, and read() and bytes()
// need the file open on kLibUnit first.
struct MenuLibrary : DefineFixture {
  std::string path;
  void SetUp() override {
    DefineFixture::SetUp();
    path = dir + "/lib.tut";
  }
  std::vector<int32_t> read(int32_t offset, int32_t n) {
    std::vector<int32_t> w(size_t(n), 0);
    // A fatal ASSERT cannot be used in a function that returns a value, so after a failed read the
    // test goes on with what the buffer holds.
    EXPECT_EQ(unitreadwords(kLibUnit, w.data(), n, offset), 0);
    return w;
  }
  std::vector<uint8_t> bytes(int32_t offset, int32_t n) {
    // Words are split low byte first: the word 0x11000100 gives the directory's opening bytes 0,
    // 1, 0, 17.
    std::vector<int32_t> w = read(offset, n);
    std::vector<uint8_t> b;
    for (int32_t v : w)
      for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    return b;
  }
  void library(const std::vector<std::string>& body) {
    std::vector<std::string> all{"menu library \"" + path + "\""};
    all.insert(all.end(), body.begin(), body.end());
    lines(all);
  }
};

TEST_F(MenuLibrary, TwoPagesAndTheDirectoryBehindThem) {
  library({"  Help for the demo", "Endtext", "page \"Keys\" keys", "Arrows move", "Endtext", "page \"Files\"",
           "endtext is a line of the page", "", "Endtext", "end"});
  EXPECT_EQ(reports(), 0) << shown;
  ASSERT_NE(unitopendb(kLibUnit, path.c_str()), 0u);
  std::vector<int32_t> head = read(0, 8);
  EXPECT_EQ(head[2], kLibReserved);
  EXPECT_EQ(head[4], int32_t(namecodeconst("keys")));
  // Page 2 starts where page 1 ends, and the directory where page 2 ends.
  EXPECT_EQ(head[5], head[2] + head[3]);
  EXPECT_EQ(head[7], 0);
  EXPECT_EQ(head[0], head[5] + head[6]);
  // The directory: 0, the heading's count and line, the page count, the names.
  std::vector<uint8_t> d = bytes(head[0], head[1]);
  // 17 is the heading's length without its two leading blanks, and the 2 behind it counts those
  // blanks.
  std::vector<uint8_t> want{0, 1, 0, 17, 2};
  std::string heading = "Help for the demo";
  want.insert(want.end(), heading.begin(), heading.end());
  // The heading's closing length, two pages, then each name between its lengths.
  const std::string names = std::string("\x11\x02\x04Keys\x04\x05") + "Files\x05";
  // The literal is split before Files because F is a hex digit and would be drawn into the \x05
  // escape.
  for (char c : names) want.push_back(uint8_t(c));
  d.resize(want.size());
  EXPECT_EQ(d, want);
  // Page 2 keeps the line that is not a closing line, and the empty one.
  std::vector<uint8_t> p2 = bytes(head[5], head[6]);
  EXPECT_EQ(p2[0], 0);
  EXPECT_EQ(p2[1] | (p2[2] << 8), 2);
}

TEST_F(MenuLibrary, NoPages) {
  library({"Only a heading", "Endtext", "end"});
  EXPECT_EQ(reports(), 0) << shown;
  ASSERT_NE(unitopendb(kLibUnit, path.c_str()), 0u);
  std::vector<int32_t> head = read(0, 3);
  EXPECT_EQ(head[0], kLibReserved);
  EXPECT_EQ(head[2], 0);
  std::vector<uint8_t> d = bytes(head[0], head[1]);
  // 3 bytes of 0 and line count, 3 of lengths and start column, 14 of text: the page count is byte
  // 20.
  size_t behind = 3 + 3 + std::string("Only a heading").size();
  ASSERT_GT(d.size(), behind);
  EXPECT_EQ(d[behind], 0) << "page count";
}

TEST_F(MenuLibrary, TheSeventyFirstPageIsRefused) {
  std::vector<std::string> body{"Heading", "Endtext"};
  for (int i = 1; i <= 71; ++i) body.insert(body.end(), {"page \"P" + std::to_string(i) + "\"", "x", "Endtext"});
  library(body);
  EXPECT_TRUE(reported(kMsgMenuPages)) << shown;
  // The body has no end line, so the refusal itself must close the unit.
  EXPECT_EQ(unitkind(kLibUnit), kUnitClosed);
  EXPECT_EQ(exprstate().resumestate == 41 || exprstate().resumestate == 42 || exprstate().resumestate == 43, false);
}

TEST_F(MenuLibrary, PageLinesThatAreRefused) {
  struct Case {
    const char* line;
    int32_t msg;
  };
  const Case cases[] = {
      {"12 pages", 198}, {"chapter \"One\"", 199}, {"page", 200}, {"page One", 201},
  };
  for (const Case& k : cases) {
    // Cleared so that an earlier case's message cannot satisfy this one.
    shown.clear();
    library({"Heading", "Endtext", k.line});
    EXPECT_TRUE(reported(k.msg)) << k.line << ": " << shown;
    EXPECT_EQ(unitkind(kLibUnit), kUnitClosed) << k.line;
  }
}

}  // namespace
}  // namespace vendrika
