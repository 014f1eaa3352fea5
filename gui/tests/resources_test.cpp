#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gui/resources.h"
#include "interp/workarea.h"

namespace vendrika {
namespace {

using Records = std::vector<std::pair<std::string, uint16_t>>;

// A module area of a level: an 11-entry directory, resource bodies for the
// entries at 44, 50 and 56, and name lists written by addlist.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = curmodules;
    curmodules = &state;
    for (int l = 0; l < 2; ++l) {
      ASSERT_TRUE(modulecreate(state.level[l], 2000, 50, 100));
      uint8_t* a = state.level[l].bytes();
      putu16(a, 68);
      fill[l] = 100;
      for (int e : {44, 50, 56}) {
        putu32(a + e, fill[l]);
        putu16(a + e + 4, 8);
        // Body: the level and the entry, so a test can tell bodies apart.
        a[fill[l]] = uint8_t(l);
        a[fill[l] + 1] = uint8_t(e);
        fill[l] += 8;
      }
    }
    state.current = 1;
  }
  void TearDown() override {
    for (auto& m : state.level) modulefree(m);
    curmodules = saved;
  }
  // Writes a class's name list; count0 uses the 0 + i16 count form.
  uint32_t addlist(int level, int32_t cls, const Records& recs, bool count0 = false) {
    uint8_t* a = state.level[level].bytes();
    uint32_t start = fill[level];
    uint32_t at = start;
    if (count0) {
      a[at++] = 0;
      putu16(a + at, uint16_t(recs.size()));
      at += 2;
    } else {
      a[at++] = uint8_t(recs.size());
    }
    for (const auto& [name, dir] : recs) {
      a[at] = uint8_t(1 + name.size() + 1 + 2);
      std::memcpy(a + at + 1, name.data(), name.size());
      a[at + 1 + name.size()] = 0;
      putu16(a + at + 2 + name.size(), dir);
      at += a[at];
    }
    putu32(a + cls, start);
    putu16(a + cls + 4, uint16_t(at - start));
    fill[level] = at;
    return start;
  }
  uint32_t bodyof(int level, int entry) {
    return rtaddr(state.level[level].bytes() + getu32(state.level[level].bytes() + entry));
  }
  tModuleState state;
  tModuleState* saved = nullptr;
  uint32_t fill[2] = {};
};

TEST_F(Resources, FindsByExactNameFromTheTopLevelDown) {
  addlist(0, kHeadScreens, {{"main", 44}, {"WindowsNT", 50}});
  addlist(1, kHeadScreens, {{"other", 56}, {"main", 50}});
  uint32_t h = resfindname(kHeadScreens, "main");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(h >> 14, 1u);
  EXPECT_EQ(resaddr(kHeadScreens, h), bodyof(1, 50));
  EXPECT_EQ(resfindid(kHeadScreens, "main"), (1u << 14) | 50u);
  EXPECT_EQ(resword(h, kHeadScreens), (1u << 14) | 50u);
  EXPECT_EQ(resbase(resfindid(kHeadScreens, "main")), bodyof(1, 50));
  // Case counts; the name must match whole.
  EXPECT_EQ(resfindname(kHeadScreens, "windowsnt"), 0u);
  EXPECT_EQ(resfindname(kHeadScreens, "WindowsNT") >> 14, 0u);
  EXPECT_EQ(resfindname(kHeadScreens, "mai"), 0u);
  EXPECT_EQ(resfindname(kHeadScreens, "mainx"), 0u);
  // Another class, and a class with no list.
  EXPECT_EQ(resfindname(kHeadPrefs, "main"), 0u);
  uint8_t field[2];
  putu16(field, uint16_t(h));
  EXPECT_EQ(resaddrof(kHeadScreens, field), bodyof(1, 50));
  putu16(field, 0);
  EXPECT_EQ(resaddrof(kHeadScreens, field), 0u);
}

