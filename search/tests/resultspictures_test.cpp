// The pictures the results page names are put beside every page written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture.h"
#include "search/resultspage.h"
#include "search/searchlog.h"

using namespace vendrika;
using vendrika::testing::readfile;
using vendrika::testing::ScratchDir;
using vendrika::testing::writefile;

namespace {

namespace fs = std::filesystem;

const char* const kPictures[] = {"Eye.gif", "Vendrika.gif", "QVNRBackground.gif"};

TEST(ResultsPictures, CopiedBesideEveryPageAndMissingOnesLogged) {
  ScratchDir dir;
  fs::create_directories("program");
  fs::create_directories("elsewhere/deeper");
  for (const char* p : kPictures) writefile(std::string("program/") + p, std::string("GIF89a ") + p);
  ResultsPagePictureFolder("program");
  for (const char* page : {"results.htm", "elsewhere/deeper/page.htm"}) {
    ASSERT_TRUE(ResultsPageOpen(page)) << page;
    ASSERT_EQ(ResultsPageClose(""), 0);
    fs::path beside = fs::path(page).parent_path();
    for (const char* p : kPictures) EXPECT_EQ(readfile((beside / p).string()), std::string("GIF89a ") + p) << page;
  }
  // Beside the pictures themselves nothing is copied.
  ASSERT_TRUE(ResultsPageOpen("program/results.htm"));
  ASSERT_EQ(ResultsPageClose(""), 0);
  EXPECT_EQ(readfile("program/Eye.gif"), "GIF89a Eye.gif");

  // A picture that cannot be had is said in the search log; the page is
  // still written.
  fs::remove("program/Vendrika.gif");
  searchlogclear();
  ASSERT_TRUE(ResultsPageOpen("elsewhere/other.htm"));
  ASSERT_EQ(ResultsPageClose(""), 0);
  bool logged = false;
  for (const auto& r : searchlogrecords())
    logged = logged || r.second.find("The picture Vendrika.gif could not be put beside the results page "
                                     "elsewhere/other.htm") == 0;
  EXPECT_TRUE(logged);
  ResultsPagePictureFolder("");
}

}  // namespace
