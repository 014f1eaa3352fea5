// The result database made for the search at hand, and the best of its
// pages put on a results page.
#pragma once

#include <cstdint>

#include "search/corpus.h"

namespace vendrika {

// The most count cells (terms x pages) a result database is given: the
// count array holds a row of A x T words per page.
constexpr uint64_t kResultCellsMax = uint64_t(1) << 25;

// The shape a result database needs for search database `search` and the
// queries of the specification `<result>.spc`: a URL row per page, a term
// row for every distinct word the pages hold and every term the queries
// can make, a query row per query. The term rows are cut to keep
// kResultCellsMax (the ranking then reports the pages it ranked on part of
// their words). 0, or the code of the step that failed (SearchDbOpen's
// 1032, 1026 for the specification, -1 for a page store that cannot be read).
int32_t ResultDbShape(const char* search, const char* result, ResultShape* shape);

// Makes the result database <result>.dba afresh with that shape (it holds
// nothing a user made: a ranking run fills it). 0, or a code as above,
// 1069 when it cannot be written.
int32_t ResultDbPrepare(const char* search, const char* result);

// Puts the best `count` pages of result database <result>.dba on the open
// results page (page index `index`), best final score first and, among
// equal scores, in row order; pages without a final score are no hits.
// Answers the number put on the page, or -1 when the database cannot be
// read.
int32_t ResultsAddBest(const char* result, uint32_t index, int32_t count);

}  // namespace vendrika
