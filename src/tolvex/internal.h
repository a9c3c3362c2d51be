// Shared by the objective sources: the numeric platform checks and the
// dimension guard. Not installed.
#ifndef TOLVEX_INTERNAL_H
#define TOLVEX_INTERNAL_H

#include <cfloat>

#include "tolvex.h"

// The results are defined in the x87 80-bit format (64-bit significand) with
// double arithmetic in SSE registers (no excess precision), round to nearest.
#if !defined(__x86_64__)
#error "tolvex needs x86-64: its results are defined in the x87 extended format"
#endif
static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit format");
static_assert(DBL_MANT_DIG == 53, "double must be IEEE-754 binary64");
static_assert(sizeof(long double) == 16, "x86-64 System V long double layout expected");
static_assert(__FLT_EVAL_METHOD__ == 0, "double arithmetic must round to double (SSE2)");
#if defined(__FAST_MATH__)
#error "tolvex must not be built with -ffast-math: it changes which operation rounds where"
#endif
#if defined(__FP_FAST_FMA) && !defined(TOLVEX_CONTRACT_OFF)
#error "build with -ffp-contract=off (and define TOLVEX_CONTRACT_OFF): a fused multiply-add rounds once where two roundings are defined"
#endif

namespace tolvex {

constexpr int kMaxDimension = TOLVEX_MAX_DIMENSION;

// The quiet NaN returned for a dimension outside a function's range.
inline long double invalid() { return __builtin_nanl(""); }

// Objectives that call the math library first compute all their double terms
// into an automatic array and only then add them to the extended accumulator,
// in index order: the same additions in the same order. x87 registers do not
// survive a call, so an accumulator live across each call would be stored and
// reloaded as 80 bits around it, which costs more than the arithmetic.

// Pins the computation of v to this point of the instruction stream. The
// compiler would otherwise sink a value needed only after the next math call
// to just before its own use, where it delays that call instead of running
// during the previous one. The empty asm emits no instruction; it only
// orders.
inline void keep_before_next_call(double &v) { asm volatile("" : "+x"(v) : : "memory"); }

// Runs an extended-precision accumulation s = step(s, j) for j in [0, count)
// in index order, interleaved with the math calls that produce its inputs:
// calls(lo, hi) fills the inputs of steps lo..hi-1, and the steps of each
// block are taken only after the next block's calls have been issued. The
// block's additions then retire while those calls run, instead of forming a
// dependent chain of x87 additions after the last call. The accumulator is
// kept in memory between blocks (x87 registers do not survive a call); the
// chain of a block runs out of line, so it is stored and reloaded once per
// block rather than around every call.
template <typename Step>
[[gnu::noinline]] void accumulate_steps(long double *sum, int lo, int hi, Step step) {
  long double s = *sum;
  for (int j = lo; j < hi; ++j) s = step(s, j);
  *sum = s;
}

template <int Block, typename Calls, typename Step>
long double accumulate_behind_calls(int count, Calls calls, Step step) {
  if (count <= Block) {  // one block: nothing to overlap, no out-of-line chain
    calls(0, count);
    long double s = 0.0L;  // a register, unlike the sum below whose address is taken
    for (int j = 0; j < count; ++j) s = step(s, j);
    return s;
  }
  long double sum = 0.0L;
  int previous = 0;
  for (int start = 0; start < count; start += Block) {
    int end = start + Block < count ? start + Block : count;
    calls(start, end);
    if (start > 0) accumulate_steps(&sum, previous, start, step);
    previous = start;
  }
  accumulate_steps(&sum, previous, count, step);
  return sum;
}

// True when n lies in [lo, kMaxDimension].
inline bool dimension_ok(int n, int lo) { return n >= lo && n <= kMaxDimension; }

}  // namespace tolvex

#endif  // TOLVEX_INTERNAL_H
