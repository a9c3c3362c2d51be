/* Evaluates every objective at its optimum and at a random point, n = 10. */
#include <stdio.h>
#include <stdlib.h>

#include "tolvex.h"

#define N 10

typedef long double (*objective)(int, const double *);

/* The optimum of the f10-based hybrids: zeros where the f_10 kernel reads,
 * the component's shift entries where the shifted component reads. */
static void hybrid_optimum(double p, int even_is_major, const double *shift, double *x) {
  int m = (int)(N * p), k = 0, i;
  for (i = 0; i < N; ++i) {
    int to_even = i < 2 * m ? i % 2 == 0 : even_is_major;
    x[i] = to_even ? 0.0 : shift[k++];
  }
}

int main(void) {
  static const struct {
    const char *label;
    objective f;
    const double *shift; /* the optimum, or NULL for the f10-based hybrids */
  } suite[] = {
      {"F1", Shifted_Sphere, sphere},      {"F2", Schwefel_Problem, schwefel},
      {"F3", Shifted_Rosenbrock, rosenbrock}, {"F4", Shifted_Rastrigin, rastrigin},
      {"F5", Shifted_Griewank, griewank},  {"F6", Shifted_Ackley, ackley},
      {"F7", f_Schwefel2_22, f7},          {"F8", f_Schwefel1_2, f8},
      {"F9", Extended_f_10, f9},           {"F10", f_Bohachevsky, f10},
      {"F11", f_Schaffer, f11},            {"F12", f_Hybrid_12, NULL},
      {"F13", f_Hybrid_13, NULL},          {"F14", f_Hybrid_14, NULL},
      {"F15", f_Hybrid_15, f15},           {"F16", f_Hybrid_16new, NULL},
      {"F17", f_Hybrid_17new, NULL},       {"F18", f_Hybrid_18new, NULL},
      {"F19", f_Hybrid_19new, f19},
  };
  static const double *hybrid_shift[] = {sphere, rosenbrock, rastrigin, sphere, rosenbrock, rastrigin};
  static const double hybrid_p[] = {0.25, 0.25, 0.25, 0.5, 0.25, 0.25};
  double x[N], r[N];
  size_t k;
  int i, h = 0;

  srand(2026);
  for (i = 0; i < N; ++i) r[i] = -5.0 + 10.0 * rand() / (double)RAND_MAX;

  printf("%-4s %26s %26s\n", "", "at the optimum", "at a random point");
  for (k = 0; k < sizeof suite / sizeof suite[0]; ++k) {
    if (suite[k].shift != NULL) {
      for (i = 0; i < N; ++i) x[i] = suite[k].shift[i];
    } else {
      hybrid_optimum(hybrid_p[h], h >= 4, hybrid_shift[h], x);
      ++h;
    }
    printf("%-4s %26.17Lg %26.17Lg\n", suite[k].label, suite[k].f(N, x), suite[k].f(N, r));
  }
  return 0;
}
