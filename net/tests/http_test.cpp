/*
 * Checks the web client at two levels. The first tests call the pure text functions directly: they
 * split URLs, format dates and build request texts, and compare the results byte for byte. The
 * WebFetch tests then run a whole request against a LoopServer on the loopback address, whose
 * script decides how each connection is answered. They all go through fetch, which holds the rules
 * on buffer ownership and outputs, so a test states just the result code, the reply text and what
 * the server or the log saw. Settings must be changed before fetch is called, because it hands
 * them to the request.
 */
#include "net/http.h"

#include <string>

#include "loopserver.h"
#include "net/conversation.h"
#include "nettest.h"
#include "runtime/arena.h"

namespace vendrika {
namespace {

using test::Answer;
using test::LoopServer;

// A URL without a path gets "/", and the fragment is cut at the last '#', so "/page.html#part#two"
// keeps "#part". The scheme is matched in either letter case and a leading "URL:" is dropped. A
// word before a colon is taken for a scheme in "mailto:someone" but for a host in
// "localhost:8080".
TEST(ParseUrl, Cases) {
  struct {
    const char* url;
    const char* host;
    const char* path;
  } cases[] = {
      {"http://www.example.test:8080/a/b?x=1", "www.example.test:8080", "/a/b?x=1"},
      {"http://www.example.test", "www.example.test", "/"},
      {"http://h.test/page.html#part#two", "h.test", "/page.html#part"},
      {"URL:http://h.test/x", "h.test", "/x"},
      {"url:HTTP://h.test/x", "h.test", "/x"},
      {"h.test/x/y", "h.test", "/x/y"},
      {"/only/a/path", "", "/only/a/path"},
      {"localhost:8080/x", "localhost:8080", "/x"},  // host and port, no scheme
      {"localhost:8080", "localhost:8080", "/"},
      {"mailto:someone", "someone", "/"},
  };
  for (auto& c : cases) {
    // Filled with junk so that a part ParseUrl leaves unwritten shows up; "/only/a/path" must
    // actively empty the host.
    std::string host = "junk", path = "junk";
    EXPECT_EQ(ParseUrl(c.url, &host, &path), 1) << c.url;
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
  }
  std::string host;
  // An empty or null URL gives 2, and so does CheckUrl when it has no host string to fill; 1 means
  // success.
  EXPECT_EQ(ParseUrl("", &host, nullptr), 2);
  EXPECT_EQ(ParseUrl(nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(CheckUrl("http://a.test/", nullptr), 2);
  EXPECT_EQ(CheckUrl("http://a.test/", &host), 1);
  EXPECT_EQ(host, "a.test");
}

TEST(HttpRequest, DatesAreEnglishAndUtc) {
  // The names are English and the zone is GMT whatever the machine's locale and time zone, and the
  // day is padded to two digits, as in "06 Nov".
  EXPECT_EQ(HttpDateFromTime(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(HttpDateFromTime(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

// Compares whole request texts, so header order and line ends count too. A POST moves the query
// out of the request line into the body, and a proxied request names the full URL instead of the
// path.
TEST(HttpRequest, ExactTexts) {
  WebRequest get;
  get.url = "http://h.test/a?q=1";
  WebRequest head = get;
  head.method = WEB_HEAD;
  head.ifmodifiedsince = 784111777;
  head.accept = "text/html";
  head.acceptlanguage = "de";
  head.useragent = "Vendrika/1.10";
  head.extra = "X-One: 1\r\n";
  WebRequest post;
  post.url = "http://h.test/cgi/run?a=1&b=2";
  post.method = WEB_POST;
  WebRequest proxied = get;
  proxied.proxy = "proxy.test:3128";
  proxied.accept = "0";
  WebRequest proxiedpost = post;
  proxiedpost.proxy = "proxy.test:3128";
  struct {
    const WebRequest* r;
    const char* text;
  } cases[] = {
      {&get, "GET /a?q=1 HTTP/1.0\r\nAccept: text/*\r\nAccept-Language: en\r\nUser-Agent: ODX Agent\r\n\r\n"},
      {&head,
       "HEAD /a?q=1 HTTP/1.0\r\nAccept: text/html\r\nAccept-Language: de\r\nUser-Agent: Vendrika/1.10\r\n"
       "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\nX-One: 1\r\n\r\n"},
      {&post,
       "POST /cgi/run HTTP/1.0\r\nAccept: text/*\r\nAccept-Language: en\r\nUser-Agent: ODX Agent\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\na=1&b=2\r\n"},
      {&proxied,
       "GET http://h.test/a?q=1 HTTP/1.0\r\nAccept: text/*\r\nAccept-Language: en\r\nUser-Agent: ODX Agent\r\n\r\n"},
      {&proxiedpost,
       "POST http://h.test/cgi/run HTTP/1.0\r\nAccept: text/*\r\nAccept-Language: en\r\nUser-Agent: ODX Agent\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\na=1&b=2\r\n"},
  };
  for (auto& c : cases) {
    char buf[HTTP_REQUESTSIZE];
    int n = HttpBuildRequest(*c.r, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.text);
    // The returned size includes the terminating NUL. The plain GET text has 83 characters, so 84
    // comes back. In the POST texts Content-Length is 7, for "a=1&b=2"; the CRLF sent after the
    // body is not counted.
    EXPECT_EQ(n, int(std::string(c.text).size()) + 1);
  }
}

// Each step spoils one thing, so the -1 can have one cause only.
TEST(HttpRequest, TextsThatCannotBeBuilt) {
  char buf[HTTP_REQUESTSIZE];
  WebRequest r;
  r.url = "http://h.test/form";
  r.method = WEB_POST;
  EXPECT_EQ(HttpBuildRequest(r, buf, sizeof buf), -1);  // a POST needs a query as its body
  std::string longurl = "http://h.test/" + std::string(2100, 'a');
  r.url = longurl.c_str();
  // Back to GET, or the missing query would already fail the request and its length would go
  // untested.
  r.method = WEB_GET;
  EXPECT_EQ(HttpBuildRequest(r, buf, sizeof buf), -1);  // does not fit the request buffer
  r.url = "";
  EXPECT_EQ(HttpBuildRequest(r, buf, sizeof buf), -1);
  r.url = "http://h.test/a\r\nX-Injected: 1";
  EXPECT_EQ(HttpBuildRequest(r, buf, sizeof buf), -1);  // no header lines smuggled in the URL
  // A good URL again, so that the agent text alone is at fault. A bare line feed is refused there,
  // just like the CRLF in the URL above.
  r.url = "http://h.test/";
  r.useragent = "agent\nX-Injected: 1";
  EXPECT_EQ(HttpBuildRequest(r, buf, sizeof buf), -1);
}

// Runs requests against a LoopServer with short time-outs, so that the failing cases end within
// seconds.
class WebFetch : public test::NetTest {
 protected:
  void SetUp() override {
    // Must come first: it resets the registry and restarts the Conversation Manager, and the
    // setting below has to be made on that fresh state.
    NetTest::SetUp();
    ASSERT_TRUE(netsetsetting("WebReceiveTimeOut", "1"));
    settings.recvlimit = 1;
    settings.sendtimeout = 5;
  }
  // Makes one request and checks what holds for every outcome. On WEB_READ the caller owns the
  // buffer and must release it with freemem; on other codes there is no buffer and the length is
  // 0. The text goes to reply, which is emptied on failure.
  int fetch(const std::string& url, std::string& reply, const char* proxy = nullptr, int method = WEB_GET) {
    WebRequest r;
    r.url = url.c_str();
    r.proxy = proxy;
    r.method = method;
    // Neither value is a valid result, so the checks below fail if ReqWebPageEx returns without
    // setting its outputs.
    char* buf = reinterpret_cast<char*>(1);
    int32_t len = -1;
    int code = ReqWebPageEx(r, settings, &buf, &len);
    if (code == WEB_READ) {
      EXPECT_NE(buf, nullptr);
      // The length counts a terminating NUL: a reply of 5 bytes gives 6, and an empty reply gives
      // 1, so len - 1 never goes below zero here.
      EXPECT_EQ(buf[len - 1], 0);
      reply.assign(buf, size_t(len - 1));
      freemem(buf);
    } else {
      EXPECT_EQ(buf, nullptr);
      EXPECT_EQ(len, 0);
      reply.clear();
    }
    if (code == WEB_READ || code == WEB_READFAILED) {
      EXPECT_EQ(CsvConfFind("WebServer"), nullptr);  // freed with its conversation
    }
    return code;
  }
  WebSettings settings;
};

const std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>hello</html>";

TEST_F(WebFetch, ReadsTheWholeReply) {
  LoopServer server({Answer::Page}, page);
  std::string reply;
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/a/b?x=1#frag", reply), 4);
  EXPECT_EQ(reply, page);
  // LoopServer stores a request before it answers, so once fetch has returned the count is up to
  // date. It is asserted because requests()[0] needs an entry.
  ASSERT_EQ(server.connections(), 1);
  EXPECT_EQ(server.requests()[0],
            "GET /a/b?x=1 HTTP/1.0\r\nAccept: text/*\r\nAccept-Language: en\r\nUser-Agent: ODX Agent\r\n\r\n");
}

// The reply is 19 bytes of header and 100000 of body. It is read whole under the default limit,
// and fails with 8 once WebReplyLimit is 50000.
TEST_F(WebFetch, LargeReplyGrowsTheBufferUpToTheLimit) {
  std::string big = "HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'z');
  {
    LoopServer server({Answer::Page}, big);
    std::string reply;
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/", reply), 4);
    EXPECT_EQ(reply, big);
  }
  ASSERT_TRUE(netsetsetting("WebReplyLimit", "50000"));
  LoopServer server({Answer::Page}, big);
  std::string reply;
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/", reply), 8);
}

TEST_F(WebFetch, ThroughAProxy) {
  LoopServer proxy({Answer::Page}, page);
  std::string reply, p = "127.0.0.1:" + std::to_string(proxy.port());
  // Names under .test do not resolve in public DNS, so success means that the connection went to
  // the proxy and the host was merely passed on in the request line.
  EXPECT_EQ(fetch("http://far.example.test/x", reply, p.c_str()), 4);
  EXPECT_EQ(reply, page);
  ASSERT_EQ(proxy.connections(), 1);
  // 40 is the exact length of the expected request line with its CRLF.
  EXPECT_EQ(proxy.requests()[0].substr(0, 40), "GET http://far.example.test/x HTTP/1.0\r\n");
}

TEST_F(WebFetch, PostSendsTheQueryAsBody) {
  LoopServer server({Answer::Page}, page);
  std::string reply;
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/run?a=1&b=2", reply, nullptr, WEB_POST), 4);
  ASSERT_EQ(server.connections(), 1);
  std::string req = server.requests()[0];
  EXPECT_EQ(req.substr(0, 23), "POST /run HTTP/1.0\r\nAcc");
  EXPECT_NE(req.find("Content-Length: 7\r\n\r\na=1&b=2\r\n"), std::string::npos);
}

// A connection that ends without a byte is tried a second time, and no more: both connections of
// each script must be used. Two resets are a failure, but two silent closes count as an empty
// page.
TEST_F(WebFetch, EmptyOrResetRepliesAreTriedOnceMore) {
  struct {
    std::vector<Answer> script;
    int code;
    const char* reply;
  } cases[] = {
      {{Answer::Silent, Answer::Page}, 4, "page"},
      {{Answer::Silent, Answer::Silent}, 4, ""},  // an empty reply the second time is still read
      {{Answer::Reset, Answer::Page}, 4, "page"},
      {{Answer::Reset, Answer::Reset}, 8, nullptr},
  };
  for (auto& c : cases) {
    LoopServer server(c.script, page);
    std::string reply;
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/", reply), c.code);
    EXPECT_EQ(server.connections(), 2);
    // "page" is a mark for the full page text, and a null reply means that there is no text to
    // compare.
    if (c.reply) {
      EXPECT_EQ(reply, std::string(c.reply) == "page" ? page : "");
    }
  }
}

// A server that sends its reply a byte at a time, each well within the
// receive time-out, is cut off by the request's deadline (the receive
// limit, 2 s here) and reported as a time-out, not held for the 8 s it
// would trickle.
TEST_F(WebFetch, ATricklingServerIsEndedByTheDeadline) {
  settings.recvlimit = 2;
  // The page alone has 62 bytes and would be through in about 3 s. The padding takes it past the
  // 160 bytes the server sends at most, so the sending lasts the full 8 s unless the client
  // leaves.
  LoopServer server({Answer::Trickle}, page + std::string(200, 'x'));
  std::string reply;
  int64_t start = CsvSteadyMs();
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/slow", reply), 8);
  int64_t took = CsvSteadyMs() - start;
  EXPECT_GE(took, 2000);
  EXPECT_LT(took, 3000);  // within a second of the deadline
  EXPECT_TRUE(logged("WEB_ERRORS|Reading Web page /slow from 127.0.0.1:"));
  EXPECT_TRUE(logged("timed out after 2 seconds."));
}

// A body shorter than the Content-Length its header names is a failed read.
TEST_F(WebFetch, ABodyShorterThanItsContentLengthIsAFailedRead) {
  struct {
    std::string reply;
    bool shortbody;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", false},
      {"HTTP/1.0 200 OK\r\ncontent-length:  12\r\n\r\n0123456789", true},
      {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n0123456789", false},  // longer: kept
      {"HTTP/1.0 200 OK\nContent-Length: 11\n\n0123456789", true},
      {"HTTP/1.0 200 OK\r\nX-Content-Length: 99\r\n\r\nshort", false},
      {"HTTP/1.0 304 Not Modified\r\nContent-Length: 99\r\n\r\n", false},
      {"HTTP/1.0 200 OK\r\nContent-Length: 99\r\n", false},  // no end of header: nothing to compare
      {"HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\nabc", false},
  };
  for (const auto& c : cases) {
    int64_t want, have;
    EXPECT_EQ(ShortBody(c.reply.data(), int32_t(c.reply.size()), &want, &have), c.shortbody) << c.reply;
  }
  std::string cut = "HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n" + std::string(100, 'b');
  {
    LoopServer server({Answer::Page}, cut);
    std::string reply;
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/cut", reply), 8);
    EXPECT_TRUE(logged("ended after 100 of its 500 bytes."));
  }
  // A HEAD reply names the length of a body it does not send.
  LoopServer server({Answer::Page}, cut.substr(0, cut.find("\r\n\r\n") + 4));
  std::string reply;
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/head", reply, nullptr, WEB_HEAD), 4);
}

TEST_F(WebFetch, Failures) {
  std::string reply;
  // The codes tell the stages apart: 3 for a refused connection, 1 for an unusable URL, 6 for a
  // request that cannot be built.
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(LoopServer::deadport()) + "/", reply), 3);
  EXPECT_TRUE(logged("WEB_ERRORS|CsvBeginConv returned error 20 connecting to server 127.0.0.1:"));
  EXPECT_EQ(fetch("", reply), 1);
  EXPECT_EQ(fetch("http://127.0.0.1:1/form", reply, nullptr, WEB_POST), 6);

  // Drops the lines of the failures above, so the checks below see the log of the slow request
  // only.
  test::loglines().clear();
  LoopServer slow({Answer::Slow}, page);
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(slow.port()) + "/run?secret=hunter2", reply, nullptr,
                  WEB_POST),
            8);
  EXPECT_TRUE(logged("WEB_ERRORS|Reading Web page /run from 127.0.0.1:"));
  // The query may carry passwords, so the log names the path without it. All lines are searched,
  // not just the one expected above.
  for (const std::string& l : test::loglines()) EXPECT_EQ(l.find("hunter2"), std::string::npos) << l;
}

}  // namespace
}  // namespace vendrika
