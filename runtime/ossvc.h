// Operating-system services behind the operating-system, file and process
// families: processes and shell commands, trace output, the registry under
// the application's key, the clipboard, files and directories, the clock and
// the memory status.
//
// Every service reports through its result; none sets the interpreter's
// message number. Text results go into caller buffers of a given size and are
// cut to fit (always terminated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrika {

// ---- processes and shell ----------------------------------------------------

// Starts the program of a command line (split into words; no shell). 0 with
// the process handle and id stored, else an error code (2 program not found,
// 3 path not found, 5 access denied, 8 out of memory, 31 other) with both 0.
// A null handle out closes the handle at once.
int32_t proclaunch(const char* cmdline, uint32_t* handle, int32_t* id);
// 0 when the process ended, -2 on time-out, -1 for a bad handle. A negative
// time-out waits without limit.
int32_t procwait(uint32_t handle, int32_t timeoutms);
// Ends the process (exit code 65535); nonzero when it was running.
int32_t prockill(uint32_t handle);
// Closes a process handle; 0, or 6 for a handle that is not open.
int32_t handleclose(uint32_t handle);
int32_t procpost(uint32_t hwnd, uint32_t msg, uint32_t wparam, uint32_t lparam);
uint32_t mainhwnd();
int32_t lastmsgparam(int32_t selector);
// Runs a command. cd, copy, del, dir, md, rd and type (compared without case)
// are done in-process; any other command starts a program from its words.
// 0 on success, else 1 out of memory, 2 file not found, 3 path not found,
// 4 any other failure.
int32_t shellrun(const char* command);
void procstub();

// ---- trace output -------------------------------------------------------------

// Sends one trace line (with the time-stamp prefix the flags ask for).
void tracesend(const char* text);
// The format with each "%s" replaced by text and "%%" by '%'; any other
// character, conversions included, stands as written.
void tracef(const char* format, const char* text);
// 1 both stamps off, 2 both on, 3 date off, 4 date on, 5 time off, 6 time on.
void tracemode(int32_t mode);
// The prefix tracesend would put before a line now ("" with both flags off).
std::string traceprefix();

// ---- registry -------------------------------------------------------------------

constexpr int REGSLOTS = 199;
// "Software\Ondravex\<session name or UnknownApplet>\<subkey>".
std::string regkeypath(const char* subkey);
// Takes a slot for the key at path under the current user, creating the key;
// returns the slot (also when the key could not be opened), 0 when none is free.
int32_t regkeyopen(const std::string& path);
void regkeyclose(int32_t slot);
// Creates or opens a key; root 1 classes, 3 local machine, 4 users, other
// current user. The key handle, or 0.
uint32_t regkeycreate(int32_t root, const char* path);
// Reads a string under the application key; *size is the buffer size in and
// the bytes read out (terminator included). 1, or 0 with an empty buffer.
int32_t regreadstr(const char* subkey, const char* name, char* buffer, uint32_t* size);
int32_t regwritestr(const char* subkey, const char* name, const char* text);
// Reads any value as bytes (a string with its terminator, a 32-bit value as 4
// little-endian bytes). 1 on success; 0 on failure with *size 0, or with the
// size needed when the buffer was too small.
int32_t regquery(uint32_t key, const char* name, char* buffer, uint32_t* size);
int32_t regreaddword(uint32_t key, const char* name, uint32_t* out);
int32_t regwritedword(uint32_t key, const char* name, uint32_t value);
int32_t regwritesz(uint32_t key, const char* name, const char* text);
int32_t regclose(uint32_t key);

// ---- clipboard ---------------------------------------------------------------------

// 3 when the format of table entry index is available, else 4.
int32_t clipformatavail(int32_t index);
// 0 copied, 4 no text, 1 the text does not fit size (nothing copied).
int32_t clipgettext(char* buffer, int32_t size);
// 0 set, 1 when it cannot be set.
int32_t clipsettext(const char* text);

// ---- files, directories, clock ------------------------------------------------

int32_t dirchange(const char* path);                     // 0 or -1
void dircurrent(char* buffer, size_t size);
int32_t dirmake(const char* path);                       // 1 on success
int32_t dirremove(const char* path);                     // 1 on success
int32_t fileremove(const char* path);                    // 1 on success
// There are no drives: a change does nothing and the current drive is "".
void drivechange(const char* path);
void drivecurrent(char* buffer, size_t size);
// Directory search: a handle (0 none); the next name (a single blank at the
// end); close.
uint32_t dirfindfirst(const char* pattern);
void dirfindnext(uint32_t find, int32_t mask, char* name, size_t size);
void dirfindclose(uint32_t find);
// First (pattern given) or next (null) match as directory part + name, or null.
const char* filefind(const char* pattern);
int64_t timenow();
int32_t timetodate(int64_t t, int32_t* month, int32_t* year, int32_t* weekday, int32_t* day, int32_t* yearday);
int32_t timetoclock(int64_t t, int32_t* hour, int32_t* minute, int32_t* second);
// Nonzero on success. With failifexists an existing destination fails.
int32_t filecopy(const char* from, const char* to, int32_t failifexists);
// Nonzero on success; an existing destination fails.
int32_t filemove(const char* from, const char* to);
// Free bytes for the caller on the file system of path, -1 on failure.
int64_t diskfree(const char* path);
// Memory load in percent, then bytes: total and available physical memory,
// total and available page file (memory plus swap), total and available
// virtual memory. Each out is stored only when given.
void memstatus(uint32_t* load, uint64_t* totalphys, uint64_t* availphys, uint64_t* totalpage, uint64_t* availpage,
               uint64_t* totalvirtual, uint64_t* availvirtual);
// Opens the help file in the desktop's viewer ($BROWSER when set, else
// xdg-open), started from an argument vector: commands 1 to 4 show the whole
// file (a viewer cannot be sent to a context or a keyword), 5 and others do
// nothing. When the file or the viewer is missing a box says help is not
// available. Returns the viewer's process id, 0 for a command that does
// nothing, -1 when not available.
int32_t helpshow(const char* file, int32_t command, int32_t data);
void sleepms(int32_t ms);
int32_t sethandles(int32_t n);
// An environment variable into buffer; 1 when set, else 0 with an empty buffer.
int32_t envget(const char* name, char* buffer, size_t size);

// Clamps a 64-bit count into a 32-bit program word.
inline int32_t clamp32(int64_t v) {
  return v > 2147483647 ? 2147483647 : (v < -2147483647 - 1 ? -2147483647 - 1 : int32_t(v));
}

}  // namespace vendrika
