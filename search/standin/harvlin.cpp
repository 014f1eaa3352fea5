// Stand-in for the search program, for tests and the offline demo: it
// records the arguments it was started with in "harvlin.args" in its working
// directory, one per line. Given the text "wait" it then waits until it is
// stopped.
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  std::FILE* f = std::fopen("harvlin.args", "w");
  if (!f) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  if (argc > 1 && std::strcmp(argv[1], "wait") == 0)
    for (;;) pause();
  return 0;
}
