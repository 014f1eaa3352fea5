// The screen statements of the language description: opening a screen by
// name, closing the current window and refreshing the controls bound to
// variables, each compiled by its template into the operations the screen
// layer serves.
#include <string>
#include <vector>

#include "compiler/expr.h"
#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "compiler/recognise.h"
#include "compiler/stmt.h"
#include "compiler/template.h"
#include "corefixture.h"

namespace vendrika {
namespace {

using Bytes = std::vector<uint8_t>;

// Operand words are stored low byte first, so 65536 becomes the bytes 0, 0, 1, 0.
Bytes word(uint32_t w) { return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

struct ScreenStatements : testing::CoreFixture {
  void SetUp() override {
    CoreFixture::SetUp();
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
  }
  void TearDown() override {
    langfree();
    CoreFixture::TearDown();
  }
  // Returns the bytes between the job word and the end operation, or nothing when err comes back
  // nonzero.
  Bytes compile(const std::string& line, int32_t* err) {
    setline(line);
    // Each later step runs only while the message is 0, so one left by an earlier line would block
    // this one.
    setmsg(0);
    int32_t start = st.codearea.fill;
    int32_t code = recognisestatement();
    Bytes out;
    // Only kind 15 goes on to the template matcher, with stmty picking the template; another kind
    // is turned into an error here.
    if (!msg() && stmtkind(code) != 15) setmsg(3);
    if (!msg()) matchstatement(stmty(code));
    *err = msg();
    if (!*err) {
      const uint8_t* c = reinterpret_cast<const uint8_t*>(st.codearea.word(start + 1));
      // emitpos also counts the four bytes of the job word, which c skips: at emitpos 10 the end
      // operation is c[5] and the statement is c[0] to c[4].
      EXPECT_EQ(c[compilestate().emitpos - 5], op::END) << line;
      out.assign(c, c + compilestate().emitpos - 5);
    }
    // The bytes are already copied out, so the next line can compile over the same place.
    st.codearea.fill = start;
    return out;
  }
  // A variable's reference as the refresh frame holds it.
  static Bytes ref(int32_t e) { return cat({{op::SETPUSH}, word(uint32_t(e)), {26}, word(65536), {39}}); }
};

TEST_F(ScreenStatements, CompileToTheirOperations) {
  setmsg(0);
  // The screen needs only a directory entry here, since the statement compiles to its handle.
  ASSERT_NE(defineentry(kHeadScreens, 0, "main"), 0);
  uint32_t handle = findresource(kHeadScreens, "main");
  ASSERT_NE(handle, 0u);
  int32_t a = makevar("a", -1), b = makevar("b", -1), c = makevar("c", 0);
  struct Case {
    std::string line;
    Bytes code;
  } cases[] = {
      {"open screen main", cat({{170}, word(handle * 65536 + 13), {155}})},
      {"close window", {158}},
      {"refresh a", cat({ref(a), {26}, word(1), {207}})},
      {"refresh a b c", cat({ref(a), ref(b), ref(c), {26}, word(3), {207}})},
  };
  for (const Case& k : cases) {
    int32_t err = -1;
    EXPECT_EQ(compile(k.line, &err), k.code) << k.line;
    EXPECT_EQ(err, 0) << k.line;
  }
  int32_t err = 0;
  compile("open screen nowhere", &err);
  EXPECT_NE(err, 0);
  compile("refresh", &err);
  EXPECT_NE(err, 0);
}

}  // namespace
}  // namespace vendrika
