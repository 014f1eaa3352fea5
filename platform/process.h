// Child processes: started from an argument vector with posix_spawn (never
// through a shell), then polled, waited for and killed by process id. The
// exit status of a child that has ended is kept until it is forgotten, so a
// poll after the end still answers.
#pragma once

#include <string>
#include <vector>

namespace vendrika {

// Exit code reported for a process ended by prockillpid.
constexpr int PROCKILLEDCODE = 65535;

// Starts argv[0] (looked up along PATH when it has no slash) with the
// arguments argv[1..]. Returns the process id, or -errno on failure.
int procspawn(const std::vector<std::string>& argv);
// True when the process has ended (exit code stored), false while it runs or
// when pid is not a child of ours (then *exitcode is -1).
bool procpoll(int pid, int* exitcode = nullptr);
// Waits up to timeoutms (negative: no limit). 0 when it ended (exit code
// stored), -2 on time-out, -1 when pid is not a child of ours.
int procwaitpid(int pid, int timeoutms, int* exitcode = nullptr);
// Ends the process; true when it was running (its exit code is then
// PROCKILLEDCODE).
bool prockillpid(int pid);
// Forgets an ended child's status (a running child is left running).
void procforget(int pid);
// Nobody will ask for the child's status: it is reaped and forgotten once
// it has ended (checked now and whenever a child is started or counted).
void procdetach(int pid);
// Children the table holds (ended detached ones reaped first).
int proccount();

// Splits a command line into words: blanks separate, double quotes group
// (a backslash before a quote keeps the quote). No other character is special.
std::vector<std::string> procsplit(const std::string& cmdline);

}  // namespace vendrika
