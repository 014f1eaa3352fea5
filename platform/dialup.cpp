/*
 * Simulates dial-up connections as rows in a table keyed by handle, whose state is computed from
 * the time since the dial and not moved by a timer. Dialling checks the name against the phonebook
 * file and adds a row; a poll or a status read tells the notifier the states reached since the
 * last one; a hang-up marks the row, and a later call erases it. The table is a plain global
 * without a lock, so all calls belong on one thread.
 */
#include "platform/dialup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "platform/clock.h"

namespace vendrika {

namespace {

// The states a dial walks through, 100 ms apart.
const uint32_t walk[] = {0, 1, 2, 3, 4, 5, 14, DIALSTATE_CONNECTED};
constexpr int WALKSTEPS = int(sizeof walk / sizeof walk[0]);
constexpr uint64_t STEPMS = 100, HANGUPMS = 200;

struct connection {
  std::string entry;
  uint64_t start = 0;
  dialnotifier notifier = nullptr;
  // Also the index in walk of the next state to tell; WALKSTEPS means none is left.
  int told = 0;              // states already notified
  bool hangingup = false;
  uint64_t hangupat = 0;
};

std::map<uint32_t, connection> conns;
uint32_t nexthandle = 0x100;
std::string phonebookpath;

// Copied bytewise, since a caller's record need not be aligned.
uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Cuts to cap - 1 bytes and always ends with a null: a 257-byte field takes 256 characters. cap
// must be at least 1.
void puttext(uint8_t* p, size_t cap, const std::string& s) {
  size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
  std::memcpy(p, s.data(), n);
  p[n] = 0;
}

// strnlen keeps the read inside the field even if it has no terminator.
std::string text(const uint8_t* p, size_t cap) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), cap)); }

std::string bookfile() {
  if (!phonebookpath.empty()) return phonebookpath;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0]) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : ".") + "/.config";
  }
  return base + "/Ondravex/phonebook";
}

// Read afresh on each call, so an edited phonebook counts at once; a file that cannot be opened
// gives an empty list. Lines over 256 bytes are skipped because they would not fit a name field
// with its null.
std::vector<std::string> entries() {
  std::vector<std::string> out;
  std::ifstream in(bookfile());
  std::string line;
  while (out.size() < 1000 && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.size() < 257) out.push_back(line);
  }
  return out;
}

// Removes the connections whose hang-up has completed.
void expire() {
  uint64_t now = clockms();
  for (auto it = conns.begin(); it != conns.end();)
    if (it->second.hangingup && now >= it->second.hangupat)
      it = conns.erase(it);
    else
      ++it;
}

// Counts the states reached, the first one at once: 1 at 0 ms, 3 at 250 ms, 8 from 700 ms on. It
// is never 0, which stateof() relies on for its index, and the limit is applied before the cast to
// int.
int reached(const connection& c) {
  uint64_t steps = (clockms() - c.start) / STEPMS + 1;
  return steps > uint64_t(WALKSTEPS) ? WALKSTEPS : int(steps);
}

// A connection being hung up keeps its last state until it is gone.
uint32_t stateof(const connection& c) { return walk[reached(c) - 1]; }

// Only the entry name is read from the parameters, and it must match a phonebook line exactly.
// With a notifier nothing is told yet; the first state waits for the next dialuppoll().
uint32_t dial(void*, const char*, const uint8_t* params, uint32_t notifiertype, dialnotifier notifier,
              uint32_t* conn) {
  if (!params || !conn || get32(params) != DIALPARAMS_SIZE) return DIALUP_BADSIZE;
  *conn = 0;
  std::string entry = text(params + 4, 257);
  bool known = false;
  for (const std::string& e : entries()) known = known || e == entry;
  if (!known) return DIALUP_NOENTRY;
  if (notifiertype != 0 && notifiertype != 1) return DIALUP_BADPARAM;
  connection c;
  c.entry = entry;
  c.start = clockms();
  if (notifiertype == 1) {
    c.notifier = notifier;
  } else {
    // Without a notifier the dial returns connected.
    c.start = clockms() - STEPMS * WALKSTEPS;
    // The start set above lies 800 ms back, which reached() turns into 9 steps, cut to 8:
    // connected. Unsigned wrap-around cancels out when the clock still reads less than 800.
    c.told = WALKSTEPS;
  }
  uint32_t h = nexthandle++;
  conns[h] = c;
  *conn = h;
  return DIALUP_OK;
}

uint32_t hangup(uint32_t h) {
  expire();
  auto it = conns.find(h);
  if (it == conns.end()) return DIALUP_BADHANDLE;
  // A second hang-up within the 200 ms succeeds too, but does not move the deadline.
  if (!it->second.hangingup) {
    it->second.hangingup = true;
    it->second.hangupat = clockms() + HANGUPMS;
  }
  return DIALUP_OK;
}

// The caller puts the record size in the first record and the buffer size in *bytes, which must
// cover one record even when only asking for the size needed.
uint32_t enumentries(void*, const char*, uint8_t* buf, uint32_t* bytes, uint32_t* count) {
  if (!buf || !bytes || !count || *bytes < ENTRYNAME_SIZE || get32(buf) != ENTRYNAME_SIZE) return DIALUP_BADSIZE;
  std::vector<std::string> list = entries();
  uint32_t need = uint32_t(list.size()) * ENTRYNAME_SIZE;
  // Three entries need 792 bytes; with less, *bytes reports that and no record is written.
  if (need > *bytes) {
    *bytes = need;
    *count = 0;
    return DIALUP_BUFFERTOOSMALL;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    uint8_t* rec = buf + i * ENTRYNAME_SIZE;
    std::memset(rec, 0, ENTRYNAME_SIZE);
    put32(rec, ENTRYNAME_SIZE);
    puttext(rec + 4, 257, list[i]);
  }
  *bytes = need;
  *count = uint32_t(list.size());
  return DIALUP_OK;
}

