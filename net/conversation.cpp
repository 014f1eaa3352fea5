/*
 * Keeps two tables of 1024 slots, one of named socket configurations and one of the conversations
 * begun from them, and moves data over one connected socket per conversation. CsvStartup must have
 * succeeded before CsvBeginConv, which copies a configuration into a new conversation and then
 * connects or listens by its party type. Data then goes by slot number through the send and
 * receive calls, and CsvEndConv drains, closes and frees. The table locks cover lookups and
 * changes only; connecting, waiting and transferring run outside them. Configurations can also be
 * stored in the registry and rebuilt from it.
 */
#include "net/conversation.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/netlog.h"
#include "runtime/ossvc.h"

namespace vendrika {

namespace {

// conflock goes with confs and confcounter, convlock with convs and convcounter, wsocklock with
// wsockstarts. A conversation's own lock guards changes of its state and sockets.
std::mutex conflock, convlock, wsocklock;
CsvConfiguration* confs[CSV_SLOTS];
CsvConversation* convs[CSV_SLOTS];
int confcounter = 0, convcounter = 0;
int wsockstarts = 0;

// Slot rule: hand out the counter while it is below 1023, then scan for a
// free slot. Called under the table's lock.
template <class T>
int takeslot(T* const* table, int& counter) {
  // With the counter at 5 and slot 2 freed, the next slot is still 5; freed slots come back only
  // once the counter has reached 1023. The counter moves on at once, so the caller has to fill the
  // slot before it releases the lock. A full table gives -1.
  if (counter < CSV_SLOTS - 1) return counter++;
  for (int i = 0; i < CSV_SLOTS; ++i)
    if (!table[i]) return i;
  return -1;
}

// Copies at most max characters and trims white space at both ends.
std::string trimmed(const char* text, size_t max) {
  // A null text counts as empty. strnlen stops at max, so a longer text is cut before its ends are
  // trimmed.
  if (!text) return std::string();
  std::string s(text, strnlen(text, max));
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool sameword(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

void copytext(char* dst, size_t cap, const std::string& s) {
  // One byte is kept for the NUL, so cap must be at least 1; a longer text is cut.
  size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

// The caller holds conflock. Names match without regard to case, and the lowest slot wins.
CsvConfiguration* findlocked(const char* name) {
  for (CsvConfiguration* c : confs)
    if (c && sameword(c->name, name)) return c;
  return nullptr;
}

// The lock covers the lookup only, so the pointer is good just as long as nobody ends the
// conversation.
CsvConversation* convof(int id) {
  if (id < 0 || id >= CSV_SLOTS) return nullptr;
  std::lock_guard<std::mutex> g(convlock);
  return convs[id];
}

// Marking the socket invalid makes a second close do nothing, which lets destroy close both
// sockets without knowing how far the conversation got.
void closesock(wsocket& s) {
  if (s != WS_INVALID_SOCKET && wsock.closesocket) wsock.closesocket(s);
  s = WS_INVALID_SOCKET;
}

// The slot is emptied before the memory goes, so convof can no longer hand the conversation out.
// It is emptied only if it still points to this conversation.
void destroy(CsvConversation* cv) {
  {
    std::lock_guard<std::mutex> g(convlock);
    if (cv->slot >= 0 && cv->slot < CSV_SLOTS && convs[cv->slot] == cv) convs[cv->slot] = nullptr;
  }
  if (cv->sock) {
    closesock(cv->sock->datasocket);
    closesock(cv->sock->listensocket);
    delete cv->sock;
  }
  delete cv;
}

void setstate(CsvConversation* cv, int state) {
  std::lock_guard<std::mutex> g(cv->lock);
  cv->state = state;
}

// Resolves a configured address. ok is false for a host that cannot be
// found; an empty address gives 0.
uint32_t resolve(const char* address, bool& ok) {
  ok = true;
  if (!address[0]) return 0;
  // inet_addr gives the same value for the broadcast address as for text it cannot parse, so that
  // address has to be caught before the call.
  if (std::strcmp(address, "255.255.255.255") == 0) return 0xFFFFFFFFu;
  uint32_t a = wsock.inet_addr(address);
  if (a != WS_INADDR_NONE) return a;
  const hostent* h = wsock.gethostbyname(address);
  if (h && h->h_addr_list && h->h_addr_list[0]) {
    // The host's first address is taken. It is already in network byte order, which is what
    // makeaddr expects of addr; only the port is converted there.
    std::memcpy(&a, h->h_addr_list[0], 4);
    return a;
  }
  ok = false;
  return 0;
}

sockaddr_in makeaddr(uint32_t addr, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = wsock.htons_(uint16_t(port));
  sa.sin_addr.s_addr = addr;
  return sa;
}

void settimeouts(wsocket s, int sendsec, int recvsec) {
  // The socket options take milliseconds: 5 seconds become 5000. 0 means no time-out, so the call
  // may block without limit.
  int ms = sendsec * 1000;
  wsock.setsockopt(s, WS_SOL_SOCKET, WS_SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), 4);
  ms = recvsec * 1000;
  wsock.setsockopt(s, WS_SOL_SOCKET, WS_SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), 4);
}

// Raises a socket buffer towards the wanted size; never makes it smaller.
void raisebuffer(wsocket s, int opt, int wanted) {
  int cur = 0, len = 4;
  if (wsock.getsockopt(s, WS_SOL_SOCKET, opt, reinterpret_cast<char*>(&cur), &len) != 0) return;
  // A wanted size of 1024, which CsvConfSocket sets at first, leaves the system's own buffer size
  // alone.
  if (cur >= wanted || wanted <= 1024) return;
  // A refused size is halved and tried again: 32768, 16384 and so on down to 2048. At 1024 the
  // loop gives up and the buffer stays as it was. The two errors tested below end it at once,
  // since a smaller size would not help.
  while (wanted > 1024) {
    if (wsock.setsockopt(s, WS_SOL_SOCKET, opt, reinterpret_cast<const char*>(&wanted), 4) == 0) {
      len = 4;
      wsock.getsockopt(s, WS_SOL_SOCKET, opt, reinterpret_cast<char*>(&cur), &len);
      return;
    }
    int err = wsock.WSAGetLastError();
    if (err == WSAENOPROTOOPT || err == WSAEINVAL) return;
    wanted /= 2;
  }
}

// Connects to the configured peer. On failure the new socket is closed here, while the
// conversation itself is left for CsvBeginConv to destroy. The socket enters the record only when
// it is connected and set up.
int connectspeaker(CsvConversation* cv) {
  setstate(cv, CSV_CONNECTING);
  wsocket s = wsock.socket(AF_INET, SOCK_STREAM, 0);
  if (s == WS_INVALID_SOCKET) return CSV_NOSOCKET;
  bool ok;
  uint32_t addr = resolve(cv->address, ok);
  // A peer that cannot be named is not replaced by "any" (which would reach
  // this machine): the connect fails.
  if (!ok || addr == 0) {
    closesock(s);
    return CSV_CONNECTFAILED;
  }
  sockaddr_in sa = makeaddr(addr, cv->sock->port);
  if (wsock.connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    int err = wsock.WSAGetLastError();
    closesock(s);
    return err == WSAECONNREFUSED ? CSV_REFUSED : CSV_CONNECTFAILED;
  }
  settimeouts(s, cv->sendtimeout, cv->recvtimeout);
  raisebuffer(s, WS_SO_RCVBUF, cv->recvbuffersize);
  raisebuffer(s, WS_SO_SNDBUF, cv->sendbuffersize);
  {
    std::lock_guard<std::mutex> g(cv->lock);
    cv->sock->datasocket = s;
    cv->state = CSV_READY;
  }
  return CSV_OK;
}

// Waits for a caller. Given state 11 it waits again on the listening socket
// kept from the wait that timed out; otherwise it makes one. The listening
// socket stays in the socket record, so a timed-out conversation keeps it
// and ending the conversation closes it.
int listenwait(CsvConversation* cv, int given) {
  CsvSocketRecord* rec = cv->sock;
  if (given != CSV_WAITAGAIN || rec->listensocket == WS_INVALID_SOCKET) {
    wsocket s = wsock.socket(AF_INET, SOCK_STREAM, 0);
    if (s == WS_INVALID_SOCKET) return CSV_NOSOCKET;
    // On Winsock an accepted socket takes over the options of its listener, so these time-outs
    // also hold for the data socket.
    settimeouts(s, cv->sendtimeout, cv->recvtimeout);
    bool ok;
    uint32_t addr = resolve(cv->address, ok);
    // Without a configured address a listener takes callers from this
    // machine only, never from every interface.
    if (!cv->address[0]) addr = wsock.htonl_(INADDR_LOOPBACK);
    sockaddr_in sa = makeaddr(addr, rec->port);
    if (!ok || wsock.bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
      closesock(s);
      return CSV_BINDFAILED;
    }
    if (wsock.listen(s, 1) != 0) {
      closesock(s);
      return CSV_LISTENFAILED;
    }
    // The socket is stored only once it listens, so a failed set-up leaves nothing in the record.
    std::lock_guard<std::mutex> g(cv->lock);
    rec->listensocket = s;
  }
  setstate(cv, CSV_LISTENING);
  wsfdset rd, ex;
  wsfdzero(&rd);
  wsfdzero(&ex);
  wsfdadd(rec->listensocket, &rd);
  wsfdadd(rec->listensocket, &ex);
  // A time of 0 makes select look once and return. CsvConfSocket sets the time-out to 0, so
  // without CsvSetTimeouts a listener with no caller waiting gives CSV_LISTENTIMEOUT at once.
  // Winsock ignores select's first argument.
  wstimeval tv{cv->listentimeout < 0 ? 0 : cv->listentimeout, 0};
  int r = wsock.select(0, &rd, nullptr, &ex, &tv);
  if (r < 0) {
    closesock(rec->listensocket);
    return CSV_WAITFAILED;
  }
  // This is the one failure that leaves the listening socket open, for the next call to wait on
  // again.
  if (r == 0) return CSV_LISTENTIMEOUT;
  if (wsock.WSAFDIsSet(rec->listensocket, &ex)) {
    closesock(rec->listensocket);
    return CSV_WAITFAILED;
  }
  if (!wsock.WSAFDIsSet(rec->listensocket, &rd)) {
    closesock(rec->listensocket);
    return CSV_CONNECTFAILED;
  }
  wsocket a = wsock.accept(rec->listensocket, nullptr, nullptr);
  if (a == WS_INVALID_SOCKET) {
    closesock(rec->listensocket);
    return CSV_ACCEPTFAILED;
  }
  raisebuffer(a, WS_SO_RCVBUF, 32768);
  raisebuffer(a, WS_SO_SNDBUF, 32768);
  std::lock_guard<std::mutex> g(cv->lock);
  rec->datasocket = a;
  cv->state = CSV_READY;
  return CSV_OK;
}

void freeall() {
  // destroy takes convlock itself, so the loop must not hold it: a std::mutex cannot be locked
  // twice by one thread.
  for (int i = 0; i < CSV_SLOTS; ++i) {
    if (convs[i]) destroy(convs[i]);
    delete confs[i];
    confs[i] = nullptr;
  }
  confcounter = convcounter = 0;
}

}  // namespace

// Starts the socket library and empties both tables, which makes every earlier configuration and
// conversation id void. The result is 0 even if the start fails; CsvBeginConv then answers
// CSV_NOTSTARTED.
int CsvInitialize() {
  CsvStartup();
  freeall();
  return 0;
}

int CsvStartup() {
  std::lock_guard<std::mutex> g(wsocklock);
  // Further starts are not counted: wsockstarts stays at 1, so a single cleanup undoes any number
  // of starts.
  if (wsockstarts > 0) {
    netlog(nullptr, "Conversation Manager already initialized.");
    return 0;
  }
  if (!LoadWinSock()) {
    netlog(nullptr, "LoadWinSock failed.");
    return CSV_NOLIBRARY;
  }
  char data[400];
  // 0x0101 asks for Winsock 1.1.
  int r = wsock.WSAStartup(0x0101, data);
  if (r != 0) {
    netlog(nullptr, "WSAStartup failed. WinSock is not initialized. The return code was %d.", r);
    return CSV_STARTUPFAILED;
  }
  wsockstarts = 1;
  return 0;
}

bool CsvIsInitialized() {
  std::lock_guard<std::mutex> g(wsocklock);
  return wsockstarts > 0;
}

void CsvWinsockCleanup() {
  std::lock_guard<std::mutex> g(wsocklock);
  if (wsockstarts <= 0) return;
  int r = wsock.WSACleanup();
  if (r == 0) {
    netlog(nullptr, "Winsock cleanup sucessful.");
    wsockunload();
  } else {
    netlog(nullptr, "Winsock cleanup failed with error %d.", r);
  }
  // The count drops even when the cleanup failed, so the next CsvStartup goes through the whole
  // start again.
  --wsockstarts;
}

int CsvShutdown() {
  CsvWinsockCleanup();
  return 0;
}

void CsvTerminate() { CsvWinsockCleanup(); }

// Creates the configuration of this name or overwrites the one that has it, which keeps its slot
// and id. Only the first letter of party counts, in either case: "listener" gives L. Time-outs
// return to 0 and buffer sizes to 1024, so CsvSetTimeouts and CsvSetBufferSizes have to be called
// after this.
int CsvConfSocket(const char* name, const char* party, const char* address, int port, int* id) {
  std::string n = trimmed(name, 1023), p = trimmed(party, 15), a = trimmed(address, 1023);
  char letter = char(std::toupper(static_cast<unsigned char>(p.empty() ? 0 : p[0])));
  if (letter != 'S' && letter != 'L') {
    if (id) *id = -1;
    return CSV_BADPARTY;
  }
  // The lock is held from the search to the insertion, so two threads cannot both add the same
  // name.
  std::lock_guard<std::mutex> g(conflock);
  CsvConfiguration* c = findlocked(n.c_str());
  bool fresh = c == nullptr;
  if (fresh) {
    c = new (std::nothrow) CsvConfiguration{};
    if (!c) {
      if (id) *id = -1;
      return CSV_NOCONFMEM;
    }
    copytext(c->name, sizeof c->name, n);
  }
  copytext(c->address, sizeof c->address, a);
  c->mediatype = 1;
  c->port = port;
  c->partytype[0] = letter;
  c->partytype[1] = 0;
  c->listentimeout = c->recvtimeout = c->sendtimeout = 0;
  c->recvbuffersize = c->sendbuffersize = 1024;
  // A new configuration gets its slot last. If the table is full, nothing points to it yet and it
  // can simply be deleted.
  if (fresh) {
    int slot = takeslot(confs, confcounter);
    if (slot < 0) {
      delete c;
      if (id) *id = -1;
      return CSV_NOCONFMEM;
    }
    c->slot = slot;
    confs[slot] = c;
  }
  if (id) *id = c->slot;
  return CSV_OK;
}

// The result points into the table, not to a copy; it is good until CsvFreeConf or CsvInitialize
// frees the configuration.
CsvConfiguration* CsvConfFind(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> g(conflock);
  return findlocked(name);
}

CsvConfiguration* CsvConfGet(int id) {
  if (id < 0 || id >= CSV_SLOTS) return nullptr;
  std::lock_guard<std::mutex> g(conflock);
  return confs[id];
}

// Returns 1 when something was freed, else 0. Conversations begun from the configuration go on, as
// they carry their own copies of its values.
int CsvFreeConf(int id) {
  if (id < 0 || id >= CSV_SLOTS) return 0;
  std::lock_guard<std::mutex> g(conflock);
  if (!confs[id]) return 0;
  delete confs[id];
  confs[id] = nullptr;
  return 1;
}

// Times are in seconds. They reach only conversations begun afterwards; an id that is out of range
// or free is passed over.
void CsvSetTimeouts(int id, int listen, int receive, int send, int retries) {
  if (id < 0 || id >= CSV_SLOTS) return;
  std::lock_guard<std::mutex> g(conflock);
  CsvConfiguration* c = confs[id];
  if (!c) return;
  c->listentimeout = listen;
  c->recvtimeout = receive;
  c->sendtimeout = send;
  c->retries = retries;
}

void CsvSetBufferSizes(int id, int receive, int send) {
  if (id < 0 || id >= CSV_SLOTS) return;
  std::lock_guard<std::mutex> g(conflock);
  CsvConfiguration* c = confs[id];
  if (!c) return;
  c->recvbuffersize = receive;
  c->sendbuffersize = send;
}

// Begins a conversation and returns once it is connected or has failed. convid works both ways: on
// entry it may name a conversation whose listen timed out, which is then resumed; with other ids,
// or null, a new one is made. On return it holds the conversation's id, or -1 after a failed
// connect or wait.
int CsvBeginConv(int confid, int* convid) {
  CsvConfiguration conf;
  {
    std::lock_guard<std::mutex> g(conflock);
    if (confid < 0 || confid >= CSV_SLOTS || !confs[confid]) return CSV_BADCONF;
    // Copying the configuration lets conflock go before the connect or the wait, which may take
    // long.
    conf = *confs[confid];
  }
  if (!CsvIsInitialized()) return CSV_NOTSTARTED;
  CsvConversation* cv = convid ? convof(*convid) : nullptr;
  int given = CSV_CREATED;
  // A resumed conversation keeps the address and time-outs it was begun with, though the
  // configuration must still exist to pass the check above.
  if (cv && cv->state == CSV_WAITAGAIN) {
    given = CSV_WAITAGAIN;
  } else {
    cv = new (std::nothrow) CsvConversation();
    CsvSocketRecord* rec = cv ? new (std::nothrow) CsvSocketRecord() : nullptr;
    if (!rec) {
      delete cv;
      return CSV_NOCONV;
    }
    cv->configuration = confid;
    std::memcpy(cv->name, conf.name, sizeof cv->name);
    cv->mediatype = conf.mediatype;
    std::memcpy(cv->partytype, conf.partytype, sizeof cv->partytype);
    std::memcpy(cv->address, conf.address, sizeof cv->address);
    cv->listentimeout = conf.listentimeout;
    cv->recvtimeout = conf.recvtimeout;
    cv->sendtimeout = conf.sendtimeout;
    cv->recvbuffersize = conf.recvbuffersize;
    cv->sendbuffersize = conf.sendbuffersize;
    cv->retries = conf.retries;
    rec->port = uint16_t(conf.port);
    cv->sock = rec;
    std::lock_guard<std::mutex> g(convlock);
    int slot = takeslot(convs, convcounter);
    // Without a slot the conversation is in no table and has no open socket, so two deletes are
    // enough.
    if (slot < 0) {
      delete rec;
      delete cv;
      return CSV_NOCONV;
    }
    cv->slot = slot;
    convs[slot] = cv;
  }
  if (convid) *convid = cv->slot;
  int r = cv->partytype[0] == 'L' ? listenwait(cv, given) : connectspeaker(cv);
  if (r == CSV_OK) return CSV_OK;
  // The conversation outlives a listen time-out. If it has id 3, the caller gets CSV_LISTENTIMEOUT
  // with 3 still in convid, and calling again with that 3 waits on the same listening socket.
  if (r == CSV_LISTENTIMEOUT) {
    setstate(cv, CSV_WAITAGAIN);
    return r;
  }
  destroy(cv);
  if (convid) *convid = -1;
  return r;
}

// Sends length bytes and puts the number sent back into length, also when a send fails midway. The
// state returns to CSV_READY either way.
int CsvSendConvData(int conv, const char* buffer, int* length) {
  CsvConversation* cv = convof(conv);
  if (!cv) return CSV_BADCONV;
  if (cv->mediatype != 1) return CSV_BADMEDIA;
  if (!wsockloaded()) return CSV_NOTSTARTED;
  setstate(cv, CSV_SENDING);
  int want = length ? *length : 0;
  int sent = 0, result = CSV_OK;
  while (sent < want && buffer) {
    // 3000 bytes go out as pieces of 1460, 1460 and 80.
    int piece = want - sent < CSV_SENDPIECE ? want - sent : CSV_SENDPIECE;
    int done = 0;
    // A short send is finished before the next piece, so nothing is lost.
    while (done < piece) {
      int r = wsock.send(cv->sock->datasocket, buffer + sent + done, piece - done, 0);
      if (r < 0) {
        int err = wsock.WSAGetLastError();
        const char* text = wsaerrtext(err);
        netlog("ERROR", "Socket %d send error: %s", int(cv->sock->datasocket), text ? text : "");
        result = CSV_SENDFAILED;
        break;
      }
      done += r;
    }
    sent += done;
    if (result != CSV_OK) break;
  }
  if (length) *length = want < 1 ? 0 : sent;
  setstate(cv, CSV_READY);
  return result;
}

// One receive run; retries > 0 allows that many time-outs once data came.
static int receive(CsvConversation* cv, char* buffer, int* length, int retries) {
  // Fills the buffer until it is full or the peer closes, and only these two endings report a byte
  // count. The length is set to 0 first, so after a time-out or an error it reads 0.
  int size = length ? *length : 0;
  if (length) *length = 0;
  if (size < 1 || !buffer) return CSV_BUFFERFULL;
  int got = 0;
  for (;;) {
    if (cv->deadline) {
      // Each wait is cut to what is left before the deadline.
      int64_t left = cv->deadline - CsvSteadyMs();
      if (left <= 0) return CSV_RECVTIMEOUT;
      // With a receive time-out of 30 seconds and 12000 ms left, the wait is 12000 ms; without a
      // time-out it is all that is left. The option is set again before each recv because the rest
      // shrinks.
      int64_t wait = cv->recvtimeout > 0 ? std::min<int64_t>(int64_t(cv->recvtimeout) * 1000, left) : left;
      int ms = int(std::min<int64_t>(wait, INT32_MAX));
      wsock.setsockopt(cv->sock->datasocket, WS_SOL_SOCKET, WS_SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), 4);
    }
    int r = wsock.recv(cv->sock->datasocket, buffer + got, size - got, 0);
    if (r == 0) {
      if (length) *length = got;
      return CSV_PEERCLOSED;
    }
    if (r > 0) {
      got += r;
      if (got >= size) {
        if (length) *length = got;
        return CSV_BUFFERFULL;
      }
      continue;
    }
    int err = wsock.WSAGetLastError();
    if (err == WSAETIMEDOUT) {
      // Silence before the first byte ends the receive at once. With retries at 2, two quiet
      // spells after data are borne and the third ends it; data arriving in between does not
      // restore the count.
      if (got == 0 || retries <= 0) return CSV_RECVTIMEOUT;
      if (cv->deadline && CsvSteadyMs() >= cv->deadline) return CSV_RECVTIMEOUT;
      --retries;
      continue;
    }
    return err == WSAECONNRESET ? CSV_RESET : CSV_RECVFAILED;
  }
}

// Receives until the buffer is full or the peer closes, not until a message ends, so a caller who
// must answer first has to ask for the exact size. CSV_BUFFERFULL is thus the normal result while
// the peer stays connected, and a further call reads on.
int CsvRecvConvData(int conv, char* buffer, int* length) {
  CsvConversation* cv = convof(conv);
  if (!cv) return CSV_BADCONV;
  if (cv->mediatype != 1) return CSV_BADMEDIA;
  if (!wsockloaded()) return CSV_NOTSTARTED;
  setstate(cv, CSV_RECEIVING);
  int r = receive(cv, buffer, length, cv->retries);
  setstate(cv, r == CSV_PEERCLOSED ? CSV_CLOSEDBYPEER : CSV_READY);
  return r;
}

// The deadline is a point in time, not a span: for five seconds from now pass CsvSteadyMs() +
// 5000.
int CsvSetConvDeadline(int conv, int64_t deadline) {
  CsvConversation* cv = convof(conv);
  if (!cv) return CSV_BADCONV;
  cv->deadline = deadline;
  return CSV_OK;
}

int64_t CsvSteadyMs() {
  // The steady clock does not jump when the system time is set. Its zero point is arbitrary, so
  // values are only good for comparing with each other.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Ends the sending side only: the peer sees the end of the data, and its answer can still be
// received.
int CsvHalfClose(int conv) {
  CsvConversation* cv = convof(conv);
  if (!cv) return CSV_BADCONV;
  if (cv->mediatype != 1) return CSV_BADMEDIA;
  // sendshut is tested as well as the state because a receive after the half close sets the state
  // back to CSV_READY.
  if (cv->state == CSV_CLOSEDBYPEER || cv->state == CSV_HALFCLOSED || cv->sock->sendshut) return 0;
  if (!wsockloaded()) return CSV_NOTSTARTED;
  setstate(cv, CSV_SHUTTING);
  wsock.shutdown(cv->sock->datasocket, WS_SD_SEND);
  std::lock_guard<std::mutex> g(cv->lock);
  cv->sock->sendshut = 1;
  cv->state = CSV_HALFCLOSED;
  return 0;
}

// Ends a conversation: shuts the sending side, reads what the peer still sends into the buffer,
// then closes the sockets and frees the record. The id is void afterwards. An unknown id does
// nothing.
int CsvEndConv(int conv, char* buffer, int* length) {
  CsvConversation* cv = convof(conv);
  if (!cv || cv->mediatype != 1) return 0;
  // Nothing drained reports 0 bytes, not the size handed in.
  if (!wsockloaded() || cv->state == CSV_CLOSEDBYPEER) {
    if (length) *length = 0;
  } else {
    if (!cv->sock->sendshut && cv->sock->datasocket != WS_INVALID_SOCKET) {
      wsock.shutdown(cv->sock->datasocket, WS_SD_SEND);
      cv->sock->sendshut = 1;
    }
    // A null or zero length skips the draining. Otherwise it may wait as long as the receive
    // time-out or the deadline allows, with no retries.
    if (length && *length != 0) {
      if (cv->sock->datasocket != WS_INVALID_SOCKET) {
        int r = receive(cv, buffer, length, 0);
        if (r != CSV_PEERCLOSED && r != CSV_BUFFERFULL) *length = 0;
      } else {
        *length = 0;
      }
    }
  }
  destroy(cv);
  return 0;
}

int CsvConvConfig(int conv) {
  CsvConversation* cv = convof(conv);
  return cv ? cv->configuration : -1;
}

CsvConversation* CsvConvGet(int id) { return convof(id); }

// ---- registry ----

namespace {
// The order is shared: CsvConfFromRegistry picks its values by these indexes and CsvConfToRegistry
// lists its own in the same order, so a change here has to be made in all three.
const char* const regnames[10] = {"Address",     "PartyType",   "MediaType", "Port",           "ListenTimeOut",
                                  "RecvTimeOut", "SendTimeOut", "Retrys",    "RecvBufferSize", "SendBufferSize"};

// "30s" gives 30, and a text without leading digits gives 0.
int leadingdecimal(const std::string& s) { return std::atoi(s.c_str()); }
}  // namespace

int CsvConfFromRegistry(const char* name, int* id) {
  std::string n = trimmed(name, 1023);
  std::string sub = "ConversationConfigurations\\" + n;
  std::string v[10];
  bool missing = false;
  for (int i = 0; i < 10; ++i) {
    // Every value but the address is read with a 16-byte buffer.
    char buf[1024];
    uint32_t size = i == 0 ? sizeof buf : 16;
    if (!regreadstr(sub.c_str(), regnames[i], buf, &size)) missing = true;
    v[i] = buf;
  }
  // A single missing value refuses the whole configuration before the table is touched.
  if (missing) {
    if (id) *id = -1;
    return CSV_REGREAD;
  }
  if (strcasecmp(v[2].c_str(), "Socket") != 0) {
    if (id) *id = -1;
    return CSV_BADMEDIA;
  }
  int cid = -1;
  // Goes first because it resets the time-outs and sizes that the two calls below fill in. A
  // configuration of the same name is overwritten.
  if (CsvConfSocket(n.c_str(), v[1].c_str(), v[0].c_str(), leadingdecimal(v[3]), &cid) != CSV_OK) {
    if (id) *id = -1;
    return CSV_REGREAD;
  }
  CsvSetTimeouts(cid, leadingdecimal(v[4]), leadingdecimal(v[5]), leadingdecimal(v[6]), leadingdecimal(v[7]));
  CsvSetBufferSizes(cid, leadingdecimal(v[8]), leadingdecimal(v[9]));
  if (id) *id = cid;
  return CSV_OK;
}

int CsvConfToRegistry(const char* name) {
  std::string n = trimmed(name, 1023);
  CsvConfiguration c;
  {
    std::lock_guard<std::mutex> g(conflock);
    CsvConfiguration* p = findlocked(n.c_str());
    if (!p) return CSV_NOSUCHCONF;
    // The copy lets the registry be written without holding the lock.
    c = *p;
  }
  std::string sub = "ConversationConfigurations\\" + n;
  const std::string values[10] = {c.address,
                                  std::string(1, c.partytype[0]),
                                  "Socket",
                                  std::to_string(c.port),
                                  std::to_string(c.listentimeout),
                                  std::to_string(c.recvtimeout),
                                  std::to_string(c.sendtimeout),
                                  std::to_string(c.retries),
                                  std::to_string(c.recvbuffersize),
                                  std::to_string(c.sendbuffersize)};
  // A failed write does not stop the others, so after CSV_REGWRITE some of the ten values may be
  // new and some old.
  bool failed = false;
  for (int i = 0; i < 10; ++i)
    if (!regwritestr(sub.c_str(), regnames[i], values[i].c_str())) failed = true;
  return failed ? CSV_REGWRITE : CSV_OK;
}

}  // namespace vendrika
