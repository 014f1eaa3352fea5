// Indexes and keyed files.
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "store/keyfile.h"
#include "store/storeint.h"
#include "storetest.h"

namespace vendrika {
namespace {

struct KeyFixture : ::testing::Test {
  void SetUp() override {
    lv = filestorecreate(0, 1024);
    st = storecreate(nullptr, lv, 0);
  }
  void TearDown() override {
    storeclose(st);
    storefree(lv);
  }
  tStoreDriver* lv;
  tStore* st;
};

uint8_t* lookup32(tIndex* ix, int32_t k) {
  uint8_t b[4];
  putu32(b, uint32_t(k));
  return indexlookup(ix, b, kKeyI32);
}

uint32_t insert32(tIndex* ix, int32_t k, uint32_t data) {
  uint8_t b[4], d[4];
  putu32(b, uint32_t(k));
  putu32(d, data);
  return indexinsert(ix, b, kKeyI32, d);
}

// Level-0 keys in list order.
std::vector<std::string> leafkeys(tIndex* ix) {
  std::vector<std::string> out;
  tItemList* l = rtptr<tItemList>(ix->level[0]);
  if (listrewind(l) != 0) return out;
  do {
    uint32_t len;
    uint8_t* p = listget(l, &len, nullptr, 0);
    out.emplace_back(reinterpret_cast<char*>(p), len);
  } while (listnext(l, 1) == 0);
  return out;
}

TEST_F(KeyFixture, FirstKeyMakesOneLevel) {
  tIndex* ix = indexnew(st, kKeyI32, 0, 4);
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(ix->levels, 0u);
  EXPECT_EQ(lookup32(ix, 5), nullptr);
  EXPECT_EQ(insert32(ix, 5, 50), 0u);
  EXPECT_EQ(ix->levels, 1u);
  ASSERT_NE(lookup32(ix, 5), nullptr);
  EXPECT_EQ(getu32(lookup32(ix, 5)), 50u);
  EXPECT_EQ(lookup32(ix, 4), nullptr);
  EXPECT_EQ(lookup32(ix, 6), nullptr);
  EXPECT_EQ(insert32(ix, 5, 51), kStatusKeyExists);
  EXPECT_EQ(lv->status, kStatusKeyExists);
  indexclose(ix);
}

TEST_F(KeyFixture, KeyLengthMustSuitTheType) {
  tIndex* ix = indexnew(st, kKeyI32, 0, 4);
  uint8_t b[4] = {1, 0, 0, 0};
  lv->status = 0;
  EXPECT_EQ(indexlookup(ix, b, 4), nullptr);
  EXPECT_EQ(lv->status, kStatusBadKeyType);
  EXPECT_EQ(indexinsert(ix, b, 4, nullptr), kStatusBadKeyType);
  indexclose(ix);
  tIndex* tx = indexnew(st, 1, 0, 4);
  EXPECT_EQ(indexinsert(tx, "x", 0, nullptr), kStatusBadKeyType);
  EXPECT_EQ(indexinsert(tx, "x", kKeyI32, nullptr), kStatusBadKeyType);
  indexclose(tx);
}

TEST_F(KeyFixture, APrefixSortsFirstAndIsNotFoundForTheLongerKey) {
  tIndex* ix = indexnew(st, 1, 0, 4);
  EXPECT_EQ(indexinsert(ix, "abcd", 4, nullptr), 0u);
  EXPECT_EQ(indexlookup(ix, "abc", 3), nullptr);
  EXPECT_EQ(indexinsert(ix, "abc", 3, nullptr), 0u);
  EXPECT_EQ(indexinsert(ix, "\xff", 1, nullptr), 0u);  // bytes compare unsigned
  EXPECT_EQ(leafkeys(ix), (std::vector<std::string>{"abc", "abcd", "\xff"}));
  indexclose(ix);
}

TEST_F(KeyFixture, TenThousandAscendingKeysFillLeavesAndGrowLevels) {
  tIndex* ix = indexnew(st, kKeyI32, 0, 4);
  for (int32_t k = 1; k <= 10000; ++k) {
    ASSERT_EQ(insert32(ix, k, uint32_t(k) * 2), 0u) << k;
    if (k == 102) {
      EXPECT_EQ(ix->levels, 1u);
    }
    if (k == 103) {
      EXPECT_EQ(ix->levels, 2u);  // the first leaf split
    }
  }
  EXPECT_GE(ix->levels, 2u);
  // 1020 usable bytes, 8-byte items with their offset word: 102 a page, and
  // every leaf but the last full.
  tStore* s = st;
  tItemList* l0 = rtptr<tItemList>(ix->level[0]);
  uint32_t pages = 0;
  for (uint32_t L = l0->first; L;) {
    const uint8_t* r = static_cast<const uint8_t*>(rectabget(rtptr<tRecTable>(s->linktab), L));
    uint32_t next = getu32(r + 4), cnt = getu32(r + 8);
    if (next) {
      EXPECT_EQ(cnt, 102u);
    }
    ++pages;
    L = next;
  }
  EXPECT_EQ(pages, (10000 + 101) / 102u);
  for (int32_t k = 1; k <= 10000; k += 7) {
    uint8_t* p = lookup32(ix, k);
    ASSERT_NE(p, nullptr) << k;
    EXPECT_EQ(getu32(p), uint32_t(k) * 2);
  }
  EXPECT_EQ(lookup32(ix, 0), nullptr);
  EXPECT_EQ(lookup32(ix, 10001), nullptr);
  indexclose(ix);
}

TEST_F(KeyFixture, ANewSmallestKeyUpdatesSeparatorsToTheRoot) {
  // 100-byte keys: nine to a page, so a few thousand keys make three levels.
  tIndex* ix = indexnew(st, 1, 0, 4);
  auto key = [](int k) {
    char b[101];
    std::snprintf(b, sizeof b, "%0100d", k);
    return std::string(b, 100);
  };
  for (int k = 100; k < 4000; k += 2) ASSERT_EQ(indexinsert(ix, key(k).data(), 100, nullptr), 0u);
  ASSERT_GE(ix->levels, 3u);
  uint8_t d[4] = {7, 0, 0, 0};
  ASSERT_EQ(indexinsert(ix, key(5).data(), 100, d), 0u);
  // Every level's first item now carries the new smallest key.
  for (uint32_t j = 0; j < ix->levels; ++j) {
    tItemList* l = rtptr<tItemList>(ix->level[j]);
    listrewind(l);
    uint32_t len;
    uint8_t* p = listget(l, &len, nullptr, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), len), key(5)) << "level " << j;
  }
  EXPECT_EQ(getu32(indexlookup(ix, key(5).data(), 100)), 7u);
  for (int k = 100; k < 4000; k += 2) ASSERT_NE(indexlookup(ix, key(k).data(), 100), nullptr) << k;
  indexclose(ix);
}

