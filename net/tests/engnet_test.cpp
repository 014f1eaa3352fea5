/*
 * Calls the network operations the way a running program does: an operation number and the address
 * of an argument frame in the arena. Arguments lie one after another, the last parameter first and
 * the address for the result at the end. engnet returns the address just past what it used, so
 * each test checks that sum as well as the result. A frame that cannot be read comes back
 * unchanged and nothing is called. Variables and buffers must be arena blocks, because frames hold
 * 32-bit addresses and not pointers.
 */
#include "net/engnet.h"

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "loopserver.h"
#include "net/cgi.h"
#include "net/ras.h"
#include "nettest.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

using test::Answer;
using test::LoopServer;

// A frame item: a word, or an inline text.
using item = std::variant<uint32_t, std::string>;

// Builds frames and caller variables in the arena and keeps each block until the test ends, so the
// addresses stay valid across calls.
class Family : public test::NetTest {
 protected:
  void TearDown() override {
    for (void* p : blocks_) freemem(p);
    rasunload();
    NetTest::TearDown();
  }
  // Lays the items out in the arena; the frame's address.
  uint32_t frame(const std::vector<item>& items) {
    // Gathered in a vector first, since the size of the block is known only after the last item.
    std::vector<uint8_t> bytes;
    for (const item& i : items) {
      if (const uint32_t* w = std::get_if<uint32_t>(&i)) {
        uint8_t b[4];
        putu32(b, *w);
        bytes.insert(bytes.end(), b, b + 4);
      } else {
        const std::string& t = std::get<std::string>(i);
        uint8_t b[4];
        // A text takes its length word, its bytes and a NUL: "Shop" is 4 + 4 + 1 = 9 bytes. The
        // length does not count the NUL.
        putu32(b, uint32_t(t.size()));
        bytes.insert(bytes.end(), b, b + 4);
        bytes.insert(bytes.end(), t.begin(), t.end());
        bytes.push_back(0);
      }
    }
    void* p = block(bytes.size());
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return rtaddr(p);
  }
  // A variable or buffer of the caller.
  void* block(size_t n) {
    void* p = getmem(n);
    blocks_.push_back(p);
    return p;
  }
  // An integer variable of the program, passed by address. Tests start results at 99 so that an
  // untouched one can be told from a result of 0.
  uint32_t var(int32_t v) {
    void* p = block(4);
    putu32(p, uint32_t(v));
    return rtaddr(p);
  }
  int32_t get(uint32_t addr) { return geti32(rtptr<void>(addr)); }
  std::vector<void*> blocks_;
};

TEST_F(Family, OperationsWithoutEffectReturnTheFrame) {
  uint32_t f = frame({7u, 8u, 9u});
  // The frame holds three words, so an operation that used even one of them would return a higher
  // address.
  for (int op : {13, 17, 21, 99, -1}) EXPECT_EQ(engnet(op, f), f) << op;
  EXPECT_EQ(engconv(2, f), f);
}

TEST_F(Family, ConfigurationOperations) {
  uint32_t id = var(99), result = var(99);
  uint32_t f = frame({id, 8080u, std::string("127.0.0.1"), std::string("speaker"), std::string("Shop"), result});
  EXPECT_EQ(engnet(1, f), f + 4 + 4 + 14 + 12 + 9 + 4);
  EXPECT_EQ(get(result), 0);
  int conf = get(id);
  ASSERT_NE(CsvConfGet(conf), nullptr);
  EXPECT_STREQ(CsvConfGet(conf)->name, "Shop");
  EXPECT_EQ(CsvConfGet(conf)->port, 8080);

  f = frame({4u, 3u, 2u, 1u, uint32_t(conf)});  // retries, send, receive, listen, configuration
  EXPECT_EQ(engnet(19, f), f + 20);
  CsvConfiguration* c = CsvConfGet(conf);
  EXPECT_EQ(c->listentimeout, 1);
  EXPECT_EQ(c->recvtimeout, 2);
  EXPECT_EQ(c->sendtimeout, 3);
  EXPECT_EQ(c->retries, 4);

  f = frame({std::string("shop"), result});
  EXPECT_EQ(engnet(20, f), f + 9 + 4);
  EXPECT_EQ(get(result), 0);
  uint32_t id2 = var(99);
  f = frame({id2, std::string("SHOP"), result});
  EXPECT_EQ(engnet(15, f), f + 4 + 9 + 4);
  EXPECT_EQ(get(result), 0);
  // The configuration is still defined, so loading it from the registry under another case gives
  // the same id.
  EXPECT_EQ(get(id2), conf);

  f = frame({result});
  EXPECT_EQ(engnet(16, f), f + 4);
  EXPECT_EQ(get(result), 0);
  EXPECT_FALSE(CsvIsInitialized());
}

