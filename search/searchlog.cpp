/*
 * Posts search messages to the run-time log and keeps the newest 256 of them in one process-wide
 * list for reading back.
 */
#include "search/searchlog.h"

#include "runtime/errsys.h"

namespace vendrika {
namespace {
std::vector<std::pair<std::string, std::string>>& records() {
  static std::vector<std::pair<std::string, std::string>> r;
  return r;
}
}  // namespace

void searchlog(const std::string& text, const char* category) {
  auto& r = records();
  // Trimmed before the append: with 256 held, the oldest goes first.
  if (r.size() >= 256) r.erase(r.begin());
  r.emplace_back(category ? category : "General", text);
  logpost("Search", text.c_str(), int(text.size()), 15, 2, category);
}

const std::vector<std::pair<std::string, std::string>>& searchlogrecords() { return records(); }
void searchlogclear() { records().clear(); }

}  // namespace vendrika
