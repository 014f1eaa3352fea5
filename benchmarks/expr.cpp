// The expression machine against Lua 5.4 on the same expressions in the same
// run (ratio = Lua's time / ours, higher is better): a * b + c / d - e over
// reals 10 million times through evalexpr, against lua_pcall of a Lua
// function per evaluation (target 1.0) and against a loop inside Lua's VM
// (target 0.6), the sums of both sides checked equal; and a text
// concatenation through evalexpr and lua_pcall (no target), the lengths
// checked equal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "benchmarks/ratio.h"
#include "interp/evalexpr.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

using clk = std::chrono::steady_clock;
constexpr int64_t kRuns = 10000000;

struct Machine {
  tWorkState work;
  tExprState expr;
  uint32_t stmt = 0;
  Machine() {
    workcreate(work, 4096, 4096, 4096);
    curwork = &work;
    curexpr = &expr;
    work.dataarea.fill = 100;
  }
  ~Machine() {
    workfree(work);
    curwork = nullptr;
    curexpr = nullptr;
  }
  void load(const std::vector<uint8_t>& code) {
    int32_t at = work.codearea.fill;
    work.codearea.at(at) = 11;
    std::memcpy(work.codearea.word(at + 1), code.data(), code.size());
    work.codearea.fill = at + 2 + int32_t(code.size()) / 4;
    stmt = work.codearea.base + 4u * uint32_t(at);
  }
  uint32_t run() {
    expr.exprptr = stmt;
    expr.resumestate = 0;
    return evalexpr();
  }
};

void word(std::vector<uint8_t>& c, int32_t v) {
  uint8_t t[4];
  putu32(t, uint32_t(v));
  c.insert(c.end(), t, t + 4);
}

// Loads real cell i: push its index, then load it.
void loadreal(std::vector<uint8_t>& c, int32_t i) {
  c.push_back(25);
  word(c, i);
  c.push_back(61);
}

void pushtext(std::vector<uint8_t>& c, const char* s) {
  c.push_back(28);
  c.push_back(uint8_t(std::strlen(s)));
  c.insert(c.end(), s, s + std::strlen(s));
}

const float kVals[5] = {1.5f, 2.25f, 7.0f, 3.5f, 0.75f};

// The machine loaded with a * b + c / d - e over real cells 20 to 24.
void loadarithmetic(Machine& m) {
  for (int k = 0; k < 5; ++k) putf32(m.work.dataarea.word(20 + k), kVals[k]);
  std::vector<uint8_t> c;
  loadreal(c, 20);
  loadreal(c, 21);
  c.push_back(37);  // *
  loadreal(c, 22);
  loadreal(c, 23);
  c.push_back(38);  // /
  c.push_back(41);  // +
  loadreal(c, 24);
  c.push_back(44);  // -
  c.push_back(120);
  m.load(c);
}

// kRuns evaluations by the machine, summed.
double oursum(Machine& m) {
  double sum = 0;
  for (int64_t i = 0; i < kRuns; ++i) sum += getf64(rtptr<uint8_t>(m.run()));
  return sum;
}

// kRuns evaluations of the Lua function f through lua_pcall, summed.
double luacallsum(lua_State* L, int fn) {
  double sum = 0;
  for (int64_t i = 0; i < kRuns; ++i) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    for (float v : kVals) lua_pushnumber(L, v);
    lua_pcall(L, 5, 1, 0);
    sum += lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  return sum;
}

// kRuns evaluations in a loop inside Lua's VM, summed there.
double lualoopsum(lua_State* L, int fn) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
  lua_pushinteger(L, kRuns);
  for (float v : kVals) lua_pushnumber(L, v);
  lua_pcall(L, 6, 1, 0);
  double sum = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return sum;
}

// a * b + c / d - e, 10 million times, against Lua 5.4: through lua_pcall
// per evaluation (target 1.0) or in a loop inside Lua's VM (target 0.6).
// Both sides sum the values; the sums must be equal.
void Arithmetic(benchmark::State& st) {
  const bool inloop = st.range(0) != 0;
  Machine m;
  loadarithmetic(m);
  lua_State* L = luaL_newstate();
  luaL_dostring(L,
                "function f(a, b, c, d, e) return a * b + c / d - e end\n"
                "function loop(n, a, b, c, d, e) local s = 0 for i = 1, n do s = s + (a * b + c / d - e) end "
                "return s end");
  lua_getglobal(L, inloop ? "loop" : "f");
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  if (oursum(m) != (inloop ? lualoopsum(L, fn) : luacallsum(L, fn))) st.SkipWithError("the sums differ");
  double ours = 1e300, ref = 1e300;
  for (auto _ : st) {
    auto t0 = clk::now();
    benchmark::DoNotOptimize(oursum(m));
    auto t1 = clk::now();
    benchmark::DoNotOptimize(inloop ? lualoopsum(L, fn) : luacallsum(L, fn));
    auto t2 = clk::now();
    ours = std::min(ours, std::chrono::duration<double, std::nano>(t1 - t0).count());
    ref = std::min(ref, std::chrono::duration<double, std::nano>(t2 - t1).count());
  }
  lua_close(L);
  st.counters["evalexpr_ns"] = ours / double(kRuns);
  st.counters["lua_ns"] = ref / double(kRuns);
  ReportRatio(st, ref, ours, inloop ? 0.6 : 1.0);
}
BENCHMARK(Arithmetic)->Arg(0)->Arg(1)->ArgNames({"lua_loop"})->Iterations(3)->Unit(benchmark::kMillisecond);

void Concatenation(benchmark::State& st) {
  Machine m;
  std::vector<uint8_t> c;
  pushtext(c, "hello, ");
  pushtext(c, "world");
  c.push_back(123);
  c.push_back(120);
  m.load(c);

  lua_State* L = luaL_newstate();
  luaL_dostring(L, "function g(a, b) return a .. b end");
  lua_getglobal(L, "g");
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);

  double ours = 0, ref = 0;
  size_t len = 0;
  for (auto _ : st) {
    auto t0 = clk::now();
    for (int64_t i = 0; i < kRuns; ++i) len += getu32(rtptr<uint8_t>(m.run()));
    auto t1 = clk::now();
    for (int64_t i = 0; i < kRuns; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
      lua_pushstring(L, "hello, ");
      lua_pushstring(L, "world");
      lua_pcall(L, 2, 1, 0);
      size_t n = 0;
      lua_tolstring(L, -1, &n);
      len -= n;
      lua_pop(L, 1);
    }
    auto t2 = clk::now();
    ours += std::chrono::duration<double, std::nano>(t1 - t0).count();
    ref += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  if (len != 0) st.SkipWithError("the lengths differ");
  lua_close(L);
  double n = double(st.iterations()) * double(kRuns);
  st.counters["evalexpr_ns"] = ours / n;
  st.counters["lua_ns"] = ref / n;
  ReportRatio(st, ref, ours, 0);
}
BENCHMARK(Concatenation)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika
