/*
 * Runs the conversation manager over real loopback sockets, mostly against a scripted server. A
 * named configuration holds address, port, time-outs and buffer sizes; beginning a conversation
 * from it gives an id that send, receive, half-close and end then take. Lengths go in as room or
 * size and come back as the bytes moved, so they are set again before each call. The manager and
 * the chosen socket library are shared by the whole process, so a test that stops or swaps them
 * puts them back.
 */
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "loopserver.h"
#include "runtime/ossvc.h"
#include "nettest.h"

namespace vendrika {
namespace {

using test::Answer;
using test::LoopServer;

class Conversations : public test::NetTest {
 protected:
  // Begins a conversation with a server on this machine. Repeated calls redefine the one
  // configuration "Peer". A failure is recorded without stopping the test, and the id is then -1,
  // which callers that depend on it assert against.
  int speaker(int port, int recvtimeout = 5, int retries = 0) {
    int conf = -1;
    EXPECT_EQ(CsvConfSocket("Peer", "Speaker", "127.0.0.1", port, &conf), 0);
    // The order is listen, receive, send, retries.
    CsvSetTimeouts(conf, 0, recvtimeout, 5, retries);
    int conv = -1;
    EXPECT_EQ(CsvBeginConv(conf, &conv), 0);
    return conv;
  }
};

// Blanks around the name and its case are ignored, so "WEB" finds the slot of "  Web " and the
// first spelling is kept. The second definition replaces party and port and puts time-outs and
// buffer sizes back to their defaults.
TEST_F(Conversations, NamesCompareWithoutCaseAndRedefineResets) {
  int a = -1, b = -1;
  ASSERT_EQ(CsvConfSocket("  Web ", "speaker", "example.test", 80, &a), 0);
  CsvSetTimeouts(a, 5, 6, 7, 3);
  CsvSetBufferSizes(a, 4096, 8192);
  ASSERT_EQ(CsvConfSocket("WEB", "L", "", 81, &b), 0);
  EXPECT_EQ(a, b);
  CsvConfiguration* c = CsvConfGet(a);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, "Web");
  EXPECT_STREQ(c->partytype, "L");
  EXPECT_EQ(c->port, 81);
  EXPECT_EQ(c->listentimeout + c->recvtimeout + c->sendtimeout, 0);
  EXPECT_EQ(c->recvbuffersize, 1024);
  EXPECT_EQ(c->sendbuffersize, 1024);
  EXPECT_EQ(c->retries, 3);  // kept across a redefinition
  EXPECT_EQ(CsvConfFind("wEb"), c);
}

// Case and leading blanks do not matter, and the stored letter is a capital. An unknown, empty or
// null party gives 2.
TEST_F(Conversations, PartyTexts) {
  struct {
    const char* party;
    int result;
    char letter;
  } cases[] = {{"listener", 0, 'L'}, {"Listener", 0, 'L'}, {" s", 0, 'S'}, {"x", 2, 0}, {"", 2, 0}, {nullptr, 2, 0}};
  for (auto& c : cases) {
    // Starting from 99 shows that a failed call really writes -1.
    int id = 99;
    EXPECT_EQ(CsvConfSocket("P", c.party, "", 1, &id), c.result) << (c.party ? c.party : "null");
    if (c.result == 0)
      EXPECT_EQ(CsvConfGet(id)->partytype[0], c.letter);
    else
      EXPECT_EQ(id, -1);
  }
}

// There are 1024 slots, numbered 0 to 1023, and the lowest free one is taken.
TEST_F(Conversations, SlotRule) {
  int id = -1;
  // Fills slots 0 to 1022 and leaves one free, so that the freed slot 5 and the untouched 1023
  // compete below.
  for (int i = 0; i < 1023; ++i) {
    ASSERT_EQ(CsvConfSocket(("c" + std::to_string(i)).c_str(), "S", "", 1, &id), 0);
    ASSERT_EQ(id, i);
  }
  EXPECT_EQ(CsvFreeConf(5), 1);
  // Freeing an empty slot or an id out of range does nothing and answers 0.
  EXPECT_EQ(CsvFreeConf(5), 0);
  EXPECT_EQ(CsvFreeConf(2000), 0);
  ASSERT_EQ(CsvConfSocket("again", "S", "", 1, &id), 0);
  EXPECT_EQ(id, 5);
  ASSERT_EQ(CsvConfSocket("last", "S", "", 1, &id), 0);
  EXPECT_EQ(id, 1023);
  EXPECT_EQ(CsvConfSocket("none", "S", "", 1, &id), 1);
  EXPECT_EQ(id, -1);
}

TEST_F(Conversations, RegistryRoundTrip) {
  int id = -1;
  ASSERT_EQ(CsvConfSocket("Relay", "L", "127.0.0.1", 4321, &id), 0);
  CsvSetTimeouts(id, 11, 12, 13, 4);
  CsvSetBufferSizes(id, 2048, 4096);
  EXPECT_EQ(CsvConfToRegistry(" relay"), 0);
  // A copy, because the slot behind the pointer is given up on the next line.
  CsvConfiguration saved = *CsvConfGet(id);
  EXPECT_EQ(CsvFreeConf(id), 1);
  int back = -1;
  ASSERT_EQ(CsvConfFromRegistry("Relay", &back), 0);
  CsvConfiguration* c = CsvConfGet(back);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->address, saved.address);
  EXPECT_STREQ(c->partytype, saved.partytype);
  for (auto f : {&CsvConfiguration::port, &CsvConfiguration::listentimeout, &CsvConfiguration::recvtimeout,
                 &CsvConfiguration::sendtimeout, &CsvConfiguration::retries, &CsvConfiguration::recvbuffersize,
                 &CsvConfiguration::sendbuffersize, &CsvConfiguration::mediatype})
    EXPECT_EQ(c->*f, saved.*f);
  char v[16];
  uint32_t size = sizeof v;
  ASSERT_TRUE(regreadstr("ConversationConfigurations\\Relay", "MediaType", v, &size));
  EXPECT_STREQ(v, "Socket");

