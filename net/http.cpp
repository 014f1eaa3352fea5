/*
 * Fetches one page over a conversation, with at most one second try. ReqWebPageEx parses the URL,
 * builds the request text, connects through WebOpen, sends, reads until the peer closes and
 * compares the body with its Content-Length before handing the buffer over. Both tries share one
 * deadline and the same request text. The smaller functions can be called alone, but a
 * conversation from WebOpen has no deadline until ReqWebPageEx sets one.
 */
#include "net/http.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <strings.h>

#include "net/conversation.h"
#include "net/netlog.h"
#include "net/netsettings.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

// Indexed by WEB_GET, WEB_HEAD and WEB_POST, so the order must follow that enum; both users test
// the range first.
const char* const methods[3] = {"GET", "HEAD", "POST"};
const char* const webcat = "WEB_ERRORS";
constexpr int32_t CHUNK = 32768;

const char* orfallback(const char* v, const char* fallback) { return (!v || v[0] == '0') ? fallback : v; }

// Tells a port from other text after a colon: "8080/a" passes, "8080a" and an empty rest do not.
bool isdigits(const std::string& s, size_t from) {
  size_t i = from;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  return i > from && (i == s.size() || s[i] == '/' || s[i] == '?');
}

// A request as it may be logged: method, host and path, without the query
// (which holds a POST's form data) and without any header or body.
std::string describe(const WebRequest& r, const std::string& host, const std::string& path) {
  const char* m = (r.method >= 0 && r.method <= 2) ? methods[r.method] : "?";
  return std::string(m) + " " + host + " " + path.substr(0, path.find('?'));
}

}  // namespace

int ParseUrl(const char* url, std::string* host, std::string* path) {
  if (!url || !url[0]) return 2;
  if (host) host->clear();
  if (path) *path = "/";
  std::string s(url);
  size_t hash = s.rfind('#');
  if (hash != std::string::npos) s.resize(hash);
  size_t restpos = 0, segstart = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '/' || c == '#' || c == '?') break;
    if (c != ':') continue;
    std::string scheme = s.substr(segstart, i - segstart);
    restpos = i + 1;
    if (strcasecmp(scheme.c_str(), "URL") == 0) {
      segstart = i + 1;
      continue;
    }
    // "host:port" without a scheme names a host and its port.
    if (isdigits(s, i + 1)) restpos = segstart;
    break;
  }
  std::string rest = s.substr(restpos), hosttext;
  if (rest.compare(0, 2, "//") == 0)
    hosttext = rest.substr(2);
  else if (rest.empty() || rest[0] != '/')
    hosttext = rest;
  else if (path)
    *path = rest;  // no host: what is there is the path
  size_t slash = hosttext.find('/');
  if (path && slash != std::string::npos) *path = hosttext.substr(slash);
  if (host) *host = hosttext.substr(0, slash);
  // 1 does not promise a host: a text that starts with a single "/" leaves host empty.
  return 1;
}

int CheckUrl(const char* url, std::string* host) {
  if (!url || !url[0] || !host) return 2;
  return ParseUrl(url, host, nullptr);
}

std::string HttpDateFormat(const std::tm& t) {
  // The names are spelled out because strftime would take them from the locale. Second 0 comes out
  // as "Thu, 01 Jan 1970 00:00:00 GMT", 29 characters; the remainders keep odd fields short enough
  // for buf.
  static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[40];
  int wd = (t.tm_wday >= 0 && t.tm_wday < 7) ? t.tm_wday : 0;
  int mo = (t.tm_mon >= 0 && t.tm_mon < 12) ? t.tm_mon : 0;
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[wd], t.tm_mday % 100, months[mo],
                (t.tm_year + 1900) % 10000, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
  return buf;
}

std::string HttpDateFromTime(int64_t time) {
  std::time_t tt = std::time_t(time);
  std::tm t{};
  gmtime_r(&tt, &t);
  return HttpDateFormat(t);
}

