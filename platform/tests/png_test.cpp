/*
 * Sends a small image through a PNG file and back, and checks that a damaged or absent file, an
 * empty size and an unwritable path are refused.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/png.h"

using namespace vendrika;

TEST(Png, WriteThenReadGivesThePixelsBack) {
  std::vector<uint32_t> px(7 * 3);
  // Pixel i gets the channels i, 2i and 3i, at most 20, 40 and 60, so swapped channels, columns or
  // rows would show.
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 0x010203u) & 0xFFFFFFu;
  std::string path = ::testing::TempDir() + "png_roundtrip.png";
  ASSERT_TRUE(pngwrite(path, 7, 3, px.data(), 7));
  pngimage img;
  ASSERT_TRUE(pngread(path, img));
  EXPECT_EQ(img.width, 7);
  EXPECT_EQ(img.height, 3);
  EXPECT_EQ(img.pixels, px);
  std::remove(path.c_str());
}

TEST(Png, BadInputsFailCleanly) {
  std::string path = ::testing::TempDir() + "png_bad.png";
  { std::ofstream(path) << "not a png at all"; }
  pngimage img;
  EXPECT_FALSE(pngread(path, img));
  EXPECT_FALSE(pngread(path + ".missing", img));
  uint32_t one = 0;
  EXPECT_FALSE(pngwrite(path, 0, 1, &one, 1));
  EXPECT_FALSE(pngwrite("/nonexistent-dir/x.png", 1, 1, &one, 1));
  std::remove(path.c_str());
}
