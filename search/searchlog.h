// Where the search services log their failures: the run-time log, category
// "ERROR" or "WEB_ERRORS", level 15, kind 2. The last records are also kept
// in memory, where tests read them.
#pragma once

#include <string>
#include <vector>

namespace vendrika {

void searchlog(const std::string& text, const char* category = "ERROR");
// Records posted so far (category, then text), oldest first.
const std::vector<std::pair<std::string, std::string>>& searchlogrecords();
void searchlogclear();

}  // namespace vendrika
