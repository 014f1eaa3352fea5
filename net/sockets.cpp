/*
 * Offers the Windows socket calls as a table of function pointers and supplies a provider that
 * carries them out with POSIX calls. LoadWinSock asks the current library for each entry by name
 * and keeps the table only if none is missing; callers then go through wsock, and wsockunload
 * empties it again. The provider translates handles, options, timeouts and error numbers between
 * the two conventions, and leaves the code of a failure in lasterror for WSAGetLastError. Sockets
 * can be created only after the provider's WSAStartup has been called. Two lookup tables at the
 * end turn errno values into library codes and those codes into text.
 */
#include "net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vendrika {

// Every pointer is null until LoadWinSock succeeds and again after wsockunload, so a call through
// the table outside that span is a call through null.
wsocktable wsock{};

namespace {

// Entry names and their members, in the library's order.
#define VK_WSOCK_ENTRIES(X)                                                                           \
  X(accept, "accept") X(bind, "bind") X(closesocket, "closesocket") X(connect, "connect")             \
  X(gethostbyaddr, "gethostbyaddr") X(gethostbyname, "gethostbyname") X(gethostname, "gethostname")   \
  X(getpeername, "getpeername") X(getprotobynumber, "getprotobynumber")                               \
  X(getprotobyname, "getprotobyname") X(getservbyport, "getservbyport")                               \
  X(getservbyname, "getservbyname") X(getsockname, "getsockname") X(getsockopt, "getsockopt")         \
  X(htonl_, "htonl") X(htons_, "htons") X(inet_addr, "inet_addr") X(inet_ntoa, "inet_ntoa")           \
  X(ioctlsocket, "ioctlsocket") X(listen, "listen") X(ntohl_, "ntohl") X(ntohs_, "ntohs")             \
  X(recv, "recv") X(recvfrom, "recvfrom") X(select, "select") X(send, "send") X(sendto, "sendto")     \
  X(setsockopt, "setsockopt") X(shutdown, "shutdown") X(socket, "socket")                             \
  X(WSAAsyncGetHostByName, "WSAAsyncGetHostByName") X(WSAAsyncGetHostByAddr, "WSAAsyncGetHostByAddr") \
  X(WSAAsyncGetProtoByName, "WSAAsyncGetProtoByName")                                                 \
  X(WSAAsyncGetProtoByNumber, "WSAAsyncGetProtoByNumber")                                             \
  X(WSAAsyncGetServByName, "WSAAsyncGetServByName") X(WSAAsyncGetServByPort, "WSAAsyncGetServByPort") \
  X(WSAAsyncSelect, "WSAAsyncSelect") X(WSACancelAsyncRequest, "WSACancelAsyncRequest")               \
  X(WSACancelBlockingCall, "WSACancelBlockingCall") X(WSACleanup, "WSACleanup")                       \
  X(WSAGetLastError, "WSAGetLastError") X(WSAIsBlocking, "WSAIsBlocking") X(WSARecvEx, "WSARecvEx")   \
  X(WSASetBlockingHook, "WSASetBlockingHook") X(WSASetLastError, "WSASetLastError")                   \
  X(WSAStartup, "WSAStartup") X(WSAUnhookBlockingHook, "WSAUnhookBlockingHook")                       \
  X(WSAFDIsSet, "__WSAFDIsSet")

// Each entry of the list expands to +1, so the sum 0 +1 +1 ... is the number of entries, checked
// while compiling. Adding or removing an entry means changing the 48 as well.
#define VK_COUNT(m, n) +1
static_assert(0 VK_WSOCK_ENTRIES(VK_COUNT) == 48, "the library has 48 entry points");
#undef VK_COUNT

// Read when the table is bound; a table already filled keeps its pointers when this changes.
wsocklibrary library = wsockposix;
uint32_t module = 0;

// ---- the POSIX provider ----

int lasterror = 0;
// Startups not yet matched by a cleanup. p_socket refuses to work while it is 0.
int starts = 0;

// Records the code and returns the error result in one step, so that callers can write return
// fail(...). Functions that return a pointer or a socket call it and then return their own failure
// value.
int fail(int code) {
  lasterror = code;
  return WS_SOCKET_ERROR;
}
// Has to run directly after the failed call, before another library call can overwrite errno.
int failerrno() { return fail(wsaerrfromerrno(errno)); }

// Handles are unsigned and descriptors are int. A handle above 0x7FFFFFFF becomes -1, which the
// system calls reject as a bad descriptor, instead of being cut down to some other open one.
int fdof(wsocket s) { return s > 0x7FFFFFFFu ? -1 : int(s); }

socklen_t lenof(int* n) { return n ? socklen_t(*n) : 0; }

wsocket p_accept(wsocket s, sockaddr* a, int* n) {
  socklen_t len = lenof(n);
  // The length pointer is passed only along with an address buffer. SOCK_CLOEXEC keeps the
  // connection from leaking into programs started later.
  int fd = ::accept4(fdof(s), a, a ? &len : nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    failerrno();
    return WS_INVALID_SOCKET;
  }
  if (n) *n = int(len);
  return wsocket(fd);
}
int p_bind(wsocket s, const sockaddr* a, int n) {
  return ::bind(fdof(s), a, socklen_t(n)) == 0 ? 0 : failerrno();
}
int p_closesocket(wsocket s) { return ::close(fdof(s)) == 0 ? 0 : failerrno(); }
int p_connect(wsocket s, const sockaddr* a, int n) {
  return ::connect(fdof(s), a, socklen_t(n)) == 0 ? 0 : failerrno();
}

// Host lookups answer one record per thread, as the library's own did.
struct hostrec {
  // The pointers in h and list refer to arrays of this same record, so a copy of the record would
  // still point into the original.
  hostent h{};
  char name[256] = {};
  in_addr addrs[8] = {};
  // One slot more than addrs, so that eight addresses still leave a null to end the list.
  char* list[9] = {};
  char* aliases[1] = {};
};
// The lookups return a pointer into this record: a result lasts until the next host lookup on the
// same thread and must not be freed.
thread_local hostrec hostbuf;

const hostent* p_gethostbyname(const char* name) {
  if (!name) {
    fail(WSAEINVAL);
    return nullptr;
  }
  addrinfo hints{};
  // Only IPv4 is asked for, since the record stores 4-byte addresses. Naming one socket type keeps
  // getaddrinfo from listing the same address once for each type.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) {
    fail(11001);
    return nullptr;
  }
  hostrec& r = hostbuf;
  // Clearing the record first removes addresses of an earlier lookup, which would otherwise follow
  // a shorter new list.
  r = hostrec{};
  // The name given back is the one asked for, not a canonical name from the resolver.
  std::snprintf(r.name, sizeof r.name, "%s", name);
  int k = 0;
  for (addrinfo* p = res; p && k < 8; p = p->ai_next)
    if (p->ai_family == AF_INET) {
      r.addrs[k] = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr;
      r.list[k] = reinterpret_cast<char*>(&r.addrs[k]);
      ++k;
    }
  ::freeaddrinfo(res);
  if (k == 0) {
    fail(11004);
    return nullptr;
  }
  r.h.h_name = r.name;
  r.h.h_aliases = r.aliases;
  r.h.h_addrtype = AF_INET;
  r.h.h_length = 4;
  r.h.h_addr_list = r.list;
  return &r.h;
}
const hostent* p_gethostbyaddr(const char* addr, int len, int type) {
  if (!addr || len != 4 || type != AF_INET) {
    fail(WSAEINVAL);
    return nullptr;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  std::memcpy(&sa.sin_addr, addr, 4);
  char host[256];
  // NI_NAMEREQD makes an address without a name fail; without it the numeric address would come
  // back as if it were the host's name.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
    fail(11001);
    return nullptr;
  }
  hostrec& r = hostbuf;
  r = hostrec{};
  std::snprintf(r.name, sizeof r.name, "%s", host);
  std::memcpy(&r.addrs[0], addr, 4);
  r.list[0] = reinterpret_cast<char*>(&r.addrs[0]);
  r.h.h_name = r.name;
  r.h.h_aliases = r.aliases;
  r.h.h_addrtype = AF_INET;
  r.h.h_length = 4;
  r.h.h_addr_list = r.list;
  return &r.h;
}
int p_gethostname(char* buf, int n) {
  if (!buf || n < 1) return fail(10014);
  return ::gethostname(buf, size_t(n)) == 0 ? 0 : failerrno();
}
int p_getpeername(wsocket s, sockaddr* a, int* n) {
  socklen_t len = lenof(n);
  if (::getpeername(fdof(s), a, &len) != 0) return failerrno();
  if (n) *n = int(len);
  return 0;
}
int p_getsockname(wsocket s, sockaddr* a, int* n) {
  socklen_t len = lenof(n);
  if (::getsockname(fdof(s), a, &len) != 0) return failerrno();
  if (n) *n = int(len);
  return 0;
}
const protoent* p_getprotobynumber(int n) { return ::getprotobynumber(n); }
const protoent* p_getprotobyname(const char* name) { return name ? ::getprotobyname(name) : nullptr; }
const servent* p_getservbyport(int port, const char* proto) { return ::getservbyport(port, proto); }
const servent* p_getservbyname(const char* name, const char* proto) {
  return name ? ::getservbyname(name, proto) : nullptr;
}

// Maps a socket-level option; false for one this library does not know.
bool mapoption(int level, int opt, int& plevel, int& popt, bool& istime) {
  istime = false;
  // Options of other levels pass with their numbers unchanged; only socket-level options are
  // renumbered.
  if (level != WS_SOL_SOCKET) {
    plevel = level;
    popt = opt;
    return true;
  }
  plevel = SOL_SOCKET;
  switch (opt) {
    case WS_SO_SNDBUF: popt = SO_SNDBUF; return true;
    case WS_SO_RCVBUF: popt = SO_RCVBUF; return true;
    // Timeouts are marked because their form differs too: the library uses an int of milliseconds,
    // POSIX a timeval.
    case WS_SO_SNDTIMEO: popt = SO_SNDTIMEO; istime = true; return true;
    case WS_SO_RCVTIMEO: popt = SO_RCVTIMEO; istime = true; return true;
    case 0x0004: popt = SO_REUSEADDR; return true;
    case 0x0008: popt = SO_KEEPALIVE; return true;
    default: return false;
  }
}

int p_getsockopt(wsocket s, int level, int opt, char* val, int* n) {
  int pl, po;
  bool istime;
  if (!mapoption(level, opt, pl, po, istime)) return fail(WSAENOPROTOOPT);
  if (!val || !n || *n < 4) return fail(10014);
  if (istime) {
    timeval tv{};
    socklen_t len = sizeof tv;
    if (::getsockopt(fdof(s), pl, po, &tv, &len) != 0) return failerrno();
    // Whole milliseconds are reported: 1 s and 500000 microseconds give 1500. A socket without a
    // timeout gives 0, which means the same on both sides.
    int ms = int(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    std::memcpy(val, &ms, 4);
    *n = 4;
    return 0;
  }
  socklen_t len = socklen_t(*n);
  if (::getsockopt(fdof(s), pl, po, val, &len) != 0) return failerrno();
  *n = int(len);
  return 0;
}
int p_setsockopt(wsocket s, int level, int opt, const char* val, int n) {
  int pl, po;
  bool istime;
  if (!mapoption(level, opt, pl, po, istime)) return fail(WSAENOPROTOOPT);
  if (!val || n < 4) return fail(10014);
  if (istime) {
    int ms;
    std::memcpy(&ms, val, 4);
    if (ms < 0) return fail(WSAEINVAL);
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 microseconds.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return ::setsockopt(fdof(s), pl, po, &tv, sizeof tv) == 0 ? 0 : failerrno();
  }
  return ::setsockopt(fdof(s), pl, po, val, socklen_t(n)) == 0 ? 0 : failerrno();
}

uint32_t p_htonl(uint32_t v) { return htonl(v); }
uint16_t p_htons(uint16_t v) { return htons(v); }
uint32_t p_ntohl(uint32_t v) { return ntohl(v); }
uint16_t p_ntohs(uint16_t v) { return ntohs(v); }

uint32_t p_inet_addr(const char* text) {
  in_addr a{};
  // inet_pton takes just the full four-part decimal form, so a short form such as "127.1" gives
  // WS_INADDR_NONE.
  if (!text || ::inet_pton(AF_INET, text, &a) != 1) return WS_INADDR_NONE;
  return a.s_addr;
}
const char* p_inet_ntoa(in_addr a) {
  // One buffer per thread: the text is overwritten by the thread's next call.
  thread_local char buf[INET_ADDRSTRLEN];
  return ::inet_ntop(AF_INET, &a, buf, sizeof buf);
}

int p_ioctlsocket(wsocket s, long cmd, uint32_t* arg) {
  if (!arg) return fail(10014);
  int fd = fdof(s);
  // The command is compared in 32 bits. It has its top bit set, so in a 64-bit long it may arrive
  // sign-extended and would not equal the constant.
  if (uint32_t(cmd) == 0x8004667Eu) {  // FIONBIO
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0) return failerrno();
    // The present flags are read first and one bit is changed, so the descriptor's other flags
    // survive.
    fl = *arg ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, fl) == 0 ? 0 : failerrno();
  }
  if (uint32_t(cmd) == 0x4004667Fu) {  // FIONREAD
    int avail = 0;
    if (::ioctl(fd, FIONREAD, &avail) != 0) return failerrno();
    *arg = uint32_t(avail);
    return 0;
  }
  return fail(WSAEINVAL);
}
int p_listen(wsocket s, int backlog) { return ::listen(fdof(s), backlog) == 0 ? 0 : failerrno(); }

