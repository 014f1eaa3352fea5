// Record streams over store pages.
#include <cstring>
#include <random>

#include "storetest.h"

namespace vendrika {
namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed = 3) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 31 + seed) ^ (i >> 8));
  return v;
}

TEST(RecStream, FiveThousandBytesOnKilobytePages) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(d.file("s.st").c_str(), lv, 0);
  tRecStream* s = streamcreate(st);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->hdrno, 4u);
  EXPECT_EQ(streamsize(s), 0u);
  auto data = pattern(5000);
  ASSERT_NE(streamwrite(s, data.data(), 5000), nullptr);
  EXPECT_EQ(s->pages, 5u);
  EXPECT_EQ(s->fill, 904u);
  EXPECT_EQ(streampos(s), 5000u);
  EXPECT_EQ(streamclose(s), 4u);
  ASSERT_EQ(storeclose(st), 0);

  st = storeopen(d.file("s.st").c_str(), lv, kStoreReadOnly);
  s = streamopen(st, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(streamsize(s), 5000u);
  std::vector<uint8_t> got(5000);
  ASSERT_NE(streamread(s, got.data(), 5000), nullptr);
  EXPECT_EQ(got, data);
  // Across a page boundary, then continuing.
  EXPECT_EQ(streamseek(s, 0, 1020, 0), 1020u);
  uint8_t ten[10], four[4];
  ASSERT_NE(streamread(s, ten, 10), nullptr);
  EXPECT_EQ(0, std::memcmp(ten, data.data() + 1020, 10));
  ASSERT_NE(streamread(s, four, 4), nullptr);
  EXPECT_EQ(0, std::memcmp(four, data.data() + 1030, 4));
  EXPECT_EQ(streamseek(s, 1, 0, 0), 1034u);
  EXPECT_EQ(streamseek(s, 2, 100, 0), 4900u);
  // Past the end is an error, not a short success.
  EXPECT_EQ(streamread(s, got.data(), 200), nullptr);
  streamclose(s);
  EXPECT_EQ(storeclose(st), 0);
  storefree(lv);
}

TEST(RecStream, SeekToTheEndOfAFullLastPageAddsAnEmptyPage) {
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(nullptr, lv, 0);  // memory store of 4096-byte pages
  tRecStream* s = streamcreate(st);
  auto data = pattern(8192);
  streamwrite(s, data.data(), 8192);
  EXPECT_EQ(s->pages, 2u);
  EXPECT_EQ(s->fill, 4096u);
  EXPECT_EQ(streamseek(s, 2, 0, 1), 8192u);
  EXPECT_EQ(s->pages, 3u);
  EXPECT_EQ(s->fill, 0u);
  ASSERT_NE(streamwrite(s, "tail", 4), nullptr);
  EXPECT_EQ(streamsize(s), 8196u);
  streamseek(s, 0, 8190, 0);
  char buf[6];
  ASSERT_NE(streamread(s, buf, 6), nullptr);
  EXPECT_EQ(0, std::memcmp(buf, data.data() + 8190, 2));
  EXPECT_EQ(0, std::memcmp(buf + 2, "tail", 4));
  streamclose(s);
  storeclose(st);
  storefree(lv);
}

TEST(RecStream, OverwriteInsideKeepsTheSize) {
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(nullptr, lv, 0);
  tRecStream* s = streamcreate(st);
  auto data = pattern(3000);
  streamwrite(s, data.data(), 3000);
  streamseek(s, 0, 100, 1);
  streamwrite(s, "XYZ", 3);
  std::memcpy(data.data() + 100, "XYZ", 3);
  EXPECT_EQ(streamsize(s), 3000u);
  std::vector<uint8_t> got(3000);
  streamseek(s, 0, 0, 0);
  streamread(s, got.data(), 3000);
  EXPECT_EQ(got, data);
  streamclose(s);
  storeclose(st);
  storefree(lv);
}

// A stream must not keep a pointer into a cached page: other stores on the
// level evict it between calls.
TEST(RecStream, SurvivesEvictionByOtherStoresBetweenCalls) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(4, 0);
  tStore* a = storecreate(d.file("a.st").c_str(), lv, 0);
  tStore* b = storecreate(d.file("b.st").c_str(), lv, 0);
  tStore* c = storecreate(d.file("c.st").c_str(), lv, 0);
  tRecStream* sa = streamcreate(a);
  tRecStream* sb = streamcreate(b);
  std::vector<uint8_t> da, db;
  for (int i = 0; i < 400; ++i) {
    uint8_t x[7], y[7];
    for (int k = 0; k < 7; ++k) {
      x[k] = uint8_t(i + k);
      y[k] = uint8_t(255 - i - k);
    }
    ASSERT_NE(streamwrite(sa, x, 7), nullptr);
    ASSERT_NE(streamwrite(sb, y, 7), nullptr);
    da.insert(da.end(), x, x + 7);
    db.insert(db.end(), y, y + 7);
    // Touch pages of another store on the same level.
    for (uint32_t k = 0; k < 6; ++k) {
      uint32_t n = 2 + (uint32_t(i) * 6 + k) % 40;
      if (n > c->pagecount + 1) n = c->pagecount + 1;
      ASSERT_NE(pagefetch(c, n, 1), nullptr);
    }
  }
  streamclose(sa);
  streamclose(sb);
  ASSERT_EQ(storeclose(a), 0);
  ASSERT_EQ(storeclose(b), 0);
  ASSERT_EQ(storeclose(c), 0);
  for (auto [name, want] : {std::pair{"a.st", &da}, std::pair{"b.st", &db}}) {
    tStore* st = storeopen(d.file(name).c_str(), lv, kStoreReadOnly);
    tRecStream* s = streamopen(st, 4);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> got(streamsize(s));
    ASSERT_NE(streamread(s, got.data(), uint32_t(got.size())), nullptr);
    EXPECT_EQ(got, *want) << name;
    streamclose(s);
    storeclose(st);
  }
  storefree(lv);
}

