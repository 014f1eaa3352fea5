// Page stores: items appended one behind the other and read back by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "runtime/arena.h"
#include "search/pagestore.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {
namespace {

using testing::ScratchDir;

std::string itemtext(tKeyFile* kf, const std::string& name) {
  int32_t size = IfsItemSize(kf, name.c_str());
  if (size < 0) return "<missing>";
  std::string out(size_t(size) + 1, '\0');
  if (IfsItemRead(kf, name.c_str(), out.data(), size + 1) != 0) return "<unreadable>";
  out.resize(size_t(size));
  return out;
}

uint32_t itemoffset(tKeyFile* kf, const std::string& name) {
  const uint8_t* d = keyfilefind(kf, name.c_str(), int32_t(name.size()), 0);
  return d ? getu32(d) : ~0u;
}

TEST(PageStore, AppendedItemsShareTheirPagesUnlessAPageWasTakenBetween) {
  ScratchDir dir;
  tStore* st = storecreate("p.ifs", sharedlevel(), kStoreLastLevel);
  ASSERT_NE(st, nullptr);
  tKeyFile* kf = indexcreate(st, 1, kPageItemWidth);
  ASSERT_NE(kf, nullptr);
  const uint32_t ps = storelevel(st)->pagesize;
  struct Item {
    std::string name, text;
  };
  std::vector<Item> items = {{"a", std::string(100, 'a')}, {"b", std::string(ps * 2 + 7, 'b')},
                             {"c", "ccc"},                  {"empty", ""},
                             {"d", std::string(ps - 110, 'd')}};
  IfsTail tail;
  for (const Item& i : items)
    ASSERT_EQ(IfsItemAppend(kf, i.name.c_str(), i.text.data(), uint32_t(i.text.size()), &tail), 0) << i.name;
  // The first key took the index's first page behind "a", so "b" starts a
  // page; from there on each item starts where the one before it ended.
  EXPECT_EQ(itemoffset(kf, "a") % ps, 0u);
  const uint32_t b = itemoffset(kf, "b");
  EXPECT_EQ(b % ps, 0u);
  EXPECT_GT(b, itemoffset(kf, "a"));
  EXPECT_EQ(itemoffset(kf, "c"), b + ps * 2 + 7);
  EXPECT_EQ(itemoffset(kf, "d"), b + ps * 2 + 7 + 3);
  // A page taken by something else: the next item starts on a fresh page.
  uint32_t taken = 0;
  ASSERT_NE(pagealloc(st, &taken), nullptr);
  items.push_back({"e", "eeee"});
  ASSERT_EQ(IfsItemAppend(kf, "e", "eeee", 4, &tail), 0);
  EXPECT_EQ(itemoffset(kf, "e"), taken * ps);
  EXPECT_EQ(IfsItemAppend(kf, "e", "again", 5, &tail), -1);  // a name is keyed once
  for (const Item& i : items) EXPECT_EQ(itemtext(kf, i.name), i.text) << i.name;
  keyfileclose(kf);
  ASSERT_EQ(storeclose(st), 0);

  st = storeopen("p.ifs", sharedlevel(), kStoreReadOnly);
  ASSERT_NE(st, nullptr);
  kf = indexopen(st, 1);
  ASSERT_NE(kf, nullptr);
  for (const Item& i : items) EXPECT_EQ(itemtext(kf, i.name), i.text) << i.name;
  keyfileclose(kf);
  storeclose(st);
}

}  // namespace
}  // namespace vendrika
