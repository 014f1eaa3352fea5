/*
 * Starts child processes and keeps a table of them by process id, so that an exit status, which
 * the system hands out once, can be asked for again. Polling, waiting, killing and forgetting all
 * go through reap, which calls waitpid and stores the result in the child's entry. Entries of
 * ended children stay until procforget, or prune for detached ones, removes them. The table has no
 * lock, so calls must not overlap between threads.
 */
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vendrika {

namespace {

// code means something only once ended is set.
struct child {
  bool ended = false;
  bool killed = false;
  bool detached = false;  // nobody asks for its status: dropped once it ended
  int code = 0;
};

std::map<int, child> children;

// A kill of ours overrides the real status. Death by another signal gives 128 plus its number, so
// signal 11 gives 139.
void record(child& c, int status) {
  c.ended = true;
  if (c.killed)
    c.code = PROCKILLEDCODE;
  else if (WIFEXITED(status))
    c.code = WEXITSTATUS(status);
  else
    c.code = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Reaps pid when it has ended; true then.
bool reap(int pid, child& c, bool block) {
  // A reaped id must not be waited for again: the system may have given it to a new process.
  if (c.ended) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid) {
    record(c, status);
    return true;
  }
  if (r < 0) {  // gone without us (reaped elsewhere)
    c.ended = true;
    c.code = c.killed ? PROCKILLEDCODE : -1;
    return true;
  }
  return false;
}

}  // namespace

namespace {
// Reaps and drops the detached children that have ended.
void prune() {
  for (auto it = children.begin(); it != children.end();) {
    if (it->second.detached && reap(it->first, it->second, false))
      it = children.erase(it);
    else
      ++it;
  }
}
}  // namespace

int procspawn(const std::vector<std::string>& argv) {
  prune();
  if (argv.empty() || argv[0].empty()) return -ENOENT;
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end in a null pointer; the others point into argv, which outlives the
  // call.
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return -rc;
  // Assigning replaces an old entry whose process id the system has used again.
  children[pid] = child{};
  return pid;
}

bool procpoll(int pid, int* exitcode) {
  auto it = children.find(pid);
  if (it == children.end()) {
    if (exitcode) *exitcode = -1;
    return false;
  }
  // While the child runs, *exitcode is left untouched.
  if (!reap(pid, it->second, false)) return false;
  if (exitcode) *exitcode = it->second.code;
  return true;
}

int procwaitpid(int pid, int timeoutms, int* exitcode) {
  auto it = children.find(pid);
  if (it == children.end()) return -1;
  if (timeoutms < 0) {
    reap(pid, it->second, true);
  } else {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    // The child is checked before the clock, so a time-out of 0 still makes one check.
    while (!reap(pid, it->second, false)) {
      if (std::chrono::steady_clock::now() >= end) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (exitcode) *exitcode = it->second.code;
  return 0;
}

bool prockillpid(int pid) {
  auto it = children.find(pid);
  // Reaping first means a child that has already ended keeps its own exit code and is not
  // signalled.
  if (it == children.end() || reap(pid, it->second, false)) return false;
  if (::kill(pid, SIGKILL) != 0) return false;
  // Must be set before reap, because record reads it to choose the exit code.
  it->second.killed = true;
  reap(pid, it->second, true);
  return true;
}

void procforget(int pid) {
  auto it = children.find(pid);
  if (it != children.end() && reap(pid, it->second, false)) children.erase(it);
}

void procdetach(int pid) {
  auto it = children.find(pid);
  if (it == children.end()) return;
  it->second.detached = true;
  prune();
}

int proccount() {
  prune();
  return int(children.size());
}

// The line a "b c" \"d gives the words a, b c and "d. Quotes may start inside a word, and one left
// open runs to the end of the line.
std::vector<std::string> procsplit(const std::string& cmdline) {
  std::vector<std::string> out;
  std::string cur;
  bool inword = false, quoted = false;
  for (size_t i = 0; i < cmdline.size(); ++i) {
    char c = cmdline[i];
    if (c == '\\' && i + 1 < cmdline.size() && cmdline[i + 1] == '"') {
      cur += '"';
      inword = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      // Marks a word even when nothing is between the quotes, so "" gives an empty argument.
      inword = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inword) out.push_back(cur);
      cur.clear();
      inword = false;
    } else {
      cur += c;
      inword = true;
    }
  }
  if (inword) out.push_back(cur);
  return out;
}

}  // namespace vendrika
