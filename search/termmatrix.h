// The term matrix of a run: the query strings of the specification
// compiled into programs over the run's term ids (proximity terms, then
// phrases, then words, then weighted-only terms), the group rows that let
// the position matrix recognise phrases and proximity expressions, the
// truncation patterns and the term weights.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "search/query.h"
#include "search/queryengine.h"

namespace vendrika {

enum : int32_t {
  TM_PROGRAMS = 1200,
  TM_CONTEXT = 1201,
  TM_GROUPROWS = 1202,
  TM_QUERYDIM = 1203,    // more non-empty queries than the query dimension holds
  TM_NOSPEC = 1204,
  TM_NOWEIGHTS = 1205,
  TM_METHODDIM = 1206,   // the method dimension holds fewer than 5 methods
  TM_TERMINDEX = 1207,   // a term does not fit the term index or the term dimension
  TM_FEEDBACK = 1208,
  TM_NOLISTS = 1209,
  TM_NOENGINE = 1210,
  TM_DBNAME = 1353,
  TM_DBOPEN = 1354,
};

// Writes the termsfound row of a term id (52 bytes, zero-padded).
using TermsFoundWriter = std::function<void(uint32_t id, const std::string& text)>;

struct QueryRecord {
  QueryParseContext* ctx = nullptr;
  int32_t method = 1;
  int32_t Q = 0;
  uint32_t queries = 0;  // the UserQueryStrings list
  std::vector<std::vector<int32_t>> programs;
};

int BuildTermMatrix(QueryEngine* e, TermIndex* index, const TermsFoundWriter& tf, uint32_t queries, int32_t* method);
int BuildQueryTerms(QueryRecord& r);
int LoadQueryTermWeights(QueryEngine* e, TermIndex* index, const TermsFoundWriter& tf, int32_t* highest);

// Relevance feedback's term lists, collected from the documents the
// specification names for feedback (search/feedback.cpp).
int CollectFeedbackTerms(QueryParseContext* ctx, std::vector<std::vector<int32_t>>& lists);

}  // namespace vendrika