  // Saving an undefined name gives 27. Loading gives 6 for a medium that is not known and 5 for a
  // name with no entry, and both loads set the id to -1.
  EXPECT_EQ(CsvConfToRegistry("nobody"), 27);
  ASSERT_TRUE(regwritestr("ConversationConfigurations\\Relay", "MediaType", "Pipe"));
  EXPECT_EQ(CsvConfFromRegistry("Relay", &back), 6);
  EXPECT_EQ(back, -1);
  EXPECT_EQ(CsvConfFromRegistry("Unknown", &back), 5);
  EXPECT_EQ(back, -1);
}

TEST_F(Conversations, BeginFailures) {
  int conv = -1;
  EXPECT_EQ(CsvBeginConv(7, &conv), 3);
  EXPECT_EQ(CsvBeginConv(-1, &conv), 3);
  int conf = -1;
  ASSERT_EQ(CsvConfSocket("Dead", "S", "127.0.0.1", LoopServer::deadport(), &conf), 0);
  // Nothing listens on this port, so the connection itself fails, unlike the 3 above for ids that
  // name no configuration.
  EXPECT_EQ(CsvBeginConv(conf, &conv), 20);
  EXPECT_EQ(conv, -1);
  // A peer that cannot be found is not taken to be this machine.
  ASSERT_EQ(CsvConfSocket("Nowhere", "S", "", 80, &conf), 0);
  EXPECT_EQ(CsvBeginConv(conf, &conv), 16);
  EXPECT_EQ(CsvShutdown(), 0);
  EXPECT_FALSE(CsvIsInitialized());
  EXPECT_EQ(CsvBeginConv(conf, &conv), 10);
  // Started again so that the test ends with the manager running, as it began.
  EXPECT_EQ(CsvStartup(), 0);
}

// At namespace scope because the table holds plain function pointers, which cannot carry a test
// object along.
std::vector<int> sends;
wsockproc counting(const char* name);
int countsend(wsocket s, const char* b, int n, int f) {
  sends.push_back(n);
  // The provider hands out one generic pointer type; the cast must restore the exact signature of
  // send before the call.
  auto real = reinterpret_cast<int (*)(wsocket, const char*, int, int)>(wsockposix("send"));
  return real(s, b, n, f);
}
// Replaces one name and passes the others on. Binding is all or none, so a library that answered
// for "send" alone would not load.
wsockproc counting(const char* name) {
  if (std::string(name) == "send") return reinterpret_cast<wsockproc>(countsend);
  return wsockposix(name);
}

