/* Prints the path of the libtolvex this process loaded: the test builds of
   the library are preloaded in its place, and this shows that they were. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

#include "tolvex.h"

int main(void) {
  Dl_info info;
  if (dladdr((void *)&Shifted_Sphere, &info) == 0 || info.dli_fname == NULL) {
    fputs("loaded_library: dladdr found no object for Shifted_Sphere\n", stderr);
    return 1;
  }
  /* Evaluates once, so that a forced path that cannot run here exits 77. */
  double x[2] = {0.0, 0.0};
  (void)Shifted_Rastrigin(2, x);
  return printf("%s\n", info.dli_fname) < 0 ? 1 : 0;
}
