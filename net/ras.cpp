/*
 * Dials, watches, hangs up and lists dial-up connections through six function pointers that
 * rasload fetches by name from the current library. The pointers and the module flag are shared by
 * all the functions here: rasload fills them, rasunload clears them, and calls made without them
 * fail by their return value. Records pass to and from the library as raw byte buffers whose first
 * four bytes hold the record size, with fields read and written at fixed offsets. An asynchronous
 * dial reports back through rasnotify, which turns each state into a posted message.
 */
#include "net/ras.h"

#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/queue.h"

namespace vendrika {

namespace {

raslibrary library = dialuplibrary;
// Serves as a loaded flag: 1 after a successful rasload, otherwise 0. Loads are not counted, so
// one rasunload undoes any number of them.
uint32_t module = 0;

struct {
  dialfn dial;
  hangupfn hangup;
  enumentriesfn enumentries;
  enumconnsfn enumconns;
  connstatusfn status;
  errorstringfn errorstring;
} ras{};

struct statetext {
  int code;
  const char* text;
};
// rascodeindex answers the position in this table, so inserting or reordering rows changes its
// results. Position and code part ways after 23: code 4096 sits at index 24 and code 8192 at index
// 28.
const statetext statetexts[] = {
    {0, "The communication port is about to be opened."},
    {1, "The communication port has been opened successfully."},
    {2, "A device is about to be connected."},
    {3, "A device has connected successfully."},
    {4, "All devices in the chain are connected; physical link is established."},
    {5, "The authentication process is starting."},
    {6, "An authentication event has occurred."},
    {7, "The client has requested another validation attempt with new info."},
    {8, "The RAS server has requested a callback number."},
    {9, "The client has requested to change the account password."},
    {10, "The projection phase is starting."},
    {11, "The link-speed calculation phase is starting."},
    {12, "An authentication request is being acknowledged."},
    {13, "Reauthentication (after callback) is starting."},
    {14, "The client has successfully completed authentication."},
    {15, "The line is about to disconnect in preparation for callback."},
    {16, "The client is delaying in order to give the modem time to reset."},
    {17, "The client is waiting for an incoming call from the RAS server."},
    {18, "Projection result information is available."},
    {19, "User authentication is being initiated or retried."},
    {20, "The client has been called back and is resuming authentication."},
    {21, "The client is logging on to the network."},
    {22, "A subentry has been connected."},
    {23, "A subentry has been disconnected."},
    {4096, "This state corresponds to the terminal state in RASPHONE."},
    {4097, "This state corresponds to the retry authentication in RASPHONE."},
    {4098, "This state corresponds to the Callback state in RASPHONE."},
    {4099, "This state corresponds to the change password state in RASPHONE."},
    {8192, "Successful connection."},
    {8193, "Disconnection or failed connection."},
};

void rasclear() { ras = {}; }

// Looks up all six names even when one is absent, and a null library yields six nulls. A partly
// filled table can remain on failure; rasload clears it.
bool rasbind() {
  raslibrary lib = library;
  auto get = [&](const char* n) { return lib ? lib(n) : nullptr; };
  ras.dial = reinterpret_cast<dialfn>(get("RasDialA"));
  ras.hangup = reinterpret_cast<hangupfn>(get("RasHangUpA"));
  ras.enumentries = reinterpret_cast<enumentriesfn>(get("RasEnumEntriesA"));
  ras.enumconns = reinterpret_cast<enumconnsfn>(get("RasEnumConnectionsA"));
  ras.status = reinterpret_cast<connstatusfn>(get("RasGetConnectStatusA"));
  ras.errorstring = reinterpret_cast<errorstringfn>(get("RasGetErrorStringA"));
  return rasloaded();
}

// Copies bytes instead of casting the pointer, because the record buffers are plain byte arrays
// with no promised alignment for a 32-bit access.
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Cuts text that is too long so the terminator still fits: with cap 16, at most 15 characters are
// copied. The cap must be at least 1, or cap - 1 wraps round.
void puttext(uint8_t* p, size_t cap, const char* s) {
  size_t n = strnlen(s, cap - 1);
  std::memcpy(p, s, n);
  p[n] = 0;
}

// Enumerates records of one size: room for one first, then once more with
// the room the library asks for. False when the enumeration fails.
template <class F>
bool enumerate(uint32_t recsize, F call, std::vector<uint8_t>& out, uint32_t& count) {
  out.assign(recsize, 0);
  put32(out.data(), recsize);
  uint32_t bytes = recsize;
  count = 0;
  uint32_t r = call(out.data(), &bytes, &count);
  if (r == DIALUP_BUFFERTOOSMALL) {
    // The size asked for must hold at least one record and stay within 64 MiB, so a senseless
    // answer does not lead to a huge allocation.
    if (bytes < recsize || bytes > 64u * 1024 * 1024) return false;
    out.assign(bytes, 0);
    // The new buffer is zeroed, so the record size has to be written again, here at the start of
    // each whole record that fits.
    for (uint32_t off = 0; off + recsize <= bytes; off += recsize) put32(out.data() + off, recsize);
    r = call(out.data(), &bytes, &count);
  }
  if (r != DIALUP_OK) return false;
  // The library's count is not taken beyond the buffer: if it reports 5 records where 3 fit, count
  // becomes 3 and the callers' loops stay in bounds.
  if (uint64_t(count) * recsize > out.size()) count = uint32_t(out.size() / recsize);
  return true;
}

bool entrynames(std::vector<std::string>& names) {
  std::vector<uint8_t> buf;
  uint32_t count = 0;
  auto call = [](uint8_t* b, uint32_t* bytes, uint32_t* n) { return ras.enumentries(nullptr, nullptr, b, bytes, n); };
  if (!enumerate(ENTRYNAME_SIZE, call, buf, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // The name follows the 4-byte size field; strnlen bounds the read should the terminator be
    // missing.
    const char* s = reinterpret_cast<const char*>(buf.data() + i * ENTRYNAME_SIZE + 4);
    names.emplace_back(s, strnlen(s, 257));
  }
  return true;
}

void pause100() {
  // Under the test clock, waiting is moving the clock.
  if (clockisvirtual()) {
    clockadvance(100);
    return;
  }
  timespec ts{0, 100 * 1000 * 1000};
  nanosleep(&ts, nullptr);
}

}  // namespace

void rassetlibrary(raslibrary lib) { library = lib; }

uint32_t rasload() {
  if (!library) return 0;
  module = 1;
  // One missing entry point fails the whole load, and the table is emptied so that no function
  // works with a partial library.
  if (!rasbind()) {
    rasclear();
    module = 0;
    return 0;
  }
  return module;
}

void rasunload() {
  if (!module) return;
  module = 0;
  rasclear();
}

bool rasloaded() {
  return ras.dial && ras.hangup && ras.enumentries && ras.enumconns && ras.status && ras.errorstring;
}

uint32_t rasdial(const char* entry, const char* user, const char* password, int mode) {
  if (!entry || !entry[0] || !user || !user[0] || !password || !password[0]) return 0;
  if ((mode != 1 && mode != 2) || !ras.dial) return 0;
  uint8_t params[DIALPARAMS_SIZE] = {};
  put32(params, DIALPARAMS_SIZE);
  // The text fields sit at fixed offsets of the parameter record, and the caps match their widths:
  // 519 + 257 = 776 for the password, 776 + 257 = 1033 for the last field.
  puttext(params + 4, 257, entry);
  puttext(params + 519, 257, user);
  puttext(params + 776, 257, password);
  puttext(params + 1033, 16, "*");
  uint32_t conn = 0;
  // Mode 1 passes rasnotify, so the dial returns early and progress arrives as messages; mode 2
  // passes no callback, which makes the library return when the dial has ended.
  uint32_t r = mode == 1 ? ras.dial(nullptr, nullptr, params, 1, rasnotify, &conn)
                         : ras.dial(nullptr, nullptr, params, 0, nullptr, &conn);
  // The password does not stay behind in memory.
  explicit_bzero(params, sizeof params);
  return r != 0 ? 0 : conn;
}

void rasnotify(uint32_t conn, uint32_t, uint32_t state, uint32_t, uint32_t) {
  // Posting instead of handling the state here lets the library's callback return at once; the
  // message and error arguments are dropped.
  ppost(0, RAS_NOTIFYMSG, conn, int32_t(state));
}

int rashangup(uint32_t conn) {
  if (!ras.hangup || !ras.status) return -1;
  if (ras.hangup(conn) != 0) return -1;
  // The wait is bounded: a connection that never reports its end does not
  // hold the only thread.
  for (int i = 0; i < 50; ++i) {
    uint8_t st[CONNSTATUS_SIZE] = {};
    put32(st, CONNSTATUS_SIZE);
    // A failing status call counts as success, because the library no longer knows the connection.
    // Fifty rounds of 100 ms make the 5-second limit.
    if (ras.status(conn, st) != 0 || get32(st + 4) == DIALSTATE_DISCONNECTED) return 0;
    pause100();
  }
  return -1;
}

int rasstatus(uint32_t conn) {
  if (!ras.status) return -1;
  uint8_t st[CONNSTATUS_SIZE] = {};
  put32(st, CONNSTATUS_SIZE);
  if (ras.status(conn, st) != 0) return -1;
  return int(get32(st + 4));
}

int rascodeindex(int code) {
  for (size_t i = 0; i < sizeof statetexts / sizeof statetexts[0]; ++i)
    if (statetexts[i].code == code) return int(i);
  return -1;
}

void rasstatetext(int code, char* buffer, int size) {
  if (!buffer || size < 1) return;
  int i = rascodeindex(code);
  // An unknown code gives a single blank, not an empty string. Longer text is cut to size - 1
  // characters, so code 2 with size 5 gives "A de".
  const char* t = i < 0 ? " " : statetexts[i].text;
  size_t n = strnlen(t, size_t(size - 1));
  std::memcpy(buffer, t, n);
  buffer[n] = 0;
}

int rasentrynames(char* buffer, int size) {
  if (!module || !buffer || size < 1 || !ras.enumentries) return -1;
  std::vector<std::string> names;
  if (!entrynames(names)) return -1;
  std::string out;
  int written = 0;
  for (const std::string& n : names) {
    size_t more = n.size() + (written ? 1 : 0);
    // Stops at the first name that does not fit, without trying later ones. With size 8, "abc"
    // takes 3 characters and "defg" with its separator would make 8, over the 7 available, so the
    // result is "abc" and 1.
    if (out.size() + more > size_t(size - 1)) break;
    if (written) out += '|';
    out += n;
    ++written;
  }
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return written;
}

// Selectors 1 and 2 pick a search, whose answer is 0 for found, 1 for not found and -1 for unable
// to look; any other selector is returned unchanged.
int rasfind(const char* text, int selector) {
  if (selector == 1) return rasconnected(text);
  if (selector == 2) return rasentryexists(text);
  return selector;
}

int rasconnected(const char* text) {
  if (!module || !text || !ras.enumconns || !ras.errorstring) return -1;
  std::vector<uint8_t> buf;
  uint32_t count = 0;
  auto call = [](uint8_t* b, uint32_t* bytes, uint32_t* n) { return ras.enumconns(b, bytes, n); };
  // A failed enumeration reads as not connected here, whereas rasentryexists answers -1 in the
  // same case.
  if (!enumerate(CONNREC_SIZE, call, buf, count)) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(buf.data() + i * CONNREC_SIZE + 8);
    // Matches any part of the connection's name, case-sensitively, so "Off" finds "Office" and an
    // empty text matches the first connection listed.
    if (std::string(name, strnlen(name, 257)).find(text) != std::string::npos) return 0;
  }
  return 1;
}

int rasentryexists(const char* text) {
  if (!module || !text || !ras.enumentries || !ras.errorstring) return -1;
  std::vector<std::string> names;
  if (!entrynames(names)) return -1;
  for (const std::string& n : names)
    if (n == text) return 0;
  return 1;
}

}  // namespace vendrika
