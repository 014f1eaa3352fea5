#include "interp/runjobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "runtime/arena.h"
#include "runtime/fileunit.h"
#include "runtime/runerror.h"
#include "compiler/lexer.h"
#include "store/databank.h"

namespace vendrika {
namespace {

// Hand-assembled programs in the code area, over a dictionary of a few sets
// and variables.
struct RunJobs : ::testing::Test {
  tWorkState work;
  tExprState expr;
  tSessionState* sess = nullptr;

  void SetUp() override {
    ASSERT_TRUE(workcreate(work, 4096, 4096, 4096));
    curwork = &work;
    curexpr = &expr;
    sess = new tSessionState;
    cursession = sess;
    exprhooks = tExprHooks{};
    work.dataarea.fill = 200;
    work.outstream = kOutNone;
  }
  void TearDown() override {
    exprhooks = tExprHooks{};
    workfree(work);
    curwork = nullptr;
    curexpr = nullptr;
    delete sess;
    cursession = nullptr;
  }

  tArea& d() { return work.dictionary; }
  tArea& c() { return work.codearea; }
  int32_t at() const { return work.codearea.fill; }
  int32_t emit(std::initializer_list<int32_t> words) {
    int32_t a = c().fill;
    for (int32_t w : words) c().at(c().fill++) = w;
    return a;
  }
  // Job 11 with expression bytes.
  int32_t expression(const std::vector<uint8_t>& bytes) {
    int32_t a = c().fill;
    c().at(c().fill++) = 11;
    int32_t words = int32_t(bytes.size() + 3) / 4;
    std::memset(c().word(c().fill), 0, size_t(words) * 4);
    std::memcpy(c().word(c().fill), bytes.data(), bytes.size());
    c().fill += words;
    return a;
  }
  static void put32(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  }
  // cell := cell + k (integers).
  std::vector<uint8_t> increment(int32_t cell, int32_t k) {
    std::vector<uint8_t> b;
    b.push_back(25); put32(b, cell);
    b.push_back(25); put32(b, cell);
    b.push_back(60);
    b.push_back(25); put32(b, k);
    b.push_back(39);
    b.push_back(102);
    b.push_back(120);
    return b;
  }
  // A set of n elements with the given selection.
  int32_t set(int32_t at, int32_t n, std::vector<int32_t> sel) {
    int32_t l = at + 12;
    d().at(at + 1) = n;
    d().at(at + 3) = l;
    d().at(at + 8) = 0;
    d().at(l) = int32_t(sel.size());
    for (size_t i = 0; i < sel.size(); ++i) d().at(l + 1 + int32_t(i)) = sel[i];
    return at;
  }
  void run(int32_t start) {
    work.pc = start - 1;
    runjobs();
  }
};

TEST_F(RunJobs, DoOverASetRunsItsBodyPerMemberAndRestoresTheSelection) {
  int32_t s = set(100, 9, {3, 5, 9});
  int32_t start = at();
  int32_t loop = emit({29, 0, 0, s, 0, 0, 0});
  expression(increment(40, 1));
  // The member the set stands for, summed into cell 41 by hand through the
  // selection list's first word.
  int32_t end = emit({50});
  c().at(loop + 2) = end + 1;
  emit({50});
  run(start);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(work.dataarea.at(40), 3);
  EXPECT_EQ(d().at(112), 3);
  EXPECT_EQ(d().at(113), 3);
  EXPECT_EQ(d().at(114), 5);
  EXPECT_EQ(d().at(115), 9);
  EXPECT_EQ(work.openblock, 0);
}

TEST_F(RunJobs, SelectIfKeepsTheMembersThatPass) {
  // The condition value is set by the test's hook: even members pass.
  int32_t s = set(100, 4, {1, 2, 3, 4});
  int32_t start = at();
  emit({52, 0, 0, s, 0, 0, 0});
  std::vector<uint8_t> cond = {25, 0, 0, 0, 0, 120};
  int32_t e = expression(cond);
  emit({35});
  emit({50});
  // Replace the expression by one that leaves the condition: stand in by
  // running the loop step directly for each member.
  (void)e;
  work.pc = start;
  work.stmtstart = start;
  doloopstep();
  int32_t guard = 0;
  while (work.openblock && guard++ < 10) {
    int32_t member = d().at(113);
    expr.condvalue = member % 2 == 0 ? 1.0 : 0.0;
    work.stmtstart = start + 9;
    c().at(start + 9) = 35;
    doloopstep();
  }
  EXPECT_EQ(d().at(112), 2);
  EXPECT_EQ(d().at(113), 2);
  EXPECT_EQ(d().at(114), 4);
}

TEST_F(RunJobs, UnknownAndUnavailableJobsReportNumbers) {
  struct Case {
    int32_t job, msg;
  } cases[] = {{0, 537}, {45, 537}, {61, 537}, {51, kMsgNotAvailable}};
  for (const Case& k : cases) {
    c().fill = kCodeHead;
    int32_t start = at();
    emit({k.job, 50});
    work.msgno = 0;
    run(start);
    EXPECT_EQ(work.msgno, k.msg) << k.job;
  }
}

// A procedure entry: word 2 kind, 4 first parameter, 7 first statement.
int32_t procentry(tArea& d, int32_t p, int32_t first, int32_t param) {
  for (int32_t i = 0; i < 8; ++i) d.at(p + i) = 0;
  d.at(p + 4) = param;
  d.at(p + 7) = first;
  return p;
}

TEST_F(RunJobs, HandlerBlockCatches527) {
  // Procedure body: ADD of a variable naming no procedure, then the handler.
  int32_t v = 300;
  d().at(v + 1) = 1;
  d().at(v + 3) = 50;
  d().at(v + 5) = 0;
  d().at(v + 6) = 0;
  work.dataarea.at(50) = 12345;  // a name code of no procedure
  int32_t body = at();
  emit({49, v, 0});
  // Word 4 negative: go on behind the handler rather than retry.
  int32_t handler = emit({29, 0, 0, -527, -1, 0, 0});
  expression(increment(41, 1));
  int32_t hend = emit({50});
  c().at(handler + 2) = hend + 1;
  emit({50});
  int32_t p = procentry(d(), 400, body, 0);
  int32_t start = at();
  emit({1, p, 0});
  emit({50});
  run(start);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(work.dataarea.at(41), 1);
  EXPECT_EQ(c().at(handler + 5), 527);
}

TEST_F(RunJobs, CatchAllHandlerShowsTheReportInTheErrorWindowFirst) {
  // Window hooks that keep what happens to them.
  static std::vector<std::string> events;
  events.clear();
  errwinhooks.savesize = [] { return int32_t(64); };
  errwinhooks.open = [](uint8_t*) { events.push_back("open"); };
  errwinhooks.line = [](const char* t, int32_t n) { events.push_back(std::string(t, size_t(n))); };
  errwinhooks.close = [](const uint8_t*) { events.push_back("close"); };
  sess->errwindow.left = 2, sess->errwindow.top = 2, sess->errwindow.right = 40, sess->errwindow.bottom = 8;
  int32_t v = 300;
  d().at(v + 1) = 1;
  d().at(v + 3) = 50;
  work.dataarea.at(50) = 12345;  // a name code of no procedure: 527
  int32_t body = at();
  emit({49, v, 0});
  int32_t handler = emit({29, 0, 0, 0, -1, 0, 0});  // word 3 = 0: catches everything
  expression(increment(41, 1));
  int32_t hend = emit({50});
  c().at(handler + 2) = hend + 1;
  emit({50});
  int32_t p = procentry(d(), 400, body, 0);
  int32_t start = at();
  emit({1, p, 0});
  emit({50});
  run(start);
  // Waiting for the key: the report is in the window, the handler not yet run.
  EXPECT_EQ(expr.resumestate, 6);
  EXPECT_EQ(work.msgno, 527);
  EXPECT_EQ(work.dataarea.at(41), 0);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "open");
  bool named = false;
  for (auto& e : events) named = named || e.find("527") != std::string::npos;
  EXPECT_TRUE(named);
  // The key: the screen comes back and the handler runs.
  runjobs();
  EXPECT_EQ(events.back(), "close");
  EXPECT_EQ(expr.resumestate, 0);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(work.dataarea.at(41), 1);
  EXPECT_EQ(c().at(handler + 5), 527);
  errwinhooks = tErrWinHooks{};
}

TEST_F(RunJobs, UncaughtErrorInAProcedureIsLeftForTheReport) {
  int32_t body = at();
  emit({51, 50});
  int32_t p = procentry(d(), 400, body, 0);
  int32_t start = at();
  emit({1, p, 0, 50});
  run(start);
  EXPECT_EQ(work.msgno, kMsgNotAvailable);
  EXPECT_EQ(work.curproc, p);
  EXPECT_EQ(work.stmtstart, body);
}

TEST_F(RunJobs, RunMode1StepsOneStatementPerCall) {
  int32_t body = at();
  expression(increment(40, 1));
  expression(increment(40, 10));
  emit({50});
  int32_t p = procentry(d(), 400, body, 0);
  int32_t start = at();
  emit({1, p, 0, 50});
  sess->runmode = 1;
  bool suspended = false;
  workhooks = tWorkHooks{};
  run(start);
  EXPECT_EQ(work.dataarea.at(40), 1);
  suspended = work.suspendpc != 0;
  EXPECT_TRUE(suspended);
  EXPECT_EQ(sess->runmode, 1);
  // At command level the run mode has no effect.
  c().fill = kCodeHead;
  work.curproc = 0;
  work.openblock = 0;
  work.suspendpc = 0;
  int32_t s2 = at();
  expression(increment(42, 1));
  expression(increment(42, 1));
  emit({50});
  run(s2);
  EXPECT_EQ(work.dataarea.at(42), 2);
}

TEST_F(RunJobs, RunMode4YieldsOnlyInsideProcedures) {
  static int pending = 1;
  pendingpaint = []() -> int32_t { return pending; };
  int32_t body = at();
  expression(increment(40, 1));
  emit({50});
  int32_t p = procentry(d(), 400, body, 0);
  int32_t start = at();
  emit({1, p, 0, 50});
  sess->runmode = 4;
  run(start);
  EXPECT_EQ(expr.resumestate, 62);
  EXPECT_EQ(work.dataarea.at(40), 0);
  pending = 0;
  runjobs();
  EXPECT_EQ(expr.resumestate, 0);
  EXPECT_EQ(work.dataarea.at(40), 1);
  pendingpaint = nullptr;
}


// A variable entry of integers over the given dimension words.
int32_t intvar(tArea& d, int32_t e, int32_t type, int32_t data, std::vector<int32_t> dims) {
  for (int32_t i = 0; i < 10; ++i) d.at(e + i) = 0;
  d.at(type) = -1;
  d.at(type + 1) = 4;
  d.at(type + 2) = 0;
  int32_t n = 1;
  for (int32_t w : dims) n *= w < 0 ? -w : d.at(w + 1);
  d.at(e + 1) = n;
  d.at(e + 3) = data;
  d.at(e + 5) = type;
  d.at(e + 6) = int32_t(dims.size());
  for (size_t i = 0; i < dims.size(); ++i) d.at(e + 7 + int32_t(i)) = dims[i];
  return e;
}

TEST_F(RunJobs, CallCopiesEveryElementOfAnArrayParameterInAndBack) {
  // Sets of 3 and 2 elements with narrowed selections.
  int32_t a = set(100, 3, {2});
  int32_t b = set(130, 2, {1});
  int32_t x = intvar(d(), 500, 520, 60, {a, b});
  int32_t q = intvar(d(), 600, 620, 80, {a, b});
  for (int32_t i = 0; i < 6; ++i) work.dataarea.at(60 + i) = i + 1;
  // Body: the first element of the parameter grows by 100.
  int32_t body = at();
  expression(increment(80, 100));
  emit({50});
  int32_t p = procentry(d(), 400, body, q);
  int32_t start = at();
  emit({1, p, 1});
  work.dimcount = -1;
  int32_t len = operanddesc(x);
  ASSERT_GT(len, 0);
  c().fill += len;
  work.dimcount = 0;
  emit({50});
  run(start);
  ASSERT_EQ(work.msgno, 0);
  EXPECT_EQ(work.dataarea.at(80), 101);
  for (int32_t i = 1; i < 6; ++i) EXPECT_EQ(work.dataarea.at(80 + i), i + 1) << i;
  // Back in the argument: all six, the first changed by the body.
  EXPECT_EQ(work.dataarea.at(60), 101);
  for (int32_t i = 1; i < 6; ++i) EXPECT_EQ(work.dataarea.at(60 + i), i + 1) << i;
  // The selections are as they were.
  EXPECT_EQ(d().at(112), 1);
  EXPECT_EQ(d().at(113), 2);
  EXPECT_EQ(work.curproc, 0);
}

TEST_F(RunJobs, RecursionReturnsToEachCaller) {
  // A: cell 41 += 1; if cell 40: cell 40 -= 1, CALL B. B: cell 44 += 1, CALL A.
  work.dataarea.at(40) = 1;
  int32_t pa = 400, pb = 420;
  int32_t abody = at();
  expression(increment(41, 1));
  std::vector<uint8_t> cond;
  cond.push_back(25);
  put32(cond, 40);
  cond.push_back(60);
  cond.push_back(121);
  cond.push_back(120);
  expression(cond);
  int32_t doif = emit({16, 0, 0});
  expression(increment(40, -1));
  emit({1, pb, 0});
  int32_t ifend = emit({50});
  c().at(doif + 2) = ifend + 1;
  emit({50});
  int32_t bbody = at();
  expression(increment(44, 1));
  emit({1, pa, 0});
  emit({50});
  procentry(d(), pa, abody, 0);
  procentry(d(), pb, bbody, 0);
  int32_t start = at();
  emit({1, pa, 0, 50});
  run(start);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(work.dataarea.at(41), 2);
  EXPECT_EQ(work.dataarea.at(44), 1);
  EXPECT_EQ(work.curproc, 0);
  EXPECT_TRUE(sess->callstack.empty());
}

TEST_F(RunJobs, EndlessRecursionStopsWithAMessage) {
  int32_t p = 400;
  int32_t body = at();
  emit({1, p, 0, 50});
  procentry(d(), p, body, 0);
  int32_t start = at();
  emit({1, p, 0, 50});
  run(start);
  EXPECT_EQ(work.msgno, kMsgCallDepth);
}

TEST_F(RunJobs, NestedLoopsOverFilesKeepTheirOwnPlace) {
  std::string dir = ::testing::TempDir();
  std::string fa = dir + "/loopa.dba", fb = dir + "/loopb.dba";
  ASSERT_NE(unitcreatedb(2, fa.c_str()), 0u);
  ASSERT_NE(unitcreatedb(3, fb.c_str()), 0u);
  int32_t a[3] = {1, 2, 3}, b[2] = {10, 20};
  ASSERT_EQ(unitwritebytes(2, a, 12), 12);
  ASSERT_EQ(unitwritebytes(3, b, 8), 8);
  // File definitions of fixed 4-byte records into cells 40 and 41.
  auto filedef = [&](int32_t x, int32_t unit, int32_t bytes, int32_t cell) {
    for (int32_t i = 0; i < 14; ++i) d().at(x + i) = 0;
    d().at(x + 4) = 1;
    d().at(x + 5) = 4;
    d().at(x + 7) = cell;
    d().at(x + 10) = unit;
    d().at(x + 12) = bytes;
    return x;
  };
  int32_t f = filedef(700, 2, 12, 40), g = filedef(720, 3, 8, 41);
  int32_t start = at();
  int32_t outer = emit({29, 0, 0, f, 0, 0, 0});
  int32_t inner = emit({29, 0, 0, g, 0, 0, 0});
  // cell 42 += cell 40 * cell 41
  std::vector<uint8_t> sum;
  for (int32_t v : {42, 42}) {
    sum.push_back(25);
    put32(sum, v);
  }
  sum.push_back(60);
  for (int32_t v : {40, 41}) {
    sum.push_back(25);
    put32(sum, v);
    sum.push_back(60);
  }
  for (int op : {35, 39, 102, 120}) sum.push_back(uint8_t(op));
  expression(sum);
  expression(increment(43, 1));
  int32_t iend = emit({50});
  c().at(inner + 2) = iend + 1;
  int32_t oend = emit({50});
  c().at(outer + 2) = oend + 1;
  emit({50});
  run(start);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(work.dataarea.at(43), 6);
  EXPECT_EQ(work.dataarea.at(42), (1 + 2 + 3) * (10 + 20));
  unitcloseall();
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(RunJobs, FileNamesFromOperands) {
  std::strcpy(sess->units.prefix, "data/");
  struct Case {
    const char* operand;
    const char* want;
  } cases[] = {
      {"x.txt  ", "data/x.txt"},
      {"s:plain.txt", "plain.txt"},
      {"S:", ""},
  };
  for (const Case& k : cases) {
    int32_t a = at();
    int32_t n = int32_t(std::strlen(k.operand));
    c().at(c().fill++) = n;
    std::memset(c().word(c().fill), 0, size_t((n + 3) / 4) * 4);
    std::memcpy(c().word(c().fill), k.operand, size_t(n));
    c().fill += (n + 3) / 4;
    EXPECT_EQ(getfilename(a), c().fill) << k.operand;
    EXPECT_STREQ(sess->linebuf, k.want) << k.operand;
    EXPECT_EQ(sess->units.namelength, int32_t(std::strlen(k.want)) + 1);
    EXPECT_EQ(sess->out.linelen, 0);
  }
}

TEST_F(RunJobs, OpenSegmentMakesAndOpensTheSegmentUnit) {
  std::string name = ::testing::TempDir() + "/segunit";
  int32_t n = int32_t(name.size());
  int32_t start = at();
  emit({31, 1, n});
  std::memset(c().word(c().fill), 0, size_t((n + 3) / 4) * 4);
  std::memcpy(c().word(c().fill), name.data(), size_t(n));
  c().fill += (n + 3) / 4;
  emit({50});
  run(start);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(unitkind(1), kUnitStream);
  unitcloseall();
  // The default extension was added; mode 2 opens it read-only.
  std::FILE* f = std::fopen((name + ".xeq").c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  c().at(start + 1) = 2;
  run(start);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(unitkind(1), kUnitStream);
  EXPECT_EQ(sess->units.readonly, 0);
  unitcloseall();
}

// A blank segment name opens nothing and makes no hidden ".xeq" file.
TEST_F(RunJobs, OpenSegmentRefusesABlankName) {
  for (int32_t mode : {1, 0}) {
    int32_t start = at();
    emit({31, mode, 3});
    std::memcpy(c().word(c().fill), "   \0", 4);
    c().fill += 1;
    emit({50});
    work.msgno = 0;
    run(start);
    EXPECT_EQ(work.msgno, mode == 1 ? 705 : 702) << mode;
    EXPECT_EQ(unitkind(1), kUnitClosed) << mode;
  }
  EXPECT_FALSE(std::filesystem::exists(".xeq"));
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(RunJobs, ClearRefillsSetsAndStopEndsLikeEsc) {
  int32_t s = set(100, 4, {2});
  int32_t start = at();
  emit({28, 1, -s, 50});
  run(start);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(d().at(112), 4);
  EXPECT_EQ(d().at(116), 4);
  // STOP with nothing nested and nothing suspended: message 30 at command level.
  int32_t s2 = at();
  emit({27, 50});
  run(s2);
  EXPECT_EQ(work.msgno, 30);
  EXPECT_EQ(work.iostatus, 0);
  // A soft message at command level is cleared and the run goes on.
  work.msgno = 2;
  int32_t s3 = at();
  expression(increment(40, 1));
  emit({50});
  work.pc = s3 - 1;
  runjobs();
  EXPECT_EQ(work.msgno, 0);
  EXPECT_EQ(work.dataarea.at(40), 1);
}

TEST_F(RunJobs, ArenaRefusedWhileAWorkBlockIsOut) {
  int32_t e = 300;
  d().at(e + 1) = 4;
  d().at(e + 3) = 0;
  // A full dictionary: the work block comes from the data area's top.
  int32_t dfill = d().fill;
  d().fill = d().top - 5;
  void* block = getwork(400);
  d().fill = dfill;
  ASSERT_NE(block, nullptr);
  int32_t top = work.dataarea.top;
  ASSERT_LT(top, work.datalimit);
  arenaalloc(0, e);
  EXPECT_EQ(work.msgno, kMsgArenaFull);
  EXPECT_EQ(work.dataarea.top, top);
  relwork(block);
  work.msgno = 0;
  arenaalloc(0, e);
  EXPECT_EQ(work.msgno, 0);
  EXPECT_GT(d().at(e + 3), work.dataarea.fill);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(RunJobs, ReadDiskStatementLeavesPcOnItsLastWord) {
  std::string name = ::testing::TempDir() + "/diskio.dba";
  dbopenunit(name.c_str(), 2, 1);
  ASSERT_EQ(work.msgno, 0);
  int32_t values[2] = {5, 6}, datapos = 0, entrypos = 0;
  ASSERT_EQ(unitappendwords(2, values, 2, &datapos), 0);
  uint32_t code = namecodeof("dv", 2, nullptr);
  int32_t entry[] = {13, 2, 8, datapos, 2, 1, 2, 0, 0, 0, -2, int32_t(code), 1};
  ASSERT_EQ(unitappendwords(2, entry, 13, &entrypos), 0);
  tWordIO io = streamwordio(unitstream(2));
  uint32_t key = namepad(code), root = 0;
  ASSERT_EQ(btreeinsert(&io, &key, kBankKeyName, &root, uint32_t(entrypos)), kBankOk);
  int32_t r = int32_t(root);
  ASSERT_EQ(unitwritewords(2, &r, 1, 5), 0);
  // The variable: two integers over a constant extent, no descriptor.
  int32_t e = intvar(d(), 300, 320, 0, {-2});
  d().at(e + 3) = 0;
  int32_t start = at();
  // READ DISK through the statement's own list: unit 2, the key, no selection.
  emit({53, 0, e, 2, -int32_t(code), 0});
  expression(increment(40, 1));
  emit({50});
  run(start);
  EXPECT_EQ(work.msgno, 0);
  int32_t cell = d().at(e + 3);
  ASSERT_GT(cell, 0);
  EXPECT_EQ(work.dataarea.at(cell), 5);
  EXPECT_EQ(work.dataarea.at(cell + 1), 6);
  EXPECT_EQ(work.dataarea.at(40), 1);  // the statement behind it ran
  unitcloseall();
}

}  // namespace
}  // namespace vendrika
