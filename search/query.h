// The query parser: boolean queries over words, quoted phrases and words
// truncated with '*', with NOT, AND, OR, NEAR, BEFORE, AFTER and the negated
// proximity operators, turned into postfix programs; normalising,
// checking and rendering them back as text; the document tokeniser; and the
// truncation automaton that recognises truncated words in pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/uspcstore.h"

namespace vendrika {

// Token codes of programs and the operator stack.
enum : int32_t {
  Q_NOT = -1,
  Q_OR = -2,
  Q_AND = -3,
  Q_NEAR = -4,
  Q_BEFORE = -5,
  Q_AFTER = -6,
  Q_NOTNEAR = -7,
  Q_NOTBEFORE = -8,
  Q_NOTAFTER = -9,
  Q_LPAREN = -10,
  Q_RPAREN = -11,
  Q_GROUPEND = -99,
  Q_WORD = -100,
  Q_PHRASE = -101,
};

inline bool isproximity(int32_t op) { return op <= Q_NEAR && op >= Q_NOTAFTER; }

// The words between the two sides of a proximity term's text.
inline const char* proxtext(int32_t op) {
  switch (op) {
    case Q_NEAR: return " near ";
    case Q_BEFORE: return " before ";
    case Q_AFTER: return " after ";
    case Q_NOTNEAR: return " not near ";
    case Q_NOTBEFORE: return " not before ";
    case Q_NOTAFTER: return " not after ";
    default: return " ";
  }
}

// Parser codes.
enum : int32_t {
  QE_OPENPHRASE = 103,
  QE_TOOLONG = 104,    // a token over 255 or a phrase over 127 characters
  QE_TOOMANY = 105,    // over 127 terms, 192 output words or 128 stacked operators
  QE_BADCHAR = 106,
  QE_NOLEFT = 107,
  QE_NOCONTEXT = 108,
  QE_EMPTYPHRASE = 109,
  QE_PARENS = 110,
  QE_PROXIMITY = 111,
  QE_HIGHCHAR = 112,
  QE_BADNOT = 113,
  QE_TWOOPERANDS = 114,
  QE_NOLEXICON = 1300,
  QE_NOFIT = 1301,     // the rewritten text does not fit its buffer
  QE_CHAIN = 1303,
  QE_PHRASEINDEX = 1304,
  QE_WORDINDEX = 1305,
  QE_EXCLUDED = 1306,
  QE_NOINDEXCONTEXT = 1307,
  QE_MALFORMED = 1308,
  QE_NONORMCONTEXT = 1309,
  QE_NOGROUP = 2048,
  QE_NOOPERAND = 3072,
  QE_AUTOMATON = 1250,
  QE_NOTERMINDEX = 1251,
  QE_NOPATTERNS = 1252,
  QE_NOWORKBLOCK = 1253,
};

constexpr int kQueryStates = 32, kQueryRows = 128;
constexpr int kDocStates = 33, kDocRows = 127;
constexpr size_t kMaxToken = 255, kMaxPhrase = 127, kMaxTerms = 127, kMaxOutput = 192, kMaxStack = 128;

// Transition tables, state-major: entry [state * rows + character].
const uint8_t* QueryTable();
const uint8_t* DocumentTable();

// Scans one token of text from pos; answers the position after it. token
// receives the text (at most kMaxToken characters). states is kQueryStates
// or kDocStates and picks the table's row count.
size_t qrytoken(std::string_view text, size_t pos, const uint8_t* table, std::string& token, int states,
                int32_t& code, int32_t& error);

// The words that the document tokeniser keeps from a text.
std::vector<std::string> DocumentWords(std::string_view text);

// Term index of a run: texts numbered 1, 2, ... in order of entry.
class TermIndex {
 public:
  virtual ~TermIndex() = default;
  virtual uint32_t put(std::string_view key) = 0;  // 0 when it cannot
  virtual uint32_t find(std::string_view key) const = 0;
  virtual std::string key(uint32_t n) const = 0;
  virtual uint32_t count() const = 0;
};

class MemTermIndex : public TermIndex {
 public:
  uint32_t put(std::string_view k) override { return t_.put(k); }
  uint32_t find(std::string_view k) const override { return t_.find(k); }
  std::string key(uint32_t n) const override { return t_.key(n).value_or(std::string()); }
  uint32_t count() const override { return t_.count(); }

 private:
  KeyTable t_{0};
};

struct QueryParseContext {
  QueryParseContext() = default;
  ~QueryParseContext();
  QueryParseContext(const QueryParseContext&) = delete;
  QueryParseContext& operator=(const QueryParseContext&) = delete;
  bool indexes = false;
  MemTermIndex phrases;  // after re-keying: every term of the query
  MemTermIndex words;
  std::vector<int32_t> out;  // the postfix program, ended by 0
  std::vector<int32_t> map;  // phrase index id -> word index id (0: a phrase)
  tStore* lexstore = nullptr;  // lexicon.ifs and its keyed file 1: the stop words
  tKeyFile* lexicon = nullptr;
  uint32_t exclude = 0;  // exclude list (a KeyTable handle), borrowed
};

QueryParseContext* QueryNew();
void QueryFree(QueryParseContext* ctx);
int QueryOpenIndex(QueryParseContext* ctx);
int LexiconOpen(QueryParseContext* ctx);
// True when the lower-cased word is a stop word of the open lexicon.
bool LexiconHasWord(QueryParseContext* ctx, std::string_view word);

int QueryParse(QueryParseContext* ctx, std::string_view text);
void QueryLookupTerms(QueryParseContext* ctx);
int QueryNormalize(QueryParseContext* ctx);
int QueryCheck(QueryParseContext* ctx);
// Parse, re-key, normalise, check; words get their -100 markers back.
int QueryPrepare(QueryParseContext* ctx, std::string_view text);
// Parse, re-key, normalise, check, then list the terms into out.
int QueryPrepare2(QueryParseContext* ctx, std::string_view text, std::string& out);
// The program as infix tokens with '(' and ')'.
int QueryToInfix(QueryParseContext* ctx, std::vector<int32_t>& infix);
int QueryRender(QueryParseContext* ctx, std::string& out);
std::string QueryTermsFrom(QueryParseContext* ctx);

// Rewrite a NUL-terminated text in a buffer of cap bytes; QE_NOFIT when
// the result does not fit (the text is then unchanged).
int QueryNormalizeText(char* text, size_t cap);
int QueryNormalizeCall(char* text, size_t cap);
int QueryTermsCall(char* text, size_t cap);
int QueryTermsFromCall(char* text, size_t cap);

// The plain words of text that are neither stop words nor excluded, joined
// by sep ("QueryFormat" 1).
int LexiconExpand(QueryParseContext* ctx, std::string& text, const char* sep);

// Truncation automaton: prefix patterns (texts ending in '*') with term ids.
struct TruncWork {
  std::unique_ptr<KeyTable> patterns;  // key: pattern text; value: u32 term id
  std::vector<uint32_t> table;   // 127 columns per state
  int32_t states = 0;
};
constexpr uint32_t kTruncMatch = 1u << 30;
int ExpandTruncatedTerm(const TermIndex* index, TruncWork* work);
size_t dfascan(std::string_view word, const uint32_t* table, int32_t states, uint32_t& value, int32_t& error);

}  // namespace vendrika
