// Compares the desktop with a golden PNG, for tests that draw. Font
// rasterisers may move an edge pixel, so a pixel counts as different only
// past a channel distance of 48, and up to one pixel in 200 may differ; the
// picture itself must stay. VENDRIKA_UPDATE_GOLDEN=1 rewrites the golden.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/png.h"
#include "platform/backend.h"

namespace vendrika::testing {

// Compares a PNG file (another process's screenshot, say) with a golden; at
// most one pixel in `share` may differ.
inline void ExpectPngMatchesGolden(const std::string& golden, const std::string& actual, int share = 200) {
  if (std::getenv("VENDRIKA_UPDATE_GOLDEN")) {
    pngimage shot;
    ASSERT_TRUE(pngread(actual, shot)) << actual;
    ASSERT_TRUE(pngwrite(golden, shot.width, shot.height, shot.pixels.data(), shot.width));
  }
  pngimage want, got;
  ASSERT_TRUE(pngread(golden, want)) << golden;
  ASSERT_TRUE(pngread(actual, got)) << actual;
  ASSERT_EQ(want.width, got.width);
  ASSERT_EQ(want.height, got.height);
  int differing = 0;
  for (size_t i = 0; i < want.pixels.size(); ++i) {
    const uint32_t a = want.pixels[i], b = got.pixels[i];
    int d = 0;
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    if (d > 48) ++differing;
  }
  EXPECT_LE(differing, int(want.pixels.size() / size_t(share))) << "see " << actual;
}

// Writes the desktop to VENDRIKA_BINARY_DIR/<actualname> and compares it.
inline void ExpectDesktopMatchesGolden(const std::string& golden, const std::string& actualname, int share = 200) {
  const std::string actual = std::string(VENDRIKA_BINARY_DIR) + "/" + actualname;
  ASSERT_TRUE(pscreenshot(actual));
  ExpectPngMatchesGolden(golden, actual, share);
}

}  // namespace vendrika::testing
