// The search database (<name>.dba with its page store <name>.ifs, read
// only), the result database of a ranking run and the link database.
#pragma once

#include <cstdint>
#include <string>

#include "search/query.h"

namespace vendrika {

// The name with its extension replaced (directory and file name kept).
std::string DbFileName(const char* name, const char* ext);

// Copies database a (.dba and .ifs) to b; 0, or -1. Nothing is copied when
// the two .dba names are the same text ignoring case; an existing target fails.
int32_t SearchDbCopy(const char* a, const char* b);

struct tKeyFile;
struct tStore;

// Layout of the databases, shared by the reader here and the tools that
// make databases.
namespace dbfmt {
// Keyed files of a page store (.ifs): keys are texts without a NUL.
constexpr uint32_t kPages = 1;     // URL -> {u32 offset, u32 length}
constexpr uint32_t kTerms = 2;     // term text, no data part (result databases)
constexpr uint32_t kPageData = 8;
// The lexicon (lexicon.ifs, keyed file 1) holds lower-case stop words
// without a NUL and no data part; exclude-list keys are words as written.
constexpr uint32_t kTermsFoundRow = 52;  // bytes of a termsfound row
constexpr uint32_t kUrlNameMax = 254;    // characters of a urlname row
constexpr uint32_t kTitleMax = 64;       // characters of a result urltitle row
constexpr uint32_t kTitleRead = 68;      // bytes a search database's urltitle row may hold
constexpr uint32_t kAnnotationsRow = 204;
constexpr uint32_t kLinkTextMax = 254;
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