uint32_t enumconns(uint8_t* buf, uint32_t* bytes, uint32_t* count) {
  if (!buf || !bytes || !count || *bytes < CONNREC_SIZE || get32(buf) != CONNREC_SIZE) return DIALUP_BADSIZE;
  // Dropped before counting, so finished hang-ups take no space; those still in their 200 ms are
  // listed.
  expire();
  uint32_t need = uint32_t(conns.size()) * CONNREC_SIZE;
  if (need > *bytes) {
    *bytes = need;
    *count = 0;
    return DIALUP_BUFFERTOOSMALL;
  }
  size_t i = 0;
  for (auto& [h, c] : conns) {
    uint8_t* rec = buf + i++ * CONNREC_SIZE;
    std::memset(rec, 0, CONNREC_SIZE);
    put32(rec, CONNREC_SIZE);
    put32(rec + 4, h);
    puttext(rec + 8, 257, c.entry);
    puttext(rec + 265, 17, "modem");
    puttext(rec + 282, 129, "Stand-in modem");
  }
  *bytes = need;
  *count = uint32_t(conns.size());
  return DIALUP_OK;
}

uint32_t connstatus(uint32_t h, uint8_t* status) {
  if (!status || get32(status) != CONNSTATUS_SIZE) return DIALUP_BADSIZE;
  // Polling runs notifiers, which may change the table, so the handle is looked up only
  // afterwards.
  dialuppoll();
  auto it = conns.find(h);
  if (it == conns.end()) return DIALUP_BADHANDLE;
  // The caller's size field stays; the error field at +8 remains 0.
  std::memset(status + 4, 0, CONNSTATUS_SIZE - 4);
  put32(status + 4, stateof(it->second));
  puttext(status + 12, 17, "modem");
  puttext(status + 29, 129, "Stand-in modem");
  return DIALUP_OK;
}

uint32_t errorstring(uint32_t code, char* buf, uint32_t size) {
  if (!buf || size < 1) return DIALUP_BADPARAM;
  const char* t;
  switch (code) {
    case DIALUP_BADHANDLE: t = "The handle is invalid."; break;
    case DIALUP_BUFFERTOOSMALL: t = "The buffer is too small."; break;
    case DIALUP_NOENTRY: t = "The phonebook entry was not found."; break;
    case DIALUP_BADSIZE: t = "The structure size is incorrect."; break;
    default: return DIALUP_BADPARAM;
  }
  // A text too long for the buffer is cut and still terminated.
  std::snprintf(buf, size, "%s", t);
  return DIALUP_OK;
}

}  // namespace

void dialuppoll() {
  expire();
  // Notifiers may dial or hang up, so the table is walked by handle.
  std::vector<uint32_t> handles;
  // Connections dialled by a notifier during this pass are not in the list and wait for the next
  // poll.
  for (auto& [h, c] : conns) handles.push_back(h);
  for (uint32_t h : handles) {
    auto it = conns.find(h);
    if (it == conns.end() || it->second.hangingup || !it->second.notifier) continue;
    int upto = reached(it->second);
    // A late poll catches up in order: the first one at 250 ms tells states 0, 1 and 2.
    while (it != conns.end() && it->second.told < upto) {
      // Counted before the call, so a notifier that reads the status, and thereby polls again,
      // does not get the same state twice.
      uint32_t state = walk[it->second.told++];
      dialnotifier n = it->second.notifier;
      n(h, 0xCCCD, state, 0, 0);
      // The notifier may have caused the row to be erased, which would leave the old iterator
      // dangling.
      it = conns.find(h);
    }
  }
}

void dialupsetphonebook(const std::string& path) { phonebookpath = path; }

// Handles start over and may equal earlier ones; the phonebook path is kept.
void dialupreset() {
  conns.clear();
  nexthandle = 0x100;
}

dialupproc dialuplibrary(const char* name) {
  struct entry {
    const char* name;
    dialupproc proc;
  };
  // The inner casts make the compiler check each function against its published type. Callers must
  // cast the result back to that type before calling it.
  static const entry table[] = {
      {"RasDialA", reinterpret_cast<dialupproc>(static_cast<dialfn>(dial))},
      {"RasHangUpA", reinterpret_cast<dialupproc>(static_cast<hangupfn>(hangup))},
      {"RasEnumEntriesA", reinterpret_cast<dialupproc>(static_cast<enumentriesfn>(enumentries))},
      {"RasEnumConnectionsA", reinterpret_cast<dialupproc>(static_cast<enumconnsfn>(enumconns))},
      {"RasGetConnectStatusA", reinterpret_cast<dialupproc>(static_cast<connstatusfn>(connstatus))},
      {"RasGetErrorStringA", reinterpret_cast<dialupproc>(static_cast<errorstringfn>(errorstring))},
  };
  if (!name) return nullptr;
  for (const entry& e : table)
    if (std::strcmp(e.name, name) == 0) return e.proc;
  return nullptr;
}

}  // namespace vendrika
