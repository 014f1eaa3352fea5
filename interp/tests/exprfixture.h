// A session with work areas, a statement line and an expression machine,
// and a small assembler for expression byte code.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "runtime/arena.h"

namespace vendrika {

struct ExprFixture : ::testing::Test {
  tWorkState work;
  tExprState expr;
  tSessionState sess;
  std::vector<uint8_t> bytes;
  uint32_t sp = 0;
  int32_t stmt = 0;  // code index of the statement's job word

  void SetUp() override {
    ASSERT_TRUE(workcreate(work, 4096, 4096, 4096));
    curwork = &work;
    curexpr = &expr;
    cursession = &sess;
    exprhooks = tExprHooks{};
    standincalls.clear();
    work.dataarea.fill = 200;  // cells 11..199 are variables; the stack lies above
  }
  void TearDown() override {
    exprhooks = tExprHooks{};
    workfree(work);
    curwork = nullptr;
    curexpr = nullptr;
    cursession = nullptr;
  }

  // Assembler.
  ExprFixture& b(int v) {
    bytes.push_back(uint8_t(v));
    return *this;
  }
  ExprFixture& w(int32_t v) {
    uint8_t t[4];
    putu32(t, uint32_t(v));
    bytes.insert(bytes.end(), t, t + 4);
    return *this;
  }
  ExprFixture& i(int32_t v) { return b(25).w(v); }
  ExprFixture& r(float f) {
    uint8_t t[4];
    putf32(t, f);
    b(27);
    bytes.insert(bytes.end(), t, t + 4);
    return *this;
  }
  ExprFixture& t(const std::string& s) {
    b(28).b(int(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }

  // Places the statement (job word 11, the bytes, then a word 99 marking the
  // next statement) at the code fill and runs it.
  int32_t run() {
    stmt = work.codearea.fill;
    int32_t words = 1 + int32_t(bytes.size() + 3) / 4;
    work.codearea.at(stmt) = 11;
    std::memcpy(work.codearea.word(stmt + 1), bytes.data(), bytes.size());
    work.codearea.at(stmt + words) = 99;
    work.codearea.fill = stmt + words + 1;
    expr.exprptr = work.codearea.base + 4u * uint32_t(stmt);
    expr.resumestate = 0;
    work.msgno = 0;
    sp = evalexpr();
    return work.msgno;
  }
  // Runs again after a suspension.
  int32_t again() {
    sp = evalexpr();
    return work.msgno;
  }
  uint32_t stackstart() const { return work.dataarea.base + 4u * uint32_t(work.dataarea.fill) + 1000u; }
  int32_t topi() const { return geti32(rtptr<uint8_t>(sp)); }
  double topr() const { return getf64(rtptr<uint8_t>(sp)); }
  std::string topt() const {
    const uint8_t* p = rtptr<uint8_t>(sp);
    return std::string(reinterpret_cast<const char*>(p + 4), getu32(p));
  }
  // The statement after this one: where the statement interpreter goes on.
  int32_t nextword() const { return int32_t((expr.exprptr - work.codearea.base - 1) / 4) + 1; }
  int32_t& cell(int32_t i) { return work.dataarea.at(i); }
  float cellr(int32_t i) { return getf32(work.dataarea.word(i)); }
  void setcellr(int32_t i, float f) { putf32(work.dataarea.word(i), f); }

  // Dictionary helpers.
  int32_t take(int32_t n) {
    int32_t at = work.dictionary.fill;
    work.dictionary.fill += n;
    return at;
  }
  int32_t& dw(int32_t i) { return work.dictionary.at(i); }
  // A set entry of n elements with a selection list that has room for all.
  int32_t makeset(int32_t n, std::vector<int32_t> sel) {
    int32_t e = take(12) + 1;
    dw(e + 1) = n;
    int32_t l = take(1 + n);
    dw(l) = int32_t(sel.size());
    for (size_t k = 0; k < sel.size(); ++k) dw(l + 1 + int32_t(k)) = sel[k];
    dw(e + 3) = l;
    return e;
  }
  std::vector<int32_t> selection(int32_t set) {
    int32_t l = dw(set + 3);
    return std::vector<int32_t>(work.dictionary.word(l + 1), work.dictionary.word(l + 1) + dw(l));
  }
};

}  // namespace vendrika
