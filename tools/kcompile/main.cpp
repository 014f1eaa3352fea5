// kcompile [--pak FILE] [--fixture] (--recognise LINE | --compile LINE)...
#include "tools/kcompile/kcompile.h"

int main(int argc, char** argv) { return vendrika::kcompilemain(argc, argv, 1, "kcompile"); }