TEST_F(KeyFixture, I32KeysFarApartKeepTheirOrder) {
  tIndex* ix = indexnew(st, kKeyI32, 0, 4);
  for (int32_t k : {INT32_MAX, INT32_MIN, 0, -1, 1, INT32_MIN + 1, INT32_MAX - 1}) ASSERT_EQ(insert32(ix, k, 0), 0u);
  std::vector<int32_t> got;
  for (auto& s : leafkeys(ix)) got.push_back(geti32(s.data()));
  EXPECT_EQ(got, (std::vector<int32_t>{INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX}));
  for (int32_t k : {INT32_MAX, INT32_MIN, 0}) EXPECT_NE(lookup32(ix, k), nullptr);
  indexclose(ix);
}

TEST_F(KeyFixture, DescendingIndexWalksInReverse) {
  tIndex* ix = indexnew(st, kKeyI32, 1, 4);
  for (int32_t k = 1; k <= 500; ++k) ASSERT_EQ(insert32(ix, (k * 37) % 501, 0), 0u);
  auto keys = leafkeys(ix);
  ASSERT_EQ(keys.size(), 500u);
  for (size_t i = 1; i < keys.size(); ++i) ASSERT_GT(geti32(keys[i - 1].data()), geti32(keys[i].data()));
  EXPECT_NE(lookup32(ix, 250), nullptr);
  indexclose(ix);
}

