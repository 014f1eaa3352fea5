#include "interp/runprog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "interp/cmdloop.h"
#include "interp/cmdstate.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "platform/process.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "runtime/ossvc.h"
#include "runtime/rtfile.h"
#include "runtime/runerror.h"
#include "store/segfile.h"
#include "textui/winentry.h"

namespace vendrika {

namespace {

constexpr int32_t kJobReadSegment = 15;
constexpr int32_t kMaxRunOperands = 64;
constexpr int32_t kJobEnd = 50;
// Marks the caller's mode of a context pushed for a compiled program.
constexpr int32_t kProgramContext = 0x100;

bool builtin(std::string name) {
  for (char& c : name) c = char(std::tolower(uint8_t(c)));
  for (const char* b : {"cd", "copy", "del", "dir", "md", "rd", "type"})
    if (name == b) return true;
  return false;
}

// A word for the in-process commands: quoted, so blanks stay inside it.
std::string quotedword(const std::string& w) {
  std::string r = "\"";
  for (char c : w) {
    if (c == '"') r += '\\';
    r += c;
  }
  return r + "\"";
}

int32_t spawn(const std::vector<std::string>& argv, bool wait) {
  if (runlaunch) return runlaunch(argv, wait);
  int pid = procspawn(argv);
  if (pid <= 0) return -1;
  if (!wait) return 0;
  int code = 0;
  procwaitpid(pid, -1, &code);
  procforget(pid);
  return code;
}

std::unordered_map<uint32_t, int32_t>& callermodes() {
  static std::unordered_map<uint32_t, int32_t> m;
  return m;
}

// The listing setting of the reader that RUN LISTED left.
std::unordered_map<uint32_t, int32_t>& callerlisting() {
  static std::unordered_map<uint32_t, int32_t> m;
  return m;
}

// A fresh run context, remembering how the reader that is left read.
void pushrun() {
  int32_t mode = inputstate().cmdfilemode, listing = inputstate().listmode;
  pushcontext(0);
  if (msg()) return;
  callermodes()[workstate().contextlink] = mode;
  callerlisting()[workstate().contextlink] = listing;
}

// The readers that RUN INLINE left, innermost last.
struct tInlineCaller {
  const tWorkState* session;
  int32_t instream, inputmode, cmdfilemode, listmode, outstream;
};

std::vector<tInlineCaller>& inlinecallers() {
  static std::vector<tInlineCaller> v;
  return v;
}

void launchfailed(const std::string& name) {
  if (exprhooks.msgbox) exprhooks.msgbox(name.c_str(), "File not found.", 1);
}

// The folder of the running program, with its '/'.
std::string programfolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return "";
  std::string dir = exe.parent_path().string();
  return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

// A program or command file to RUN: as named when the name holds a folder,
// else in the working directory, then in the program's own folder. The
// search path is not used: a name found there would be some other
// program's file.
bool findrunfile(std::string& name) {
  if (name.empty()) return false;
  if (std::FILE* f = std::fopen(name.c_str(), "r")) {
    std::fclose(f);
    return true;
  }
  if (name.find('/') != std::string::npos) return false;
  std::string dir = programfolder();
  if (dir.empty()) return false;
  std::string cand = dir + name;
  if (std::FILE* f = std::fopen(cand.c_str(), "r")) {
    std::fclose(f);
    name = cand;
    return true;
  }
  return false;
}

// The extension: behind the last '.' of the last path component.
std::string extensionof(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < base) return "";
  std::string ext = name.substr(dot + 1);
  for (char& ch : ext) ch = char(std::tolower(uint8_t(ch)));
  return ext;
}

// Whether the file reads as text: no NUL byte in its first block.
bool textfile(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  char block[4096];
  size_t n = std::fread(block, 1, sizeof block, f);
  std::fclose(f);
  return std::memchr(block, 0, n) == nullptr;
}

}  // namespace

