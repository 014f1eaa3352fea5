// Units records and the units file they are written to.
#include "interp/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "headlessfixture.h"

namespace vendrika {
namespace {

// saveunits names its file without a directory, so the test moves into the fixture's directory,
// where written() looks, and moves back afterwards.
struct Units : HeadlessFixture {
  std::filesystem::path keep;
  void SetUp() override {
    HeadlessFixture::SetUp();
    keep = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(keep);
    HeadlessFixture::TearDown();
  }
  std::vector<uint8_t> written() {
    std::ifstream f(dir + "/units.tmp", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  // A units statement record: its three words, then counted texts.
  void statement(std::vector<int32_t> words, const std::vector<std::string>& texts) {
    tArea& c = h.work.codearea;
    int32_t at = c.fill;
    // exeaddunit reads from the word after pc, so this leading word only fills the place it steps
    // over.
    words.insert(words.begin(), 56);
    for (const std::string& t : texts) {
      words.push_back(int32_t(t.size()));
      // Characters are packed four to a word and padded with zeros: 5 characters take 2 words. An
      // empty text would give a length of 0, which ends the list.
      std::vector<int32_t> chars((t.size() + 3) / 4, 0);
      std::memcpy(chars.data(), t.data(), t.size());
      words.insert(words.end(), chars.begin(), chars.end());
      words.push_back(0);
    }
    words.push_back(0);
    for (int32_t w : words) c.at(c.fill++) = w;
    h.work.pc = at;
    h.work.msgno = 0;
    exeaddunit();
  }
};

TEST_F(Units, RecordsAreWrittenByteForByteAndALaterRecordStartsAFreshList) {
  statement({0x101, 2, 3}, {"A"});
  statement({4, 5, 6}, {"BC"});
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_EQ(saveunits(), "Funits.tmp");
  // 0x101 is stored as 1, its low byte. The 8 before it is the 7-byte record plus the length byte
  // itself; the second record has 8 bytes and so gets 9.
  EXPECT_EQ(written(), (std::vector<uint8_t>{0, 2, 8, 1, 2, 3, 0, 1, 1, 'A', 9, 4, 5, 6, 0, 1, 2, 'B', 'C'}));
  EXPECT_EQ(saveunits(), "Funits.tmp");
  // The first save emptied the list, so this one writes a head with a count of 0.
  EXPECT_EQ(written(), (std::vector<uint8_t>{0, 0}));
  statement({7, 8, 9}, {});
  saveunits();
  EXPECT_EQ(written(), (std::vector<uint8_t>{0, 1, 6, 7, 8, 9, 0, 0}));
}

TEST_F(Units, RecordsPastTheFileFormatsLimitsAreRefusedAndNotKept) {
  // 5 bytes of head and 1 + 248 bytes of text: 254, the largest record.
  statement({1, 2, 3}, {std::string(248, 'x')});
  EXPECT_EQ(h.work.msgno, 0);
  statement({1, 2, 3}, {std::string(249, 'x')});
  EXPECT_EQ(h.work.msgno, kMsgUnitsLimit);
  // The length byte of every text counts too: 5 + 201 + 49 is 255, one over the limit.
  statement({1, 2, 3}, {std::string(200, 'x'), std::string(48, 'y')});
  EXPECT_EQ(h.work.msgno, kMsgUnitsLimit);
  // The two refused records took no place, so these 254 bring the list to exactly 255 and the next
  // one is refused.
  for (int k = 1; k < 255; ++k) statement({k, 0, 0}, {});
  EXPECT_EQ(h.work.msgno, 0);
  statement({0, 0, 0}, {"late"});
  EXPECT_EQ(h.work.msgno, kMsgUnitsLimit);
  saveunits();
  std::vector<uint8_t> got = written();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[1], 255);
  EXPECT_EQ(got[2], 255);  // the 254-byte record, its length + 1
  EXPECT_EQ(got.size(), 2u + 255u + 254u * 6u);  // the head, the long record, 254 short ones
}

}  // namespace
}  // namespace vendrika
