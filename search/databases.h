// The search database (<name>.dba with its page store <name>.ifs, read
// only), the result database of a ranking run and the link database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/query.h"

namespace vendrika {

// The name with its extension replaced (directory and file name kept).
std::string DbFileName(const char* name, const char* ext);

// Copies database a (.dba and .ifs) to b; 0, or -1. Nothing is copied when
// the two .dba names are the same text ignoring case; an existing target fails.
int32_t SearchDbCopy(const char* a, const char* b);

struct tKeyFile;
struct tStore;
struct tRecStream;
struct tArray;
struct tStoreDriver;
struct tItemList;
struct tBank;
struct tLevelOps;
struct QueryEngine;

// Bank entries for the tools and tests that make databases: a dimension of
// a size, and an array of the given sizes (first varying fastest) with
// zeroed elements. false when the bank cannot take them.
bool BankAddDimension(tBank* b, const char* name, uint32_t size);
bool BankAddArray(tBank* b, const char* name, const std::vector<uint32_t>& sizes);
// The size of a dimension: 0 with status 0, 20 (no such name), 21 (no data
// bank) or another status of the lookup.
uint32_t DimensionSize(tRecStream* s, const char* name, uint32_t* status);
// Words of one row of an array (its elements over its last size).
uint32_t ArrayRowWords(const tArray* a);
// Rows of an array (its last size).
uint32_t ArrayRows(const tArray* a);

// The search database: one open at a time.
int32_t SearchDbOpen(const char* name);
int32_t SearchDbClose();
int32_t SearchDbUrlCount();
int32_t SearchDbEngineCount();
tRecStream* SearchDbSet();
tKeyFile* SearchDbPageStore();
int32_t SearchDbUrlsDeleted(int32_t n);

// The ranking run's record; one run at a time.
// The ranking pass's own working state (search/ranking.cpp), made with the
// run and gone with it.
struct RankPassState;

struct RankSession {
  std::shared_ptr<RankPassState> pass;
  uint32_t memlength = 0;  // the memory status record's length field
  tStoreDriver* chain = nullptr;
  tStore* ifs = nullptr;        // <b>.ifs
  tStore* dba = nullptr;        // <b>.dba
  tRecStream* stream = nullptr;
  tKeyFile* terms = nullptr;    // keyed file 2: the term index
  tKeyFile* pages = nullptr;    // keyed file 1: the page index
  tStore* lexstore = nullptr;
  tKeyFile* lexicon = nullptr;
  tKeyFile* exclusion = nullptr;  // borrowed from the specification
  tArray *urlname = nullptr, *urltitle = nullptr, *annotation = nullptr, *hits = nullptr, *termsfound = nullptr,
         *count = nullptr, *finalscore = nullptr;
  QueryEngine* engine = nullptr;
  tStore* work = nullptr;
  tItemList* worklist = nullptr;
  tArray *totalcount = nullptr, *links = nullptr, *termweight = nullptr, *postings = nullptr, *doccount = nullptr,
         *termcount = nullptr, *mebir = nullptr, *ebir = nullptr, *boolean = nullptr, *fuzzy = nullptr,
         *vsm = nullptr, *linksdbflag = nullptr;
  tStore* linkdba = nullptr;
  tRecStream* linkstream = nullptr;
  tArray *linkurlname = nullptr, *linkurlcount = nullptr;
  tStoreDriver* chain2 = nullptr;
  tStore* mem2 = nullptr;
  int32_t linkcapacity = 0, linkcount = 0;
  int32_t bytes = 0, pagecount = 0, bytethreshold = 0, countthreshold = 0, enginecapacity = 0;
  uint32_t minmemory = 0;
  int32_t maxdbsize = 0;
  uint32_t ifsend = 0, ifspages = 0;  // where the last page text kept in ifs ended (an IfsTail)
};

RankSession& CurrentRankSession();
int32_t RankDbOpen(const char* name, uint32_t queries, int32_t, int32_t* method);
// Both return 0, or 1002 (1003) when the result database (its page store)
// could not be written back.
int32_t RankDbFinish();
int32_t RankDbClose();
// The medium under the run's stores: the file driver, or for a test one
// that fails (nullptr goes back to the file driver).
void RankDbSetMedium(const tLevelOps* ops);
int32_t LinkDbCreate();
void LinkDbFlush();
int32_t RankLookupErr(uint32_t status, int32_t notfound, int32_t badheader, int32_t other);

// Layout of the databases, shared by the reader here and the tools that
// make databases.
namespace dbfmt {
// Keyed files of a page store (.ifs): keys are texts without a NUL.
constexpr uint32_t kPages = 1;     // URL -> {u32 offset, u32 length}
constexpr uint32_t kTerms = 2;     // term text, no data part (result databases)
constexpr uint32_t kPageData = 8;
// The lexicon (lexicon.ifs, keyed file 1) holds lower-case stop words
// without a NUL and no data part; exclude-list keys are words as written.
constexpr uint32_t kLexiconWords = 1;
constexpr uint32_t kTermsFoundRow = 52;  // bytes of a termsfound row
constexpr uint32_t kUrlNameMax = 254;    // characters of a urlname row
constexpr uint32_t kTitleMax = 64;       // characters of a result urltitle row
constexpr uint32_t kTitleRead = 68;      // bytes a search database's urltitle row may hold
constexpr uint32_t kAnnotationsRow = 204;
constexpr uint32_t kLinkTextMax = 254;
constexpr uint32_t kUrlMax = 1023;       // characters of a page's URL key
// A dimension is a bank entry of one dimension whose size is the
// dimension's size; it holds no elements. Per-page arrays have the page
// (URL) as their last dimension: a row is everything of one page.
// Element runs (hits) have three dimensions {1, page, engine}.
}  // namespace dbfmt

// The term index of a run over a keyed file (borrowed).
class StoreTermIndex : public TermIndex {
 public:
  explicit StoreTermIndex(tKeyFile* kf) : kf_(kf) {}
  uint32_t put(std::string_view key) override;
  uint32_t find(std::string_view key) const override;
  std::string key(uint32_t n) const override;
  uint32_t count() const override;

 private:
  tKeyFile* kf_;
};

// The links of a ranking run: collected in a keyed file of a memory store
// (key the link text, data a u32 count) up to the link capacity.
int LinkCollectStart(int32_t capacity);
bool LinkCollecting();
void LinkDbAddUrl(const char* text, int32_t limit);
int32_t LinkCount();
// Link n (1-based): its text and count; false when there is no link n.
bool LinkGet(uint32_t n, std::string& text, uint32_t& count);
void LinkCollectStop();
// Writes the line of a link database failure to VendrikaLink.err; the
// code, or 1071 when the file cannot be written.
int32_t LinkDbWriteError(int32_t code);

}  // namespace vendrika