TEST_F(Family, ConversationThroughFrames) {
  LoopServer server({Answer::Page}, "reply text");
  int conf = -1;
  ASSERT_EQ(CsvConfSocket("Peer", "S", "127.0.0.1", server.port(), &conf), 0);
  CsvSetTimeouts(conf, 0, 5, 5, 0);
  uint32_t conv = var(-1), result = var(99);
  uint32_t f = frame({conv, uint32_t(conf), result});
  EXPECT_EQ(engnet(0, f), f + 12);
  EXPECT_EQ(get(result), 0);
  int32_t id = get(conv);
  EXPECT_GE(id, 0);

  std::string req = "GET / HTTP/1.0\r\n\r\n";
  char* out = static_cast<char*>(block(req.size()));
  std::memcpy(out, req.data(), req.size());
  uint32_t len = var(int32_t(req.size()));
  // The length goes in as the address of a variable, because it is also an answer; the
  // conversation id goes in by value.
  f = frame({len, rtaddr(out), uint32_t(id), result});
  EXPECT_EQ(engnet(18, f), f + 16);
  EXPECT_EQ(get(result), 0);
  EXPECT_EQ(get(len), int32_t(req.size()));

  char* in = static_cast<char*>(block(64));
  len = var(64);
  f = frame({len, rtaddr(in), uint32_t(id), result});
  EXPECT_EQ(engnet(14, f), f + 16);
  EXPECT_EQ(get(result), 17);
  // The variable held the room, 64, and now holds the 10 bytes received; no NUL is relied on.
  EXPECT_EQ(std::string(in, size_t(get(len))), "reply text");

  // A buffer outside the arena is not written: the receive fails.
  len = var(64);
  f = frame({len, 0xFFFFFF00u, uint32_t(id), result});
  // The frame itself is readable, so it is used up in full although the receive fails.
  EXPECT_EQ(engnet(14, f), f + 16);
  EXPECT_EQ(get(result), 18);
  EXPECT_EQ(get(len), 0);

  len = var(0);
  // A length of 0 and no buffer end the conversation without draining it.
  f = frame({len, 0u, uint32_t(id), result});
  EXPECT_EQ(engnet(3, f), f + 16);
  EXPECT_EQ(get(result), 0);
  EXPECT_EQ(CsvConvGet(id), nullptr);

  // A conversation that cannot be begun leaves -1 in the program's variable.
  ASSERT_EQ(CsvConfSocket("Dead", "S", "127.0.0.1", LoopServer::deadport(), &conf), 0);
  conv = var(-1);
  f = frame({conv, uint32_t(conf), result});
  EXPECT_EQ(engnet(0, f), f + 12);
  EXPECT_EQ(get(result), 20);
  EXPECT_EQ(get(conv), -1);
}

TEST_F(Family, ScramblerAndCgi) {
  ASSERT_TRUE(netsetsetting("ScramblerKey", std::string(127, 'c')));
  char* rec = static_cast<char*>(block(SCRAMBLED_SIZE));
  uint32_t f = frame({rtaddr(rec), std::string("open sesame")});
  EXPECT_EQ(engnet(4, f), f + 4 + 16);
  // "open sesame" has 11 characters, and byte 63 of the record is its length.
  EXPECT_EQ(rec[63], 11);
  char* plain = static_cast<char*>(block(128));
  // The record travels as an inline text of 128 bytes, so it takes 4 + 128 + 1 = 133. The explicit
  // size keeps the copy from depending on a NUL.
  f = frame({rtaddr(plain), std::string(rec, 128)});
  EXPECT_EQ(engnet(2, f), f + 4 + 133);
  EXPECT_STREQ(plain, "open sesame");

  setenv("REQUEST_METHOD", "GET", 1);
  setenv("QUERY_STRING", "q=a+b", 1);
  char* buf = static_cast<char*>(block(32));
  uint32_t size = var(32), result = var(99);
  f = frame({size, rtaddr(buf), result});
  EXPECT_EQ(engnet(5, f), f + 12);
  EXPECT_EQ(get(result), 0);
  EXPECT_STREQ(buf, "q=a b");
  // Removed again because the environment belongs to the whole process and other tests read it.
  unsetenv("REQUEST_METHOD");
  unsetenv("QUERY_STRING");
}

