// Slotted pages, item lists and record tables.
#include <cstring>
#include <random>

#include "storetest.h"

namespace vendrika {
namespace {

// Drives slotted pages, item lists and record tables from the bottom up and checks the bytes and
// counts they leave behind. The page test works on a bare buffer, while the list tests move a
// list's cursor and follow the chain of page links beneath it. A random test holds a list against
// a plain vector across closing and reopening its file. The table tests watch a root that starts
// as a block of records and becomes a block of pointers once the records outgrow it. Items and
// records count from 1, and a link or page number of 0 means there is none.
std::string itemtext(tItemList* l) {
  uint32_t len;
  uint8_t* p = listget(l, &len, nullptr, 0);
  return p ? std::string(reinterpret_cast<char*>(p), len) : "<none>";
}

// A link record keeps the number of the next link at byte 4 and its page's item count at byte 8.
uint32_t linkcount(tStore* st, uint32_t link) {
  return getu32(static_cast<const uint8_t*>(rectabget(rtptr<tRecTable>(st->linktab), link)) + 8);
}
uint32_t linknext(tStore* st, uint32_t link) {
  return getu32(static_cast<const uint8_t*>(rectabget(rtptr<tRecTable>(st->linktab), link)) + 4);
}

struct ListFixture : ::testing::Test {
  void SetUp() override {
    lv = filestorecreate(0, 1024);  // 1024-byte pages at the bottom level
    st = storecreate(nullptr, lv, 0);
  }
  // The store goes first because it was created on the driver.
  void TearDown() override {
    storeclose(st);
    storefree(lv);
  }
  tStoreDriver* lv;
  tStore* st;
};

TEST(SlotPage, InsertDeleteShiftAndMove) {
  std::vector<uint8_t> pg(64, 0), dst(64, 0);
  // The page header is two 16-bit words, the item count and the offset where the page ends. These
  // 4 bytes leave 60 of the 64 free.
  putu16(pg.data(), 0);
  putu16(pg.data() + 2, 64);
  EXPECT_EQ(slotfree(pg.data(), 0), 60u);
  std::memcpy(slotinsert(pg.data(), -1, 3), "ccc", 3);
  // The position names the item to insert behind: 0 puts a in front of ccc, then 1 puts bb between
  // the two.
  std::memcpy(slotinsert(pg.data(), 0, 1), "a", 1);
  std::memcpy(slotinsert(pg.data(), 1, 2), "bb", 2);
  auto item = [&](std::vector<uint8_t>& p, int k) {
    uint32_t n;
    uint8_t* s = slotget(p.data(), k, &n);
    return s ? std::string(reinterpret_cast<char*>(s), n) : "<none>";
  };
  EXPECT_EQ(item(pg, 1), "a");
  EXPECT_EQ(item(pg, 2), "bb");
  EXPECT_EQ(item(pg, 3), "ccc");
  EXPECT_TRUE(slotcheck(pg.data(), 64));
  // Grow "bb" by 2 at offset 1, shrink "ccc" by 1 at offset 0.
  std::memcpy(slotshift(pg.data(), 2, 1, 2), "XY", 2);
  EXPECT_EQ(item(pg, 2), "bXYb");
  slotshift(pg.data(), 3, 0, -1);
  EXPECT_EQ(item(pg, 3), "cc");
  EXPECT_EQ(item(pg, 1), "a");
  // Three offset words and 7 bytes of data leave 47 of the 60 bytes, so neither this growth nor
  // the insert below fits. Both return null and leave the items as they were.
  EXPECT_EQ(slotshift(pg.data(), 1, 0, 100), nullptr);
  EXPECT_EQ(slotinsert(pg.data(), -1, 60), nullptr);
  // Move the upper half (items 2..3) to an empty page.
  putu16(dst.data() + 2, 64);
  // With -1 the page is halved: of three items one stays and two move, and the result is the
  // number moved. They are numbered from 1 again in the new page.
  EXPECT_EQ(slotmove(pg.data(), dst.data(), -1), 2u);
  EXPECT_EQ(item(pg, 1), "a");
  EXPECT_EQ(item(dst, 1), "bXYb");
  EXPECT_EQ(item(dst, 2), "cc");
  EXPECT_TRUE(slotcheck(dst.data(), 64));
  EXPECT_EQ(slotdelete(dst.data(), 1), 0);
  EXPECT_EQ(item(dst, 1), "cc");
  // This delete empties the page and returns 1, where the one before it returned 0 with an item
  // left.
  EXPECT_EQ(slotdelete(dst.data(), 1), 1);
  EXPECT_EQ(getu16(dst.data()), 0);
}

TEST_F(ListFixture, FirstInsertMakesAPageAndLastDeleteFreesIt) {
  tItemList* l = listcreate(st, 2);
  EXPECT_EQ(l->count, 0u);
  ASSERT_EQ(listinsert(l, "abc", 3, "FX"), 0);
  EXPECT_NE(l->first, 0u);
  EXPECT_EQ(l->first, l->last);
  uint8_t* fx;
  uint32_t len;
  uint8_t* p = listget(l, &len, &fx, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), len), "abc");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fx), 2), "FX");
  ASSERT_EQ(listdelete(l), 0);
  // Losing its last item takes the list back to the state of a new one, with no page and nothing
  // current, so a further delete returns 1.
  EXPECT_EQ(l->first, 0u);
  EXPECT_EQ(l->last, 0u);
  EXPECT_EQ(l->count, 0u);
  EXPECT_EQ(listget(l, &len, nullptr, 0), nullptr);
  EXPECT_EQ(listdelete(l), 1);
  listclose(l);
}