int HttpBuildRequest(const WebRequest& r, char* buffer, int size) {
  std::string host, path;
  if (ParseUrl(r.url, &host, &path) != 1) {
    netlog(webcat, "ParseUrl failed creating an Http Request.");
    return -1;
  }
  if (r.method < 0 || r.method > 2 || !buffer || size < 1) return -1;
  // A line break inside a value would start header lines of its own.
  for (const char* v : {r.url, r.proxy, r.accept, r.acceptlanguage, r.useragent})
    if (v && std::strpbrk(v, "\r\n")) return -1;
  bool proxy = r.proxy && r.proxy[0];
  // A proxy needs the whole URL in the request line, a server only the path.
  std::string target = proxy ? std::string(r.url) : path, body;
  if (r.method == WEB_POST) {
    // For path "/s?a=1&b=2" the body is "a=1&b=2" with Content-Length 7. A POST without "?" is
    // refused, while a bare "?" gives an empty body.
    size_t q = path.find('?');
    if (q == std::string::npos) return -1;
    body = path.substr(q + 1);
    // The query is the body; it is not sent a second time in the URL.
    target = target.substr(0, target.find('?'));
  }
  std::string text = std::string(methods[r.method]) + " " + target + " HTTP/1.0\r\n";
  text += "Accept: " + std::string(orfallback(r.accept, "text/*")) + "\r\n";
  text += "Accept-Language: " + std::string(orfallback(r.acceptlanguage, "en")) + "\r\n";
  text += "User-Agent: " + std::string(orfallback(r.useragent, "ODX Agent")) + "\r\n";
  if (r.ifmodifiedsince != -1) text += "If-Modified-Since: " + HttpDateFromTime(r.ifmodifiedsince) + "\r\n";
  // extra must be whole header lines that each end in a line break, or the text after it would run
  // into its last line.
  if (r.extra) text += r.extra;
  if (r.method == WEB_POST)
    text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
  text += "\r\n";
  if (text.size() + 1 > size_t(size)) return -1;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return int(text.size()) + 1;
}

int WebOpen(const char* hosttext, int recvlimit, int sendtimeout, int retryfactor, int recvbuffersize,
            int sendbuffersize) {
  std::string h = hosttext ? hosttext : "";
  int port = 0;
  // The port follows the last colon; without one, or with text that atoi reads as 0, it is 80.
  size_t colon = h.rfind(':');
  if (colon != std::string::npos) {
    port = std::atoi(h.c_str() + colon + 1);
    h.resize(colon);
  }
  if (port == 0) port = 80;
  int conf = -1;
  int r = CsvConfSocket("WebServer", "Speaker", h.c_str(), port, &conf);
  if (r != CSV_OK) {
    netlog(webcat, "CsvConfSocket returned an error:%d", r);
    return -1;
  }
  int wait = netwebrecvtimeout();
  // The receive limit is split into retries of wait each: with recvlimit 30, wait 10 and factor 1
  // that makes 3. The division drops any remainder, and wait must not be 0.
  CsvSetTimeouts(conf, 0, wait, sendtimeout, (recvlimit / wait) * retryfactor);
  CsvSetBufferSizes(conf, recvbuffersize, sendbuffersize);
  int conv = -1;
  r = CsvBeginConv(conf, &conv);
  if (r != CSV_OK) {
    netlog(webcat, "CsvBeginConv returned error %d connecting to server %s", r, hosttext ? hosttext : "");
    return -1;
  }
  return conv;
}

