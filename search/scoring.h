// The scoring run and relevance feedback over a result database: final
// scores from the per-query scores of the five methods, term weights, and
// the centroid relevance of the documents the user marked.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vendrika {

// The arrays and dimensions of an open result database, row by row.
class ResultRows {
 public:
  virtual ~ResultRows() = default;
  // 0 when the array exists, else the lookup status: 20 not found, 21 the
  // stream holds no data bank, another value for any other failure.
  virtual uint32_t lookup(const char* name) = 0;
  // 0 with the dimension's size, else the lookup status.
  virtual uint32_t dimension(const char* name, int32_t* size) = 0;
  // Row n (from 1) of an array, as many words as a row holds; false when it
  // cannot be read (no such array or row).
  virtual bool read(const char* name, int32_t row, std::vector<int32_t>& words) = 0;
  // Writes row n from words (cut or zero-filled to the row); false on failure.
  virtual bool write(const char* name, int32_t row, const std::vector<int32_t>& words) = 0;
};

// Result rows in memory: arrays of rows of a fixed width. For tests and tools.
class MemResultRows : public ResultRows {
 public:
  void dim(const std::string& name, int32_t size) { dims_[name] = size; }
  // An array of `rows` rows of `width` words, zeroed.
  void array(const std::string& name, int32_t rows, int32_t width);
  std::vector<int32_t>& row(const std::string& name, int32_t n);
  void settext(const std::string& name, int32_t n, const std::string& text);
  uint32_t lookup(const char* name) override;
  uint32_t dimension(const char* name, int32_t* size) override;
  bool read(const char* name, int32_t row, std::vector<int32_t>& words) override;
  bool write(const char* name, int32_t row, const std::vector<int32_t>& words) override;

 private:
  struct Arr {
    int32_t width = 0;
    std::vector<std::vector<int32_t>> rows;
  };
  std::map<std::string, Arr> arrays_;
  std::map<std::string, int32_t> dims_;
};

struct tRecStream;
struct tArray;

// Result rows over the data bank stream of a result database (borrowed).
class BankResultRows : public ResultRows {
 public:
  explicit BankResultRows(tRecStream* s) : s_(s) {}
  ~BankResultRows() override;
  uint32_t lookup(const char* name) override;
  uint32_t dimension(const char* name, int32_t* size) override;
  bool read(const char* name, int32_t row, std::vector<int32_t>& words) override;
  bool write(const char* name, int32_t row, const std::vector<int32_t>& words) override;

 private:
  tArray* get(const char* name, uint32_t* status);
  tRecStream* s_;
  std::map<std::string, tArray*> open_;
};

// Codes of the scoring run and feedback.
enum : int32_t {
  SC_CONTEXT = 1500,
  SC_CHAINS = 1501,
  SC_OPEN = 1502,
  SC_STREAM = 1503,
  SC_TABLE = 1504,
  SC_NOQUERIES = 1506,
  SC_SCORES = 1507,
  SC_MEANS = 1508,
  SC_NOTBANK = 1013,
  FB_NOSPEC = 1351,
  FB_NOWEIGHTS = 1364,
  FB_WEIGHTVEC = 1375,
  FB_TERMSTORE = 1380,
  FB_TERMFILE = 1381,
  FB_NORELEVANT = 1382,
  FB_RELDOCS = 1383,
  FB_RELDOCSOTHER = 1384,
  FB_DELETED = 1385,
  FB_DELETEDOTHER = 1386,
  FB_CHAINS = 1360,
  FB_STREAM = 1361,
  FB_OPEN = 1362,
  FB_CONTEXT = 1366,
};

// The text of a termsfound row (52 bytes, zero-padded).
std::string TermRowText(const std::vector<int32_t>& row);

// Weight vector of A words per term id (T ids): from row 1 of termweight
// ("WeightSource" 1) or from the specification's weighted terms matched
// against termsfound; cells without a weight get the default. 0 or a code.
int32_t LoadTermWeights(ResultRows& db, std::vector<int32_t>& weights, int32_t T, int32_t A, int32_t scale,
                        int32_t* weighted);

// The scoring run over an open result database; 0 or a code.
int32_t ComputeScoresOn(ResultRows& db);
// The scoring run over the result database named by "DatabaseName".
int32_t ComputeScores();

// Centroid relevance: x against S, as a percentage.
int32_t FeedbackRelevance(double x, double S);
// Relevance feedback over an open result database; 0 or a code.
int32_t RelevanceFeedbackOn(ResultRows& db);
// Relevance feedback over the result database named by "DatabaseName".
int32_t RelevanceFeedback();

}  // namespace vendrika