TEST_F(ListFixture, AppendingFillsPagesCompletely) {
  tItemList* l = listcreate(st, 0);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(listinsert(l, "0123456789", 10, nullptr), 0);
  // 1020 usable bytes, 12 per item (10 bytes and an offset word): 85 a page.
  std::vector<uint32_t> counts;
  for (uint32_t k = l->first; k; k = linknext(st, k)) counts.push_back(linkcount(st, k));
  // 300 items make three pages of 85 and a rest of 45. Appending to a full last page starts a new
  // one; splitting it would leave half-filled pages behind.
  EXPECT_EQ(counts, (std::vector<uint32_t>{85, 85, 85, 45}));
  listclose(l);
}

TEST_F(ListFixture, InsertIntoAFullPageSplitsItInHalf) {
  tItemList* l = listcreate(st, 0);
  for (int i = 0; i < 85; ++i) {
    char b[10];
    // Nine digits and the closing zero byte make 10 bytes, so 85 items again fill one page
    // exactly.
    std::snprintf(b, sizeof b, "%09d", i);
    ASSERT_EQ(listinsert(l, b, 10, nullptr), 0);
  }
  ASSERT_EQ(linknext(st, l->first), 0u);
  ASSERT_EQ(listgoto(l, 10), 0);
  ASSERT_EQ(listinsert(l, "new-item--", 10, nullptr), 0);
  uint32_t second = linknext(st, l->first);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(linkcount(st, l->first), 43u);  // 42 kept and the new item
  EXPECT_EQ(linkcount(st, second), 43u);
  // The new item went in behind item 10 and is now current as number 11, although its page was
  // split on the way.
  EXPECT_EQ(l->position, 11u);
  EXPECT_EQ(itemtext(l), "new-item--");
  ASSERT_EQ(listgoto(l, 44), 0);
  EXPECT_EQ(itemtext(l).substr(0, 9), "000000042");  // item 43 of the old page starts the new one
  listclose(l);
}

