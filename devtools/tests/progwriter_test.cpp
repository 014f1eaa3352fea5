// The program-text writer: the file's frame, the temporary file renamed
// over the target, and the refusals that leave the old file.
#include "devtools/progwriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "devtools/cgen.h"
#include "devtools/listing.h"
#include "devtools/tests/writerfixture.h"
#include "interp/evalexpr.h"
#include "interp/headless.h"
#include "runtime/outline.h"

namespace vendrika {
namespace {

struct ProgWriterTest : testing::HeadlessWriter {
  testing::Table t;

  void SetUp() override {
    HeadlessWriter::SetUp();
    if (HasFatalFailure()) return;
    t.op("pushref", 0, 0, "\\v");
    t.op("pushformat", 0, 0, "\\I");
    t.op("storeint102", 0, 2, "%1. = %2.\\n");
    lst.controls = t.b.data();
  }
  void TearDown() override {
    lst.controls = nullptr;
    HeadlessWriter::TearDown();
  }
  int32_t write(const std::string& name, std::string* why = nullptr) {
    return writeprogram(name.data(), int32_t(name.size()), 2, why);
  }
};

TEST_F(ProgWriterTest, FrameOfAProgramWithoutDeclarations) {
  const std::string name = dir + "/empty";
  EXPECT_EQ(write(name), 0);
  // The default extension is added; the segment is named as given.
  EXPECT_EQ(read(name + ".glm"), "OPEN SEGMENT \"" + name + ".kzb\", STATUS = NEW\n\nEND PROGRAM\n");
  EXPECT_EQ(h.session->lowernames, 0);  // names are back in their normal case
}

TEST_F(ProgWriterTest, ProceduresAndTheirEntry) {
  lines({"variables", "b integer", "end", "procedure first", "b = 2", "end", "procedure second", "end"});
  h.session->entryproc = h.work.codearea.at(14);  // the first procedure
  const std::string name = dir + "/two.txt";
  EXPECT_EQ(write(name), 0);
  EXPECT_EQ(read(name),
            "OPEN SEGMENT \"" + name + ".kzb\", STATUS = NEW\n\n"
            "DEFINE VARIABLE\n   b INTEGER\nEND\n\n"
            "DEFINE PROCEDURE first\n   b = 2\nEND first\n\n"
            "DEFINE PROCEDURE second\nEND second\n\n"
            "END PROGRAM, DO(first)\n");
}

TEST_F(ProgWriterTest, AStatementWithoutWrittenFormEndsTheProgram) {
  lines({"variables", "b", "end", "procedure first", "b = b + 1", "end", "procedure second", "end"});
  const std::string name = dir + "/stop.txt";
  std::string why;
  EXPECT_EQ(write(name, &why), kLstNoForm);
  EXPECT_NE(why.find("operation 61 (loadreal) has no program-text template"), std::string::npos) << why;
  const std::string text = read(name);
  // The procedure is closed, nothing after it is written, the program ends.
  EXPECT_NE(text.find("DEFINE PROCEDURE first\nEND first\n\nEND PROGRAM\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("second"), std::string::npos) << text;
}

TEST_F(ProgWriterTest, TheWriteProgramStatement) {
  installwriterhooks();
  lines({"sets", "s 2", "end", "variables", "v (s) = (1.5, 2)", "end", "write program \"" + dir + "/stmt\""});
  EXPECT_EQ(read(dir + "/stmt.glm"),
            "OPEN SEGMENT \"" + dir + "/stmt.kzb\", STATUS = NEW\n\n"
            "DEFINE SET\n   s(2)\nEND\n\n"
            "DEFINE VARIABLE\n   v(s) = (1.5, 2)\nEND\n\n"
            "END PROGRAM\n");
  // A file that cannot be written is reported by the statement.
  static std::string shown;
  shown.clear();
  outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
  h.work.msgno = 0;
  headlesstype("write program \"" + dir + "/none/x\"");
  outhooks = tOutHooks{};
  EXPECT_NE(shown.find(msgtext(kWriteFileFailed)), std::string::npos) << shown;
  exprhooks = tExprHooks{};
}

TEST_F(ProgWriterTest, FailuresLeaveTheOldFile) {
  const std::string name = dir + "/old.txt";
  {
    std::ofstream f(name);
    f << "old text";
  }
  // A target that cannot be replaced, and one in no folder.
  std::string why;
  std::filesystem::create_directory(dir + "/taken.txt");
  EXPECT_EQ(write(dir + "/taken.txt", &why), kWriteFileFailed);
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/taken.txt"));
  EXPECT_EQ(write(dir + "/none/x.txt", &why), kWriteFileFailed);
  // A blank name, alone or after a folder, writes nothing anywhere.
  for (const std::string& blank : {std::string(" "), dir + "/ ", dir + "/"}) {
    EXPECT_EQ(write(blank, &why), kWriteFileFailed) << "'" << blank << "'";
    EXPECT_NE(why.find("blank"), std::string::npos) << why;
  }
  EXPECT_FALSE(std::filesystem::exists(" .glm"));
  EXPECT_EQ(read(name), "old text");
  // An interface whose record holds nothing: the write stops there and
  // names it.
  tModuleLevel& m = h.modules.level[0];
  const bool made = !m.loaded();
  if (made) {
    ASSERT_TRUE(modulecreate(m, 4000, 500, 200));
  }
  const int32_t keep = h.modules.current;
  h.modules.current = 0;
  ASSERT_GT(defineentry(kHeadInterfaces, 0, "panel"), 0);
  h.modules.current = keep;
  EXPECT_EQ(write(name, &why), kGenBadRecord);
  EXPECT_NE(why.find("interface panel"), std::string::npos) << why;
  EXPECT_NE(read(name).find("DEFINE INTERFACE panel\n"), std::string::npos) << read(name);
  if (made) modulefree(m);

  // No temporary file is left behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace vendrika
