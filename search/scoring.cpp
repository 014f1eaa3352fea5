/*
 * Scores the documents of a result database against the current queries, and in a separate run
 * rates documents by how close they come to the ones marked relevant. Both runs reach their data
 * through ResultRows, so the same arithmetic works on rows held in memory and on arrays in a
 * store. Scoring checks its arrays and sizes first, then loads term weights, renumbers the parsed
 * queries into the database's term ids, runs the chosen methods and writes the final scores and
 * means. Feedback builds a mean document from the marked ones and measures the others against it.
 * Rows, documents and terms count from 1, and failures travel back as non-zero codes.
 */
#include "search/scoring.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <new>
#include <unordered_map>

#include "platform/textcase.h"
#include "runtime/arena.h"
#include "search/databases.h"
#include "search/query.h"
#include "search/services.h"
#include "search/queryengine.h"
#include "search/settings.h"
#include "search/uspcstore.h"
#include "search/termmatrix.h"
#include "search/uspc.h"
#include "store/array.h"
#include "store/store.h"

namespace vendrika {

// ---------------------------------------------------------------- memory rows

void MemResultRows::array(const std::string& name, int32_t rows, int32_t width) {
  // Declaring a name again replaces its rows with zeroed ones. Negative sizes count as 0, so they
  // give an empty array instead of a huge allocation.
  Arr& a = arrays_[name];
  a.width = width;
  a.rows.assign(size_t(std::max(rows, 0)), std::vector<int32_t>(size_t(std::max(width, 0)), 0));
}

// Unlike read and write, which answer false, this throws std::out_of_range for an unknown name or
// a row outside 1 to the row count.
std::vector<int32_t>& MemResultRows::row(const std::string& name, int32_t n) {
  return arrays_.at(name).rows.at(size_t(n - 1));
}

// Packs four bytes to a word, lowest byte first, which is the order TermRowText unpacks: "ab"
// becomes 97 + 98 * 256 = 25185. The row is zeroed first so nothing of a longer earlier text
// remains, and text beyond the row's width is cut off.
void MemResultRows::settext(const std::string& name, int32_t n, const std::string& text) {
  std::vector<int32_t>& r = row(name, n);
  std::fill(r.begin(), r.end(), 0);
  for (size_t i = 0; i < text.size() && i < r.size() * 4; ++i)
    r[i / 4] |= int32_t(uint32_t((unsigned char)text[i]) << (8 * (i % 4)));
}

uint32_t MemResultRows::lookup(const char* name) { return arrays_.count(name) ? 0 : 20; }

uint32_t MemResultRows::dimension(const char* name, int32_t* size) {
  auto it = dims_.find(name);
  if (it == dims_.end()) return 20;
  *size = it->second;
  return 0;
}

bool MemResultRows::read(const char* name, int32_t n, std::vector<int32_t>& words) {
  auto it = arrays_.find(name);
  if (it == arrays_.end() || n < 1 || size_t(n) > it->second.rows.size()) return false;
  words = it->second.rows[size_t(n - 1)];
  return true;
}

bool MemResultRows::write(const char* name, int32_t n, const std::vector<int32_t>& words) {
  auto it = arrays_.find(name);
  if (it == arrays_.end() || n < 1 || size_t(n) > it->second.rows.size()) return false;
  std::vector<int32_t>& r = it->second.rows[size_t(n - 1)];
  // The row keeps its declared width: missing words become 0 and surplus ones are dropped. The
  // bank version's write pads and cuts the same way.
  for (size_t i = 0; i < r.size(); ++i) r[i] = i < words.size() ? words[i] : 0;
  return true;
}

// ---------------------------------------------------------------- bank rows

BankResultRows::~BankResultRows() {
  for (auto& [name, a] : open_) arrayfree(a);
}

// Opens an array on first use and keeps it for later calls; the destructor frees what was kept. A
// failed open is not remembered, so the next call tries again. Without a stream the status is 21,
// which lookuperr turns into SC_NOTBANK.
tArray* BankResultRows::get(const char* name, uint32_t* status) {
  auto it = open_.find(name);
  if (it != open_.end()) {
    *status = 0;
    return it->second;
  }
  tArray* a = s_ ? arrayopen(s_, name, status) : nullptr;
  if (!s_) *status = 21;
  if (a) open_[name] = a;
  return a;
}

uint32_t BankResultRows::lookup(const char* name) {
  uint32_t status = 0;
  // A failed open that left the status at 0 still has to count as a failure, so it is reported as
  // 20, not found.
  return get(name, &status) ? 0 : (status ? status : 20);
}

uint32_t BankResultRows::dimension(const char* name, int32_t* size) {
  uint32_t status = 0;
  uint32_t n = DimensionSize(s_, name, &status);
  if (status) return status;
  *size = n > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(n);
  return 0;
}

bool BankResultRows::read(const char* name, int32_t row, std::vector<int32_t>& words) {
  uint32_t status;
  tArray* a = get(name, &status);
  if (!a || row < 1 || uint32_t(row) > ArrayRows(a)) return false;
  // The buffer has at least one word even for a zero-width row, so there is a real address to
  // pass. The copy below takes just the true width.
  std::vector<uint32_t> buf(std::max<uint32_t>(ArrayRowWords(a), 1));
  if (arrayrwrow(a, 1, buf.data(), uint32_t(row)) != 0) return false;
  words.assign(buf.begin(), buf.begin() + ArrayRowWords(a));
  return true;
}

bool BankResultRows::write(const char* name, int32_t row, const std::vector<int32_t>& words) {
  uint32_t status;
  tArray* a = get(name, &status);
  if (!a || row < 1 || uint32_t(row) > ArrayRows(a)) return false;
  std::vector<uint32_t> buf(std::max<uint32_t>(ArrayRowWords(a), 1), 0);
  for (size_t i = 0; i < buf.size() && i < words.size(); ++i) buf[i] = uint32_t(words[i]);
  return arrayrwrow(a, 0, buf.data(), uint32_t(row)) == 0;
}

// ---------------------------------------------------------------- shared

namespace {

constexpr double kZero = 1e-35;

// Turns a lookup status into the caller's own code: 20 means the array does not exist, 21 that
// there is no bank to look in, and other non-zero values share one code. Both ResultRows versions
// keep to this numbering.
int32_t lookuperr(uint32_t status, int32_t notfound, int32_t other) {
  if (status == 0) return 0;
  if (status == 20) return notfound;
  if (status == 21) return SC_NOTBANK;
  return other;
}

// The two failure codes of one array, so that a run's result tells which array was missing or
// could not be opened.
struct ArrayCode {
  const char* name;
  int32_t notfound, other;
};

// Stops at the first array that fails, so the order of the table decides which code is reported
// when several are missing.
int32_t lookupall(ResultRows& db, const ArrayCode* codes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (int32_t rc = lookuperr(db.lookup(codes[i].name), codes[i].notfound, codes[i].other)) return rc;
  return 0;
}

// A row that is missing or empty reads as 0, so a counter that cannot be read means no documents
// or terms rather than an error.
int32_t firstword(ResultRows& db, const char* name) {
  std::vector<int32_t> r;
  return db.read(name, 1, r) && !r.empty() ? r[0] : 0;
}

// Only the value 1 marks a deletion; a row that cannot be read leaves the document in the run.
bool deleted(ResultRows& db, int32_t d) {
  std::vector<int32_t> r;
  return db.read("urlsdeleted", d, r) && !r.empty() && r[0] == 1;
}

// The texts of termsfound rows 1..T; a text's first row is its term id.
std::unordered_map<std::string, int32_t> termids(ResultRows& db, int32_t T) {
  std::unordered_map<std::string, int32_t> ids;
  std::vector<int32_t> row;
  for (int32_t t = 1; t <= T; ++t) {
    if (!db.read("termsfound", t, row)) break;
    std::string text = TermRowText(row);
    // Texts are keyed in lower case, and callers must look them up in lower case too. emplace
    // keeps the first row of a repeated text.
    if (!text.empty()) ids.emplace(lower(text), t);
  }
  return ids;
}

// The parser numbers words and phrases by its own indexes, while the
// counts of a result database are kept by the ranking's term ids. Maps
// each program onto the term ids by text, the way the ranking's term
// matrix gave them: a proximity expression over two terms is one term of
// its own followed by its operator. A term the run never saw gets `absent`.
std::vector<int32_t> maptotermids(const QueryParseContext* ctx, const std::vector<int32_t>& p,
                                  const std::unordered_map<std::string, int32_t>& ids, int32_t absent) {
  // Programs are in postfix order and end at a 0 or at the end of the vector. Q_WORD takes the
  // value after it as a word index, other positive values are phrase indexes, and the rest are
  // operators. For the words a and b followed by a proximity operator, the two entries are
  // replaced by the id of the joined text and then the operator, so three entries become two.
  struct Tok {
    int32_t v;
    std::string text;  // of a term
  };
  // The text beside each value is what lets two neighbouring terms be joined. Operators carry an
  // empty text, so a proximity operator that follows another operator is passed through unjoined.
  std::vector<Tok> out;
  auto idof = [&](const std::string& text) {
    auto it = ids.find(text);
    return it == ids.end() ? absent : it->second;
  };
  for (size_t j = 0; j < p.size() && p[j] != 0; ++j) {
    if (p[j] == Q_WORD && j + 1 < p.size()) {
      std::string text = lower(ctx->words.key(uint32_t(p[++j])));
      out.push_back({idof(text), text});
    } else if (p[j] > 0) {
      std::string text = lower(ctx->phrases.key(uint32_t(p[j])));
      out.push_back({idof(text), text});
    } else if (isproximity(p[j]) && out.size() >= 2 && !out[out.size() - 1].text.empty() &&
               !out[out.size() - 2].text.empty()) {
      std::string text = out[out.size() - 2].text + proxtext(p[j]) + out[out.size() - 1].text;
      out.resize(out.size() - 2);
      out.push_back({idof(text), text});
      out.push_back({p[j], ""});
    } else {
      out.push_back({p[j], ""});
    }
  }
  std::vector<int32_t> prog;
  for (const Tok& t : out) prog.push_back(t.v);
  return prog;
}

}  // namespace

std::string TermRowText(const std::vector<int32_t>& row) {
  std::string s;
  // Reads at most 52 bytes, which is 13 words, and stops at the first NUL. A row filled to its end
  // without a NUL is therefore handled as well.
  for (size_t i = 0; i < row.size() * 4 && i < 52; ++i) {
    char c = char((uint32_t(row[i / 4]) >> (8 * (i % 4))) & 0xFF);
    if (!c) break;
    s += c;
  }
  return s;
}

// ---------------------------------------------------------------- weights

int32_t LoadTermWeights(ResultRows& db, std::vector<int32_t>& weights, int32_t T, int32_t A, int32_t scale,
                        int32_t* weighted) {
  *weighted = 0;
  try {
    // One weight per term and area, with a term's areas side by side: with A = 2, term 3 owns
    // indexes 4 and 5. The count and postings rows are walked by the same index.
    weights.assign(size_t(std::max(A, 0)) * size_t(std::max(T, 0)), 0);
  } catch (const std::bad_alloc&) {
    return FB_WEIGHTVEC;
  }
  int32_t source = 0;
  if (GetWeightSource(&source) != 0) source = 0;
  // Source 1 takes the weights stored in the database; any other value, or a failed query for it,
  // takes them from the user specification.
  if (source == 1) {
    std::vector<int32_t> row;
    if (db.read("termweight", 1, row))
      for (size_t i = 0; i < weights.size() && i < row.size(); ++i) weights[i] = row[i];
  } else {
    UserSpec s = CurrentUserSpec();
    if (!s) return FB_NOSPEC;
    KeyTable* wt = speckeys(UserSpecGetWeightedTerms(s));
    if (!wt) return FB_NOWEIGHTS;
    if (wt->count() > 0) {
      std::unordered_map<std::string, int32_t> ids = termids(db, T);
      for (uint32_t n = 1; n <= wt->count(); ++n) {
        int32_t v = SpecAtoi(wt->valuetext(n).c_str());
        if (v == 0) continue;
        // A zero weight has been skipped above and leaves the term to the default. Values outside
        // 1 to 100 are replaced by 50, not clamped to the nearer end.
        if (v < 0 || v > 100) v = 50;
        auto it = ids.find(lower(*wt->key(n)));
        if (it == ids.end()) continue;
        *weighted = 1;
        // The specification has one weight per term, so it is spread over all areas. Terms absent
        // from the database never get here and do not set weighted.
        for (int32_t a = 0; a < A; ++a) weights[size_t(it->second - 1) * A + a] = v;
      }
    }
  }
  // Scales the default as a percentage, rounded to the nearest whole: a default of 7 at scale 50
  // gives (350 + 50) / 100 = 4, and at scale 100 stays 7.
  int32_t d = (DefaultTermWeight() * scale + 50) / 100;
  // With weights from the database or at least one matched term, only cells below 1 are filled in.
  // Otherwise every cell takes the default.
  for (int32_t& w : weights)
    if (*weighted == 1 || source == 1 ? w < 1 : true) w = d;
  return 0;
}

// ---------------------------------------------------------------- scoring run

namespace {

// Indexed by method number, so entry 0 is a null that writescores tests for.
const char* const kMethodArrays[6] = {nullptr, "mebirmethod", "ebirmethod", "booleanmethod", "vsmmethod",
                                      "fuzzymethod"};

// The state of one scoring run. Its destructor releases the table and the matrix, which covers the
// many early returns of computescores and an allocation failure that unwinds through it.
struct Scoring {
  ResultRows& db;
  int32_t A = 0, D = 0, M = 0, Q = 0, T = 0, U = 0;
  ScoreTable* table = nullptr;
  PosMatrix* matrix = nullptr;
  ~Scoring() {
    ScoreTableFree(table);
    PosMatrixFree(matrix);
  }