TEST_F(ListFixture, CursorMovesStopAtTheEnds) {
  tItemList* l = listcreate(st, 0);
  for (const char* s : {"a", "b", "c"}) listinsert(l, s, 1, nullptr);
  listrewind(l);
  // A seek past either end stops at the last or first item and still returns 0. Single steps
  // return 1 when there is nowhere to go.
  EXPECT_EQ(listseek(l, 5), 0);
  EXPECT_EQ(itemtext(l), "c");
  EXPECT_EQ(listnext(l, 1), 1);
  EXPECT_EQ(listseek(l, -7), 0);
  EXPECT_EQ(itemtext(l), "a");
  EXPECT_EQ(listprev(l, 1), 1);
  // Inserts go behind the current item, so reaching the front needs this place before item 1.
  listbeforefirst(l);
  ASSERT_EQ(listinsert(l, "front", 5, nullptr), 0);
  listrewind(l);
  EXPECT_EQ(itemtext(l), "front");
  ASSERT_EQ(listgoto(l, 4), 0);
  ASSERT_EQ(listdelete(l), 0);
  EXPECT_EQ(itemtext(l), "b");  // deleting the last item leaves the new last current
  EXPECT_EQ(l->position, 3u);
  EXPECT_EQ(listgoto(l, 4), 1);
  listclose(l);
}

TEST_F(ListFixture, SetItemGrowsInPlaceAndKeepsFixedData) {
  tItemList* l = listcreate(st, 4);
  for (int i = 0; i < 60; ++i) listinsert(l, "short-item", 10, "FIXD");
  listgoto(l, 30);
  std::string big(700, 'L');
  // The item now takes 706 bytes with its fixed data and offset word, and the 29 items ahead of it
  // take 16 each. That is 1170 of 1020 usable bytes, so they cannot all share a page, yet the item
  // keeps its number. Null fixed data keeps the old bytes.
  ASSERT_EQ(listsetitem(l, big.data(), uint32_t(big.size()), nullptr), 0);
  EXPECT_EQ(itemtext(l), big);
  uint8_t* fx;
  uint32_t len;
  listget(l, &len, &fx, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fx), 4), "FIXD");
  ASSERT_EQ(listsetitem(l, "tiny", 4, "NEWF"), 0);
  listget(l, &len, &fx, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fx), 4), "NEWF");
  EXPECT_EQ(itemtext(l), "tiny");
  listgoto(l, 29);
  EXPECT_EQ(itemtext(l), "short-item");
  listgoto(l, 31);
  EXPECT_EQ(itemtext(l), "short-item");
  EXPECT_EQ(l->count, 60u);
  listclose(l);
}

TEST_F(ListFixture, ItemsLargerThanAPageFail) {
  tItemList* l = listcreate(st, 8);
  // The largest item that fits: the page less its 4-byte header, one 2-byte offset word and the 8
  // bytes of fixed data, which makes 1010.
  std::string big(1024 - 6 - 8, 'x');
  EXPECT_EQ(listinsert(l, big.data(), uint32_t(big.size()), nullptr), 0);
  EXPECT_EQ(listinsert(l, big.data(), uint32_t(big.size() + 1), nullptr), 1);
  EXPECT_EQ(listsetitem(l, big.data(), uint32_t(big.size() + 1), nullptr), 1);
  EXPECT_EQ(listresize(l, 1, 0), nullptr);
  // The refused calls changed nothing, and the first item is still current.
  EXPECT_EQ(l->count, 1u);
  EXPECT_EQ(itemtext(l), big);
  listclose(l);
}

