// Dial-up connections through the dial-up library, loaded on request with
// all six of its entry points or none.
#pragma once

#include <cstdint>

#include "platform/dialup.h"

namespace vendrika {

// The message an asynchronous dial posts to the main window for each state
// (wParam the connection, lParam the state).
constexpr uint32_t RAS_NOTIFYMSG = 0x8001;

// The library rasload loads (the platform's stand-in unless changed; null
// means none is present).
using raslibrary = dialupproc (*)(const char* name);
void rassetlibrary(raslibrary lib);

uint32_t rasload();
void rasunload();
bool rasloaded();
// mode 1 asynchronous (states posted to the main window), 2 synchronous.
// The password is used for the dial only and not kept.
uint32_t rasdial(const char* entry, const char* user, const char* password, int mode);
void rasnotify(uint32_t conn, uint32_t message, uint32_t state, uint32_t error, uint32_t exterror);
// 0, or -1 when the library is missing, the hang-up fails, or the
// connection has not gone within 5 seconds.
int rashangup(uint32_t conn);
int rasstatus(uint32_t conn);
void rasstatetext(int code, char* buffer, int size);
int rascodeindex(int code);
// The entry names joined by "|" into buffer (size bytes with the NUL); names
// that do not fit whole are left out. The number of names written, or -1.
int rasentrynames(char* buffer, int size);
int rasfind(const char* text, int selector);
int rasconnected(const char* text);
int rasentryexists(const char* text);

}  // namespace vendrika