TEST(RecStream, PagedStreamReadsWritesAndGrows) {
  // Paged streams are never made by the system; build one by hand.
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(nullptr, lv, 0);
  tRecTable* pt = rectabnew(st, 4);
  uint32_t hdr = pt->hdrno;
  std::vector<uint32_t> pages;
  for (int i = 0; i < 3; ++i) {
    uint32_t pn;
    uint8_t* p = pagealloc(st, &pn);
    std::memset(p, 'a' + i, 4096);
    pages.push_back(pn);
  }
  for (int i = 2; i >= 0; --i) putu32(rectabput(pt, uint32_t(3 - i)), pages[size_t(i)]);  // reversed order
  rectabclose(pt);
  putu32(storeheader(st, hdr, 1), 100);  // fill of the last page
  tRecStream* s = streamopen(st, hdr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(streamsize(s), 2u * 4096 + 100);
  char c;
  streamseek(s, 0, 0, 0);
  streamread(s, &c, 1);
  EXPECT_EQ(c, 'c');
  streamseek(s, 0, 4096 * 2, 0);
  streamread(s, &c, 1);
  EXPECT_EQ(c, 'a');
  streamseek(s, 2, 0, 1);
  std::vector<uint8_t> more(5000, 'z');
  ASSERT_NE(streamwrite(s, more.data(), 5000), nullptr);
  EXPECT_EQ(streamsize(s), 2u * 4096 + 5100);
  EXPECT_EQ(s->pages, 4u);
  streamclose(s);
  s = streamopen(st, hdr);
  EXPECT_EQ(streamsize(s), 2u * 4096 + 5100);
  streamseek(s, 0, 3 * 4096 + 10, 0);
  streamread(s, &c, 1);
  EXPECT_EQ(c, 'z');
  streamclose(s);
  storeclose(st);
  storefree(lv);
}

TEST(RecStream, AContiguousStreamDoesNotGrowOverAnotherObjectsPages) {
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(nullptr, lv, 0);
  tRecStream* s = streamcreate(st);
  tItemList* l = listcreate(st, 0);
  ASSERT_EQ(listinsert(l, "keep", 4, nullptr), 0);  // takes the page behind the stream
  std::vector<uint8_t> big(6000, 1);
  EXPECT_EQ(streamwrite(s, big.data(), 6000), nullptr);
  uint32_t len;
  uint8_t* p = listget(l, &len, nullptr, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), len), "keep");
  listclose(l);
  streamclose(s);
  storeclose(st);
  storefree(lv);
}