// Random edits of a list against a vector, with reopens in between.
TEST(ItemListModel, RandomEditsMatchAVector) {
  TempDir d;
  tStoreDriver* lv = filestorecreate(6, 0);
  std::string f = d.file("l.st");
  tStore* st = storecreate(f.c_str(), lv, 0);
  tItemList* l = listcreate(st, 2);
  // The header number is all that is needed to find the list again once the store has been closed
  // and reopened.
  uint32_t hdr = l->hdrno;
  std::vector<std::string> model;
  std::mt19937 rng(5);
  auto randtext = [&] {
    // One text in three may reach 399 bytes and the rest stay below 20, so pages split at uneven
    // places. Empty texts occur too.
    std::string s(rng() % 3 == 0 ? rng() % 400 : rng() % 20, 'a');
    for (auto& c : s) c = char('a' + rng() % 26);
    return s;
  };
  for (int step = 0; step < 4000; ++step) {
    // Out of ten, two values delete, two replace, one reopens and five insert, so the list grows
    // over the run. While it is empty, the delete and replace values insert as well.
    uint32_t op = rng() % 10;
    if (!model.empty()) {
      uint32_t at = 1 + rng() % uint32_t(model.size());
      ASSERT_EQ(listgoto(l, at), 0);
      if (op < 2) {
        ASSERT_EQ(listdelete(l), 0);
        model.erase(model.begin() + (at - 1));
        continue;
      }
      if (op < 4) {
        std::string s = randtext();
        ASSERT_EQ(listsetitem(l, s.data(), uint32_t(s.size()), "ab"), 0);
        model[at - 1] = s;
        continue;
      }
    }
    if (op == 9) {
      listclose(l);
      ASSERT_EQ(storeclose(st), 0);
      st = storeopen(f.c_str(), lv, 0);
      ASSERT_NE(st, nullptr);
      l = listopen(st, hdr);
      ASSERT_NE(l, nullptr);
      ASSERT_EQ(l->count, model.size());
      continue;
    }
    std::string s = randtext();
    uint32_t at = model.empty() ? 0 : rng() % uint32_t(model.size() + 1);
    if (at == 0) listbeforefirst(l);
    else ASSERT_EQ(listgoto(l, at), 0);
    ASSERT_EQ(listinsert(l, s.data(), uint32_t(s.size()), nullptr), 0);
    // Inserting behind item number at is the same as inserting before the vector's index at, since
    // the list counts from 1 and the vector from 0.
    model.insert(model.begin() + at, s);
  }
  ASSERT_EQ(l->count, model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(listgoto(l, uint32_t(i + 1)), 0);
    ASSERT_EQ(itemtext(l), model[i]) << i;
  }
  listclose(l);
  ASSERT_EQ(storeclose(st), 0);
  storefree(lv);
}

// ---------------------------------------------------------------- tables

TEST(BlockTable, GrowsAtTheRoot) {
  tBlockTable* t = blocktablenew(3072, 24);
  uint8_t* r1 = static_cast<uint8_t*>(blockget(t, 0));
  // While span is 1 the root is itself the block of records, so the first record lies at its very
  // start.
  EXPECT_EQ(rtaddr(r1), t->root);
  EXPECT_EQ(t->span, 1u);
  uint32_t leaf = t->root;
  ASSERT_NE(blockget(t, 129), nullptr);
  // A block holds 3072 / 24 = 128 records. Record 129 needs a second block, so a pointer block
  // becomes the root, each pointer covering 128 records and the old root hanging from the first.
  EXPECT_EQ(t->span, 128u);
  EXPECT_EQ(getu32(rtptr(t->root)), leaf);
  EXPECT_NE(getu32(rtptr<uint8_t>(t->root) + 4), 0u);
  EXPECT_EQ(getu32(rtptr<uint8_t>(t->root) + 8), 0u);
  EXPECT_EQ(t->count, 129u);
  // Peeking past the count gives null and makes nothing, unlike blockget.
  EXPECT_EQ(blockpeek(t, 300), nullptr);
  putu32(blockget(t, 100000), 9);
  EXPECT_EQ(getu32(blockpeek(t, 100000)), 9u);
  EXPECT_EQ(getu32(blockpeek(t, 1)), 0u);
  blocktablefree(t);
}

