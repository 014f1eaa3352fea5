/*
 * Turns query text into a postfix program of int32_t words in ctx->out, rewrites it and renders it
 * back. A query runs through QueryOpenIndex, QueryParse, QueryLookupTerms, QueryNormalize and
 * QueryCheck in that order, the later steps relying on the form the earlier ones left in ctx->out;
 * the first nonzero code ends the run. The table-driven scanner qrytoken serves both queries and
 * document texts. LexiconExpand strips stop words from a plain question, and ExpandTruncatedTerm
 * builds the table with which dfascan matches word prefixes.
 */
#include "search/query.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <utility>

#include "platform/textcase.h"
#include "runtime/arena.h"
#include "search/searchlog.h"
#include "search/settings.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {
namespace {

// Precedence of an operator just read, compared with stackprec of the one on top of the stack. An
// opening parenthesis ranks highest here, so it pops nothing.
int inprec(int32_t op) {
  switch (op) {
    case Q_LPAREN: return 5;
    case Q_NOT: return 4;
    case Q_AND: return 2;
    case Q_OR: return 1;
    default: return isproximity(op) ? 3 : 0;
  }
}

// Precedence of an operator already stacked. An opening parenthesis falls to the default, so no
// operator pops it and it waits for its closing one.
int stackprec(int32_t op) {
  switch (op) {
    case Q_RPAREN: return 5;
    case Q_NOT: return 4;
    case Q_AND: return 2;
    case Q_OR: return 1;
    default: return isproximity(op) ? 3 : 0;
  }
}

bool isspace64(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* optext(int32_t op) {
  static const char* const t[] = {" NOT ",  " OR ",       " AND ",       " NEAR ",     " BEFORE ",
                                  " AFTER ", " NOT NEAR ", " NOT BEFORE ", " NOT AFTER "};
  return op <= -1 && op >= -9 ? t[-op - 1] : "";
}

bool fits(const std::string& s, char* text, size_t cap) {
  if (s.size() + 1 > cap) return false;
  std::memcpy(text, s.c_str(), s.size() + 1);
  return true;
}

}  // namespace

// Reads one token by walking a state table, one row of cells per state and one cell per byte
// value. A cell of 99 ends the token, 81 to 91 ends it as an operator (83 gives code -3), 0
// refuses the byte, and any other value is the next state. The byte that ends a token is left for
// the next call, while a refused byte is passed over, so a caller that ignores errors still
// advances.
size_t qrytoken(std::string_view text, size_t pos, const uint8_t* table, std::string& token, int states,
                int32_t& code, int32_t& error) {
  const int rows = states == kDocStates ? kDocRows : kQueryRows;
  token.clear();
  code = 0;
  error = 0;
  size_t i = pos;
  while (i < text.size() && text[i] && isspace64((unsigned char)text[i])) ++i;
  int state = 0;
  while (true) {
    // The end of the text counts as a NUL, which lets the table finish the last token.
    unsigned char ch = i < text.size() ? (unsigned char)text[i] : 0;
    if (ch >= rows) {
      error = QE_HIGHCHAR;
      return i + 1;
    }
    uint8_t v = table[state * rows + ch];
    if (v == 99) {
      // A byte that ends a token before one began (DEL) would be met again
      // by the next call: it is an error, passed over.
      if (token.empty() && ch != 0) {
        error = QE_BADCHAR;
        return i + 1;
      }
      return i;
    }
    if (v >= 81 && v <= 91) {
      code = -(int32_t(v) - 80);
      return i;
    }
    if (v == 0 || ch == 0) {
      error = QE_BADCHAR;
      return ch == 0 ? i : i + 1;
    }
    if (token.size() >= kMaxToken) {
      error = QE_TOOLONG;
      return i + 1;
    }
    token.push_back(char(ch));
    state = v;
    ++i;
  }
}

// Tokens with an error are dropped and reading goes on behind the offending byte; a NUL ends the
// text.
std::vector<std::string> DocumentWords(std::string_view text) {
  std::vector<std::string> out;
  std::string tok;
  size_t pos = 0;
  while (pos < text.size() && text[pos]) {
    int32_t code, err;
    pos = qrytoken(text, pos, DocumentTable(), tok, kDocStates, code, err);
    if (!err && !code && !tok.empty()) out.push_back(tok);
  }
  return out;
}

QueryParseContext* QueryNew() { return new QueryParseContext(); }
void QueryFree(QueryParseContext* ctx) { delete ctx; }

int QueryOpenIndex(QueryParseContext* ctx) {
  if (!ctx) return QE_NOINDEXCONTEXT;
  ctx->indexes = true;
  return 0;
}

int LexiconOpen(QueryParseContext* ctx) {
  if (!ctx) return QE_NOCONTEXT;
  // Fetched on every call, before the lexicon is tried, so the list is current even if the lexicon
  // is open already or missing.
  ctx->exclude = GetExcludeList();
  if (ctx->lexicon) return 0;
  // The lexicon is only read, so it is opened read-only.
  ctx->lexstore = storeopen("lexicon.ifs", sharedlevel(), kStoreReadOnly);
  if (!ctx->lexstore) return QE_NOLEXICON;
  ctx->lexicon = indexopen(ctx->lexstore, 1);
  if (!ctx->lexicon) {
    storeclose(ctx->lexstore);
    ctx->lexstore = nullptr;
    return QE_NOLEXICON;
  }
  return 0;
}

QueryParseContext::~QueryParseContext() {
  // The keyed file lives in the store, so it is closed first.
  if (lexicon) keyfileclose(lexicon);
  if (lexstore) storeclose(lexstore);
}

bool LexiconHasWord(QueryParseContext* ctx, std::string_view word) {
  return ctx && ctx->lexicon && !word.empty() &&
         keyfilefind(ctx->lexicon, word.data(), int32_t(word.size()), 0, nullptr) != nullptr;
}

// Converts infix to postfix with an operator stack. A word is written as the pair Q_WORD and its
// number in ctx->words, a phrase as its bare number in ctx->phrases, and a 0 ends the program: in
// a new context, a AND "b c" becomes Q_WORD, 1, 1, Q_AND, 0. On an error ctx->out is left
// incomplete and must not be used.
int QueryParse(QueryParseContext* ctx, std::string_view text) {
  if (!ctx) return QE_NOCONTEXT;
  if (!ctx->indexes) return QE_NOINDEXCONTEXT;
  auto& out = ctx->out;
  out.clear();
  std::vector<int32_t> stack;
  bool operand = false;  // the previous token was an operand
  bool inphrase = false, justopened = false;
  std::string phrase, tok;
  size_t terms = 0, pos = 0;
  auto emit = [&](std::initializer_list<int32_t> w) {
    if (out.size() + w.size() + 1 > kMaxOutput) return false;
    out.insert(out.end(), w);
    return true;
  };
  while (pos < text.size() && text[pos]) {
    int32_t code, err;
    pos = qrytoken(text, pos, QueryTable(), tok, kQueryStates, code, err);
    if (err) return err;
    if (tok.empty() && !code) continue;
    if (inphrase) {
      if (!code && tok == "\"") {
        if (justopened) return QE_EMPTYPHRASE;
        if (operand) return QE_TWOOPERANDS;
        if (++terms > kMaxTerms) return QE_TOOMANY;
        uint32_t n = ctx->phrases.put(phrase);
        if (!n) return QE_PHRASEINDEX;
        if (!emit({int32_t(n)})) return QE_TOOMANY;
        inphrase = false;
        operand = true;
      } else {
        // Operator words inside the quotes are plain phrase text, and any spacing between tokens
        // becomes one blank.
        if (!phrase.empty()) phrase += ' ';
        phrase += tok;
        justopened = false;
        if (phrase.size() > kMaxPhrase) return QE_TOOLONG;
      }
      continue;
    }
    if (code) {
      int32_t op = code;
      if (op == Q_RPAREN) {
        while (true) {
          if (stack.empty()) return QE_PARENS;
          int32_t top = stack.back();
          stack.pop_back();
          if (top == Q_LPAREN) break;
          if (!emit({top})) return QE_TOOMANY;
        }
        operand = true;
        continue;
      }
      if (op == Q_LPAREN && operand) return QE_TWOOPERANDS;  // no implied operator before a group
      if (op == Q_NOT) {
        std::string next;
        int32_t ncode, nerr;
        size_t npos = qrytoken(text, pos, QueryTable(), next, kQueryStates, ncode, nerr);
        if (nerr) return nerr;
        if (ncode == Q_NEAR || ncode == Q_BEFORE || ncode == Q_AFTER) {
          op = ncode - 3;  // NOT NEAR, NOT BEFORE, NOT AFTER
          pos = npos;
        } else if (!out.empty()) {
          // NOT also opens a group, so that "a AND (NOT b)", the form in
          // which queries are rendered, reads back.
          int32_t top = stack.empty() ? 0 : stack.back();
          if ((top != Q_AND && top != Q_OR && top != Q_LPAREN) || operand) return QE_BADNOT;
        }
      }
      if (op != Q_NOT && op != Q_LPAREN && !operand) return QE_NOLEFT;
      // Operators that bind at least as tightly are written first: a AND b OR c gives a b AND c
      // OR, while a OR b AND c gives a b c AND OR.
      while (!stack.empty() && stackprec(stack.back()) >= inprec(op)) {
        if (!emit({stack.back()})) return QE_TOOMANY;
        stack.pop_back();
      }
      if (stack.size() >= kMaxStack) return QE_TOOMANY;
      stack.push_back(op);
      operand = false;
      continue;
    }
    if (tok == "\"") {
      inphrase = true;
      justopened = true;
      phrase.clear();
      continue;
    }
    if (operand) return QE_TWOOPERANDS;
    if (++terms > kMaxTerms) return QE_TOOMANY;
    uint32_t n = ctx->words.put(tok);
    if (!n) return QE_WORDINDEX;
    if (!emit({Q_WORD, int32_t(n)})) return QE_TOOMANY;
    operand = true;
  }
  if (inphrase) return QE_OPENPHRASE;
  while (!stack.empty()) {
    if (stack.back() == Q_LPAREN) return QE_PARENS;
    if (!emit({stack.back()})) return QE_TOOMANY;
    stack.pop_back();
  }
  out.push_back(0);
  return 0;
}

// Moves the words into the phrase table, so that words and phrases share one numbering and a term
// is a single positive number, as the later steps expect. ctx->map keeps the word's number under
// the new id; 0 there marks a phrase.
void QueryLookupTerms(QueryParseContext* ctx) {
  if (!ctx) return;
  std::vector<int32_t> re;
  for (size_t i = 0; i < ctx->out.size(); ++i) {
    if (ctx->out[i] == Q_WORD && i + 1 < ctx->out.size()) {
      int32_t w = ctx->out[++i];
      uint32_t id = ctx->phrases.put(ctx->words.key(uint32_t(w)));
      if (ctx->map.size() <= id) ctx->map.resize(id + 1, 0);
      ctx->map[id] = w;
      re.push_back(int32_t(id));
    } else {
      re.push_back(ctx->out[i]);
    }
  }
  ctx->out = std::move(re);
}

namespace {

// Two terms joined by op; neg tells that a NOT stands right before op in postfix, so it applies to
// the right operand.
struct Compound {
  int32_t a = 0, b = 0, op = 0;
  bool neg = false;
};

// The first two terms and the root operator of a compound operand.
bool compound(const std::vector<int32_t>& p, size_t from, size_t to, Compound& c) {
  for (size_t j = from; j <= to; ++j)
    if (p[j] > 0) {
      if (!c.a) c.a = p[j];
      else if (!c.b) c.b = p[j];
    }
  c.op = p[to];
  c.neg = to > from && p[to - 1] == Q_NOT;
  return c.a && c.b && c.op < 0 && c.op != Q_NOT;
}

}  // namespace

// Distributes a proximity operator over a group, so that it ends up behind two plain terms: (a OR
// b) NEAR c, in postfix a b OR c NEAR, becomes a c NEAR b c NEAR OR. The work is done on a copy,
// and ctx->out changes only on success.
int QueryNormalize(QueryParseContext* ctx) {
  if (!ctx) return QE_NOCONTEXT;
  std::vector<int32_t> p(ctx->out);
  if (!p.empty() && p.back() == 0) p.pop_back();
  size_t start = 0;
  bool plainseen = false;
  for (size_t i = 0; i < p.size(); ++i) {
    int32_t op = p[i];
    if (!isproximity(op)) continue;
    if (i >= 2 && p[i - 1] > 0 && p[i - 2] > 0) {
      plainseen = true;
      continue;
    }
    // A group operand is refused when a plain proximity came earlier in the segment, as in a NEAR
    // b AND (c OR d) NEAR e.
    if (plainseen) return QE_MALFORMED;
    // Replay the segment to find the operator's two operands.
    std::vector<std::pair<size_t, size_t>> st;
    // Each entry of st is the first and last position of one operand: a term covers one position,
    // NOT stretches the top entry, and a binary operator merges the top two.
    for (size_t j = start; j < i; ++j) {
      if (p[j] > 0) {
        st.emplace_back(j, j);
      } else if (p[j] == Q_NOT) {
        if (st.empty()) return QE_MALFORMED;
        st.back().second = j;
      } else {
        if (st.size() < 2) return QE_MALFORMED;
        st.pop_back();
        st.back().second = j;
      }
    }
    if (st.size() < 2) return QE_MALFORMED;
    auto right = st[st.size() - 1], left = st[st.size() - 2];
    bool lterm = left.first == left.second, rterm = right.first == right.second;
    std::vector<int32_t> repl;
    if (lterm || rterm) {
      auto [cf, ct] = lterm ? right : left;
      int32_t x = lterm ? p[left.first] : p[right.first];
      for (size_t j = cf; j <= ct; ++j) {
        if (p[j] > 0) {
          // The single term keeps its side, since BEFORE and AFTER depend on the order.
          if (lterm) repl.insert(repl.end(), {x, p[j], op});
          else repl.insert(repl.end(), {p[j], x, op});
        } else {
          repl.push_back(p[j]);
        }
      }
    } else {
      Compound f, g;
      if (!compound(p, left.first, left.second, f) || !compound(p, right.first, right.second, g))
        return QE_MALFORMED;
      auto pairs = [&](int32_t y, const Compound& inner) {
        for (int32_t t : {f.a, y, op, f.b, y, op}) repl.push_back(t);
        if (inner.neg) repl.push_back(Q_NOT);
        repl.push_back(inner.op);
      };
      const Compound& inner = g.op < f.op ? g : f;
      const Compound& outer = g.op < f.op ? f : g;
      pairs(g.a, inner);
      pairs(g.b, inner);
      if (outer.neg) repl.push_back(Q_NOT);
      repl.push_back(outer.op);
    }
    // The operands and the operator give way to the rewritten words. i moves to the last of them
    // and the next segment starts behind it: for (a OR b) NEAR c, five words become seven and i
    // goes from 4 to 6.
    p.erase(p.begin() + long(left.first), p.begin() + long(i) + 1);
    p.insert(p.begin() + long(left.first), repl.begin(), repl.end());
    i = left.first + repl.size() - 1;
    start = i + 1;
    plainseen = false;
  }
  // Rewriting repeats terms, so the limit is tested again.
  if (p.size() + 1 > kMaxOutput) return QE_TOOMANY;
  p.push_back(0);
  ctx->out = std::move(p);
  return 0;
}

// Walks back from each proximity operator and wants two terms before it, with nothing but NOT in
// between.
int QueryCheck(QueryParseContext* ctx) {
  if (!ctx) return QE_NOCONTEXT;
  const auto& p = ctx->out;
  for (size_t i = 0; i < p.size() && p[i] != 0; ++i) {
    int32_t op = p[i];
    if (op >= 0 || op == Q_NOT || op == Q_OR || op == Q_AND) continue;
    int terms = 0;
    for (size_t j = i; j-- > 0 && terms < 2;) {
      if (p[j] > 0) ++terms;
      else if (p[j] != Q_NOT) break;
    }
    if (terms < 2) return QE_PROXIMITY;
  }
  return 0;
}

// Runs the steps from parsing to checking, then turns the words back into Q_WORD pairs by way of
// ctx->map; phrases stay bare numbers.
int QueryPrepare(QueryParseContext* ctx, std::string_view text) {
  if (!ctx) return QE_NOCONTEXT;
  int rc = QueryParse(ctx, text);
  if (rc) return rc;
  QueryLookupTerms(ctx);
  if ((rc = QueryNormalize(ctx)) || (rc = QueryCheck(ctx))) return rc;
  std::vector<int32_t> re;
  for (int32_t t : ctx->out) {
    if (t > 0 && size_t(t) < ctx->map.size() && ctx->map[t]) re.insert(re.end(), {Q_WORD, ctx->map[t]});
    else re.push_back(t);
  }
  ctx->out = std::move(re);
  return 0;
}

int QueryPrepare2(QueryParseContext* ctx, std::string_view text, std::string& out) {
  if (!ctx) return QE_NOCONTEXT;
  int rc = QueryParse(ctx, text);
  if (rc) return rc;
  QueryLookupTerms(ctx);
  if ((rc = QueryNormalize(ctx)) || (rc = QueryCheck(ctx))) return rc;
  out = QueryTermsFrom(ctx);
  return 0;
}

// Builds infix from a stack of fragments, with parentheses around each operator and its operands:
// 3 5 Q_AND becomes (3 AND 5). It needs the form QueryLookupTerms leaves, with one number for each
// term.
int QueryToInfix(QueryParseContext* ctx, std::vector<int32_t>& infix) {
  if (!ctx) return QE_NOCONTEXT;
  std::vector<std::vector<int32_t>> st;
  for (int32_t t : ctx->out) {
    if (t == 0) break;
    if (t > 0) {
      st.push_back({t});
    } else if (t == Q_NOT) {
      if (st.empty()) return QE_NOOPERAND;
      std::vector<int32_t>& a = st.back();
      a.insert(a.begin(), {Q_LPAREN, Q_NOT});
      a.push_back(Q_RPAREN);
    } else if (t >= Q_NOTAFTER) {
      if (st.size() < 2) return QE_NOOPERAND;
      std::vector<int32_t> b = std::move(st.back());
      st.pop_back();
      std::vector<int32_t>& a = st.back();
      a.insert(a.begin(), Q_LPAREN);
      a.push_back(t);
      a.insert(a.end(), b.begin(), b.end());
      a.push_back(Q_RPAREN);
    }
  }
  // More than one fragment left means operands that no operator joined.
  if (st.size() > 1) return QE_NOGROUP;
  infix = st.empty() ? std::vector<int32_t>{} : std::move(st.back());
  return 0;
}

int QueryRender(QueryParseContext* ctx, std::string& out) {
  std::vector<int32_t> infix;
  int rc = QueryToInfix(ctx, infix);
  if (rc) return rc;
  out.clear();
  for (int32_t t : infix) {
    if (t == Q_LPAREN) out += '(';
    else if (t == Q_RPAREN) out += ')';
    else if (t < 0) out += optext(t);
    else {
      std::string s = lower(ctx->phrases.key(uint32_t(t)));
      // A phrase keeps its quotes, or it would read back as separate words.
      bool phrase = size_t(t) >= ctx->map.size() || ctx->map[t] == 0;
      out += phrase ? "\"" + s + "\"" : s;
    }
  }
  return 0;
}

// Lists the whole term table in id order, not the program, so a term that QueryNormalize repeated
// still appears once.
std::string QueryTermsFrom(QueryParseContext* ctx) {
  std::string s;
  if (!ctx) return s;
  for (uint32_t n = 1; n <= ctx->phrases.count(); ++n) {
    if (n > 1) s += ',';
    s += ctx->phrases.key(n);
  }
  return s;
}

// Rewrites the query in place; text needs a NUL at its end and stays as it was on any error. cap
// counts the NUL.
int QueryNormalizeText(char* text, size_t cap) {
  QueryParseContext* ctx = QueryNew();
  if (!ctx) return QE_NONORMCONTEXT;
  std::string out;
  int rc = QueryOpenIndex(ctx);
  if (!rc) rc = QueryParse(ctx, text);
  if (!rc) {
    QueryLookupTerms(ctx);
    if (!(rc = QueryNormalize(ctx)) && !(rc = QueryCheck(ctx)) && !(rc = QueryRender(ctx, out)))
      if (!fits(out, text, cap)) rc = QE_NOFIT;
  }
  QueryFree(ctx);
  return rc;
}

int QueryNormalizeCall(char* text, size_t cap) { return text ? QueryNormalizeText(text, cap) : -1; }

int QueryTermsCall(char* text, size_t cap) {
  if (!text) return -1;
  QueryParseContext* ctx = QueryNew();
  if (!ctx) return -1;
  std::string out;
  int rc = QueryOpenIndex(ctx);
  if (!rc) rc = QueryPrepare2(ctx, text, out);
  if (!rc && !fits(out, text, cap)) rc = QE_NOFIT;
  QueryFree(ctx);
  return rc;
}

int QueryTermsFromCall(char* text, size_t cap) {
  if (!text) return -1;
  // The terms of the text as parsed, before any normalising.
  QueryParseContext* ctx = QueryNew();
  if (!ctx) return -1;
  int rc = QueryOpenIndex(ctx);
  if (!rc) rc = QueryParse(ctx, text);
  if (!rc) {
    QueryLookupTerms(ctx);
    if (!fits(QueryTermsFrom(ctx), text, cap)) rc = QE_NOFIT;
  }
  QueryFree(ctx);
  return rc;
}

int LexiconExpand(QueryParseContext* ctx, std::string& text, const char* sep) {
  if (!ctx) return QE_NOCONTEXT;
  // A missing lexicon is no error here: stop words then stay in, but the exclude list still
  // applies.
  LexiconOpen(ctx);
  KeyTable* ex = speckeys(ctx->exclude);
  // The words of a plain question as the ranking splits pages: a letter
  // and the letters, digits and '_' behind it (and a '*' that makes it a
  // prefix); everything else, '/', '?' and '(' included, only separates
  // them. A word is never cut: the words that do not fit the parser's
  // limits are left out whole, and the search log names them.
  auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto wordchar = [&](unsigned char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; };
  // Each word takes two words of the program and joins with one operator.
  constexpr size_t kMostWords = std::min(kMaxTerms, kMaxOutput / 3);
  std::vector<std::string> kept, left;
  std::set<std::string> seen;
  std::string tok;
  for (size_t i = 0; i < text.size();) {
    if (!letter((unsigned char)text[i])) {
      // A number, like the ranking's, is no word.
      if (text[i] >= '0' && text[i] <= '9')
        while (i < text.size() && wordchar((unsigned char)text[i])) ++i;
      else
        ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && wordchar((unsigned char)text[i])) ++i;
    if (i < text.size() && text[i] == '*') ++i;
    const std::string w = text.substr(start, i - start);
    // Operator words are no words of the question.
    // (A blank ends it, as in a query.)
    int32_t code = 0, err = 0;
    qrytoken(w + " ", 0, QueryTable(), tok, kQueryStates, code, err);
    if (code) continue;
    const std::string lw = lower(w);
    if (LexiconHasWord(ctx, lw) || (ex && (ex->find(w) || ex->find(lw)))) continue;
    if (!seen.insert(lw).second) continue;  // a word said twice asks nothing more
    // A word the parser would not read back whole is left out too, not only one past the limit.
    if (err || tok != w || kept.size() >= kMostWords)
      left.push_back(w);
    else
      kept.push_back(w);
  }
  if (!left.empty()) {
    std::string names;
    for (const std::string& w : left) names += (names.empty() ? "" : " ") + w;
    searchlog("The query keeps its first " + std::to_string(kept.size()) + " words; left out: " + names + ".",
              "General");
  }
  text.clear();
  // With "what" and "is" in the lexicon and " AND " as sep, "What is fox-hunting?" becomes fox AND
  // hunting.
  for (const std::string& w : kept) text += (text.empty() ? "" : sep) + w;
  return 0;
}

// Builds a prefix tree from the patterns that end in '*' and are in the index. Each state has
// kDocRows cells: 0 for no way on, a small number for the next state, or the term id with
// kTruncMatch for a match. For "ab*" with id 7, cell 'a' of state 0 is 1 and cell 'b' of state 1
// is 7 | kTruncMatch. Of two patterns where one begins the other, the shorter wins in either
// order.
int ExpandTruncatedTerm(const TermIndex* index, TruncWork* work) {
  if (!index) return QE_NOTERMINDEX;
  if (!work) return QE_NOWORKBLOCK;
  if (!work->patterns) return QE_NOPATTERNS;
  KeyTable& pats = *work->patterns;
  if (pats.count() > 0) {
    std::vector<uint32_t> tab(kDocRows, 0);
    int32_t states = 1;
    for (uint32_t n = 1; n <= pats.count(); ++n) {
      std::string k = *pats.key(n);
      if (k.size() < 2 || k.back() != '*') continue;
      std::string prefix = k.substr(0, k.size() - 1);
      if (std::any_of(prefix.begin(), prefix.end(), [](char c) { return (unsigned char)c > 126 || c == 0; }))
        continue;
      uint32_t id = index->find(k);
      if (!id) continue;
      uint32_t s = 0;
      for (size_t i = 0; i < prefix.size(); ++i) {
        uint32_t& cell = tab[size_t(s) * kDocRows + (unsigned char)prefix[i]];
        if (cell > uint32_t(states)) break;  // a shorter pattern covers this one
        if (i + 1 == prefix.size()) {
          cell = id | kTruncMatch;
          break;
        }
        if (cell == 0) {
          cell = uint32_t(states++);
          tab.resize(size_t(states) * kDocRows, 0);
        }
        // Read afresh from tab, because the resize may have moved the cells and left the reference
        // dangling.
        s = tab[size_t(s) * kDocRows + (unsigned char)prefix[i]];
      }
    }
    work->table = std::move(tab);
    work->states = states;
  }
  // The patterns are used up: a second call without new ones answers QE_NOPATTERNS.
  work->patterns.reset();
  return 0;
}

// Follows the table of ExpandTruncatedTerm and stops at the first match, so the rest of the word
// is not read: with "ab*" alone in the table, "abacus" sets value and returns 2, "ac" gives
// QE_BADCHAR, and "a" ends with value 0 and no error.
size_t dfascan(std::string_view word, const uint32_t* table, int32_t states, uint32_t& value, int32_t& error) {
  value = 0;
  error = 0;
  size_t i = 0;
  while (i < word.size() && isspace64((unsigned char)word[i])) ++i;
  uint32_t s = 0;
  for (; i < word.size() && word[i]; ++i) {
    unsigned char ch = (unsigned char)word[i];
    if (ch > 126) {
      error = QE_HIGHCHAR;
      return i + 1;
    }
    uint32_t e = table[size_t(s) * kDocRows + ch];
    if (e == 0) {
      error = QE_BADCHAR;
      return i + 1;
    }
    if (e > uint32_t(states)) {
      value = e;
      return i + 1;
    }
    s = e;
  }
  return i;
}

}  // namespace vendrika
