// klvc --eval EXPR [--pak FILE]: prints the value of one expression over the
// fixture variables of evaluate.h.
// klvc --run FILE [--screenshot FILE.png] [--pak FILE]: runs a file of
// statements headless and prints the output lines; --screenshot writes the
// desktop its screens and charts opened on.
// klvc --repl [--pak FILE]: reads statement lines from standard input and runs
// them as typed, printing the output lines.
// klvc --segment FILE.kzb PROGRAM... [--entry NAME] [--pak FILE]: compiles the
// program text and writes it as the main segment of the segment file.
// klvc --start FILE.kzb [--pak FILE]: loads the main segment, runs its entry
// procedure headless (printing its output lines) and writes its values back.
// klvc --write-program FILE.kzb OUT [--pak FILE]: writes the main program of
// a segment file as program text.
// klvc --write-object FILE NAME [--dir DIR] [--text] [--pak FILE]: writes one
// dataset of a segment file (or program text) as a C header and source file,
// or one procedure as a C file; --text writes either as program text.
// klvc [--pak FILE] [--fixture] (--compile LINE | --recognise LINE)...: shows
// what lines compile to over a small declared fixture.
// klvc --resources FILE [--png DIR] [--pak FILE]: prints the module area of a
// segment file's main segment (or of program text compiled headless): its
// directory and each resource decoded; --png also writes each picture drawn
// through the canvas as DIR/NAME.png.
// klvc --help: lists every mode.
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "devtools/cgen.h"
#include "devtools/progwriter.h"
#include "platform/print.h"
#include "tools/kcompile/kcompile.h"
#include "tools/klvc/evaluate.h"
#include "tools/klvc/repl.h"
#include "tools/klvc/resources.h"
#include "tools/klvc/run.h"
#include "tools/klvc/segment.h"
#include "tools/klvc/writeobj.h"
#include "tools/klvc/writeprog.h"