int p_recv(wsocket s, char* buf, int n, int flags) {
  if (n < 0) return fail(WSAEINVAL);
  ssize_t r;
  // A signal that interrupts the wait is not passed on as an error; the receive starts again. A
  // result of 0 means the peer has closed its side, or that n was 0.
  do r = ::recv(fdof(s), buf, size_t(n), flags);
  while (r < 0 && errno == EINTR);
  return r < 0 ? failerrno() : int(r);
}
int p_recvfrom(wsocket s, char* buf, int n, int flags, sockaddr* a, int* alen) {
  if (n < 0) return fail(WSAEINVAL);
  socklen_t len = lenof(alen);
  ssize_t r = ::recvfrom(fdof(s), buf, size_t(n), flags, a, a ? &len : nullptr);
  if (r < 0) return failerrno();
  if (alen) *alen = int(len);
  return int(r);
}
int p_send(wsocket s, const char* buf, int n, int flags) {
  if (n < 0) return fail(WSAEINVAL);
  ssize_t r;
  // MSG_NOSIGNAL turns a send to a closed connection into an EPIPE error, reported as 10058, where
  // the default signal would end the process. Fewer than n bytes may be sent, so callers must look
  // at the result.
  do r = ::send(fdof(s), buf, size_t(n), flags | MSG_NOSIGNAL);
  while (r < 0 && errno == EINTR);
  return r < 0 ? failerrno() : int(r);
}
int p_sendto(wsocket s, const char* buf, int n, int flags, const sockaddr* a, int alen) {
  if (n < 0) return fail(WSAEINVAL);
  ssize_t r = ::sendto(fdof(s), buf, size_t(n), flags | MSG_NOSIGNAL, a, socklen_t(alen));
  return r < 0 ? failerrno() : int(r);
}

