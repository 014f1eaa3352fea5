// The user specification: queries, engines, filter domains, excluded and
// weighted terms and the settings sections, loaded from and saved to a
// ".spc" text file. In memory a UserSpec is a block of 23 handle words in the
// run-time arena; the handle of a specification is the block's address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/linefile.h"

namespace vendrika {

enum UserSpecField : int {
  US_Store = 0,
  US_UserQueryStrings,
  US_QueryStrings,
  US_EngineGroupNames,
  US_EngineGroups,
  US_EngineNames,
  US_EngineRecords,
  US_EngineList,
  US_FilterGroupNames,
  US_FilterGroups,
  US_FilterDomainList,
  US_FilterValues,
  US_ExcludeList,
  US_ExcludeGroupNames,
  US_ExcludeGroups,
  US_WeightedTerms,
  US_WeightValues,
  US_LimitValues,
  US_NetworkValues,
  US_NetworkStrings,
  US_ApplicationValues,
  US_ApplicationStrings,
  US_FeedbackDocNumbers,
  US_FieldCount
};

using UserSpec = uint32_t;  // arena address of the 23-word block; 0 is none

// The field word of a live specification; 0 for a spec that is not one.
uint32_t UserSpecField(UserSpec spec, int field);
// True when spec is a specification made here and not yet destroyed.
bool UserSpecValid(UserSpec spec);

// Allocates a zeroed block and fills it over the store (a store handle of
// uspcstore.h); the new specification, or 0 when store is 0 or a creation
// fails (the store is then closed). UserSpecCreate does the same on a
// caller's zeroed block of 23 words.
UserSpec UserSpecNew(uint32_t store);
int UserSpecCreate(uint32_t block, uint32_t store);
int UserSpecDestroy(UserSpec spec);

UserSpec LoadUserSpecifications(const char* path);
// The section headers of a specification file ("[User Query Strings]" to
// "[Relevance Feedback Document Numbers]"), in the order the loader reads them.
const std::vector<std::string>& UserSpecSectionHeaders();
int SaveUserSpecifications(const char* path, UserSpec spec);
UserSpec CurrentUserSpec();

uint32_t UserSpecGetStore(UserSpec s);
uint32_t UserSpecGetUserQueryStrings(UserSpec s);
uint32_t UserSpecGetEngineGroupNames(UserSpec s);
uint32_t UserSpecGetEngineGroups(UserSpec s);
uint32_t UserSpecGetEngineNames(UserSpec s);
uint32_t UserSpecGetEngineRecords(UserSpec s);
uint32_t UserSpecGetEngineList(UserSpec s);
uint32_t UserSpecGetFilterGroupNames(UserSpec s);
uint32_t UserSpecGetFilterGroups(UserSpec s);
uint32_t UserSpecGetFilterDomainList(UserSpec s);
uint32_t UserSpecGetFilterValues(UserSpec s);
uint32_t UserSpecGetExcludeList(UserSpec s);
uint32_t UserSpecGetExcludeGroupNames(UserSpec s);
uint32_t UserSpecGetExcludeGroups(UserSpec s);
uint32_t UserSpecGetWeightedTerms(UserSpec s);
uint32_t UserSpecGetWeightValues(UserSpec s);
uint32_t UserSpecGetLimitValues(UserSpec s);
uint32_t UserSpecGetNetworkValues(UserSpec s);
uint32_t UserSpecGetNetworkStrings(UserSpec s);
uint32_t UserSpecGetApplicationValues(UserSpec s);
uint32_t UserSpecGetApplicationStrings(UserSpec s);
uint32_t UserSpecGetFeedbackDocNumbers(UserSpec s);

int32_t GetSpecIntValue(uint32_t table, const char* key);
int32_t GetSpecStringValue(uint32_t table, const char* key, char* buffer, int32_t size);
int32_t SetSpecIntValue(uint32_t table, const char* key, int32_t value);
int32_t SetSpecStringValue(uint32_t table, const char* key, const char* text);

// Section readers shared with the engine groups file: 0 or nonzero.
int ReadKeyedSection(LineFile& f, uint32_t table);
int ReadGroupSection(LineFile& f, uint32_t names, uint32_t tree, uint32_t members);
// Rewinds and reads until a line containing the header; false when none does.
bool FindSection(LineFile& f, const char* header);

// Signed decimal at the start of a text (optional sign, digits); 0 without digits.
int32_t SpecAtoi(const char* text);

}  // namespace vendrika