TEST_F(KeyFixture, FloatKeysUseTheZeroTolerance) {
  tIndex* ix = indexnew(st, kKeyF64, 0, 4);
  uint8_t b[8];
  putf64(b, 1.5);
  ASSERT_EQ(indexinsert(ix, b, kKeyF64, nullptr), 0u);
  putf64(b, 1.5 + 1e-36);
  EXPECT_NE(indexlookup(ix, b, kKeyF64), nullptr);
  EXPECT_EQ(indexinsert(ix, b, kKeyF64, nullptr), kStatusKeyExists);
  putf64(b, 0.0);
  ASSERT_EQ(indexinsert(ix, b, kKeyF64, nullptr), 0u);
  putf64(b, 1e-36);  // within the tolerance of 0
  EXPECT_EQ(indexinsert(ix, b, kKeyF64, nullptr), kStatusKeyExists);
  indexclose(ix);
}

TEST_F(KeyFixture, KeysTooLargeForAPageAreRefused) {
  tKeyFile* kf = keyfilecreate(st, 1, 0, 0);
  EXPECT_EQ(indexmaxkey(st, 4), 504u);
  std::string ok(504, 'a'), big(505, 'b');
  for (int i = 0; i < 3; ++i) {
    ok[0] = char('a' + i);
    uint32_t status;
    EXPECT_EQ(keyfileinsert(kf, ok.data(), int32_t(ok.size()), nullptr, &status), uint32_t(i + 1));
    EXPECT_EQ(status, 0u);
  }
  uint32_t status;
  EXPECT_EQ(keyfileinsert(kf, big.data(), int32_t(big.size()), nullptr, &status), 0u);
  EXPECT_EQ(status, kStatusBadKeyType);
  EXPECT_EQ(keyfilecount(kf), 3u);
  for (int i = 0; i < 3; ++i) {
    ok[0] = char('a' + i);
    uint32_t n = 0;
    EXPECT_NE(keyfilefind(kf, ok.data(), int32_t(ok.size()), 0, &n), nullptr);
    EXPECT_EQ(n, uint32_t(i + 1));
  }
  keyfileclose(kf);
}

TEST_F(KeyFixture, KeyedFilePutInsertFindGet) {
  tKeyFile* kf = keyfilecreate(st, 1, 0, 2);
  uint8_t d[2] = {7, 0};
  EXPECT_EQ(keyfileput(kf, "beta", 4, d), 1u);
  EXPECT_EQ(keyfileput(kf, "alpha", 5, nullptr), 2u);
  lv->status = 99;
  EXPECT_EQ(keyfileput(kf, "beta", 4, nullptr), 1u);
  EXPECT_EQ(lv->status, 0u);
  EXPECT_EQ(keyfilecount(kf), 2u);
  uint32_t status;
  EXPECT_EQ(keyfileinsert(kf, "alpha", 5, nullptr, &status), 0u);
  EXPECT_EQ(status, kStatusKeyExists);
  EXPECT_EQ(keyfilecount(kf), 2u);
  uint32_t n;
  uint8_t* p = keyfilefind(kf, "beta", 4, 1, &n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(p[0], 7);
  uint32_t len;
  uint8_t* k = keyfileget(kf, 2, &len);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(k), len), "alpha");
  EXPECT_EQ(keyfileget(kf, 3, &len), nullptr);
  EXPECT_EQ(keyfileget(kf, 0, &len), nullptr);
  keyfileclose(kf);
}

