// The built Vendrika.kzb loaded into a headless session: every bitmap the
// window system looks up by name is found, every glyph word of both looks
// names a picture, and the main screen's menu reference leads to a menu body.
#include <gtest/gtest.h>

#include <string>

#include "compiler/langdesc.h"
#include "gui/canvas.h"
#include "compiler/modarea.h"
#include "gui/resources.h"
#include "interp/headless.h"
#include "interp/segment.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/queue.h"
#include "platform/tests/golden.h"
#include "platform/window.h"
#include "runtime/arena.h"
#include "runtime/fileunit.h"
#include "store/databank.h"

namespace vendrika {
namespace {

struct BuiltProgram : ::testing::Test {
  tHeadless h;
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(langload(&why, VENDRIKA_BINARY_DIR "/Vendrika.pak")) << why;
    ASSERT_TRUE(headlesscreate(h));
    setmsg(0);
    dbopenunit(VENDRIKA_BINARY_DIR "/Vendrika.kzb", 1, 0);
    ASSERT_EQ(msg(), 0);
    ASSERT_EQ(pakop(-1), 0);
  }
  void TearDown() override {
    unitclose(1);
    headlessfree(h);
    langfree();
  }
  // The body of a class's resource by its name-list handle, with its length.
  const uint8_t* bodyof(int32_t cls, uint32_t handle, int32_t* len) {
    return handle ? resourcebody(handle, cls, len) : nullptr;
  }
};

TEST_F(BuiltProgram, EveryRequiredBitmapIsFound) {
  for (const char* name : {"uparrow", "dnarrow", "lfarrow", "rgarrow", "leftpagetab", "centerpagetab", "rightpagetab",
                           "menucheckmark", "smenucheckmark", "dmenucheckmark", "dsmenucheckmark", "nextmenu",
                           "snextmenu", "dnextmenu", "dsnextmenu"}) {
    uint32_t handle = resfindname(kHeadPictures, name);
    EXPECT_NE(handle, 0u) << name;
    int32_t len = 0;
    const uint8_t* b = bodyof(kHeadPictures, handle, &len);
    ASSERT_NE(b, nullptr) << name;
    // A colour body: width, height, background, the rows.
    int32_t w = getu16(b), ht = getu16(b + 2);
    EXPECT_GT(w, 0) << name;
    EXPECT_EQ(len, 5 + ((w + 1) / 2 + 3) / 4 * 4 * ht) << name;
  }
}

TEST_F(BuiltProgram, EveryGlyphWordOfBothLooksNamesAPicture) {
  for (const char* look : {"windowsnt", "windows95"}) {
    int32_t len = 0;
    const uint8_t* b = bodyof(kHeadPrefs, resfindname(kHeadPrefs, look), &len);
    ASSERT_NE(b, nullptr) << look;
    // systembox, minimize, maximize, close, radio and check glyphs, restore,
    // rollup, rolldown: pairs, and the two sets of four.
    for (int32_t at : {44, 46, 52, 54, 56, 58, 60, 62, 124, 126, 128, 130, 132, 134, 136, 138, 140, 142, 144, 146,
                       154, 156}) {
      ASSERT_LE(at + 2, len) << look;
      int32_t plen = 0;
      EXPECT_NE(bodyof(kHeadPictures, getu16(b + at), &plen), nullptr) << look << " " << at;
    }
  }
}

TEST_F(BuiltProgram, TheMainScreensMenuLeadsToItsBody) {
  int32_t len = 0;
  const uint8_t* s = bodyof(kHeadScreens, resfindname(kHeadScreens, "main"), &len);
  ASSERT_NE(s, nullptr);
  size_t w = 1 + 6 * size_t(s[0]);
  ASSERT_LE(w + 13, size_t(len));
  uint32_t menu = resaddrof(kHeadPulldowns, s + w + 11);
  ASSERT_NE(menu, 0u);
  const uint8_t* m = rtptr<uint8_t>(menu);
  int32_t mlen = 0;
  ASSERT_EQ(bodyof(kHeadPulldowns, resfindname(kHeadPulldowns, "mainmenu"), &mlen), m);
  EXPECT_EQ(getu16(m), mlen);
  // The bar's titles: File, View, Help, each a cascade (flags 16).
  std::string titles;
  for (int32_t at = 2, guard = 0; at && guard < 10; ++guard) {
    ASSERT_LE(at + 8, mlen);
    EXPECT_EQ(m[at], 16);
    titles += std::string(reinterpret_cast<const char*>(m + at + 8), m[at + 6]) + " ";
    at = getu16(m + at + 4);
  }
  EXPECT_EQ(titles, "File View Help ");
}

// Every picture of the built program drawn at its own size through the
// canvas, in name-list order, eight to a row, on one golden image.
TEST_F(BuiltProgram, EveryPictureDrawnThroughTheCanvas) {
  clockvirtual(1700000000, 5000);
  desktopinit(400, 300);
  pinputreset();
  GUIcanvasreset();
  dialogclear();
  ASSERT_NE(GUImaincreate(0, 0, 400, 300), 0);
  GUImainshow();
  ppump();
  GUIbeginpaint(0);
  GUIfillrect(0, 0, 400, 300, 12);
  const tModuleLevel& m = modulestate().level[0];
  const uint8_t* list = namelist(m, kHeadPictures);
  ASSERT_NE(list, nullptr);
  size_t size = entrylength(m, kHeadPictures), at = 1, count = list[0];
  if (!count) {
    count = getu16(list + 1);
    at = 3;
  }
  int32_t drawn = 0;
  for (size_t k = 0; k < count && at < size; ++k) {
    size_t nl = strnlen(reinterpret_cast<const char*>(list + at + 1), size_t(list[at] - 1));
    uint32_t handle = uint32_t(at + 2 + nl);  // level 0: the offset of the value bytes
    int32_t len = 0;
    const uint8_t* b = bodyof(kHeadPictures, handle, &len);
    EXPECT_NE(b, nullptr) << k;
    if (b) GUIdrawdibmem(b, size_t(len), 8 + 48 * (drawn % 8), 8 + 32 * (drawn / 8), 0, 0, 1);
    drawn += 1;
    at += list[at];
  }
  GUIendpaint();
  EXPECT_EQ(drawn, 42);
  testing::ExpectDesktopMatchesGolden(VENDRIKA_SOURCE_DIR "/gui/tests/e2e/golden/bitmaps.png", "bitmaps_actual.png");
  clockreal();
}

}  // namespace
}  // namespace vendrika
