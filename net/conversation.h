// The Conversation Manager: named socket configurations (speakers that
// connect, listeners that wait for a caller) and the conversations begun
// from them, one connected socket each. Every call blocks the one thread;
// waits are bounded by socket time-outs. Results are the codes below.
#pragma once

#include <cstdint>
#include <mutex>

#include "net/sockets.h"

namespace vendrika {

enum : int {
  CSV_OK = 0,
  CSV_NOCONFMEM = 1,
  CSV_BADPARTY = 2,
  CSV_BADCONF = 3,
  CSV_REGWRITE = 4,
  CSV_REGREAD = 5,
  CSV_BADMEDIA = 6,
  CSV_BADCONV = 9,
  CSV_NOTSTARTED = 10,
  CSV_NOSOCKET = 11,
  CSV_LISTENTIMEOUT = 12,
  CSV_BINDFAILED = 13,
  CSV_LISTENFAILED = 14,
  CSV_ACCEPTFAILED = 15,
  CSV_CONNECTFAILED = 16,
  CSV_PEERCLOSED = 17,
  CSV_RECVFAILED = 18,
  CSV_SENDFAILED = 19,
  CSV_REFUSED = 20,
  CSV_NOLIBRARY = 22,
  CSV_STARTUPFAILED = 23,
  CSV_WAITFAILED = 24,
  CSV_NOCONV = 26,
  CSV_NOSUCHCONF = 27,
  CSV_RECVTIMEOUT = 28,
  CSV_BUFFERFULL = 29,
  CSV_RESET = 32,
};

// Conversation states.
enum : int {
  CSV_CREATED = 0,
  CSV_CONNECTING = 2,
  CSV_READY = 3,
  CSV_LISTENING = 4,
  CSV_SENDING = 5,
  CSV_RECEIVING = 6,
  CSV_HALFCLOSED = 7,
  CSV_SHUTTING = 10,
  CSV_WAITAGAIN = 11,
  CSV_CLOSEDBYPEER = 12,
};

constexpr int CSV_SLOTS = 1024;
constexpr int CSV_SENDPIECE = 1460;

struct CsvConfiguration {
  char name[1024];
  int32_t mediatype;  // 1 = socket
  char partytype[2];  // "S" or "L"
  char address[1026];
  int32_t port;
  int32_t listentimeout;  // seconds
  int32_t recvtimeout;    // seconds
  int32_t sendtimeout;    // seconds
  int32_t recvbuffersize;
  int32_t sendbuffersize;
  int32_t slot;
  int32_t retries;
};

struct CsvSocketRecord {
  wsocket listensocket = WS_INVALID_SOCKET;
  wsocket datasocket = WS_INVALID_SOCKET;
  uint16_t port = 0;
  int32_t sendshut = 0;
};

struct CsvConversation {
  std::mutex lock;
  int32_t slot = 0;
  int32_t configuration = 0;
  int32_t state = CSV_CREATED;
  char name[1024] = {};
  int32_t mediatype = 0;
  char partytype[2] = {};
  char address[1026] = {};
  CsvSocketRecord* sock = nullptr;
  int32_t listentimeout = 0, recvtimeout = 0, sendtimeout = 0;
  int32_t recvbuffersize = 0, sendbuffersize = 0;
  int32_t retries = 0;
  int64_t deadline = 0;  // steady-clock milliseconds by which receiving ends; 0 = none
};

int CsvInitialize();
int CsvStartup();
bool CsvIsInitialized();
void CsvWinsockCleanup();
int CsvShutdown();
void CsvTerminate();

int CsvConfSocket(const char* name, const char* party, const char* address, int port, int* id);
CsvConfiguration* CsvConfFind(const char* name);
// The configuration in slot id, null when out of range or free.
CsvConfiguration* CsvConfGet(int id);
int CsvFreeConf(int id);
void CsvSetTimeouts(int id, int listen, int receive, int send, int retries);
void CsvSetBufferSizes(int id, int receive, int send);
int CsvConfFromRegistry(const char* name, int* id);
int CsvConfToRegistry(const char* name);

int CsvBeginConv(int confid, int* convid);
int CsvSendConvData(int conv, const char* buffer, int* length);
int CsvRecvConvData(int conv, char* buffer, int* length);
// Every receive of the conversation ends by the deadline (CsvSteadyMs
// milliseconds; 0 = none) with a time-out, however the data trickles in.
int CsvSetConvDeadline(int conv, int64_t deadline);
int64_t CsvSteadyMs();
int CsvHalfClose(int conv);
int CsvEndConv(int conv, char* buffer, int* length);
int CsvConvConfig(int conv);
// The conversation in slot id, null when out of range or free.
CsvConversation* CsvConvGet(int id);

}  // namespace vendrika