TEST_F(Family, DialUp) {
  {
    // The inner block closes the stream, so the entries are on disk before the phone book is read.
    std::ofstream out(dir_ + "/phonebook");
    out << "Office\nHome\n";
  }
  dialupsetphonebook(dir_ + "/phonebook");
  uint32_t result = var(99);
  uint32_t f = frame({result});
  EXPECT_EQ(engnet(12, f), f + 4);
  EXPECT_NE(get(result), 0);
  char* names = static_cast<char*>(block(ENGNET_NAMESROOM));
  f = frame({rtaddr(names), result});
  EXPECT_EQ(engnet(9, f), f + 8);
  EXPECT_EQ(get(result), 2);
  // The entries come back in file order, joined by "|", and the result is their count.
  EXPECT_STREQ(names, "Office|Home");
  f = frame({2u, std::string("Home"), result});
  EXPECT_EQ(engnet(6, f), f + 4 + 9 + 4);
  EXPECT_EQ(get(result), 0);
  f = frame({2u, std::string("secret"), std::string("me"), std::string("Home"), result});
  EXPECT_EQ(engnet(7, f), f + 4 + 11 + 7 + 9 + 4);
  // The dial result is the connection itself, which the status and hang-up calls below need.
  uint32_t conn = uint32_t(get(result));
  EXPECT_NE(conn, 0u);
  f = frame({conn, result});
  EXPECT_EQ(engnet(10, f), f + 8);
  EXPECT_EQ(get(result), 8192);
  char* text = static_cast<char*>(block(16));
  f = frame({16u, rtaddr(text), 8192u});
  EXPECT_EQ(engnet(11, f), f + 12);
  // Room for 16 bytes holds 15 characters and the NUL, so the longer message is cut.
  EXPECT_STREQ(text, "Successful conn");
  f = frame({conn, result});
  EXPECT_EQ(engnet(8, f), f + 8);
  EXPECT_EQ(get(result), 0);
  f = frame({});
  // Operation 13 unloads the library and takes no arguments, so the empty frame's address comes
  // back.
  EXPECT_EQ(engnet(13, f), f);
  EXPECT_FALSE(rasloaded());
  // The phone book and dial-up state are shared by the process, so both are put back.
  dialupsetphonebook("");
  dialupreset();
}

TEST_F(Family, UnreadableFramesAreLeftAlone) {
  EXPECT_EQ(engnet(20, 0), 0u);
  // Address 0 and one at the very top of the range are outside the arena and come back as they
  // were given.
  EXPECT_EQ(engnet(1, 0xFFFFFFF0u), 0xFFFFFFF0u);
  // A text whose length runs past the arena: nothing is called.
  uint32_t result = var(99);
  // The first word is read as the length of a text, far more than the arena can hold.
  uint32_t f = frame({0x7FFFFFF0u, result});
  EXPECT_EQ(engnet(20, f), f);
  // Still 99, which shows that the operation did not run.
  EXPECT_EQ(get(result), 99);
  // A text without its NUL.
  f = frame({std::string("Shop"), result});
  // The NUL of "Shop" lies after the length word and four letters, at offset 8.
  rtptr<char>(f)[4 + 4] = 'x';
  EXPECT_EQ(engnet(20, f), f);
  EXPECT_EQ(get(result), 99);
  // A result address of 0 discards the result.
  int conf = -1;
  ASSERT_EQ(CsvConfSocket("Shop", "S", "", 1, &conf), 0);
  f = frame({std::string("Shop"), 0u});
  // The operation still runs and the frame still moves by 9 + 4 = 13.
  EXPECT_EQ(engnet(20, f), f + 13);
}

}  // namespace
}  // namespace vendrika
