/*
 * Turns query strings or feedback lists into programs over term ids and loads them, with proximity
 * rows and weights, into the query engine. BuildTermMatrix drives the passes, and a Build object
 * carries the term index, the proximity records and the highest id between them. The order counts:
 * addproximityrows walks the ids from 1 to P, so expressions and phrases must be numbered before
 * words, and it can look up an expression's operands only once addterms has entered them.
 */
#include "search/termmatrix.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <sstream>

#include "platform/textcase.h"
#include "runtime/arena.h"
#include "search/databases.h"
#include "search/settings.h"
#include "search/uspcstore.h"
#include "search/uspc.h"

namespace vendrika {
namespace {

// Proximity record: the 28-byte data part of the proximity keyed file.
struct ProxRec {
  int32_t id, left, leftkind, right, rightkind, op, query;
};

// The field order must match getprox; seven 32-bit values make the 28 bytes that prox is created
// with.
void putprox(char* v, const ProxRec& r) {
  const int32_t w[7] = {r.id, r.left, r.leftkind, r.right, r.rightkind, r.op, r.query};
  for (int i = 0; i < 7; ++i) putu32(v + 4 * i, uint32_t(w[i]));
}

ProxRec getprox(const char* v) {
  ProxRec r;
  int32_t* w[7] = {&r.id, &r.left, &r.leftkind, &r.right, &r.rightkind, &r.op, &r.query};
  for (int i = 0; i < 7; ++i) *w[i] = geti32(v + 4 * i);
  return r;
}

struct Build {
  QueryEngine* e;
  TermIndex* index;
  const TermsFoundWriter& tf;
  // Stays null in a feedback run. parsetext needs it, but that run leaves prox empty and P at 0,
  // so the passes that call parsetext are skipped.
  QueryParseContext* ctx = nullptr;
  KeyTable prox{28};
  int32_t highest = 0;
  bool full = false;  // a term could not be given an id within the term dimension

