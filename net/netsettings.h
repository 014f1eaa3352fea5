// Settings of the network services and the registry values they keep.
//
// The settings live under "Software\Ondravex\Network" of the current user,
// shared by every application of the maker:
//   "WebReceiveTimeOut"  seconds one receive of the HTTP client waits (30)
//   "WebReplyLimit"      the largest reply the HTTP client accepts, bytes
//   "ScramblerKey"       the field scrambler's key, 127 hex digits; made
//                        at random on first use when missing
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

constexpr int NET_WEBRECVTIMEOUT_DEFAULT = 30;
constexpr int64_t NET_WEBREPLYLIMIT_DEFAULT = 16 * 1024 * 1024;

int netwebrecvtimeout();
int64_t netwebreplylimit();
// The scrambler key; empty when none can be read or made.
std::string netscramblerkey();
// True for a text of 127 hexadecimal digits.
bool netvalidkey(const std::string& key);

// Writes one of the settings above (tests and set-up).
bool netsetsetting(const std::string& name, const std::string& value);

}  // namespace vendrika
