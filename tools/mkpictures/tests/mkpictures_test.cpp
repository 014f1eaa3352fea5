/*
 * Runs the mkpictures program and reads its GIF files back with giflib to check their size and
 * number of colours. The colour count shows that something was drawn without comparing pixels. The
 * last test covers the exit statuses.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tools/toolrun.h"

namespace {

namespace fs = std::filesystem;

int mkpictures(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(VENDRIKA_BINARY_DIR) + "/tools/mkpictures/mkpictures");
  return vendrika::testing::runtool(args, true);
}

struct Picture {
  int width = 0, height = 0;
  size_t colours = 0;  // distinct colours the pixels use
};

bool readgif(const std::string& path, Picture& out) {
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (!gif) return false;
  // DGifSlurp reads the whole file into memory; exactly one image is expected.
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1;
  if (ok) {
    const SavedImage& im = gif->SavedImages[0];
    // An image's own colour table takes precedence over the shared one.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    std::set<uint32_t> seen;
    for (int i = 0; map && i < im.ImageDesc.Width * im.ImageDesc.Height; ++i) {
      const GifColorType& c = map->Colors[im.RasterBits[i]];
      seen.insert(uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue);
    }
    out.colours = seen.size();
  }
  // im and map point into gif, so all that is needed has been copied to out before this.
  DGifCloseFile(gif, &err);
  return ok;
}

TEST(Mkpictures, DrawsTheThreePicturesAtTheSizesThePageNames) {
  char tmpl[] = "/tmp/vkpicXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path dir = tmpl;
  ASSERT_EQ(mkpictures({dir.string()}), 0);
  struct {
    const char* name;
    int width, height;
    // The eye has exactly five: white, rim, eyeball, iris and pupil. The background has two;
    // smoothed text gives the name more.
    size_t colours;  // at least
  } want[] = {{"Eye.gif", 86, 71, 5}, {"Vendrika.gif", 333, 112, 20}, {"QVNRBackground.gif", 32, 32, 2}};
  for (const auto& w : want) {
    Picture p;
    ASSERT_TRUE(readgif((dir / w.name).string(), p)) << w.name;
    EXPECT_EQ(p.width, w.width) << w.name;
    EXPECT_EQ(p.height, w.height) << w.name;
    EXPECT_GE(p.colours, w.colours) << w.name;  // drawn, not a blank
  }
  fs::remove_all(dir);
}

TEST(Mkpictures, CommandLine) {
  EXPECT_EQ(mkpictures({"--help"}), 0);
  EXPECT_EQ(mkpictures({}), 2);
  EXPECT_EQ(mkpictures({"a", "b"}), 2);
  EXPECT_EQ(mkpictures({"--bogus"}), 2);
  // The command line is valid, so this fails at writing and gives 1, not 2.
  EXPECT_EQ(mkpictures({"/nonexistent/folder"}), 1);
}

}  // namespace
