// One NaN for F4 and the hybrids (F12-F19), whatever NaN went in. Their
// sums add two values that can both be NaN (F4's t + z*z for a NaN
// coordinate, a hybrid's two parts), and which of two NaNs an addition
// keeps is its first operand's on x86 and the choice of whoever ordered the
// operands, which compilers swap freely (addition commutes): the scalar and
// the lane loops, or two optimisation levels, gave NaNs of opposite sign.
// The result's NaN is therefore the positive quiet NaN on every path.
// Shared with the suite's batch groups.
#ifndef TOLVEX_NAN_SIGN_H
#define TOLVEX_NAN_SIGN_H

#include <limits>

#include "extended.h"

namespace tolvex {

inline Extended one_nan(Extended value) {
  return is_nan(value) ? Extended(std::numeric_limits<double>::quiet_NaN()) : value;
}

}  // namespace tolvex

#endif  // TOLVEX_NAN_SIGN_H