// Records reached by number far from the cursor, many times over, before
// and after the records' pages change under them: a record grown until its
// page splits, a record taken out of the middle, new keys at the end. Each
// time every number still names its own record and data.
TEST_F(KeyFixture, RecordsByNumberStayRightAsTheirPagesChange) {
  tKeyFile* kf = keyfilecreate(st, 1, 0, 4);
  ASSERT_NE(kf, nullptr);
  std::vector<std::string> keys;
  std::vector<uint32_t> data;
  uint32_t made = 0;
  auto add = [&](uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, ++made) {
      std::string k = "key" + std::to_string(made * 7919 % 100003) + "-" + std::to_string(made);
      uint8_t d[4];
      putu32(d, uint32_t(1000 + keys.size()));
      ASSERT_EQ(keyfileput(kf, k.data(), int32_t(k.size()), d), keys.size() + 1);
      keys.push_back(k);
      data.push_back(uint32_t(1000 + data.size()));
    }
  };
  std::mt19937 rng(3);
  // Random numbers, enough rounds to pass the walks that make the page directory.
  auto bynumber = [&](const std::string& when) {
    for (uint32_t i = 0; i < 4 * keys.size(); ++i) {
      const uint32_t n = 1 + rng() % uint32_t(keys.size());
      uint32_t len = 0;
      const uint8_t* k = keyfileget(kf, n, &len);
      ASSERT_NE(k, nullptr) << when << " " << n;
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(k), len), keys[n - 1]) << when << " " << n;
      const uint8_t* p = keyfiledata(kf, n, 0);
      ASSERT_NE(p, nullptr) << when << " " << n;
      ASSERT_EQ(getu32(p), data[n - 1]) << when << " " << n;
    }
  };
  add(3000);
  bynumber("filled");
  for (uint32_t i = 0; i < 3000; ++i) {
    const uint32_t n = 1 + rng() % 3000;
    uint32_t rec = 0;
    const uint8_t* p = keyfilefind(kf, keys[n - 1].data(), int32_t(keys[n - 1].size()), 0, &rec);
    ASSERT_NE(p, nullptr) << n;
    ASSERT_EQ(rec, n);
    ASSERT_EQ(getu32(p), data[n - 1]) << n;
  }

  // Record 40 grows past what its page holds: the page splits, and records
  // move to a new page keeping their numbers.
  tItemList* rec = rtptr<tItemList>(kf->records);
  const uint32_t links = rtptr<tRecTable>(st->linktab)->count;
  ASSERT_EQ(listgoto(rec, 40), 0);
  keys[39].append(600, 'x');
  uint8_t d[4];
  putu32(d, data[39]);
  ASSERT_EQ(listsetitem(rec, keys[39].data(), uint32_t(keys[39].size()), d), 0);
  EXPECT_GT(rtptr<tRecTable>(st->linktab)->count, links);
  bynumber("grown");

  // Taking a record out renumbers those behind it.
  ASSERT_EQ(listgoto(rec, 1500), 0);
  ASSERT_EQ(listdelete(rec), 0);
  keys.erase(keys.begin() + 1499);
  data.erase(data.begin() + 1499);
  bynumber("deleted");

  add(500);
  bynumber("added");
  keyfileclose(kf);
}

