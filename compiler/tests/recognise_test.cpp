#include "compiler/recognise.h"

#include "corefixture.h"
#include "langfixture.h"

using namespace vendrika;
using namespace vendrika::testing;

namespace {

struct RecogniseTest : CoreFixture {
  LangHolder lang;
  void SetUp() override {
    CoreFixture::SetUp();
    lang.install(buildlang());
  }
  int32_t recognise(const std::string& line) {
    setline(line);
    st.msgno = 0;
    return recognisestatement();
  }
  // An interface in the compiling level whose statement section holds one
  // phrase of the given words.
  void definephrase(const char* iface, std::vector<std::string> words, uint8_t number) {
    tModuleLevel& m = mods.level[mods.current];
    int32_t e = defineentry(kHeadInterfaces, 0, iface);
    ASSERT_NE(e, 0);
    std::vector<uint8_t> body(8, 0);
    body[5] = number;
    putu16(body.data() + 3, 8);  // the section starts at byte 8
    std::vector<uint8_t> sec{0};
    std::vector<uint8_t> rec(7, 0);
    rec[6] = uint8_t(words.size());
    for (auto& w : words) {
      rec.insert(rec.end(), w.begin(), w.end());
      rec.push_back(0);
    }
    putu16(rec.data() + 4, 1);
    sec.insert(sec.end(), rec.begin(), rec.end());
    body.insert(body.end(), sec.begin(), sec.end());
    std::memcpy(m.bytes() + m.areafill, body.data(), body.size());
    putu32(m.bytes() + e, uint32_t(m.areafill));
    putu16(m.bytes() + e + 4, uint16_t(body.size()));
    m.areafill += int32_t(body.size());
  }
};

}  // namespace

TEST_F(RecogniseTest, StatementCodesAndScanPositions) {
  makeset("s", 3);
  makevar("x", 0);
  struct Case {
    std::string line;
    int32_t code, msgno, pos;
  } cases[] = {
      {"stop", stmtcode(3, 5), 0, 4},
      {"  STOP now", stmtcode(3, 5), 0, 6},
      // An inner node that carries a result: the line ends after it.
      {"list", stmtcode(2, 9), 0, 4},
      // An operand child: the scan goes back onto the operand.
      {"list s", stmtcode(2, 9, 3), 0, 5},
      {"x = 1", stmtcode(11, 0), 0, 0},
      {"let x = 2", stmtcode(11, 0), 0, 4},
      {"select s (1)", stmtcode(12, 10), 0, 7},
      {"do s", stmtcode(12, 20), 0, 3},
      // A name that fits no child of an inner node with a result.
      {"list nosuch", stmtcode(2, 9), 0, 5},
      {"list 5", stmtcode(2, 9), 0, 5},
      // No result where the walk stops.
      {"nosuch thing", 0, kErrNoChild, -1},
      {"select 5", 0, kErrNotName, -1},
      {"123", 0, kErrNotName, -1},
      {"+ 1", 0, kErrNotName, -1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(recognise(c.line), c.code) << c.line;
    EXPECT_EQ(st.msgno, c.msgno) << c.line;
    if (c.pos >= 0) {
      EXPECT_EQ(scan::scanpos(), c.pos) << c.line;
    }
  }
}

TEST_F(RecogniseTest, InterfacePhrasesComeFirstAndTheCurrentLevelHidesLevelZero) {
  definephrase("shop", {"stop", "shopping"}, 7);
  EXPECT_EQ(recognise("stop shopping now"), 61440);
  EXPECT_EQ(comp.interfacenumber, 7);
  EXPECT_EQ(scan::scanpos(), 13);
  EXPECT_EQ(recognise("stop"), stmtcode(3, 5));
  ASSERT_TRUE(modulecreate(mods.level[1], 4000, 200, 50));
  mods.current = 1;
  definephrase("shop2", {"stop", "shopping"}, 9);
  EXPECT_EQ(recognise("stop shopping"), 61440);
  EXPECT_EQ(comp.interfacenumber, 9);
  // No current level: phrases are not tried.
  mods.current = -1;
  EXPECT_EQ(recognise("stop shopping"), stmtcode(3, 5));
}

TEST_F(RecogniseTest, RecognitionWritesNoCode) {
  makevar("x", 0);
  int32_t fill = st.codearea.fill;
  recognise("x = 1");
  recognise("nosuch");
  EXPECT_EQ(st.codearea.fill, fill);
}
