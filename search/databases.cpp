#include "search/databases.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "runtime/ossvc.h"
#include "runtime/rtfile.h"
#include "runtime/rtstring.h"

namespace vendrika {

std::string DbFileName(const char* name, const char* ext) {
  if (!name) return {};
  char buf[4096];
  size_t n = std::strlen(name);
  if (n >= sizeof buf) return {};
  std::memcpy(buf, name, n + 1);
  if (pathmerge(buf, sizeof buf, ext) < 0) return {};
  return buf;
}

namespace {
bool exists(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

int32_t SearchDbCopy(const char* a, const char* b) {
  if (!a || !b) return -1;
  std::string adba = DbFileName(a, "dba"), bdba = DbFileName(b, "dba");
  std::string aifs = DbFileName(a, "ifs"), bifs = DbFileName(b, "ifs");
  if (adba.empty() || bdba.empty() || aifs.empty() || bifs.empty()) return -1;
  if (!exists(adba) || !exists(aifs)) return -1;
  std::string au = strupper(adba.c_str());
  if (au == strupper(bdba.c_str())) return 0;
  if (!filecopy(adba.c_str(), bdba.c_str(), 1)) return -1;
  return filecopy(aifs.c_str(), bifs.c_str(), 1) ? 0 : -1;
}

}  // namespace vendrika