TEST_F(Resources, CountOfZeroIsFollowedByAWideCount) {
  addlist(0, kHeadPictures, {{"uparrow", 44}, {"dnarrow", 56}}, true);
  EXPECT_EQ(resfindid(kHeadPictures, "dnarrow"), 56u);
  EXPECT_EQ(resaddr(kHeadPictures, resfindname(kHeadPictures, "dnarrow")), bodyof(0, 56));
}

TEST_F(Resources, DamagedHandlesAndListsGiveZero) {
  addlist(0, kHeadScreens, {{"main", 44}, {"far", 200}});
  uint8_t* a = state.level[0].bytes();
  // A directory offset beyond the directory.
  uint32_t far = resfindname(kHeadScreens, "far");
  ASSERT_NE(far, 0u);
  EXPECT_EQ(resword(far, kHeadScreens), 0u);
  EXPECT_EQ(resaddr(kHeadScreens, far), 0u);
  EXPECT_FALSE(resvalid(state.level[0]));
  addlist(0, kHeadScreens, {{"main", 44}, {"far", 56}});
  EXPECT_TRUE(resvalid(state.level[0]));
  struct Case {
    const char* name;
    uint32_t handle;
    int32_t cls;
  } cases[] = {
      {"offset past the list", (0u << 14) | 0x3000, kHeadScreens},
      {"level without an area", (3u << 14) | 5, kHeadScreens},
      {"class that is no class", (0u << 14) | 6, 5},
      {"class without a list", (0u << 14) | 6, kHeadTypes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resaddr(c.cls, c.handle), 0u) << c.name;
    EXPECT_EQ(resword(c.handle, c.cls), 0u) << c.name;
  }
  EXPECT_EQ(resbase((0u << 14) | 0x3000), 0u);
  EXPECT_EQ(resbase((0u << 14) | 1), 0u);  // inside the length word
  // A body running past the area.
  putu32(a + 44, 1995);
  EXPECT_EQ(resbase(44), 0u);
  EXPECT_FALSE(resvalid(state.level[0]));
  putu32(a + 44, 100);
  // A name list whose records run past its length.
  putu16(a + kHeadScreens + 4, 5);
  EXPECT_EQ(resfindname(kHeadScreens, "far"), 0u);
  EXPECT_FALSE(resvalid(state.level[0]));
  // A directory length past the area.
  putu16(a, 4000);
  EXPECT_EQ(resfindname(kHeadScreens, "main"), 0u);
  EXPECT_FALSE(resvalid(state.level[0]));
  EXPECT_TRUE(resvalid(state.level[1]));
}

TEST_F(Resources, ItemsAndReferences) {
  int32_t* names = state.level[0].nametable();
  uint8_t field[2];
  putu16(field, 3);
  EXPECT_EQ(resitemaddr(0, field), rtaddr(names + 3));
  putu16(field, 0);
  EXPECT_EQ(resitemaddr(0, field), 0u);
  putu16(field, 50);
  EXPECT_EQ(resitemaddr(0, field), 0u);
  putu16(field, uint16_t(-2));
  EXPECT_EQ(resitemaddr(0, field), 0u);

  tWorkState w;
  ASSERT_TRUE(workcreate(w, 1024, 1024, 1024));
  tWorkState* oldw = curwork;
  curwork = &w;
  w.dictionary.at(40 + 3) = 77;  // variable 40 keeps its value in data word 77
  uint8_t ref[4];
  struct Case {
    int32_t ref;
    uint32_t expect;
  } cases[] = {
      {0, 0},
      {5, rtaddr(builtinwords() + 5)},
      {kBuiltinWords, 0},
      {65536 + 40, rtaddr(w.dataarea.word(77))},
      {65536 + 1023, 0},  // an entry past the dictionary
  };
  for (const Case& c : cases) {
    putu32(ref, uint32_t(c.ref));
    EXPECT_EQ(refaddr(ref), c.expect) << c.ref;
  }
  w.dictionary.at(40 + 3) = 5000;  // a data index outside the data area
  putu32(ref, 65536 + 40);
  EXPECT_EQ(refaddr(ref), 0u);
  curwork = oldw;
  workfree(w);
}

}  // namespace
}  // namespace vendrika
