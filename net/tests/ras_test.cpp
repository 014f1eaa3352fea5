/*
 * Tests the dial-up functions on top of the library that dialuplibrary offers, with a phone book
 * file in the test's own folder and a virtual clock that moves only when a test advances it. A
 * test writes the phone book, loads the library and dials; the progress of an asynchronous call
 * then arrives as messages in the queue, which posted collects. Two small lookup functions replace
 * the library's where a test needs an entry point to be absent or to misbehave.
 */
#include "net/ras.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nettest.h"
#include "platform/clock.h"
#include "platform/queue.h"

namespace vendrika {
namespace {

// Gives each test an unloaded library, an empty queue and a fixed time.
class Dialup : public test::NetTest {
 protected:
  void SetUp() override {
    // Creates dir_, which the phone book path below is built from.
    NetTest::SetUp();
    clockvirtual(1700000000, 0);
    pqueuereset();
    dialupreset();
    dialupsetphonebook(dir_ + "/phonebook");
    rassetlibrary(dialuplibrary);
  }
  void TearDown() override {
    rasunload();
    // Some tests install another lookup function or none; this keeps it from reaching the next
    // test.
    rassetlibrary(dialuplibrary);
    dialupsetphonebook("");
    dialupreset();
    pqueuereset();
    clockreal();
    NetTest::TearDown();
  }
  // Replaces the whole phone book, one name to a line. The file is closed on return, so the next
  // call that reads it sees all the names.
  void book(const std::vector<std::string>& names) {
    std::ofstream out(dir_ + "/phonebook");
    for (const std::string& n : names) out << n << "\n";
  }
  // The states posted to the main window, in order.
  std::vector<int32_t> posted(uint32_t conn) {
    std::vector<int32_t> states;
    pmsg m;
    for (int i = 0; i < 100 && ppeek(m, true); ++i)
      if (m.win == 0 && m.msg == RAS_NOTIFYMSG && m.wparam == conn) states.push_back(m.lparam);
    return states;
  }
};

TEST_F(Dialup, NothingWorksBeforeLoadingOrAfterUnloading) {
  book({"Office"});
  // Round 0 runs before the first load and round 1 after an unload; both must look the same to the
  // caller.
  for (int round = 0; round < 2; ++round) {
    char buf[64] = "untouched";
    EXPECT_FALSE(rasloaded());
    EXPECT_EQ(rasdial("Office", "me", "pw", 2), 0u);
    EXPECT_EQ(rashangup(0x100), -1);
    EXPECT_EQ(rasstatus(0x100), -1);
    EXPECT_EQ(rasentrynames(buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(rasfind("Office", 1), -1);
    EXPECT_EQ(rasfind("Office", 2), -1);
    if (round == 0) {
      EXPECT_NE(rasload(), 0u);
      EXPECT_TRUE(rasloaded());
      rasunload();
    }
  }
  rasunload();  // nothing loaded: nothing happens
}

const char* lackingname = nullptr;
// Hides the one entry point named by lackingname, which must be set before a load since strcmp
// cannot take null.
dialupproc lacking(const char* name) {
  return std::strcmp(name, lackingname) == 0 ? nullptr : dialuplibrary(name);
}

TEST_F(Dialup, AllSixEntryPointsOrNone) {
  rassetlibrary(lacking);
  for (const char* n : {"RasDialA", "RasHangUpA", "RasEnumEntriesA", "RasEnumConnectionsA", "RasGetConnectStatusA",
                        "RasGetErrorStringA"}) {
    lackingname = n;
    EXPECT_EQ(rasload(), 0u) << n;
    EXPECT_FALSE(rasloaded()) << n;
  }
  rassetlibrary(nullptr);
  EXPECT_EQ(rasload(), 0u);
}

// The result is the number of names written, and a name is written whole or not at all.
// "Office|Home" needs 12 bytes with its NUL, so room for 10 yields "Office" and 1, and room for 3
// yields an empty string and 0.
TEST_F(Dialup, EntryNamesGrowTheBufferAndStayWithinTheCallersRoom) {
  ASSERT_NE(rasload(), 0u);
  char buf[64];
  book({});
  EXPECT_EQ(rasentrynames(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  book({"Office", "Home"});  // two entries: room for one first, then once more
  EXPECT_EQ(rasentrynames(buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "Office|Home");
  EXPECT_EQ(rasentrynames(buf, 10), 1);  // "Office|Home" does not fit in 10
  EXPECT_STREQ(buf, "Office");
  EXPECT_EQ(rasentrynames(buf, 3), 0);
  EXPECT_STREQ(buf, "");
  // Kind 2 searches the phone book for the exact name: 0 is found, 1 is not found, -1 is an error.
  // A kind it does not know is handed back, as with 7.
  EXPECT_EQ(rasfind("Home", 2), 0);
  EXPECT_EQ(rasfind("home", 2), 1);  // letter case counts
  EXPECT_EQ(rasfind("Hom", 2), 1);
  EXPECT_EQ(rasfind(nullptr, 2), -1);
  EXPECT_EQ(rasfind("Home", 7), 7);
}

TEST_F(Dialup, DialAsynchronouslyThenHangUp) {
  book({"Office", "Home"});
  ASSERT_NE(rasload(), 0u);
  // Mode 1 dials asynchronously and mode 2 waits; 3 is refused. An empty user, an empty password
  // or an unknown entry also gives no connection.
  EXPECT_EQ(rasdial("Office", "me", "secret", 3), 0u);
  EXPECT_EQ(rasdial("Office", "", "secret", 1), 0u);
  EXPECT_EQ(rasdial("Office", "me", "", 1), 0u);
  EXPECT_EQ(rasdial("Nowhere", "me", "secret", 1), 0u);

  uint32_t conn = rasdial("Office", "me", "secret", 1);
  ASSERT_NE(conn, 0u);
  EXPECT_EQ(rasstatus(conn), 0);
  clockadvance(250);
  dialuppoll();
  EXPECT_EQ(posted(conn), (std::vector<int32_t>{0, 1, 2}));
  // The call has only reached state 2 here, yet it is already listed among the connections.
  EXPECT_EQ(rasfind("Offi", 1), 0);  // connected entries match by part of the name
  EXPECT_EQ(rasfind("Home", 1), 1);
  clockadvance(1000);
  EXPECT_EQ(rasstatus(conn), 8192);
  EXPECT_EQ(posted(conn), (std::vector<int32_t>{3, 4, 5, 14, 8192}));

  EXPECT_EQ(rashangup(conn), 0);
  EXPECT_EQ(rasstatus(conn), -1);
  EXPECT_EQ(rasfind("Office", 1), 1);
  EXPECT_EQ(rashangup(conn), -1);  // gone already

  uint32_t sync = rasdial("Home", "me", "secret", 2);
  ASSERT_NE(sync, 0u);
  // A synchronous call is connected by the time it returns, and posts no messages on the way.
  EXPECT_EQ(rasstatus(sync), 8192);
  EXPECT_TRUE(posted(sync).empty());
}

// Reports success and a connected state whatever was hung up. The state lies 4 bytes into the
// status block, and memcpy writes it there without assuming alignment.
uint32_t neverdown(uint32_t, uint8_t* status) {
  uint32_t state = DIALSTATE_CONNECTED;
  std::memcpy(status + 4, &state, 4);
  return 0;
}
dialupproc stuck(const char* name) {
  if (std::strcmp(name, "RasGetConnectStatusA") == 0) return reinterpret_cast<dialupproc>(neverdown);
  return dialuplibrary(name);
}

// A hang-up waits for the connection to go, which never happens with this library. It must give up
// with -1; an endless wait would hang the test.
TEST_F(Dialup, HangUpWaitIsBounded) {
  book({"Office"});
  rassetlibrary(stuck);
  ASSERT_NE(rasload(), 0u);
  uint32_t conn = rasdial("Office", "me", "secret", 2);
  ASSERT_NE(conn, 0u);
  EXPECT_EQ(rashangup(conn), -1);
}

// The size includes the NUL: 10 leaves nine letters, "Disconnec", and 1 leaves an empty string. An
// unknown code gives a single space, not an empty text.
TEST(RasStateText, Cases) {
  struct {
    int code, size;
    const char* text;
  } cases[] = {
      {8193, 100, "Disconnection or failed connection."},
      {0, 100, "The communication port is about to be opened."},
      {4099, 100, "This state corresponds to the change password state in RASPHONE."},
      {99, 100, " "},
      {8193, 10, "Disconnec"},
      {8193, 1, ""},
  };
  for (auto& c : cases) {
    char buf[100];
    rasstatetext(c.code, buf, c.size);
    EXPECT_STREQ(buf, c.text) << c.code;
  }
  EXPECT_EQ(rascodeindex(0), 0);
  // Codes have gaps, so the index is a place in the table and not the code itself; 24 has no
  // entry.
  EXPECT_EQ(rascodeindex(8193), 29);
  EXPECT_EQ(rascodeindex(24), -1);
}

}  // namespace
}  // namespace vendrika