namespace {

// Every mode, one line each.
const char kUsage[] =
    "usage: klvc MODE [--pak FILE]\n"
    "  --eval EXPRESSION                  print the value of one expression over a small fixture\n"
    "  --run FILE [--screens] [--screenshot FILE.png]\n"
    "                                     run a file of statements headless, printing its output;\n"
    "                                     --screens gives it a console and prints the screen as text\n"
    "                                     (highlighted runs listed under it) whenever it waits for a\n"
    "                                     key (its '#' key-script lines answer) and at the end;\n"
    "                                     --screenshot opens its screens and chart windows on a\n"
    "                                     headless 1024 x 768 desktop and writes it as PNG at the end\n"
    "  --repl                             read statement lines from standard input and run them as typed\n"
    "  --segment FILE.kzb PROGRAM... [--entry NAME]\n"
    "                                     compile program files into the main segment of a segment file\n"
    "  --start FILE.kzb                   run the main segment's entry procedure headless, then write its values back\n"
    "  --compile LINE                     show what a line compiles to over the fixture (may repeat);\n"
    "                                     exits with 1 when a line gave a message\n"
    "  --recognise LINE                   show the statement code of a line (may repeat)\n"
    "  --fixture                          list the fixture's declarations\n"
    "  --resources FILE [--png DIR]       print the resources of a segment file (or of program text) decoded;\n"
    "                                     --png also writes each picture, drawn, as DIR/NAME.png\n"
    "  --write-program FILE.kzb OUT       write the main program of a segment file as program text\n"
    "  --write-object FILE NAME [--dir DIR] [--text]\n"
    "                                     write the dataset NAME of a segment file (or program text) as C files\n"
    "                                     named by its first eight characters, or the procedure NAME as NAME.c;\n"
    "                                     --text writes it as program text in NAME.glm\n"
    "  --help                             print this text\n"
    "--pak FILE names the language description (default Vendrika.pak).\n"
    "--print DIR (with --run, --repl or --start) writes printed pages into DIR (default ./print).\n"
    "--run and --start exit with 1 when any error was reported, 2 on wrong arguments.\n";

int usage(bool asked) {
  std::fputs(kUsage, asked ? stdout : stderr);
  return asked ? 0 : 2;
}

// The exit status of a run: 1 when it could not run or reported errors.
int runstatus(bool ok, const std::string& why, int32_t reported) {
  if (!ok) {
    std::fprintf(stderr, "klvc: %s\n", why.c_str());
    return 1;
  }
  if (reported > 0) {
    std::fprintf(stderr, "klvc: %d error%s reported\n", reported, reported == 1 ? "" : "s");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(false);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return usage(true);
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--compile" || a == "--recognise" || a == "--fixture") return vendrika::kcompilemain(argc, argv, 1, "klvc", vendrika::kPakName);
  }
  vendrika::installwriterhooks();
  vendrika::installobjhooks();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--resources") != 0) continue;
    const char* pak = vendrika::kPakName;
    const char* file = nullptr;
    std::string pngdir;
    bool wrong = false;
    for (int k = 1; k < argc; ++k) {
      if (k == i) continue;
      if (!std::strcmp(argv[k], "--pak") && k + 1 < argc)
        pak = argv[++k];
      else if (!std::strcmp(argv[k], "--png") && k + 1 < argc && argv[k + 1][0])
        pngdir = argv[++k];
      else if (k == i + 1)
        file = argv[k];
      else
        wrong = true;
    }
    if (wrong || !file) {
      std::fprintf(stderr, "usage: klvc --resources FILE [--png DIR] [--pak FILE]\n");
      return 2;
    }
    std::string why;
    if (!vendrika::langload(&why, pak)) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    bool ok = vendrika::klvcresources(file, stdout, &why, pngdir);
    vendrika::langfree();
    std::fflush(stdout);
    if (!ok) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    return 0;
  }
  const char* expression = nullptr;
  const char* segfile = nullptr;
  const char* startfile = nullptr;
  const char* runfile = nullptr;
  const char* writefrom = nullptr;
  const char* writeto = nullptr;
  const char* objfrom = nullptr;
  const char* objname = nullptr;
  const char* objdir = "";
  bool objtext = false;
  bool repl = false;
  bool screens = false;
  std::string screenshot;
  const char* entry = "";
  std::vector<std::string> programs;
  const char* pak = vendrika::kPakName;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--eval") && i + 1 < argc)
      expression = argv[++i];
    else if (!std::strcmp(argv[i], "--pak") && i + 1 < argc)
      pak = argv[++i];
    else if (!std::strcmp(argv[i], "--run") && i + 1 < argc)
      runfile = argv[++i];
    else if (!std::strcmp(argv[i], "--print") && i + 1 < argc && argv[i + 1][0])
      vendrika::printsetfolder(argv[++i]);
    else if (!std::strcmp(argv[i], "--repl"))
      repl = true;
    else if (!std::strcmp(argv[i], "--screens"))
      screens = true;
    else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc && argv[i + 1][0])
      screenshot = argv[++i];
    else if (!std::strcmp(argv[i], "--segment") && i + 1 < argc)
      segfile = argv[++i];
    else if (!std::strcmp(argv[i], "--start") && i + 1 < argc)
      startfile = argv[++i];
    else if (!std::strcmp(argv[i], "--write-program") && i + 2 < argc) {
      writefrom = argv[++i];
      writeto = argv[++i];
    } else if (!std::strcmp(argv[i], "--write-object") && i + 2 < argc) {
      objfrom = argv[++i];
      objname = argv[++i];
    } else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc && objfrom)
      objdir = argv[++i];
    else if (!std::strcmp(argv[i], "--text") && objfrom)
      objtext = true;
    else if (!std::strcmp(argv[i], "--entry") && i + 1 < argc)
      entry = argv[++i];
    else if (segfile && argv[i][0] != '-')
      programs.push_back(argv[i]);
    else {
      std::fprintf(stderr, "klvc: unknown or incomplete argument %s\n", argv[i]);
      return usage(false);
    }
  }
  if (repl) {
    std::string why;
    if (!vendrika::langload(&why, pak)) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    bool ok = vendrika::klvcrepl(stdin, stdout, isatty(0) ? "> " : nullptr, &why);
    vendrika::langfree();
    if (!ok) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    return 0;
  }
  if (objfrom) {
    std::string why;
    if (!vendrika::langload(&why, pak)) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    bool ok = vendrika::klvcwriteobject(objfrom, objname, objdir, objtext, &why);
    vendrika::langfree();
    if (!ok) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    return 0;
  }
  if (writefrom) {
    std::string why;
    if (!vendrika::langload(&why, pak)) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    bool ok = vendrika::klvcwriteprogram(writefrom, writeto, &why);
    vendrika::langfree();
    if (!ok) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    return 0;
  }
  if (!screenshot.empty() && !runfile) {
    std::fprintf(stderr, "klvc: --screenshot goes with --run\n");
    return usage(false);
  }
  if (runfile) {
    std::string why;
    if (!vendrika::langload(&why, pak)) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    int32_t reported = 0;
    bool ok = vendrika::klvcrun(runfile, stdout, &why, {}, &reported, screens, screenshot);
    vendrika::langfree();
    return runstatus(ok, why, reported);
  }
  if (startfile) {
    std::string why;
    if (!vendrika::langload(&why, pak)) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    int32_t reported = 0;
    bool ok = vendrika::klvcstart(startfile, stdout, &why, &reported);
    vendrika::langfree();
    return runstatus(ok, why, reported);
  }
  if (segfile) {
    std::string why;
    if (expression || programs.empty()) {
      std::fprintf(stderr, "klvc: --segment needs a segment file and at least one program file\n");
      return usage(false);
    }
    if (!vendrika::langload(&why, pak)) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    std::string error;
    bool ok = vendrika::klvcsegment(segfile, programs, entry, &error);
    vendrika::langfree();
    if (!ok) {
      std::fprintf(stderr, "klvc: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (!expression) return usage(false);
  std::string why;
  if (!vendrika::langload(&why, pak)) {
    std::fprintf(stderr, "klvc: %s\n", why.c_str());
    return 1;
  }
  std::string value, error;
  bool ok = vendrika::klvceval(expression, &value, &error);
  vendrika::langfree();
  if (!ok) {
    std::fprintf(stderr, "klvc: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", value.c_str());
  return 0;
}
