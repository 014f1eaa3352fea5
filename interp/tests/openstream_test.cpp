// OPEN STREAM: a stream over a variable's elements, its address in a
// whole-number variable for controls to show and edit.
#include <string>

#include "headlessfixture.h"
#include "interp/strm.h"
#include "runtime/runerror.h"

namespace vendrika {
namespace {

struct OpenStream : HeadlessFixture {
  void SetUp() override {
    HeadlessFixture::SetUp();
    lines({"sets", "s 3", "end", "variables", "names (s) text 8", "n integer", "pair (s) integer", "r real", "end"});
    lines({"names(1) = 'one'", "names(2) = 'two'", "names(3) = 'three'"});
  }
  int32_t value(const char* name) { return *h.work.dataarea.word(dict(entry(name) + 3)); }
  std::string line(tStream* s, int32_t n) {
    int32_t len = 0;
    if (strmseek(s, 0, n) != 0) return "?";
    const char* t = strmline(s, &len);
    return std::string(t ? t : "", size_t(t ? len : 0));
  }
};

TEST_F(OpenStream, TheVariableTakesAStreamOverTheElements) {
  ASSERT_EQ(out({"open stream (names) into n"}), "");
  uint32_t a = uint32_t(value("n"));
  ASSERT_TRUE(strmvalid(a));
  tStream* s = strmget(a);
  EXPECT_EQ(strmsize(s, 0), 3);
  EXPECT_EQ(line(s, 2), "two");
  // An edit through the stream is the program's value.
  char* p = strmedit(s, 0, 0);
  ASSERT_NE(p, nullptr);
  *p = 'T';
  strmmark(s);
  strmcommit(s);
  EXPECT_NE(out({"write names(2)"}).find("Two"), std::string::npos) << shown;
}

TEST_F(OpenStream, OnlyAOneValueIntegerTakesTheAddress) {
  const struct {
    const char* line;
    int32_t msg;
  } bad[] = {
      {"open stream (names) into r", 435},      // a real would change the address
      {"open stream (names) into pair", 435},   // more than one value
      {"open stream (names) into names", 435},  // a text
      {"open stream (nosuch) into n", 137},
      {"open stream (names)", 137},             // no variable to take it
  };
  for (const auto& b : bad) {
    std::string said = out({b.line});
    EXPECT_NE(said.find(msgtext(b.msg)), std::string::npos) << b.line << ": " << said;
    EXPECT_EQ(value("n"), 0) << b.line;
  }
}

}  // namespace
}  // namespace vendrika