int HttpReadResponse(int conv, char** buffer, int32_t* length) {
  *buffer = nullptr;
  *length = 0;
  int64_t limit = netwebreplylimit();
  int32_t cap = CHUNK, got = 0;
  char* buf = static_cast<char*>(getmem(size_t(cap) + 1));
  if (!buf) return HTTP_ERROR;
  // n carries the free room in and the received count out. The byte kept for the NUL is not part
  // of it.
  int n = CHUNK;
  int r = CsvRecvConvData(conv, buf, &n);
  got = n;
  while (r == CSV_BUFFERFULL) {
    // A full buffer of more than the limit: the reply is too large.
    if (int64_t(cap) > limit || cap >= INT32_MAX - 1) {
      netlog(webcat, "The reply is larger than %lld bytes.", static_cast<long long>(limit));
      freemem(buf);
      return HTTP_ERROR;
    }
    // The buffer doubles (up to one byte over the limit), so a large reply
    // is copied a few times, not once per chunk.
    int64_t want = std::min<int64_t>({int64_t(cap) * 2, limit + 1, int64_t(INT32_MAX) - 1});
    // With a limit of 100000 the sizes run 32768, 65536, 100001; filling the last one proves the
    // reply too large.
    char* bigger = static_cast<char*>(getmem(size_t(want) + 1));
    if (!bigger) {
      freemem(buf);
      return HTTP_ERROR;
    }
    std::memcpy(bigger, buf, size_t(got));
    freemem(buf);
    buf = bigger;
    cap = int32_t(want);
    n = cap - got;
    r = CsvRecvConvData(conv, buf + got, &n);
    got += n;
  }
  if (r == CSV_PEERCLOSED) {
    // The loop tests the limit only when a buffer fills. A limit of 1000 lies below the first
    // 32768 bytes, so a reply of 5000 is caught only here.
    if (got > limit) {
      netlog(webcat, "The reply is larger than %lld bytes.", static_cast<long long>(limit));
      freemem(buf);
      return HTTP_ERROR;
    }
    buf[got] = 0;
    *buffer = buf;
    *length = got + 1;
    return HTTP_READ;
  }
  // What came in before a failure is dropped. Reset and timeout keep codes of their own because
  // ReqWebPageEx tries again after the first and logs the second.
  freemem(buf);
  if (r == CSV_RECVTIMEOUT) return HTTP_TIMEOUT;
  if (r == CSV_RESET) return HTTP_RESET;
  netlog(webcat, "CsvRecvConvData returned an error:%d", r);
  return HTTP_ERROR;
}

bool ShortBody(const char* reply, int32_t size, int64_t* want, int64_t* have) {
  *want = *have = 0;
  if (!reply || size <= 0) return false;
  std::string_view r(reply, size_t(size));
  size_t end = r.find("\r\n\r\n"), skip = 4;
  if (end == std::string_view::npos) end = r.find("\n\n"), skip = 2;
  if (end == std::string_view::npos) return false;
  // Replies that never carry a body: 1xx, 204 and 304.
  if (r.size() > 12 && r.compare(0, 5, "HTTP/") == 0) {
    size_t sp = r.find(' ');
    int status = sp != std::string_view::npos && sp < end ? std::atoi(std::string(r.substr(sp + 1, 3)).c_str()) : 0;
    if ((status >= 100 && status < 200) || status == 204 || status == 304) return false;
  }
  const std::string_view name = "content-length:";
  // Starting at the first line break skips the status line, and the first Content-Length line
  // decides. A value of 10 with 7 body bytes gives want 10, have 7 and true; a longer body is not
  // short.
  for (size_t line = r.find('\n'); line != std::string_view::npos && line < end; line = r.find('\n', line + 1)) {
    size_t at = line + 1;
    if (at + name.size() > end || strncasecmp(r.data() + at, name.data(), name.size()) != 0) continue;
    at += name.size();
    while (at < end && (r[at] == ' ' || r[at] == '\t')) ++at;
    if (at >= end || !std::isdigit(static_cast<unsigned char>(r[at]))) return false;
    int64_t n = 0;
    // Digits stop counting once n reaches 2^50, which keeps n * 10 far from overflow.
    for (; at < end && std::isdigit(static_cast<unsigned char>(r[at])) && n < (int64_t(1) << 50); ++at)
      n = n * 10 + (r[at] - '0');
    *want = n;
    *have = int64_t(r.size() - (end + skip));
    return *have < *want;
  }
  return false;
}

int WebClose(int conv) {
  // The configuration is looked up through conv, so this comes before CsvEndConv ends it.
  CsvFreeConf(CsvConvConfig(conv));
  int zero = 0;
  int r = CsvEndConv(conv, nullptr, &zero);
  if (r != 0) {
    netlog(webcat, "CsvEndConv returned an error:%d", r);
    return 0;
  }
  return 1;
}

