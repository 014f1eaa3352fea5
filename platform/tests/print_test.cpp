/*
 * Prints two documents through one print context into a temporary folder and reads the pages back
 * as PNG files. The calls nest: a document must be started before a page, and the pixels can be
 * reached only while a page is open.
 */
#include "platform/print.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/png.h"

namespace vendrika {
namespace {

namespace fs = std::filesystem;

TEST(Print, EachPageBecomesAPngInThePrintFolder) {
  fs::path dir = fs::temp_directory_path() / ("printtest" + std::to_string(::getpid()));
  fs::remove_all(dir);
  printsetfolder(dir.string());
  printsetpagesize(40, 30);
  uint32_t dc = printdcnew();
  ASSERT_TRUE(printisdc(dc));
  EXPECT_FALSE(printpagestart(dc)) << "no document yet";
  ASSERT_TRUE(printdocstart(dc, "GLM Printing"));
  // A second document is refused while one is open.
  EXPECT_FALSE(printdocstart(dc, "again"));
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(printpagestart(dc));
    int w = 0, h = 0;
    uint32_t* px = printpixels(dc, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    // A new page starts out white.
    EXPECT_EQ(px[0], 0x00FFFFFFu);
    // Page 0 marks pixel 0 and page 1 marks pixel 1, which tells the files apart below.
    px[page] = 0x00112233u;  // mark the page
    EXPECT_TRUE(printtextout(dc, 0, 0, "page"));
    ASSERT_TRUE(printpageend(dc));
  }
  EXPECT_EQ(printpixels(dc, nullptr, nullptr), nullptr);
  ASSERT_TRUE(printdocend(dc));
  auto files = printfiles(dc);
  ASSERT_EQ(files.size(), 2u);
  // The blank in the name becomes an underscore; the numbers are the document and the page.
  EXPECT_EQ(fs::path(files[0]).filename(), "GLM_Printing-1-1.png");
  EXPECT_EQ(fs::path(files[1]).filename(), "GLM_Printing-1-2.png");
  for (int page = 0; page < 2; ++page) {
    pngimage img;
    ASSERT_TRUE(pngread(files[size_t(page)], img));
    EXPECT_EQ(img.width, 40);
    EXPECT_EQ(img.pixels[size_t(page)], 0x00112233u);
  }
  // A second document with the same name does not overwrite the first.
  ASSERT_TRUE(printdocstart(dc, "GLM Printing"));
  ASSERT_TRUE(printpagestart(dc));
  ASSERT_TRUE(printdocend(dc)) << "ending the document ends its page";
  // The list now starts with the new document's page.
  EXPECT_EQ(fs::path(printfiles(dc).at(0)).filename(), "GLM_Printing-2-1.png");
  EXPECT_TRUE(printdcfree(dc));
  EXPECT_FALSE(printisdc(dc));
  EXPECT_FALSE(printpagestart(dc));
  fs::remove_all(dir);
  printsetfolder("");
}

}  // namespace
}  // namespace vendrika
