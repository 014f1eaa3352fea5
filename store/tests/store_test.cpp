// Stores, their file format and the level chain.
#include <lzo/lzo1x.h>

#include <cstring>
#include <map>
#include <random>

#include "store/storeint.h"
#include "storetest.h"

namespace vendrika {
namespace {

TEST(StoreFile, FreshUncompressedStoreIsOnePageWithItsThreeRecords) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(d.file("a.st").c_str(), lv, kStoreLastLevel);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->pagecount, 1u);
  EXPECT_EQ(storeclose(st), 0);
  auto img = readfile(d.file("a.st"));
  ASSERT_EQ(img.size(), 4096u);
  EXPECT_EQ(headerrec(img, 1), (std::vector<uint32_t>{32059, 1, 0, 0, 0}));
  EXPECT_EQ(headerrec(img, 2), (std::vector<uint32_t>{0, 20, 1, 3, 1}));
  EXPECT_EQ(headerrec(img, 3), (std::vector<uint32_t>{0, 16, 0, 0, 0}));
  storefree(lv);
}

TEST(StoreFile, FreshCompressedStoreIsACarrierWithItsPageList) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(d.file("c.st").c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(storelevel(st)->pagesize, 1024u);
  ASSERT_NE(storecarrier(st), nullptr);
  EXPECT_EQ(storeclose(st), 0);
  auto img = readfile(d.file("c.st"));
  ASSERT_GE(img.size(), 4096u);
  EXPECT_EQ(img.size() % 4096, 0u);
  auto r1 = headerrec(img, 1);
  EXPECT_EQ(r1[0], 32058u);
  EXPECT_EQ(r1[1], img.size() / 4096);
  auto r4 = headerrec(img, 4);
  EXPECT_EQ(r4[1], 0u);  // the page list has no fixed data
  EXPECT_EQ(r4[3], 1u);  // one logical page
  // Reopened, it is the logical store above its carrier.
  tStore* ro = storeopen(d.file("c.st").c_str(), lv, kStoreReadOnly);
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(storelevel(ro)->pagesize, 1024u);
  EXPECT_EQ(headerrec(std::vector<uint8_t>(pagefetch(ro, 1, 0), pagefetch(ro, 1, 0) + 1024), 1),
            (std::vector<uint32_t>{32059, 1, 0, 0, 0}));
  EXPECT_EQ(storeclose(ro), 0);
  // Opened with the last-level flag, the carrier itself.
  tStore* raw = storeopen(d.file("c.st").c_str(), lv, kStoreLastLevel | kStoreReadOnly);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(storelevel(raw)->pagesize, 4096u);
  EXPECT_EQ(storeclose(raw), 0);
  storefree(lv);
}

TEST(StoreFile, UncompressedFileOnTheCompressedChainOpensAsOneLevel) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  ASSERT_EQ(storeclose(storecreate(d.file("u.st").c_str(), lv, kStoreLastLevel)), 0);
  tStore* st = storeopen(d.file("u.st").c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  EXPECT_TRUE(st->flags & kStoreLastLevel);
  EXPECT_EQ(storecarrier(st), nullptr);
  EXPECT_EQ(storelevel(st)->pagesize, 4096u);
  EXPECT_EQ(storeclose(st), 0);
  storefree(lv);
}

TEST(StoreFile, ClosingAnUnwrittenStoreLeavesTheFileAlone) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("s.st");
  tStore* st = storecreate(f.c_str(), lv, 0);
  tRecStream* s = streamcreate(st);
  streamwrite(s, "hello", 5);
  streamclose(s);
  ASSERT_EQ(storeclose(st), 0);
  auto before = readfile(f);
  st = storeopen(f.c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  s = streamopen(st, 4);
  char buf[5];
  ASSERT_NE(streamread(s, buf, 5), nullptr);
  streamclose(s);
  ASSERT_EQ(storeclose(st), 0);
  EXPECT_EQ(readfile(f), before);
  storefree(lv);
}

TEST(StoreFile, MoreThanTwentyObjectsKeepTheirNumbersAcrossAReopen) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("m.st");
  tStore* st = storecreate(f.c_str(), lv, 0);
  for (uint32_t i = 0; i < 230; ++i) {  // beyond one page of header records on 1024-byte pages
    tItemList* l = listcreate(st, i % 7);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->hdrno, 4 + i);
    uint32_t v = i;
    ASSERT_EQ(listinsert(l, &v, 4, nullptr), 0);
    listclose(l);
  }
  ASSERT_EQ(storeclose(st), 0);
  st = storeopen(f.c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(storeheadercount(st), 233u);
  tItemList* l = listcreate(st, 0);
  EXPECT_EQ(l->hdrno, 234u);
  listclose(l);
  for (uint32_t i = 0; i < 230; i += 37) {
    tItemList* o = listopen(st, 4 + i);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->width, i % 7);
    uint32_t len;
    uint8_t* p = listget(o, &len, nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(getu32(p), i);
    listclose(o);
  }
  ASSERT_EQ(storeclose(st), 0);
  storefree(lv);
}

