/*
 * Checks the generator and then the loader that reads its streams. The Pakgen tests build from the
 * lang folder or from altered copies of it, dump streams back to text, read packed tree words
 * directly and match refusals against message fragments. The Loader tests load a freshly built
 * image from memory or from a store file and query it through global state, which langfree has to
 * clear between tests. Bad images are damaged copies of the good one, so the position arithmetic
 * here must follow the generated layout.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "compiler/compstate.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/pakfile.h"
#include "runtime/arena.h"
#include "tools/pakdump/langdump.h"
#include "tools/pakgen/grammarword.h"
#include "tools/pakgen/langsrc.h"

using namespace vendrika;

namespace {

const std::string kLang = std::string(VENDRIKA_SOURCE_DIR) + "/lang";

std::string tempdir() {
  char tmpl[] = "/tmp/pakgenXXXXXX";
  return mkdtemp(tmpl);
}

void writefile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of lang/ in a fresh folder, with some files replaced or extended.
std::string langcopy(const std::map<std::string, std::string>& replace = {},
                     const std::map<std::string, std::string>& append = {}) {
  std::string dir = tempdir();
  for (const char* f : {"header.txt", "messages.txt", "iostatus.txt", "texts.txt", "prompts.txt",
                        "statements.txt", "grammars.txt", "types.txt", "operators.txt", "functions.txt",
                        "emission.txt", "templates.txt", "plot.txt", "controls.txt"}) {
    std::string text = readfile(kLang + "/" + f);
    // Presence in the map decides, so an empty replacement empties the file. Replacement comes
    // before extension, so a file in both maps gets the new text plus the addition. Names outside
    // the list above have no effect.
    if (replace.count(f)) text = replace.at(f);
    if (append.count(f)) text += append.at(f);
    writefile(dir + "/" + f, text);
  }
  return dir;
}

std::vector<uint8_t> build(const std::string& dir) {
  std::vector<uint8_t> s;
  std::string why;
  // EXPECT is used because ASSERT needs a function that returns void. After a failed build the
  // caller still gets whatever s holds, so the round trip asserts that its first stream is not
  // empty.
  EXPECT_TRUE(pakbuild(dir, &s, &why)) << why;
  return s;
}

// Grammars and statements that use every kind of word; operator cells of
// every form.
const char* kRichOperators = R"(
prefix ~ prec=5 arity=1 row=2
unary 2 3 raw 255 9
infix ^ prec=5 arity=2 row=13 extra=iseq
binary 13 3 3 power 3
binary 13 1 3 raw 255 7
)";
const char* kRichTemplates = R"(
template 0
  pattern key:print arg:1 ( key:to arg:2 )? ( key:and arg:3 )* inline:5/0 | key:nothing
  args 5/9 6/11 7/2
  items op:pushint word:7 arg:1
  if has:2 and not ( has:3 or false )
  items arg:2 bytes:1,2,3
  elseif true
  keep defno count iface:4 const:3
  else
  consume arg:3
  endif
  items repeat arg:3 endrepeat
template 2
  pattern ( key:x | key:y )+
  head 4 5
  items const:0
)";
const char* kRichPlot = R"(
device printer "\x01\x02 printer body"
)";
const char* kRichEmission = R"(
emit push 26
emit text 28
)";
// Grammar g runs from entry g + 10, so grammars 1 to 3 need entries 11 to 13 of kRichGrammars, and
// print needs template 0 of kRichTemplates. The two write lines share one tree node with <2> below
// it, and the last line, which has no words, sets the root.
const char* kRichStatements = R"(
statement write : kind=2 job=write grammar=1
statement write <2> : kind=11 x=1
statement do while : kind=2 job=dowhile grammar=2
statement do : kind=12 x=5
statement select <1> : kind=14 job=select grammar=3
statement menu : kind=9 y=4
statement print : kind=15 template=0
statement : kind=13 y=1
)";
// Entry 12 runs 13, which runs 14: two levels of groups, the deepest nesting the generator takes.
// The n of a choice counts the data words behind it, so n=2 covers the name and class lines.
const char* kRichGrammars = R"(
entry1 11
entry 1
  end
entry 11
  key to
  operand place=1 f=2 n=3 p=12
  next
  key format
  choice p=9 n=2
  name fixed
  class 2
  end
entry 12
  group place=2 f=1 n=13 p=8
  echo p=2 n=6
  text "Again:"
  direct n=2
  word 7
  word -7
  end
entry 13
  group n=14
  test f=3 p=33 n=1
  end
entry 14
  action p=5
  direct p=49
  word 0
  word 16384
  end
)";

// Goes from source to stream, back to source through pakdumpdir, and to a stream again. Equal
// bytes show that the dump keeps what the generator encodes, for the live folder and for one with
// the rarer forms added.
TEST(Pakgen, RoundTripGivesIdenticalBytes) {
  // The live statements have a WRITE, a SELECT and a DO of their own: the rich
  // ones added to them use other words.
  std::string richstatements = kRichStatements;
  // The loop ends because the new phrase no longer contains the searched one. The lengths count
  // the whole phrase, 15 characters for "statement write"; the third loop also turns "statement do
  // while" into "statement loop while".
  for (size_t at; (at = richstatements.find("statement write")) != std::string::npos;)
    richstatements.replace(at, 15, "statement output");
  for (size_t at; (at = richstatements.find("statement select")) != std::string::npos;)
    richstatements.replace(at, 16, "statement pick");
  for (size_t at; (at = richstatements.find("statement do")) != std::string::npos;)
    richstatements.replace(at, 12, "statement loop");
  for (bool rich : {false, true}) {
    SCOPED_TRACE(rich ? "rich" : "lang");
    std::string src = rich ? langcopy({}, {{"statements.txt", richstatements},
                                           {"grammars.txt", kRichGrammars},
                                           {"operators.txt", kRichOperators},
                                           {"emission.txt", kRichEmission},
                                           {"templates.txt", kRichTemplates},
                                           {"plot.txt", kRichPlot}})
                           : kLang;
    std::vector<uint8_t> first = build(src);
    ASSERT_FALSE(first.empty());
    std::string out = tempdir();
    std::string why;
    ASSERT_TRUE(pakdumpdir(first, out, &why)) << why;
    std::vector<uint8_t> second = build(out);
    EXPECT_EQ(first, second);
    // A second dump reads the same as the first.
    std::string out2 = tempdir();
    ASSERT_TRUE(pakdumpdir(second, out2, &why)) << why;
    for (const char* f : {"statements.txt", "grammars.txt", "messages.txt", "texts.txt", "types.txt",
                          "operators.txt", "functions.txt", "emission.txt", "templates.txt", "plot.txt", "controls.txt"})
      EXPECT_EQ(readfile(out + "/" + f), readfile(out2 + "/" + f)) << f;
  }
}

// Compares the file in the build folder with a stream built now from lang, so it fails if lang was
// edited and the file was not generated again. The file must exist before the test runs.
TEST(Pakgen, BuildFolderHoldsTheGeneratedDescription) {
  std::vector<uint8_t> built;
  std::string why;
  ASSERT_TRUE(pakreadall(std::string(VENDRIKA_BINARY_DIR) + "/Vendrika.pak", &built, &why)) << why;
  EXPECT_EQ(built, build(kLang));
}

TEST(Pakgen, GrammarWordsEncodeTheirOctalFields) {
  // place 1, field 2 (d1 0, d2 2), count digits d3..d5 = 0 1 3, kind 1, p 12 (d7 1, d8 4)
  tGrammarFields f{1, 2, 11, 1, 12};
  int32_t w = grammarencode(f);
  // Digit i weighs 8^i, and a field of several digits keeps its leading digit at the lower weight.
  // Count 11 is octal 013, so 0, 1 and 3 go to 512, 4096 and 32768; p 12 is octal 14, so 1 goes to
  // 2097152 and 4 to 16777216.
  EXPECT_EQ(w, 1 + 0 * 8 + 2 * 64 + 0 * 512 + 1 * 4096 + 3 * 32768 + 1 * 262144 + 1 * 2097152 + 4 * 16777216);
  tGrammarFields g = grammardecode(w);
  EXPECT_EQ(g.place, 1);
  EXPECT_EQ(g.f, 2);
  EXPECT_EQ(g.n, 11);
  EXPECT_EQ(g.kind, 1);
  EXPECT_EQ(g.p, 12);
}

// Reads the packed words without the dumper, so a mistake that generator and dumper share, which
// the round trip cannot see, shows up here.
TEST(Pakgen, TreeAndGrammarLayout) {
  std::vector<uint8_t> s = build(langcopy(
      {{"statements.txt", kRichStatements}, {"grammars.txt", kRichGrammars}, {"templates.txt", kRichTemplates}}));
  // The stream header holds the body's position at byte 24. The body starts with a directory of
  // 16-bit offsets, indexed by the LT_ numbers and counted from the start of the body.
  const uint8_t* body = s.data() + getu32(s.data() + 24);
  int16_t o = geti16(body + 2 * LT_GRAMMAR);
  auto W = [&](int i) { return geti32(body + o + 4 * (i - 1)); };
  EXPECT_EQ(geti16(body + 2 * LT_ENTRY1), 11);
  // Word 10 holds the position just before the tree, so the tree's header word is one further on.
  // Entry 11 is reached in the same way at the end of this test.
  int h = W(10) + 1;
  uint32_t H = uint32_t(W(h));
  auto d = [&](int i) { return (H >> (3 * i)) & 7u; };
  // The node count is spread over octal digits 3, 4 and 5, with digit 8 as the units. Nine nodes
  // give 0, 0, 1 and 1, as 8 + 1 = 9.
  uint32_t t = d(3) * 512 + d(4) * 64 + d(5) * 8 + d(8);
  // The root, write, do, select, menu, print, then <2>, while, <1>.
  ASSERT_EQ(t, 9u);
  // Behind the header come t keyword words and then t node words, both numbered from 1. With t =
  // 9, K(7) is word h + 7 and N(7) is word h + 16.
  auto K = [&](uint32_t j) { return W(h + int(j)); };
  auto N = [&](uint32_t j) { return uint32_t(W(h + int(t + j))); };
  // From bit 14 up a node holds kind * 4096 + x * 64 + y.
  EXPECT_EQ(N(1) >> 14, uint32_t(13 << 12 | 1));  // the root carries a result
  EXPECT_EQ(N(1) & 63, 5u);
  // The low six bits count the followers, and the eight bits above them give the node number
  // before the first one. The root has 5 and 1, so its followers are nodes 2 to 6; write has 1 and
  // 6, so its follower is node 7.
  EXPECT_EQ((N(1) >> 6) & 255, 1u);
  EXPECT_EQ(uint32_t(K(2)), namecodeconst("write"));
  EXPECT_EQ(N(2) >> 14, uint32_t(2 << 12 | 23 << 6 | 1));
  EXPECT_EQ(N(2) & 63, 1u);
  EXPECT_EQ((N(2) >> 6) & 255, 6u);
  // A <2> step is stored as -2, which cannot equal a keyword's code because those are positive.
  EXPECT_EQ(K(7), -2);  // <2> under write
  EXPECT_EQ(N(7), uint32_t(11 << 12 | 1 << 6) << 14);
  EXPECT_EQ(N(6) >> 14, uint32_t(15 << 12 | 1));  // print: template 0 is y = 1
  // Statement grammar 1 runs from entry 11.
  EXPECT_EQ(W(W(11) + 1), -int32_t(namecodeconst("to")));
}

// One way to break the source. The two maps go to langcopy, and error is a fragment that the
// refusal must contain, so a refusal for another reason does not count. A null error makes the
// loop pass over the entry.
struct BadCase {
  const char* name;
  std::map<std::string, std::string> replace;
  std::map<std::string, std::string> append;
  const char* error;
};

TEST(Pakgen, RefusesBrokenSource) {
  std::string many;
  // Two new words on each line, such as k0 with its own x below it, make 640 tree nodes, well over
  // the 318 that fit.
  for (int i = 0; i < 320; ++i) many += "statement k" + std::to_string(i) + " x : kind=10\n";
  std::string wide;
  // Gives one word 64 followers, one more than a node's six-bit count can hold.
  for (int i = 0; i < 64; ++i) wide += "statement wide w" + std::to_string(i) + " : kind=10\n";
  std::string messages = readfile(kLang + "/messages.txt");
  std::string without130 = messages;
  // Cuts from the line break before 130 up to, but not including, the one that ends its line, so
  // the neighbouring lines stay apart. Searching with the line break keeps a 130 inside some text
  // from matching.
  without130.erase(without130.find("\n130 "), without130.find('\n', without130.find("\n130 ") + 1) - without130.find("\n130 "));
  // Appended lines are read together with the live ones, so the "given twice" entries depend on
  // what lang already defines. Several limits are tried at the first value beyond them: kind 17
  // against 16, x=64 against 63, 16 types against 15. In "conversion ring", 0 to 2 goes via 1 and
  // 1 to 2 goes via 0, so the chain never ends.
  const BadCase cases[] = {
      {"area below 10", {{"header.txt", "version 601\ndictionary 9\ncode 10\ndata 10\n"}}, {}, "size must be 10"},
      {"wrong version", {{"header.txt", "version 600\ndictionary 10\ncode 10\ndata 10\n"}}, {}, "version must be 601"},
      {"missing size", {{"header.txt", "version 601\ndictionary 10\ncode 10\n"}}, {}, "data size missing"},
      {"message not in def", {}, {{"messages.txt", "299 Not a listed message\n"}}, "not in messages.def"},
      {"message without text", {{"messages.txt", without130}}, {}, "message 130 has no text"},
      {"message twice", {}, {{"messages.txt", "130 Again\n"}}, "given twice"},
      {"message too long", {}, {{"messages.txt", ""}}, nullptr},
      {"kind 17", {}, {{"statements.txt", "statement zz : kind=17\n"}}, "kind must be 1 to 16"},
      {"x above 63", {}, {{"statements.txt", "statement zz : kind=12 x=64\n"}}, "must be 0 to 63"},
      {"y above 63", {}, {{"statements.txt", "statement zz : kind=13 y=64\n"}}, "must be 0 to 63"},
      {"unknown job", {}, {{"statements.txt", "statement zz : kind=3 job=nosuch\n"}}, "not in jobs.def"},
      {"keyword code too big", {}, {{"statements.txt", "statement @2200000000 : kind=10\n"}}, "between 1 and 2^31"},
      {"digit keyword", {}, {{"statements.txt", "statement 5abc : kind=10\n"}}, "not a lower-case keyword"},
      {"statement twice", {}, {{"statements.txt", "statement end : kind=10\n"}}, "already given"},
      {"grammar missing", {}, {{"statements.txt", "statement zz : kind=2 job=write grammar=5\n"}}, "entry 15) is missing"},
      {"template missing", {}, {{"statements.txt", "statement zz : kind=15 template=3\n"}}, "template 3 is missing"},
      {"tree too large", {}, {{"statements.txt", many}}, "at most 318 fit"},
      {"too many followers", {}, {{"statements.txt", wide}}, "more than 63"},
      {"grammar without end", {}, {{"grammars.txt", "entry 11\n  key to\n"}}, "does not end"},
      {"words behind end", {}, {{"grammars.txt", "entry 11\n  end\n  next\n"}}, "behind the grammar's end"},
      {"groups 3 deep", {},
       {{"grammars.txt", "entry 11\n group n=12\n end\nentry 12\n group n=13\n end\nentry 13\n group n=14\n end\n"
                         "entry 14\n end\n"}},
       "more than 2 deep"},
      {"setting past its record", {}, {{"controls.txt", "setting wide type=2 offset=158\n"}}, "ends beyond its record of 160"},
      {"setting count past its record", {}, {{"controls.txt", "setting many type=4 offset=150 count=6\n"}}, "ends beyond"},
      {"setting type 10", {}, {{"controls.txt", "setting odd type=10 offset=0\n"}}, "type must be 0 to 9"},
      {"setting twice", {}, {{"controls.txt", "setting gridx type=0 offset=3\n"}}, "given twice"},
      {"setting before a type", {{"controls.txt", "setting a type=0 offset=0\n"}}, {}, "before any type"},
      {"template twice", {}, {{"controls.txt", "template intreal prec=0 count=1 \"%1_\"\n"}}, "given twice"},
      {"opset of no family", {}, {{"controls.txt", "opset sums op=pushint\n"}}, "not a family operation"},
      {"opset of a one-byte operation", {}, {{"controls.txt", "opset none op=nop199\n"}}, "not a family operation"},
      {"opset twice", {}, {{"controls.txt", "opset errors op=engerror\n"}}, "given twice"},
      {"template of no operation", {}, {{"controls.txt", "template nosuch prec=0 count=0 \"x\"\n"}}, "not a number"},
      {"template before its set", {{"controls.txt", "template power prec=5 count=2 \"x\"\n"}}, {}, "before any"},
      {"template of 11 operands", {}, {{"controls.txt", "template power prec=5 count=11 \"x\"\n"}}, "0 to 10"},
      {"template set 5", {}, {{"controls.txt", "templates set=5\n"}}, "1 to 4"},
      {"family of no family", {}, {{"controls.txt", "family pushint 1 prec=0 count=0 \"x\"\n"}}, "not a family operation"},
      {"family member twice", {}, {{"controls.txt", "family engos 36 prec=0 count=1 \"x\"\n"}}, "given twice"},
      {"family member past a byte", {}, {{"controls.txt", "family engos 256 prec=0 count=0 \"x\"\n"}}, "not a byte"},
      {"family outside set 2", {}, {{"controls.txt", "templates set=1\nfamily engos 1 prec=0 count=0 \"x\"\n"}},
       "belong to"},
      {"template too long", {}, {{"controls.txt", "template power prec=5 count=2 \"" + std::string(256, 'a') + "\"\n"}},
       "at most 255"},
      {"group recursion", {}, {{"grammars.txt", "entry 11\n group n=11\n end\n"}}, "runs itself"},
      {"group to missing entry", {}, {{"grammars.txt", "entry 11\n group n=20\n end\n"}}, "which is missing"},
      {"choice code multiple of 37", {}, {{"grammars.txt", "entry 11\n choice n=1\n name ab_\n end\n"}}, "multiple of 37"},
      {"choice data past end", {}, {{"grammars.txt", "entry 11\n choice n=3\n name ab\n end\n"}}, "runs past"},
      {"keyword at 2^31", {}, {{"grammars.txt", "entry 11\n key @2147483648\n end\n"}}, "between 1 and 2^31"},
      {"entry 10", {}, {{"grammars.txt", "entry 10\n end\n"}}, "not 10"},
      {"entry1 missing", {}, {{"grammars.txt", "entry1 12\n"}}, "entry1 names entry 12"},
      {"dynamic count with data", {}, {{"grammars.txt", "entry 11\n direct n=130\n end\n"}}, "fixed number"},
      {"text too long", {}, {{"texts.txt", "200 \"" + std::string(256, 'a') + "\"\n"}}, "longer than 255"},
      {"conversion cell missing", {{"types.txt", "types 2\nfallback 0 1\nfallback 1 0\ncell 0 1 ok\n"}}, {},
       "cell 1 0 missing"},
      {"conversion ring", {{"types.txt", "types 3\nfallback 0 1\nfallback 1 0\nfallback 2 2\n"
                                         "cell 0 1 intreal\ncell 1 0 realint\ncell 0 2 via\ncell 2 0 ok\n"
                                         "cell 1 2 via\ncell 2 1 ok\n"}},
       {{"operators.txt", ""}}, "without arriving"},
      {"fallback missing", {{"types.txt", "types 2\nfallback 0 1\ncell 0 1 ok\ncell 1 0 ok\n"}}, {},
       "type 1 has no fallback"},
      {"too many types", {{"types.txt", "types 16\n"}}, {}, "1 to 15"},
      {"unknown operation", {}, {{"types.txt", "cell 1 1 nosuchop\n"}}, "'nosuchop' is not a number"},
      {"operators without types", {{"types.txt", ""}, {"functions.txt", ""}}, {}, "need the types"},
      {"unary conversion to itself", {}, {{"operators.txt", "prefix ~ prec=5 arity=1 row=2\nunary 2 3 convert 3\n"}},
       "converts without end"},
      {"binary conversion ring", {},
       {{"operators.txt", "infix ~ prec=1 arity=2 row=13\nbinary 13 1 3 convert 3 1\nbinary 13 3 1 convert 1 3\n"}},
       "convert without end"},
      {"cell without operator", {}, {{"operators.txt", "binary 40 1 1 addint 1\n"}}, "has no infix operator"},
      {"cell twice", {}, {{"operators.txt", "binary 0 1 1 subint 1\n"}}, "cell given twice"},
      {"upper-case function", {}, {{"functions.txt", "function Foo op=abs type=3 form=4 more=3\n"}}, "lower case"},
      {"function twice", {}, {{"functions.txt", "function sum op=abs type=3 form=4 more=3\n"}}, "given twice"},
      {"nested template missing", {}, {{"templates.txt", "template 0\n pattern arg:1\n args 7/5\n items arg:1\n"}},
       "nests template 5"},
      {"argument beyond the count", {}, {{"templates.txt", "template 0\n pattern arg:2\n args 5/9\n"}},
       "beyond its 1 arguments"},
      {"group left open", {}, {{"templates.txt", "template 0\n pattern ( key:a\n"}}, "groups open"},
      {"group closed twice", {}, {{"templates.txt", "template 0\n pattern key:a )\n"}}, "not opened"},
      {"if without endif", {}, {{"templates.txt", "template 0\n pattern key:a\n if true\n"}}, "without endif"},
      {"repeat left open", {}, {{"templates.txt", "template 0\n pattern key:a\n items repeat\n"}}, "without endrepeat"},
      {"plot device twice", {}, {{"plot.txt", "device screen \"again\"\n"}}, "given twice"},
      {"current device undefined", {{"plot.txt", "current nowhere\n"}}, {}, "is not defined"},
      {"upper-case pattern keyword", {}, {{"templates.txt", "template 0\n pattern key:Print\n"}}, "lower case"},
  };
  for (const BadCase& c : cases) {
    if (!c.error) continue;
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> s;
    std::string why;
    EXPECT_FALSE(pakbuild(langcopy(c.replace, c.append), &s, &why));
    EXPECT_NE(why.find(c.error), std::string::npos) << why;
  }
  // A message longer than its table's reader takes.
  std::string longtext = messages;
  // Adding 5 steps over the line break, three digits and a space, so the 200 characters go in
  // front of the text and make it 219 long. Appending a second 130 would be refused as given twice
  // instead.
  size_t at = longtext.find("\n130 ") + 5;
  longtext.insert(at, std::string(200, 'x'));
  std::vector<uint8_t> s;
  std::string why;
  EXPECT_FALSE(pakbuild(langcopy({{"messages.txt", longtext}}), &s, &why));
  EXPECT_NE(why.find("longer than the reader takes"), std::string::npos) << why;
}

// ---------------------------------------------------------------- loader

struct Loader : ::testing::Test {
  std::vector<uint8_t> image = build(kLang);
  // The loaded description is global, so without this the next test would start with it. Some
  // tests free it themselves or end on a refused load, so langfree has to accept a call when
  // nothing is loaded.
  void TearDown() override { langfree(); }
};

TEST_F(Loader, ServesEveryListedMessage) {
  std::string why;
  ASSERT_TRUE(langloadimage(image.data(), image.size(), &why)) << why;
  // The list is expanded from messages.def, so a message added there is checked without a change
  // here.
  const int32_t numbers[] = {
#define MSG(n) n,
#include "lang/messages.def"
#undef MSG
  };
  for (int32_t n : numbers) EXPECT_FALSE(msgtext(n).empty()) << n;
  EXPECT_EQ(msgtext(130), "Subscripts need '('");
  EXPECT_EQ(msgtext(301 + 168), "Argument type is not known");  // a secondary message
  EXPECT_EQ(msgtext(562), "Code area is full");
  EXPECT_EQ(msgtext(746), "Input file cannot be opened");
  EXPECT_EQ(msgtext(600), "");
  EXPECT_EQ(msgtext(700), "");
  EXPECT_EQ(msgtext(99), "");
  EXPECT_EQ(msgtext(294), "");  // inside the table's range, no text
  EXPECT_EQ(iostatustext(1), "Open, close or seek failed");
  EXPECT_EQ(iostatustext(23), "Wrong kind of unit");
  EXPECT_EQ(iostatustext(0), "");
  uint32_t words[52];
  // The result counts four-byte words: one for the length, then the characters rounded up. 19
  // characters take 5 words, so 6 in all; the 26 of secondary message 168 take 7, so 8. A result
  // of 0 means there is no such message.
  EXPECT_EQ(msgfetch(words, 29, MC_COMPILE), 6);  // 130: 19 characters
  EXPECT_EQ(getu32(words), 19u);
  EXPECT_EQ(msgfetch(words, 500, MC_COMPILE), 0);
  EXPECT_EQ(msgfetchcat(words, 168, MC_RUN), 8);
}

TEST_F(Loader, TextsPromptsAndSizes) {
  std::string why;
  ASSERT_TRUE(langloadimage(image.data(), image.size(), &why)) << why;
  // Texts start with a length byte. For a gap or a number beyond the table the lookup must give a
  // zero length and not a null pointer, since p[0] is read without a check.
  auto text = [](const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
  EXPECT_EQ(text(langtext(47)), "Compile error ");
  EXPECT_EQ(text(langtext(128)), "KALVIRO6_");
  EXPECT_EQ(text(langtext(12)), "");    // a gap
  EXPECT_EQ(text(langtext(5000)), "");  // beyond the table
  EXPECT_EQ(text(langprompt(10)), "> ");
  EXPECT_EQ(text(langprompt(11)), "");
  EXPECT_EQ(text(langprompt(99)), "");
  EXPECT_EQ(langdesc.areas[0], 100);
  // The compiler reads the loaded body.
  EXPECT_EQ(langbody, rtptr<uint8_t>(langdesc.body));
  EXPECT_EQ(langsize, int32_t(langdesc.size));
  EXPECT_NE(langtable(LT_OPLENGTHS), nullptr);
  EXPECT_NE(langtable(LT_CONVERSIONS), nullptr);
  EXPECT_EQ(langtable(LT_MENUS), nullptr);
  // The device record names the device in use.
  const uint8_t* plot = langtable(LT_PLOTDEVICE);
  ASSERT_NE(plot, nullptr);
  // The position stored in the table has the same origin as bodypos, so subtracting that turns it
  // into an offset within the loaded body.
  uint32_t rec = getu32(plot + 4) - langdesc.bodypos;
  EXPECT_EQ(getu32(rtptr<uint8_t>(langdesc.body) + rec + 2), namecodeconst("screen"));
  // Bytes below 10 count hundreds, or thousands for area 2, and from 10 up the byte is the size
  // itself: 9 gives 900 or 9000, and 10 gives 10. The generator refuses sizes below 10, so they
  // are passed to areaunits directly.
  struct {
    int which;
    uint8_t byte;
    int32_t units;
  } sizes[] = {{0, 9, 900}, {1, 9, 900}, {2, 9, 9000}, {0, 10, 10}, {2, 5, 5000}, {2, 255, 255}};
  for (auto& c : sizes) EXPECT_EQ(areaunits(c.which, c.byte), c.units);
}

TEST_F(Loader, VariantTextsYieldTheirDefault) {
  std::vector<uint8_t> s = build(langcopy({}, {{"texts.txt", "130 2:\"two\" 3:\"three\" \"default\"\n"}}));
  std::string why;
  ASSERT_TRUE(langloadimage(s.data(), s.size(), &why)) << why;
  const uint8_t* p = langtext(130);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1), p[0]), "default");
}

// Tries each damaged image twice: through langloadimage, whose message names the bad part where
// the case lists one, and through a store file, where the message must name the path.
TEST_F(Loader, RefusesBadFiles) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* detail;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated", std::vector<uint8_t>(image.begin(), image.begin() + long(image.size() / 2)), nullptr});
  // 20 bytes end before the body position at byte 24, so the header itself is incomplete.
  cases.push_back({"header only", std::vector<uint8_t>(image.begin(), image.begin() + 20), nullptr});
  auto v = image;
  putu32(v.data(), 600);
  cases.push_back({"wrong version", v, nullptr});
  uint32_t body = getu32(image.data() + 24);
  int16_t ops = geti16(image.data() + body + 2 * LT_OPLENGTHS);
  v = image;
  v[body + size_t(ops) + 28] ^= 0x55;
  cases.push_back({"operation table changed", v, "operation length table"});
  v = image;
  // Directory offsets are read as signed 16-bit numbers. 0x7ff0 is still positive, so this tries
  // the upper limit and not a negative offset.
  putu16(v.data() + body + 2 * LT_TEXTS, 0x7ff0);
  cases.push_back({"table offset out of range", v, "table 14"});
  v = image;
  putu32(v.data() + body + kPakPrimaryDir + 6 * MC_COMPILE, 0x7fffff00);
  cases.push_back({"message table out of range", v, "message table 4"});
  v = image;
  int16_t g = geti16(image.data() + body + 2 * LT_GRAMMAR);
  // Words are numbered from 1, so word 10 lies 4 * 9 bytes into the table. It is the tree position
  // that TreeAndGrammarLayout reads as W(10).
  putu32(v.data() + body + size_t(g) + 4 * 9, 0x00ffffff);  // W[10]
  cases.push_back({"tree pointer out of range", v, "keyword tree"});
  v = image;
  int16_t infix = geti16(image.data() + body + 2 * LT_INFIXOPS);
  v[body + size_t(infix) + 2] = 200;  // more operator records than the table holds
  cases.push_back({"operator table count too large", v, "operator table"});
  v = image;
  int16_t conv = geti16(image.data() + body + 2 * LT_CONVERSIONS);
  v[body + size_t(conv)] = 255;  // a type count whose matrix runs past the body
  cases.push_back({"conversion table too large", v, "conversion table"});
  v = image;
  int16_t plot = geti16(image.data() + body + 2 * LT_PLOTDEVICE);
  putu32(v.data() + body + size_t(plot) + 4, 0x10000000);
  cases.push_back({"plot record out of range", v, "plot device record"});
  v = image;
  putu32(v.data() + 28, uint32_t(image.size()));
  cases.push_back({"body length past the end", v, nullptr});
  // A control-type table laid over the end of the body: its type list, and
  // a type's property table, must lie inside it.
  uint32_t bodylen = getu32(image.data() + 28);
  // The offset has to fit a signed 16-bit directory entry, hence the cap of 0x7000. Staying 40
  // bytes before the end leaves room for the longest table below, which has 32 bytes.
  size_t ct = std::min<size_t>(bodylen - 40, 0x7000);
  auto controls = [&](std::vector<uint8_t> t) {
    std::vector<uint8_t> w = image;
    putu16(w.data() + body + 2 * LT_CONTROLS, uint16_t(ct));
    std::copy(t.begin(), t.end(), w.begin() + long(body + ct));
    return w;
  };
  // The 14 at byte 2 places the type list at byte 14, and that byte announces 200 types.
  cases.push_back({"control types past the body", controls({0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200}),
                   "control-type list"});
  cases.push_back({"control list offset past the body", controls({0, 0, 0xF0, 0x7F}), "control-type table"});
  // Here the list is short: byte 14 announces one type, whose entry places its property table at
  // byte 30, and the count of 250 there runs past the body.
  cases.push_back({"property table past the body",
                   controls({0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 'b', 0, 30, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 250, 0}),
                   "control-type list"});

  std::string dir = tempdir();
  std::string path = dir + "/Vendrika.pak";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(langloadimage(c.bytes.data(), c.bytes.size(), &why));
    if (c.detail) {
      EXPECT_NE(why.find(c.detail), std::string::npos) << why;
    }
    ASSERT_TRUE(pakwrite(path, c.bytes, &why)) << why;
    EXPECT_FALSE(langload(&why, path.c_str()));
    EXPECT_NE(why.find("is not well-formed"), std::string::npos) << why;
    EXPECT_NE(why.find(path), std::string::npos) << why;
    // A body of 0 means that nothing is loaded, so a refused file must not leave a half-filled
    // description behind.
    EXPECT_EQ(langdesc.body, 0u);
  }
}

TEST_F(Loader, RefusesDamagedStoreFiles) {
  std::string dir = tempdir();
  std::string path = dir + "/Vendrika.pak";
  std::string why;
  ASSERT_TRUE(pakwrite(path, image, &why)) << why;
  std::string good = readfile(path);
  // Loading the undamaged file first shows that the refusals below come from the damage. It is
  // freed again so that no earlier body is in place when they are checked.
  ASSERT_TRUE(langload(&why, path.c_str())) << why;
  langfree();
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"cut to a page", good.substr(0, 4096)},
      {"not a store", "version 601\n"},
      {"empty", ""},
  };
  std::string flipped = good;
  // Every byte behind page 1: the damage reaches the stream's data whatever
  // the page layout.
  for (size_t i = 4096; i < good.size(); ++i) flipped[i] = char(flipped[i] ^ 0x5a);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    writefile(path, c.bytes);
    EXPECT_FALSE(langload(&why, path.c_str()));
    EXPECT_EQ(why, "The Language Description File '" + path + "' is not well-formed.");
    EXPECT_EQ(langdesc.body, 0u);
  }
  // Damaged compressed pages: refused, whatever part the damage hits.
  writefile(path, flipped);
  EXPECT_FALSE(langload(&why, path.c_str()));
  EXPECT_NE(why.find("is not well-formed"), std::string::npos) << why;
}

TEST_F(Loader, FindsTheFileAlongPath) {
  std::string dir = tempdir(), elsewhere = tempdir();
  std::string why;
  ASSERT_TRUE(pakwrite(dir + "/Vendrika.pak", image, &why)) << why;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const char* old = std::getenv("PATH");
  // The value is copied because a later setenv may change the memory that getenv's pointer refers
  // to.
  std::string keep = old ? old : "";
  ASSERT_EQ(chdir(elsewhere.c_str()), 0);
  // The search has to get past a folder that does not exist and an empty entry before it reaches
  // the right one. The working folder is a new, empty one, so the file cannot be found there.
  setenv("PATH", ("/nonexistent::" + dir).c_str(), 1);
  bool ok = langload(&why);
  std::string path = langdesc.path;
  setenv("PATH", "", 1);
  langfree();
  bool missing = langload(&why);
  // PATH and the working folder are put back before the results are checked, so a failed check
  // leaves no changed environment for later tests.
  setenv("PATH", keep.c_str(), 1);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(path, dir + "/Vendrika.pak");
  EXPECT_FALSE(missing);
  EXPECT_EQ(why, "The Language Description File 'Vendrika.pak' cannot be located.");
}

}  // namespace
