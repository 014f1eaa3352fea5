// The C generator: datasets compiled from DEFINE blocks become a header and
// a source file named by the first eight characters of their name, and the
// system's C compiler takes both against the framework in devtools/cframe,
// with and without FPROTOTYPE. One procedure becomes a C file of its own.
#include "devtools/cgen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "devtools/progwriter.h"
#include "interp/evalexpr.h"
#include "interp/headless.h"
#include "interp/workarea.h"
#include "runtime/outline.h"
#include "devtools/tests/writerfixture.h"
#include "tools/toolrun.h"

namespace vendrika {
namespace {

const char* kCompiler = "/usr/bin/gcc";

struct CGen : testing::HeadlessWriter {
  // What a generated file holds, its line ends as LF.
  static std::string read(const std::string& path) {
    std::string out;
    for (char c : HeadlessWriter::read(path))
      if (c != '\r') out += c;
    return out;
  }
  int32_t generate(const std::string& name, std::string* why = nullptr) {
    const uint32_t handle = findresource(kHeadDatasets, name);
    EXPECT_NE(handle, 0u) << name;
    return gendataset(handle, dir, why);
  }
  // The file passes the C compiler with and without prototypes.
  void compiles(const std::string& file) {
    if (!std::filesystem::exists(kCompiler)) GTEST_SKIP() << "no C compiler at " << kCompiler;
    for (bool proto : {false, true}) {
      std::vector<std::string> args{kCompiler, "-fsyntax-only", "-std=c17", "-Werror=implicit-function-declaration",
                                    "-I" VENDRIKA_SOURCE_DIR "/devtools/cframe", "-I" + dir, file};
      if (proto) args.push_back("-DFPROTOTYPE");
      EXPECT_EQ(testing::runtool(args), 0) << file << (proto ? " with" : " without") << " FPROTOTYPE:\n" << read(file);
    }
  }
  // The base every control type rests on, and a shape with two methods.
  void bases() {
    lines({"define dataset control", "end",
           "define dataset shape", "define method draw", "end", "define method size", "end", "end"});
  }
};

TEST_F(CGen, APlainDatasetWithALongName) {
  lines({"define dataset Thermometerxy", "define properties", "level datatype = bytevalue",
         "span datatype = shortvalue initialvalue = 5", "reach datatype = longvalue", "end",
         "define variable reading", "datatype = integer", "end",
         "define variable label", "datatype = string(12)", "end",
         "define method Thermometerxy", "end",
         "define method repaint", "end",
         "define procedure reset", "end", "end"});
  std::string why;
  ASSERT_EQ(generate("thermometerxy", &why), 0) << why;
  // Files by the first eight characters, the type by the whole name.
  ASSERT_TRUE(std::filesystem::exists(dir + "/Thermome.h"));
  ASSERT_TRUE(std::filesystem::exists(dir + "/Thermome.c"));
  const std::string hdr = read(dir + "/Thermome.h"), src = read(dir + "/Thermome.c");
  EXPECT_EQ(hdr,
            "#ifndef TTHERMOMETERXY_H\n"
            "#define TTHERMOMETERXY_H\n"
            "#include \"Screen.h\"\n"
            "\n"
            "typedef struct {\n"
            "   Control Control;\n"
            "   int reading;\n"
            "   unsigned char* label;\n"
            "#ifdef FPROTOTYPE\n"
            "   int (*repaint)(void*);\n"
            "#else\n"
            "   int (*repaint)();\n"
            "#endif\n"
            "} tThermometerxy;\n"
            "\n"
            "#define GetThermometerxylevel(x) x=*(Properties+0)\n"
            "#define GetThermometerxyspan(x) getsng16(x,Properties+1)\n"
            "#define GetThermometerxyreach(x) getsng32(x,Properties+3)\n"
            "\n"
            "#endif\n");
  EXPECT_NE(src.find("#include \"Screen.h\"\n#include \"Thermome.h\"\n\n#define This ((tThermometerxy*)(Thermometerxy))\n"),
            std::string::npos)
      << src;
  // A plain dataset's constructor is a method like the others.
  EXPECT_NE(src.find("static int Thermometerxy(void* Thermometerxy)\n"), std::string::npos) << src;
  EXPECT_NE(src.find("static void reset(void* Thermometerxy)\n#else\nstatic void reset(Thermometerxy)\n"
                     "void* Thermometerxy;\n#endif\n{\n}\n"),
            std::string::npos)
      << src;
  EXPECT_EQ(src.find("JmpTable"), std::string::npos);
  compiles(dir + "/Thermome.c");
}

TEST_F(CGen, AnInstanceGetsAMethodTableAndAConstructor) {
  bases();
  lines({"define shape circle", "define method circle", "end", "define method draw", "end",
         "define method spin", "end", "end"});
  std::string why;
  ASSERT_EQ(generate("shape", &why), 0) << why;
  ASSERT_EQ(generate("circle", &why), 0) << why;
  const std::string hdr = read(dir + "/circle.h"), src = read(dir + "/circle.c");
  // The base's structure first; only the method the base lacks is a field.
  EXPECT_NE(hdr.find("#include \"shape.h\"\n\ntypedef struct {\n   tshape shape;\n#ifdef FPROTOTYPE\n   int (*spin)(void*);\n"),
            std::string::npos)
      << hdr;
  EXPECT_EQ(hdr.find("draw"), std::string::npos) << hdr;
  // A base method the instance lacks is NULL; the comments start at column 20.
  EXPECT_NE(src.find("   draw,            /* JMPdraw */\n   NULL             /* JMPsize */\n};\n"), std::string::npos) << src;
  EXPECT_NE(src.find("#include \"shape.h\"\n#include \"Screen.h\"\n#include \"circle.h\"\n"), std::string::npos) << src;
  EXPECT_NE(src.find("   circle = getmem(sizeof(tcircle));\n   This->shape.Control.ControlJump = JmpTable;\n"
                     "   This->spin = spin;\n"),
            std::string::npos)
      << src;
  // Without a properties block the constructor returns 0.
  EXPECT_NE(src.find("   return 0;\n}\n"), std::string::npos) << src;
  EXPECT_EQ(hdr.find("#define Get"), std::string::npos);
  compiles(dir + "/circle.c");
}

TEST_F(CGen, AnInstanceOfPushbuttonCompilesAgainstTheFramework) {
  lines({"define dataset control", "end", "define control pushbutton", "define properties",
         "kind datatype = bytevalue initialvalue = 3", "caption datatype = underlinedtext", "end", "end",
         "define pushbutton okbutton", "define properties", "caption datatype = underlinedtext", "end",
         "define method okbutton", "end", "end"});
  std::string why;
  ASSERT_EQ(generate("okbutton", &why), 0) << why;
  const std::string src = read(dir + "/okbutton.c"), hdr = read(dir + "/okbutton.h");
  EXPECT_NE(src.find("#include \"pushbutt.h\"\n"), std::string::npos) << src;
  // A base without methods still gives a valid table.
  EXPECT_NE(src.find("= {\n#endif\n   NULL\n};\n"), std::string::npos) << src;
  EXPECT_NE(hdr.find("#define Getokbuttoncaption(x) x=GUIitext(This->pushbutton.Control.Level,Properties+0)"),
            std::string::npos)
      << hdr;
  EXPECT_NE(src.find("   return 2;\n}\n"), std::string::npos) << src;
  compiles(dir + "/okbutton.c");
}

// Two datasets whose first eight characters agree would share files: the
// second is refused and the first one's files stay.
TEST_F(CGen, ASecondDatasetOfTheSameEightCharactersIsRefused) {
  lines({"define dataset Recorder1", "define variable a", "datatype = integer", "end", "end",
         "define dataset Recorder2", "define variable b", "datatype = integer", "end", "end"});
  std::string why;
  ASSERT_EQ(generate("recorder1", &why), 0) << why;
  const std::string first = read(dir + "/Recorder.h");
  EXPECT_EQ(generate("recorder2", &why), kGenNameTaken);
  EXPECT_NE(why.find("Recorder1"), std::string::npos) << why;
  EXPECT_EQ(read(dir + "/Recorder.h"), first);
  // The same dataset again replaces its own files.
  EXPECT_EQ(generate("recorder1", &why), 0) << why;
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2);
}

TEST_F(CGen, FailuresLeaveTheOldFiles) {
  lines({"define dataset gauge", "define variable a", "datatype = integer", "end", "end"});
  std::string why;
  // A folder that is not there: nothing is made, the message says why.
  EXPECT_EQ(gendataset(findresource(kHeadDatasets, "gauge"), dir + "/none", &why), kWriteFileFailed);
  EXPECT_FALSE(std::filesystem::exists(dir + "/none"));
  // A reference to no dataset, and a procedure reference to no procedure.
  EXPECT_EQ(writeobjfile(int32_t(0 << 14 | 4000), 4, 1, &why, dir), kGenNoObject) << why;
  EXPECT_EQ(writeobjfile(1, 4, 2, &why, dir), kGenNoObject) << why;
  // A source file that cannot be replaced (a folder in its way): the old
  // header stays as it was, and no temporary file is left.
  ASSERT_EQ(gendataset(findresource(kHeadDatasets, "gauge"), dir, &why), 0) << why;
  std::filesystem::remove(dir + "/gauge.c");
  std::ofstream(dir + "/gauge.h", std::ios::app) << "/* kept */\n";
  const std::string old = read(dir + "/gauge.h");
  std::filesystem::create_directory(dir + "/gauge.c");
  EXPECT_EQ(gendataset(findresource(kHeadDatasets, "gauge"), dir, &why), kWriteFileFailed) << why;
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/gauge.c"));
  EXPECT_EQ(read(dir + "/gauge.h"), old);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// A property, member or block offset that runs past its record stops the
// write with a message, never reading past it.
TEST_F(CGen, RecordsRunningPastTheirBodiesAreRefused) {
  lines({"define dataset probe", "define variable a", "datatype = integer", "end", "end"});
  const uint32_t handle = findresource(kHeadDatasets, "probe");
  int32_t len = 0;
  uint8_t* body = resourcebody(handle, kHeadDatasets, &len);
  ASSERT_NE(body, nullptr);
  std::string why;
  const uint8_t keep = body[15];
  body[15] = uint8_t(len);  // the member record's length past the body
  EXPECT_EQ(gendataset(handle, dir, &why), kGenBadRecord) << why;
  body[15] = keep;
  putu16(body + 13, 2);  // a second member that is not there
  EXPECT_EQ(gendataset(handle, dir, &why), kGenBadRecord) << why;
  putu16(body + 13, 1);
  putu32(body + 8, uint32_t(h.work.codearea.fill + 100));  // a properties block outside the code area
  EXPECT_EQ(gendataset(handle, dir, &why), kGenBadRecord) << why;
  EXPECT_FALSE(std::filesystem::exists(dir + "/probe.h"));
}

TEST_F(CGen, AProcedureOfItsOwnFile) {
  lines({"procedure plain", "end", "procedure texts", "local", "  s text 20", "  n integer", "end", "end"});
  const int32_t plain = h.work.codearea.at(14);
  ASSERT_GT(plain, 0);
  std::string why;
  ASSERT_EQ(writeobjfile(plain, 4, 2, &why, dir), 0) << why;
  const std::string a = read(dir + "/plain.c");
  // No data name and no parameters: "(void)" and an empty old-style list.
  EXPECT_NE(a.find("#ifdef FPROTOTYPE\nvoid plain(void)\n#else\nvoid plain()\n#endif\n{\n}\n"), std::string::npos) << a;
  compiles(dir + "/plain.c");
  const int32_t texts = h.work.dictionary.at(plain);
  ASSERT_GT(texts, plain);
  ASSERT_EQ(writeobjfile(texts, 4, 2, &why, dir), 0) << why;
  const std::string b = read(dir + "/texts.c");
  EXPECT_NE(b.find("auto char s[21];\n"), std::string::npos) << b;
  EXPECT_NE(b.find("auto int n;\n"), std::string::npos) << b;
  compiles(dir + "/texts.c");
}

// Operation 172 reaches the writer with a dataset's reference (level x
// 16384 + its directory entry) and the mode; the files go to the current
// folder. A failure leaves its message in the session.
TEST_F(CGen, TheOperationWritesTheDatasetOfAReference) {
  lines({"define dataset control", "end", "define dataset meter", "define variable a", "datatype = integer", "end",
         "end"});
  const uint32_t handle = findresource(kHeadDatasets, "meter");
  const tModuleLevel& m = h.modules.level[handle >> 14];
  const int32_t entry = getu16(namelist(m, kHeadDatasets) + (handle & 0x3fff));
  installobjhooks();
  const std::filesystem::path keep = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  h.work.msgno = 0;
  exprhooks.writeobjfile(int32_t(handle >> 14 << 14) | entry, 4, 1);
  EXPECT_EQ(h.work.msgno, 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/meter.h"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/meter.c"));
  exprhooks.writeobjfile(entry + 6000, 4, 1);
  EXPECT_EQ(h.work.msgno, kGenNoObject);
  std::filesystem::current_path(keep);
  exprhooks = tExprHooks{};
}

// writedataset, typed as a person types it: without the writer installed
// nothing is written and 588 says so; with it the files are written and the
// expression holds 0.
TEST_F(CGen, TheFunctionWritesADatasetAndAMissingWriterIsReported) {
  lines({"define dataset control", "end", "define dataset meter", "define variable a", "datatype = integer", "end",
         "end"});
  const uint32_t handle = findresource(kHeadDatasets, "meter");
  const int32_t ref = int32_t(handle >> 14 << 14) | getu16(namelist(h.modules.level[handle >> 14], kHeadDatasets) + (handle & 0x3fff));
  const std::string line = "compute writedataset(4, " + std::to_string(ref) + ")";
  const std::filesystem::path keep = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  static std::string shown;
  shown.clear();
  outhooks.windowtext = [](const char* t, int32_t n) { shown.append(t, size_t(n)); };
  exprhooks = tExprHooks{};
  headlesstype(line);
  EXPECT_NE(shown.find(msgtext(588)), std::string::npos) << shown;
  EXPECT_FALSE(std::filesystem::exists(dir + "/meter.c"));
  installobjhooks();
  shown.clear();
  headlesstype(line);
  EXPECT_EQ(shown.find("Message"), std::string::npos) << shown;
  outhooks = tOutHooks{};
  EXPECT_TRUE(std::filesystem::exists(dir + "/meter.h"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/meter.c"));
  std::filesystem::current_path(keep);
  exprhooks = tExprHooks{};
}

}  // namespace
}  // namespace vendrika
