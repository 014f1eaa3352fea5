#include "search/outside.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/process.h"
#include "platform/registry.h"

namespace vendrika {

std::string ProgramFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, size_t(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
}

uint32_t SearchProcLaunch(const char* text, int32_t number) {
  if (!text) return 0;
  int pid = procspawn({ProgramFolder() + "/harvlin", text, std::to_string(number)});
  return pid > 0 ? uint32_t(pid) : 0;
}

int32_t ProcessRunning(uint32_t handle) {
  if (handle == 0 || handle > 0x7fffffffu) return 0;
  if (procwaitpid(int(handle), 1) == -2) return 1;
  // Ended: reaped, and nothing more is asked of it.
  procforget(int(handle));
  return 0;
}

int32_t ProcessKill(uint32_t handle) {
  if (handle == 0 || handle > 0x7fffffffu) return ESRCH;
  if (!prockillpid(int(handle))) return ESRCH;
  procforget(int(handle));
  return 1;
}

namespace {

using GetFn = uint32_t (*)(uint32_t, uint32_t);
using SaveFn = uint32_t (*)(uint32_t);

struct ApiLib {
  void* module = nullptr;
  GetFn getstatus = nullptr, getresult = nullptr;
  SaveFn savestatus = nullptr, saveresult = nullptr;
};

ApiLib& api() {
  static ApiLib a;
  return a;
}

// The word that stands for the loaded library.
constexpr uint32_t kApiHandle = 1;

}  // namespace

uint32_t ApiLibLoadFrom(const std::string& path) {
  ApiLib& a = api();
  if (a.module) return kApiHandle;
  void* m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m) return 0;
  a.getstatus = reinterpret_cast<GetFn>(dlsym(m, "GetStatus"));
  a.getresult = reinterpret_cast<GetFn>(dlsym(m, "GetResult"));
  a.savestatus = reinterpret_cast<SaveFn>(dlsym(m, "SaveStatus"));
  a.saveresult = reinterpret_cast<SaveFn>(dlsym(m, "SaveResult"));
  if (!a.getstatus || !a.getresult || !a.savestatus || !a.saveresult) {
    a = ApiLib{};
    dlclose(m);
    return 0;
  }
  a.module = m;
  return kApiHandle;
}

uint32_t ApiLibLoad() { return ApiLibLoadFrom(ProgramFolder() + "/vdapi.so"); }

void ApiLibUnload() {
  ApiLib& a = api();
  if (a.module) dlclose(a.module);
  a = ApiLib{};
}

uint32_t ApiLibGet(uint32_t a, uint32_t b, int32_t kind) {
  ApiLib& l = api();
  if (kind == 1 && l.getstatus) return l.getstatus(a, b);
  if (kind == 2 && l.getresult) return l.getresult(a, b);
  return 0;
}

uint32_t ApiLibSave(uint32_t a, int32_t kind) {
  ApiLib& l = api();
  if (kind == 1 && l.savestatus) return l.savestatus(a);
  if (kind == 2 && l.saveresult) return l.saveresult(a);
  return uint32_t(-1);
}

int32_t RegReadDefault(int root, const char* subkey, std::string& out) {
  out.clear();
  if (!subkey) return 2;
  uint32_t key = registryopen(root, subkey, false);
  if (!key) return 2;
  bool ok = registrygetstring(key, "", out);
  registryclose(key);
  if (!ok) return 2;
  if (out.size() > 259) out.resize(259);
  return 0;
}

int BrowserOpenPid(const char* path, int32_t) {
  // An address taken from a page could start with '-' and be read as one of
  // the opener's options: no such address is opened.
  if (!path || path[0] == '-') return 0;
  // The desktop's opener first, with the path as one argument.
  const char* opener = std::getenv("BROWSER");
  int pid = procspawn({opener && *opener ? opener : "xdg-open", path});
  if (pid > 0) return pid;
  // Else the open command of the class of ".htm" documents, split into an
  // argument vector with the path as one more argument, never through a shell.
  std::string cls, cmd;
  if (RegReadDefault(REGROOT_CLASSES, ".htm", cls) != 0 || cls.empty()) return 0;
  if (RegReadDefault(REGROOT_CLASSES, (cls + "\\shell\\open\\command").c_str(), cmd) != 0) return 0;
  size_t at = cmd.find("\"%1\"");
  if (at == std::string::npos) at = cmd.find("%1");
  if (at != std::string::npos) cmd.resize(at);
  std::vector<std::string> argv = procsplit(cmd);
  if (argv.empty()) return 0;
  argv.push_back(path);
  pid = procspawn(argv);
  return pid > 0 ? pid : 0;
}

int32_t BrowserOpenEx(const char* path, int32_t show) {
  int pid = BrowserOpenPid(path, show);
  if (pid <= 0) return 0;
  // The browser outlives the call: it is reaped whenever it ends.
  procdetach(pid);
  return 1;
}
int32_t BrowserOpen(const char* path) { return BrowserOpenEx(path, 5); }

}  // namespace vendrika
