// The search settings of the current user specification, each read through
// one accessor that applies its default or clamp.
#pragma once

#include <cstdint>

namespace vendrika {

constexpr int32_t kNoUserSpec = 1530;   // no current user specification
constexpr int32_t kNoSpecTable = 1531;  // the specification lacks the section

int32_t GetMaximumDBSize(int32_t* out);
int32_t GetMultipleMethods(int32_t* out);
int32_t GetRelevanceFeedback(int32_t* out);
int32_t GetMethodSelection(int32_t* out);
int32_t GetQueryFormat(int32_t* out);
int32_t GetThreshold(int32_t* out);
int32_t GetStandardDeviationVSM(int32_t* out);
int32_t GetURLThresholds(int32_t* bytes, int32_t* count, int32_t* minmemory);
int32_t GetWeightMethod(int32_t* out);
int32_t GetWeightSource(int32_t* out);

int32_t GetDatabaseName(char* buffer, int32_t size);
int32_t GetSearchSpeed();
int32_t GetNetworkTimeout();
int32_t GetUseProxy();
int32_t GetPortNumber();
int32_t GetProxyServer(char* buffer, int32_t size);
int32_t GetProximityDistance(int32_t op);

uint32_t GetExcludeList();
uint32_t GetSpecQueries();

}  // namespace vendrika
