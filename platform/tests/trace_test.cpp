/*
 * Checks that lines reach the trace file only while tracing is on, each ended by a line feed.
 */
#include "platform/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vendrika {
namespace {

TEST(Trace, WritesOnlyWhenSwitchedOn) {
  auto file = std::filesystem::temp_directory_path() / ("trace" + std::to_string(::getpid()));
  std::filesystem::remove(file);
  traceenable(false, file.string());
  traceline("hidden");
  EXPECT_FALSE(std::filesystem::exists(file));
  traceenable(true, file.string());
  EXPECT_TRUE(traceison());
  // The text is written as it stands and not used as a format, so the percent signs must come out
  // unchanged.
  traceline("one %s %n");
  traceline("two");
  traceenable(false);
  traceline("three");
  std::ifstream f(file);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), "one %s %n\ntwo\n");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace vendrika
