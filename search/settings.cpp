/*
 * Reads single keys from sections of the current user specification and replaces values that are
 * out of range. The specification is looked up afresh on every call, so a change of the current
 * one shows at the next call. Number accessors either return a code and hand the value out through
 * a pointer or, like the network ones, return the value itself.
 */
#include "search/settings.h"

#include "search/uspc.h"

namespace vendrika {
namespace {

// The table of a section of the current specification, or the code why not.
int32_t table(int field, uint32_t& t) {
  UserSpec s = CurrentUserSpec();
  if (!s) return kNoUserSpec;
  t = UserSpecField(s, field);
  return t ? 0 : kNoSpecTable;
}

// Reads an [Application Values] key: the code, and the raw value in v.
int32_t appvalue(const char* key, int32_t& v) {
  uint32_t t = 0;
  int32_t rc = table(US_ApplicationValues, t);
  if (rc == 0) v = GetSpecIntValue(t, key);
  return rc;
}

int32_t netvalue(const char* key) {
  uint32_t t = 0;
  // A missing specification and a missing section both come back as -1 here, so the caller cannot
  // tell them apart.
  if (table(US_NetworkValues, t) != 0) return -1;
  return GetSpecIntValue(t, key);
}

}  // namespace

int32_t GetMaximumDBSize(int32_t* out) {
  *out = 0;
  int32_t v = 0, rc = appvalue("MaximumDBSize", v);
  if (rc == 0) *out = v;
  return rc;
}

int32_t GetMultipleMethods(int32_t* out) {
  *out = 0;
  int32_t v = 0, rc = appvalue("MultipleMethods", v);
  if (rc == 0) *out = v == 1 ? 1 : 0;
  return rc;
}

int32_t GetRelevanceFeedback(int32_t* out) {
  *out = 0;
  int32_t v = 0, rc = appvalue("RelevanceFeedback", v);
  if (rc != 0) return rc;
  *out = v;
  // A negative setting is still handed out, but the -1 makes BuildTermMatrix stop with
  // TM_FEEDBACK.
  return v < 0 ? -1 : 0;
}

int32_t GetMethodSelection(int32_t* out) {
  *out = 1;
  int32_t v = 0, rc = appvalue("MethodSelection", v);
  if (rc == 0) *out = v >= 1 && v <= 5 ? v : 1;
  return rc;
}

int32_t GetQueryFormat(int32_t* out) {
  *out = -1;
  int32_t v = 0, rc = appvalue("QueryFormat", v);
  if (rc == 0) *out = v;
  return rc;
}

// Unlike the accessors above, nothing is preset: on failure *out keeps the caller's value, so
// initialise it first.
int32_t GetThreshold(int32_t* out) {
  int32_t v = 0, rc = appvalue("Threshold", v);
  if (rc == 0) *out = v < 1 ? 12 : v;
  return rc;
}

int32_t GetStandardDeviationVSM(int32_t* out) {
  int32_t v = 0, rc = appvalue("StandardDeviationVSM", v);
  if (rc == 0) *out = v < 0 ? 0 : v > 4 ? 4 : v;
  return rc;
}

int32_t GetURLThresholds(int32_t* bytes, int32_t* count, int32_t* minmemory) {
  // Values outside the range turn into the default, not the nearest bound: a count of 1001 becomes
  // 100, while 0 stays 0. Only the first code is tested, as all three keys sit in the same
  // section.
  constexpr int32_t kGiB = 1073741824;
  int32_t v = 0, rc = appvalue("URLByteThreshold", v);
  if (rc != 0) return rc;
  *bytes = v < 0 || v > kGiB ? 1048576 : v;
  appvalue("URLCountThreshold", v);
  *count = v < 0 || v > 1000 ? 100 : v;
  appvalue("URLMinMemory", v);
  *minmemory = v < 0 || v > kGiB ? 10485760 : v;
  return 0;
}

int32_t GetWeightMethod(int32_t* out) {
  int32_t v = 0, rc = appvalue("WeightMethod", v);
  if (rc == 0) *out = v == 1 ? 1 : 0;
  return rc;
}

int32_t GetWeightSource(int32_t* out) {
  int32_t v = 0, rc = appvalue("WeightSource", v);
  if (rc == 0) *out = v == 1 ? 1 : 0;
  return rc;
}

int32_t GetDatabaseName(char* buffer, int32_t size) {
  uint32_t t = 0;
  int32_t rc = table(US_ApplicationStrings, t);
  if (rc == 0) GetSpecStringValue(t, "DatabaseName", buffer, size);
  return rc;
}

int32_t GetSearchSpeed() {
  int32_t v = 0;
  return appvalue("SearchSpeed", v) == 0 ? v : -1;
}

int32_t GetNetworkTimeout() { return netvalue("NetworkTimeout"); }
int32_t GetUseProxy() { return netvalue("UseProxy"); }
int32_t GetPortNumber() { return netvalue("PortNumber"); }

int32_t GetProxyServer(char* buffer, int32_t size) {
  uint32_t t = 0;
  if (table(US_NetworkStrings, t) != 0) return -1;
  return GetSpecStringValue(t, "ProxyServer", buffer, size);
}

int32_t GetProximityDistance(int32_t op) {
  // Operators pair up on one key, so -4 and -7 both read NearDistance. An operator outside -4 to
  // -9, a failed lookup or a value below 1 gives 10.
  const char* key = op == -4 || op == -7   ? "NearDistance"
                    : op == -5 || op == -8 ? "BeforeDistance"
                    : op == -6 || op == -9 ? "AfterDistance"
                                           : nullptr;
  int32_t v = 0;
  if (!key || appvalue(key, v) != 0) return 10;
  return v < 1 ? 10 : v;
}

uint32_t GetExcludeList() { return UserSpecGetExcludeList(CurrentUserSpec()); }
uint32_t GetSpecQueries() { return UserSpecGetUserQueryStrings(CurrentUserSpec()); }

}  // namespace vendrika
