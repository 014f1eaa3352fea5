/*
 * Checks the table of socket functions that LoadWinSock fills by name from a replaceable lookup
 * function, and the translation of error numbers and time-outs between POSIX and WinSock. The
 * binding is global state shared by the tests, which have no fixture here, so each test sets the
 * library it needs and unloads or restores it at the end. Calls through the table follow WinSock
 * order: load, WSAStartup, use, WSACleanup, unload.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "nettest.h"

namespace vendrika {
namespace {

// The size is fixed at 48: a name too many does not compile, while one too few would leave a null
// pointer that the loops pass on as a name.
const char* const allnames[48] = {
    "accept", "bind", "closesocket", "connect", "gethostbyaddr", "gethostbyname", "gethostname", "getpeername",
    "getprotobynumber", "getprotobyname", "getservbyport", "getservbyname", "getsockname", "getsockopt", "htonl",
    "htons", "inet_addr", "inet_ntoa", "ioctlsocket", "listen", "ntohl", "ntohs", "recv", "recvfrom", "select",
    "send", "sendto", "setsockopt", "shutdown", "socket", "WSAAsyncGetHostByName", "WSAAsyncGetHostByAddr",
    "WSAAsyncGetProtoByName", "WSAAsyncGetProtoByNumber", "WSAAsyncGetServByName", "WSAAsyncGetServByPort",
    "WSAAsyncSelect", "WSACancelAsyncRequest", "WSACancelBlockingCall", "WSACleanup", "WSAGetLastError",
    "WSAIsBlocking", "WSARecvEx", "WSASetBlockingHook", "WSASetLastError", "WSAStartup", "WSAUnhookBlockingHook",
    "__WSAFDIsSet"};

const char* missing = nullptr;
// Passes each name on to wsockposix except the one in missing; null there hides nothing.
wsockproc lacking(const char* name) {
  if (missing && std::strcmp(name, missing) == 0) return nullptr;
  return wsockposix(name);
}

TEST(SocketBinding, EveryNameIsOfferedAndBound) {
  for (const char* n : allnames) EXPECT_NE(wsockposix(n), nullptr) << n;
  // The exported name has two leading underscores, although the field in the table has none.
  EXPECT_EQ(wsockposix("WSAFDIsSet"), nullptr);
  wsocksetlibrary(wsockposix);
  EXPECT_NE(LoadWinSock(), 0u);
  EXPECT_TRUE(wsockloaded());
  wsockunload();
  EXPECT_FALSE(wsockloaded());
  EXPECT_EQ(wsock.socket, nullptr);
  EXPECT_EQ(wsockmodule(), 0u);
}

// Loading is all or nothing. When the last name is the missing one, the 47 others can be found,
// and the table must still end up empty; accept and WSAFDIsSet, the two ends of the list, are
// looked at for that.
TEST(SocketBinding, ALibraryLackingAnyNameLeavesNothingBound) {
  wsocksetlibrary(lacking);
  for (const char* n : allnames) {
    missing = n;
    EXPECT_EQ(LoadWinSock(), 0u) << n;
    EXPECT_FALSE(wsockloaded()) << n;
    EXPECT_EQ(wsock.accept, nullptr) << n;
    EXPECT_EQ(wsock.WSAFDIsSet, nullptr) << n;
    EXPECT_EQ(wsockmodule(), 0u) << n;
  }
  missing = nullptr;
  wsocksetlibrary(nullptr);
  EXPECT_EQ(LoadWinSock(), 0u);
  // Puts the working library back for the tests that follow.
  wsocksetlibrary(wsockposix);
}

// 0 and 10000 share the first entry, "No Error". A number without an entry, such as 10001, gives a
// null text, so callers must check before printing it.
TEST(SocketBinding, ErrorTexts) {
  struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "[0] No Error."},
      {10000, "[0] No Error."},
      {10060, "WSAETIMEDOUT: Connection timed out"},
      {10054, "WSAECONNRESET: Connection reset by peer"},
      {11004, "WSANO_DATA: Valid name, no data record of requested type"},
      {10001, nullptr},
      {-1, nullptr},
  };
  for (auto& c : cases) {
    const char* t = wsaerrtext(c.code);
    if (c.text)
      EXPECT_STREQ(t, c.text) << c.code;
    else
      EXPECT_EQ(t, nullptr) << c.code;
  }
  EXPECT_EQ(wsaerrindex(10000), 0);
  EXPECT_EQ(wsaerrindex(11004), 50);
  EXPECT_EQ(wsaerrindex(12345), -1);
}

// EAGAIN becomes 10060, the time-out number, because that is how POSIX reports a receive that ran
// into SO_RCVTIMEO. ENOEXEC is no socket error and comes out as 10022, the same as EINVAL.
TEST(SocketBinding, ErrnoMapsOntoWinSockNumbers) {
  struct {
    int e, code;
  } cases[] = {{ECONNREFUSED, 10061}, {ECONNRESET, 10054}, {EAGAIN, 10060},     {ETIMEDOUT, 10060},
               {EADDRINUSE, 10048},   {ENOTSOCK, 10038},   {EHOSTUNREACH, 10065}, {ENOPROTOOPT, 10042},
               {EPIPE, 10058},        {EINVAL, 10022},     {ENOEXEC, 10022}};
  for (auto& c : cases) EXPECT_EQ(wsaerrfromerrno(c.e), c.code) << c.e;
}

TEST(SocketBinding, TimeOutsTravelInMilliseconds) {
  wsocksetlibrary(wsockposix);
  ASSERT_NE(LoadWinSock(), 0u);
  char data[400];
  ASSERT_EQ(wsock.WSAStartup(0x0101, data), 0);
  wsocket s = wsock.socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(s, WS_INVALID_SOCKET);
  int ms = 1500, got = 0, len = 4;
  // WinSock takes the time-out as an int in milliseconds, POSIX as seconds and microseconds. 1500
  // has a part in each, so a conversion that lost the fraction would not return 1500.
  EXPECT_EQ(wsock.setsockopt(s, WS_SOL_SOCKET, WS_SO_RCVTIMEO, reinterpret_cast<char*>(&ms), 4), 0);
  EXPECT_EQ(wsock.getsockopt(s, WS_SOL_SOCKET, WS_SO_RCVTIMEO, reinterpret_cast<char*>(&got), &len), 0);
  EXPECT_EQ(got, 1500);
  EXPECT_EQ(wsock.setsockopt(s, WS_SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&ms), 4), -1);
  // Read directly after the failed call, before another call can change the last error.
  EXPECT_EQ(wsock.WSAGetLastError(), 10042);
  EXPECT_EQ(wsock.closesocket(s), 0);
  EXPECT_EQ(wsock.WSACleanup(), 0);
  // After WSACleanup the functions are still bound, but opening a socket fails with 10093.
  // Converting an address needs no start-up and goes on working until the unload.
  EXPECT_EQ(wsock.socket(AF_INET, SOCK_STREAM, 0), WS_INVALID_SOCKET);
  EXPECT_EQ(wsock.WSAGetLastError(), 10093);
  EXPECT_EQ(wsock.inet_addr("127.0.0.1"), wsock.htonl_(0x7F000001u));
  EXPECT_EQ(wsock.inet_addr("not an address"), WS_INADDR_NONE);
  wsockunload();
}

}  // namespace
}  // namespace vendrika
