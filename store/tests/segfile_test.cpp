// The segment file's headers, blocks and directory.
#include <vector>

#include "store/segfile.h"
#include "storetest.h"

namespace vendrika {
namespace {

// Round trips through one word stream: a write appends a segment's header and blocks and enters
// its name in a directory, whose root sits at a fixed word. Lookup by name goes from that root to
// the header, and the header's lengths give the position of each block. The tests write segments
// with known words, find or list them again, then overwrite single words in place to see damage
// reported by message number. The fixture's block vectors are refilled by each write, so later
// checks have to read from the stream.
struct SegFixture : WordStreamFixture {
  // A segment whose blocks hold recognisable words.
  uint32_t write(const char* name, uint32_t seed, tSegHead* out = nullptr) {
    tSegHead h;
    h.name = namecode(name, strlen(name));
    h.w[kSegEntry] = seed;
    h.w[kSegDataStart] = 30;
    h.w[kSegDataLen] = 3;
    h.w[kSegSymStart] = 40;
    h.w[kSegSymLen] = 2;
    h.w[kSegCodeStart] = 50;
    // Four words of code plus one fixup triple: the code length counts both, so it has to agree
    // with the single fixup declared next.
    h.w[kSegCodeLen] = 4 + 3;
    h.w[kSegFixups] = 1;
    h.w[kSegModuleBytes] = 5;
    h.w[kSegNameWords] = 2;
    // Seed 100 gives data 100 to 102, symbols 110 and 111, and code 120 to 123 followed by the
    // triple 1, 12, 41. The ranges don't overlap, so a block read from the wrong position shows up
    // as a wrong value.
    data = {seed, seed + 1, seed + 2};
    sym = {seed + 10, seed + 11};
    code = {seed + 20, seed + 21, seed + 22, seed + 23, 1, 12, 41};
    names = {4, 1};
    tSegBlocks b{data.data(), sym.data(), code.data(), module, nullptr, names.data()};
    uint32_t m = segfilewrite(&io, &h, b);
    // Copied after the write, so the caller also gets the position the segment was given.
    if (out) *out = h;
    return m;
  }
  uint32_t filewords() { return streamsize(s) / 4; }

  std::vector<uint32_t> data, sym, code, names;
  const uint8_t module[5] = {'a', 'b', 'c', 'd', 'e'};
};

TEST_F(SegFixture, WrittenSegmentIsFoundWithItsBlocksInOrder) {
  tSegHead w;
  ASSERT_EQ(write("alpha", 100, &w), 0u);
  ASSERT_EQ(write("beta", 200), 0u);
  tSegHead h;
  h.name = namecode("alpha", 5);
  ASSERT_EQ(segfilefind(&io, &h), 0u);
  EXPECT_EQ(h.pos, w.pos);
  // The blocks start right behind a header of 12 words.
  EXPECT_EQ(h.first, h.pos + 12);
  EXPECT_EQ(h.w[kSegEntry], 100u);
  uint32_t got[7];
  ASSERT_EQ(segfileread(&io, h.datapos(), got, 3), 0);
  EXPECT_EQ(got[2], 102u);
  ASSERT_EQ(segfileread(&io, h.sympos(), got, 2), 0);
  EXPECT_EQ(got[0], 110u);
  ASSERT_EQ(segfileread(&io, h.codepos(), got, 7), 0);
  // The last word of the triple, which shows that the fixups are stored at the end of the code
  // block.
  EXPECT_EQ(got[6], 41u);
  uint8_t mod[5];
  ASSERT_EQ(segfilereadbytes(&io, h.modulepos(), mod, 5), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mod), 5), "abcde");
  // No action area: the name table follows the module area's two words.
  EXPECT_EQ(h.namepos(), h.modulepos() + 2);
  ASSERT_EQ(segfileread(&io, h.namepos(), got, 2), 0);
  EXPECT_EQ(got[0], 4u);
  EXPECT_LE(h.end(), filewords());
}

TEST_F(SegFixture, MissingNameAndEmptyDirectoryGive734) {
  tSegHead h;
  h.name = namecode("none", 4);
  EXPECT_EQ(segfilefind(&io, &h), kMsgSegNotFound);
  ASSERT_EQ(write("alpha", 1), 0u);
  // The directory now holds another name, so this miss comes from a search and not from an empty
  // root.
  EXPECT_EQ(segfilefind(&io, &h), kMsgSegNotFound);
}