TEST(StoreFile, BlobsStraddlePagesAndStartBehindTheLastPage) {
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(nullptr, lv, 0);
  ASSERT_NE(st, nullptr);
  uint32_t pn;
  ASSERT_NE(pagealloc(st, &pn), nullptr);
  ASSERT_NE(pagealloc(st, &pn), nullptr);
  EXPECT_EQ(st->pagecount, 3u);
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  EXPECT_EQ(blobwrite(st, data.data(), 5000), 3u * 4096);
  EXPECT_EQ(st->pagecount, 5u);
  uint8_t five[5];
  EXPECT_EQ(blobread(st, five, 3 * 4096 + 4094, 5), 3u * 4096 + 4100);
  EXPECT_EQ(0, std::memcmp(five, data.data() + 4094, 5));
  EXPECT_EQ(blobwrite(st, data.data(), 0), 5u * 4096);
  EXPECT_EQ(st->pagecount, 5u);
  EXPECT_EQ(storesize(st), 5u * 4096);
  EXPECT_EQ(storeclose(st), 0);
  storefree(lv);
}

TEST(StoreFile, FreedPagesAreReusedBeforeTheFileGrows) {
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(nullptr, lv, 0);
  tItemList* l = listcreate(st, 0);
  ASSERT_EQ(listinsert(l, "x", 1, nullptr), 0);
  uint32_t pages = st->pagecount;
  ASSERT_EQ(listdelete(l), 0);
  EXPECT_NE(st->freepage, 0u);
  EXPECT_NE(st->freelink, 0u);
  ASSERT_EQ(listinsert(l, "y", 1, nullptr), 0);
  EXPECT_EQ(st->pagecount, pages);
  EXPECT_EQ(st->freepage, 0u);
  listclose(l);
  storeclose(st);
  storefree(lv);
}

// ---------------------------------------------------------------- level chain and cache

TEST(PageCache, FiveHundredAndOnePagesThroughFiveHundredFrames) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(500, 0);
  std::string f = d.file("p.st");
  tStore* st = storecreate(f.c_str(), lv, kStoreLastLevel);
  for (uint32_t n = 2; n <= 502; ++n) {
    uint8_t* p = pagefetch(st, n, 1);
    ASSERT_NE(p, nullptr);
    putu32(p, n * 3);
  }
  // Page 1 and page 2 were the oldest; page 2 went to the file at its place.
  auto img = readfile(f);
  ASSERT_GE(img.size(), 2u * 4096);
  EXPECT_EQ(getu32(img.data() + 4096), 6u);
  EXPECT_EQ(rtptr<tBlockTable>(lv->frames)->count, 500u);
  for (uint32_t n = 2; n <= 502; ++n) {
    uint8_t* p = pagefetch(st, n, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(getu32(p), n * 3) << n;
  }
  EXPECT_EQ(storeclose(st), 0);
  EXPECT_EQ(readfile(f).size(), 502u * 4096);
  storefree(lv);
}

TEST(PageCache, FetchingOnePastTheEndAppendsAZeroPageAtOnce) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("a.st");
  tStore* st = storecreate(f.c_str(), lv, kStoreLastLevel);
  ASSERT_NE(pagefetch(st, 2, 0), nullptr);
  EXPECT_EQ(st->pagecount, 2u);
  std::fflush(nullptr);
  EXPECT_EQ(pagefetch(st, 4, 0), nullptr);  // never more than one page past the end
  EXPECT_EQ(pagefetch(st, 0, 0), nullptr);
  EXPECT_EQ(storeclose(st), 0);
  EXPECT_EQ(readfile(f).size(), 2u * 4096);
  storefree(lv);
}

TEST(PageCache, AppendWritesAtThePagesOwnPlaceInALongerFile) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("l.st");
  ASSERT_EQ(storeclose(storecreate(f.c_str(), lv, kStoreLastLevel)), 0);
  auto img = readfile(f);
  img.resize(3 * 4096, 0xEE);  // junk behind the last page
  writefile(f, img);
  tStore* st = storeopen(f.c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  uint8_t* p = pagefetch(st, 2, 1);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x55, 4096);
  ASSERT_EQ(storeclose(st), 0);
  img = readfile(f);
  ASSERT_EQ(img.size(), 3u * 4096);
  EXPECT_EQ(img[4096], 0x55);
  EXPECT_EQ(img[2 * 4096 - 1], 0x55);
  EXPECT_EQ(img[2 * 4096], 0xEE);
  EXPECT_EQ(headerrec(img, 1)[1], 2u);
  storefree(lv);
}

