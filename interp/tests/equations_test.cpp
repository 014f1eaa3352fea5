#include "interp/equations.h"

#include <cmath>

#include "compiler/eqbody.h"
#include "interp/tests/fmtfixture.h"

namespace vendrika {
namespace {

struct Equations : FmtSession {
  void SetUp() override {
    FmtSession::SetUp();
    lines({"sets", "k 3", "two 2", "end", "variables", "a", "b", "x (k)", "y (two)", "n integer", "end"});
  }
  void setreal(const char* name, float v, int32_t k = 0) {
    h.work.dataarea.at(h.work.dictionary.at(entry(name) + 3) + k) = int32_t(std::bit_cast<uint32_t>(v));
  }
};

TEST_F(Equations, ProcedureTypedLineByLineCompilesAndSolves) {
  // Each body line waits for the next, as a typed block does.
  EXPECT_EQ(line("procedure lin (p, q) equations"), kResumeEquation);
  EXPECT_EQ(line("p + q - 3"), kResumeEquation);
  EXPECT_EQ(line(""), kResumeEquation);
  EXPECT_EQ(line("p - q - 1"), kResumeEquation);
  line("end");
  EXPECT_EQ(h.work.msgno, 0);
  int32_t p = entry("lin", kClsProcedure);
  ASSERT_GT(p, 0);
  EXPECT_EQ(h.work.dictionary.at(p + 2), -1);
  EXPECT_EQ(h.work.curproc, 0);
  line("lin(a, b)");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_NEAR(real("a"), 2.0, 1e-5);
  EXPECT_NEAR(real("b"), 1.0, 1e-5);
  // Solved anew from the arguments' values on each call: already a root.
  line("lin(a, b)");
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_NEAR(real("a"), 2.0, 1e-5);
}

TEST_F(Equations, OneArrayParameterHoldsAllTheUnknowns) {
  lines({"procedure sphere (u (k)) equations", "u(1)*u(1) + u(2)*u(2) + u(3)*u(3) - 14", "u(1) + u(2) + u(3) - 6",
         "u(1) * u(2) * u(3) - 6", "end"});
  setreal("x", 0.5f, 0);
  setreal("x", 1.5f, 1);
  setreal("x", 3.5f, 2);
  line("sphere(x)");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(real("x", i), i + 1.0, 1e-4) << i;
}

TEST_F(Equations, FailuresAreReportedAndLeaveTheLastIterate) {
  lines({"procedure lin (p, q) equations", "p + q - 3", "2*p + 2*q - 5", "end"});
  lines({"procedure none (p) equations", "p * p + 1", "end"});
  lines({"procedure pair (v (two)) equations", "v(1) - 1", "end"});
  lines({"procedure whole (i integer) equations", "i - 1", "end"});
  lines({"procedure short (p) equations", "p - 1", "p + 1", "end"});
  struct Case {
    const char* call;
    int32_t msgno;
  } cases[] = {
      {"lin(a, b)", kErrNoDerivative},   // singular: the second equation is constant
      {"none(a)", kErrIterationLimit},   // no real root
      {"pair(y)", kErrUnknownCount},     // two values for one equation
      {"short(a)", kErrUnknownCount},    // one value for two equations
      {"whole(n)", kErrUnknownCount},    // a whole number cannot be an unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    setreal("a", 1.0f);
    setreal("b", 0.0f);
    line(c.call);
    EXPECT_NE(fmtwritten.find(msgtext(c.msgno)), std::string::npos) << fmtwritten;
    EXPECT_EQ(h.work.curproc, 0);
    fmtwritten.clear();
  }
  // After 515 the argument holds the 25th iterate, not its start.
  setreal("a", 1.0f);
  line("none(a)");
  EXPECT_NE(real("a"), 1.0f);
  EXPECT_TRUE(std::isfinite(real("a")));
}

TEST_F(Equations, ArithmeticErrorsDoNotStopTheSolveAndMathErrorComesBack) {
  lines({"procedure root (p) equations", "sqrt(p) - 2", "end"});
  h.expr.matherror = 1;
  h.session->fmt.settings[27] = 2;
  // From -1 the root is undefined: the solve ends on the iteration limit
  // (the residual is not finite), not on 538.
  setreal("a", -1.0f);
  line("root(a)");
  EXPECT_NE(fmtwritten.find(msgtext(kErrIterationLimit)), std::string::npos) << fmtwritten;
  EXPECT_EQ(fmtwritten.find(msgtext(538)), std::string::npos) << fmtwritten;
  EXPECT_EQ(real("a"), -1.0f);
  EXPECT_EQ(h.expr.matherror, 1);
  EXPECT_EQ(h.session->fmt.settings[27], 2);
  fmtwritten.clear();
  setreal("a", 1.0f);
  line("root(a)");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_NEAR(real("a"), 4.0, 1e-4);
  EXPECT_EQ(h.expr.matherror, 1);
}

TEST_F(Equations, AFailedBodyLineIsReportedAndTheBodyGoesOn) {
  EXPECT_EQ(line("procedure bad (p) equations"), kResumeEquation);
  // Two expressions on one line: refused with a message that says so (not
  // one about variables), nothing of it kept.
  EXPECT_EQ(line("p - 1 p"), kResumeEquation);
  EXPECT_NE(fmtwritten.find(msgtext(427)), std::string::npos) << fmtwritten;
  EXPECT_EQ(fmtwritten.find(msgtext(278)), std::string::npos) << fmtwritten;
  EXPECT_EQ(line("p - 2"), kResumeEquation);
  line("end");
  EXPECT_EQ(h.work.curproc, 0);
  setreal("a", 0.0f);
  line("bad(a)");
  EXPECT_EQ(h.work.msgno, 0) << fmtwritten;
  EXPECT_NEAR(real("a"), 2.0, 1e-5);
}

TEST_F(Equations, AProgramFileSolvesAndGoesOnBehindTheCall) {
  runfile("procedure lin (p, q) equations\np + q - 3\np - q - 1\nend\nlin(a, b)\nwrite ('after:', a, b)\n");
  EXPECT_NEAR(real("a"), 2.0, 1e-5);
  EXPECT_NE(fmtwritten.find("after:       2       1"), std::string::npos) << fmtwritten;
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

TEST_F(Equations, SolverTraceWritesItsHeadingAndOneLinePerResidual) {
  lines({"procedure lin (p, q) equations", "p + q - 3", "p - q - 1", "end"});
  line("select solver = on");
  ASSERT_EQ(h.work.msgno, 0) << fmtwritten;
  setreal("a", 0.0f);
  setreal("b", 0.0f);
  fmtwritten.clear();
  line("lin(a, b)");
  ASSERT_EQ(h.work.msgno, 0) << fmtwritten;
  std::vector<std::string> out;
  for (size_t at = 0, end; (end = fmtwritten.find('\n', at)) != std::string::npos; at = end + 1)
    out.push_back(fmtwritten.substr(at, end - at));
  // Heading and rule, then a line per residual the solver takes (the
  // differences too): iteration, equation, residual, the unknowns.
  ASSERT_GE(out.size(), 6u) << fmtwritten;
  EXPECT_EQ(out[0], "Iter   Eq     Residual x[1]       x[2]       ");
  EXPECT_EQ(out[1], "---- ----   ---------- ---------- ----------");
  EXPECT_EQ(out[2], "   1    1   -3.000E+00  0.000E+00  0.000E+00");
  for (size_t i = 2; i < out.size(); ++i) EXPECT_EQ(out[i].size(), 44u) << out[i];
  // The last residual is the second equation's, satisfied at the root.
  EXPECT_EQ(out.back().substr(5, 4), "   2");
  EXPECT_NE(out.back().find(" 2.000E+00  1.000E+00"), std::string::npos) << out.back();

  // Switched off, the solve writes nothing.
  line("select solver = off");
  fmtwritten.clear();
  line("lin(a, b)");
  EXPECT_EQ(fmtwritten, "");
}

}  // namespace
}  // namespace vendrika
