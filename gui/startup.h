// The process's life: the window layer's start (appinit), the run time's
// start (runtimestart: one instance per user, the memory check, the shared
// level, the language description, the segment file, the main session and
// the entry procedure), the message loop and the orderly stop.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

struct tStore;
struct tRecStream;

constexpr uint64_t kStartupMemory = 30720000;
constexpr const char* kSegmentName = "Vendrika.kzb";
constexpr const char* kProductName = "Vendrika";

// What start-up sets and the rest of the system reads.
struct tStartup {
  int lockfd = -1;             // the per-user instance lock, held while it runs
  int32_t today = 0;           // today as yymmdd
  double zerotol = 1e-35;      // magnitude below which a real counts as zero
  tStore* kzb = nullptr;       // the segment file's store
  uint32_t kzbstream = 0;      // its stream 4 (arena address), 0 none
  std::string kzbpath;         // the segment file as opened
  int32_t entryproc = 0;       // symbol index of the entry procedure, 0 none
  uint32_t looktable = 0;      // body of level 0's first preferences resource
  int32_t hiddenconsole = 0;
  int32_t cellw = 8, cellh = 12;
};
extern tStartup startup;

// Services of the segment file and test probes; unset ones are skipped.
struct tStartupHooks {
  // Loads the main segment from file unit 1; leaves a message number on a
  // malformed file and returns the entry procedure's symbol index (0 none).
  int32_t (*loadsegment)() = nullptr;
  // Writes the main segment's values back through file unit 1; a message
  // number on failure.
  void (*savesegment)() = nullptr;
  // Free memory for the start-up check (tests); unset reads the system's.
  uint64_t (*freememory)() = nullptr;
  // Makes the allocation of step 6 (description body) or 11 (main
  // session) fail (tests).
  bool (*allocfails)(int step) = nullptr;
  // Runs once the control constructors are installed (tests replace some).
  void (*controlsinstalled)() = nullptr;
};
inline tStartupHooks startuphooks;

int32_t WinMain(int32_t instance, int32_t previous, const char* cmdline, int32_t show);
int32_t appinit(int32_t previous, int32_t instance, int32_t show);
int32_t runtimestart();
void messageloop();
void runtimestop();

// The lock file of the single-instance check.
std::string instancelockpath();
// A file in the working directory, else along PATH (':' separated, '/'
// joined); the path that exists, or empty.
std::string findalongpath(const std::string& name);
// yymmdd from the mm/dd/yy text of today's date.
int32_t todaynumber(const char* mmddyy);
// The copy of the segment file kept while its values are written back.
std::string segmentsavecopy(const std::string& path);

// Releases everything a start-up (failed or not) holds, without writing
// anything back (tests, and the process end after a failure).
void startupreset();

}  // namespace vendrika
