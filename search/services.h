// Search services reached through engsearch: the ranking pass, the scoring
// run, relevance feedback (search/) and the engine update (net/).
#pragma once

#include <cstdint>

namespace vendrika {

int32_t RankSearchResults(const char* searchdb, const char* resultdb);
int32_t RelevanceFeedback();
int32_t ComputeScores();
int32_t UpdateEngineFiles(const char* url, uint32_t spec, int32_t groups);

}  // namespace vendrika