  bool countrow(int32_t d, std::vector<int32_t>& row) { return db.read("count", d, row); }

  void writescores(int32_t d, int32_t m) {
    if (!kMethodArrays[m] || !table->holds(d, m)) return;
    std::vector<int32_t> row(static_cast<size_t>(Q));
    for (int32_t q = 1; q <= Q; ++q) row[size_t(q - 1)] = table->score(d, m, q);
    db.write(kMethodArrays[m], d, row);
  }

  // Scores each undeleted document by one method. It needs the table bound and its evaluator set
  // up, which computescores does before calling it.
  int32_t method(int32_t m) {
    std::vector<int32_t> row;
    for (int32_t d = 1; d <= D; ++d) {
      if (deleted(db, d)) continue;
      // The matrix is shared by all documents, so it is cleared first; a short or unreadable count
      // row would otherwise leave the previous document's counts in place.
      std::fill(matrix->counts.begin(), matrix->counts.end(), 0);
      if (countrow(d, row))
        std::copy_n(row.begin(), std::min(row.size(), matrix->counts.size()), matrix->counts.begin());
      table->eval->method = m;
      ScoreCurrentMethod(table, d);
      if (m != 4) writescores(d, m);
    }
    return 0;
  }

  int32_t vectorspace() {
    std::vector<int32_t> postings;
    // The postings are looked up here and not with the other arrays, so a database without them
    // can still be scored by the other methods.
    if (int32_t rc = lookuperr(db.lookup("postings"), 1039, 1040)) return rc;
    if (!db.read("postings", 1, postings)) postings.clear();
    // Brings the row to exactly one cell per term and area, with zeros for what was not stored.
    postings.resize(size_t(A) * T, 0);
    ScoreVsm(
        table, D, postings, [&](int32_t d, std::vector<int32_t>& row) { return countrow(d, row); },
        [&](int32_t d) { return deleted(db, d) ? 1 : 0; });
    // The rows are written after ScoreVsm has gone through the whole collection, unlike method,
    // which writes each document as soon as it is scored.
    for (int32_t d = 1; d <= D; ++d) writescores(d, 4);
    return 0;
  }
};

}  // namespace

namespace {
int32_t computescores(ResultRows& db);
int32_t relevancefeedback(ResultRows& db);
}  // namespace

// Sizes come from the database file: a table too large for memory fails
// the run with its allocation code instead of ending the program.
int32_t ComputeScoresOn(ResultRows& db) {
  try {
    return computescores(db);
  } catch (const std::bad_alloc&) {
    return SC_SCORES;
  }
}

int32_t RelevanceFeedbackOn(ResultRows& db) {
  try {
    return relevancefeedback(db);
  } catch (const std::bad_alloc&) {
    return 1378;  // the relevance vector cannot be had
  }
}

namespace {

int32_t computescores(ResultRows& db) {
  static const ArrayCode arrays[] = {
      {"count", 1012, 1018},        {"termsfound", 1011, 1017},  {"finalscore", 1043, 1044},
      {"termweight", 1045, 1046},   {"urlsdeleted", 1058, 1059}, {"avgqone", 1090, 1091},
      {"avgqtwo", 1092, 1093},      {"doccount", 1035, 1036},    {"termcount", 1037, 1038},
      {"mebirmethod", 1048, 1049},  {"ebirmethod", 1050, 1051},  {"booleanmethod", 1052, 1053},
      {"fuzzymethod", 1054, 1055},  {"vsmmethod", 1056, 1057},
  };
  if (int32_t rc = lookupall(db, arrays, sizeof arrays / sizeof arrays[0])) return rc;
  Scoring s{db};
  s.D = firstword(db, "doccount");
  const char* dims[5] = {"area", "term", "url", "method", "query"};
  int32_t* sizes[5] = {&s.A, &s.T, &s.U, &s.M, &s.Q};
  for (int i = 0; i < 5; ++i)
    if (uint32_t st = db.dimension(dims[i], sizes[i])) return int32_t(st);
  // A document count beyond the url dimension has no rows to read.
  if (s.D < 0 || s.D > s.U || s.A < 1 || s.T < 1 || s.M < 1 || s.Q < 0) return SC_TABLE;
  if (!(s.table = ScoreTableNew())) return SC_TABLE;

  int32_t selected = 1;
  if (int32_t rc = GetMethodSelection(&selected)) return rc;
  if (selected < 1 || selected > 5) selected = 1;
  // Room is made for at least five methods whatever the database says, because the loops below
  // address methods 1 to 5 by number.
  if (ScoreTableInit(s.table, s.D, std::max(s.M, 5), s.Q, s.A * s.T, 0, s.T) != 0) return SC_SCORES;
  if (!(s.matrix = PosMatrixCreate(s.T, 0, s.T, s.A, 1))) return SC_TABLE;
  s.M = std::max(s.M, 5);
  std::vector<int32_t> row;
  // Loads the scores already stored. Methods left out of this run, and documents skipped as
  // deleted, keep these values in the table when the final scores are formed.
  for (int32_t d = 1; d <= s.D; ++d)
    for (int32_t m = 1; m <= 5; ++m)
      if (db.read(kMethodArrays[m], d, row))
        for (int32_t q = 1; q <= s.Q && size_t(q) <= row.size(); ++q) s.table->score(d, m, q) = row[size_t(q - 1)];

  int32_t multiple = 0;
  if (int32_t rc = GetMultipleMethods(&multiple)) return rc;

  // The queries, in the ranking's term ids.
  int32_t weighted = 0;
  std::vector<int32_t> weights;
  if (int32_t rc = LoadTermWeights(db, weights, s.T, s.A, 100, &weighted)) return rc;
  uint32_t queries = GetSpecQueries();
  if (!queries) return SC_NOQUERIES;
  QueryRecord r;
  r.Q = s.Q;
  r.queries = queries;
  int rc = BuildQueryTerms(r);
  // Takes ownership before the return code is tested, so the parse context is freed even when
  // building the queries failed.
  std::unique_ptr<QueryParseContext, void (*)(QueryParseContext*)> ctx(r.ctx, QueryFree);
  if (rc) return rc;
  std::unordered_map<std::string, int32_t> ids = termids(db, s.T);
  std::vector<std::vector<int32_t>> programs;
  // Empty programs are kept so each query stays at its own position. A term the database does not
  // know gets T + 1, one past the last real id, so it cannot be taken for an existing term.
  for (const auto& p : r.programs) programs.push_back(p.empty() ? p : maptotermids(r.ctx, p, ids, s.T + 1));
  std::vector<int32_t> methods(size_t(s.M), 0);
  methods[0] = selected;
  ScoreTableBind(s.table, s.matrix, std::move(methods), std::move(programs), weights);
  if (ScoreTableEvaluator(s.table, selected, weighted) != 0) return SC_TABLE;

  int32_t source = 0;
  if (GetWeightSource(&source) != 0) source = 0;
  int32_t result = 0;
  // With multiple set, methods 1 up to the selected one are run: a selection of 3 runs 1, 2 and 3.
  // Otherwise just the selected one is run, and method 4 has its own path because it works on the
  // whole collection.
  if (selected != 4 || multiple == 1) {
    if (multiple == 1)
      for (int32_t m = 1; m <= selected; ++m) result = m == 4 ? s.vectorspace() : s.method(m);
    else
      result = s.method(selected);
    // Weights that were read from the termweight array are not written back to it.
    if (source != 1) db.write("termweight", 1, s.table->weights);
  } else {
    result = s.vectorspace();
  }
  if (result) return result;
  // Final scores and query means over methods 1 to 4, whatever was selected.
  for (int32_t d = 1; d <= s.D; ++d) {
    db.write("finalscore", d, {ScoreFinal(s.table, d, 4)});
    db.write("avgqone", d, {ScoreQueryMean(s.table, d, 1, 4)});
    db.write("avgqtwo", d, {ScoreQueryMean(s.table, d, 2, 4)});
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- feedback

int32_t FeedbackRelevance(double x, double S) {
  // Without a weighted, counted cell in the centroid there is nothing to
  // measure against.
  if (x <= kZero || S <= kZero) return 0;
  double r = x <= S ? x / S : x <= 2 * S ? (2 * S - x) / S : 0.0;
  // The half rounds thousandths, and the cast then cuts to whole percent: 0.256 gives 25, not 26.
  return int32_t((r * 1000 + 0.5) * 0.1);
}

namespace {

int32_t relevancefeedback(ResultRows& db) {
  static const ArrayCode arrays[] = {
      {"count", 1012, 1018},      {"postings", 1039, 1040},    {"relevance", 1041, 1042},
      {"doccount", 1035, 1036},   {"termcount", 1037, 1038},   {"termweight", 1045, 1046},
      {"urlsdeleted", 1385, 1386}, {"termsfound", 1011, 1017},
  };
  if (int32_t rc = lookupall(db, arrays, sizeof arrays / sizeof arrays[0])) return rc;
  int32_t N = firstword(db, "doccount"), Tp = firstword(db, "termcount");
  int32_t A = 0, T = 0, U = 0;
  const char* dims[3] = {"area", "term", "url"};
  int32_t* sizes[3] = {&A, &T, &U};
  for (int i = 0; i < 3; ++i)
    if (uint32_t st = db.dimension(dims[i], sizes[i])) return int32_t(st);
  if (A < 1 || T < 1 || U < 1) return FB_CONTEXT;
  // Both counters come from the file and serve as loop bounds and sizes. Held within the
  // dimensions, they keep d inside the relevance vector and i inside the weights.
  N = std::clamp(N, 0, U);
  Tp = std::clamp(Tp, 0, T);

  // The marked documents: at most 32 rows, ended by a value below 1.
  if (int32_t rc = lookuperr(db.lookup("reldocnums"), FB_RELDOCS, FB_RELDOCSOTHER)) return rc;
  std::vector<int32_t> relevant, row;
  for (int32_t i = 1; i <= 33 && i <= U; ++i) {
    if (!db.read("reldocnums", i, row) || row.empty() || row[0] < 1) break;
    if (i == 33) break;  // the 33rd word may only end the list
    int32_t d = row[0];
    // Marks on deleted or nonexistent documents are passed over, though they still use up places
    // in the list.
    if (d <= N && !deleted(db, d)) relevant.push_back(d);
  }
  if (relevant.empty()) return FB_NORELEVANT;

  const size_t cells = size_t(Tp) * size_t(A);
  std::vector<double> idf(cells, 0.0);
  std::vector<int32_t> postings;
  db.read("postings", 1, postings);
  // Rarer terms weigh more: with N = 100, a cell with 10 postings gets 1 and one with 100 gets 0.
  // Cells without postings stay 0, which avoids a division by zero.
  for (size_t i = 0; i < cells && i < postings.size(); ++i)
    if (postings[i] > 0) idf[i] = std::log10(double(N) / double(postings[i]));

  // Summed in 64 bits, since counts added over several documents could exceed an int32_t.
  std::vector<int64_t> sum(cells, 0);
  for (int32_t d : relevant)
    if (db.read("count", d, row))
      for (size_t i = 0; i < cells && i < row.size(); ++i) sum[i] += row[i];
  std::vector<int32_t> centroid(cells);
  for (size_t i = 0; i < cells; ++i) centroid[i] = scoremean(sum[i], int64_t(relevant.size()));
  std::vector<int32_t> weights;
  int32_t weighted = 0;
  if (int32_t rc = LoadTermWeights(db, weights, T, A, 100, &weighted)) return rc;

  // S is what the centroid itself would score as a document, the formula for x below with n = c.
  // For a single cell with weight 50, idf 1 and centroid 2, S is 400. A document with count 2
  // reaches 400 and rates 100, count 1 gives 100 and rates 25, and count 3 gives 900, past 2 * S,
  // and rates 0.
  double S = 0;
  for (size_t i = 0; i < cells; ++i) {
    double c = centroid[i];
    S += weights[i] * idf[i] * c * c * c;
  }
  std::vector<int32_t> relevance(size_t(U), 0);
  for (int32_t d = 1; d <= N; ++d) {
    if (deleted(db, d) || !db.read("count", d, row)) continue;
    double x = 0;
    for (size_t i = 0; i < cells && i < row.size(); ++i) {
      double n = row[i];
      x += weights[i] * idf[i] * centroid[i] * n * n;
    }
    relevance[size_t(d - 1)] = FeedbackRelevance(x, S);
  }
  // Writes all U rows, not just N, so ratings left by an earlier run are reset to 0 for deleted
  // and unused documents.
  for (int32_t d = 1; d <= U; ++d) db.write("relevance", d, {relevance[size_t(d - 1)]});
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- on the named database

namespace {

// Opens the result database named by "DatabaseName" (the exact file name)
// on a chain of its own and runs the work over it.
template <class Work>
int32_t ondatabase(int32_t chaincode, int32_t opencode, int32_t streamcode, Work work) {
  char name[257] = {0};
  if (int32_t rc = GetDatabaseName(name, sizeof name)) return rc;
  tStoreDriver* chain = filestorecreate(500, 4096);
  if (!chain) return chaincode;
  int32_t rc = 0;
  // An empty name is not passed to storeopen; it ends in the same code as a store that cannot be
  // opened.
  tStore* st = name[0] ? storeopen(name, chain, 0) : nullptr;
  tRecStream* s = st ? streamopen(st, kFirstObject) : nullptr;
  if (!st) {
    rc = opencode;
  } else if (!s) {
    rc = streamcode;
  } else {
    // The rows live only inside this block, so their arrays are freed before the stream they were
    // opened on is closed.
    BankResultRows db(s);
    rc = work(db);
  }
  if (s) streamclose(s);
  // Rows that could not be written are a failure of the run.
  if (st && storeclose(st) != 0 && rc == 0) rc = opencode;
  storefree(chain);
  return rc;
}

}  // namespace

int32_t ComputeScores() {
  return ondatabase(SC_CHAINS, SC_OPEN, SC_STREAM, [](ResultRows& db) { return ComputeScoresOn(db); });
}

int32_t RelevanceFeedback() {
  return ondatabase(FB_CHAINS, FB_OPEN, FB_STREAM, [](ResultRows& db) { return RelevanceFeedbackOn(db); });
}

}  // namespace vendrika
