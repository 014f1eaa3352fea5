// Search services reached through engsearch whose own work is built
// elsewhere: the ranking pass, the scoring run, relevance feedback, the
// results page and the engine update. Until each is built here it answers
// as its operation does on failure.
#pragma once

#include <cstdint>

namespace vendrika {

int32_t RankSearchResults(const char* searchdb, const char* resultdb);  // -1
int32_t RelevanceFeedback();                                            // -1
int32_t ComputeScores();                                                // -1
uint32_t ResultsPageBegin(const char* page, const char* store);         // 0: no page
int32_t ResultsPageItem(const char* url, const char* title, uint32_t store, int32_t score);  // 1
int32_t ResultsPageEnd(uint32_t store, const char* extra);              // -1: no page open
int32_t UpdateEngineFiles(const char* url, uint32_t spec, int32_t groups);  // 1001 / 1006

}  // namespace vendrika