TEST(PageCache, AWriteFetchOfTheMostRecentPageStillMarksItDirty) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("d.st");
  ASSERT_EQ(storeclose(storecreate(f.c_str(), lv, kStoreLastLevel)), 0);
  tStore* st = storeopen(f.c_str(), lv, 0);
  ASSERT_NE(pagefetch(st, 1, 0), nullptr);  // now the MRU head, clean
  uint8_t* p = pagefetch(st, 1, 1);
  ASSERT_NE(p, nullptr);
  p[4000] = 0x42;
  EXPECT_TRUE(st->flags & kStoreDirty);
  ASSERT_EQ(storeclose(st), 0);
  EXPECT_EQ(readfile(f)[4000], 0x42);
  storefree(lv);
}

TEST(PageCache, RepeatedFetchOfTheHeadKeepsTheOrder) {
  tStoreDriver* lv = filestorecreate(8, 0);
  TempDir d;
  tStore* st = storecreate(d.file("o.st").c_str(), lv, kStoreLastLevel);
  for (uint32_t n = 2; n <= 4; ++n) pagefetch(st, n, 1);
  uint32_t head = lv->mru, tail = lv->lru;
  for (int i = 0; i < 3; ++i) pagefetch(st, 4, 0);
  EXPECT_EQ(lv->mru, head);
  EXPECT_EQ(lv->lru, tail);
  pagefetch(st, 2, 0);
  EXPECT_NE(lv->mru, head);
  storeclose(st);
  storefree(lv);
}

// The length of item K of compressed store file f's page list (its bytes
// in *bytes when given), read from the carrier directly; kNoItem when
// there is no such item.
constexpr uint32_t kNoItem = ~0u;
uint32_t storeditem(tStoreDriver* lv, const std::string& f, uint32_t K, std::vector<uint8_t>* bytes = nullptr) {
  tStore* c = storeopen(f.c_str(), lv, kStoreLastLevel | kStoreReadOnly);
  tItemList* l = c ? listopen(c, 4) : nullptr;
  uint32_t len = kNoItem;
  if (l && K <= l->count && listgoto(l, K) == 0) {
    const uint8_t* p = listget(l, &len, nullptr, 0);
    if (!p) len = kNoItem;
    else if (bytes) bytes->assign(p, p + len);
  }
  if (l) listclose(l);
  if (c) storeclose(c);
  return len;
}

// Pages that compress by less than a fifth are kept raw as well.
TEST(PageCache, ZeroPagesAreEmptyItemsAndIncompressiblePagesAreRaw) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("z.st");
  tStore* st = storecreate(f.c_str(), lv, 0);
  std::mt19937 rng(7);
  uint8_t* p = pagefetch(st, 2, 1);  // stays all zero
  ASSERT_NE(p, nullptr);
  p = pagefetch(st, 3, 1);
  for (int i = 0; i < 1024; ++i) p[i] = uint8_t(rng());
  std::vector<uint8_t> noise(p, p + 1024);
  p = pagefetch(st, 4, 1);
  std::memset(p, 'a', 1024);
  // Noise then zeros: 880 bytes of noise would keep 86% of the page, 600
  // bytes 59%.
  const uint32_t noisy[] = {880, 600};
  for (uint32_t i = 0; i < 2; ++i) {
    p = pagefetch(st, 5 + i, 1);
    for (uint32_t j = 0; j < noisy[i]; ++j) p[j] = uint8_t(rng());
  }
  std::vector<uint8_t> mostly(p, p + 1024);
  ASSERT_EQ(storeclose(st), 0);

  // Look at the carrier's page list directly.
  std::vector<uint8_t> raw;
  EXPECT_EQ(storeditem(lv, f, 2), 0u);
  EXPECT_EQ(storeditem(lv, f, 3, &raw), 1024u);
  EXPECT_EQ(raw, noise);
  const uint32_t len = storeditem(lv, f, 4);
  EXPECT_GT(len, 0u);
  EXPECT_LT(len, 100u);
  EXPECT_EQ(storeditem(lv, f, 5), 1024u);
  EXPECT_GT(storeditem(lv, f, 6), 600u);
  EXPECT_LT(storeditem(lv, f, 6), 1024u * 4 / 5);
  EXPECT_EQ(storeditem(lv, f, 7), kNoItem);

  st = storeopen(f.c_str(), lv, kStoreReadOnly);
  p = pagefetch(st, 2, 0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 1024), std::vector<uint8_t>(1024, 0));
  p = pagefetch(st, 3, 0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 1024), noise);
  p = pagefetch(st, 4, 0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 1024), std::vector<uint8_t>(1024, 'a'));
  p = pagefetch(st, 6, 0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 1024), mostly);
  storeclose(st);
  storefree(lv);
}

