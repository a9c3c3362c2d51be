// The objectives' sums on lanes (lane_sums.cpp for AVX2 and FMA,
// lane_sums_avx512.cpp for AVX-512), for a CPU whose math kernels run on
// lanes. Each gives the bits of the scalar loop it replaces: the terms are
// formed by the same operations lane by lane, and added to the extended sum
// one by one, in index order.
#ifndef TOLVEX_LANE_SUMS_H
#define TOLVEX_LANE_SUMS_H

#include "extended.h"
#include "math_calls.h"

namespace tolvex::lanes {

using tolvex::Extended;

#if defined(TOLVEX_MATH_PLATFORM) || defined(TOLVEX_MATH_BASELINE_ONLY)

// The platform's functions have no lane forms, and a baseline-only build
// (the forced plain test build, another architecture) holds no vector
// code: the objectives keep their scalar loops, and these are never called.
inline bool in_use() { return false; }
inline Extended rastrigin_sum(int, const double *) { __builtin_unreachable(); }
inline void ackley_sums(int, const double *, double *, double *) { __builtin_unreachable(); }
inline Extended griewank_value(int, const double *, const double *) { __builtin_unreachable(); }
inline void f10_terms(const double *, double *, int) { __builtin_unreachable(); }
inline Extended bohachevsky_sum(int, const double *, const double *) { __builtin_unreachable(); }

#else

// True when the objectives should use the loops below: where the math
// kernels run on lanes.
inline bool in_use() {
  return math::correctly_rounded::kernels_in_use() != math::correctly_rounded::Kernels::scalar;
}
// Eight lanes for count terms: where the kernels run on eight lanes, and
// for at least `fewest` terms (by default one full block). For a few terms
// the latency of one pass, not the throughput, sets the time, and a padded
// eight-lane pass of up to four terms takes longer than a four-lane one (up
// to twice as long, measured); the f10 terms, whose pass is the longest,
// gain from eight lanes from five terms on (one pass in place of two).
inline bool eight_lanes(int count, int fewest = 8) {
  return count >= fewest && math::correctly_rounded::kernels_in_use() == math::correctly_rounded::Kernels::avx512;
}

// Each loop on four lanes (lane_sums.cpp) and on eight (lane_sums_avx512.cpp).
#define TOLVEX_DECLARE_LANE_SUMS                                                     \
  Extended rastrigin_sum(int n, const double *x);                                    \
  void ackley_sums(int n, const double *x, double *squares, double *cosines);        \
  Extended griewank_value(int n, const double *x, const double *roots);              \
  void f10_terms(const double *s, double *terms, int count);                         \
  Extended bohachevsky_sum(int n, const double *x, const double *shift);
namespace avx2 {
TOLVEX_DECLARE_LANE_SUMS
}  // namespace avx2
namespace avx512 {
TOLVEX_DECLARE_LANE_SUMS
}  // namespace avx512
#undef TOLVEX_DECLARE_LANE_SUMS

// Rastrigin's sum over z = x - rastrigin, without the bias.
inline Extended rastrigin_sum(int n, const double *x) {
  return eight_lanes(n) ? avx512::rastrigin_sum(n, x) : avx2::rastrigin_sum(n, x);
}

// Ackley's two double sums over z = x - ackley, in index order: of z^2
// (*squares) and of cos(2 pi z) (*cosines).
inline void ackley_sums(int n, const double *x, double *squares, double *cosines) {
  eight_lanes(n) ? avx512::ackley_sums(n, x, squares, cosines) : avx2::ackley_sums(n, x, squares, cosines);
}

// Griewank's ((sum - product) + 1) over z = x - griewank, without the bias;
// roots[i] = sqrt(i + 1).
inline Extended griewank_value(int n, const double *x, const double *roots) {
  return eight_lanes(n) ? avx512::griewank_value(n, x, roots) : avx2::griewank_value(n, x, roots);
}

// f10's term (h^2 + 1) g, h = sin(50 s^0.1), g = s^0.25, for count norms s;
// terms may be s.
inline void f10_terms(const double *s, double *terms, int count) {
  eight_lanes(count, 5) ? avx512::f10_terms(s, terms, count) : avx2::f10_terms(s, terms, count);
}

// The Bohachevsky sum over the pairs (z_i, z_{i+1}), z = x - shift (or x,
// for a null shift), n >= 2.
inline Extended bohachevsky_sum(int n, const double *x, const double *shift) {
  return eight_lanes(n - 1) ? avx512::bohachevsky_sum(n, x, shift) : avx2::bohachevsky_sum(n, x, shift);
}

#endif

}  // namespace tolvex::lanes

#endif  // TOLVEX_LANE_SUMS_H