int32_t runcallermode(uint32_t contextlink) {
  if (auto l = callerlisting().find(contextlink); l != callerlisting().end()) {
    inputstate().listmode = l->second;
    callerlisting().erase(l);
  }
  auto it = callermodes().find(contextlink);
  if (it == callermodes().end()) return 0;
  int32_t mode = it->second & ~kProgramContext;
  callermodes().erase(it);
  return mode;
}

bool runprogramend() {
  tWorkState& w = workstate();
  auto it = callermodes().find(w.contextlink);
  if (it == callermodes().end() || !(it->second & kProgramContext)) return false;
  int32_t mode = runcallermode(w.contextlink);
  diskvar(4, 0);
  popcontext();
  inputstate().cmdfilemode = mode;
  return true;
}

bool runinlineback() {
  tWorkState& w = workstate();
  auto& v = inlinecallers();
  if (v.empty() || v.back().session != &w) return false;
  tInlineCaller c = v.back();
  v.pop_back();
  if (w.instream && w.instream != c.instream) instreamclose(w.instream);
  w.instream = c.instream;
  w.inputmode = c.inputmode;
  inputstate().cmdfilemode = c.cmdfilemode;
  inputstate().listmode = c.listmode;
  // The file's end closed the output it had; the caller writes where it did.
  if (w.outstream == kOutNone || w.outstream == kOutStdout) w.outstream = c.outstream;
  return true;
}

bool runcallerknown(uint32_t contextlink) { return callermodes().count(contextlink) != 0; }