int ReqWebPageEx(const WebRequest& request, const WebSettings& s, char** buffer, int32_t* length) {
  *buffer = nullptr;
  *length = 0;
  std::string host, path;
  if (ParseUrl(request.url, &host, &path) != 1) {
    netlog(webcat, "ParseUrl failed in ReqWebPageEx with this URL:\n  %s", request.url ? request.url : "");
    return WEB_BADURL;
  }
  std::string hosttext = (request.proxy && request.proxy[0]) ? std::string(request.proxy) : host;
  std::string shown = describe(request, host, path);
  // The request is made before connecting: one that cannot be built (a POST
  // without a query, or longer than the request buffer) is not sent at all.
  char text[HTTP_REQUESTSIZE];
  int textlen = HttpBuildRequest(request, text, sizeof text);
  if (textlen < 0) {
    netlog(webcat, "Sending request for Web page failed.\n%s", shown.c_str());
    return WEB_SENDFAILED;
  }
  --textlen;
  // The whole request, a second try included, ends by one deadline: a
  // server that trickles its reply cannot hold the only thread for longer.
  const int64_t seconds = int64_t(std::max(s.recvlimit, 1)) * std::max(s.retryfactor, 1);
  // A recvlimit of 30 with factor 1 gives 30000 ms from now; a 0 or negative setting counts as 1.
  const int64_t deadline = CsvSteadyMs() + seconds * 1000;
  // Used for both tries: the deadline is a fixed point in time, so the second gets only what the
  // first left.
  auto open = [&] {
    int c = WebOpen(hosttext.c_str(), s.recvlimit, s.sendtimeout, s.retryfactor, s.recvbuffersize, s.sendbuffersize);
    if (c >= 0) CsvSetConvDeadline(c, deadline);
    return c;
  };
  int conv = open();
  if (conv < 0) return WEB_NOCONNECTION;
  int n = textlen;
  int r = CsvSendConvData(conv, text, &n);
  if (r != CSV_OK) {
    netlog(webcat, "CsvSendConvData returned an error:%d", r);
    WebClose(conv);
    netlog(webcat, "Sending request for Web page failed.\n%s", shown.c_str());
    return WEB_SENDFAILED;
  }
  CsvHalfClose(conv);
  int rr = HttpReadResponse(conv, buffer, length);
  // A reset, or a reply with nothing but the NUL, is tried once more on a new conversation, this
  // time without CsvHalfClose. A timeout or other error is final. If the second reply is empty
  // too, it is returned as read with length 1.
  if (rr == HTTP_RESET || (rr == HTTP_READ && *length <= 1)) {
    freemem(*buffer);
    *buffer = nullptr;
    *length = 0;
    WebClose(conv);
    conv = open();
    if (conv < 0) return WEB_NOCONNECTION;
    n = textlen;
    r = CsvSendConvData(conv, text, &n);
    if (r != CSV_OK) {
      netlog(webcat, "ZadOro send error %d on this request:\n%s", r, shown.c_str());
      WebClose(conv);
      return WEB_SENDFAILED;
    }
    rr = HttpReadResponse(conv, buffer, length);
  }
  int result = WEB_READ;
  std::string shownpath = path.substr(0, path.find('?'));
  if (rr == HTTP_TIMEOUT)
    netlog(webcat, "Reading Web page %s from %s timed out after %lld seconds.", shownpath.c_str(), hosttext.c_str(),
           static_cast<long long>(seconds));
  // A HEAD reply may name a Content-Length and carry no body, so the test would call it short.
  if (rr == HTTP_READ && request.method != WEB_HEAD) {
    int64_t want = 0, have = 0;
    if (ShortBody(*buffer, *length - 1, &want, &have)) {
      netlog(webcat, "The reply for Web page %s from %s ended after %lld of its %lld bytes.", shownpath.c_str(),
             hosttext.c_str(), static_cast<long long>(have), static_cast<long long>(want));
      freemem(*buffer);
      *buffer = nullptr;
      *length = 0;
      rr = HTTP_ERROR;
    }
  }
  if (rr != HTTP_READ) {
    netlog(webcat, "Reading Web page %s from %s failed.", shownpath.c_str(), hosttext.c_str());
    result = WEB_READFAILED;
  }
  WebClose(conv);
  return result;
}

}  // namespace vendrika
