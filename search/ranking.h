// The ranking pass: every stored page of a search database is split into
// words, the query terms found are counted by the run's query engine, and
// the relevant pages go into the result database with their counts,
// scores and links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vendrika {

// What the last ranking run did.
struct RankStats {
  int32_t pages = 0;     // pages read from the search database
  int32_t kept = 0;      // pages written to the result database
  int32_t rejected = 0;  // pages scanned and not kept (not relevant or excluded)
  int32_t failed = 0;    // pages that could not be read or kept (-1, -6, -7, -8)
  int32_t last = 0;      // the result of the last page indexed
};
const RankStats& RankLastRun();

// Ranks search database a into result database b with the specification
// <b>.spc. Answers 0 on success (what happened to the pages is in
// RankLastRun), or the code of the step that failed.
int32_t RankSearchResults(const char* a, const char* b);

// The page passes of an open run: the relevance 0-100, or -2 (excluded),
// -6 (no free URL row), -7 (term index full), -8 (too little memory); the
// vector-space pass answers 0 for a page it keeps.
int32_t RankIndexPage(const char* url, const char* title, const char* text, int32_t length);
int32_t RankIndexPageVsm(const char* url, const char* title, const char* text, int32_t length);

// Scans the anchor tag whose 'a' is at text[start]; counts a web link into
// *links (and the link database). Answers where the caller goes on looking
// for the tag's '>'.
int32_t HtmlHrefScan(const char* text, int32_t start, int32_t last, int32_t* links);

// The words of a page as the ranking sees them, lower-cased and cut to 50
// characters: a lone ' , - . _ is a word, numbers are skipped, tags are
// skipped (anchors counted into *links). The callback answers false to end
// the scan.
void RankWords(const char* text, int32_t length, int32_t* links, const std::function<bool(std::string_view)>& word);

}  // namespace vendrika