// Keyed files with a small data part keep a copy of it in their leaves;
// files written before that, with the data in the records only, still
// read and grow in their own layout. Each layout, in a plain and in a
// compressed store file: keys found with their data and numbers, data
// written through either pointer seen through both, before and after the
// file is closed and opened again.
TEST(KeyedFiles, BothLayoutsReadAndWriteAlike) {
  struct Case {
    const char* what;
    uint32_t width;
    bool recordsonly;  // as files written before were laid out
    uint32_t leafwidth;
  };
  const Case cases[] = {
      {"data in the records only, as written before", 4, true, 4},
      {"a small data part, also in the leaves", 4, false, 8},
      {"the widest data part the leaves keep", kLeafDataMax, false, 4 + kLeafDataMax},
      {"a data part too wide for the leaves", kLeafDataMax + 1, false, 4},
      {"no data part", 0, false, 4},
  };
  for (const Case& c : cases) {
    for (uint32_t flags : {uint32_t(kStoreLastLevel), 0u}) {
      SCOPED_TRACE(std::string(c.what) + (flags ? ", plain store" : ", compressed store"));
      TempDir d;
      tStoreDriver* lv = filestorecreate(0, 0);
      std::string f = d.file("k.st");
      tStore* st = storecreate(f.c_str(), lv, flags);
      tKeyFile* kf = c.recordsonly ? keyfilecreaterecordsonly(st, 1, 0, c.width) : keyfilecreate(st, 1, 0, c.width);
      ASSERT_NE(kf, nullptr);
      // The record's data: its number in every byte.
      auto want = [&](uint32_t n) { return std::vector<uint8_t>(c.width, uint8_t(n)); };
      auto key = [](uint32_t n) { return "key" + std::to_string(n * 7919 % 10007); };
      const uint32_t keys = 3000;  // several levels of 1 KB pages
      for (uint32_t n = 1; n <= keys; ++n)
        ASSERT_EQ(keyfileput(kf, key(n).data(), int32_t(key(n).size()), want(n).data()), n);
      uint32_t hdr = 0;
      auto check = [&](const char* when) {
        for (uint32_t n = 1; n <= keys; ++n) {
          uint32_t rec = 0;
          const uint8_t* p = keyfilefind(kf, key(n).data(), int32_t(key(n).size()), 0, &rec);
          ASSERT_NE(p, nullptr) << when << " " << n;
          EXPECT_EQ(rec, n) << when;
          EXPECT_EQ(std::vector<uint8_t>(p, p + c.width), want(n)) << when << " " << n;
          const uint8_t* q = keyfiledata(kf, n, 0);
          ASSERT_NE(q, nullptr) << when << " " << n;
          EXPECT_EQ(std::vector<uint8_t>(q, q + c.width), want(n)) << when << " " << n;
        }
        EXPECT_EQ(rtptr<tItemList>(rtptr<tIndex>(kf->index)->level[0])->width, c.leafwidth) << when;
      };
      check("filled");
      if (c.width == 0) {
        keyfileclose(kf);
        EXPECT_EQ(storeclose(st), 0);
        storefree(lv);
        continue;
      }
      // Every third record changed through the pointer of a lookup by key,
      // every third through the pointer of record n; the last change is
      // still pending when the keyed file closes.
      std::vector<uint8_t> data(keys + 1);
      auto change = [&](uint32_t n) {
        uint8_t* p = n % 3 == 1 ? keyfilefind(kf, key(n).data(), int32_t(key(n).size()), 1)
                                : keyfiledata(kf, n, 1);
        ASSERT_NE(p, nullptr) << n;
        std::memset(p, int(n + 100), c.width);
      };
      auto changed = [&](uint32_t n) { return n % 3 != 0 ? std::vector<uint8_t>(c.width, uint8_t(n + 100)) : want(n); };
      for (uint32_t n = 1; n <= keys; ++n)
        if (n % 3 != 0) change(n);
      auto recheck = [&](const char* when) {
        for (uint32_t n = 1; n <= keys; ++n) {
          const uint8_t* p = keyfilefind(kf, key(n).data(), int32_t(key(n).size()), 0);
          ASSERT_NE(p, nullptr) << when << " " << n;
          EXPECT_EQ(std::vector<uint8_t>(p, p + c.width), changed(n)) << when << " " << n;
          const uint8_t* q = keyfiledata(kf, n, 0);
          ASSERT_NE(q, nullptr) << when << " " << n;
          EXPECT_EQ(std::vector<uint8_t>(q, q + c.width), changed(n)) << when << " " << n;
        }
      };
      recheck("changed");
      change(keys - 1);
      keyfileclose(kf, &hdr);
      ASSERT_EQ(storeclose(st), 0);
      st = storeopen(f.c_str(), lv, 0);
      ASSERT_NE(st, nullptr);
      kf = keyfileopen(st, hdr);
      ASSERT_NE(kf, nullptr);
      recheck("opened again");
      // A key added to the file opened again goes in in the file's layout.
      ASSERT_EQ(keyfileput(kf, "added", 5, want(7).data()), keys + 1);
      const uint8_t* p = keyfilefind(kf, "added", 5, 0);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(p, p + c.width), want(7));
      EXPECT_EQ(rtptr<tItemList>(rtptr<tIndex>(kf->index)->level[0])->width, c.leafwidth);
      keyfileclose(kf);
      EXPECT_EQ(storeclose(st), 0);
      storefree(lv);
    }
  }
}

