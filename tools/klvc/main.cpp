// klvc --eval EXPR [--pak FILE]: prints the value of one expression over the
// fixture variables of evaluate.h.
// klvc --run FILE [--pak FILE]: runs a file of statements headless and
// prints the output lines.
// klvc --repl [--pak FILE]: reads statement lines from standard input and runs
// them as typed, printing the output lines.
// klvc --segment FILE.kzb PROGRAM... [--entry NAME] [--pak FILE]: compiles the
// program text and writes it as the main segment of the segment file.
// klvc --start FILE.kzb [--pak FILE]: loads the main segment, runs its entry
// procedure headless (printing its output lines) and writes its values back.
// klvc --write-program FILE.kzb OUT [--pak FILE]: writes the main program of
// a segment file as program text.
// klvc [--pak FILE] [--fixture] (--compile LINE | --recognise LINE)...: shows
// what lines compile to over a small declared fixture.
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "devtools/progwriter.h"
#include "tools/kcompile/kcompile.h"
#include "tools/klvc/evaluate.h"
#include "tools/klvc/repl.h"
#include "tools/klvc/run.h"
#include "tools/klvc/segment.h"
#include "tools/klvc/writeprog.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--compile" || a == "--recognise" || a == "--fixture") return vendrika::kcompilemain(argc, argv, 1, "klvc");
  }
  vendrika::installwriterhooks();
  const char* expression = nullptr;
  const char* segfile = nullptr;
  const char* startfile = nullptr;
  const char* runfile = nullptr;
  const char* writefrom = nullptr;
  const char* writeto = nullptr;
  bool repl = false;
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
    else if (!std::strcmp(argv[i], "--repl"))
      repl = true;
    else if (!std::strcmp(argv[i], "--segment") && i + 1 < argc)
      segfile = argv[++i];
    else if (!std::strcmp(argv[i], "--start") && i + 1 < argc)
      startfile = argv[++i];
    else if (!std::strcmp(argv[i], "--write-program") && i + 2 < argc) {
      writefrom = argv[++i];
      writeto = argv[++i];
    } else if (!std::strcmp(argv[i], "--entry") && i + 1 < argc)
      entry = argv[++i];
    else if (segfile && argv[i][0] != '-')
      programs.push_back(argv[i]);
    else {
      std::fprintf(stderr, "usage: klvc --eval EXPRESSION [--pak FILE]\n");
      return 2;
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
  if (runfile) {
    std::string why;
    if (!vendrika::langload(&why, pak)) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    bool ok = vendrika::klvcrun(runfile, stdout, &why);
    vendrika::langfree();
    if (!ok) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    return 0;
  }
  if (startfile) {
    std::string why;
    if (!vendrika::langload(&why, pak)) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    bool ok = vendrika::klvcstart(startfile, stdout, &why);
    vendrika::langfree();
    if (!ok) {
      std::fprintf(stderr, "klvc: %s\n", why.c_str());
      return 1;
    }
    return 0;
  }
  if (segfile) {
    std::string why;
    if (expression || programs.empty()) {
      std::fprintf(stderr, "usage: klvc --segment FILE PROGRAM... [--entry NAME] [--pak FILE]\n");
      return 2;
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
  if (!expression) {
    std::fprintf(stderr, "usage: klvc --eval EXPRESSION [--pak FILE]\n");
    return 2;
  }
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