TEST_F(Conversations, SendsInPiecesOf1460) {
  // The table is filled when the library is loaded, so the manager goes down before the swap and
  // comes up after it.
  CsvTerminate();
  wsocksetlibrary(counting);
  ASSERT_EQ(CsvStartup(), 0);
  LoopServer server({Answer::Listen});
  int conv = speaker(server.port());
  ASSERT_GE(conv, 0);
  std::string data(3000, 'x');
  // 1460 is not a multiple of 26, so pieces sent twice, lost or out of order would break the
  // pattern.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
  sends.clear();
  int len = 3000;
  EXPECT_EQ(CsvSendConvData(conv, data.data(), &len), 0);
  EXPECT_EQ(len, 3000);
  // 1460 + 1460 + 80 = 3000.
  EXPECT_EQ(sends, (std::vector<int>{1460, 1460, 80}));
  len = 0;
  EXPECT_EQ(CsvSendConvData(conv, data.data(), &len), 0);
  // A length of zero succeeds without reaching send.
  EXPECT_EQ(sends.size(), 3u);
  EXPECT_EQ(CsvHalfClose(conv), 0);
  EXPECT_EQ(CsvConvGet(conv)->state, CSV_HALFCLOSED);
  int zero = 0;
  EXPECT_EQ(CsvEndConv(conv, nullptr, &zero), 0);
  EXPECT_EQ(CsvConvGet(conv), nullptr);
  // The server works beside the test and may count the connection a little later, so this waits up
  // to 100 times 20 ms.
  for (int i = 0; i < 100 && server.connections() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(server.connections(), 1);
  EXPECT_EQ(server.requests()[0], data);
  wsocksetlibrary(wsockposix);
}

// Code 29 means the buffer is full, 17 the peer has closed, 32 a reset, 9 no such conversation.
// The three answers serve the three conversations in turn.
TEST_F(Conversations, ReceiveResults) {
  LoopServer server({Answer::Page, Answer::Page, Answer::Reset}, "0123456789");
  int conv = speaker(server.port());
  ASSERT_GE(conv, 0);
  char buf[64];
  int len = 0;
  EXPECT_EQ(CsvRecvConvData(conv, buf, &len), 29);  // no room at all
  EXPECT_EQ(len, 0);
  int n = 5;
  std::string req = "GET / HTTP/1.0\r\n\r\n";
  // The length is passed by address, so the assignment inside the call sets n and yields the
  // variable itself.
  EXPECT_EQ(CsvSendConvData(conv, req.data(), &(n = int(req.size()))), 0);
  len = 4;
  EXPECT_EQ(CsvRecvConvData(conv, buf, &len), 29);  // buffer filled, more to come
  EXPECT_EQ(std::string(buf, size_t(len)), "0123");
  len = sizeof buf;
  // The first receive took 4 of the 10 bytes; this one gets the other 6 and then meets the end of
  // the stream.
  EXPECT_EQ(CsvRecvConvData(conv, buf, &len), 17);
  EXPECT_EQ(std::string(buf, size_t(len)), "456789");
  EXPECT_EQ(CsvConvGet(conv)->state, CSV_CLOSEDBYPEER);
  EXPECT_EQ(CsvHalfClose(conv), 0);
  int zero = 0;
  EXPECT_EQ(CsvEndConv(conv, nullptr, &zero), 0);

  // Draining at the end: one receive into the caller's buffer.
  conv = speaker(server.port());
  EXPECT_EQ(CsvSendConvData(conv, req.data(), &(n = int(req.size()))), 0);
  len = sizeof buf;
  EXPECT_EQ(CsvEndConv(conv, buf, &len), 0);
  // How much one receive brings depends on timing, so anything from nothing to the whole 10 bytes
  // is right.
  EXPECT_GE(len, 0);
  EXPECT_LE(len, 10);

  conv = speaker(server.port());
  EXPECT_EQ(CsvSendConvData(conv, req.data(), &(n = int(req.size()))), 0);
  len = sizeof buf;
  EXPECT_EQ(CsvRecvConvData(conv, buf, &len), 32);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(CsvEndConv(conv, nullptr, &zero), 0);

  EXPECT_EQ(CsvRecvConvData(conv, buf, &len), 9);
  EXPECT_EQ(CsvSendConvData(-1, buf, &len), 9);
  EXPECT_EQ(CsvHalfClose(4000), 9);
  // Ending a conversation that is already gone counts as success, so a second end is harmless.
  EXPECT_EQ(CsvEndConv(conv, buf, &len), 0);
  EXPECT_EQ(CsvConvConfig(conv), -1);
}

TEST_F(Conversations, TimeOutsAndRetries) {
  const std::string req = "GET / HTTP/1.0\r\n\r\n";
  struct {
    Answer answer;
    int retries;
    int result;
    int length;
  } cases[] = {
      {Answer::Slow, 3, 28, 0},    // nothing arrived: the retries are not used
      {Answer::Pause, 0, 28, 0},   // data came, then a time-out with no retry left
      {Answer::Pause, 2, 17, 10},  // one retry carries over the pause
  };
  for (auto& c : cases) {
    LoopServer server({c.answer}, "abcdefghij");
    int conv = speaker(server.port(), 1, c.retries);
    ASSERT_GE(conv, 0);
    int n = int(req.size());
    ASSERT_EQ(CsvSendConvData(conv, req.data(), &n), 0);
    char buf[64];
    int len = sizeof buf;
    EXPECT_EQ(CsvRecvConvData(conv, buf, &len), c.result) << c.retries;
    // In the second row bytes had arrived before the time-out, yet the length is 0: a receive that
    // times out reports no partial data.
    EXPECT_EQ(len, c.length);
    int zero = 0;
    CsvEndConv(conv, nullptr, &zero);
  }
}

TEST_F(Conversations, ListenerWaitsAgainAndTakesOnlyLocalCallers) {
  int conf = -1;
  // Port 0 lets the system pick a free one, which getsockname reads back below.
  ASSERT_EQ(CsvConfSocket("Inbox", "Listener", "", 0, &conf), 0);
  CsvSetTimeouts(conf, 0, 5, 5, 0);
  int conv = -1;
  // With a listen time-out of 0 the call does not wait: it answers 12 but still gives out an id,
  // which a later call uses to go on listening.
  EXPECT_EQ(CsvBeginConv(conf, &conv), 12);
  ASSERT_GE(conv, 0);
  CsvConversation* cv = CsvConvGet(conv);
  ASSERT_NE(cv, nullptr);
  EXPECT_EQ(cv->state, CSV_WAITAGAIN);
  sockaddr_in sa{};
  socklen_t sl = sizeof sa;
  ASSERT_EQ(getsockname(int(cv->sock->listensocket), reinterpret_cast<sockaddr*>(&sa), &sl), 0);
  EXPECT_EQ(ntohl(sa.sin_addr.s_addr), 0x7F000001u);  // loopback, not every interface
  int port = ntohs(sa.sin_port);

  std::string heard;
  // Runs on its own thread because CsvBeginConv waits for this connection. It uses plain sockets,
  // so the manager is on one side only.
  std::thread caller([&] {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
      send(fd, "hello", 5, 0);
      // Closing just the sending side lets the receive below end with 17 while the caller can
      // still read "bye".
      shutdown(fd, SHUT_WR);
      char b[32];
      ssize_t k;
      while ((k = recv(fd, b, sizeof b, 0)) > 0) heard.append(b, size_t(k));
    }
    close(fd);
  });
  CsvSetTimeouts(conf, 10, 5, 5, 0);  // a waiting conversation keeps its own time-outs
  int again = conv;
  CsvConversation* before = CsvConvGet(conv);
  // Set on the conversation itself, since the change to the configuration does not reach it.
  before->listentimeout = 10;
  // The id passed in names the waiting conversation, so its socket is used again and no new one is
  // begun.
  EXPECT_EQ(CsvBeginConv(conf, &again), 0);
  EXPECT_EQ(again, conv);
  EXPECT_EQ(CsvConvGet(conv)->state, CSV_READY);
  char buf[16];
  int len = sizeof buf;
  EXPECT_EQ(CsvRecvConvData(conv, buf, &len), 17);
  EXPECT_EQ(std::string(buf, size_t(len)), "hello");
  int n = 3;
  EXPECT_EQ(CsvSendConvData(conv, "bye", &n), 0);
  int zero = 0;
  EXPECT_EQ(CsvEndConv(conv, nullptr, &zero), 0);
  // The caller reads until the conversation is closed, so the join comes after CsvEndConv, and
  // heard is read only once the thread is done with it.
  caller.join();
  EXPECT_EQ(heard, "bye");
}

}  // namespace
}  // namespace vendrika
