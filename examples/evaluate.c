/* Evaluates every objective at its optimum and at a random point of its
 * search domain, n = 10, from C: the core functions through the registry of
 * libtolvex_suite. Build: cc evaluate.c -ltolvex_suite -ltolvex */
#include <stdio.h>
#include <stdlib.h>

#include "tolvex/suite.h"

#define N 10

int main(void) {
  double optimum[N], point[N];
  int k, i;

  srand(2026);
  printf("%-4s %-15s %26s %26s\n", "", "", "at the optimum", "at a random point");
  for (k = 0; k < TOLVEX_OBJECTIVE_COUNT; ++k) {
    const tolvex_objective *o = tolvex_objective_at(k);
    if (tolvex_optimum(o, N, optimum) != TOLVEX_OK) return 1;
    for (i = 0; i < N; ++i) {
      point[i] = o->domain_lower + (o->domain_upper - o->domain_lower) * (rand() / (double)RAND_MAX);
    }
    printf("%-4s %-15s %26.17Lg %26.17Lg\n", o->label, o->name, o->extended(N, optimum), o->extended(N, point));
  }
  return 0;
}
