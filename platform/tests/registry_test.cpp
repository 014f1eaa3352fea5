/*
 * Exercises a registry that is kept in a file below XDG_CONFIG_HOME, which the fixture points at a
 * temporary folder. A test opens a key to get a handle, then reads and writes values through that
 * handle. registryreset drops what is held in memory, so keys are opened again after it and their
 * values then come from the file.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vendrika {
namespace {

namespace fs = std::filesystem;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("regtest" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv. The flag tells a variable that
    // was empty from one that was not set.
    if (old) saved = old, hadold = true;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // Reset after the variable has changed, so that nothing loaded from the earlier folder is
    // used.
    registryreset();
  }
  void TearDown() override {
    // Runs while the temporary folder is still in place, before the variable goes back.
    registryreset();
    if (hadold)
      ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string saved;
  bool hadold = false;
};

TEST_F(RegistryTest, ValuesSurviveAReloadFromTheFile) {
  uint32_t k = registryopen(REGROOT_CURRENTUSER, "Software\\Ondravex\\App\\ConversationConfigurations\\web", true);
  ASSERT_NE(k, 0u);
  // Texts with blanks, percent signs, line ends and high bytes must come back as written.
  std::string odd = "a b%20\nc\t\xe9";
  EXPECT_TRUE(registrysetstring(k, "Address", odd));
  EXPECT_TRUE(registrysetstring(k, "Empty", ""));
  EXPECT_TRUE(registrysetdword(k, "Port", 8080));
  // The largest 32-bit value, to catch a signed conversion on the way to the file and back.
  EXPECT_TRUE(registrysetdword(k, "Retrys", 0xFFFFFFFFu));
  EXPECT_EQ(registryfile(), (dir / "Ondravex" / "registry").string());
  EXPECT_TRUE(fs::exists(registryfile()));

  registryreset();
  k = registryopen(REGROOT_CURRENTUSER, "software\\ONDRAVEX\\app\\ConversationConfigurations\\WEB", false);
  // Both the path here and the value names below differ in case from what was written.
  ASSERT_NE(k, 0u) << "keys compare without case";
  std::string s;
  uint32_t d = 0;
  EXPECT_TRUE(registrygetstring(k, "address", s));
  EXPECT_EQ(s, odd);
  EXPECT_TRUE(registrygetstring(k, "Empty", s));
  EXPECT_EQ(s, "");
  EXPECT_TRUE(registrygetdword(k, "Port", d));
  EXPECT_EQ(d, 8080u);
  EXPECT_TRUE(registrygetdword(k, "Retrys", d));
  EXPECT_EQ(d, 0xFFFFFFFFu);
  // Wrong kind and missing values fail.
  EXPECT_FALSE(registrygetdword(k, "Address", d));
  // A number is not converted to text.
  EXPECT_FALSE(registrygetstring(k, "Port", s));
  EXPECT_FALSE(registrygetstring(k, "Nothing", s));
  EXPECT_EQ(registrykind(k, "Port"), REGKIND_DWORD);
  EXPECT_EQ(registrykind(k, "Nothing"), REGKIND_NONE);
  // Replacing a value changes its kind.
  EXPECT_TRUE(registrysetstring(k, "PORT", "80"));
  EXPECT_TRUE(registrygetstring(k, "Port", s));
  EXPECT_EQ(s, "80");
  EXPECT_TRUE(registryclose(k));
  // A handle can be closed only once.
  EXPECT_FALSE(registryclose(k));
}

TEST_F(RegistryTest, OpeningRules) {
  // Missing keys open only with create; parents are made on the way.
  EXPECT_EQ(registryopen(REGROOT_CURRENTUSER, "Software\\X\\Y", false), 0u);
  uint32_t y = registryopen(REGROOT_CURRENTUSER, "Software\\X\\Y", true);
  ASSERT_NE(y, 0u);
  uint32_t x = registryopen(REGROOT_CURRENTUSER, "Software\\X", false);
  EXPECT_NE(x, 0u);
  // Opens relative to the handle of X, so the name is just the last part.
  uint32_t z = registryopensub(x, "Y", false);
  EXPECT_NE(z, 0u);
  // Roots are separate trees.
  EXPECT_EQ(registryopen(REGROOT_LOCALMACHINE, "Software\\X", false), 0u);
  // Empty names are refused.
  for (const char* bad : {"", "\\A", "A\\", "A\\\\B"})
    EXPECT_EQ(registryopen(REGROOT_CURRENTUSER, bad, true), 0u) << bad;
  // Values on a closed handle fail.
  registryclose(z);
  EXPECT_FALSE(registrysetdword(z, "v", 1));
}

TEST_F(RegistryTest, AtMostTheLimitOfKeysAreOpen) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < REGMAXOPEN; ++i) {
    uint32_t k = registryopen(REGROOT_CURRENTUSER, "Software\\Many", true);
    // The same key is opened each time, so the limit counts handles and not different keys.
    ASSERT_NE(k, 0u) << i;
    keys.push_back(k);
  }
  EXPECT_EQ(registryopen(REGROOT_CURRENTUSER, "Software\\Many", false), 0u);
  registryclose(keys[4]);
  // The freed slot is given out again with the same number, so a handle kept after its close may
  // come to stand for another key.
  EXPECT_EQ(registryopen(REGROOT_CURRENTUSER, "Software\\Many", false), keys[4]);
}

TEST_F(RegistryTest, ChangesByAnotherWriterAreKept) {
  uint32_t k = registryopen(REGROOT_CURRENTUSER, "Software\\Shared", true);
  ASSERT_TRUE(registrysetstring(k, "mine", "1"));
  // Another process rewrites the file (a new file renamed over the old one).
  std::string text;
  {
    std::ifstream in(registryfile());
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  // A line holds the kind, the name and the value; added at the end, it falls under the key
  // written last.
  text += "sz theirs 2\n";
  std::string tmp = registryfile() + ".other";
  std::ofstream(tmp) << text;
  fs::rename(tmp, registryfile());
  std::string s;
  // The old handle sees the new value without a reset, so the changed file is noticed on reading.
  EXPECT_TRUE(registrygetstring(k, "theirs", s));
  EXPECT_EQ(s, "2");
  // This write must start from the file as it is now, or the other writer's line would be lost.
  ASSERT_TRUE(registrysetstring(k, "mine", "3"));
  registryreset();
  k = registryopen(REGROOT_CURRENTUSER, "Software\\Shared", false);
  EXPECT_TRUE(registrygetstring(k, "theirs", s)) << "our write did not undo theirs";
  EXPECT_TRUE(registrygetstring(k, "mine", s));
  EXPECT_EQ(s, "3");
}

TEST_F(RegistryTest, AnUnwritableFolderFailsWithoutChangingTheTree) {
  uint32_t k = registryopen(REGROOT_CURRENTUSER, "Software\\W", true);
  ASSERT_NE(k, 0u);
  ASSERT_TRUE(registrysetstring(k, "v", "old"));
  // A directory where the temporary file must go stops the rewrite.
  fs::create_directories(dir / "Ondravex" / ("registry.tmp" + std::to_string(::getpid())));
  // The directory has the name of the temporary file, so that file cannot be opened. The old value
  // must then remain in memory too.
  EXPECT_FALSE(registrysetstring(k, "v", "new"));
  std::string s;
  EXPECT_TRUE(registrygetstring(k, "v", s));
  EXPECT_EQ(s, "old");
  // Creating a key also rewrites the file, so it fails as well.
  EXPECT_EQ(registryopen(REGROOT_CURRENTUSER, "Software\\New", true), 0u);
}

}  // namespace
}  // namespace vendrika
