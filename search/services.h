// Search services reached through engsearch whose own work is built
// elsewhere: the ranking pass, the scoring run, relevance feedback and the
// engine update. Until each is built here it answers
// as its operation does on failure.
#pragma once

#include <cstdint>

namespace vendrika {

int32_t RankSearchResults(const char* searchdb, const char* resultdb);  // -1
int32_t RelevanceFeedback();                                            // -1
int32_t ComputeScores();                                                // -1
int32_t UpdateEngineFiles(const char* url, uint32_t spec, int32_t groups);  // 1001 / 1006

}  // namespace vendrika
