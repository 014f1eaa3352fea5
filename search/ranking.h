// The ranking pass: every stored page of a search database is split into
// words, the query terms found are counted by the run's query engine, and
// the relevant pages go into the result database with their counts,
// scores and links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vendrika {

// What the last ranking run did with the pages of the search database.
struct RankStats {
  int32_t pages = 0;     // pages read from the search database
  int32_t kept = 0;      // pages written to the result database
  int32_t rejected = 0;  // pages scanned and not kept (not relevant or excluded)
  int32_t deleted = 0;   // pages the search program marked deleted
  int32_t dropped = 0;   // pages lost for a capacity: norow + memory
  int32_t norow = 0;     //   no free URL row in the result database (-6)
  int32_t memory = 0;    //   too little free memory (-8)
  int32_t failed = 0;    // pages that could not be read or stored: unread + unstored
  int32_t unread = 0;    //   the page text could not be read
  int32_t unstored = 0;  //   the page could not be written to the result database (-1)
  int32_t partial = 0;   // kept pages ranked on part of their words, the term index being full
  int64_t unindexed = 0; //   the words those pages left out of the index
  int32_t terms = 0;     // the term capacity of the result database
  int32_t found = 0;     // pages the search program found, when it kept fewer (MaxPages)
  int32_t maxpages = 0;  // the specification's MaxPages
  int32_t last = 0;      // the result of the last page indexed
  std::string database;  // the result database's file
};
const RankStats& RankLastRun();
// The run's counts in one line, as the search log and the results page
// show them (empty before the first run).
std::string RankReport(const RankStats& s);
// The report of the last run when it filled result database `name`, else
// empty.
std::string RankReportFor(const char* name);
// One count of the last run by its name (pages, kept, rejected, deleted,
// dropped, failed, partial, found, and the reasons norow, memory, unread,
// unstored); -1 for an unknown name.
int32_t RankCount(const char* name);

// A ranking run that lost pages (dropped or failed): the run went on and
// the counts say what was lost.
constexpr int32_t kRankPagesLost = 1068;

// Ranks search database a into result database b with the specification
// <b>.spc. Answers 0 when every page was ranked, kRankPagesLost when a
// page was dropped or failed (what happened to the pages is in
// RankLastRun and the search log), or the code of the step that failed.
int32_t RankSearchResults(const char* a, const char* b);

// The page passes of an open run: the relevance 0-100, or -1 (not
// stored), -2 (excluded), -6 (no free URL row), -8 (too little memory); the
// vector-space pass answers 0 for a page it keeps. A full term index ends
// no page: the page is ranked on the words the index holds.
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