// A data part handed out for writing reaches the other copy however the
// next look comes: through a second handle on the same keyed file, or
// through none at all when the store closes first.
TEST(KeyedFiles, DataWrittenThroughAPointerIsSeenByEveryLook) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("k.st");
  tStore* st = storecreate(f.c_str(), lv, 0);
  tKeyFile* a = indexcreate(st, 1, 4);
  ASSERT_NE(a, nullptr);
  uint8_t v[4] = {1, 2, 3, 4};
  ASSERT_EQ(keyfileput(a, "one", 3, v), 1u);
  ASSERT_EQ(keyfileput(a, "two", 3, v), 2u);
  // Handles share no state: both opened once the keys are in.
  keyfileclose(a);
  a = indexopen(st, 1);
  tKeyFile* b = indexopen(st, 1);
  ASSERT_NE(b, nullptr);
  uint8_t* p = keyfiledata(a, 1, 1);
  ASSERT_NE(p, nullptr);
  putu32(p, 111);
  const uint8_t* q = keyfilefind(b, "one", 3, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(getu32(q), 111u);
  p = keyfilefind(b, "two", 3, 1);
  ASSERT_NE(p, nullptr);
  putu32(p, 222);
  q = keyfiledata(a, 2, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(getu32(q), 222u);
  keyfileclose(b);
  // The last change is pending when the store closes under the handle.
  p = keyfilefind(a, "two", 3, 1);
  ASSERT_NE(p, nullptr);
  putu32(p, 333);
  ASSERT_EQ(storeclose(st), 0);
  st = storeopen(f.c_str(), lv, kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  a = indexopen(st, 1);
  ASSERT_NE(a, nullptr);
  q = keyfiledata(a, 2, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(getu32(q), 333u);
  q = keyfilefind(a, "two", 3, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(getu32(q), 333u);
  // A read-only file hands out nothing for writing in either layout.
  EXPECT_EQ(keyfilefind(a, "two", 3, 1), nullptr);
  EXPECT_EQ(keyfiledata(a, 2, 1), nullptr);
  keyfileclose(a);
  EXPECT_EQ(storeclose(st), 0);
  storefree(lv);
}

// Leaves whose width fits neither layout are refused, not read as one.
TEST_F(KeyFixture, LeavesOfAnotherWidthAreRefused) {
  for (uint32_t leafwidth : {8u, 12u, 5u}) {
    SCOPED_TRACE(leafwidth);
    tItemList* rec = listcreate(st, 4);
    tIndex* ix = indexnew(st, 1, 0, leafwidth == 8 ? 8 : leafwidth);
    ASSERT_NE(ix, nullptr);
    // A record width that does not match leaves of 8 bytes.
    if (leafwidth == 8) {
      listclose(rec);
      rec = listcreate(st, 6);
    }
    putu32(storeheader(st, ix->hdrno, 1) + 4, rec->hdrno);
    uint32_t hdr = 0;
    indexclose(ix, &hdr);
    listclose(rec);
    lv->status = 0;
    EXPECT_EQ(keyfileopen(st, hdr), nullptr);
    EXPECT_EQ(lv->status, kStatusNoMemory);
  }
}

TEST(KeyedFiles, ByNumberDumpAndNamedLists) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(0, 0);
  std::string f = d.file("k.st");
  tStore* st = storecreate(f.c_str(), lv, 0);
  tKeyFile* kf = indexcreate(st, 2, 2);
  ASSERT_NE(kf, nullptr);
  uint8_t v[2];
  putu16(v, uint16_t(-3));
  keyfileput(kf, "one", 3, v);
  putu16(v, 12);
  keyfileput(kf, "two", 3, v);
  keyfileclose(kf);
  tItemList* a = listopennamed(st, 4, "lista", 5, 0);
  ASSERT_NE(a, nullptr);
  listinsert(a, "payload", 7, nullptr);
  listclose(a);
  EXPECT_EQ(listopennamed(st, 4, "lista", 5, 0), nullptr);
  ASSERT_EQ(storeclose(st), 0);

  st = storeopen(f.c_str(), lv, 0);
  EXPECT_EQ(indexopen(st, 3), nullptr);
  kf = indexopen(st, 2);
  ASSERT_NE(kf, nullptr);
  ASSERT_EQ(indexdump(kf, d.file("dump.txt").c_str()), 0);
  keyfileclose(kf);
  auto text = readfile(d.file("dump.txt"));
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "    1 one (-3)\n"
            "    2 two (12)\n"
            "There are 2 records at level 0\n"
            "    0     1     1 one\n"
            "    0     2     2 two\n");
  tItemList* b = listfind(st, "lista", 5, 1);
  ASSERT_NE(b, nullptr);
  uint32_t len;
  uint8_t* p = listget(b, &len, nullptr, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), len), "payload");
  listclose(b);
  EXPECT_EQ(listfind(st, "listb", 5, 1), nullptr);
  EXPECT_EQ(listfind(st, "lista", 5, 4), nullptr);
  storeclose(st);
  storefree(lv);
}

