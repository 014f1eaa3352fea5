// Names not in the dictionary imported from a data bank's catalogue while an
// operand is resolved.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/lookup.h"
#include "corefixture.h"
#include "interp/catalog.h"
#include "runtime/fileunit.h"
#include "store/databank.h"

namespace vendrika {
namespace {

using testing::code37;

struct ImportLookup : testing::CoreFixture {
  std::string dir;
  int32_t def = 0;

  void SetUp() override {
    CoreFixture::SetUp();
    char t[] = "/tmp/implookXXXXXX";
    dir = mkdtemp(t);
    uint32_t m;
    tBank* bank = bankcreate((dir + "/sales.dba").c_str(), &m);
    ASSERT_NE(bank, nullptr);
    put(bank, {0, 3, 0, 0, 0, 0, 0}, "region", 12);
    // Three values over the region set, no label, data at word 500.
    put(bank, {3, 8, 500, 2, 1, 3, 0, 7, 9, code37("region")}, "sales", 13);
    ASSERT_EQ(bankclose(bank), 0);
    def = dictappend(code37("bank"), kClsFile, 14);
    d().at(def + 4) = 0;
    setmsg(0);
    ASSERT_EQ(openfiledef(def, 0, (dir + "/sales.dba").c_str(), 0), 0);
  }
  void TearDown() override {
    for (int32_t u = 1; u <= kUnits; ++u) unitclose(u);
    std::filesystem::remove_all(dir);
    CoreFixture::TearDown();
  }
  void put(tBank* bank, std::vector<uint32_t> words, const char* name, int32_t number) {
    words.push_back(code37(name));
    words.push_back(uint32_t(number));
    words.insert(words.begin(), uint32_t(words.size() + 1));
    uint32_t pos;
    ASSERT_EQ(bank->io.append(bank->io.ctx, words.data(), uint32_t(words.size()), &pos), 0);
    uint32_t key = namepad(code37(name)), num = uint32_t(number);
    ASSERT_EQ(btreeinsertsave(&bank->io, &key, kBankKeyName, pos, 5), 0u);
    ASSERT_EQ(btreeinsertsave(&bank->io, &num, kBankKeyInt, pos, 3), 0u);
  }
  // Resolves the line's first name; the message.
  int32_t resolve(const std::string& line) {
    setmsg(0);
    firstname(line);
    parseoperand();
    return msg();
  }
};

TEST_F(ImportLookup, LibraryNamesImportAsVariablesOrSetsOnce) {
  d().at(21) = def;
  ASSERT_EQ(resolve("sales"), 0);
  EXPECT_EQ(comp.operandclass, kClsVariable);
  int32_t v = comp.foundentry;
  EXPECT_EQ(d().at(def + 6), v);
  EXPECT_EQ(d().at(v + 1), 3);
  ASSERT_EQ(resolve("sales"), 0);
  EXPECT_EQ(comp.foundentry, v);

  ASSERT_EQ(resolve("region"), 0);
  EXPECT_EQ(comp.operandclass, kClsSet);
  EXPECT_EQ(comp.foundentry, d().at(v + 7));  // the set the variable brought along

  // Neither in the dictionary nor in the catalogue: the catalogue says so.
  int32_t fill = d().fill;
  EXPECT_EQ(resolve("nosuch"), kMsgCatNotFound);
  EXPECT_EQ(comp.operandclass, -1);
  EXPECT_EQ(d().fill, fill);

  // Inside a procedure definition the library is not consulted.
  st.curproc = dictappend(code37("p"), kClsProcedure, 7);
  EXPECT_EQ(resolve("other"), 101);
}

TEST_F(ImportLookup, NumberedDefinitionsOfAFile) {
  ASSERT_EQ(resolve("bank13"), 0);
  EXPECT_EQ(comp.operandclass, kClsVariable);
  EXPECT_EQ(d().at(comp.foundentry - 1), int32_t(code37("sales")));
  ASSERT_EQ(resolve("bank12"), 0);
  EXPECT_EQ(comp.operandclass, kClsSet);
  EXPECT_EQ(resolve("bank99"), kMsgCatNotFound);
  // Digits behind a name that is no file import nothing.
  EXPECT_EQ(resolve("sales13"), 101);
}

}  // namespace
}  // namespace vendrika
