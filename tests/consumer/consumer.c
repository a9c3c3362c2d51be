/*
 * Exits 0 only if F12 is exactly zero at its own optimum and the F1 twin returns its bias at the
 * shift.
 */
#include <tolvex/suite.h>

int main(void) {
  double x[4];
  const tolvex_objective *f12 = tolvex_find("F12");
  /* The null test comes first, so a failed lookup never reaches tolvex_optimum. */
  if (f12 == 0 || tolvex_optimum(f12, 4, x) != TOLVEX_OK) return 1;
  return f_Hybrid_12(4, x) == 0.0L && Double_Shifted_Sphere(1, sphere) == -450.0 ? 0 : 1;
}