// Keyed files of every key type against std::map, with reopens between.
struct KeyCase {
  int32_t type;
  uint32_t desc;
};

class KeyModel : public ::testing::TestWithParam<KeyCase> {};

std::string makekey(int32_t type, std::mt19937& rng) {
  std::string k;
  switch (type) {
    case kKeyI16: k.resize(2); putu16(k.data(), uint16_t(rng() % 3000)); break;
    case kKeyI32: k.resize(4); putu32(k.data(), rng() % 4 ? rng() % 100000 : rng()); break;
    case kKeyF64: k.resize(8); putf64(k.data(), double(int(rng() % 200000) - 100000) / 7.0); break;
    case kKeyF32: k.resize(4); putf32(k.data(), float(int(rng() % 20000) - 10000) / 3.0f); break;
    case 2: {
      // Bytes where a comparison of the first eight at once could go wrong:
      // zeros (like the padding of a short key), bytes above 0x7f, long
      // common prefixes, lengths on both sides of eight.
      static const char bytes[] = {0, 1, 'a', 0x7f, char(0x80), char(0xff)};
      size_t n = 1 + rng() % 20;
      for (size_t i = 0; i < n; ++i) k.push_back(bytes[rng() % (i < 9 ? 2 : 6)]);
      break;
    }
    default: {
      size_t n = 1 + (rng() % 4 ? rng() % 12 : rng() % 200);
      for (size_t i = 0; i < n; ++i) k.push_back(char('a' + rng() % (i < 2 ? 3 : 26)));
    }
  }
  return k;
}

// The model's order: the type's order, reversed when descending.
struct ModelLess {
  int32_t type;
  uint32_t desc;
  bool operator()(const std::string& a, const std::string& b) const {
    int c;
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a.data());
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b.data());
    switch (type) {
      case kKeyI16: c = geti16(x) < geti16(y) ? -1 : geti16(x) > geti16(y); break;
      case kKeyI32: c = geti32(x) < geti32(y) ? -1 : geti32(x) > geti32(y); break;
      case kKeyF64: c = getf64(x) < getf64(y) ? -1 : getf64(x) > getf64(y); break;
      case kKeyF32: c = getf32(x) < getf32(y) ? -1 : getf32(x) > getf32(y); break;
      default: c = a.compare(b) < 0 ? -1 : a.compare(b) > 0;  // std::string compares as unsigned char
    }
    return desc ? c > 0 : c < 0;
  }
};

