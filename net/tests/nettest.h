// Shared set-up of the network tests: a private registry folder, a started
// Conversation Manager and the captured log lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "net/conversation.h"
#include "net/netlog.h"
#include "net/netsettings.h"
#include "net/sockets.h"
#include "platform/registry.h"

namespace vendrika::test {

inline std::vector<std::string>& loglines() {
  static std::vector<std::string> lines;
  return lines;
}

inline void capturelog(const char* category, const char* text) {
  loglines().push_back(std::string(category ? category : "") + "|" + text);
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vknetXXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    registryreset();
    loglines().clear();
    netsetlogsink(capturelog);
    wsocksetlibrary(wsockposix);
    CsvTerminate();
    CsvInitialize();
  }
  void TearDown() override {
    CsvInitialize();  // ends what a test left open
    CsvTerminate();
    netsetlogsink(nullptr);
    registryreset();
    std::filesystem::remove_all(dir_);
  }
  bool logged(const std::string& part) const {
    for (const std::string& l : loglines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string dir_;
};

}  // namespace vendrika::test
