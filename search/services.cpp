#include "search/services.h"

#include "search/userspec.h"

// Weak stand-ins: the service's own definition, where one is built, takes
// their place at link time.
namespace vendrika {

__attribute__((weak)) int32_t RankSearchResults(const char*, const char*) { return -1; }
__attribute__((weak)) int32_t RelevanceFeedback() { return -1; }
__attribute__((weak)) int32_t ComputeScores() { return -1; }

__attribute__((weak)) int32_t UpdateEngineFiles(const char* url, uint32_t spec, int32_t) {
  if (!url || !UserSpecValid(spec)) return 1001;
  return 1006;  // the engine page cannot be fetched here yet
}

}  // namespace vendrika
