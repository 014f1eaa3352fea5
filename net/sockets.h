// The socket library as the Conversation Manager sees it: one table of entry
// points, bound by name from a library, all or none. On this system the
// library is a built-in provider over POSIX sockets that speaks the WinSock
// 1.1 conventions the manager was written for: socket handles are 32-bit
// words, failures answer -1 (or an invalid socket) and the reason comes from
// WSAGetLastError as a WinSock number mapped from errno.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>

namespace vendrika {

using wsocket = uint32_t;
constexpr wsocket WS_INVALID_SOCKET = 0xFFFFFFFFu;
constexpr int WS_SOCKET_ERROR = -1;
constexpr uint32_t WS_INADDR_NONE = 0xFFFFFFFFu;

// WinSock error numbers the manager acts on.
enum : int {
  WSAEINVAL = 10022,
  WSAENOPROTOOPT = 10042,
  WSAEOPNOTSUPP = 10045,
  WSAECONNRESET = 10054,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSANOTINITIALISED = 10093,
};

// Socket options in WinSock form: time-outs are milliseconds in an int.
enum : int { WS_SOL_SOCKET = 0xFFFF };
enum : int { WS_SO_SNDBUF = 0x1001, WS_SO_RCVBUF = 0x1002, WS_SO_SNDTIMEO = 0x1005, WS_SO_RCVTIMEO = 0x1006 };
enum : int { WS_SD_RECEIVE = 0, WS_SD_SEND = 1, WS_SD_BOTH = 2 };

// A socket set for select.
constexpr int WS_FD_SETSIZE = 64;
struct wsfdset {
  uint32_t count = 0;
  wsocket fds[WS_FD_SETSIZE] = {};
};
void wsfdzero(wsfdset* s);
void wsfdadd(wsocket sock, wsfdset* s);

struct wstimeval {
  int32_t sec;
  int32_t usec;
};

// The entry-point table. The four byte-order names carry a trailing
// underscore because the C library may define them as macros.
struct wsocktable {
  wsocket (*accept)(wsocket, sockaddr*, int*);
  int (*bind)(wsocket, const sockaddr*, int);
  int (*closesocket)(wsocket);
  int (*connect)(wsocket, const sockaddr*, int);
  const hostent* (*gethostbyaddr)(const char*, int, int);
  const hostent* (*gethostbyname)(const char*);
  int (*gethostname)(char*, int);
  int (*getpeername)(wsocket, sockaddr*, int*);
  const protoent* (*getprotobynumber)(int);
  const protoent* (*getprotobyname)(const char*);
  const servent* (*getservbyport)(int, const char*);
  const servent* (*getservbyname)(const char*, const char*);
  int (*getsockname)(wsocket, sockaddr*, int*);
  int (*getsockopt)(wsocket, int, int, char*, int*);
  uint32_t (*htonl_)(uint32_t);
  uint16_t (*htons_)(uint16_t);
  uint32_t (*inet_addr)(const char*);
  const char* (*inet_ntoa)(in_addr);
  int (*ioctlsocket)(wsocket, long, uint32_t*);
  int (*listen)(wsocket, int);
  uint32_t (*ntohl_)(uint32_t);
  uint16_t (*ntohs_)(uint16_t);
  int (*recv)(wsocket, char*, int, int);
  int (*recvfrom)(wsocket, char*, int, int, sockaddr*, int*);
  int (*select)(int, wsfdset*, wsfdset*, wsfdset*, const wstimeval*);
  int (*send)(wsocket, const char*, int, int);
  int (*sendto)(wsocket, const char*, int, int, const sockaddr*, int);
  int (*setsockopt)(wsocket, int, int, const char*, int);
  int (*shutdown)(wsocket, int);
  wsocket (*socket)(int, int, int);
  uint32_t (*WSAAsyncGetHostByName)(uint32_t, unsigned, const char*, char*, int);
  uint32_t (*WSAAsyncGetHostByAddr)(uint32_t, unsigned, const char*, int, int, char*, int);
  uint32_t (*WSAAsyncGetProtoByName)(uint32_t, unsigned, const char*, char*, int);
  uint32_t (*WSAAsyncGetProtoByNumber)(uint32_t, unsigned, int, char*, int);
  uint32_t (*WSAAsyncGetServByName)(uint32_t, unsigned, const char*, const char*, char*, int);
  uint32_t (*WSAAsyncGetServByPort)(uint32_t, unsigned, int, const char*, char*, int);
  int (*WSAAsyncSelect)(wsocket, uint32_t, unsigned, long);
  int (*WSACancelAsyncRequest)(uint32_t);
  int (*WSACancelBlockingCall)();
  int (*WSACleanup)();
  int (*WSAGetLastError)();
  int (*WSAIsBlocking)();
  int (*WSARecvEx)(wsocket, char*, int, int*);
  void* (*WSASetBlockingHook)(void*);
  void (*WSASetLastError)(int);
  int (*WSAStartup)(uint16_t, void*);
  int (*WSAUnhookBlockingHook)();
  int (*WSAFDIsSet)(wsocket, wsfdset*);
};

// The bound table; every pointer is null while nothing is loaded.
extern wsocktable wsock;

// A socket library: answers the entry point of a name, or null.
using wsockproc = void (*)();
using wsocklibrary = wsockproc (*)(const char* name);

// The built-in POSIX provider.
wsockproc wsockposix(const char* name);
// The library LoadWinSock loads (the POSIX provider unless changed; null
// means no library is present). Tests use it to offer a library that lacks
// a name or counts calls.
void wsocksetlibrary(wsocklibrary lib);

// Loads the library and binds the table; answers the module handle, or 0
// when the library is missing or lacks a name (the table is then cleared).
uint32_t LoadWinSock();
bool wsockbind();
bool wsockloaded();
void wsockclear();
void wsockunload();
// The module handle of the loaded library, 0 when none.
uint32_t wsockmodule();

// Error texts: the index of a code in the table (-1 when absent) and its
// text (null when absent; 0 is looked up as 10000).
int wsaerrindex(int code);
const char* wsaerrtext(int code);

// The WinSock number for an errno value; errno values without a
// counterpart give WSAEINVAL. Blocking sockets only see EAGAIN when a
// time-out expired, so it gives WSAETIMEDOUT as WinSock reports it.
int wsaerrfromerrno(int e);

}  // namespace vendrika