// Built on poll, so the first argument is not needed and descriptor numbers have no upper limit
// from a bit set. Every member of every set becomes its own poll entry, and kinds remembers which
// set it came from. A socket that is ready in both rd and wr therefore counts as 2 in the result.
int p_select(int, wsfdset* rd, wsfdset* wr, wsfdset* ex, const wstimeval* tv) {
  pollfd fds[3 * WS_FD_SETSIZE];
  int kinds[3 * WS_FD_SETSIZE];
  int n = 0;
  wsfdset* sets[3] = {rd, wr, ex};
  const short events[3] = {POLLIN, POLLOUT, POLLPRI};
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    // Checked before the members are copied: a larger count would read past the set and overrun
    // the two local arrays.
    if (sets[k]->count > WS_FD_SETSIZE) return fail(WSAEINVAL);
    for (uint32_t i = 0; i < sets[k]->count; ++i) {
      fds[n].fd = fdof(sets[k]->fds[i]);
      fds[n].events = events[k];
      fds[n].revents = 0;
      kinds[n++] = k;
    }
  }
  // poll takes -1 as no time limit, which is what a null tv asks for.
  int timeout = -1;
  if (tv) {
    if (tv->sec < 0 || tv->usec < 0) return fail(WSAEINVAL);
    // poll counts in milliseconds: 1 s and 250000 microseconds become 1250, and a zero time makes
    // it a check without waiting.
    timeout = int(tv->sec) * 1000 + int(tv->usec) / 1000;
  }
  int r;
  do r = ::poll(fds, nfds_t(n), timeout);
  while (r < 0 && errno == EINTR);
  if (r < 0) return failerrno();
  int ready = 0;
  // The sets are both input and output. They are emptied only now, after their members were copied
  // to fds and poll succeeded, and then refilled with the ready sockets.
  for (int k = 0; k < 3; ++k)
    if (sets[k]) sets[k]->count = 0;
  for (int i = 0; i < n; ++i) {
    short got = fds[i].revents;
    if (got & POLLNVAL) return fail(10038);
    // Hang-up and error count as readable and writable, so a caller waiting on a lost connection
    // wakes and learns the reason from its next call. The third set reacts to urgent data and
    // errors, not to a plain hang-up.
    bool hit = kinds[i] == 2 ? (got & (POLLPRI | POLLERR)) != 0
                             : (got & (fds[i].events | POLLHUP | POLLERR)) != 0;
    if (hit) {
      wsfdset* s = sets[kinds[i]];
      s->fds[s->count++] = wsocket(fds[i].fd);
      ++ready;
    }
  }
  return ready;
}

