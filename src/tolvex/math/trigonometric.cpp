// cos, sin and exp from LLVM's C library (Debian's libllvmlibc), whose double
// versions are correctly rounded for every argument, with an exact argument
// reduction for cos and sin over the whole double range.
//
// The archive's objects for the three functions are linked into the layer
// itself, and define the C names cos, sin and exp: these calls bind to them,
// never to libm's. Inside libtolvex they are local symbols (the version
// script exports nothing else), and a test checks that the shared object
// imports none of them. This file is compiled without
// builtins for the three names, so the compiler neither folds nor merges
// (sin + cos into sincos) the calls.
#include <cmath>

#include "math.h"

namespace tolvex::math::correctly_rounded {

double cos(double x) { return ::cos(x); }
double sin(double x) { return ::sin(x); }
double exp(double x) { return ::exp(x); }

}  // namespace tolvex::math::correctly_rounded
