// COPY over a data bank made here: the program-text listing of its sets,
// variables, attached variables, selections and values, compiled back in a
// fresh session; the identifier list; a damaged entry; a file copied; the
// bank's definitions imported into the program; name and exclusion lists.
#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headlessfixture.h"
#include "interp/copy.h"
#include "interp/runjobs.h"
#include "runtime/runerror.h"

namespace vendrika {
namespace {

uint32_t code37(const char* n) { return namecode(n, std::strlen(n)); }

std::vector<uint32_t> labelwords(const char* label) {
  std::vector<uint32_t> w((std::strlen(label) + 3) / 4, 0);
  std::memcpy(w.data(), label, std::strlen(label));
  w.insert(w.begin(), uint32_t(std::strlen(label)));
  return w;
}

struct CopyTest : HeadlessFixture {
  std::string bankpath, listpath;
  tBank* bank = nullptr;
  uint32_t salespos = 0;

  void SetUp() override {
    HeadlessFixture::SetUp();
    installfilehooks();
    bankpath = dir + "/shop.dba";
    listpath = dir + "/shop.klv";
    uint32_t m = 0;
    bank = bankcreate(bankpath.c_str(), &m);
    ASSERT_NE(bank, nullptr);
  }
  void TearDown() override {
    if (bank) bankclose(bank);
    HeadlessFixture::TearDown();
  }
  uint32_t append(const std::vector<uint32_t>& w) {
    uint32_t pos = 0;
    EXPECT_EQ(bank->io.append(bank->io.ctx, w.data(), uint32_t(w.size()), &pos), 0);
    return pos;
  }
  uint32_t put(std::vector<uint32_t> words, const char* name, int32_t number) {
    words.push_back(code37(name));
    words.push_back(uint32_t(number));
    words.insert(words.begin(), uint32_t(words.size() + 1));
    uint32_t pos = append(words);
    uint32_t key = namepad(code37(name)), num = uint32_t(number);
    EXPECT_EQ(btreeinsertsave(&bank->io, &key, kBankKeyName, pos, 5), 0u);
    EXPECT_EQ(btreeinsertsave(&bank->io, &num, kBankKeyInt, pos, 3), 0u);
    return pos;
  }
  // A set with a label and a variable attached (by catalogue number), a
  // plain set of 9, a real variable over the first with a label and an
  // integer one over both.
  void shop(bool varlabel = true) {
    std::vector<uint32_t> region = {0, 5, uint32_t(-13), 0, 0, 0};
    for (uint32_t w : labelwords("Sales regions")) region.push_back(w);
    put(region, "region", 11);
    put({0, 9, 0, 0, 0, 0, 0}, "month", 12);
    std::vector<uint32_t> reals;
    for (float f : {1.5f, 2.25f, -3.0f, 4.0f, 1000.5f}) {
      uint32_t u;
      std::memcpy(&u, &f, 4);
      reals.push_back(u);
    }
    uint32_t data = append(reals);
    std::vector<uint32_t> sales = {5, 0, data, 2, 1, 5};
    if (varlabel) {
      for (uint32_t w : labelwords("Sales")) sales.push_back(w);
    } else {
      sales.push_back(0);
    }
    for (uint32_t w : {10u, 2u, code37("region")}) sales.push_back(w);
    salespos = put(sales, "sales", 13);
    std::vector<uint32_t> ints;
    for (int32_t i = 1; i <= 45; ++i) ints.push_back(uint32_t(i));
    uint32_t idata = append(ints);
    put({45, uint32_t(-1), idata, 3, 1, 5, 9, 0, 6, 0, code37("region"), code37("month")}, "units", 14);
    ASSERT_EQ(bankclose(bank), 0);
    bank = nullptr;
  }
  std::string slurp(const std::string& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::vector<std::string> program() {
    return {"files", "shop \"" + bankpath + "\"", "list \"" + listpath + "\" text", "end",
            "sets shop", "region 5", "month 9", "end"};
  }
};

TEST_F(CopyTest, ListingWritesDefinitionsSelectionsAndValuesThatCompileBack) {
  // Variable labels have no declaration form yet, so this bank has none.
  shop(false);
  std::vector<std::string> p = program();
  p.insert(p.end(), {"select month (1,2,3,5,7,8,9)", "select region (5,4,3)", "copy shop into list, data"});
  EXPECT_EQ(out(p), "");
  std::string text = slurp(listpath);
  const std::string expect =
      "files\n"
      "shop \"s:/dev/null\" text\n"
      "end\n"
      "* Listing of shop\"shop\" written by COPY\n"
      "sets\n* sets of shop\n"
      "month(9)\n"
      "region(5), \"Sales regions\"\n"
      "end\n"
      "variables\n* variables of shop\n"
      "sales(region) type=Real(10,2)\n"
      "units(region,month) type=Integer(6)\n"
      "end\n"
      "sets\n* attached variables of shop\n"
      "* attached 1 region,sales)\n"
      "end\n"
      "select month (1-3,5,7-9)\n"
      "select region (5-3)\n"
      "* values of sales: reals\n"
      "*  1.5 2.25 -3 4 1000.5\n"
      "* values of units: whole numbers\n";
  ASSERT_EQ(text.substr(0, expect.size()), expect) << text;
  // Nine rows of five whole numbers follow.
  EXPECT_NE(text.find("*  41 42 43 44 45\n"), std::string::npos) << text;

  // A fresh session compiles the listing back: the same sets, selections
  // and variable shapes, with no message.
  for (int32_t u = 1; u <= kUnits; ++u) unitclose(u);
  headlessfree(h);
  ASSERT_TRUE(headlesscreate(h));
  std::vector<std::string> back;
  std::istringstream in(text);
  // Comment lines are dropped as the program reader drops them.
  for (std::string l; std::getline(in, l);)
    if (l.empty() || l[0] != '*') back.push_back(l);
  EXPECT_EQ(out(back), "");
  auto selection = [&](const char* set) {
    int32_t e = entry(set, kClsSet);
    std::vector<int32_t> m;
    if (e <= 0) return m;
    int32_t list = dict(e + 3);
    for (int32_t i = 1; i <= dict(list); ++i) m.push_back(dict(list + i));
    return m;
  };
  EXPECT_EQ(selection("month"), (std::vector<int32_t>{1, 2, 3, 5, 7, 8, 9}));
  EXPECT_EQ(selection("region"), (std::vector<int32_t>{5, 4, 3}));
  EXPECT_EQ(dict(entry("region", kClsSet) + 1), 5);
  for (const char* v : {"sales", "units"}) EXPECT_GT(entry(v), 0) << v;
  EXPECT_EQ(dict(entry("units") + 6), 2);
}

TEST_F(CopyTest, IntoABankOnlyTheMissingVariableIsCopiedWithItsData) {
  shop();
  // The target has its own sales (one value, 77) and no units.
  std::string target = dir + "/other.dba";
  uint32_t m = 0;
  bank = bankcreate(target.c_str(), &m);
  ASSERT_NE(bank, nullptr);
  uint32_t own = append({77});
  put({1, uint32_t(-1), own, 1, 1, 0, 0, 0, 0}, "sales", 3);
  ASSERT_EQ(bankclose(bank), 0);
  bank = nullptr;
  std::vector<std::string> p = program();
  p.insert(p.end(), {"files", "other \"" + target + "\"", "end", "copy shop into other", "clear other"});
  EXPECT_EQ(out(p), "");

  bank = bankopen(target.c_str(), 1, &m);
  ASSERT_NE(bank, nullptr);
  auto lookup = [&](const char* name, std::vector<uint32_t>& entry) {
    uint32_t key = namepad(code37(name)), pos = 0, len = 0;
    if (btreelookup(&bank->io, &key, kBankKeyName, bank->header[5], &pos) != kBankOk || !pos) return false;
    if (bank->io.read(bank->io.ctx, pos, &len, 1) || len < 9 || len > 64) return false;
    entry.resize(len);
    return bank->io.read(bank->io.ctx, pos, entry.data(), len) == 0;
  };
  std::vector<uint32_t> sales, units;
  ASSERT_TRUE(lookup("sales", sales));
  EXPECT_EQ(sales[3], own);  // kept, not replaced
  ASSERT_TRUE(lookup("units", units));
  std::vector<uint32_t> values(45);
  ASSERT_EQ(bank->io.read(bank->io.ctx, units[3], values.data(), 45), 0);
  for (uint32_t i = 0; i < 45; ++i) EXPECT_EQ(values[i], i + 1);
  EXPECT_EQ(units[units.size() - 1], 14u);  // its catalogue number
  uint32_t num = 14, pos = 0;
  EXPECT_EQ(btreelookup(&bank->io, &num, kBankKeyInt, bank->header[3], &pos), kBankOk);
  EXPECT_EQ(bank->header[4], 14u);  // the highest number
  // The sets were not copied: this form copies variables.
  uint32_t key = namepad(code37("region")), at = 0;
  EXPECT_NE(btreelookup(&bank->io, &key, kBankKeyName, bank->header[5], &at), kBankOk);
}

TEST_F(CopyTest, ImportBringsTheBanksDefinitionsIntoTheProgram) {
  shop();
  auto real = [&](const char* name) {
    return std::bit_cast<float>(h.work.dataarea.at(dict(entry(name) + 3)));
  };
  std::vector<std::string> head = {"files", "shop \"" + bankpath + "\"", "end", "variables", "x", "n integer", "end"};
  std::vector<std::string> p = head;
  p.insert(p.end(), {"copy shop, import", "x = sales(2)", "n = units(1, 1)"});
  EXPECT_EQ(out(p), "");
  for (const char* v : {"sales", "units"}) EXPECT_GT(entry(v), 0) << v;
  for (const char* set : {"region", "month"}) EXPECT_GT(entry(set, kClsSet), 0) << set;
  EXPECT_EQ(real("x"), 2.25f);
  EXPECT_EQ(h.work.dataarea.at(dict(entry("n") + 3)), 1);
  EXPECT_GE(uint32_t(dict(entry("sales") + 3)), 1u << 28);  // its values stay in the bank

  // Into a set, with the data: only what runs over the set joins the
  // program, its values read into the data area.
  auto fresh = [&]() {
    for (int32_t u = 1; u <= kUnits; ++u) unitclose(u);
    headlessfree(h);
    ASSERT_TRUE(headlesscreate(h));
    installfilehooks();
  };
  fresh();
  p = head;
  p.insert(p.end(), {"sets", "month 9", "end", "copy shop into month, import data", "n = units(2, 1)"});
  EXPECT_EQ(out(p), "");
  EXPECT_EQ(entry("sales"), 0);
  ASSERT_GT(entry("units"), 0);
  EXPECT_LT(dict(entry("units") + 3), 1 << 28);
  EXPECT_EQ(h.work.dataarea.at(dict(entry("n") + 3)), 2);
  // The target of an import is a set.
  p = {"files", "other \"" + dir + "/other.txt\" text", "end", "copy shop into other, import"};
  EXPECT_NE(out(p).find(msgtext(kMsgNotAvailable)), std::string::npos) << shown;

  // Names the program has already: a set takes the bank's size when it has
  // room for it; a variable must be the bank's own.
  struct {
    std::vector<std::string> decl;
    int32_t message;
  } cases[] = {
      {{"sets", "region 7", "end"}, 0},
      {{"sets", "region 3", "end"}, kMsgSetLarger},
      {{"variables", "sales", "end"}, kMsgVarOtherFile},
  };
  for (const auto& c : cases) {
    fresh();
    p = head;
    p.insert(p.end(), c.decl.begin(), c.decl.end());
    p.push_back("copy shop, import");
    std::string said = out(p);
    if (c.message == 0) {
      EXPECT_EQ(said, "") << c.decl[1];
      EXPECT_EQ(dict(entry("region", kClsSet) + 1), 5);
    } else {
      EXPECT_NE(said.find(msgtext(c.message)), std::string::npos) << c.decl[1] << ": " << said;
    }
  }
}

TEST_F(CopyTest, DamagedEntryLengthStopsTheListingWith759) {
  shop();
  // The length word of sales claims far more words than the bank holds.
  uint32_t m = 0;
  bank = bankopen(bankpath.c_str(), 0, &m);
  ASSERT_NE(bank, nullptr);
  uint32_t bad = 100000;
  ASSERT_EQ(bank->io.write(bank->io.ctx, salespos, &bad, 1), 0);
  ASSERT_EQ(bankclose(bank), 0);
  bank = nullptr;
  std::vector<std::string> p = program();
  p.push_back("copy shop into list");
  EXPECT_NE(out(p).find(msgtext(kMsgCopyEntry)), std::string::npos) << shown;
}

TEST_F(CopyTest, MoreAttachedVariablesThanTheWorkBlockHoldsStopWith501) {
  // 4096 words hold 1365 triples: 342 sets with four each are one too many.
  for (int32_t i = 0; i < 342; ++i) {
    std::string n = "s" + std::to_string(i);
    put({0, 2, uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), 0}, n.c_str(), 100 + i);
  }
  ASSERT_EQ(bankclose(bank), 0);
  bank = nullptr;
  std::vector<std::string> p = program();
  p.erase(p.begin() + 4, p.end());
  p.push_back("copy shop into list");
  EXPECT_NE(out(p).find(msgtext(kMsgWorkFull)), std::string::npos) << shown;
}

TEST_F(CopyTest, IdentifierListAndFileCopy) {
  shop();
  std::vector<std::string> p = program();
  p.push_back("copy shop, list");
  EXPECT_EQ(out(p),
            "Identifier Description\n"
            "month\n"
            "region     Sales regions\n"
            "sales      Sales\n"
            "units\n");
  // A file into another, bytes unchanged, the last line without line feed
  // too; an empty source copies nothing and succeeds.
  struct Case {
    const char *content, *from, *to;
  } cases[] = {{"one\ntwo\nthree", "a1", "b1"}, {"", "a2", "b2"}};
  for (const Case& c : cases) {
    std::string src = file(std::string(c.from) + ".txt", c.content), dst = dir + "/" + c.to + ".txt";
    EXPECT_EQ(out({"files", std::string(c.from) + " \"" + src + "\" text", std::string(c.to) + " \"" + dst + "\" text",
                   "end", std::string("copy ") + c.from + " into " + c.to + ", file", std::string("clear ") + c.from,
                   std::string("clear ") + c.to}),
              "");
    EXPECT_EQ(slurp(dst), c.content);
  }
}

TEST_F(CopyTest, NameAndExclusionListsPickTheEntries) {
  // Catalogue numbers: region 11, month 12, sales 13, units 14.
  shop();
  struct {
    const char* statement;
    const char* shows;  // the identifiers listed, or empty when message is set
    int32_t message;
  } cases[] = {
      {"copy shop, list", "month region sales units", 0},
      {"copy shop (sales, region), list", "sales region", 0},
      {"copy shop (12, units), list", "month units", 0},
      {"copy shop (11-13), list", "region month sales", 0},
      {"copy shop (14-12, region), list", "units sales month region", 0},
      {"copy shop except (12, sales), list", "region units", 0},
      {"copy shop (11-14) except (13), list", "region month units", 0},
      {"copy shop except (11-14), list", "", 0},
      {"copy shop (sales, nothing), list", "", kMsgCopyNotListed},
      {"copy shop (15), list", "", kMsgCopyNotListed},
      {"copy shop (11-15), list", "", kMsgCopyNotListed},
      {"copy shop except (99), list", "", kMsgCopyNotListed},
  };
  ASSERT_EQ(out(program()), "");
  for (const auto& c : cases) {
    std::string said = out({c.statement});
    if (c.message) {
      EXPECT_NE(said.find(msgtext(c.message)), std::string::npos) << c.statement << ": " << said;
      EXPECT_EQ(said.find("Identifier"), std::string::npos) << c.statement << ": nothing listed before the check";
      continue;
    }
    std::string expect = "Identifier Description\n";
    std::istringstream names(c.shows);
    for (std::string n; names >> n;) {
      std::string label = n == "region" ? "Sales regions" : n == "sales" ? "Sales" : "";
      n.resize(label.empty() ? n.size() : 11, ' ');
      expect += n + label + "\n";
    }
    EXPECT_EQ(said, expect) << c.statement;
  }
}

TEST_F(CopyTest, ListsPickWhatIsCopiedIntoABankAndWhatIsImported) {
  shop();
  std::string target = dir + "/other.dba";
  uint32_t m = 0;
  bank = bankcreate(target.c_str(), &m);
  ASSERT_NE(bank, nullptr);
  ASSERT_EQ(bankclose(bank), 0);
  bank = nullptr;
  std::vector<std::string> p = program();
  p.insert(p.end(), {"files", "other \"" + target + "\"", "end", "copy shop into other except (sales)", "clear other"});
  EXPECT_EQ(out(p), "");
  bank = bankopen(target.c_str(), 1, &m);
  ASSERT_NE(bank, nullptr);
  auto has = [&](const char* name) {
    uint32_t key = namepad(code37(name)), pos = 0;
    return btreelookup(&bank->io, &key, kBankKeyName, bank->header[5], &pos) == kBankOk && pos != 0;
  };
  EXPECT_TRUE(has("units"));
  EXPECT_FALSE(has("sales"));
  ASSERT_EQ(bankclose(bank), 0);
  bank = nullptr;

  // Only the listed names come into the program.
  for (int32_t u = 1; u <= kUnits; ++u) unitclose(u);
  headlessfree(h);
  ASSERT_TRUE(headlesscreate(h));
  installfilehooks();
  EXPECT_EQ(out({"files", "shop \"" + bankpath + "\"", "end", "copy shop (month), import"}), "") << shown;
  EXPECT_GT(entry("month", kClsSet), 0);
  EXPECT_EQ(entry("region", kClsSet), 0);
  for (const char* v : {"sales", "units"}) EXPECT_EQ(entry(v), 0) << v;

  // A file copy has no catalogue to pick from.
  std::string src = file("a.txt", "x\n");
  EXPECT_NE(out({"files", "a \"" + src + "\" text", "b \"" + dir + "/b.txt\" text", "end",
                 "copy a (1) into b, file"})
                .find(msgtext(kMsgNotAvailable)),
            std::string::npos)
      << shown;
}

}  // namespace
}  // namespace vendrika
