// The system's side of the three outside components of a search: the
// search program harvlin (started, polled and stopped), the API library
// vdapi.so (four entry points, all or none), and the user's browser.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

// The folder holding the running program; the search program and the API
// library are taken from there only.
std::string ProgramFolder();

// Starts harvlin from the program's folder with the text and the number as
// two arguments (no shell). The process handle (its id), 0 on failure.
uint32_t SearchProcLaunch(const char* text, int32_t number);
int32_t ProcessRunning(uint32_t handle);
int32_t ProcessKill(uint32_t handle);

uint32_t ApiLibLoad();
// Loads the library from a given file (ApiLibLoad uses the program folder's vdapi.so).
uint32_t ApiLibLoadFrom(const std::string& path);
void ApiLibUnload();
uint32_t ApiLibGet(uint32_t a, uint32_t b, int32_t kind);
uint32_t ApiLibSave(uint32_t a, int32_t kind);

int32_t BrowserOpen(const char* path);
int32_t BrowserOpenEx(const char* path, int32_t show);
// As BrowserOpenEx, answering the started process's id (0 when none started;
// a path starting with '-' is never opened).
int BrowserOpenPid(const char* path, int32_t show);
// The default value of a key under a registry root; 0, or nonzero when the
// key or value is missing. At most 260 bytes are kept.
int32_t RegReadDefault(int root, const char* subkey, std::string& out);

}  // namespace vendrika