int32_t runprogram() {
  tWorkState& w = workstate();
  tArea& c = w.codearea;
  int32_t at = w.pc;
  if (!c.holds(at, 3)) {
    setmsg(kErrBadRecord);
    return 0;
  }
  int32_t mode = c.at(at + 1);
  // Modes above 4 queue an external run, which this build does not keep.
  if (mode < 0 || mode > 4) {
    setmsg(kMsgNotAvailable);
    return 0;
  }
  // The operands: counted texts up to a 0 word, all inside the code area.
  std::vector<std::string> ops;
  int32_t i = at + 2;
  for (int32_t guard = 0;; ++guard) {
    if (!c.holds(i)) {
      setmsg(kErrBadRecord);
      return 0;
    }
    int32_t len = c.at(i);
    if (len == 0) break;
    if (guard == kMaxRunOperands) {
      setmsg(kMsgRunOperands);
      return 0;
    }
    if (len < 0 || len > kLineMax || !c.holds(i + 1, (len + 3) / 4)) {
      setmsg(kErrBadRecord);
      return 0;
    }
    ops.emplace_back(reinterpret_cast<const char*>(c.word(i + 1)), size_t(len));
    ops.back() = ops.back().c_str();
    // The text may carry the blank that ended it on the line.
    while (!ops.back().empty() && ops.back().back() == ' ') ops.back().pop_back();
    i += 3 + (len - 1) / 4;
  }
  // The record's last word: the 0 that ends the texts, or the 0 word the
  // statement's grammar puts behind it. The run goes on behind it, also when
  // a context pushed here is popped at the end of what it ran.
  int32_t last = c.holds(i + 1) && c.at(i + 1) == 0 ? i + 1 : i;
  w.pc = last;
  if (mode == 3) w.stmtstart = last + 1;
  if (ops.empty()) {
    setmsg(kMsgRunNotFound);
    return 0;
  }
  diskvar(4, 0);
  // The line: each operand as a file name, a blank behind it.
  std::string line;
  size_t nameend = 0;
  for (size_t k = 0; k < ops.size(); ++k) {
    line += k == 0 ? rtfilename(ops[k].c_str()) : ops[k];
    if (k == 0) nameend = line.size();
    line += ' ';
  }
  // It must fit the statement line it is built in.
  if (int32_t(line.size()) > kLineMax) {
    setmsg(kMsgRunTooLong);
    return 0;
  }
  if (mode == 1 || mode == 4) {
    // The program and its arguments go to the transfer buffer's 800 bytes.
    if (line.size() + 1 > size_t(kTransferBytes)) {
      setmsg(kMsgRunTooLong);
      return 0;
    }
    std::vector<std::string> argv;
    argv.push_back(line.substr(0, nameend));
    for (size_t k = 1; k < ops.size(); ++k) argv.push_back(ops[k]);
    if (mode == 4) {
      char name[4096];
      std::snprintf(name, sizeof name, "%s", argv[0].c_str());
      if (defaultext(name, sizeof name, "exe") < 0) {
        setmsg(kMsgRunNoProgram);
        return 0;
      }
      FILE* f = std::fopen(name, "rb");
      if (!f) {
        setmsg(kMsgRunNoProgram);
        return 0;
      }
      std::fclose(f);
      // Such a program is handed the units file and reports its status in
      // it; without the units file it cannot be run as it expects.
      setmsg(kMsgNotAvailable);
      return 0;
    }
    if (builtin(argv[0])) {
      std::string cmd = argv[0];
      for (size_t k = 1; k < argv.size(); ++k) cmd += ' ' + quotedword(argv[k]);
      if (shellrun(cmd.c_str()) != 0) launchfailed(argv[0]);
      return 0;
    }
    if (spawn(argv, false) < 0) launchfailed(argv[0]);
    return 0;
  }
  // A program or a command file, found by its name alone.
  std::string name = line.substr(0, nameend);
  if (!findrunfile(name)) {
    setmsg(kMsgRunNotFound);
    return 0;
  }
  std::string ext = extensionof(name);
  // Statements and commands are text; anything else is no program to read.
  if (ext != "xeq" && !textfile(name)) {
    setmsg(kMsgRunNotText);
    return 0;
  }
  tInputState& in = inputstate();
  if (ext == "xeq") {
    dbopenunit(name.c_str(), 1, 0);
    if (msg()) return 0;
    if (mode == 0) {
      // Run from a statement or command file, the program gives the file
      // back when it ends; typed, it stays to be called until its STOP.
      bool fromfile = w.inputmode != 0 || inputstate().cmdfilemode == 1;
      pushrun();
      if (!msg() && fromfile) callermodes()[w.contextlink] |= kProgramContext;
    }
    tArea& cc = w.codearea;
    if (cc.fill + 4 > cc.top) {
      setmsg(kErrCodeAreaFull);
      return 0;
    }
    int32_t f = cc.fill;
    cc.at(f) = kJobReadSegment;
    cc.at(f + 1) = int32_t(kSegMainCode);
    cc.at(f + 2) = 0;
    cc.at(f + 3) = kJobEnd;
    w.pc = f - 1;
    return 0;
  }
  if (mode == 0 || mode == 2) pushrun();
  if (mode == 3) {
    suspendstatement(1);
    inlinecallers().push_back({&w, w.instream, w.inputmode, in.cmdfilemode, in.listmode, w.outstream});
  }
  int32_t h = instreamopen(rtfilename(name.c_str()));
  if (!h) {
    if (mode == 0 || mode == 2) runcallermode(w.contextlink);
    if (mode == 3) {
      inlinecallers().pop_back();
      resumestatement(0);
    }
    setmsg(kMsgRunOpen);
    return 0;
  }
  w.instream = h;
  if (ext == "pdm") {
    w.inputmode = 0;
    in.cmdfilemode = 1;
    // A session without a console has no status lines.
    if (curconsole) statuslineset();
  } else {
    w.inputmode = 1;
    if (mode == 0 || mode == 2) {
      // Read as a statement file, even when a command file ran it.
      in.cmdfilemode = 0;
      w.runcontexts.push_back(w.contextlink);
    }
  }
  in.drivercmd = 10;
  w.outstream = kOutStdout;
  in.listmode = mode == 2 ? -1 : 0;
  return 1;
}

}  // namespace vendrika