int p_shutdown(wsocket s, int how) {
  // An unknown value maps to -1 and is refused before the system call.
  int h = how == WS_SD_RECEIVE ? SHUT_RD : how == WS_SD_SEND ? SHUT_WR : how == WS_SD_BOTH ? SHUT_RDWR : -1;
  if (h < 0) return fail(WSAEINVAL);
  return ::shutdown(fdof(s), h) == 0 ? 0 : failerrno();
}
wsocket p_socket(int af, int type, int proto) {
  if (starts == 0) {
    fail(WSANOTINITIALISED);
    return WS_INVALID_SOCKET;
  }
  int fd = ::socket(af, type | SOCK_CLOEXEC, proto);
  if (fd < 0) {
    failerrno();
    return WS_INVALID_SOCKET;
  }
  return wsocket(fd);
}

// The asynchronous calls post window messages; nothing here asks for them.
uint32_t p_asyncname(uint32_t, unsigned, const char*, char*, int) { return fail(WSAEOPNOTSUPP), 0; }
// The comma records the error and then yields 0, the value for no request handle; the -1 of fail
// would look like a valid handle in an unsigned result.
uint32_t p_asyncaddr(uint32_t, unsigned, const char*, int, int, char*, int) { return fail(WSAEOPNOTSUPP), 0; }
uint32_t p_asyncprotonum(uint32_t, unsigned, int, char*, int) { return fail(WSAEOPNOTSUPP), 0; }
uint32_t p_asyncservname(uint32_t, unsigned, const char*, const char*, char*, int) {
  return fail(WSAEOPNOTSUPP), 0;
}
uint32_t p_asyncservport(uint32_t, unsigned, int, const char*, char*, int) { return fail(WSAEOPNOTSUPP), 0; }
int p_asyncselect(wsocket, uint32_t, unsigned, long) { return fail(WSAEOPNOTSUPP); }
int p_cancelasync(uint32_t) { return fail(WSAEOPNOTSUPP); }
int p_cancelblocking() { return fail(WSAEINVAL); }
int p_cleanup() {
  if (starts == 0) return fail(WSANOTINITIALISED);
  // Only the count goes down; sockets still open stay open and have to be closed by their owner.
  --starts;
  return 0;
}
// Successful calls do not reset the code, so it means something only right after a failure.
int p_getlasterror() { return lasterror; }
int p_isblocking() { return 0; }
int p_recvex(wsocket s, char* buf, int n, int* flags) {
  // No receive flags are reported back: the caller's flags are set to 0 and the data comes through
  // p_recv.
  if (flags) *flags = 0;
  return p_recv(s, buf, n, 0);
}
void* p_setblockinghook(void*) { return nullptr; }
void p_setlasterror(int code) { lasterror = code; }
int p_startup(uint16_t version, void* data) {
  // The major version is in the low byte: 0x0101 passes, while 0x0100 has major 0 and is refused.
  // The error is returned directly and not left in lasterror, because WSAGetLastError is not
  // usable before a successful startup.
  if ((version & 0xFF) < 1) return 10092;
  if (data) std::memset(data, 0, 4);
  ++starts;
  return 0;
}
int p_unhook() { return 0; }
int p_fdisset(wsocket s, wsfdset* set) {
  if (!set) return 0;
  // The second bound keeps the search inside the array even when the count is out of range.
  for (uint32_t i = 0; i < set->count && i < WS_FD_SETSIZE; ++i)
    if (set->fds[i] == s) return 1;
  return 0;
}

