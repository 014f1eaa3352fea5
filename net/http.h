// A small HTTP/1.0 client over the Conversation Manager: one call fetches one
// page and hands back the whole reply (status line, headers, body) with a NUL.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace vendrika {

enum : int32_t { WEB_GET = 0, WEB_HEAD = 1, WEB_POST = 2 };

struct WebRequest {
  const char* extra = nullptr;  // written as it is after the standard header lines
  const char* url = nullptr;
  const char* proxy = nullptr;  // "host:port"; null or empty = none
  int32_t method = WEB_GET;
  int32_t ifmodifiedsince = -1;  // seconds since 1970 (UTC); -1 = none
  const char* accept = nullptr;          // null or "0..." = "text/*"
  const char* acceptlanguage = nullptr;  // null or "0..." = "en"
  const char* useragent = nullptr;       // null or "0..." = "ODX Agent"
};

struct WebSettings {
  int32_t recvlimit = 30;  // seconds
  int32_t sendtimeout = 30;
  int32_t recvbuffersize = 32768;
  int32_t sendbuffersize = 2048;
  int32_t retryfactor = 1;
};

// Results of ReqWebPageEx.
enum : int { WEB_BADURL = 1, WEB_NOCONNECTION = 3, WEB_READ = 4, WEB_SENDFAILED = 6, WEB_READFAILED = 8 };
// Results of HttpReadResponse.
enum : int { HTTP_READ = 4, HTTP_TIMEOUT = 7, HTTP_ERROR = 8, HTTP_RESET = 11 };

constexpr int HTTP_REQUESTSIZE = 2048;

// 1 when parsed, 2 for a null or empty URL. Either output may be null.
int ParseUrl(const char* url, std::string* host, std::string* path);
int CheckUrl(const char* url, std::string* host);

// The HTTP date of a time (seconds since 1970, UTC) or of a broken-down time
// in UTC, always in English.
std::string HttpDateFromTime(int64_t time);
std::string HttpDateFormat(const std::tm& t);

// Writes the request text; answers its length plus one, or -1 when the URL
// cannot be parsed, a POST has no query, or the text does not fit in size.
int HttpBuildRequest(const WebRequest& request, char* buffer, int size);

int WebOpen(const char* host, int recvlimit, int sendtimeout, int retryfactor, int recvbuffersize,
            int sendbuffersize);
// Reads the reply until the peer closes. On 4 the buffer (from getmem, freed
// with freemem) holds the bytes and a NUL and length counts the NUL.
int HttpReadResponse(int conv, char** buffer, int32_t* length);
int WebClose(int conv);
// True when the reply (size bytes, no NUL counted) names a Content-Length
// that its body falls short of; want and have get the two lengths.
bool ShortBody(const char* reply, int32_t size, int64_t* want, int64_t* have);

// Fetches one page. On 4 the buffer (freemem it) holds the reply and a NUL,
// and length counts the NUL; otherwise buffer is null and length 0.
int ReqWebPageEx(const WebRequest& request, const WebSettings& settings, char** buffer, int32_t* length);

}  // namespace vendrika
