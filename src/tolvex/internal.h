// Shared by the objective sources: the numeric platform checks, the
// extended type and the dimension guard. Not installed.
#ifndef TOLVEX_INTERNAL_H
#define TOLVEX_INTERNAL_H

#include <cfloat>

#include "extended.h"
#include "tolvex.h"

// The results are defined in the x87 80-bit format (64-bit significand; the
// hardware's on x86-64, the software type elsewhere) with double arithmetic
// that rounds every operation to double (SSE2 on x86-64; no excess
// precision), round to nearest.
#if defined(__x86_64__)
static_assert(sizeof(long double) == 16, "x86-64 System V long double layout expected");
#endif
static_assert(DBL_MANT_DIG == 53, "double must be IEEE-754 binary64");
static_assert(__FLT_EVAL_METHOD__ == 0, "double arithmetic must round to double");
#if defined(__FAST_MATH__)
#error "tolvex must not be built with -ffast-math: it changes which operation rounds where"
#endif
#if defined(__FP_FAST_FMA) && !defined(TOLVEX_CONTRACT_OFF)
#error "build with -ffp-contract=off (and define TOLVEX_CONTRACT_OFF): a fused multiply-add rounds once where two roundings are defined"
#endif

namespace tolvex {

constexpr int kMaxDimension = TOLVEX_MAX_DIMENSION;

// The objectives compute in Extended and return long double through the
// exported entry points (to_long_double): on x86-64 the same value, on
// aarch64 (binary128) the 80-bit value exactly. A component's result comes
// back in through extended_from.

// The quiet NaN returned for a dimension outside a function's range.
inline long double invalid() { return __builtin_nanl(""); }

// True when n lies in [lo, kMaxDimension].
inline bool dimension_ok(int n, int lo) { return n >= lo && n <= kMaxDimension; }

}  // namespace tolvex

#endif  // TOLVEX_INTERNAL_H
