// Segments between the work areas and the segment file on unit 1.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "compiler/lexer.h"
#include "compiler/tests/corefixture.h"
#include "interp/segment.h"
#include "runtime/fileunit.h"

namespace vendrika {
namespace {

using testing::code37;

struct SegmentTest : testing::CoreFixture {
  std::string dir, file;
  void SetUp() override {
    CoreFixture::SetUp();
    char t[] = "/tmp/segtestXXXXXX";
    dir = mkdtemp(t);
    file = dir + "/t.kzb";
    dbopenunit(file.c_str(), 1, 1);
    ASSERT_EQ(msg(), 0);
  }
  void TearDown() override {
    unitclose(1);
    std::filesystem::remove_all(dir);
    CoreFixture::TearDown();
  }
  // Runs one segment statement over the text behind its keywords.
  int32_t stmt(int32_t variant, const std::string& rest) {
    setmsg(0);
    setline(rest);
    segmentend(variant);
    return msg();
  }
  int32_t proc(const char* name) {
    int32_t p = dictappend(code37(name), kClsProcedure, 7);
    d().at(p + 7) = st.codearea.fill;
    return p;
  }
  int32_t load(const char* name, uint32_t entry = 0) {
    setmsg(0);
    segmentload(2, code37(name), entry);
    return msg();
  }
};

TEST_F(SegmentTest, StatementErrors) {
  // A closing name that differs pops the segment all the same.
  EXPECT_EQ(stmt(kSegOpen, "alpha"), 0);
  EXPECT_EQ(stmt(kSegClose, "beta"), kMsgSegNameDiffers);
  EXPECT_EQ(sess.segdepth, 0);
  EXPECT_EQ(stmt(kSegClose, "alpha"), kMsgSegNoneOpen);
  // Nothing compiled between opening and closing.
  EXPECT_EQ(stmt(kSegOpen, "alpha"), 0);
  EXPECT_EQ(stmt(kSegClose, "alpha"), kMsgSegEmpty);
  EXPECT_EQ(stmt(kSegOpen, "12"), kMsgSegNoName);
  for (int i = 0; i < kSegMaxOpen; ++i) ASSERT_EQ(stmt(kSegOpen, "s" + std::to_string(i)), 0);
  EXPECT_EQ(stmt(kSegOpen, "s99"), kMsgSegTooDeep);
  EXPECT_EQ(stmt(kSegCloseMain, ""), kMsgSegStillOpen);
  sess.segdepth = 0;
  st.curproc = proc("inproc");
  EXPECT_EQ(stmt(kSegOpen, "alpha"), kMsgSegInProc);
}

TEST_F(SegmentTest, EntryProcedureClause) {
  proc("start");
  makeset("things", 3);
  struct Case {
    const char* rest;
    int32_t msg;
  } cases[] = {
      {"zz, start", kMsgSegNameDiffers},
      {"seg entry things", kMsgSegEntryNotProc},
      {"seg entry 12", kMsgSegEntryToken},
      {"seg (start", kMsgSegEntryParen},
      {"seg start more", kMsgSegTrailing},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(stmt(kSegOpen, "seg"), 0);
    makeset("x", 1);
    EXPECT_EQ(stmt(kSegClose, c.rest), c.msg) << c.rest;
    sess.segdepth = 0;
  }
  ASSERT_EQ(stmt(kSegOpen, "seg"), 0);
  int32_t p = proc("go");
  st.codearea.at(st.codearea.fill++) = 4711;  // its first statement
  EXPECT_EQ(stmt(kSegClose, "seg entry (go)"), 0);
  // A load statement at command level: the stored entry is called and
  // returns to an end job at the code fill.
  tArea& c = st.codearea;
  int32_t at = c.fill;
  c.at(at) = 15;
  c.at(at + 1) = int32_t(code37("seg"));
  c.at(at + 2) = 0;
  c.fill += 3;
  st.pc = at;
  setmsg(0);
  EXPECT_EQ(pakop(2), 0);
  EXPECT_EQ(st.curproc, p);
  EXPECT_EQ(c.at(st.pc + 1), 4711);
  int32_t ret = d().at(p + 6);
  EXPECT_EQ(c.at(ret), 0);
  EXPECT_EQ(c.at(ret + 1), 50);
}

TEST_F(SegmentTest, NamedSegmentsLeaveTheAreasAndRejoinTheChainsWhenLoaded) {
  int32_t base = makeset("base", 2);
  int32_t dict0 = d().fill, code0 = st.codearea.fill, data0 = st.dataarea.fill;
  // Two segments compiled over the same words.
  ASSERT_EQ(stmt(kSegOpen, "sega"), 0);
  int32_t a = makeset("aset", 4);
  makevar("avar", 0, {a});
  st.codearea.at(st.codearea.fill++) = 777;
  ASSERT_EQ(stmt(kSegClose, "sega"), 0);
  EXPECT_EQ(d().fill, dict0);
  EXPECT_EQ(st.codearea.fill, code0);
  EXPECT_EQ(st.dataarea.fill, data0);
  EXPECT_EQ(d().at(base), 0);  // the set chain ends at base again
  EXPECT_EQ(findsymbol(code37("aset"), kClsSet), 0);
  ASSERT_EQ(stmt(kSegOpen, "segb"), 0);
  int32_t b = makeset("bset", 5);
  ASSERT_EQ(stmt(kSegClose, "segb"), 0);
  EXPECT_EQ(b, a);

  ASSERT_EQ(load("sega"), 0);
  EXPECT_EQ(findsymbol(code37("aset"), kClsSet), a);
  EXPECT_NE(findsymbol(code37("avar"), kClsVariable), 0);
  EXPECT_EQ(findsymbol(code37("base"), kClsSet), base);
  EXPECT_EQ(st.codearea.at(code0), 777);
  // No entry procedure: the end job waits at the fill.
  EXPECT_EQ(st.codearea.at(st.codearea.fill), 50);
  EXPECT_EQ(st.pc, st.codearea.fill - 1);

  ASSERT_EQ(load("segb"), 0);
  EXPECT_EQ(findsymbol(code37("bset"), kClsSet), b);
  EXPECT_EQ(findsymbol(code37("aset"), kClsSet), 0);
  EXPECT_EQ(findsymbol(code37("avar"), kClsVariable), 0);  // its chain was cut at the segment
  ASSERT_EQ(load("sega"), 0);
  EXPECT_EQ(findsymbol(code37("aset"), kClsSet), a);
  EXPECT_EQ(findsymbol(code37("bset"), kClsSet), 0);
  EXPECT_EQ(load("none"), int32_t(kMsgSegNotFound));
}

TEST_F(SegmentTest, ReplacingASegmentLoadsTheNewOne) {
  ASSERT_EQ(stmt(kSegOpen, "seg"), 0);
  makeset("old", 2);
  ASSERT_EQ(stmt(kSegClose, "seg"), 0);
  ASSERT_EQ(stmt(kSegOpen, "seg"), 0);
  makeset("new", 2);
  ASSERT_EQ(stmt(kSegClose, "seg"), 0);
  ASSERT_EQ(load("seg"), 0);
  EXPECT_NE(findsymbol(code37("new"), kClsSet), 0);
  EXPECT_EQ(findsymbol(code37("old"), kClsSet), 0);
}

TEST_F(SegmentTest, MainSegmentValuesWriteLeavesCodeAndSymbolsAlone) {
  int32_t v = makevar("total", -1);
  int32_t p = proc("main");
  st.codearea.at(st.codearea.fill++) = 4242;
  internname("Hello", 5);
  int32_t cell = d().at(v + 3);
  st.dataarea.at(cell) = 1;
  ASSERT_EQ(stmt(kSegCloseMain, "main"), 0);
  int32_t codefill = st.codearea.fill, dictfill = d().fill;
  st.dataarea.at(cell) = 99;
  ASSERT_EQ(pakop(-2), 0);
  // A fresh session loads the main segment.
  std::vector<int32_t> names(mods.level[0].nametable(), mods.level[0].nametable() + 6);
  st.codearea.at(codefill - 1) = 0;
  st.dataarea.at(cell) = 0;
  d().fill = 1;
  st.codearea.fill = 1;
  mods.level[0].nametable()[0] = 2;
  ASSERT_EQ(pakop(-1), 0);
  EXPECT_EQ(st.dataarea.at(cell), 99);
  EXPECT_EQ(st.codearea.at(codefill - 1), 4242);
  EXPECT_EQ(st.codearea.fill, codefill);
  EXPECT_EQ(d().fill, dictfill);
  EXPECT_EQ(sess.entryproc, p);
  EXPECT_EQ(findsymbol(code37("total"), kClsVariable), v);
  EXPECT_EQ(std::vector<int32_t>(mods.level[0].nametable(), mods.level[0].nametable() + 6), names);
  // Reading the values back puts the file's words in place.
  st.dataarea.at(cell) = 5;
  ASSERT_EQ(segmentvalues(1, kSegMainCode), 0);
  EXPECT_EQ(st.dataarea.at(cell), 99);
}

TEST_F(SegmentTest, DamagedSegmentsFailWithAMessage) {
  ASSERT_EQ(stmt(kSegOpen, "seg"), 0);
  int32_t s = makeset("aset", 2);
  makevar("avar", 0, {s});
  ASSERT_EQ(stmt(kSegClose, "seg"), 0);
  tRecStream* rs = unitstream(1);
  tWordIO io = streamwordio(rs);
  tSegHead h;
  h.name = code37("seg");
  ASSERT_EQ(segfilefind(&io, &h), 0u);
  auto patch = [&](uint32_t pos, uint32_t v) {
    uint32_t old;
    io.read(io.ctx, pos, &old, 1);
    io.write(io.ctx, pos, &v, 1);
    return old;
  };
  struct Case {
    uint32_t word;
    uint32_t value;
    int32_t msg;
  } cases[] = {
      {h.pos + kSegDataStart, uint32_t(st.dataarea.words), kMsgSegDataBad},
      {h.pos + kSegSymStart, 0x7FFFFFF0u, kMsgSegSymBad},
      {h.pos + kSegCodeStart, uint32_t(st.codearea.words - 1), kMsgSegCodeBad},
      // A fix-up triple that points outside the code area, and one whose
      // value leads outside the segment's symbols.
      {h.codepos() + h.w[kSegCodeLen] - 2, 1u << 30, kMsgSegCodeBad},
      {h.codepos() + h.w[kSegCodeLen] - 1, 1, kMsgSegCodeBad},
  };
  for (const Case& c : cases) {
    uint32_t old = patch(c.word, c.value);
    EXPECT_EQ(load("seg"), c.msg) << c.word;
    patch(c.word, old);
  }
  EXPECT_EQ(load("seg"), 0);
  // A file cut short is refused at open, and a load then fails with a message.
  unitclose(1);
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
  setmsg(0);
  dbopenunit(file.c_str(), 1, 0);
  EXPECT_NE(msg(), 0);
  EXPECT_EQ(load("seg"), int32_t(kMsgSegDirUnreadable));
}

// Everything a session can reach of the areas and the module level, to see
// that a refused load changed nothing.
std::vector<int32_t> areastate(const tWorkState& w, const tModuleLevel& m) {
  std::vector<int32_t> out = {w.dictionary.fill, w.codearea.fill, w.dataarea.fill, w.curproc, m.areafill,
                              m.actionfill};
  for (const tArea* a : {&w.dictionary, &w.codearea, &w.dataarea})
    out.insert(out.end(), a->word(0), a->word(0) + a->words);
  out.insert(out.end(), m.bytes(), m.bytes() + m.areasize);
  out.insert(out.end(), m.nametable(), m.nametable() + m.namewords);
  return out;
}

// Damage inside the blocks of a segment, where the block sizes are right but
// the words that later code follows are not: a class chain that leaves the
// dictionary or turns back, a selection list that is not the set's, a
// dimension that is no set, a procedure whose code is not there, a module
// directory or name table that runs out of its store. Each load is refused
// with a message and leaves the session as it was.
TEST_F(SegmentTest, DamagedSymbolsAndModuleAreasAreRefusedAndUndone) {
  makeset("base", 2);
  int32_t p = proc("start");
  st.codearea.at(st.codearea.fill++) = 4242;
  internname("Hello", 5);
  ASSERT_EQ(stmt(kSegOpen, "seg"), 0);
  int32_t a = makeset("aset", 3);
  int32_t v = makevar("avar", 0, {a, -4});
  int32_t q = proc("inner");
  st.codearea.at(st.codearea.fill++) = 77;
  ASSERT_EQ(stmt(kSegClose, "seg"), 0);
  ASSERT_EQ(stmt(kSegCloseMain, "start"), 0);
  tWordIO io = streamwordio(unitstream(1));
  tSegHead seg, mainh;
  seg.name = code37("seg");
  mainh.name = kSegMainCode;
  ASSERT_EQ(segfilefind(&io, &seg), 0u);
  ASSERT_EQ(segfilefind(&io, &mainh), 0u);
  auto sym = [&](const tSegHead& h, int32_t i) { return h.sympos() + uint32_t(i) - h.w[kSegSymStart]; };
  auto word = [&](uint32_t pos) {
    uint32_t w = 0;
    io.read(io.ctx, pos, &w, 1);
    return w;
  };
  int32_t list = d().at(a + 3);
  struct Case {
    const char* what;
    bool main;
    uint32_t pos;
    uint32_t value;
    int32_t msg;
  } cases[] = {
      {"a chain link far outside", false, sym(seg, a), 0x80000000u, kMsgSegSymBad},
      {"a chain link past the fill", false, sym(seg, a), uint32_t(d().words - 2), kMsgSegSymBad},
      {"a chain that turns back", false, sym(seg, a), uint32_t(a), kMsgSegSymBad},
      {"more selected than the set has", false, sym(seg, list), 4, kMsgSegSymBad},
      {"a selected element outside the set", false, sym(seg, list + 2), 0, kMsgSegSymBad},
      {"a negative element count", false, sym(seg, a + 1), 0xFFFFFFFFu, kMsgSegSymBad},
      {"a dimension that is no set", false, sym(seg, v + 7), uint32_t(d().words + 5), kMsgSegSymBad},
      {"a dimension of no size", false, sym(seg, v + 8), 0x80000000u, kMsgSegSymBad},
      {"a procedure's code past the fill", false, sym(seg, q + 7), 0x7FFFFFFFu, kMsgSegCodeBad},
      {"a class chain head outside", true, mainh.codepos() + uint32_t(chainhead(kClsSet)) - 1, 0x7FFFFF00u,
       kMsgSegSymBad},
      {"a module directory past the area", true, mainh.modulepos(), (word(mainh.modulepos()) & 0xFFFF0000u) | 0x7FFFu,
       kMsgSegBlockIo},
      {"a module directory of no whole entry", true, mainh.modulepos(),
       (word(mainh.modulepos()) & 0xFFFF0000u) | 69u, kMsgSegBlockIo},
      {"a name table fill past the table", true, mainh.namepos(), 100000u, kMsgSegBlockIo},
      {"a name table with more names than it holds", true, mainh.namepos() + 1, 1000u, kMsgSegBlockIo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t old = word(c.pos);
    ASSERT_EQ(io.write(io.ctx, c.pos, &c.value, 1), 0);
    std::vector<int32_t> before = areastate(st, mods.level[0]);
    setmsg(0);
    if (c.main) {
      EXPECT_EQ(pakop(-1), c.msg);
    } else {
      EXPECT_EQ(load("seg"), c.msg);
    }
    EXPECT_TRUE(areastate(st, mods.level[0]) == before) << "the refused load changed the session";
    ASSERT_EQ(io.write(io.ctx, c.pos, &old, 1), 0);
  }
  // Undamaged, both load.
  EXPECT_EQ(load("seg"), 0);
  EXPECT_EQ(findsymbol(code37("avar"), kClsVariable), v);
  setmsg(0);
  EXPECT_EQ(pakop(-1), 0);
  EXPECT_EQ(sess.entryproc, p);
}

TEST_F(SegmentTest, ASegmentThatCannotBeWrittenStaysCompiled) {
  makeset("base", 2);
  unitclose(1);
  sess.units.readonly = 1;
  dbopenunit(file.c_str(), 1, 0);
  ASSERT_EQ(msg(), 0);
  int32_t codefill = st.codearea.fill;
  ASSERT_EQ(stmt(kSegOpen, "seg"), 0);
  int32_t a = makeset("aset", 2);
  int32_t dictfill = d().fill;
  EXPECT_EQ(stmt(kSegClose, "seg"), int32_t(kMsgSegHeadUnwritten));
  EXPECT_EQ(d().fill, dictfill);
  EXPECT_EQ(st.codearea.fill, codefill);
  EXPECT_EQ(findsymbol(code37("aset"), kClsSet), a);
}

}  // namespace
}  // namespace vendrika
