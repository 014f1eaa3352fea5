// The kstore tool, run as a program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

struct Scratch {
  Scratch() {
    std::string t = (std::filesystem::temp_directory_path() / "kstoreXXXXXX").string();
    std::vector<char> b(t.begin(), t.end());
    b.push_back(0);
    dir = mkdtemp(b.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string dir;
};

// Runs kstore with the arguments; returns the exit status and standard output.
int run(const std::string& args, std::string* out = nullptr) {
  std::string cmd = std::string("'") + KSTORE_BIN + "' " + args;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int st = pclose(p);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<char> slurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST(Kstore, PackUnpackRoundTripsAMegabyteOfMixedBytes) {
  Scratch s;
  std::vector<char> data;
  std::mt19937 rng(3);
  while (data.size() < (1u << 20)) {
    size_t run = 1 + rng() % 5000;
    int kind = int(rng() % 3);
    for (size_t i = 0; i < run; ++i)
      data.push_back(kind == 0 ? char("vendrika store text "[i % 20]) : kind == 1 ? char(0) : char(rng()));
  }
  data.resize(1u << 20);
  std::string bin = s.dir + "/x.bin", pak = s.dir + "/s.pak", back = s.dir + "/back.bin";
  {
    std::ofstream(bin, std::ios::binary).write(data.data(), std::streamsize(data.size()));
  }
  ASSERT_EQ(run("pack '" + bin + "' '" + pak + "'"), 0);
  EXPECT_LT(std::filesystem::file_size(pak), data.size());  // text and zeros compress
  ASSERT_EQ(run("unpack '" + pak + "' > '" + back + "'"), 0);
  EXPECT_EQ(slurp(back), data);

  std::string info;
  ASSERT_EQ(run("info '" + pak + "'", &info), 0);
  EXPECT_NE(info.find("level 1: 4096-byte pages"), std::string::npos) << info;
  EXPECT_NE(info.find("carrier of a compressing level (32058)"), std::string::npos) << info;
  EXPECT_NE(info.find("level 2: 1024-byte pages (compressed)"), std::string::npos) << info;
  EXPECT_NE(info.find("record 4 as a stream: 1048576 bytes"), std::string::npos) << info;
}

TEST(Kstore, EmptyInputAndBadFiles) {
  Scratch s;
  std::string empty = s.dir + "/e.bin", pak = s.dir + "/e.pak", back = s.dir + "/e.out";
  std::ofstream(empty).close();
  ASSERT_EQ(run("pack '" + empty + "' '" + pak + "'"), 0);
  ASSERT_EQ(run("unpack '" + pak + "' > '" + back + "'"), 0);
  EXPECT_TRUE(slurp(back).empty());
  EXPECT_NE(run("unpack '" + empty + "' 2>/dev/null"), 0);
  EXPECT_NE(run("info '" + s.dir + "/missing' 2>/dev/null"), 0);
  EXPECT_EQ(run("frobnicate 2>/dev/null"), 2);
}

}  // namespace
