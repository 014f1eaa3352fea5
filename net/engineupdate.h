// The engine update: downloads a new engine.dat (and on request a new groups
// file engine.gdb) from a web server, keeps the old files as engine.dbk and
// engine.gbk, reloads the engines into a specification and registers the new
// ones in its Engine List and groups.
#pragma once

#include <cstdint>

#include "search/uspc.h"

namespace vendrika {

// Fetches a page with the current specification's network settings. 0 when
// the page was read (buffer from getmem, freed with freemem, holds the reply
// and a NUL; length counts the NUL), else the HTTP client's code.
int FetchUrlWithSettings(const char* url, char** buffer, int32_t* length);

// 0, or 1001 no URL or specification, 1002 no "<" in a reply or new tables
// cannot be made, 1006 the page could not be fetched, is not a 200 reply or
// is shorter than 64000 bytes, 1007 a file cannot be written, 1008 no engine
// file to read, 1009 the new engine file does not read as engine records,
// 1010 new engines cannot be registered, 1011 the groups page could not be
// fetched, 1012 the groups file cannot be read. The engine files are
// replaced only once both pages were fetched and read; any failure leaves
// engine.dat and engine.gdb as they were before the call.
int UpdateEngineFiles(const char* url, UserSpec spec, int groups);

}  // namespace vendrika