struct entry {
  const char* name;
  // A common pointer type for storage only; wsockbind casts it back to the type of the table
  // member before it is called.
  wsockproc proc;
};
#define VK_P(f) reinterpret_cast<wsockproc>(f)
// Found by name, so the order is free, but each name must be spelled as in VK_WSOCK_ENTRIES: one
// that does not match leaves a null pointer and makes LoadWinSock fail. Both lookups by host and
// protocol name share p_asyncname because their parameters are the same.
const entry posixentries[] = {
    {"accept", VK_P(p_accept)},
    {"bind", VK_P(p_bind)},
    {"closesocket", VK_P(p_closesocket)},
    {"connect", VK_P(p_connect)},
    {"gethostbyaddr", VK_P(p_gethostbyaddr)},
    {"gethostbyname", VK_P(p_gethostbyname)},
    {"gethostname", VK_P(p_gethostname)},
    {"getpeername", VK_P(p_getpeername)},
    {"getprotobynumber", VK_P(p_getprotobynumber)},
    {"getprotobyname", VK_P(p_getprotobyname)},
    {"getservbyport", VK_P(p_getservbyport)},
    {"getservbyname", VK_P(p_getservbyname)},
    {"getsockname", VK_P(p_getsockname)},
    {"getsockopt", VK_P(p_getsockopt)},
    {"htonl", VK_P(p_htonl)},
    {"htons", VK_P(p_htons)},
    {"inet_addr", VK_P(p_inet_addr)},
    {"inet_ntoa", VK_P(p_inet_ntoa)},
    {"ioctlsocket", VK_P(p_ioctlsocket)},
    {"listen", VK_P(p_listen)},
    {"ntohl", VK_P(p_ntohl)},
    {"ntohs", VK_P(p_ntohs)},
    {"recv", VK_P(p_recv)},
    {"recvfrom", VK_P(p_recvfrom)},
    {"select", VK_P(p_select)},
    {"send", VK_P(p_send)},
    {"sendto", VK_P(p_sendto)},
    {"setsockopt", VK_P(p_setsockopt)},
    {"shutdown", VK_P(p_shutdown)},
    {"socket", VK_P(p_socket)},
    {"WSAAsyncGetHostByName", VK_P(p_asyncname)},
    {"WSAAsyncGetHostByAddr", VK_P(p_asyncaddr)},
    {"WSAAsyncGetProtoByName", VK_P(p_asyncname)},
    {"WSAAsyncGetProtoByNumber", VK_P(p_asyncprotonum)},
    {"WSAAsyncGetServByName", VK_P(p_asyncservname)},
    {"WSAAsyncGetServByPort", VK_P(p_asyncservport)},
    {"WSAAsyncSelect", VK_P(p_asyncselect)},
    {"WSACancelAsyncRequest", VK_P(p_cancelasync)},
    {"WSACancelBlockingCall", VK_P(p_cancelblocking)},
    {"WSACleanup", VK_P(p_cleanup)},
    {"WSAGetLastError", VK_P(p_getlasterror)},
    {"WSAIsBlocking", VK_P(p_isblocking)},
    {"WSARecvEx", VK_P(p_recvex)},
    {"WSASetBlockingHook", VK_P(p_setblockinghook)},
    {"WSASetLastError", VK_P(p_setlasterror)},
    {"WSAStartup", VK_P(p_startup)},
    {"WSAUnhookBlockingHook", VK_P(p_unhook)},
    {"__WSAFDIsSet", VK_P(p_fdisset)},
};
#undef VK_P

