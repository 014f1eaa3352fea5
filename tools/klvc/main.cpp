// klvc --eval EXPR [--pak FILE]: prints the value of one expression over the
// fixture variables of evaluate.h.
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/langdesc.h"
#include "tools/klvc/evaluate.h"

int main(int argc, char** argv) {
  const char* expression = nullptr;
  const char* pak = vendrika::kPakName;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--eval") && i + 1 < argc)
      expression = argv[++i];
    else if (!std::strcmp(argv[i], "--pak") && i + 1 < argc)
      pak = argv[++i];
    else {
      std::fprintf(stderr, "usage: klvc --eval EXPRESSION [--pak FILE]\n");
      return 2;
    }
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