TEST(RecTable, HeaderTableMovesToAPointerRootAtRecord205) {
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(nullptr, lv, 0);
  tRecTable* ht = rtptr<tRecTable>(st->hdrtab);
  // Number 0 asks for a new header record. The new store already has three, so the loop ends with
  // number 205.
  for (uint32_t i = 4; i <= 205; ++i) ASSERT_NE(storeheader(st, 0, 1), nullptr);
  EXPECT_EQ(ht->count, 205u);
  EXPECT_NE(ht->root, 1u);
  EXPECT_EQ(ht->span, 204u);
  // The old root, page 1, is now the first leaf under the pointer page.
  EXPECT_EQ(getu32(pagefetch(st, ht->root, 0)), 1u);
  EXPECT_EQ(getu32(storeheader(st, 205, 0)), 205u);
  storeclose(st);
  storefree(lv);
}

TEST(RecTable, TouchingRecordOneThousandMakesOnlyTheLeavesNeeded) {
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(nullptr, lv, 0);
  tRecTable* t = rectabnew(st, 16);
  // Taken before the first write, so that the difference counts just the pages this write makes.
  uint32_t before = st->pagecount;
  putu32(rectabput(t, 1000), 77);
  EXPECT_EQ(st->pagecount, before + 3);  // the first leaf, the pointer root, the leaf of 769..1024
  EXPECT_EQ(t->span, 256u);
  const uint8_t* root = pagefetch(st, t->root, 0);
  EXPECT_NE(getu32(root), 0u);
  EXPECT_EQ(getu32(root + 4), 0u);
  EXPECT_EQ(getu32(root + 8), 0u);
  // (1000 - 1) / 256 = 3, so record 1000 hangs from the fourth pointer, at byte 12. The two
  // pointers before it stay 0.
  EXPECT_NE(getu32(root + 12), 0u);
  // Records 257 to 768 have no leaf at all and still read as zeros, because they lie below the
  // count of 1000.
  for (uint32_t n : {1u, 256u, 257u, 768u, 999u}) EXPECT_EQ(getu32(rectabget(t, n)), 0u) << n;
  EXPECT_EQ(getu32(rectabget(t, 1000)), 77u);
  EXPECT_EQ(rectabget(t, 1001), nullptr);
  // A record that read as zeros is written in a block of its own: the
  // other records never written still read as zeros.
  putu32(rectabput(t, 300), 5);
  EXPECT_EQ(getu32(rectabget(t, 300)), 5u);
  // Record 600 belongs to the third leaf, 513 to 768, which writing record 300 in the second did
  // not make.
  EXPECT_EQ(getu32(rectabget(t, 600)), 0u);
  rectabclose(t);
  storeclose(st);
  storefree(lv);
}

TEST(RecTable, BadDescriptorsAreRefused) {
  tStoreDriver* lv = filestorecreate(0, 0);
  tStore* st = storecreate(nullptr, lv, 0);
  tRecTable* t = rectabnew(st, 16);
  uint32_t h = t->hdrno;
  rectabclose(t);
  // In order: records but no span, a record size of 0, records larger than a page, a span that
  // fits no level, a root page far outside this small store, and 300 records in a single leaf that
  // holds 256.
  struct Case {
    uint32_t size, root, count, span;
  } cases[] = {{16, 1, 5, 0}, {0, 0, 0, 0}, {5000, 0, 0, 0}, {16, 1, 5, 7}, {16, 999, 5, 1}, {16, 1, 300, 1}};
  for (auto c : cases) {
    uint8_t* r = storeheader(st, h, 1);
    putu32(r + 4, c.size);
    putu32(r + 8, c.root);
    putu32(r + 12, c.count);
    putu32(r + 16, c.span);
    // Cleared each round, so the status checked below comes from this open and not from the case
    // before.
    lv->status = 0;
    EXPECT_EQ(rectabopen(st, h), nullptr) << c.size << " " << c.root << " " << c.count << " " << c.span;
    EXPECT_EQ(lv->status, kStatusBadTable);
  }
  storeclose(st);
  storefree(lv);
}

}  // namespace
}  // namespace vendrika