// A page read back raw and written again no sparser is kept raw without the
// compressor, but not for ever: one write in eight tries it again, so a
// page of noise that became text is compressed after a few writes.
TEST(PageCache, ARawPageThatBecameTextIsCompressedAgain) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("t.st");
  tStore* st = storecreate(f.c_str(), lv, 0);
  std::mt19937 rng(3);
  uint8_t* p = pagefetch(st, 2, 1);
  for (int i = 0; i < 1024; ++i) p[i] = uint8_t(1 + rng() % 255);
  ASSERT_EQ(storeclose(st), 0);
  std::vector<uint8_t> text(1024);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("pages of text "[i % 14]);
  EXPECT_EQ(storeditem(lv, f, 2), 1024u);
  uint32_t len = 1024, writes = 0;
  for (; writes < 10 && len == 1024; ++writes) {
    st = storeopen(f.c_str(), lv, 0);
    ASSERT_NE(st, nullptr);
    p = pagefetch(st, 2, 1);
    ASSERT_NE(p, nullptr);
    if (writes > 0) {
      ASSERT_EQ(std::vector<uint8_t>(p, p + 1024), text) << writes;
    }
    std::memcpy(p, text.data(), 1024);
    ASSERT_EQ(storeclose(st), 0);
    len = storeditem(lv, f, 2);
  }
  EXPECT_LT(len, 200u);
  EXPECT_LE(writes, 8u);
  st = storeopen(f.c_str(), lv, kStoreReadOnly);
  p = pagefetch(st, 2, 0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 1024), text);
  storeclose(st);
  storefree(lv);
}

TEST(PageCache, TwoStoresOnOneLevelEvictEachOther) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(16, 0);
  tStore* a = storecreate(d.file("a.st").c_str(), lv, kStoreLastLevel);
  tStore* b = storecreate(d.file("b.st").c_str(), lv, kStoreLastLevel);
  for (uint32_t n = 2; n <= 12; ++n) putu32(pagefetch(a, n, 1), 1000 + n);
  for (uint32_t n = 2; n <= 40; ++n) putu32(pagefetch(b, n, 1), 2000 + n);
  for (uint32_t n = 2; n <= 12; ++n) EXPECT_EQ(getu32(pagefetch(a, n, 0)), 1000 + n);
  for (uint32_t n = 2; n <= 40; ++n) EXPECT_EQ(getu32(pagefetch(b, n, 0)), 2000 + n);
  EXPECT_EQ(storeclose(a), 0);
  EXPECT_EQ(storeclose(b), 0);
  a = storeopen(d.file("a.st").c_str(), lv, kStoreReadOnly);
  for (uint32_t n = 2; n <= 12; ++n) EXPECT_EQ(getu32(pagefetch(a, n, 0)), 1000 + n);
  storeclose(a);
  storefree(lv);
}

TEST(PageCache, LzoRoundTripAndOutputLimit) {
  std::vector<uint8_t> in(1024);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t("abcabcabd"[i % 9]);
  std::vector<uint8_t> z(2048), out(1024);
  uint32_t zl = 2048, ol = 1024;
  ASSERT_EQ(lzoselect(1, in.data(), 1024, z.data(), &zl), 0);
  EXPECT_LT(zl, 1024u);
  ASSERT_EQ(lzoselect(0, z.data(), zl, out.data(), &ol), 0);
  EXPECT_EQ(ol, 1024u);
  EXPECT_EQ(out, in);
  ol = 512;  // too small: the safe decompressor stops
  EXPECT_NE(lzoselect(0, z.data(), zl, out.data(), &ol), 0);
}

// Several stores, compressed and plain, on one cache: random page writes
// and rewrites, closes and reopens, compared with a model. On a small
// cache (one LRU list) and on one large enough to keep its pages wanted
// again apart from those read once.
class RandomWrites : public ::testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};
INSTANTIATE_TEST_SUITE_P(PageCache, RandomWrites, ::testing::Values(std::pair{5u, 30u}, std::pair{40u, 400u}));

TEST_P(RandomWrites, OfSeveralStoresMatchAModel) {
  const auto [frames, pages] = GetParam();
  TempDir d;
  tStoreDriver* lv = filestorecreate(frames, 0);
  const int kStores = 4;
  std::vector<std::string> names;
  std::vector<tStore*> st;
  std::vector<std::map<uint32_t, std::vector<uint8_t>>> model(kStores);
  for (int i = 0; i < kStores; ++i) {
    names.push_back(d.file("r" + std::to_string(i)));
    st.push_back(storecreate(names.back().c_str(), lv, i % 2 ? kStoreLastLevel : 0));
    ASSERT_NE(st.back(), nullptr);
  }
  std::mt19937 rng(99);
  for (int step = 0; step < 3000; ++step) {
    int i = int(rng() % kStores);
    uint32_t ps = storelevel(st[size_t(i)])->pagesize;
    if (rng() % 200 == 0) {
      ASSERT_EQ(storeclose(st[size_t(i)]), 0);
      st[size_t(i)] = storeopen(names[size_t(i)].c_str(), lv, 0);
      ASSERT_NE(st[size_t(i)], nullptr);
      continue;
    }
    tStore* s = st[size_t(i)];
    uint32_t n = 2 + rng() % pages;
    if (n > s->pagecount + 1) n = s->pagecount + 1;
    if (rng() % 3 == 0) {
      const uint8_t* p = pagefetch(s, n, 0);
      ASSERT_NE(p, nullptr);
      auto it = model[size_t(i)].find(n);
      std::vector<uint8_t> want = it == model[size_t(i)].end() ? std::vector<uint8_t>(ps, 0) : it->second;
      ASSERT_EQ(std::vector<uint8_t>(p, p + ps), want) << step;
      continue;
    }
    uint8_t* p = pagefetch(s, n, 1);
    ASSERT_NE(p, nullptr);
    mixedpage(p, ps, rng(), uint32_t(step));
    model[size_t(i)][n] = std::vector<uint8_t>(p, p + ps);
  }
  for (int i = 0; i < kStores; ++i) {
    ASSERT_EQ(storeclose(st[size_t(i)]), 0);
    tStore* s = storeopen(names[size_t(i)].c_str(), lv, kStoreReadOnly);
    ASSERT_NE(s, nullptr);
    uint32_t ps = storelevel(s)->pagesize;
    for (auto& [n, want] : model[size_t(i)]) {
      const uint8_t* p = pagefetch(s, n, 0);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(p, p + ps), want) << i << " page " << n;
    }
    storeclose(s);
  }
  storefree(lv);
}

