// Catalogue imports and file definitions over a data bank made here.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/tests/corefixture.h"
#include "interp/catalog.h"
#include "interp/strm.h"
#include "compiler/expr.h"
#include "compiler/lexer.h"
#include "compiler/stmt.h"
#include "compiler/template.h"
#include "runtime/fileunit.h"
#include "store/databank.h"

namespace vendrika {
namespace {

using testing::code37;

// Each test builds a small data bank in its own temporary directory, closes it, then opens it
// again through a file definition in the dictionary and checks what the imports and listings leave
// there. The bank must be closed before a definition opens it, so put() comes first, then
// closebank(), then open().
struct CatalogTest : testing::CoreFixture {
  std::string dir;
  tBank* bank = nullptr;

  void SetUp() override {
    CoreFixture::SetUp();
    // A writable array, because mkdtemp puts the real name over the X characters in place.
    char t[] = "/tmp/cattestXXXXXX";
    dir = mkdtemp(t);
    uint32_t m;
    bank = bankcreate((dir + "/sales.dba").c_str(), &m);
    ASSERT_NE(bank, nullptr);
  }
  void TearDown() override {
    // Null once closebank() has run, so a bank is not closed twice; this covers tests that end
    // before closing it.
    if (bank) bankclose(bank);
    for (int32_t u = 1; u <= kUnits; ++u) unitclose(u);
    std::filesystem::remove_all(dir);
    CoreFixture::TearDown();
  }
  // Files an entry under its name and its number; returns its position.
  uint32_t put(std::vector<uint32_t> words, const char* name, int32_t number) {
    words.push_back(code37(name));
    words.push_back(uint32_t(number));
    // The length word counts itself, the name and the number: the 7 words given for "region"
    // become an entry of 10. The size is taken before the insertion, hence the + 1.
    words.insert(words.begin(), uint32_t(words.size() + 1));
    uint32_t pos;
    EXPECT_EQ(bank->io.append(bank->io.ctx, words.data(), uint32_t(words.size()), &pos), 0);
    // The name goes into its tree padded, the number as it is. Both keys lead to the same
    // position, so an entry can be asked for either way.
    uint32_t key = namepad(code37(name)), num = uint32_t(number);
    EXPECT_EQ(btreeinsertsave(&bank->io, &key, kBankKeyName, pos, 5), 0u);
    EXPECT_EQ(btreeinsertsave(&bank->io, &num, kBankKeyInt, pos, 3), 0u);
    return pos;
  }
  void closebank() {
    ASSERT_EQ(bankclose(bank), 0);
    bank = nullptr;
  }
  int32_t filedef(const char* name, int32_t kind) {
    int32_t e = dictappend(code37(name), kClsFile, 14);
    d().at(e + 4) = kind;
    return e;
  }
  int32_t open(int32_t def, const char* file, int32_t mode = 0) {
    // Cleared first so that a message left by an earlier step cannot be taken for the result of
    // this open.
    setmsg(0);
    return openfiledef(def, mode, (dir + "/" + file).c_str(), 0);
  }
  // A set of n members and a variable over it with a label.
  void standard() {
    put({0, 3, 0, 0, 0, 0, 0}, "region", 12);
    // value count 3, element size 8, data at word 500, 1 dimension of 3,
    // 1 word per value, label "Sales", type words 7 and 9, dimension set.
    uint32_t label = 0;
    std::memcpy(&label, "Sale", 4);
    // The fifth letter sits in the low byte, which comes first in memory on a little-endian
    // machine, so the two words read on as "Sales".
    uint32_t label2 = 's';
    put({3, 8, 500, 2, 1, 3, 5, label, label2, 7, 9, code37("region")}, "sales", 13);
    closebank();
  }
};

TEST_F(CatalogTest, DefinitionsTakeUnitsInChainOrder) {
  standard();
  int32_t a = filedef("bank", 0), b = filedef("notes", 2);
  EXPECT_EQ(open(a, "sales.dba"), 0);
  EXPECT_EQ(d().at(a + 10), 2);
  EXPECT_EQ(d().at(a + 11), 1);
  EXPECT_EQ(d().at(a + 9), 0 + int32_t(btreenode()[5]));  // name tree copied
  EXPECT_EQ(open(b, "missing.txt"), kMsgBankOpenFailed);
  // The failed open still leaves the definition its unit, the one behind the bank's 2.
  EXPECT_EQ(d().at(b + 10), 3);
  // A text file created, then opened again with its size.
  EXPECT_EQ(open(b, "notes.txt", 1), 0);
  EXPECT_EQ(open(b, "notes.txt", 0), 0);
  EXPECT_EQ(d().at(b + 12), 0);
  // Units stop at 7: a seventh definition has none.
  int32_t last = 0;
  // The bank has unit 2 and notes 3, so f3 to f6 come to 4 to 7 and f7, the one kept in last,
  // would need 8.
  for (const char* n : {"f3", "f4", "f5", "f6", "f7"}) last = filedef(n, 2);
  EXPECT_EQ(open(last, "x.txt", 1), kMsgBadUnit);
}

TEST_F(CatalogTest, VariableImportsOnceWithItsDimensionSet) {
  standard();
  int32_t def = filedef("bank", 0);
  ASSERT_EQ(open(def, "sales.dba"), 0);
  dbimportvariable(def, int32_t(code37("sales")));
  ASSERT_EQ(msg(), 0);
  // The import reports its result only in the session, and the next import overwrites it, so the
  // position is saved here for the later comparisons.
  int32_t v = sess.importpos;
  EXPECT_EQ(d().at(def + 6), v);
  EXPECT_EQ(d().at(v - 1), int32_t(code37("sales")));
  // The catalogue number is kept negated in front of the name; the same -13 serves below as a key
  // that asks by number.
  EXPECT_EQ(d().at(v - 2), -13);
  EXPECT_EQ(d().at(v + 1), 3);
  // One word holds both parts: 2 in the top four bits and the data position 500 below them.
  EXPECT_EQ(uint32_t(d().at(v + 3)), (2u << 28) | 500u);
  EXPECT_EQ(d().at(v + 6), 1);
  // The set was never asked for: importing the variable brought in its dimension by the name
  // stored in the entry.
  int32_t set = d().at(v + 7);
  ASSERT_GT(set, 0);
  EXPECT_EQ(d().at(set - 1), int32_t(code37("region")));
  EXPECT_EQ(d().at(set + 1), 3);
  EXPECT_EQ(d().at(def + 5), set);
  // The label is a length word followed by its characters, so the text starts one word further on.
  const char* label = reinterpret_cast<const char*>(d().word(d().at(v + 2) + 1));
  EXPECT_EQ(std::string(label, 5), "Sales");
  int32_t type = d().at(v + 5);
  EXPECT_EQ(d().at(type), 8);
  EXPECT_EQ(d().at(type + 1), 7);
  EXPECT_EQ(d().at(type + 2), 9);
  EXPECT_EQ(d().at(d().at(v + 4)), def);
  // Again, by name and by number: the same entry, nothing added.
  int32_t fill = d().fill;
  dbimportvariable(def, int32_t(code37("sales")));
  EXPECT_EQ(sess.importpos, v);
  dbimportvariable(def, -13);
  EXPECT_EQ(sess.importpos, v);
  dbimportset(def, int32_t(code37("region")), 3);
  EXPECT_EQ(sess.importpos, set);
  EXPECT_EQ(d().fill, fill);
  EXPECT_EQ(msg(), 0);
}

TEST_F(CatalogTest, KeysAndKindsThatDoNotFit) {
  put({0, 2, 0, 0, 0, 0, 0}, "k12", 12);
  uint32_t pos = put({0, 2, 0, 0, 0, 0, 0}, "huge", 14);
  uint32_t big = 100000;
  // Overwrites the entry's first word, its length, through the still open bank; both tree keys
  // stay valid, so the lookup succeeds and the failure comes from the entry itself.
  bank->io.write(bank->io.ctx, pos, &big, 1);
  closebank();
  int32_t def = filedef("bank", 0);
  ASSERT_EQ(open(def, "sales.dba"), 0);
  // A key made of digits is a catalogue number.
  dbimportset(def, int32_t(code37("12")), 0);
  EXPECT_EQ(msg(), 0);
  // The new entry carries the key it was asked for by, "12", and not the catalogue name "k12".
  EXPECT_EQ(d().at(sess.importpos - 1), int32_t(code37("12")));
  struct Case {
    int32_t key;
    bool variable;
    int32_t msg;
  } cases[] = {
      {int32_t(code37("k12")), true, kMsgCatKind},  // a set asked for as a variable
      {int32_t(code37("huge")), false, kMsgCatEntry},  // a length beyond the work block
      {int32_t(code37("none")), false, kMsgCatNotFound},
  };
  for (const Case& c : cases) {
    setmsg(0);
    if (c.variable) dbimportvariable(def, c.key);
    else dbimportset(def, c.key, 0);
    EXPECT_EQ(msg(), c.msg) << c.key;
  }
}

TEST_F(CatalogTest, NewSetEntryLayout) {
  int32_t f = d().fill;
  int32_t e = dictaddentry(code37("abc"), 3, "Label", 5);
  ASSERT_EQ(e, f + 1);
  EXPECT_EQ(d().at(f), int32_t(code37("abc")));
  EXPECT_EQ(d().at(e + 1), 3);
  EXPECT_EQ(d().at(e + 8), 3);
  EXPECT_EQ(d().at(d().at(e + 2)), 5);
  int32_t m = d().at(e + 3);
  // The name word and 13 entry words come before the selection list, which holds its count and
  // then every element in order.
  EXPECT_EQ(m, f + 14);
  EXPECT_EQ(std::vector<int32_t>(d().word(m), d().word(m) + 4), (std::vector<int32_t>{3, 1, 2, 3}));
  // Five free words are fewer than the 14 that the name and the fixed part take, so the call must
  // return 0 with a message.
  d().fill = d().top - 5;
  setmsg(0);
  EXPECT_EQ(dictaddentry(code37("big"), 10, nullptr, 0), 0);
  EXPECT_EQ(msg(), kMsgDictFull);
}

TEST_F(CatalogTest, CatalogueListingsThroughAFileName) {
  standard();
  int32_t def = filedef("bank", 0);
  char out[256] = {};
  EXPECT_EQ(filenamecheck(def, "", 0, out, int32_t(sizeof out)), 0u);
  EXPECT_STREQ(out, "Invalid file name");
  EXPECT_EQ(filenamecheck(def, (dir + "/old.v1.dba").c_str(), 0, out, int32_t(sizeof out)), 0u);
  // Only the last dot is kept as the start of the extension; an earlier one becomes a space. The
  // result is still 0 as no such file exists, yet the changed name is handed back.
  EXPECT_EQ(std::string(out), dir + "/old v1.dba");
  uint32_t h = filenamecheck(def, (dir + "/sales.dba").c_str(), 0, out, int32_t(sizeof out));
  ASSERT_NE(h, 0u);
  // Saved before the listing is opened, to show afterwards that listing variables does not link
  // them into the program.
  int32_t varhead = st.codearea.at(chainhead(kClsVariable));
  tStream* vars = strmopen(h, 2);
  ASSERT_NE(vars, nullptr);
  EXPECT_EQ(strmsize(vars, 0), 1);
  int32_t n = 0;
  const char* line = strmline(vars, &n);
  // The variable is listed by its label; the set below was filed without label text and appears by
  // its name in capitals. The length comes back in n, so the text is not taken as null-terminated.
  EXPECT_EQ(std::string(line, size_t(n)), "Sales");
  EXPECT_EQ(st.codearea.at(chainhead(kClsVariable)), varhead);  // the program's chain is left alone
  tStream* sets = strmopen(h, 1);
  ASSERT_NE(sets, nullptr);
  EXPECT_EQ(strmsize(sets, 0), 1);
  line = strmline(sets, &n);
  EXPECT_EQ(std::string(line, size_t(n)), "REGION");
  strmrelease(vars);
  strmrelease(sets);
  char msgbuf[64] = {};
  EXPECT_EQ(strmclose(&h, msgbuf, int32_t(sizeof msgbuf)), 0);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(msgbuf[0], 0);
  // Closing an already zeroed handle also returns 0; only the message text tells the two cases
  // apart.
  EXPECT_EQ(strmclose(&h, msgbuf, int32_t(sizeof msgbuf)), 0);
  EXPECT_STREQ(msgbuf, "File not currently opened!");
  EXPECT_EQ(strmopen(h, 1), nullptr);
}

// A name tree whose leaf chain loops ends the listing with message 721.
TEST_F(CatalogTest, ALoopingNameTreeIsReportedByTheListing) {
  standard();
  int32_t def = filedef("bank", 0);
  char out[256] = {};
  uint32_t h = filenamecheck(def, (dir + "/sales.dba").c_str(), 0, out, int32_t(sizeof out));
  ASSERT_NE(h, 0u);
  tWordIO io = streamwordio(unitstream(d().at(def + 10)));
  uint32_t pad = 0, at = 0, self[42] = {0};
  // The one-word append reveals where the file ends: the node appended next starts at at + 1, so
  // its link to itself can be set before it is written.
  ASSERT_EQ(io.append(io.ctx, &pad, 1, &at), 0);
  self[1] = at + 1;  // an empty leaf linked to itself
  ASSERT_EQ(io.append(io.ctx, self, 42, &at), 0);
  // Replaces the tree root copied at open, so the listing starts in the looping leaf and has to
  // stop by itself.
  d().at(def + 9) = int32_t(at);
  setmsg(0);
  EXPECT_EQ(strmopen(h, 1), nullptr);
  EXPECT_EQ(msg(), kMsgCatEntry);
  setmsg(0);
  char msgbuf[64] = {};
  strmclose(&h, msgbuf, int32_t(sizeof msgbuf));
}

TEST_F(CatalogTest, OnlyFileDefinitionsOpen) {
  standard();
  // A valid dictionary position of another class is refused just like position 0.
  int32_t notdef = makeset("things", 2);
  EXPECT_EQ(open(notdef, "sales.dba"), kMsgBadUnit);
  EXPECT_EQ(open(0, "sales.dba"), kMsgBadUnit);
}

TEST_F(CatalogTest, TemplateSetArgumentImportsFromAFile) {
  standard();
  int32_t def = filedef("bank", 0);
  ASSERT_EQ(open(def, "sales.dba"), 0);
  // "use SET": one set argument, emitted as it stands.
  const uint8_t tpl[] = {11, 0, 1, 4, 'u', 's', 'e', 2, 1, 0, 0, 1, 6, 1, 0, 0, 1, 3, 0, 1, 1, 0};
  setline("use bank:region");
  setmsg(0);
  emitcodeword(11);
  emitbegin();
  ASSERT_TRUE(matchtemplate(tpl, int32_t(sizeof tpl), false)) << msg();
  const uint8_t* c = emitbytes();
  // Matching the argument "bank:region" has itself imported the set, so the definition's set chain
  // is no longer empty.
  int32_t set = d().at(def + 5);
  ASSERT_GT(set, 0);
  EXPECT_EQ(c[4], op::SETPUSH);
  // The operand follows its one-byte opcode directly and so starts at byte 5, off a word boundary;
  // getu32 reads it from the bytes.
  EXPECT_EQ(int32_t(getu32(c + 5)), set);
  EXPECT_EQ(d().at(set - 1), int32_t(code37("region")));
}

}  // namespace
}  // namespace vendrika
