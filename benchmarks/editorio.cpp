// The full-screen editor reading and writing a 5 MB program file against
// the same bytes read and written with stdio, in one run.
//
// EditorReadWrite reads the file into a buffer (lines into the item list of
// the session's memory store) and writes it back through a temporary file
// and a rename; the reference reads the file line by line with getline and
// writes the lines with fwrite to a new file. ratio = reference time / our
// time; no target. Checked once: the written file equals the input.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "devtools/edt.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "ratio.h"
#include "runtime/arena.h"

namespace {

using namespace vendrika;
using clk = std::chrono::steady_clock;

std::string program() {
  std::string s;
  for (int i = 0; s.size() < 5u * 1000 * 1000; ++i) {
    s += "* step " + std::to_string(i) + " of the monthly totals\n";
    s += "total = total + sales(" + std::to_string(i % 12 + 1) + ")\n";
    s += "write ('Total:', \\9, total)\n";
  }
  return s;
}

void setname(const std::string& p) {
  std::memcpy(sessionstate().linebuf, p.data(), p.size());
  sessionstate().linebuf[p.size()] = 0;
  sessionstate().lineend = int32_t(p.size()) - 1;
}

void EditorReadWrite(benchmark::State& st) {
  arenainit();
  static tSessionState session;
  static tWorkState work;
  static tExprState expr;
  cursession = &session;
  curwork = &work;
  curexpr = &expr;
  curconsole = nullptr;
  std::string tmpl = "/tmp/edtbenchXXXXXX";
  if (!mkdtemp(tmpl.data())) {
    st.SkipWithError("no temporary folder");
    return;
  }
  std::string in = tmpl + "/big.klv", ref = tmpl + "/ref.klv", text = program();
  std::ofstream(in, std::ios::binary) << text;
  double ours = 1e300, theirs = 1e300;
  bool same = true;
  for (auto _ : st) {
    setname(in);
    exprstate().resumestate = 0;
    inputstate().event = 0;
    auto t0 = clk::now();
    edtrun();                 // start: reads the file into buffer 1
    edt().cur->BufFlags |= kBufBackedUp;
    inputstate().event = 51 * 256;   // Alt-W
    edtrun();
    auto t1 = clk::now();
    std::FILE* f = std::fopen(in.c_str(), "rb");
    std::FILE* o = std::fopen(ref.c_str(), "wb");
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, f)) >= 0) std::fwrite(line, 1, size_t(n), o);
    std::free(line);
    std::fclose(f);
    std::fflush(o);
    fsync(fileno(o));
    std::fclose(o);
    auto t2 = clk::now();
    ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
    theirs = std::min(theirs, std::chrono::duration<double>(t2 - t1).count());
    inputstate().event = 58 * 256;   // Alt-X
    edtrun();
    edtrun();
  }
  std::ifstream back(in, std::ios::binary);
  std::stringstream s;
  s << back.rdbuf();
  same = s.str() == text;
  edtrelease(&session);
  std::filesystem::remove_all(tmpl);
  st.counters["editor_s"] = ours;
  st.counters["stdio_s"] = theirs;
  ReportRatio(st, theirs, ours, 0, same ? "" : "written file differs");
}
BENCHMARK(EditorReadWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
