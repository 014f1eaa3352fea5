/*
 * Checks the query language from scanning to rendered text by running real query strings through
 * the parser and comparing codes, postfix programs and normalised texts. Most parser tests go
 * through one helper that takes a fresh context through open, parse, lookup, normalise, check and
 * render, stopping at the first failing code from the parse on. Other tests call the scanner, the
 * truncation automaton, the in-place text calls and the plain-question expansion directly. The
 * search log is shared between calls, so the test that counts its records clears it first. The
 * last test needs a store on disk, which it builds and closes before it asks for an expansion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "runtime/arena.h"
#include "fixture.h"
#include "search/query.h"
#include "search/searchlog.h"
#include "store/keyfile.h"
#include "store/store.h"

using namespace vendrika;

namespace {

// Operator codes run from -1 to -9 and index the table as -op - 1, so -1 gives entry 0, "NOT", and
// -4 gives entry 3, "NEAR". The table's order therefore has to follow the codes; any code outside
// the range gives "?" instead of reading past the table.
const char* opname(int32_t op) {
  static const char* const n[] = {"NOT", "OR", "AND", "NEAR", "BEFORE", "AFTER", "NOTNEAR", "NOTBEFORE", "NOTAFTER"};
  return op <= -1 && op >= -9 ? n[-op - 1] : "?";
}

// The normalised program as text: terms by their text (phrases quoted),
// operators by name.
std::string progtext(QueryParseContext* c) {
  std::string s;
  // A 0 ends the program, so whatever lies behind it in the vector is ignored. Positive entries
  // are term ids and negative ones are operators.
  for (int32_t t : c->out) {
    if (t == 0) break;
    if (!s.empty()) s += ' ';
    if (t > 0) {
      // The size test comes first because an id may lie beyond the end of the map; such an id
      // counts as a phrase, like one whose map entry is 0.
      bool phrase = size_t(t) >= c->map.size() || c->map[t] == 0;
      s += phrase ? "\"" + c->phrases.key(t) + "\"" : c->phrases.key(t);
    } else {
      s += opname(t);
    }
  }
  return s;
}

// The code is that of the first step that failed. The program is filled only once the check has
// passed, so a rejected query leaves both strings empty.
struct Parsed {
  int rc;
  std::string prog, text;
};

// Each call builds and frees its own context, so no term ids carry over from one query to the
// next. The single exit frees the context on failures too.
Parsed run(const std::string& q) {
  QueryParseContext* c = QueryNew();
  QueryOpenIndex(c);
  Parsed p{QueryParse(c, q), "", ""};
  if (p.rc == 0) {
    QueryLookupTerms(c);
    p.rc = QueryNormalize(c);
    if (!p.rc) p.rc = QueryCheck(c);
    if (!p.rc) {
      p.prog = progtext(c);
      p.rc = QueryRender(c, p.text);
    }
  }
  QueryFree(c);
  return p;
}

TEST(QueryParser, TableOfQueries) {
  // The program is postfix and keeps the spelling of the query, while the text is fully bracketed
  // with its terms in lower case. "cats OR dogs AND mice" becomes "cats dogs mice AND OR" because
  // AND binds tighter than OR, and NEAR binds tighter than NOT. Proximity ends up between single
  // terms: "(cat OR dog) near mouse" turns into two NEARs joined by OR.
  struct Case {
    const char* query;
    int rc;
    const char* prog;
    const char* text;
  } cases[] = {
      {"cats", 0, "cats", "cats"},
      {"Cats AND Dogs", 0, "Cats Dogs AND", "(cats AND dogs)"},
      {"cats AND NOT dogs", 0, "cats dogs NOT AND", "(cats AND ( NOT dogs))"},
      {"NOT dogs", 0, "dogs NOT", "( NOT dogs)"},
      {"cats AND (NOT dogs)", 0, "cats dogs NOT AND", "(cats AND ( NOT dogs))"},
      {"cats OR dogs AND mice", 0, "cats dogs mice AND OR", "(cats OR (dogs AND mice))"},
      {"cats AND dogs OR mice", 0, "cats dogs AND mice OR", "((cats AND dogs) OR mice)"},
      {"(cats OR dogs) AND mice", 0, "cats dogs OR mice AND", "((cats OR dogs) AND mice)"},
      {"(cats)", 0, "cats", "cats"},
      {"cats BEFORE dogs", 0, "cats dogs BEFORE", "(cats BEFORE dogs)"},
      {"cats after dogs", 0, "cats dogs AFTER", "(cats AFTER dogs)"},
      {"alpha NOT NEAR beta", 0, "alpha beta NOTNEAR", "(alpha NOT NEAR beta)"},
      {"cats NOT BEFORE dogs", 0, "cats dogs NOTBEFORE", "(cats NOT BEFORE dogs)"},
      {"cats NOT AFTER dogs", 0, "cats dogs NOTAFTER", "(cats NOT AFTER dogs)"},
      {"comp*", 0, "comp*", "comp*"},
      {"x", 0, "x", "x"},
      // Identifiers are words, as the page scanner keeps them.
      {"target_link_libraries", 0, "target_link_libraries", "target_link_libraries"},
      {"init_ AND x_1", 0, "init_ x_1 AND", "(init_ AND x_1)"},
      {"\"call target_link_libraries\"", 0, "\"call target_link_libraries\"", "\"call target_link_libraries\""},
      {"\"new york\" AND city", 0, "\"new york\" city AND", "(\"new york\" AND city)"},
      {"\"cats AND dogs\"", 0, "\"cats AND dogs\"", "\"cats and dogs\""},
      // Proximity over compound operands is distributed.
      {"(cat OR dog) near mouse", 0, "cat mouse NEAR dog mouse NEAR OR", "((cat NEAR mouse) OR (dog NEAR mouse))"},
      {"mouse NEAR (cat OR dog)", 0, "mouse cat NEAR mouse dog NEAR OR", "((mouse NEAR cat) OR (mouse NEAR dog))"},
      {"(cats AND NOT dogs) NEAR mice", 0, "cats mice NEAR dogs mice NEAR NOT AND",
       "((cats NEAR mice) AND ( NOT (dogs NEAR mice)))"},
      {"NOT cats NEAR dogs", 0, "cats dogs NEAR NOT", "( NOT (cats NEAR dogs))"},
      {"(red OR blue) NEAR (cat AND dog)", 0,
       "red cat NEAR blue cat NEAR AND red dog NEAR blue dog NEAR AND OR",
       "(((red NEAR cat) AND (blue NEAR cat)) OR ((red NEAR dog) AND (blue NEAR dog)))"},
      {"(red OR blue) BEFORE (cat OR dog)", 0,
       "red cat BEFORE blue cat BEFORE OR red dog BEFORE blue dog BEFORE OR OR",
       "(((red BEFORE cat) OR (blue BEFORE cat)) OR ((red BEFORE dog) OR (blue BEFORE dog)))"},
      {"(cats OR dogs) NEAR mice AND rats NEAR owls", 0, "cats mice NEAR dogs mice NEAR OR rats owls NEAR AND",
       "(((cats NEAR mice) OR (dogs NEAR mice)) AND (rats NEAR owls))"},
      // Errors.
      {"cats NOT dogs", 113, "", ""},
      {"cats AND (dogs NOT mice)", 113, "", ""},
      {"cats dogs", 114, "", ""},
      {"cats \"new york\"", 114, "", ""},
      {"cats (dogs)", 114, "", ""},
      {"cats AND", 106, "", ""},
      {"AND", 106, "", ""},
      {"NOT", 106, "", ""},
      {"cats NEAR", 106, "", ""},
      {"\"\"", 106, "", ""},
      {"co*", 106, "", ""},
      {"a", 106, "", ""},
      {"no", 106, "", ""},
      {"cats ()", 106, "", ""},
      {"\" \"", 109, "", ""},
      {"\"new york", 103, "", ""},
      {"OR dogs", 107, "", ""},
      {"cats AND (dogs", 110, "", ""},
      {"cats)", 110, "", ""},
      {"caf\xc3\xa9", 112, "", ""},
      {"(red NEAR blue) NEAR cat", 1308, "", ""},
      {"rats NEAR owls AND (cats OR dogs) NEAR mice", 1308, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Parsed p = run(c.query);
    EXPECT_EQ(p.rc, c.rc);
    // For a rejected query only the code is compared; the empty strings in its row are
    // placeholders.
    if (c.rc == 0) {
      EXPECT_EQ(p.prog, c.prog);
      EXPECT_EQ(p.text, c.text);
    }
  }
}

// Every byte either moves the scanner on or is an error: none can stop it
// in place (DEL once did, and the parse never ended).
TEST(QueryParser, EveryByteEndsTheScan) {
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string c(1, char(b));
    // The byte is tried alone, after a word, before a word, between two words and inside a phrase,
    // since the scanner may be in a different state at each place.
    for (const std::string& q : {c, "cats" + c, c + "dogs", "cats " + c + " dogs", "\"new " + c + "\""}) {
      Parsed p = run(q);
      // Only DEL and bytes from 0x80 up must be refused. For the others it is enough that the call
      // returns, as many of them are legal in some of these places.
      if (b == 0x7F || b >= 0x80) {
        EXPECT_NE(p.rc, 0);
      }
    }
    std::string tok;
    int32_t code = 0, err = 0;
    const std::string text = c + "x";
    // The scan starts at 0 and returns the position to go on from, so a result above 0 is what
    // proves progress. Both the query table and the document table have to show it.
    EXPECT_GT(qrytoken(text, 0, QueryTable(), tok, kQueryStates, code, err), 0u);
    EXPECT_GT(qrytoken(text, 0, DocumentTable(), tok, kDocStates, code, err), 0u);
  }
}

TEST(QueryParser, LimitsGiveCodes) {
  EXPECT_EQ(run(std::string(300, 'x')).rc, QE_TOOLONG);
  EXPECT_EQ(run(std::string(255, 'x')).rc, 0);
  // A word of 255 characters still fits. The phrase below has only 60 + 1 + 70 = 131 characters
  // and is refused, so phrases have a tighter limit than words.
  EXPECT_EQ(run("\"" + std::string(60, 'x') + " " + std::string(70, 'y') + "\"").rc, QE_TOOLONG);
  std::string many = "w0";
  for (int i = 1; i < 130; ++i) many += " OR w" + std::to_string(i);
  EXPECT_EQ(run(many).rc, QE_TOOMANY);
  std::string deep(200, '(');
  EXPECT_EQ(run(deep + "cats" + std::string(200, ')')).rc, QE_TOOMANY);
  // A distribution whose program grows beyond the output limit.
  std::string wide = "(a1";
  // The query itself holds 61 terms and 60 operators, 121 entries. Distributed, it needs 60 groups
  // of term, z1 and NEAR plus 59 ORs, which makes 239.
  for (int i = 2; i <= 60; ++i) wide += " OR a" + std::to_string(i);
  EXPECT_EQ(run(wide + ") NEAR z1").rc, QE_TOOMANY);
}

// Words and phrases are numbered separately, and here both are number 1. Only the Q_WORD marker in
// front of the first tells the two apart.
TEST(QueryParser, WordsGetTheirMarkersBack) {
  QueryParseContext* c = QueryNew();
  ASSERT_EQ(QueryOpenIndex(c), 0);
  ASSERT_EQ(QueryPrepare(c, "alpha NEAR \"big cat\""), 0);
  // alpha is word 1 of the word index; the phrase is record 1 of the phrase index.
  EXPECT_EQ(c->out, (std::vector<int32_t>{Q_WORD, 1, 1, Q_NEAR, 0}));
  QueryFree(c);
  EXPECT_EQ(QueryParse(nullptr, "x"), QE_NOCONTEXT);
  EXPECT_EQ(QueryOpenIndex(nullptr), QE_NOINDEXCONTEXT);
}

TEST(QueryParser, TextCallsKeepToTheirBuffer) {
  // The query takes 18 characters and its normalised form 30, so 19 bytes are too few while 64 are
  // enough. The text is rewritten in place only on success; after either error the caller still
  // has the original.
  char q[64] = "(a1 OR b1) near c1";
  // The normalised text is longer than the buffer the caller owns.
  EXPECT_EQ(QueryNormalizeCall(q, std::strlen(q) + 1), QE_NOFIT);
  EXPECT_STREQ(q, "(a1 OR b1) near c1");
  EXPECT_EQ(QueryNormalizeCall(q, sizeof q), 0);
  EXPECT_STREQ(q, "((a1 NEAR c1) OR (b1 NEAR c1))");
  char bad[16] = "cats dogs";
  EXPECT_EQ(QueryNormalizeCall(bad, sizeof bad), QE_TWOOPERANDS);
  EXPECT_STREQ(bad, "cats dogs");
  EXPECT_EQ(QueryNormalizeCall(nullptr, 10), -1);

  // Terms come out once each, joined by commas, without quotes and in the spelling of the query.
  // The second "cats" adds nothing.
  char t[64] = "\"New York\" AND cats OR cats";
  EXPECT_EQ(QueryTermsCall(t, sizeof t), 0);
  EXPECT_STREQ(t, "New York,cats");
  char f[64] = "(cat OR dog) NEAR mouse";
  EXPECT_EQ(QueryTermsFromCall(f, sizeof f), 0);
  EXPECT_STREQ(f, "cat,dog,mouse");
  EXPECT_EQ(QueryTermsCall(nullptr, 1), -1);
  EXPECT_EQ(QueryTermsFromCall(nullptr, 1), -1);
}

TEST(QueryParser, DocumentTokeniser) {
  EXPECT_EQ(DocumentWords("x 3.14 apple(s)<b>pear<i>"), (std::vector<std::string>{"x", "s", "pear"}));
  // Each word in the row "a b n o ne af" is the beginning of an operator name, such as "ne" of
  // NEAR, and yields no word. Other single letters, like x, are kept.
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"the quick_brown fox", {"the", "quick_brown", "fox"}},
      {"cats and dogs", {"cats", "dogs"}},  // a keyword carries a code and is dropped
      {"a b n o ne af", {}},
      {"pear <unclosed tag", {"pear"}},
      {"pear 12", {"pear"}},
      {"pear a", {"pear"}},
      {"comp* ok", {"comp*", "ok"}},
      {"x,y.z", {"x", "y", "z"}},
  };
  for (auto& c : cases) EXPECT_EQ(DocumentWords(c.text), c.words) << c.text;
  std::string tok;
  int32_t code, err;
  // A text that ends after a number ends the scan at its end with 106.
  EXPECT_EQ(qrytoken("3.14", 0, DocumentTable(), tok, kDocStates, code, err), 4u);
  EXPECT_EQ(err, QE_BADCHAR);
  // The returned position lies behind the offending byte, so even an error leaves the scan further
  // on.
  EXPECT_EQ(qrytoken("x\x7f", 0, DocumentTable(), tok, kDocStates, code, err), 2u);
  EXPECT_EQ(err, QE_HIGHCHAR);
}

TEST(QueryParser, TruncationAutomatonMatchesShortestPrefix) {
  MemTermIndex idx;
  TruncWork w;
  w.patterns = std::make_unique<KeyTable>(4);
  // The index hands out ids in order of insertion: 1 for "compu*", 2 for "comp*" and 3 for
  // "house*". "computer" still gives 2, because the automaton accepts at "comp" before it ever
  // reaches the u.
  for (const char* p : {"compu*", "comp*", "house*"}) {
    uint32_t id = idx.put(p);
    putu32(w.patterns->value(w.patterns->put(p)), id);
  }
  ASSERT_EQ(ExpandTruncatedTerm(&idx, &w), 0);
  // Building the automaton uses up the patterns, which is why the last call of this test, on the
  // same work block, answers QE_NOPATTERNS.
  EXPECT_EQ(w.patterns, nullptr);
  struct Case {
    const char* word;
    uint32_t id;
  } cases[] = {{"computer", 2}, {"comp", 2}, {"compassion", 2}, {"houses", 3}, {"com", 0}, {"tree", 0}};
  for (auto& c : cases) {
    uint32_t v;
    int32_t err;
    dfascan(c.word, w.table.data(), w.states, v, err);
    // A match is the term id with the kTruncMatch flag set, so the flag is masked off before
    // comparing; 0 means no pattern matched.
    EXPECT_EQ(v ? v & ~kTruncMatch : 0, c.id) << c.word;
  }
  uint32_t v;
  int32_t err;
  dfascan("co\x80", w.table.data(), w.states, v, err);
  EXPECT_EQ(err, QE_HIGHCHAR);
  EXPECT_EQ(ExpandTruncatedTerm(nullptr, &w), QE_NOTERMINDEX);
  EXPECT_EQ(ExpandTruncatedTerm(&idx, nullptr), QE_NOWORKBLOCK);
  EXPECT_EQ(ExpandTruncatedTerm(&idx, &w), QE_NOPATTERNS);
}

TEST(QueryParser, LexiconExpandJoinsPlainWords) {
  QueryParseContext* c = QueryNew();
  std::string t = "red apples, green pears";
  EXPECT_EQ(LexiconExpand(c, t, " OR "), 0);
  EXPECT_EQ(t, "red OR apples OR green OR pears");
  t = "\"big\" AND NOT";
  EXPECT_EQ(LexiconExpand(c, t, " OR "), 0);
  EXPECT_EQ(t, "big");
  QueryFree(c);
}

// A plain question keeps every whole word: punctuation separates words,
// numbers and operators are no words, and a word said twice counts once.
TEST(QueryParser, LexiconExpandKeepsWholeWords) {
  QueryParseContext* c = QueryNew();
  // Repeats are found without regard to case and the first spelling stays, so "Heat heat HEAT
  // flow" gives "Heat OR flow". A byte outside ASCII separates words instead of failing the
  // question, which leaves "caf".
  struct Case {
    std::string question, query;
  } cases[] = {
      {"input/output?", "input OR output"},
      {"what is it(really)?why", "what OR is OR it OR really OR why"},
      {"tomato* blight; 3.5 mm, x2", "tomato* OR blight OR mm OR x2"},
      {"Heat heat HEAT flow", "Heat OR flow"},
      {"caf\xc3\xa9 au lait", "caf OR au OR lait"},
      {"cats AND dogs OR NOT mice", "cats OR dogs OR mice"},
  };
  for (Case& k : cases) {
    std::string t = k.question;
    EXPECT_EQ(LexiconExpand(c, t, " OR "), 0);
    EXPECT_EQ(t, k.query) << k.question;
  }
  QueryFree(c);
}

// A 300-character question loses no word to a cut; a question with more
// words than the parser takes keeps the first ones whole and logs the rest,
// and what it keeps parses.
TEST(QueryParser, LongQuestionsKeepWholeWordsAndLogTheRest) {
  QueryParseContext* c = QueryNew();
  QueryOpenIndex(c);
  std::string question, want;
  // Each word has 16 characters and its own letter ending, so none is dropped as a repeat. The
  // loop stops after 18 words at 308 characters, well below the 64-word limit, and nothing may be
  // logged.
  for (int i = 0; question.size() < 300; ++i) {
    std::string w = "characteristic" + std::string(1, char('a' + i % 26)) + std::string(1, char('a' + i / 26));
    question += (question.empty() ? "" : " ") + w + (i % 5 == 4 ? "?" : "");
    want += (want.empty() ? "" : " OR ") + w;
  }
  ASSERT_GE(question.size(), 300u);
  std::string t = question;
  searchlogclear();
  EXPECT_EQ(LexiconExpand(c, t, " OR "), 0);
  EXPECT_EQ(t, want);
  EXPECT_TRUE(searchlogrecords().empty());
  EXPECT_EQ(QueryPrepare(c, t), 0);

  std::string many;
  // Starting at 1000 gives every word five characters, so the fixed-length cuts below fall where
  // expected. Of the 80 words the first 64 end at w1063, and the 16 from w1064 to w1079 must be
  // named in a single log record.
  for (int i = 0; i < 80; ++i) many += "w" + std::to_string(1000 + i) + " ";
  t = many;
  EXPECT_EQ(LexiconExpand(c, t, " OR "), 0);
  EXPECT_EQ(t.substr(0, 16), "w1000 OR w1001 O");
  EXPECT_EQ(t.substr(t.size() - 5), "w1063");
  ASSERT_EQ(searchlogrecords().size(), 1u);
  EXPECT_NE(searchlogrecords()[0].second.find("first 64 words; left out: w1064 w1065"), std::string::npos);
  EXPECT_NE(searchlogrecords()[0].second.find("w1079."), std::string::npos);
  QueryParseContext* p = QueryNew();
  QueryOpenIndex(p);
  EXPECT_EQ(QueryPrepare(p, t), 0);
  QueryFree(p);
  QueryFree(c);
}

// Random queries that parse render to a text that parses back to the same
// program, and rendering is a fixed point.
TEST(QueryParser, RenderedQueriesParseBackToTheSameProgram) {
  // The fixed seed makes a failing query come back on the next run of the same build.
  std::mt19937 rng(12345);
  const char* terms[] = {"cats", "dogs", "mice", "owls", "comp*", "\"new york\"", "\"big red cat\"", "x1"};
  const char* ops[] = {" AND ", " OR ", " NEAR ", " BEFORE ", " AFTER ", " NOT NEAR ", " AND NOT ", " OR NOT "};
  std::function<std::string(int)> gen = [&](int depth) -> std::string {
    // One pick in four gives a bare term, one a bracketed query and two an operator over two
    // smaller queries. Depth 0 always gives a term, which ends the recursion.
    int pick = int(rng() % 4);
    if (depth == 0 || pick == 0) return terms[rng() % 8];
    if (pick == 1) return "(" + gen(depth - 1) + ")";
    return gen(depth - 1) + ops[rng() % 8] + gen(depth - 1);
  };
  int good = 0;
  for (int i = 0; i < 600; ++i) {
    std::string q = gen(3);
    Parsed a = run(q);
    // Some generated queries are legitimately refused, for example a NEAR over another NEAR, and
    // say nothing about rendering.
    if (a.rc != 0) continue;
    ++good;
    Parsed b = run(a.text);
    ASSERT_EQ(b.rc, 0) << q << " -> " << a.text;
    EXPECT_EQ(b.text, a.text) << q;
    EXPECT_EQ(b.prog, a.prog) << q;
  }
  // Without a minimum of accepted queries the test would also pass if the parser refused them all.
  EXPECT_GT(good, 150);
}

}  // namespace

namespace {

TEST(QueryParser, LexiconDropsStopWords) {
  vendrika::testing::ScratchDir dir;
  tStore* st = storecreate("lexicon.ifs", sharedlevel(), kStoreDirty);
  ASSERT_NE(st, nullptr);
  // The stop words are bare keys without values, so being present in the index is all that counts.
  tKeyFile* kf = indexcreate(st, 1, 0);
  ASSERT_NE(kf, nullptr);
  for (const char* w : {"the", "of", "and"}) keyfileput(kf, w, int32_t(std::strlen(w)), nullptr);
  keyfileclose(kf);
  // The store is closed before the context exists, so the expansion reads a finished file.
  ASSERT_EQ(storeclose(st), 0);
  QueryParseContext* c = QueryNew();
  std::string t = "The roots of Trees";
  EXPECT_EQ(LexiconExpand(c, t, " OR "), 0);
  // "The" is dropped by the lower-case key "the", so the lookup ignores case, while the words that
  // remain keep their spelling.
  EXPECT_EQ(t, "roots OR Trees");
  EXPECT_TRUE(LexiconHasWord(c, "of"));
  QueryFree(c);
}

}  // namespace