// A page fetched again after others were read outlives a long run of
// pages each read once; on a small level the list is plain LRU.
TEST(PageCache, APageWantedAgainOutlivesPagesReadOnce) {
  for (uint32_t frames : {64u, 8u}) {
    SCOPED_TRACE(frames);
    TempDir d;
    tStoreDriver* lv = filestorecreate(frames, 0);
    std::string f = d.file("p.st");
    tStore* st = storecreate(f.c_str(), lv, kStoreLastLevel);
    for (uint32_t n = 2; n <= 300; ++n) ASSERT_NE(pagefetch(st, n, 1), nullptr);
    ASSERT_EQ(storeclose(st), 0);
    st = storeopen(f.c_str(), lv, kStoreReadOnly);
    ASSERT_NE(st, nullptr);
    ASSERT_NE(pagefetch(st, 2, 0), nullptr);
    ASSERT_NE(pagefetch(st, 2, 0), nullptr);  // the page read last: not yet wanted again
    ASSERT_NE(pagefetch(st, 3, 0), nullptr);
    ASSERT_NE(pagefetch(st, 2, 0), nullptr);  // wanted again
    for (uint32_t n = 4; n <= 300; ++n) {
      const uint8_t* p = pagefetch(st, n, 0);
      ASSERT_NE(p, nullptr);
      // The pages read just before are still there for an operation on two.
      EXPECT_NE(pagepeek(st, n - 1), nullptr) << n;
    }
    EXPECT_EQ(pagepeek(st, 2) != nullptr, frames == 64u);
    EXPECT_EQ(pagepeek(st, 3), nullptr);
    EXPECT_EQ(storeclose(st), 0);
    storefree(lv);
  }
}

TEST(PageCache, GatheredAppendsOfAnUncompressedStoreReadBack) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(8, 0);
  std::string name = d.file("gathered");
  tStore* st = storecreate(name.c_str(), lv, kStoreLastLevel);
  ASSERT_NE(st, nullptr);
  storegather(st);
  std::vector<uint8_t> data(100 * 4096 + 123);
  mixedpage(data.data(), uint32_t(data.size()), 5);
  std::vector<uint32_t> at;
  for (int i = 0; i < 3; ++i) at.push_back(blobwrite(st, data.data(), uint32_t(data.size())));
  // Pages evicted long ago, some of them still waiting to be written.
  std::vector<uint8_t> got(data.size());
  for (uint32_t off : at) {
    ASSERT_NE(blobread(st, got.data(), off, uint32_t(got.size())), 0u);
    EXPECT_EQ(got, data);
  }
  ASSERT_EQ(storeclose(st), 0);
  st = storeopen(name.c_str(), lv, kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  for (uint32_t off : at) {
    ASSERT_NE(blobread(st, got.data(), off, uint32_t(got.size())), 0u);
    EXPECT_EQ(got, data);
  }
  storeclose(st);
  storefree(lv);
}