struct errpair {
  int code;
  const char* text;
};
// wsaerrindex answers positions in this table, so the order of rows is visible to callers. The row
// with a null text ends the search and must stay last.
const errpair errtexts[] = {
    {10000, "[0] No Error."},
    {10004, "WSAEINTR: Interrupted system call"},
    {10009, "WSAEBADF: Bad file number"},
    {10013, "WSACCESS: Permission denied"},
    {10014, "WSAEFAULT: Bad address"},
    {10022, "WSAEINVAL: Invalid argument"},
    {10024, "WSAEMFILE: Too many open files"},
    {10035, "WSAEWOULDBLOCK: Operation would block"},
    {10036, "WSAEINPROGRESS: Operation now in progress"},
    {10037, "WSAEALREADY: Operation already in progress"},
    {10038, "WSAENOTSOCK: Socket operation on non-socket"},
    {10039, "WSAEDESTADDRREQ: Destination address required"},
    {10040, "WSAEMSGSIZE: Message too long"},
    {10041, "WSAEPROTOTYPE: Protocol wrong type for socket"},
    {10042, "WSAENOPROTOOPT: Bad protocol option"},
    {10043, "WSAEPROTONOSUPPORT: Protocol not supported"},
    {10044, "WSAESOCKTNOSUPPORT: Socket type not supported"},
    {10045, "WSAEOPNOTSUPP: Operation not supported on socket"},
    {10046, "WSAEPFNNOSUPPORT: Protocol family not supported"},
    {10047, "WSAEAFNNOSUPPORT: Address family not supported by protocol family"},
    {10048, "WSAEADDRINUSE: Address already in use"},
    {10049, "WSAEADDRNOTAVAIL: Can't assign requested address"},
    {10050, "WSAENETDOWN: Network is down"},
    {10051, "WSAENETUNREACH: Network is unreachable"},
    {10052, "WSAENETRESET: Net dropped connection or reset"},
    {10053, "WSAECONNABORTED: Software caused connection abort"},
    {10054, "WSAECONNRESET: Connection reset by peer"},
    {10055, "WSAENOBUFS: No buffer space available"},
    {10056, "WSAEISCONN: Socket is already connected"},
    {10057, "WSAENOTCONN: Socket is not connected"},
    {10058, "WSAESHUTDOWN: Can't send after socket shutdown"},
    {10059, "WSAETOOMANYREFS: Too many references, can't splice"},
    {10060, "WSAETIMEDOUT: Connection timed out"},
    {10061, "WSAECONNREFUSED: Connection refused"},
    {10062, "WSAELOOP: Too many levels of symbolic links"},
    {10063, "WSAENAMETOOLONG: File name too long"},
    {10064, "WSAEHOSTDOWN: Host is down"},
    {10065, "WSAEHOSTUNREACH: No Route to Host"},
    {10066, "WSAENOTEMPTY: Directory not empty"},
    {10067, "WSAEPROCLIM: Too many processes"},
    {10068, "WSAEUSERS: Too many users"},
    {10069, "WSAEDQUOT: Disc Quota Exceeded"},
    {10070, "WSAESTALE: Stale NFS file handle"},
    {10071, "WSAEREMOTE: Too many levels of remote in path"},
    {10091, "WSASYSNOTREADY: Network SubSystem is unavailable"},
    {10092, "WSAVERNOTSUPPORTED: WINSOCK DLL Version out of range"},
    {10093, "WSANOTINITIALISED: Successful WSASTARTUP not yet performed"},
    {11001, "WSAHOST_NOT_FOUND: Host not found"},
    {11002, "WSATRY_AGAIN: Non-Authoritative Host not found"},
    {11003, "WSANO_RECOVERY: Non-Recoverable errors: FORMERR, REFUSED, NOTIMP"},
    {11004, "WSANO_DATA: Valid name, no data record of requested type"},
    {0, nullptr},
};

}  // namespace

