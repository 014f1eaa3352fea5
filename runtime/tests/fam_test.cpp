#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/arena.h"
#include "runtime/errsys.h"
#include "runtime/famerror.h"
#include "runtime/famframe.h"
#include "runtime/famos.h"

using namespace vendrika;

namespace {

// An argument of a call in program order: a word, or a text when text is set.
struct Arg {
  uint32_t word = 0;
  const char* text = nullptr;
};

struct FamFixture : ::testing::Test {
  std::vector<void*> blocks;
  uint8_t* data = nullptr;  // the caller's variables
  std::filesystem::path home, old;

  void SetUp() override {
    data = static_cast<uint8_t*>(getmem(4096));
    std::memset(data, 0, 4096);
    famdata = rtregion{rtaddr(data), 4096};
    fambadaddress = 0;
    home = std::filesystem::temp_directory_path() / ("famtest" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // The error system reads its message files from the working directory.
    old = std::filesystem::current_path();
    std::filesystem::current_path(home);
    for (const char* f : {"DevMsg.err", "GLMMsg.err"})
      std::filesystem::copy_file(std::filesystem::path(VENDRIKA_SOURCE_DIR) / "data" / f, home / f);
    errshutdown();
    while (errdepth() > 0) errpopframe();
    errclearcode();
    errsetboxflag(false);
  }
  void TearDown() override {
    for (void* p : blocks) freemem(p);
    freemem(data);
    famdata = rtregion{};
    while (errdepth() > 0) errpopframe();
    errshutdown();
    errsetboxflag(true);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(home);
  }
  uint32_t var(int k) const { return rtaddr(data) + 4u * uint32_t(k); }

  // Lays the arguments out as the machine leaves them: the last argument at
  // the frame position, the first deepest. Returns the frame and its size.
  uint32_t frame(const std::vector<Arg>& args, uint32_t* size) {
    std::vector<uint8_t> b;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
      if (it->text) {
        uint32_t n = uint32_t(std::strlen(it->text));
        uint8_t len[4];
        putu32(len, n);
        b.insert(b.end(), len, len + 4);
        b.insert(b.end(), it->text, it->text + n);
        b.push_back(0);
      } else {
        uint8_t w[4];
        putu32(w, it->word);
        b.insert(b.end(), w, w + 4);
      }
    }
    void* p = getmem(b.size() + 16);
    blocks.push_back(p);
    if (!b.empty()) std::memcpy(p, b.data(), b.size());
    *size = uint32_t(b.size());
    return rtaddr(p);
  }
};

// The arguments of one operation in program order: 'w' a word, 't' a text.
struct Op {
  int family;
  int op;
  const char* args;
};

uint32_t callfam(int family, int op, uint32_t f) {
  switch (family) {
    case 188: return engos(op, f);
    case 190: return engfile(op, f);
    case 195: return engerror(op, f);
    case 201: return engprocstub(op, f);
    default: return engproc(op, f);
  }
}

TEST_F(FamFixture, EveryOperationTakesExactlyItsArguments) {
  const Op ops[] = {
      // Files, directories, clock.
      {190, 0, "t"}, {190, 1, "t"}, {190, 2, "w"}, {190, 3, "wt"}, {190, 4, "www"}, {190, 5, "w"},
      {190, 6, "w"}, {190, 7, "w"}, {190, 8, "wwwwww"}, {190, 9, "wwww"}, {190, 10, "wt"},
      {190, 11, "wt"}, {190, 12, "wt"}, {190, 13, ""}, {190, 14, "ww"}, {190, 15, ""},
      // Processes.
      {203, 0, "twww"}, {203, 1, "w"}, {203, 2, "ww"}, {203, 3, "ww"}, {203, 4, "wwwww"}, {203, 5, "t"},
      {203, 6, "www"}, {203, 7, ""}, {201, 0, "t"}, {201, 1, ""},
      // Operating system.
      {188, 0, "wwtt"}, {188, 1, "ww"}, {188, 2, "ww"}, {188, 3, ""}, {188, 4, "w"}, {188, 5, "w"},
      {188, 6, "wttw"}, {188, 7, "wwt"}, {188, 8, ""}, {188, 9, "w"}, {188, 10, ""}, {188, 11, "w"},
      {188, 12, "www"}, {188, 13, "w"}, {188, 14, "wt"}, {188, 15, "wwwwwww"}, {188, 16, "ww"},
      {188, 17, "wtt"}, {188, 18, ""}, {188, 19, "w"}, {188, 20, ""}, {188, 21, "w"}, {188, 22, "w"},
      {188, 23, "wwt"}, {188, 24, "wt"}, {188, 25, "t"}, {188, 26, ""}, {188, 27, "w"}, {188, 28, "w"},
      {188, 29, "wttww"}, {188, 30, "wwtw"}, {188, 31, "wwtww"}, {188, 32, "t"}, {188, 33, "wwtt"},
      {188, 34, "wtt"}, {188, 35, "w"}, {188, 36, "w"}, {188, 37, "w"}, {188, 38, "wttt"}, {188, 39, "t"},
      {188, 40, "tt"}, {188, 41, "wwtw"}, {188, 42, "wwtt"}, {188, 43, ""},
      // Error system.
      {195, 0, "w"}, {195, 1, ""}, {195, 2, ""}, {195, 3, "w"}, {195, 4, "w"}, {195, 5, "www"},
      {195, 6, "ww"}, {195, 7, ""}, {195, 8, "ww"}, {195, 9, "ww"}, {195, 10, "wt"}, {195, 11, "ww"},
      {195, 12, "wt"}, {195, 13, "wtt"}, {195, 14, "w"}, {195, 15, "t"}, {195, 16, "tt"}, {195, 17, ""},
      {195, 18, ""}, {195, 19, ""}, {195, 20, ""}, {195, 21, ""}, {195, 22, ""},
  };
  errsetboxflag(false);
  for (const Op& o : ops) {
    SCOPED_TRACE(std::to_string(o.family) + " op " + std::to_string(o.op));
    std::vector<Arg> args;
    for (const char* p = o.args; *p; ++p) args.push_back(*p == 't' ? Arg{0, "x"} : Arg{0, nullptr});
    // A word under the arguments that no operation may take.
    args.insert(args.begin(), Arg{0xDEADBEEF, nullptr});
    uint32_t size = 0;
    uint32_t f = frame(args, &size);
    EXPECT_EQ(callfam(o.family, o.op, f), f + size - 4);
    EXPECT_EQ(fambadaddress, 0);
  }
  errreset();
}

TEST_F(FamFixture, AFrameThatCannotBeReadIsLeftWhole) {
  uint32_t bad = arenatop() + 64;
  for (auto [family, op] : {std::pair{190, 3}, {188, 38}, {195, 13}, {203, 0}}) EXPECT_EQ(callfam(family, op, bad), bad);
}

TEST_F(FamFixture, ErrorFamilyRoundTrip) {
  errsetboxflag(false);
  errreset();
  uint32_t size;
  // push code 42, add an argument, pop it into a text variable.
  callfam(195, 9, frame({{var(0)}, {42}}, &size));
  EXPECT_EQ(geti32(data), 1);
  callfam(195, 0, frame({{var(1)}}, &size));
  EXPECT_EQ(geti32(data + 4), 42);
  callfam(195, 10, frame({{var(2)}, {0, "hello"}}, &size));
  EXPECT_EQ(geti32(data + 8), 1);
  callfam(195, 8, frame({{var(3)}, {var(10)}}, &size));
  EXPECT_EQ(geti32(data + 12), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(data + 40), "hello");
  // Nothing left to pop: 0, and the variable is kept.
  callfam(195, 8, frame({{var(3)}, {var(10)}}, &size));
  EXPECT_EQ(geti32(data + 12), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(data + 40), "hello");
  callfam(195, 2, frame({}, &size));
  EXPECT_EQ(errgetcode(), 0);
  errreset();
}

TEST_F(FamFixture, AddressesOutsideTheDataAreNeverWritten) {
  uint8_t* other = static_cast<uint8_t*>(getmem(64));
  putu32(other, 77);
  uint32_t size;
  callfam(190, 7, frame({{rtaddr(other)}}, &size));
  EXPECT_EQ(getu32(other), 77u);
  EXPECT_EQ(fambadaddress, 1);
  // A text variable that runs to the end of the data is cut there.
  fambadaddress = 0;
  callfam(195, 5, frame({{9001}, {var(1023)}, {var(0)}}, &size));
  EXPECT_EQ(fambadaddress, 0);
  freemem(other);
}

TEST_F(FamFixture, ResultsOfFileProcessAndSystemOperations) {
  uint32_t size;
  callfam(190, 7, frame({{var(0)}}, &size));
  EXPECT_GT(geti32(data), 1600000000);
  // Today's date goes into the first length characters only.
  std::memcpy(data + 16, "ABCDEFGH", 8);
  callfam(190, 14, frame({{3}, {var(4)}}, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 19), 5), "DEFGH");
  EXPECT_NE(std::string(reinterpret_cast<char*>(data + 16), 3), "ABC");
  // Clipboard formats outside the table are not available.
  callfam(188, 1, frame({{var(8)}, {25}}, &size));
  EXPECT_EQ(geti32(data + 32), 4);
  // Registry round trip under the application key.
  callfam(188, 38, frame({{var(9)}, {0, "Test"}, {0, "Name"}, {0, "value"}}, &size));
  EXPECT_EQ(geti32(data + 36), 1);
  putu32(data + 40, 32);
  callfam(188, 29, frame({{var(11)}, {0, "Test"}, {0, "Name"}, {var(20)}, {var(10)}}, &size));
  EXPECT_EQ(geti32(data + 44), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(data + 80), "value");
  // A wait on a handle that is no process.
  callfam(203, 6, frame({{12345}, {0}, {var(12)}}, &size));
  EXPECT_EQ(geti32(data + 48), -1);
  // The file search of a directory with one file.
  std::filesystem::path dir = home / "find";
  std::filesystem::create_directories(dir);
  FILE* fp = std::fopen((dir / "one.txt").c_str(), "w");
  std::fclose(fp);
  std::string pattern = (dir / "*.txt").string();
  callfam(190, 10, frame({{var(13)}, {0, pattern.c_str()}}, &size));
  uint32_t h = getu32(data + 52);
  ASSERT_NE(h, 0u);
  callfam(190, 4, frame({{h}, {0}, {var(30)}}, &size));
  EXPECT_STREQ(reinterpret_cast<char*>(data + 120), "one.txt");
  callfam(190, 4, frame({{h}, {0}, {var(30)}}, &size));
  EXPECT_STREQ(reinterpret_cast<char*>(data + 120), " ");
  callfam(190, 2, frame({{h}}, &size));
}

}  // namespace
