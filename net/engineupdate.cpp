/*
 * Replaces the engine files on disk with downloaded ones and rebuilds a specification's engine
 * tables. UpdateEngineFiles fetches into memory, writes temporary files, checks that they parse,
 * backs up the current files and only then renames the new ones into place. The order matters: up
 * to the first rename a failure leaves the live files alone, later failures copy the backups back.
 * File names are relative, so it all acts on the process's working directory.
 */
#include "net/engineupdate.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "net/http.h"
#include "runtime/arena.h"
#include "search/engine.h"
#include "search/settings.h"
#include "search/uspcstore.h"

namespace vendrika {

namespace {

constexpr int32_t MINREPLY = 64000;

// The status code of a reply's status line ("HTTP/1.x 200 ..."), -1 when
// the reply does not start with one.
int statuscode(const char* reply, int32_t length) {
  // Only the first 64 bytes are looked at, and an empty reply gives -1. In "HTTP/1.0 200 OK" the
  // space is at 8, and the digits at 9 to 11 build 2, 20, 200.
  std::string head(reply, size_t(length > 64 ? 64 : length));
  if (head.compare(0, 5, "HTTP/") != 0) return -1;
  size_t sp = head.find(' ');
  if (sp == std::string::npos || sp + 4 > head.size()) return -1;
  int code = 0;
  for (size_t i = sp + 1; i < sp + 4; ++i) {
    if (head[i] < '0' || head[i] > '9') return -1;
    code = code * 10 + (head[i] - '0');
  }
  return code;
}

// The body of a reply as the files keep it: from its first "<" on.
bool content(const char* reply, std::string& out) {
  const char* lt = std::strchr(reply, '<');
  if (!lt) return false;
  out = lt;
  return true;
}

bool writefile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose flushes what fwrite left buffered, so a full disk may show up only here. It runs even
  // after a short write, and a partial file is removed.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

// Copies a file over another; a missing source is no error.
bool backup(const char* from, const char* to) {
  std::error_code ec;
  if (!std::filesystem::exists(from, ec)) return true;
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

// True when the text reads as an engine file with at least one engine and
// every engine read to its end.
bool readsasengines(const std::string& path) {
  // A throwaway store takes the trial parse, so a bad file leaves the caller's tables untouched.
  uint32_t store = uspcstorecreate();
  if (!store) return false;
  uint32_t recs = specrecscreate(store, engrec::kSize), names = speckeyscreate(store, 0);
  bool ok = false;
  LineFile f;
  if (recs && names && f.open(path) && LoadEngineFile(f, recs, names, store, 0) == 0) {
    RecTable* t = specrecs(recs);
    ok = t && t->count() > 0;
    for (uint32_t n = 1; ok && n <= t->count(); ++n) {
      const char* rec = t->get(n, false);
      ok = rec && geti32(rec + engrec::kValid) == 1;
    }
  }
  f.close();
  EngineTableClear(recs);
  uspcstoreclose(store);
  return ok;
}

// True when the groups file holds both sections the update reads.
bool readsasgroups(const std::string& path) {
  LineFile f;
  if (!f.open(path)) return false;
  return FindSection(f, "[Engine List]") && FindSection(f, "[Engine Groups]");
}

// Fetches a page that must be a 200 reply; its content from the first "<".
int fetchpage(const char* url, std::string& out, bool checklength, int nolt) {
  char* buf = nullptr;
  int32_t len = 0;
  if (FetchUrlWithSettings(url, &buf, &len) != 0) return 1006;
  // len - 1 leaves out the NUL. The length test counts the status line, the headers and that NUL
  // along with the body.
  bool good = statuscode(buf, len - 1) == 200 && (!checklength || len >= MINREPLY);
  bool found = good && content(buf, out);
  freemem(buf);
  if (!good) return 1006;
  return found ? 0 : nolt;
}

// Deletes its file at the end of its scope, which cleans up on early returns of UpdateEngineFiles.
// Once a file is renamed into place its path is cleared and the destructor does nothing.
struct tempfile {
  std::string path;
  ~tempfile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

}  // namespace

int FetchUrlWithSettings(const char* url, char** buffer, int32_t* length) {
  *buffer = nullptr;
  *length = 0;
  WebRequest r;
  r.url = url;
  char server[1024] = "";
  int32_t port = GetPortNumber();
  // r.proxy points into this string, so it must live until ReqWebPageEx returns.
  std::string proxy;
  if (GetUseProxy() == 1 && port != -1 && GetProxyServer(server, sizeof server) >= 0 && server[0]) {
    proxy = std::string(server) + ":" + std::to_string(port);
    r.proxy = proxy.c_str();
  }
  r.method = GetSearchSpeed() == 1 ? WEB_HEAD : WEB_GET;
  r.ifmodifiedsince = -1;
  r.accept = "text/*";
  r.acceptlanguage = "en";
  r.useragent = "Vendrika/1.10";
  WebSettings s;
  s.recvlimit = GetNetworkTimeout();
  s.sendtimeout = s.recvlimit;
  s.recvbuffersize = 32768;
  s.sendbuffersize = 2048;
  s.retryfactor = 1;
  int code = ReqWebPageEx(r, s, buffer, length);
  return code == WEB_READ ? 0 : code;
}

int UpdateEngineFiles(const char* url, UserSpec spec, int groups) {
  if (!url || !UserSpecValid(spec)) return 1001;

  // Both pages are fetched and checked before any file changes.
  std::string engines, groupstext;
  int rc = fetchpage(url, engines, true, 1002);
  if (rc != 0) return rc;
  if (groups) {
    std::string u(url);
    // Cuts at the first ".html": "dir/engines.html" names the groups page "dir/enginesgdb.html",
    // and whatever followed the suffix is dropped.
    size_t html = u.find(".html");
    if (html == std::string::npos) return 1011;  // no groups page can be named
    std::string gurl = u.substr(0, html) + "gdb.html";
    rc = fetchpage(gurl.c_str(), groupstext, false, 1002);
    if (rc == 1006) return 1011;
    if (rc != 0) return rc;
  }

  // The process id keeps two running copies from writing the same temporary file, and staying in
  // the same directory lets rename replace the target in one step.
  std::string suffix = ".new" + std::to_string(getpid());
  tempfile newdat{"engine.dat" + suffix}, newgdb;
  if (!writefile(newdat.path, engines)) return 1007;
  if (!readsasengines(newdat.path)) return 1009;
  if (groups) {
    newgdb.path = "engine.gdb" + suffix;
    if (!writefile(newgdb.path, groupstext)) return 1007;
    if (!readsasgroups(newgdb.path)) return 1012;
  }

  if (!backup("engine.dat", "engine.dbk") || (groups && !backup("engine.gdb", "engine.gbk"))) return 1007;
  std::error_code ec;
  // Sampled before the rename, because afterwards engine.gdb exists either way. Without an earlier
  // engine.gdb, an engine.gbk could only stem from an older run, so restore deletes the new file
  // instead of copying that back.
  bool hadgdb = std::filesystem::exists("engine.gdb", ec);
  std::filesystem::rename(newdat.path, "engine.dat", ec);
  if (ec) return 1007;
  newdat.path.clear();
  if (groups) {
    std::filesystem::rename(newgdb.path, "engine.gdb", ec);
    if (ec) {
      // engine.dat is already the new file here, so it goes back to match the groups file still in
      // place.
      backup("engine.dbk", "engine.dat");
      return 1007;
    }
    newgdb.path.clear();
  }
  // From here a failure puts the old files back.
  auto restore = [&](int code) {
    backup("engine.dbk", "engine.dat");
    if (groups) {
      if (hadgdb)
        backup("engine.gbk", "engine.gdb");
      else
        std::remove("engine.gdb");
    }
    return code;
  };

  uint32_t* b = rtptr<uint32_t>(spec);
  EngineTableClear(b[US_EngineRecords]);
  specclose(b[US_EngineRecords]);
  specclose(b[US_EngineNames]);
  b[US_EngineRecords] = specrecscreate(b[US_Store], engrec::kSize);
  b[US_EngineNames] = speckeyscreate(b[US_Store], 0);
  if (!b[US_EngineRecords] || !b[US_EngineNames]) return restore(1002);

  LineFile f;
  int plain = 1;
  // engine.une wins over engine.dat when it can be opened; plain tells LoadEngineFile which of the
  // two it gets.
  if (!f.open("engine.une")) {
    plain = 0;
    if (!f.open("engine.dat")) return restore(1008);
  }
  if (LoadEngineFile(f, b[US_EngineRecords], b[US_EngineNames], b[US_Store], plain) != 0) return restore(1009);
  f.close();
  if (groups && LoadEngineGroups(spec, "engine.gdb") != 0) return restore(1012);
  if (RegisterNewEngines(spec) != 0) return restore(1010);
  return 0;
}

}  // namespace vendrika