// A compressed store in a large cache that turns over: pages changed
// again, read between writes, or written back at close must all keep
// their last bytes.
TEST(PageCache, CompressedPagesKeepTheirLastBytesAsTheCacheTurnsOver) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(200, 0);
  std::string name = d.file("ahead");
  tStore* st = storecreate(name.c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  const uint32_t ps = storelevel(st)->pagesize;
  std::map<uint32_t, std::vector<uint8_t>> model;
  std::mt19937 rng(7);
  uint32_t sweep = 2;
  for (int step = 0; step < 20000; ++step) {
    uint32_t n;
    if (rng() % 4) {
      // Mostly a run over the pages, so that the cache turns over.
      n = sweep;
      sweep = sweep >= 900 ? 2 : sweep + 1;
    } else {
      n = 2 + rng() % 899;
    }
    if (n > st->pagecount + 1) n = st->pagecount + 1;
    if (rng() % 3 == 0) {
      const uint8_t* p = pagefetch(st, n, 0);
      ASSERT_NE(p, nullptr);
      auto it = model.find(n);
      std::vector<uint8_t> want = it == model.end() ? std::vector<uint8_t>(ps, 0) : it->second;
      ASSERT_EQ(std::vector<uint8_t>(p, p + ps), want) << step;
      continue;
    }
    uint8_t* p = pagefetch(st, n, 1);
    ASSERT_NE(p, nullptr);
    if (rng() % 5 == 0)
      p[rng() % ps] ^= 0x5A;  // a small change, as a row write makes
    else if (rng() % 7 == 0)
      std::memset(p, 0, ps);
    else
      mixedpage(p, ps, rng(), uint32_t(step));
    model[n] = std::vector<uint8_t>(p, p + ps);
  }
  ASSERT_EQ(storeclose(st), 0);
  st = storeopen(name.c_str(), lv, kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  for (auto& [n, want] : model) {
    const uint8_t* p = pagefetch(st, n, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + ps), want) << "page " << n;
  }
  storeclose(st);
  storefree(lv);
}

// A store of zero pages (empty items packed many to a carrier page) filled
// in runs, as a fresh bank is filled row after row: items grow in the middle
// of full carrier pages and split them, while other puts only resize in
// place. Pages evicted and read back during the run, and every page after a
// reopen, must hold their last bytes, and item K of the carrier's list, found
// by walking it, must be page K.
TEST(PageCache, AZeroStoreFilledInRunsKeepsEveryPage) {
  struct Case {
    uint32_t frames, pages;
    int zeroevery;  // every how many pages a run writes zeros over a page
  };
  for (const Case& c : {Case{5, 2500, 4}, Case{60, 6000, 9}, Case{500, 6000, 0}}) {
    SCOPED_TRACE(c.frames);
    TempDir d;
    tStoreDriver* lv = filestorecreate(c.frames, 0);
    std::string name = d.file("fill");
    tStore* st = storecreate(name.c_str(), lv, 0);
    ASSERT_NE(st, nullptr);
    const uint32_t ps = storelevel(st)->pagesize;
    while (st->pagecount < c.pages) ASSERT_NE(pagefetch(st, st->pagecount + 1, 1), nullptr);
    ASSERT_EQ(storeclose(st), 0);
    st = storeopen(name.c_str(), lv, 0);
    ASSERT_NE(st, nullptr);
    std::map<uint32_t, std::vector<uint8_t>> model;
    std::mt19937 rng(c.frames);
    auto check = [&](uint32_t n) {
      const uint8_t* p = pagefetch(st, n, 0);
      ASSERT_NE(p, nullptr);
      auto it = model.find(n);
      std::vector<uint8_t> want = it == model.end() ? std::vector<uint8_t>(ps, 0) : it->second;
      ASSERT_EQ(std::vector<uint8_t>(p, p + ps), want) << "page " << n;
    };
    // Runs forward from scattered starts, some over pages written before.
    for (int run = 0; run < 12; ++run) {
      uint32_t from = 2 + rng() % (c.pages - 1), len = 50 + rng() % 600;
      for (uint32_t n = from; n <= c.pages && n < from + len; ++n) {
        uint8_t* p = pagefetch(st, n, 1);
        ASSERT_NE(p, nullptr);
        if (c.zeroevery && n % uint32_t(c.zeroevery) == 0) {
          std::memset(p, 0, ps);
        } else {
          // A few counts in a page of zeros, as a count row holds.
          std::memset(p, 0, ps);
          for (int k = int(rng() % 40); k >= 0; --k) putu32(p + 4 * (rng() % (ps / 4)), rng() % 50);
        }
        model[n] = std::vector<uint8_t>(p, p + ps);
        if (rng() % 16 == 0) {
          ASSERT_NO_FATAL_FAILURE(check(2 + rng() % (c.pages - 1)));
        }
      }
    }
    for (uint32_t n = 2; n <= c.pages; n += 7) ASSERT_NO_FATAL_FAILURE(check(n));
    ASSERT_EQ(storeclose(st), 0);

    tStore* carrier = storeopen(name.c_str(), lv, kStoreLastLevel | kStoreReadOnly);
    ASSERT_NE(carrier, nullptr);
    tItemList* l = listopen(carrier, kFirstObject);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, c.pages);
    // Item K, found by walking the list, holds page K as the model has it.
    std::vector<uint8_t> page(ps);
    for (uint32_t n = 1; n <= c.pages; ++n) {
      uint32_t len = 0;
      const uint8_t* item = listget(l, &len, nullptr, 0);
      ASSERT_NE(item, nullptr) << n;
      uint32_t out = ps;
      if (len == 0) {
        std::fill(page.begin(), page.end(), uint8_t(0));
      } else {
        ASSERT_EQ(lzoselect(0, item, len, page.data(), &out), 0) << n;
      }
      auto it = model.find(n);
      if (it != model.end()) {
        EXPECT_EQ(page, it->second) << "item " << n;
      }
      if (n < c.pages) {
        ASSERT_EQ(listnext(l, 1), 0);
      }
    }
    listclose(l);
    storeclose(carrier);
    st = storeopen(name.c_str(), lv, kStoreReadOnly);
    ASSERT_NE(st, nullptr);
    for (uint32_t n = 2; n <= c.pages; ++n) ASSERT_NO_FATAL_FAILURE(check(n));
    storeclose(st);
    storefree(lv);
  }
}