TEST_P(KeyModel, RandomInsertsMatchAMap) {
  auto [type, desc] = GetParam();
  TempDir d;
  tStoreDriver* lv = filestorecreate(12, 0);
  std::string f = d.file("m.st");
  tStore* st = storecreate(f.c_str(), lv, 0);
  tKeyFile* kf = keyfilecreate(st, type, desc, 4);
  uint32_t hdr = rtptr<tIndex>(kf->index)->hdrno;
  std::map<std::string, uint32_t, ModelLess> model(ModelLess{type, desc});
  std::mt19937 rng(uint32_t(type * 7 + int(desc) + 100));
  int32_t len = type >= 1 ? 0 : type;
  for (int step = 0; step < 6000; ++step) {
    std::string k = makekey(type, rng);
    int32_t kl = type >= 1 ? int32_t(k.size()) : len;
    if (step % 1500 == 1499) {
      keyfileclose(kf);
      ASSERT_EQ(storeclose(st), 0);
      st = storeopen(f.c_str(), lv, 0);
      ASSERT_NE(st, nullptr);
      kf = keyfileopen(st, hdr);
      ASSERT_NE(kf, nullptr);
    }
    uint8_t data[4];
    putu32(data, uint32_t(step));
    auto it = model.find(k);
    uint32_t n = keyfileput(kf, k.data(), kl, data);
    if (it != model.end()) {
      ASSERT_EQ(n, it->second) << step;
    } else {
      ASSERT_EQ(n, uint32_t(model.size() + 1)) << step;
      model.emplace(k, n);
    }
  }
  // Every key found with its record; the leaves in the model's order.
  for (auto& [k, n] : model) {
    uint32_t got = 0;
    ASSERT_NE(keyfilefind(kf, k.data(), type >= 1 ? int32_t(k.size()) : type, 0, &got), nullptr);
    ASSERT_EQ(got, n);
    uint32_t kl;
    uint8_t* p = keyfileget(kf, n, &kl);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(p), kl), k);
  }
  tIndex* ix = rtptr<tIndex>(kf->index);
  std::vector<std::string> want;
  for (auto& kv : model) want.push_back(kv.first);
  EXPECT_EQ(leafkeys(ix), want);
  keyfileclose(kf);
  ASSERT_EQ(storeclose(st), 0);
  storefree(lv);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, KeyModel,
                         ::testing::Values(KeyCase{kKeyI16, 0}, KeyCase{kKeyF64, 0}, KeyCase{kKeyI32, 0},
                                           KeyCase{kKeyF32, 0}, KeyCase{1, 0}, KeyCase{1, 1}, KeyCase{kKeyI32, 1},
                                           KeyCase{2, 0}, KeyCase{2, 1}));

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// A keyed file whose pages have bytes flipped fails cleanly: opens or
// lookups fail, inserts are refused, nothing crashes or hangs.
TEST(KeyedFiles, DamagedPagesNeverCrash) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(16, 0);
  std::string f = d.file("c.st");
  tStore* st = storecreate(f.c_str(), lv, kStoreLastLevel);
  tKeyFile* kf = indexcreate(st, 1, 4);
  for (int i = 0; i < 3000; ++i) {
    std::string k = "key" + std::to_string(i * 7919 % 3001);
    keyfileput(kf, k.data(), int32_t(k.size()), nullptr);
  }
  keyfileclose(kf);
  ASSERT_EQ(storeclose(st), 0);
  auto good = readfile(f);
  std::mt19937 rng(21);
  for (int round = 0; round < 150; ++round) {
    auto img = good;
    for (int i = 0; i < 6; ++i) img[4096 + rng() % (img.size() - 4096)] ^= uint8_t(1 + rng() % 255);
    writefile(f, img);
    tStore* s = storeopen(f.c_str(), lv, 0);
    if (!s) continue;
    if (tKeyFile* k = indexopen(s, 1)) {
      for (int i = 0; i < 200; ++i) {
        std::string key = "key" + std::to_string(rng() % 3500);
        keyfilefind(k, key.data(), int32_t(key.size()), 0);
        if (i % 10 == 0) keyfileput(k, key.data(), int32_t(key.size()), nullptr);
        uint32_t len;
        keyfileget(k, 1 + rng() % 3200, &len);
      }
      keyfileclose(k);
    }
    storeclose(s);
  }
  storefree(lv);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// Keys up to the largest a page takes: pages hold only a few separators,
// so splits cascade and new roots come often.
TEST(KeyedFiles, LargeKeysUpToTheLimit) {
  tStoreDriver* lv = filestorecreate(8, 1024);
  tStore* st = storecreate(nullptr, lv, 0);
  tKeyFile* kf = keyfilecreate(st, 1, 0, 0);
  uint32_t maxkey = indexmaxkey(st, 4);
  std::mt19937 rng(8);
  std::map<std::string, uint32_t> model;
  for (int i = 0; i < 1500; ++i) {
    std::string k(1 + rng() % maxkey, 'a');
    for (size_t j = 0; j < k.size() && j < 6; ++j) k[j] = char('a' + rng() % 26);
    uint32_t status;
    uint32_t n = keyfileinsert(kf, k.data(), int32_t(k.size()), nullptr, &status);
    if (model.count(k)) {
      ASSERT_EQ(status, kStatusKeyExists);
    } else {
      ASSERT_EQ(status, 0u) << i;
      model[k] = n;
    }
  }
  tIndex* ix = rtptr<tIndex>(kf->index);
  EXPECT_GE(ix->levels, 4u);
  for (auto& [k, n] : model) {
    uint32_t got = 0;
    ASSERT_NE(keyfilefind(kf, k.data(), int32_t(k.size()), 0, &got), nullptr);
    EXPECT_EQ(got, n);
  }
  std::vector<std::string> want;
  for (auto& kv : model) want.push_back(kv.first);
  EXPECT_EQ(leafkeys(ix), want);
  keyfileclose(kf);
  storeclose(st);
  storefree(lv);
}

}  // namespace
}  // namespace vendrika