void wsfdzero(wsfdset* s) { s->count = 0; }
// The set must have been through wsfdzero first. A socket already present is not added twice, and
// once the set is full further sockets are left out without a sign to the caller.
void wsfdadd(wsocket sock, wsfdset* s) {
  for (uint32_t i = 0; i < s->count; ++i)
    if (s->fds[i] == sock) return;
  if (s->count < WS_FD_SETSIZE) s->fds[s->count++] = sock;
}

int wsaerrfromerrno(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
    // POSIX reports an expired receive or send timeout as EAGAIN, so it becomes a timeout here. A
    // non-blocking socket with nothing to read gives the same errno and is therefore reported as
    // timed out too, not as 10035.
    case EAGAIN: return WSAETIMEDOUT;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN:
    // Writing after the peer has gone and writing after one's own shutdown both give EPIPE, so
    // they share one code.
    case EPIPE: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    // An errno without a counterpart is reported as an invalid argument, so a failure does not
    // turn into 0.
    default: return WSAEINVAL;
  }
}

// Names are compared exactly, including case; an unknown or null name gives null, which wsockbind
// takes as a missing entry.
wsockproc wsockposix(const char* name) {
  if (!name) return nullptr;
  for (const entry& e : posixentries)
    if (std::strcmp(e.name, name) == 0) return e.proc;
  return nullptr;
}

void wsocksetlibrary(wsocklibrary lib) { library = lib; }

bool wsockbind() {
  wsocklibrary lib = library;
// decltype gives each pointer the signature of its own member, so the cast follows the table's
// declaration. With no library every member becomes null.
#define VK_BIND(m, n) wsock.m = reinterpret_cast<decltype(wsock.m)>(lib ? lib(n) : nullptr);
  VK_WSOCK_ENTRIES(VK_BIND)
#undef VK_BIND
  return wsockloaded();
}

bool wsockloaded() {
  bool all = true;
// Expands to one test per entry, so the check covers the same list that wsockbind fills.
#define VK_CHECK(m, n) all = all && wsock.m != nullptr;
  VK_WSOCK_ENTRIES(VK_CHECK)
#undef VK_CHECK
  return all;
}

void wsockclear() { wsock = wsocktable{}; }

uint32_t LoadWinSock() {
  if (!library) return 0;
  module = 1;
  // On failure the table may be partly filled, so it is cleared: callers find either all entries
  // or none.
  if (!wsockbind()) {
    wsockclear();
    module = 0;
    return 0;
  }
  return module;
}

void wsockunload() {
  // Loads are not counted: the first unload empties the table however often LoadWinSock was
  // called, and further unloads do nothing.
  if (module == 0) return;
  module = 0;
  wsockclear();
}

uint32_t wsockmodule() { return module; }

int wsaerrindex(int code) {
  for (int i = 0; errtexts[i].text; ++i)
    if (errtexts[i].code == code) return i;
  return -1;
}

const char* wsaerrtext(int code) {
  // Code 0 is looked up as 10000, the row for no error, because 0 in the table belongs to the
  // closing row. An unknown code gives null, so callers must check before printing.
  int i = wsaerrindex(code == 0 ? 10000 : code);
  return i < 0 ? nullptr : errtexts[i].text;
}

}  // namespace vendrika