// ---------------------------------------------------------------- read-only and damaged files

TEST(StoreFile, ReadOnlyStoreRefusesWrites) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("r.st");
  tStore* st = storecreate(f.c_str(), lv, 0);
  tRecStream* s = streamcreate(st);
  streamwrite(s, "abcdef", 6);
  streamclose(s);
  ASSERT_EQ(storeclose(st), 0);
  auto before = readfile(f);
  st = storeopen(f.c_str(), lv, kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(pagefetch(st, 1, 1), nullptr);
  EXPECT_EQ(pagefetch(st, st->pagecount + 1, 0), nullptr);
  s = streamopen(st, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(streamwrite(s, "zz", 2), nullptr);
  char buf[6];
  streamseek(s, 0, 0, 0);
  ASSERT_NE(streamread(s, buf, 6), nullptr);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  streamclose(s);
  EXPECT_EQ(storeclose(st), 0);
  EXPECT_EQ(readfile(f), before);
  storefree(lv);
}

// A file medium whose writes start failing on request, like a disk that fills.
bool gfailwrites = false;
int failwrite(uint32_t h, const void* b, uint32_t p, uint32_t n) {
  return gfailwrites ? 1 : kFileDriver.write(h, b, p, n);
}
int failappend(uint32_t h, const void* b, uint32_t p, uint32_t n) {
  return gfailwrites ? 1 : kFileDriver.append(h, b, p, n);
}
const tLevelOps kFailingDriver = {kFileDriver.create, kFileDriver.open,  kFileDriver.read, failappend,
                                  failwrite,          kFileDriver.close, kFileDriver.extent};

TEST(StoreFile, WriteFailuresAreReportedAtClose) {
  TempDir d;
  for (bool compressed : {false, true}) {
    tStoreDriver* lv = cachecreate(4, 4096, compressed ? 1024 : 0, &kFailingDriver);
    ASSERT_NE(lv, nullptr);
    gfailwrites = false;
    tStore* st = storecreate(d.file("f.st").c_str(), lv, 0);
    ASSERT_NE(st, nullptr);
    tRecStream* s = streamcreate(st);
    std::vector<uint8_t> data(6000);
    mixedpage(data.data(), uint32_t(data.size()), 2);
    ASSERT_NE(streamwrite(s, data.data(), uint32_t(data.size())), nullptr);
    gfailwrites = true;
    streamseek(s, 0, 0, 1);
    streamwrite(s, data.data(), uint32_t(data.size()));
    streamclose(s);
    EXPECT_NE(storeclose(st), 0) << compressed;
    gfailwrites = false;
    storefree(lv);
  }
}

TEST(StoreFile, MissingOrForeignFilesFailToOpen) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  EXPECT_EQ(storeopen(d.file("none").c_str(), lv, 0), nullptr);
  writefile(d.file("empty"), {});
  EXPECT_EQ(storeopen(d.file("empty").c_str(), lv, 0), nullptr);
  writefile(d.file("text"), std::vector<uint8_t>(5000, 'x'));
  EXPECT_EQ(storeopen(d.file("text").c_str(), lv, 0), nullptr);
  EXPECT_EQ(storecreate((d.file("no/such/dir")).c_str(), lv, 0), nullptr);
  storefree(lv);
}

// A stored file cut at each page boundary, or with bytes of page 1 changed,
// either fails to open or fails cleanly while reading; never crashes.
class DamagedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    lv = filestorecreate(8, 0);
    f = d.file("x.st");
    tStore* st = storecreate(f.c_str(), lv, 0);
    tRecStream* s = streamcreate(st);
    std::vector<uint8_t> page(1024);
    for (uint32_t n = 0; n < 60; ++n) {
      mixedpage(page.data(), 1024, n);
      streamwrite(s, page.data(), 1024);
      data.insert(data.end(), page.begin(), page.end());
    }
    streamclose(s);
    ASSERT_EQ(storeclose(st), 0);
    good = readfile(f);
  }
  void TearDown() override { storefree(lv); }

  // Opens and reads the whole stream; true when everything came back intact.
  bool readsback() {
    tStore* st = storeopen(f.c_str(), lv, kStoreReadOnly);
    if (!st) return false;
    bool ok = false;
    tRecStream* s = streamopen(st, 4);
    if (s) {
      std::vector<uint8_t> got(data.size());
      ok = streamsize(s) == data.size() && streamread(s, got.data(), uint32_t(got.size())) != nullptr &&
           got == data;
      streamclose(s);
    }
    if (storeclose(st) != 0) ok = false;
    return ok;
  }

  TempDir d;
  tStoreDriver* lv = nullptr;
  std::string f;
  std::vector<uint8_t> data, good;
};