  // The term id of a text, entered (and its termsfound row written) when new.
  uint32_t enter(const std::string& text) {
    // A returned id above the old count means the text was new; a known text gives back its
    // earlier id and writes no second row.
    uint32_t before = index->count();
    uint32_t id = index->put(text);
    if (id == 0 || id > uint32_t(e->T)) full = true;
    if (id > before) {
      if (tf) tf(id, text);
      highest = std::max<int32_t>(highest, int32_t(id));
    }
    return id;
  }
  void pattern(const std::string& text, uint32_t id) {
    if (text.empty() || text.back() != '*' || !e->work.patterns) return;
    putu32(e->work.patterns->value(e->work.patterns->put(text)), id);
  }
  std::string parsetext(int32_t id, int32_t kind) const {
    return lower(kind == Q_WORD ? ctx->words.key(uint32_t(id)) : ctx->phrases.key(uint32_t(id)));
  }
};

void addproximityterms(Build& b, std::vector<std::vector<int32_t>>& programs) {
  for (size_t q = 0; q < programs.size(); ++q) {
    const auto& p = programs[q];
    for (size_t j = 0; j < p.size() && p[j] != 0; ++j) {
      if (!isproximity(p[j])) continue;
      // Operand: a word is the pair -100, id; a phrase its positive id.
      auto operand = [&](size_t end, int32_t& id, int32_t& kind) -> size_t {
        if (end < 1) return 0;
        id = p[end - 1];
        if (end >= 2 && p[end - 2] == Q_WORD) {
          kind = Q_WORD;
          return end - 2;
        }
        kind = Q_PHRASE;
        return end - 1;
      };
      ProxRec r{0, 0, 0, 0, 0, p[j], int32_t(q)};
      // Operands are read backwards from the operator. In -100, 7, 3, -4 the operator sits at j =
      // 3: the right operand is phrase 3, which leaves end 2 for the left one, word 7. An operand
      // that is itself an operator has no positive id, and the expression is skipped.
      size_t lend = operand(j, r.right, r.rightkind);
      if (lend == 0 || r.right <= 0) continue;
      operand(lend, r.left, r.leftkind);
      if (r.left <= 0) continue;
      std::string text = b.parsetext(r.left, r.leftkind) + proxtext(r.op) + b.parsetext(r.right, r.rightkind);
      r.id = int32_t(b.enter(text));
      // Each query holding the expression keeps a record of its own.
      std::string key = b.prox.find(text) ? text + std::to_string(q) : text;
      uint32_t n = b.prox.put(key);
      putprox(b.prox.value(n), r);
    }
  }
}

// Replaces phrase ids, then word pairs, by term ids, so phrases get their
// ids before any word; answers the number of phrase occurrences.
int32_t addterms(Build& b, std::vector<std::vector<int32_t>>& programs) {
  int32_t f = 0;
  for (auto& p : programs)
    for (size_t j = 0; j < p.size(); ++j) {
      if (p[j] == Q_WORD) ++j;
      else if (p[j] > 0) {
        p[j] = -1000 - int32_t(b.enter(b.parsetext(p[j], Q_PHRASE)));  // marked until the word pass
        ++f;
      }
    }
  for (auto& p : programs) {
    std::vector<int32_t> out;
    for (size_t j = 0; j < p.size(); ++j) {
      if (p[j] == Q_WORD && j + 1 < p.size()) {
        std::string text = b.parsetext(p[++j], Q_WORD);
        uint32_t id = b.enter(text);
        b.pattern(text, id);
        out.push_back(int32_t(id));
      } else if (p[j] <= -1000) {
        // Undoes the mark: phrase term 12 was held as -1012, which the word pass can tell from
        // operators and word pairs.
        out.push_back(-1000 - p[j]);
      } else {
        out.push_back(p[j]);
      }
    }
    p = std::move(out);
  }
  return f;
}

void addproximityrows(Build& b, int32_t P) {
  for (int32_t t = 1; t <= P; ++t) {
    std::string text = b.index->key(uint32_t(t));
    // The first record of an expression is keyed by its bare text; those of later queries carry
    // the query number and are not needed here, as the rows belong to the term.
    if (uint32_t n = b.prox.find(text)) {
      ProxRec r = getprox(b.prox.value(n));
      int32_t ids[2] = {int32_t(b.index->find(b.parsetext(r.left, r.leftkind))),
                        int32_t(b.index->find(b.parsetext(r.right, r.rightkind)))};
      int32_t d = GetProximityDistance(r.op);
      for (int32_t level = 0; level < b.e->L; ++level) QueryEngineAddProximity(b.e, 2, r.op, d, level, ids);
      continue;
    }
    // A phrase becomes its words in order at distance 1. Words that no query uses by themselves
    // get their ids only now, so full has to be tested again after this pass.
    std::vector<int32_t> ids;
    std::istringstream words(text);
    std::string w;
    while (words >> w) {
      uint32_t id = b.enter(w);
      b.pattern(w, id);
      ids.push_back(int32_t(id));
    }
    for (int32_t level = 0; level < b.e->L; ++level)
      QueryEngineAddProximity(b.e, int32_t(ids.size()), Q_BEFORE, 1, level, ids.data());
  }
}

void mergeproximityterms(Build& b, std::vector<std::vector<int32_t>>& programs) {
  for (uint32_t n = 1; n <= b.prox.count(); ++n) {
    ProxRec r = getprox(b.prox.value(n));
    if (r.query < 0 || size_t(r.query) >= programs.size()) continue;
    auto& p = programs[size_t(r.query)];
    std::string left = b.parsetext(r.left, r.leftkind), right = b.parsetext(r.right, r.rightkind);
    for (size_t j = 2; j < p.size() && p[j] != 0; ++j) {
      if (p[j] != r.op || p[j - 1] <= 0 || p[j - 2] <= 0) continue;
      // Whole texts compare: a word that merely begins like the operand is another term.
      if (lower(b.index->key(uint32_t(p[j - 1]))) != right || lower(b.index->key(uint32_t(p[j - 2]))) != left)
        continue;
      // Left, right and operator shrink to the expression's id and the operator: with expression
      // id 1, the run 5, 6, -4 becomes 1, -4. One record replaces one occurrence.
      p[j - 2] = r.id;
      p[j - 1] = r.op;
      p.erase(p.begin() + long(j));
      break;
    }
  }
}

}  // namespace


// Empty items take no slot, so the programs stay contiguous and unused slots at the end remain
// empty. The context in r.ctx belongs to the caller, who must free it after a failure too.
int BuildQueryTerms(QueryRecord& r) {
  int32_t format = 0;
  int rc = GetMethodSelection(&r.method);
  if (rc) return rc;
  if ((rc = GetQueryFormat(&format))) return rc;
  ItemList* list = speclist(r.queries);
  if (!list || r.Q < 0) return TM_NOENGINE;
  r.programs.assign(size_t(r.Q), {});
  if (!(r.ctx = QueryNew())) return TM_CONTEXT;
  if ((rc = QueryOpenIndex(r.ctx))) return rc;
  size_t slot = 0;
  for (const std::string& item : list->all()) {
    if (item.empty()) continue;
    if (slot >= size_t(r.Q)) return TM_QUERYDIM;
    std::string text = item;
    if (format == 1) LexiconExpand(r.ctx, text, " OR ");
    if ((rc = QueryPrepare(r.ctx, text))) return rc;
    r.programs[slot++] = r.ctx->out;
  }
  return 0;
}

int LoadQueryTermWeights(QueryEngine* e, TermIndex* index, const TermsFoundWriter& tf, int32_t* highest) {
  UserSpec s = CurrentUserSpec();
  if (!s) return TM_NOSPEC;
  KeyTable* wt = speckeys(UserSpecGetWeightedTerms(s));
  if (!wt) return TM_NOWEIGHTS;
  if (!e || !index || !e->table) return TM_NOENGINE;
  for (uint32_t n = 1; n <= wt->count(); ++n) {
    int32_t v = SpecAtoi(wt->valuetext(n).c_str()), w = 50;
    // Only 1 to 100 counts as a weight: 80 is kept and marks the run as weighted, while 0 or 250
    // falls back to 50 and does not mark it.
    if (v >= 1 && v <= 100) {
      w = v;
      e->weighted = 1;
    }
    uint32_t before = index->count();
    std::string text = lower(*wt->key(n));
    uint32_t id = index->put(text);
    if (id > before) {
      if (tf) tf(id, text);
      if (highest) *highest = std::max<int32_t>(*highest, int32_t(id));
    }
    for (int32_t a = 0; a < e->A; ++a) {
      // A term owns A consecutive cells: with A = 2, id 3 fills cells 4 and 5. An id past the
      // table writes nothing.
      size_t i = size_t(id - 1) * e->A + a;
      if (id >= 1 && i < e->table->weights.size()) e->table->weights[i] = w;
    }
  }
  return 0;
}

int BuildTermMatrix(QueryEngine* e, TermIndex* index, const TermsFoundWriter& tf, uint32_t queries, int32_t* method) {
  if (!e || !index || !speclist(queries)) return TM_NOENGINE;
  int32_t feedback = 0;
  if (GetRelevanceFeedback(&feedback) != 0) return TM_FEEDBACK;
  if (e->M < 5) return TM_METHODDIM;
  Build b{e, index, tf};
  QueryRecord r;
  r.Q = e->Q;
  r.queries = queries;
  int32_t P = 0;
  std::unique_ptr<QueryParseContext, void (*)(QueryParseContext*)> ctxguard(nullptr, QueryFree);
  int rc;
  if (feedback == 1) {
    r.method = 4;
    if (!(r.ctx = QueryNew())) return TM_CONTEXT;
    ctxguard.reset(r.ctx);
    if ((rc = QueryOpenIndex(r.ctx))) return rc;
    char name[260] = "";
    if (GetDatabaseName(name, sizeof name) != 0) return TM_DBNAME;
    if (SearchDbOpen(name) != 0) {
      SearchDbClose();
      return TM_DBOPEN;
    }
    std::vector<std::vector<int32_t>> lists;
    CollectFeedbackTerms(r.ctx, lists);
    SearchDbClose();
    if (lists.empty()) return TM_NOLISTS;
    r.Q = int32_t(lists.size());
    r.programs = std::move(lists);
    for (const auto& l : r.programs)
      for (int32_t t : l) b.highest = std::max(b.highest, t);
  } else {
    rc = BuildQueryTerms(r);
    // Taken before rc is tested, so a context left by a failed BuildQueryTerms is freed as well.
    ctxguard.reset(r.ctx);
    if (rc) return rc;
    b.ctx = r.ctx;
    addproximityterms(b, r.programs);
    // Read before addterms raises highest: two expressions and three phrase occurrences give P =
    // 5.
    int32_t K = b.highest;
    P = K + addterms(b, r.programs);
    // A term without an id would end its program early; one beyond the term
    // dimension has no row in the matrices.
    if (b.full) return TM_TERMINDEX;
  }
  if (method) *method = r.method;
  // Runs after addterms, since it compares term ids, and before the setup, which receives the
  // shortened programs.
  if (b.prox.count() > 0) mergeproximityterms(b, r.programs);
  if ((rc = QueryEngineSetup(e, e->U, e->M, r.Q, e->A * e->T, r.programs, P, e->T, r.method))) return rc;
  if (P > 0) addproximityrows(b, P);
  if (b.full) return TM_TERMINDEX;
  if ((rc = ExpandTruncatedTerm(index, &e->work))) return rc;
  int32_t highest = b.highest;
  if ((rc = LoadQueryTermWeights(e, index, tf, &highest))) return rc;
  // Weighted-only terms enter the index without touching full, and feedback ids do not pass
  // through enter, so the highest id is the check for both.
  if (highest > e->T) return TM_TERMINDEX;
  // The evaluator's default score depends on whether explicit weights exist,
  // which is known only now that they are loaded.
  ScoreTableEvaluator(e->table, e->method, e->weighted);
  e->termcount = highest;
  return 0;
}

}  // namespace vendrika
