// The data-store and data-access families: frames, handles and the word
// operations' bounds.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "compiler/tests/corefixture.h"
#include "interp/evalexpr.h"
#include "interp/famstore.h"
#include "interp/strm.h"
#include "interp/workarea.h"
#include "runtime/famframe.h"
#include "store/grouptree.h"
#include "store/keyfile.h"
#include "store/store.h"
#include "store/tests/storetest.h"

namespace vendrika {
namespace {

struct FamStoreTest : testing::CoreFixture {
  uint8_t* region = nullptr;
  uint32_t base = 0, top = 0;
  static constexpr uint32_t kRegion = 4096;

  void SetUp() override {
    CoreFixture::SetUp();
    region = static_cast<uint8_t*>(getmem(kRegion));
    base = rtaddr(region);
    famdata = rtregion{base, kRegion};
    fambadaddress = 0;
    top = base + 2048;
  }
  void TearDown() override {
    famdata = rtregion{0, 0};
    freemem(region);
    CoreFixture::TearDown();
  }
  // A variable cell in the region (below the frames).
  uint32_t cell(int32_t i) { return base + 4 * uint32_t(i); }
  int32_t get(int32_t i) { return geti32(region + 4 * i); }
  void set(int32_t i, int32_t v) { putu32(region + 4 * i, uint32_t(v)); }
  struct Item {
    bool text;
    uint32_t word;
    std::string str;
  };
  static Item w(uint32_t v) { return {false, v, ""}; }
  static Item t(const std::string& s) { return {true, 0, s}; }
  // Writes the items at the frame area; returns the frame and its end.
  uint32_t frame(const std::vector<Item>& items, uint32_t* end) {
    uint8_t* p = rtptr<uint8_t>(top);
    for (const Item& it : items) {
      if (it.text) {
        putu32(p, uint32_t(it.str.size()));
        std::memcpy(p + 4, it.str.data(), it.str.size());
        p[4 + it.str.size()] = 0;
        p += it.str.size() + 5;
      } else {
        putu32(p, it.word);
        p += 4;
      }
    }
    *end = rtaddr(p);
    return top;
  }
  uint32_t call(int32_t family, int32_t op, const std::vector<Item>& items, bool* consumed = nullptr) {
    uint32_t end;
    uint32_t fr = frame(items, &end);
    uint32_t next = family == 187 ? engstore(op, fr) : engdata(op, fr);
    if (consumed) *consumed = next == end;
    return next;
  }
};

TEST_F(FamStoreTest, FramesConsumeTheirWords) {
  // Results go to cell 0; other addresses are cells too.
  uint32_t r = cell(0);
  uint32_t mem = 0;
  call(187, 20, {w(r)});
  mem = uint32_t(get(0));
  ASSERT_NE(mem, 0u);
  struct Case {
    int32_t family, op;
    std::vector<Item> items;
    size_t consumed;  // items the call takes
  } cases[] = {
      {187, 8, {w(0), w(9)}, 1},
      {187, 16, {w(0), w(0), w(9)}, 2},
      {187, 46, {w(9)}, 0},
      {187, 50, {w(9)}, 0},
      {187, 99, {w(9)}, 0},
      {187, 27, {w(mem), w(r)}, 2},
      {187, 22, {w(0), t(""), w(r)}, 3},
      {187, 23, {w(0), t(""), w(0), w(r)}, 4},
      {187, 42, {t("/nonexistent/x"), w(0)}, 2},
      {187, 49, {w(1), t("name"), w(mem), w(r)}, 4},
      {187, 40, {w(1), t("name"), w(0), w(0), w(r)}, 5},
      {187, 51, {w(0), w(0), w(0), w(r)}, 4},
      {196, 6, {w(0), w(0), w(r)}, 3},
      {196, 7, {w(1), t("a"), t("b"), w(0), w(r)}, 5},
      {196, 15, {w(1), w(0), w(3), w(0), w(r)}, 5},
      {196, 13, {w(0), w(r)}, 2},
      {196, 24, {w(r), w(4), w(cell(4)), w(r), w(4), w(cell(8)), w(0), w(r)}, 8},
      {196, 29, {w(cell(4)), w(0), t(""), w(0), w(r)}, 5},
      {196, 30, {w(1), t("a"), t(""), w(0), w(r)}, 5},
      {196, 33, {t("title"), w(0), w(r)}, 3},
      {196, 37, {w(0), w(0), w(cell(4))}, 3},
      {196, 38, {w(9)}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Item> take(c.items.begin(), c.items.begin() + long(c.consumed));
    uint32_t end;
    frame(take, &end);
    uint32_t next = call(c.family, c.op, c.items);
    EXPECT_EQ(next, end) << c.family << " op " << c.op;
  }
  // A frame running out of the arena consumes nothing.
  EXPECT_EQ(engstore(27, arenatop() - 2), arenatop() - 2);
  call(187, 24, {w(r), w(mem)});
  EXPECT_EQ(get(0), 0);
}

TEST_F(FamStoreTest, WordOperationsStayInsideWhatTheyMayTouch) {
  // A pointer variable at cell 10 pointing at cell 20.
  set(20, 11);
  set(21, 22);
  set(10, int32_t(cell(20)));
  call(187, 13, {w(cell(10)), w(cell(0))});
  call(187, 13, {w(cell(10)), w(cell(1))});
  EXPECT_EQ(get(0), 11);
  EXPECT_EQ(get(1), 22);
  EXPECT_EQ(uint32_t(get(10)), cell(22));
  // An empty text: a length word and a terminator.
  call(187, 19, {w(0), w(cell(10)), t("")});
  EXPECT_EQ(get(22), 0);
  EXPECT_EQ(region[92], 0);
  EXPECT_EQ(uint32_t(get(10)), cell(22) + 5);
  // Text read back, cut to the variable.
  set(10, int32_t(cell(30)));
  call(187, 19, {w(0), w(cell(10)), t("abcdefgh")});
  set(10, int32_t(cell(30)));
  call(187, 15, {w(4), w(cell(10)), w(cell(40))});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(region + 160)), "abc");
  EXPECT_EQ(uint32_t(get(10)), cell(30) + 13);
  // Pointers outside the data area and what was handed out are refused.
  EXPECT_EQ(fambadaddress, 0);
  uint8_t* other = static_cast<uint8_t*>(getmem(64));
  set(10, int32_t(rtaddr(other)));
  set(0, 7);
  call(187, 13, {w(cell(10)), w(cell(0))});
  call(187, 17, {w(cell(10)), w(99)});
  EXPECT_EQ(get(0), 7);
  EXPECT_EQ(getu32(other), 0u);
  EXPECT_EQ(uint32_t(get(10)), rtaddr(other));
  EXPECT_EQ(fambadaddress, 1);
  freemem(other);
}

TEST_F(FamStoreTest, HandlesAreCheckedByKind) {
  uint32_t r = cell(0);
  call(187, 23, {w(0), t(""), w(0), w(r)});  // an empty name: a memory store
  uint32_t mem = uint32_t(get(0));
  ASSERT_NE(mem, 0u);
  call(187, 28, {w(0), w(mem), w(r)});
  uint32_t list = uint32_t(get(0));
  ASSERT_NE(list, 0u);
  // listget on an empty list gives none.
  set(0, 5);
  call(187, 4, {w(cell(1)), w(list), w(r)});
  EXPECT_EQ(get(0), 0);
  // Insert and read back through the handed-out item address.
  std::memcpy(region + 200, "hello", 5);
  call(187, 35, {w(5), w(cell(50)), w(list), w(r)});
  EXPECT_EQ(get(0), 0);
  call(187, 36, {w(1), w(list), w(r)});
  call(187, 4, {w(cell(1)), w(list), w(r)});
  ASSERT_NE(get(0), 0);
  EXPECT_EQ(get(1), 5);
  EXPECT_EQ(std::string(rtptr<char>(uint32_t(get(0))), 5), "hello");
  // A list handle used as a store, a store as a list, and a forged list in
  // the data area are refused.
  set(0, 77);
  call(187, 28, {w(0), w(list), w(r)});
  EXPECT_EQ(get(0), 0);
  call(187, 36, {w(1), w(mem), w(r)});
  EXPECT_EQ(get(0), 1);
  std::memcpy(region + 400, rtptr<uint8_t>(list), sizeof(tItemList));
  call(187, 4, {w(cell(1)), w(cell(100)), w(r)});
  EXPECT_EQ(get(0), 0);
  // A stream over the list, its size, and a missing stream's size.
  call(187, 45, {w(list), w(r)});
  uint32_t s = uint32_t(get(0));
  ASSERT_TRUE(strmvalid(s));
  call(196, 32, {w(0), w(s), w(r)});
  EXPECT_EQ(get(0), 1);
  call(196, 32, {w(0), w(cell(60)), w(r)});
  EXPECT_EQ(get(0), 0);
  call(196, 8, {w(s)});
  EXPECT_FALSE(strmvalid(s));
  set(2, int32_t(list));
  call(187, 31, {w(cell(2)), w(list)});
  EXPECT_EQ(get(2), 0);
  call(187, 24, {w(cell(2)), w(mem)});
}

TEST_F(FamStoreTest, InstalledInTheExpressionMachine) {
  installstorefamilies();
  uint32_t end;
  uint32_t fr = frame({w(cell(0))}, &end);
  EXPECT_EQ(callfamily(187, 20, fr), end);
  uint32_t mem = uint32_t(get(0));
  EXPECT_NE(mem, 0u);
  fr = frame({w(cell(2)), w(mem)}, &end);
  EXPECT_EQ(callfamily(187, 24, fr), end);
  exprhooks.family[187 - 185] = nullptr;
  exprhooks.family[196 - 185] = nullptr;
}

TEST_F(FamStoreTest, PagesHandedOutMayBeReadAndWritten) {
  uint32_t r = cell(0);
  call(187, 20, {w(r)});
  uint32_t mem = uint32_t(get(0));
  call(187, 0, {w(1), w(5), w(mem), w(r)});
  EXPECT_EQ(get(0), 0);  // pages come one at a time
  call(187, 0, {w(1), w(1), w(mem), w(r)});
  uint32_t page = uint32_t(get(0));
  ASSERT_NE(page, 0u);
  // A word written through a pointer into the page reads back.
  set(10, int32_t(page + 100));
  call(187, 17, {w(cell(10)), w(1234)});
  set(10, int32_t(page + 100));
  call(187, 13, {w(cell(10)), w(cell(1))});
  EXPECT_EQ(get(1), 1234);
  // Past the page's end is refused.
  uint32_t size = storelevel(rtptr<tStore>(mem))->pagesize;
  set(10, int32_t(page + size - 2));
  call(187, 13, {w(cell(10)), w(cell(1))});
  EXPECT_EQ(uint32_t(get(10)), page + size - 2);
  EXPECT_EQ(fambadaddress, 1);
  // Slot operations only on a page handed out.
  call(187, 7, {w(8), w(0), w(cell(100)), w(r)});
  EXPECT_EQ(get(0), 0);
  call(187, 24, {w(cell(2)), w(mem)});
}


// Closing a store drops every handle and address the program got from it:
// each later use is refused with the bad-address flag (message 512), and
// nothing is read or written in the freed memory.
TEST_F(FamStoreTest, CloseThenUseIsRefusedForEveryHandleKind) {
  const uint32_t r = cell(0);
  struct Case {
    const char* what;
    // Makes the handle or address (from the store in cell 3) into cell 4.
    std::function<void()> make;
    // Uses it; the result goes to cell 0.
    std::function<void()> use;
    int32_t bad;  // the family's bad-handle answer
  };
  std::memcpy(region + 200, "hello", 5);
  auto store = [&] { return uint32_t(get(3)); };
  auto held = [&] { return uint32_t(get(4)); };
  const Case cases[] = {
      {"an item list", [&] { call(187, 28, {w(0), w(store()), w(cell(4))}); },
       [&] { call(187, 35, {w(5), w(cell(50)), w(held()), w(r)}); }, 1},
      {"a keyed file", [&] { call(187, 37, {w(0), w(uint32_t(-1)), w(store()), w(cell(4))}); },
       [&] {
         set(60, 7);
         call(187, 38, {w(0), w(4), w(cell(60)), w(held()), w(r)});
       },
       0},
      {"a record table", [&] { call(187, 11, {w(8), w(store()), w(cell(4))}); },
       [&] {
         call(187, 10, {w(1), w(cell(50)), w(held())});
         set(0, fambadaddress ? 0 : 1);
       },
       0},
      {"a page pointer",
       [&] {
         call(187, 0, {w(1), w(1), w(store()), w(cell(4))});
         set(10, get(4));
         call(187, 17, {w(cell(10)), w(5)});  // usable while the store is open
         ASSERT_EQ(fambadaddress, 0);
       },
       [&] {
         set(10, get(4));
         set(0, 0);
         call(187, 17, {w(cell(10)), w(99)});
         call(187, 7, {w(8), w(0), w(held()), w(r)});
       },
       0},
      {"an item address",
       [&] {
         call(187, 28, {w(0), w(store()), w(cell(5))});
         call(187, 35, {w(5), w(cell(50)), w(uint32_t(get(5))), w(r)});
         call(187, 36, {w(1), w(uint32_t(get(5))), w(r)});
         call(187, 4, {w(cell(1)), w(uint32_t(get(5))), w(cell(4))});
         ASSERT_NE(get(4), 0);
       },
       [&] {
         set(10, get(4));
         set(0, 0);
         call(187, 13, {w(cell(10)), w(r)});
       },
       0},
      {"a tree cursor",
       [&] {
         // A tree whose parts reached the program by other roads.
         tStore* sp = rtptr<tStore>(store());
         tKeyFile* folders = keyfilecreate(sp, 1, 0, 0);
         tKeyFile* items = keyfilecreate(sp, 1, 0, 0);
         tItemList* root = kvtreeopen(sp, folders, items);
         ASSERT_NE(root, nullptr);
         famhandleadd(rtaddr(folders), kHandleKeyFile);
         famhandleadd(rtaddr(items), kHandleKeyFile);
         famhandleadd(rtaddr(root), kHandleList);
         call(196, 4, {w(rtaddr(root)), w(cell(4))});
       },
       [&] { call(196, 13, {w(held()), w(r)}); }, -1},
      {"the store itself", [&] { set(4, get(3)); }, [&] { call(187, 27, {w(held()), w(r)}); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < 6; ++i) set(i, 0);
    fambadaddress = 0;
    call(187, 20, {w(cell(3))});
    ASSERT_NE(get(3), 0);
    c.make();
    ASSERT_NE(get(4), 0);
    fambadaddress = 0;
    call(187, 24, {w(cell(2)), w(store())});
    EXPECT_EQ(get(2), 0);
    set(0, 12345);
    c.use();
    EXPECT_EQ(get(0) == 12345 ? c.bad : get(0), c.bad);
    EXPECT_EQ(fambadaddress, 1);
    // Closing it again is refused the same way.
    fambadaddress = 0;
    call(187, 24, {w(cell(2)), w(store())});
    EXPECT_EQ(fambadaddress, 1);
  }
}

// The word operations reach the last 64 addresses handed out; an older one
// is a bad address until it is handed out again.
TEST_F(FamStoreTest, OnlyTheLast64AddressesStayReachable) {
  const uint32_t r = cell(0);
  call(187, 20, {w(cell(3))});
  const uint32_t st = uint32_t(get(3));
  call(187, 0, {w(1), w(1), w(st), w(r)});
  const uint32_t page = uint32_t(get(0));
  ASSERT_NE(page, 0u);
  call(187, 0, {w(1), w(2), w(st), w(r)});
  const uint32_t other = uint32_t(get(0));
  ASSERT_NE(other, 0u);
  for (int n = 1; n <= 63; ++n) {
    call(187, 1, {w(2), w(st), w(r)});
    set(10, int32_t(page));
    call(187, 13, {w(cell(10)), w(cell(1))});
    EXPECT_EQ(fambadaddress, n == 63 ? 1 : 0) << n;  // the page is then the 65th
  }
  fambadaddress = 0;
  call(187, 1, {w(1), w(st), w(r)});
  set(10, int32_t(page));
  call(187, 13, {w(cell(10)), w(cell(1))});
  EXPECT_EQ(fambadaddress, 0);
  call(187, 24, {w(cell(2)), w(st)});
}

// A page pointer ends when its frame is taken for another page; the page
// fetched again is a new grant.
TEST_F(FamStoreTest, EvictionEndsAPagePointer) {
  TempDir dir;
  tStoreDriver* lv = cachecreate(4, 1024, 0, &kFileDriver);
  ASSERT_NE(lv, nullptr);
  famhandleadd(rtaddr(lv), kHandleLevel);
  const uint32_t r = cell(0);
  call(187, 21, {w(0), t(dir.file("e.st")), w(rtaddr(lv)), w(cell(3))});
  const uint32_t st = uint32_t(get(3));
  ASSERT_NE(st, 0u);
  // A page behind the store's own; the header page stays in use.
  const uint32_t p0 = rtptr<tStore>(st)->pagecount + 1;
  call(187, 0, {w(1), w(p0), w(st), w(r)});
  const uint32_t first = uint32_t(get(0));
  ASSERT_NE(first, 0u);
  // Other work on the level takes every frame (nothing handed out there).
  for (uint32_t p = p0 + 1; p <= p0 + 12; ++p) ASSERT_NE(pagefetch(rtptr<tStore>(st), p, 1), nullptr);
  set(10, int32_t(first));
  call(187, 17, {w(cell(10)), w(99)});
  EXPECT_EQ(fambadaddress, 1);
  EXPECT_EQ(uint32_t(get(10)), first);
  fambadaddress = 0;
  call(187, 0, {w(1), w(p0), w(st), w(r)});
  set(10, get(0));
  call(187, 17, {w(cell(10)), w(99)});
  EXPECT_EQ(fambadaddress, 0);
  call(187, 24, {w(cell(2)), w(st)});
  EXPECT_EQ(msg(), 0);
  storefree(lv);
}

// A medium that takes nothing: the close reports the failed write-back.
TEST_F(FamStoreTest, CloseReportsAFailedWriteBack) {
  static const tLevelOps failing = {
      [](const void*) -> uint32_t { return 1; },
      [](const void*, int) -> uint32_t { return 1; },
      [](uint32_t, void* buf, uint32_t, uint32_t size) {
        std::memset(buf, 0, size);
        return 1;
      },
      [](uint32_t, const void*, uint32_t, uint32_t) { return 1; },
      [](uint32_t, const void*, uint32_t, uint32_t) { return 1; },
      [](uint32_t, int* err) -> uint32_t {
        if (err) *err = 0;
        return 0;
      },
      [](uint32_t, uint32_t) -> uint64_t { return 0; },
  };
  tStoreDriver* lv = cachecreate(8, 1024, 0, &failing);
  ASSERT_NE(lv, nullptr);
  famhandleadd(rtaddr(lv), kHandleLevel);
  call(187, 21, {w(0), t("anything"), w(rtaddr(lv)), w(cell(3))});
  const uint32_t st = uint32_t(get(3));
  ASSERT_NE(st, 0u);
  call(187, 0, {w(1), w(1), w(st), w(cell(0))});
  setmsg(0);
  set(2, int32_t(st));
  call(187, 24, {w(cell(2)), w(st)});
  EXPECT_EQ(get(2), 0);
  EXPECT_EQ(msg(), 730);
  setmsg(0);
  storefree(lv);
}

}  // namespace
}  // namespace vendrika