// Whole pages written over pages that are not cached are not read first:
// zeros over a zero page leave it as it is, and any other bytes replace
// the page, whatever it held.
TEST(RecStream, WholePagesOverUncachedPagesOfACompressedStore) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(8, 0);  // few frames: the pages leave the cache
  tStore* st = storecreate(d.file("w.st").c_str(), lv, 0);
  tRecStream* s = streamcreate(st);
  ASSERT_NE(s, nullptr);
  const uint32_t ps = storelevel(st)->pagesize;
  const uint32_t pages = 40;
  std::vector<uint8_t> model(size_t(ps) * pages, 0);
  for (uint32_t p = 0; p < pages; p += 2) {
    auto v = pattern(ps, p);
    std::copy(v.begin(), v.end(), model.begin() + long(p) * ps);
  }
  ASSERT_NE(streamwrite(s, model.data(), uint32_t(model.size())), nullptr);
  streamclose(s);
  ASSERT_EQ(storeclose(st), 0);

  st = storeopen(d.file("w.st").c_str(), lv, 0);
  s = streamopen(st, 4);
  ASSERT_NE(s, nullptr);
  // Dirty the store first, as a bank being filled is.
  ASSERT_NE(streamwrite(s, model.data(), 4), nullptr);
  std::vector<uint8_t> zeros(ps, 0);
  struct Step {
    uint32_t page, offset, len;
    bool zero;
  } steps[] = {
      {1, 0, ps, true},        // zeros over a zero page
      {2, 0, ps, true},        // zeros over data
      {4, 0, ps, false},       // data over data
      {5, 0, ps, false},       // data over a zero page
      {6, 0, 3 * ps, false},   // a run of whole pages
      {5, 7, 10, false},       // a few bytes into a page written whole just before
      {7, ps / 2, ps, false},  // half of each of two pages of that run
      {7, 0, ps, false},       // whole again, over a page now cached
      {12, 100, ps, true},     // zeros across two pages, neither whole
      {20, 0, 2 * ps + 9, false},
  };
  for (const Step& st2 : steps) {
    std::vector<uint8_t> bytes = st2.zero ? std::vector<uint8_t>(st2.len, 0) : pattern(st2.len, st2.page + 77);
    streamseek(s, 0, int32_t(st2.page * ps + st2.offset), 0);
    ASSERT_NE(streamwrite(s, bytes.data(), st2.len), nullptr) << st2.page;
    std::copy(bytes.begin(), bytes.end(), model.begin() + long(st2.page * ps + st2.offset));
  }
  // Read back before the close too: pages written whole leave the cache
  // first, and come back from what was encoded on the way out.
  std::vector<uint8_t> now(model.size());
  streamseek(s, 0, 0, 0);
  ASSERT_NE(streamread(s, now.data(), uint32_t(now.size())), nullptr);
  EXPECT_TRUE(now == model);
  streamclose(s);
  ASSERT_EQ(storeclose(st), 0);

  st = storeopen(d.file("w.st").c_str(), lv, kStoreReadOnly);
  s = streamopen(st, 4);
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> got(model.size());
  ASSERT_NE(streamread(s, got.data(), uint32_t(got.size())), nullptr);
  for (uint32_t p = 0; p < pages; ++p)
    EXPECT_TRUE(std::equal(got.begin() + long(p) * ps, got.begin() + long(p + 1) * ps, model.begin() + long(p) * ps))
        << "page " << p;
  streamclose(s);
  storeclose(st);
  storefree(lv);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// A stream grown to its largest size on a sparse file: one byte more is
// refused whole, and what was written stays, through a reopen too.
TEST(RecStream, GrowingPastTheLargestSizeIsRefused) {
  TempDir dir;
  const std::string f = dir.file("big.str");
  tStoreDriver* lv = cachecreate(16, 16384, 0, &kFileDriver);
  ASSERT_NE(lv, nullptr);
  tStore* st = storecreate(f.c_str(), lv, 0);
  ASSERT_NE(st, nullptr);
  tRecStream* s = streamcreate(st);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(streamwrite(s, "head", 4), nullptr);
  // Zero pages only lengthen the file, so the 4 GiB cost no disk.
  const uint32_t tailat = kStreamMax - 4;
  EXPECT_EQ(streamseek(s, 0, 0x7FFFFFFF, 0), 0x7FFFFFFFu);
  EXPECT_EQ(streamseek(s, 1, int32_t(tailat - 0x7FFFFFFFu), 0), tailat);
  ASSERT_NE(streamwrite(s, "tail", 4), nullptr);
  EXPECT_EQ(streamsize(s), kStreamMax);
  struct Case {
    uint32_t at, len;
  } const refused[] = {{kStreamMax - 3, 4}, {kStreamMax - 4, 5}, {kStreamMax, 1}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.at);
    s->failed = 0;
    EXPECT_EQ(streamseek(s, 2, int32_t(kStreamMax - c.at), 0), c.at);
    EXPECT_EQ(streamwrite(s, "12345", c.len), nullptr);
    EXPECT_EQ(s->failed, 1u);
    EXPECT_EQ(streamsize(s), kStreamMax);
  }
  // A seek for writing past the largest size stays at it and is a failure.
  s->failed = 0;
  EXPECT_EQ(streamseek(s, 2, 0, 0), kStreamMax);
  EXPECT_EQ(streamseek(s, 1, 1, 1), kStreamMax);
  EXPECT_EQ(s->failed, 1u);
  streamclose(s);
  ASSERT_EQ(storeclose(st), 0);

  st = storeopen(f.c_str(), lv, kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  s = streamopen(st, kFirstObject);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(streamsize(s), kStreamMax);
  char b[5] = {};
  ASSERT_NE(streamread(s, b, 4), nullptr);
  EXPECT_STREQ(b, "head");
  EXPECT_EQ(streamseek(s, 0, 0x7FFFFFFF, 0), 0x7FFFFFFFu);
  EXPECT_EQ(streamseek(s, 1, int32_t(tailat - 0x7FFFFFFFu), 0), tailat);
  ASSERT_NE(streamread(s, b, 4), nullptr);
  EXPECT_STREQ(b, "tail");
  streamclose(s);
  EXPECT_EQ(storeclose(st), 0);
  storefree(lv);
}

}  // namespace
}  // namespace vendrika
