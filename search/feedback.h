// The feedback term lists: the words of the documents the user marked,
// which replace the queries of a ranking run when the setting
// "RelevanceFeedback" is 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

struct QueryParseContext;

constexpr size_t kFeedbackListIds = 126;
constexpr size_t kFeedbackLists = 5;
constexpr size_t kFeedbackDocWords = 127;

// Codes of the collection.
enum : int32_t {
  FT_CHAIN = 1358,
  FT_STORE = 1359,
  FT_NOSPEC = 1351,
  FT_NODOCS = 1352,
  FT_NOPAGES = 1355,
  FT_BUFFER = 1356,
};

// The words of a document text as feedback terms: lower-cased, at most 127
// words, stop words skipped; the document's distinct words in order of
// first occurrence, and for each word of the text its 1-based number among
// them. 0, 1306 (a word of the exclude list) or 1300 (no lexicon).
int32_t LexiconTerms(QueryParseContext* ctx, std::string_view text, std::vector<std::string>& distinct,
                     std::vector<uint32_t>& numbers);

// Fills lists of at most 126 term ids each, ended by 0, from the documents
// of the current specification's feedback document numbers (pages of the
// open search database). The words join the run's term index. 0 or a code.
int CollectFeedbackTerms(QueryParseContext* ctx, std::vector<std::vector<int32_t>>& lists);

// The ids of the document being read when the five lists were full, which
// did not fit them, in the last collection (later documents are not read).
size_t FeedbackTermsCut();

}  // namespace vendrika
