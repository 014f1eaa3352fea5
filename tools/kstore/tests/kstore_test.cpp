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

#include "runtime/arena.h"
#include "store/databank.h"
#include "store/keyfile.h"
#include "store/segfile.h"
#include "store/store.h"
#include "store/tests/storetest.h"

using namespace vendrika;

namespace {

// A fresh directory for one test, removed with its contents when the test's scope ends, also after
// a failed ASSERT.
struct Scratch {
  Scratch() {
    std::string t = (std::filesystem::temp_directory_path() / "kstoreXXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable copy with a
    // closing zero.
    std::vector<char> b(t.begin(), t.end());
    b.push_back(0);
    dir = mkdtemp(b.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string dir;
};

// Runs kstore with the arguments; returns the exit status and standard output.
// A run that hangs is stopped (status 124) so the test fails instead.
int run(const std::string& args, std::string* out = nullptr) {
  // The command goes through the shell, so callers quote their paths and can redirect output. Only
  // standard output is captured; text on standard error passes through unless a test redirects it.
  std::string cmd = std::string("timeout 120 '") + KSTORE_BIN + "' " + args;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int st = pclose(p);
  if (out) *out = text;
  // A run that did not exit normally, such as one ended by a signal, gives -1, which matches none
  // of the statuses kstore returns.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Reads in binary, byte for byte. A file that cannot be opened gives an empty vector, just as an
// empty file does.
std::vector<char> slurp(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST(Kstore, PackUnpackRoundTripsAMegabyteOfMixedBytes) {
  Scratch s;
  std::vector<char> data;
  // The fixed seed makes the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(3);
  while (data.size() < (1u << 20)) {
    size_t run = 1 + rng() % 5000;
    // Three kinds of runs, each 1 to 5000 bytes long: repeated text, zeros, and random bytes that
    // hardly compress.
    int kind = int(rng() % 3);
    for (size_t i = 0; i < run; ++i)
      data.push_back(kind == 0 ? char("vendrika store text "[i % 20]) : kind == 1 ? char(0) : char(rng()));
  }
  // The last run usually goes past the megabyte; the cut gives the exact 1048576 bytes expected
  // from info below.
  data.resize(1u << 20);
  std::string bin = s.dir + "/x.bin", pak = s.dir + "/s.pak", back = s.dir + "/back.bin";
  {
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // kstore reads it.
    std::ofstream(bin, std::ios::binary).write(data.data(), std::streamsize(data.size()));
  }
  ASSERT_EQ(run("pack '" + bin + "' '" + pak + "'"), 0);
  EXPECT_LT(std::filesystem::file_size(pak), data.size());  // text and zeros compress
  ASSERT_EQ(run("unpack '" + pak + "' > '" + back + "'"), 0);
  EXPECT_EQ(slurp(back), data);

  std::string info;
  ASSERT_EQ(run("info '" + pak + "'", &info), 0);
  // The packed file has two levels: 4096-byte pages in the file itself, and on top of them the
  // compressed level with 1024-byte pages that holds the stream.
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
  // The raw input of zero bytes is no store, unlike the store packed from it, and must be refused.
  EXPECT_NE(run("unpack '" + empty + "' 2>/dev/null"), 0);
  EXPECT_NE(run("info '" + s.dir + "/missing' 2>/dev/null"), 0);
  // An unknown command is a wrong command line, so exactly 2 is expected, not just any failure.
  EXPECT_EQ(run("frobnicate 2>/dev/null"), 2);
  std::string help;
  EXPECT_EQ(run("--help", &help), 0);
  for (const char* c : {"info", "pack", "unpack", "keys", "bank", "segments", "Exit status"})
    EXPECT_NE(help.find(c), std::string::npos) << c;
}

TEST(Kstore, KeysListsTheRecordsOfAKeyedFile) {
  Scratch s;
  std::string f = s.dir + "/k.st";
  tStore* st = storecreate(f.c_str(), sharedlevel(), 0);
  // Keyed file 2 with 4 data bytes for each record; number 1 is left out on purpose and asked for
  // below.
  tKeyFile* kf = indexcreate(st, 2, 4);
  uint8_t d[4] = {'a', 'b', 'c', 'd'};
  keyfileput(kf, "http://example.test/", 20, d);
  // Put without data, the record is listed with four zero bytes. The tab in its key checks the
  // escaping.
  keyfileput(kf, "tab\there", 8, nullptr);
  keyfileclose(kf);
  ASSERT_EQ(storeclose(st), 0);
  std::string out;
  ASSERT_EQ(run("keys '" + f + "' 2", &out), 0);
  EXPECT_EQ(out,
            "keyed file 2: 2 records, data width 4, key type 1, 1 levels\n"
            "    1 http://example.test/ [abcd]\n"
            "    2 tab\\x09here [\\x00\\x00\\x00\\x00]\n");
  // Number 1 was not created in this store, so the command has to fail.
  EXPECT_NE(run("keys '" + f + "' 1 2>/dev/null"), 0);
  EXPECT_NE(run("keys '" + f + "' 9 2>/dev/null"), 0);
}

TEST(Kstore, BankListsNamesAndArrays) {
  Scratch s;
  std::string f = s.dir + "/b.dba";
  uint32_t msg;
  tBank* b = bankcreate(f.c_str(), &msg);
  ASSERT_NE(b, nullptr);
  // An array GRID of 2 x 3 words, and a plain name VALUE.
  uint32_t table[7] = {7, 6, 0, 0, 2, 2, 3}, tpos, epos, el[6] = {1, 2, 3, 4, 5, 6};
  // The table goes in first, at word 8, when the place of the elements is not yet known. The seven
  // table words fill 8 to 14, so the elements start at 15, and that number is then written into
  // table word 3, which is word 11 of the bank.
  b->io.append(b->io.ctx, table, 7, &tpos);
  b->io.append(b->io.ctx, el, 6, &epos);
  b->io.write(b->io.ctx, tpos + 3, &epos, 1);
  uint32_t grid = namepad(namecode("GRID", 4)), value = namepad(namecode("VALUE", 5));
  // The last argument is the header word that holds the tree's root, the same word 5 that the bank
  // command reads.
  ASSERT_EQ(btreeinsertsave(&b->io, &grid, kBankKeyName, tpos, 5), 0u);
  // 99 is a plain value and not the place of an array table, so the name must be listed without
  // sizes.
  ASSERT_EQ(btreeinsertsave(&b->io, &value, kBankKeyName, 99, 5), 0u);
  ASSERT_EQ(bankclose(b), 0);
  std::string out;
  ASSERT_EQ(run("bank '" + f + "'", &out), 0);
  // The root follows these five words; its value is left open.
  EXPECT_NE(out.find("header: 2 0 0 0 0 "), std::string::npos) << out;
  EXPECT_NE(out.find("GRID   at 8: array of 6 words, sizes 2 3, first word 15"), std::string::npos) << out;
  EXPECT_NE(out.find("VALUE  at 99"), std::string::npos) << out;
  EXPECT_NE(run("bank '" + s.dir + "/none' 2>/dev/null"), 0);
}

TEST(Kstore, SegmentsListsTheDirectory) {
  Scratch s;
  std::string f = s.dir + "/t.kzb";
  uint32_t msg;
  tBank* b = bankcreate(f.c_str(), &msg);
  ASSERT_NE(b, nullptr);
  uint32_t code[4] = {11, 0, 0, 0}, data[2] = {5, 6};
  // Only the fields under test are set. The symbols stay unset and show as 0+0 in the expected
  // row.
  tSegHead h;
  h.name = namecode("part2", 5);
  h.w[kSegEntry] = 31;
  h.w[kSegDataStart] = 40;
  h.w[kSegDataLen] = 2;
  h.w[kSegCodeStart] = 60;
  h.w[kSegCodeLen] = 4;
  h.w[kSegFixups] = 1;
  ASSERT_EQ(segfilewrite(&b->io, &h, tSegBlocks{data, nullptr, code}), 0u);
  tSegHead m;
  // The main segment has its own name code, which the listing shows as "(main)". It carries three
  // module bytes and no other block.
  m.name = kSegMainCode;
  m.w[kSegModuleBytes] = 3;
  const uint8_t mod[3] = {1, 2, 3};
  ASSERT_EQ(segfilewrite(&b->io, &m, tSegBlocks{nullptr, nullptr, nullptr, mod}), 0u);
  ASSERT_EQ(bankclose(b), 0);
  std::string out;
  ASSERT_EQ(run("segments '" + f + "'", &out), 0) << out;
  EXPECT_NE(out.find(", 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("part2           8     31           40+2            0+0           60+4      1"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("(main)"), std::string::npos) << out;
  // A directory root beyond the file's end.
  b = bankopen(f.c_str(), 0, &msg);
  ASSERT_NE(b, nullptr);
  // Word 1048576 lies far beyond this small bank. The bank itself still opens, so the status 1
  // comes from reading the directory.
  uint32_t bad = 1u << 20;
  b->io.write(b->io.ctx, kSegDirRootWord, &bad, 1);
  ASSERT_EQ(bankclose(b), 0);
  EXPECT_EQ(run("segments '" + f + "' 2>/dev/null"), 1);
}

}  // namespace

namespace {

// A failed pack leaves the old target as it was, with no temporary beside it.
TEST(Kstore, FailedPackKeepsTheOldTarget) {
  Scratch s;
  const std::string bin = s.dir + "/in.bin", pak = s.dir + "/old.pak";
  std::ofstream(bin) << "the old target's bytes";
  ASSERT_EQ(run("pack '" + bin + "' '" + pak + "'"), 0);
  const std::vector<char> old = slurp(pak);
  struct Case {
    const char* what;
    std::string input;
  } const cases[] = {
      {"an input that cannot be read (a folder)", s.dir},
      {"a missing input", s.dir + "/none.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run("pack '" + c.input + "' '" + pak + "' 2>/dev/null"), 1);
    EXPECT_EQ(slurp(pak), old);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(s.dir)) files += e.is_regular_file();
    // Just in.bin and old.pak; a temporary left behind would make it three.
    EXPECT_EQ(files, 2u);
  }
}

// A store whose stream is not a bank is refused by bank and segments.
TEST(Kstore, BankAndSegmentsRefuseAStreamThatIsNoBank) {
  Scratch s;
  const std::string bin = s.dir + "/text.bin", pak = s.dir + "/text.pak";
  std::ofstream(bin) << "plain text packed as a stream, not a bank at all";
  // The pack succeeds, so the file is a sound store with a stream in it. The refusals below
  // therefore come from the check of the bank and not from opening the store.
  ASSERT_EQ(run("pack '" + bin + "' '" + pak + "'"), 0);
  EXPECT_EQ(run("bank '" + pak + "' 2>/dev/null"), 1);
  EXPECT_EQ(run("segments '" + pak + "' 2>/dev/null"), 1);
}

// Looping leaf chains in the name tree and the segment directory end in an
// error, never a hang (the timeout only stops a failing run).
TEST(Kstore, LoopingLeafChainsAreReportedAsDamage) {
  for (const LeafChain& c : damagedchains()) {
    SCOPED_TRACE(c.what);
    // A new directory for each chain, so no case sees the file of the one before.
    Scratch s;
    const std::string f = s.dir + "/loop.kzb";
    uint32_t msg;
    tBank* b = bankcreate(f.c_str(), &msg);
    ASSERT_NE(b, nullptr);
    // One chain serves both commands: its root goes into the header word of the name tree and into
    // that of the segment directory.
    uint32_t root = appendchain(b->io, c);
    ASSERT_EQ(b->io.write(b->io.ctx, 5, &root, 1), 0);  // the name tree
    ASSERT_EQ(b->io.write(b->io.ctx, kSegDirRootWord, &root, 1), 0);
    ASSERT_EQ(bankclose(b), 0);
    // Exactly 1 is asked for, since a hang stopped by the timeout would give 124 and would pass a
    // test for mere failure.
    EXPECT_EQ(run("bank '" + f + "' > /dev/null 2>&1"), 1);
    EXPECT_EQ(run("segments '" + f + "' > /dev/null 2>&1"), 1);
  }
}

}  // namespace
