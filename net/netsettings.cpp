/*
 * Keeps the network settings as values under one registry key of the current user, with defaults
 * for numbers that are missing or unusable. Reads go through readvalue and writes through
 * writevalue; both open and close the key themselves, so nothing is cached and a changed setting
 * shows at the next call. The scrambler key has no default: it is drawn and stored on first need.
 */
#include "net/netsettings.h"

#include <cstdlib>
#include <random>

#include "platform/registry.h"

namespace vendrika {
namespace {

const char* const settingskey = "Software\\Ondravex\\Network";

bool readvalue(const std::string& path, const std::string& name, std::string& out) {
  uint32_t key = registryopen(REGROOT_CURRENTUSER, path, false);
  if (!key) return false;
  bool ok = registrygetstring(key, name, out);
  // A value stored as a number is accepted too and turned into decimal text, which number() then
  // parses like any other.
  if (!ok) {
    uint32_t v;
    if (registrygetdword(key, name, v)) {
      out = std::to_string(v);
      ok = true;
    }
  }
  registryclose(key);
  return ok;
}

bool writevalue(const std::string& path, const std::string& name, const std::string& text) {
  uint32_t key = registryopen(REGROOT_CURRENTUSER, path, true);
  if (!key) return false;
  bool ok = registrysetstring(key, name, text);
  registryclose(key);
  return ok;
}

int64_t number(const std::string& name, int64_t fallback, int64_t least) {
  std::string text;
  if (!readvalue(settingskey, name, text)) return fallback;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // Text with no leading digits falls back, as does a value under the minimum: with least 1, "0"
  // gives the default, while "45s" gives 45.
  if (end == text.c_str() || v < least) return fallback;
  return v;
}

}  // namespace

int netwebrecvtimeout() { return int(number("WebReceiveTimeOut", NET_WEBRECVTIMEOUT_DEFAULT, 1)); }

int64_t netwebreplylimit() { return number("WebReplyLimit", NET_WEBREPLYLIMIT_DEFAULT, 1); }

bool netvalidkey(const std::string& key) {
  if (key.size() != 127) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string netscramblerkey() {
  std::string key;
  if (readvalue(settingskey, "ScramblerKey", key) && netvalidkey(key)) return key;
  // No key is built in: each installation draws its own once.
  std::random_device rd;
  static const char hex[] = "0123456789abcdef";
  key.clear();
  for (int i = 0; i < 127; ++i) key += hex[rd() & 15];
  // A key that could not be stored is not handed out, since the next call would draw a different
  // one.
  if (!writevalue(settingskey, "ScramblerKey", key)) return std::string();
  return key;
}

bool netsetsetting(const std::string& name, const std::string& value) {
  return writevalue(settingskey, name, value);
}

}  // namespace vendrika
