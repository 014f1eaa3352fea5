#include "platform/clipboard.h"

namespace vendrika {

namespace {
clipboardbackend backend;
bool hastext = false;
std::string text;
}  // namespace

void clipboardsetbackend(const clipboardbackend& b) { backend = b; }

bool clipboardgettext(std::string& out) {
  if (backend.get) return backend.get(out);
  if (!hastext) return false;
  out = text;
  return true;
}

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

}  // namespace vendrika