TEST_F(DamagedFile, IntactFileReadsBack) { EXPECT_TRUE(readsback()); }

TEST_F(DamagedFile, CutAtEveryPageBoundaryFails) {
  for (size_t cut = 0; cut < good.size(); cut += 4096) {
    writefile(f, std::vector<uint8_t>(good.begin(), good.begin() + cut));
    EXPECT_FALSE(readsback()) << cut;
  }
}

TEST_F(DamagedFile, FlippedBytesInPageOneNeverCrash) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    auto img = good;
    int flips = 1 + round % 3;
    for (int i = 0; i < flips; ++i) {
      // Mostly the header records, sometimes anywhere on the page.
      size_t at = round % 4 ? rng() % 100 : rng() % 4096;
      img[at] ^= uint8_t(1 + rng() % 255);
    }
    writefile(f, img);
    readsback();  // any answer, but no crash, hang or sanitizer report
  }
}

TEST_F(DamagedFile, FlippedBytesAnywhereNeverCrash) {
  std::mt19937 rng(12);
  for (int round = 0; round < 200; ++round) {
    auto img = good;
    for (int i = 0; i < 4; ++i) img[rng() % img.size()] ^= uint8_t(1 + rng() % 255);
    writefile(f, img);
    readsback();
  }
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// The level compresses with LZO1X-1's smaller dictionary; files whose pages
// were compressed with the full dictionary (the same format) read back the
// same. The carrier's items are rewritten with the other compressor's
// output and every page is read again through the level.
TEST(PageCache, PagesOfEitherCompressorReadBackAlike) {
  TempDir d;
  const std::string name = d.file("either.st");
  tStoreDriver* lv = filestorecreate(8, 0);
  const uint32_t ps = lv->upper ? rtptr<tStoreDriver>(lv->upper)->pagesize : 0;
  ASSERT_EQ(ps, 1024u);
  const uint32_t kPages = 60;
  std::vector<std::vector<uint8_t>> model(kPages + 1);
  tStore* st = storecreate(name.c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  const uint32_t first = st->pagecount + 1;
  for (uint32_t n = first; n <= kPages; ++n) {
    uint8_t* p = pagefetch(st, n, 1);
    ASSERT_NE(p, nullptr);
    // Text of many words, where the two dictionaries find different
    // matches; every fourth page as the shared mixed kinds.
    if (n % 4 == 0) {
      mixedpage(p, ps, n, 7);
    } else {
      std::mt19937 rng(n);
      for (uint32_t i = 0; i < ps; ++i) p[i] = rng() % 6 == 0 ? ' ' : uint8_t('a' + (rng() >> 3) % (3 + n % 23));
    }
    model[n].assign(p, p + ps);
  }
  ASSERT_EQ(storeclose(st), 0);

  tStore* carrier = storeopen(name.c_str(), lv, kStoreLastLevel);
  ASSERT_NE(carrier, nullptr);
  tItemList* l = listopen(carrier, kFirstObject);
  ASSERT_NE(l, nullptr);
  std::vector<uint8_t> page(ps), wrk(LZO1X_1_MEM_COMPRESS), z(ps + ps / 16 + 67);
  uint32_t changed = 0;
  for (uint32_t n = 1; n <= l->count; ++n) {
    ASSERT_EQ(listgoto(l, n), 0);
    uint32_t len = 0;
    const uint8_t* item = listget(l, &len, nullptr, 0);
    ASSERT_NE(item, nullptr);
    if (len == 0 || len >= ps) continue;  // zero and raw pages are not compressed
    uint32_t out = ps;
    ASSERT_EQ(lzoselect(0, item, len, page.data(), &out), 0);
    lzo_uint zl = z.size();
    ASSERT_EQ(lzo1x_1_compress(page.data(), ps, z.data(), &zl, wrk.data()), LZO_E_OK);
    changed += zl != len || std::memcmp(z.data(), item, len) != 0;
    ASSERT_EQ(listsetitem(l, z.data(), uint32_t(zl), nullptr), 0);
  }
  EXPECT_GT(changed, 0u);  // the two compressors do write different bytes
  listclose(l);
  ASSERT_EQ(storeclose(carrier), 0);

  st = storeopen(name.c_str(), lv, kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  for (uint32_t n = first; n <= kPages; ++n) {
    const uint8_t* p = pagefetch(st, n, 0);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(std::vector<uint8_t>(p, p + ps), model[n]) << n;
  }
  EXPECT_EQ(storeclose(st), 0);
  storefree(lv);
}

}  // namespace
}  // namespace vendrika
