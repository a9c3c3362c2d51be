// The math layer's constant tables (generated from MPFR into tables.inc),
// one copy for the scalar and the vector code.
#ifndef TOLVEX_MATH_TABLES_H
#define TOLVEX_MATH_TABLES_H

#include <cstdint>

#include "double_double.h"

namespace tolvex::math {

struct LogBucket {
  double r;    // ~ 1/c, 21 significant bits
  double hi;   // hi + mid + lo ~ -ln(r), error below 2^-150; hi a multiple of 2^-42
  double mid;
  double lo;
};

struct SineCosine {
  double s_hi;  // sin, as hi + lo
  double s_lo;
  double c_hi;  // cos
  double c_lo;
};

#include "tables.inc"

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_TABLES_H
