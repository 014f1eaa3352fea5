/*
 * Feeds cgiread requests built from environment variables and, for POST, a temporary file in place
 * of its usual input, then checks the field scrambler. The tables pair each request with a buffer
 * size, the expected code and the expected text. Environment, CGI input and scrambler key outlive
 * a single call, so each case sets up what it depends on first. Scrambler tests write a record
 * under the current key, read it back, and change the key between the two steps to show that it
 * matters.
 */
#include "net/cgi.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "nettest.h"

namespace vendrika {
namespace {

class Cgi : public test::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // setenv changes the whole process, so values from an earlier test would otherwise still be
    // there.
    for (const char* v : {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_TYPE", "CONTENT_LENGTH"}) unsetenv(v);
  }
  void TearDown() override {
    // The reader lets go of the file before it is closed, so it is not left with a dead stream.
    cgisetinput(nullptr);
    if (body_) std::fclose(body_);
    NetTest::TearDown();
  }
  // The length is a separate text so that a case can announce more bytes than the body has. A null
  // length leaves CONTENT_LENGTH as it was, and body_ is overwritten, so a caller in a loop must
  // clear both first.
  void post(const std::string& body, const char* length, const char* type = "Application/X-WWW-Form-Urlencoded") {
    setenv("REQUEST_METHOD", "POST", 1);
    setenv("CONTENT_TYPE", type, 1);
    if (length) setenv("CONTENT_LENGTH", length, 1);
    body_ = std::tmpfile();
    std::fwrite(body.data(), 1, body.size(), body_);
    // Writing leaves the position at the end; without the rewind the reader would see an empty
    // body.
    std::rewind(body_);
    cgisetinput(body_);
  }
  FILE* body_ = nullptr;
};

// Code 1 means no method, 3 a method that is not accepted (the match is case-sensitive), 2 no
// query. The size counts the closing NUL, so ten letters into 5 bytes give "abcd". In "%%41%7e"
// the first "%" has no hex pair and stays, then %41 gives "A" and %7e gives "~".
TEST_F(Cgi, GetRequests) {
  struct {
    const char* method;
    const char* query;
    int size;
    int code;
    const char* text;
  } cases[] = {
      {nullptr, nullptr, 64, 1, ""},
      {"get", "a", 64, 3, ""},
      {"PUT", "a", 64, 3, ""},
      {"GET", nullptr, 64, 2, ""},
      {"GET", "a+b%21", 64, 0, "a b!"},
      {"GET", "%41%2b%2F", 64, 0, "A+/"},
      {"GET", "abcdefghij", 5, 0, "abcd"},
      {"GET", "end%4", 64, 0, "end%4"},  // a cut-off escape stays as it is
      {"GET", "end%", 64, 0, "end%"},
      // Only "%" with two hex digits is decoded; "%00" would cut the text,
      // so it stays as written like any other invalid escape.
      {"GET", "a%00b%41", 64, 0, "a%00bA"},
      {"GET", "%zz%4g%G1x", 64, 0, "%zz%4g%G1x"},
      {"GET", "%4", 64, 0, "%4"},
      {"GET", "%%41%7e", 64, 0, "%A~"},
  };
  for (auto& c : cases) {
    c.method ? setenv("REQUEST_METHOD", c.method, 1) : unsetenv("REQUEST_METHOD");
    c.query ? setenv("QUERY_STRING", c.query, 1) : unsetenv("QUERY_STRING");
    char buf[64];
    // The filler makes an empty expected text prove that a NUL is written on failure too.
    std::memset(buf, 'X', sizeof buf);
    int32_t size = c.size;
    EXPECT_EQ(cgiread(buf, &size), c.code) << (c.query ? c.query : "");
    EXPECT_STREQ(buf, c.text) << (c.query ? c.query : "");
  }
}

// Code 5 covers a zero, negative or absent length, 6 a body shorter than announced (3 bytes of
// 10), 4 another content type. The first body has 17 bytes before decoding; %C3 then becomes one
// byte.
TEST_F(Cgi, PostRequests) {
  struct {
    const char* body;
    const char* length;
    const char* type;
    int size;
    int code;
    const char* text;
  } cases[] = {
      {"name=J%C3+Doe&x=1", "17", "application/x-www-form-urlencoded", 64, 0, "name=J\xC3 Doe&x=1"},
      {"abcdef", "6", "application/x-www-form-urlencoded", 4, 0, "abc"},
      {"abc", "0", "application/x-www-form-urlencoded", 64, 5, ""},
      {"abc", "-3", "application/x-www-form-urlencoded", 64, 5, ""},
      {"abc", nullptr, "application/x-www-form-urlencoded", 64, 5, ""},
      {"abc", "10", "application/x-www-form-urlencoded", 64, 6, ""},
      {"abc", "3", "text/plain", 64, 4, ""},
  };
  for (auto& c : cases) {
    // Without this the row with a null length would see the "-3" of the row before it.
    unsetenv("CONTENT_LENGTH");
    post(c.body, c.length, c.type);
    char buf[64];
    int32_t size = c.size;
    EXPECT_EQ(cgiread(buf, &size), c.code) << c.body << " " << (c.length ? c.length : "");
    EXPECT_STREQ(buf, c.text);
    std::fclose(body_);
    // Cleared so that TearDown does not close the same file twice.
    body_ = nullptr;
  }
}

TEST(HexPair, Values) {
  EXPECT_EQ(hexpair("21"), 0x21);
  EXPECT_EQ(hexpair("aF"), 0xAF);
  EXPECT_EQ(hexpair("Ff"), 0xFF);
}

class Scrambler : public test::NetTest {};

TEST_F(Scrambler, RoundTripsUnderOneKey) {
  ASSERT_TRUE(netsetsetting("ScramblerKey", std::string(127, '7')));
  const std::string texts[] = {"", "abc", "p4ssw0rd with blanks", std::string(127, 'q')};
  for (const std::string& t : texts) {
    char rec[SCRAMBLED_SIZE];
    ASSERT_EQ(fieldscramble(t.c_str(), rec), 127);
    // Byte 63 carries the text length, 0 for the empty text, which is why the loop below leaves it
    // out.
    EXPECT_EQ(static_cast<unsigned char>(rec[63]), t.size());
    EXPECT_EQ(rec[128], 0);
    for (int i = 0; i < 128; ++i) {
      if (i != 63) {
        EXPECT_TRUE(static_cast<unsigned char>(rec[i]) & 0x80) << i;
      }
    }
    if (!t.empty()) {
      EXPECT_EQ(std::string(rec, 128).find(t), std::string::npos);
    }
    char back[129];
    // The count includes the NUL, so "abc" gives 4.
    EXPECT_EQ(fieldunscramble(rec, back), int(t.size()) + 1);
    EXPECT_EQ(back, t);
  }
  // '7' is 0x37: the first scrambled byte of "A" is 0x41 ^ 0xB7.
  char rec[SCRAMBLED_SIZE];
  fieldscramble("A", rec);
  EXPECT_EQ(static_cast<unsigned char>(rec[0]), 0x41 ^ 0xB7);
}

TEST_F(Scrambler, EdgesAndKeys) {
  char rec[SCRAMBLED_SIZE];
  std::memset(rec, 'Z', sizeof rec);
  // 127 characters is the longest text a record takes; one more gives 0 and a record of a single
  // blank.
  EXPECT_EQ(fieldscramble(std::string(128, 'a').c_str(), rec), 0);
  EXPECT_STREQ(rec, " ");

  // No key is built in: the first use draws one and keeps it.
  std::string key = netscramblerkey();
  EXPECT_TRUE(netvalidkey(key));
  EXPECT_EQ(netscramblerkey(), key);
  ASSERT_EQ(fieldscramble("abc", rec), 127);
  char back[129];
  EXPECT_EQ(fieldunscramble(rec, back), 4);
  EXPECT_STREQ(back, "abc");
  // Another key does not read it back.
  std::string other(127, key[0] == 'a' ? 'b' : 'a');
  ASSERT_TRUE(netsetsetting("ScramblerKey", other));
  fieldunscramble(rec, back);
  EXPECT_STRNE(back, "abc");

  // Read as unsigned this is 200, above the limit of 127, so the result is an empty text and a
  // count of 1 for its NUL.
  rec[63] = char(200);  // a length that no record has
  EXPECT_EQ(fieldunscramble(rec, back), 1);
  EXPECT_STREQ(back, "");

  // The first key is one character short; the second has the right length but its last letter is
  // refused.
  EXPECT_FALSE(netvalidkey(std::string(126, '1')));
  EXPECT_FALSE(netvalidkey(std::string(126, '1') + "g"));
  char pad[80];
  randomtext(79, pad);
  EXPECT_EQ(std::strlen(pad), 79u);
  for (char c : std::string(pad)) EXPECT_TRUE(c >= '0' && c <= '~');
}

}  // namespace
}  // namespace vendrika