TEST_F(SegFixture, ReplacingASegmentRepointsItsEntry) {
  tSegHead first, second;
  ASSERT_EQ(write("alpha", 1, &first), 0u);
  ASSERT_EQ(write("alpha", 2, &second), 0u);
  tSegHead h;
  h.name = namecode("alpha", 5);
  ASSERT_EQ(segfilefind(&io, &h), 0u);
  EXPECT_EQ(h.pos, second.pos);
  EXPECT_EQ(h.w[kSegEntry], 2u);
  // A lookup would not reveal a stale second entry for the name; the count does.
  std::vector<tSegHead> all;
  ASSERT_EQ(segfilelist(&io, &all), 0u);
  EXPECT_EQ(all.size(), 1u);
}

TEST_F(SegFixture, ListingNamesEverySegmentWithTheMainProgram) {
  ASSERT_EQ(write("beta", 1), 0u);
  tSegHead m;
  m.name = kSegMainCode;
  m.w[kSegDataLen] = 0;
  ASSERT_EQ(segfilewrite(&io, &m, tSegBlocks{}), 0u);
  ASSERT_EQ(write("alpha", 2), 0u);
  std::vector<tSegHead> all;
  ASSERT_EQ(segfilelist(&io, &all), 0u);
  ASSERT_EQ(all.size(), 3u);
  std::vector<std::string> got;
  for (auto& h : all) {
    char n[8];
    segname(h.name, n);
    got.push_back(n);
  }
  // Keys sort as signed words: the main code comes first.
  EXPECT_EQ(got, (std::vector<std::string>{"(main)", "alpha", "beta"}));
}

TEST_F(SegFixture, DamagedHeadersAndDirectoriesFailWithAMessage) {
  tSegHead w;
  ASSERT_EQ(write("alpha", 1, &w), 0u);
  tSegHead h;
  h.name = namecode("alpha", 5);
  // More triples than the code block holds.
  uint32_t bad = 9;
  ASSERT_EQ(io.write(io.ctx, w.pos + kSegFixups, &bad, 1), 0);
  EXPECT_EQ(segfilefind(&io, &h), kMsgSegHeadUnreadable);
  // Block sizes that overflow the word space.
  uint32_t huge[2] = {0xFFFFFFF0u, 0};
  // The fixup count goes back to zero first, so that the data length alone makes the header
  // unreadable.
  ASSERT_EQ(io.write(io.ctx, w.pos + kSegFixups, huge + 1, 1), 0);
  ASSERT_EQ(io.write(io.ctx, w.pos + kSegDataLen, huge, 1), 0);
  EXPECT_EQ(segfilefind(&io, &h), kMsgSegHeadUnreadable);
  // A directory root pointing past the file's end.
  uint32_t root = filewords() + 100;
  ASSERT_EQ(io.write(io.ctx, kSegDirRootWord, &root, 1), 0);
  EXPECT_EQ(segfilefind(&io, &h), kMsgSegDirUnreadable);
  // The size is taken before the write, to show that the directory is checked before any block is
  // appended.
  uint32_t before = filewords();
  EXPECT_EQ(write("gamma", 3), kMsgSegDirUnreadable);
  EXPECT_EQ(filewords(), before);  // nothing appended
  std::vector<tSegHead> all;
  EXPECT_EQ(segfilelist(&io, &all), kMsgSegDirUnreadable);
}

// The directory listing over a looping leaf chain reports the damage.
TEST_F(SegFixture, LoopingDirectoryChainsGiveAMessage) {
  for (const LeafChain& c : damagedchains()) {
    SCOPED_TRACE(c.what);
    // Each chain is appended behind the earlier ones and the root moved to it, so one stream
    // serves all the cases.
    uint32_t root = appendchain(io, c);
    ASSERT_EQ(io.write(io.ctx, kSegDirRootWord, &root, 1), 0);
    std::vector<tSegHead> all;
    EXPECT_EQ(segfilelist(&io, &all), kMsgSegDirUnreadable);
  }
}

TEST(SegName, DecodesNameCodes) {
  char n[8];
  // Capitals come back in lower case, since the code doesn't keep the case of letters.
  segname(namecode("Main_2", 6), n);
  EXPECT_STREQ(n, "main_2");
  segname(kSegMainCode, n);
  EXPECT_STREQ(n, "(main)");
}

}  // namespace
}  // namespace vendrika
