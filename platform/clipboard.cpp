/*
 * Keeps one text in process and passes reads, writes and clears to an installed back end instead.
 * get and set are tested separately, so a back end with one of them leaves the other direction in
 * process.
 */
#include "platform/clipboard.h"

#include "platform/utf8.h"

namespace vendrika {

namespace {
clipboardbackend backend;
bool hastext = false;
bool unheld = false;
std::string text;
}  // namespace

void clipboardsetbackend(const clipboardbackend& b) { backend = b; }

bool clipboardgettext(std::string& out) {
  // Cleared first, because the back end's get may set the mark during this very call.
  unheld = false;
  if (backend.get) return backend.get(out);
  if (!hastext) return false;
  out = text;
  return true;
}

void clipboardsetunheld() { unheld = true; }
bool clipboardunheld() { return unheld; }

bool clipboardsettext(const std::string& t) {
  if (backend.set) return backend.set(t);
  text = t;
  hastext = true;
  return true;
}

void clipboardclear() {
  if (backend.set) {
    backend.set(std::string());
    return;
  }
  text.clear();
  hastext = false;
}

std::string clipboardtoutf8(const std::string& text) { return pcp1252toutf8(text); }

std::string clipboardfromutf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t u = 0;
    size_t n = putf8next(s.data() + i, s.size() - i, &u);
    int32_t c = n ? pcp1252of(u) : -1;
    out += c < 0 ? '?' : char(c);
    // An undecodable byte still advances by one, or the loop would not end.
    i += n ? n : 1;
  }
  return out;
}

}  // namespace vendrika
