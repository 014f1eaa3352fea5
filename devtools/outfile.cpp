/*
 * Data is written to a temporary name carrying the process id, and f is non-null only while that
 * stream is open, so an abandon after a commit, as in the destructor, does nothing.
 */
#include "devtools/outfile.h"

#include <unistd.h>

namespace vendrika {

bool tOutFile::open(const std::string& name) {
  abandon();
  target = name;
  temp = name + ".tmp" + std::to_string(getpid());
  f = fopen(temp.c_str(), "wb");
  return f != nullptr;
}

bool tOutFile::commit(bool writefailed) {
  if (!f) return false;
  const bool closed = fclose(f) == 0;
  f = nullptr;
  if (writefailed || !closed || rename(temp.c_str(), target.c_str()) != 0) {
    remove(temp.c_str());
    return false;
  }
  return true;
}

bool tOutFile::commitpair(tOutFile& a, bool afailed, tOutFile& b, bool bfailed) {
  // Each close has its own initializer, so b is closed even when a's close fails; a null f counts
  // as a failure.
  const bool aclosed = a.f && fclose(a.f) == 0, bclosed = b.f && fclose(b.f) == 0;
  a.f = b.f = nullptr;
  if (afailed || bfailed || !aclosed || !bclosed) {
    remove(a.temp.c_str());
    remove(b.temp.c_str());
    return false;
  }
  // The second rename can fail after the first target is already replaced, so its old file stays
  // under this name until both are done.
  const std::string kept = a.target + ".old" + std::to_string(getpid());
  const bool hadold = rename(a.target.c_str(), kept.c_str()) == 0;
  if (rename(a.temp.c_str(), a.target.c_str()) != 0) {
    if (hadold) rename(kept.c_str(), a.target.c_str());
    remove(a.temp.c_str());
    remove(b.temp.c_str());
    return false;
  }
  if (rename(b.temp.c_str(), b.target.c_str()) != 0) {
    if (hadold) rename(kept.c_str(), a.target.c_str());
    else remove(a.target.c_str());
    remove(b.temp.c_str());
    return false;
  }
  if (hadold) remove(kept.c_str());
  return true;
}

void tOutFile::abandon() {
  if (!f) return;
  fclose(f);
  f = nullptr;
  remove(temp.c_str());
}

}  // namespace vendrika
