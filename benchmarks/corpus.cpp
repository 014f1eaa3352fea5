// mkcorpus over 50,000 generated pages in a nested folder tree: the time of
// the whole run and its peak memory (the child's maximum resident set),
// which must stay under 64 MB however many pages there are, since pages
// are written one by one. No reference side: the counters are the page
// count (checked once against the database written) and the peak memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "search/databases.h"
#include "store/keyfile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kPages = 50000;
constexpr double kLimitMb = 64;

struct Tree {
  fs::path dir;
  Tree() {
    char tmpl[] = "/tmp/vkbenchcorpusXXXXXX";
    dir = mkdtemp(tmpl);
    std::string filler;
    for (int i = 0; i < 60; ++i) filler += "lorem ipsum dolor sit amet consectetur adipiscing elit sed do ";
    for (int i = 0; i < kPages; ++i) {
      fs::path folder = dir / "pages" / ("s" + std::to_string(i % 50)) / ("t" + std::to_string(i % 7));
      if (i < 350) fs::create_directories(folder);
      std::ofstream(folder / ("page " + std::to_string(i) + ".html"))
          << "<html><head><title>Page " << i << "</title><style>p { color: red }</style></head><body><p>" << filler
          << " word" << i << "</p></body></html>";
    }
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Runs mkcorpus on the tree; the child's peak resident set in MB, or -1.
double runmkcorpus(const Tree& t) {
  std::string exe = std::string(VENDRIKA_BINARY_DIR) + "/tools/mkcorpus/mkcorpus";
  std::string pages = (t.dir / "pages").string(), name = (t.dir / "corpus").string();
  char* argv[] = {exe.data(), pages.data(), name.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return double(ru.ru_maxrss) / 1024.0;
}

void BM_MkcorpusFiftyThousandPages(benchmark::State& state) {
  static Tree tree;
  double peak = 0;
  for (auto _ : state) {
    double mb = runmkcorpus(tree);
    if (mb < 0) {
      state.SkipWithError("mkcorpus failed");
      return;
    }
    peak = std::max(peak, mb);
  }
  // Every page is in the database written.
  int32_t stored = -1;
  if (vendrika::SearchDbOpen((tree.dir / "corpus").c_str()) == 0) {
    stored = int32_t(vendrika::keyfilecount(vendrika::SearchDbPageStore()));
    vendrika::SearchDbClose();
  }
  if (stored != kPages) state.SkipWithError("the database does not hold every page");
  state.counters["pages"] = stored;
  state.counters["peak_mb"] = peak;
  state.counters["limit_mb"] = kLimitMb;
  std::fprintf(stderr, "mkcorpus: %d pages, peak memory %.1f MB (limit %.0f MB)\n", stored, peak, kLimitMb);
}
BENCHMARK(BM_MkcorpusFiftyThousandPages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
