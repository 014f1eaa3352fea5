#include <cstdio>

#include "runtime/arena.h"

int main(int, char**) {
  vendrika::arenainit();
  return 0;
}
