/* The public header is valid C and the library links from C. */
#include <math.h>
#include <stdio.h>

#include "tolvex.h"

int main(void) {
  double x[3] = {0, 0, 0};
  long double f1, f10_value;
  double twin;
  int failures = 0;

  x[0] = sphere[0];
  x[1] = sphere[1];
  x[2] = sphere[2];
  f1 = Shifted_Sphere(3, x);
  twin = Double_Shifted_Sphere(3, x);
  f10_value = f_10(1.0, 0.0);

  /* At the shift point nothing but the bias is left, and -450 is exact in both types, so the
     results are compared without a tolerance. */
  if (f1 != -450.0L || twin != -450.0 || f_bias[0] != -450.0) ++failures;
  /* Narrowed first, since the literal is a double. */
  if ((double)f10_value != 1.068840563856158) ++failures;
  /* The null pointer goes with a negative dimension, which must give NaN. */
  if (!isnan((double)Shifted_Sphere(-1, NULL))) ++failures;
  if (failures != 0) fprintf(stderr, "C interface test: %d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
