/* Makes COUNT small batch calls (argv[1]) on one thread, for the check that
 * a batch makes no system call of its own (check_batch_syscalls.cmake). */
#include <stdio.h>
#include <stdlib.h>

#include "tolvex/suite.h"

int main(int argc, char **argv) {
  const int count = argc > 1 ? atoi(argv[1]) : 0;
  const tolvex_objective *f1 = tolvex_find("F1");
  double points[20] = {0}, out[2];
  for (int k = 0; k < count; ++k) {
    if (tolvex_batch_double(f1, 10, 2, points, out, 1) != TOLVEX_OK) return 1;
    if (tolvex_batch_double(f1, 10, 2, points, out, 0) != TOLVEX_OK) return 1;
  }
  printf("%d\n", count);
  return 0;
}
