// klvc --resources --png: every picture of the built application written as
// DIR/NAME.png at its own size with the canvas's colours; names that would
// leave the folder and files that cannot be written are reported.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "gui/canvas.h"
#include "interp/headless.h"
#include "interp/segment.h"
#include "platform/png.h"
#include "runtime/arena.h"
#include "runtime/fileunit.h"
#include "store/databank.h"
#include "tools/klvc/resources.h"

namespace vendrika {
namespace {

const std::string kKlvc = VENDRIKA_BINARY_DIR "/tools/klvc/klvc";
const std::string kPak = VENDRIKA_BINARY_DIR "/Vendrika.pak";
const std::string kKzb = VENDRIKA_BINARY_DIR "/Vendrika.kzb";

struct PictureFiles : ::testing::Test {
  tHeadless h;
  std::string dir;
  void SetUp() override {
    char t[] = "/tmp/klvcpngXXXXXX";
    dir = mkdtemp(t);
    std::string why;
    ASSERT_TRUE(langload(&why, kPak.c_str())) << why;
    ASSERT_TRUE(headlesscreate(h));
    setmsg(0);
    dbopenunit(kKzb.c_str(), 1, 0);
    ASSERT_EQ(msg(), 0);
    ASSERT_EQ(pakop(-1), 0);
  }
  void TearDown() override {
    unitclose(1);
    headlessfree(h);
    langfree();
    std::filesystem::remove_all(dir);
  }
  // Each picture's name-list record: name, and the offset of its name byte.
  struct Named {
    std::string name;
    size_t at;  // the record's length byte within the name list
    uint32_t handle;
  };
  std::vector<Named> pictures() {
    const tModuleLevel& m = modulestate().level[0];
    const uint8_t* list = namelist(m, kHeadPictures);
    std::vector<Named> out;
    if (!list) return out;
    size_t size = entrylength(m, kHeadPictures), at = 1, count = list[0];
    if (!count) {
      count = getu16(list + 1);
      at = 3;
    }
    for (size_t k = 0; k < count && at < size; ++k) {
      size_t nl = strnlen(reinterpret_cast<const char*>(list + at + 1), size_t(list[at] - 1));
      out.push_back({std::string(reinterpret_cast<const char*>(list + at + 1), nl), at, uint32_t(at + 2 + nl)});
      at += list[at];
    }
    return out;
  }
  static size_t entries(const std::string& folder) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += !e.path().empty();
    return n;
  }
  // The PNG files of a folder by name.
  std::map<std::string, pngimage> files(const std::string& folder) {
    std::map<std::string, pngimage> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (!e.is_regular_file()) continue;
      pngimage img;
      EXPECT_TRUE(pngread(e.path().string(), img)) << e.path();
      out[e.path().filename().string()] = img;
    }
    return out;
  }
};

TEST_F(PictureFiles, TheToolWritesEveryPictureAtItsSizeInTheCanvasColours) {
  std::string out = dir + "/pictures";
  ASSERT_EQ(std::system((kKlvc + " --resources " + kKzb + " --png " + out + " --pak " + kPak + " > " + dir +
                         "/listing.txt").c_str()),
            0);
  // The listing is still printed.
  EXPECT_GT(std::filesystem::file_size(dir + "/listing.txt"), 1000u);
  std::vector<Named> named = pictures();
  std::map<std::string, pngimage> got = files(out);
  ASSERT_EQ(named.size(), 42u);
  EXPECT_EQ(got.size(), named.size());
  for (const Named& p : named) {
    SCOPED_TRACE(p.name);
    int32_t len = 0;
    const uint8_t* b = resourcebody(p.handle, kHeadPictures, &len);
    ASSERT_NE(b, nullptr);
    auto it = got.find(p.name + ".png");
    ASSERT_NE(it, got.end());
    const pngimage& img = it->second;
    int w = getu16(b), ht = getu16(b + 2);
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, ht);
    // Every pixel is the palette colour of its digit; the body's rows run bottom up.
    int rowbytes = ((w + 1) / 2 + 3) / 4 * 4, wrong = 0;
    for (int y = 0; y < ht; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t v = b[5 + size_t(ht - 1 - y) * size_t(rowbytes) + size_t(x / 2)];
        int digit = x % 2 ? v & 15 : v >> 4;
        wrong += img.pixels[size_t(y * w + x)] != (GUIpalette(digit + 1) & 0xffffff);
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PictureFiles, NamesThatCouldLeaveTheFolderAreRefused) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"uparrow", true}, {"a.b", true}, {"", false}, {".", false}, {"..", false}, {".hidden", false},
               {"a/b", false}, {"/abs", false}, {"../up", false}};
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(picturefilename(c.name, &why), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_NE(why.find("not written"), std::string::npos) << why;
    }
  }
  // Two names of the loaded program made hostile in place: "../..." and "x/...".
  std::vector<Named> named = pictures();
  ASSERT_GE(named.size(), 2u);
  const tModuleLevel& m = modulestate().level[0];
  uint8_t* list = const_cast<uint8_t*>(namelist(m, kHeadPictures));
  ASSERT_GE(named[0].name.size(), 4u);
  ASSERT_GE(named[1].name.size(), 2u);
  std::memcpy(list + named[0].at + 1, "../", 3);
  list[named[1].at + 2] = '/';
  std::string out = dir + "/inner/pictures", why;
  EXPECT_FALSE(writepictures(out, &why));
  EXPECT_NE(why.find("\"../"), std::string::npos) << why;
  EXPECT_NE(why.find(named[1].name.substr(0, 1) + "/"), std::string::npos) << why;
  // The others are written; nothing lands outside the folder.
  EXPECT_EQ(files(out).size(), named.size() - 2);
  EXPECT_EQ(entries(out), named.size() - 2);
  EXPECT_EQ(entries(dir + "/inner"), 1u);
  EXPECT_EQ(entries(dir), 1u);
}

TEST_F(PictureFiles, AFileThatCannotBeWrittenFailsWithItsName) {
  // A folder where one picture's file should go, and a folder under a file.
  std::string out = dir + "/pictures";
  std::string first = pictures().at(0).name;
  std::filesystem::create_directories(out + "/" + first + ".png");
  std::string why;
  EXPECT_FALSE(writepictures(out, &why));
  EXPECT_NE(why.find("cannot write " + out + "/" + first + ".png"), std::string::npos) << why;
  std::string err = dir + "/err.txt";
  int status = std::system((kKlvc + " --resources " + kKzb + " --png " + out + " --pak " + kPak + " > /dev/null 2> " +
                            err).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_GT(std::filesystem::file_size(err), 0u);
  std::filesystem::create_directories(dir + "/plain");
  std::string file = dir + "/plain/file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  status = std::system((kKlvc + " --resources " + kKzb + " --png " + file + "/sub --pak " + kPak +
                        " > /dev/null 2> " + err).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_GT(std::filesystem::file_size(err), 0u);
  // --png without its folder is a wrong call.
  status = std::system((kKlvc + " --resources " + kKzb + " --png > /dev/null 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

}  // namespace
}  // namespace vendrika
