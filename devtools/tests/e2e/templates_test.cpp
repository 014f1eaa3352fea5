// Every operation that the application and the examples compile to needs a
// program-text template: this writes each of them in a survey and names
// the operations that have none. A statement without a written form still
// ends its program's survey, so the list grows as those are written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/dump.h"
#include "compiler/langdesc.h"
#include "devtools/listing.h"
#include "devtools/progwriter.h"
#include "interp/headless.h"
#include "interp/runjobs.h"
#include "interp/segment.h"
#include "runtime/fileunit.h"
#include "tools/toolrun.h"

namespace vendrika {
namespace {

TEST(Templates, EveryOperationOfTheProgramsHasOne) {
  std::string tmpl = ::testing::TempDir() + "ttXXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  const std::string pak = VENDRIKA_BINARY_DIR "/Vendrika.pak";
  std::string why;
  ASSERT_TRUE(langload(&why, pak.c_str())) << why;
  for (auto& l : lst.missing) l = false;
  for (auto& l : lst.missingfamily) l = false;
  lst.survey = true;
  for (const char* program : {"vendrika.klv", "examples/grades.klv", "examples/totals.klv", "examples/visits.klv",
                              "examples/charts.klv", "examples/report.klv", "examples/stats.klv", "examples/tables.klv"}) {
    const std::string kzb = dir + "/" + std::filesystem::path(program).stem().string() + ".kzb";
    // The application's looks name the pictures of pictures.klv.
    std::vector<std::string> args = {VENDRIKA_BINARY_DIR "/tools/klvc/klvc", "--segment", kzb};
    if (std::string(program) == "vendrika.klv") args.push_back(VENDRIKA_SOURCE_DIR "/app/pictures.klv");
    args.push_back(std::string(VENDRIKA_SOURCE_DIR "/app/") + program);
    if (std::string(program) == "vendrika.klv") args.push_back(VENDRIKA_SOURCE_DIR "/app/screens.klv");
    args.insert(args.end(), {"--pak", pak});
    // Pages a program prints while it is compiled go to the test's own
    // folder: tests compiling the same example at once would clash.
    args.insert(args.end(), {"--print", dir + "/print"});
    ASSERT_EQ(testing::runtool(args, true), 0) << program;
    tHeadless h;
    ASSERT_TRUE(headlesscreate(h));
    installfilehooks();
    dbopenunit(kzb.c_str(), 1, 0);
    EXPECT_EQ(pakop(-1), 0) << program;
    unitclose(1);
    const std::string out = kzb + ".txt";
    writeprogram(out.data(), int32_t(out.size()), 2, &why);
    headlessfree(h);
  }
  lst.survey = false;
  std::string names;
  for (int32_t op = 0; op < 256; ++op) {
    if (lst.missing[op]) names += " " + std::to_string(op) + " " + opname(op);
    for (int32_t member = 0; member < 256; ++member)
      if (lst.missingfamily[op * 256 + member]) names += " member " + std::to_string(member);
  }
  // The program-text template sets lie at +6 to +12 of the control-type
  // table; until they are authored no operation has a template.
  const uint8_t* controls = langtable(LT_CONTROLS);
  bool table = false;
  for (int k = 6; controls && k <= 12; k += 2) table = table || controls[k] != 0 || controls[k + 1] != 0;
  langfree();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (!table) GTEST_SKIP() << "the description has no program-text template sets yet; operations without a template:" << names;
  EXPECT_EQ(names, "") << "operations without a program-text template";
}

}  // namespace
}  // namespace vendrika
