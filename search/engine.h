// Engine files: engine.une (plain) or engine.dat (substituted lines), read
// into a specification's EngineNames table and EngineRecords record table,
// one 1040-byte EngineRecord per engine; the groups file engine.gdb; and the
// registration of engines that the Engine List does not know yet.
#pragma once

#include <cstdint>
#include <string>

#include "search/linefile.h"
#include "search/uspc.h"

namespace vendrika {

// EngineRecord layout: the application reads these offsets.
namespace engrec {
constexpr uint32_t kSize = 1040;
constexpr uint32_t kName = 0, kNameW = 100;
constexpr uint32_t kText2 = 100, kText2W = 100;
constexpr uint32_t kValid = 200;
constexpr uint32_t kTokens = 204, kTokenW = 10, kTokenCount = 7;
constexpr uint32_t kNumber4 = 276;
constexpr uint32_t kUrl = 280, kUrlW = 100;
constexpr uint32_t kListA = 380;
constexpr uint32_t kListB = 388;
constexpr uint32_t kText10 = 396, kText10W = 100;
constexpr uint32_t kNumber11 = 496;
constexpr uint32_t kCategory = 500, kCategoryW = 100;
constexpr uint32_t kText13 = 600, kText13W = 100;
constexpr uint32_t kNumber14 = 700;
constexpr uint32_t kText15 = 704, kText15W = 100;
constexpr uint32_t kText16 = 804, kText16W = 15;
constexpr uint32_t kText17 = 819, kText17W = 15;
constexpr uint32_t kText18 = 834, kText18W = 100;
constexpr uint32_t kText19 = 934, kText19W = 102;
constexpr uint32_t kNumber20 = 1036;
}  // namespace engrec

// The substitution that engine.dat lines pass through: each character at
// position i is looked up in column i mod 80 of a 95 x 80 table; found in
// row r it becomes 32 + r. The table is data (data/engine.sub).
void EngineSubstitute(char* line);
// The inverse, used to write engine.dat files.
void EngineUnsubstitute(char* line);
// Entry (row, column) of the table.
uint32_t EngineSubTable(int row, int column);

// Reads an engine file into the tables. plain = 1 for engine.une. 0, or -1
// for a null argument, a store that runs out, or a field that does not fit.
int LoadEngineFile(LineFile& file, uint32_t records, uint32_t names, uint32_t store, int plain);
void EngineTableClear(uint32_t records);
int LoadEngineGroups(UserSpec spec, const char* path);
int RegisterNewEngines(UserSpec spec);

}  // namespace vendrika
