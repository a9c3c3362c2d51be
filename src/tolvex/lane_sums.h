// The objectives' sums on four lanes (lane_sums.cpp, built for AVX2 and FMA),
// for a CPU whose math kernels run on lanes. Each gives the bits of the
// scalar loop it replaces: the terms are formed by the same operations lane
// by lane, and added to the extended sum one by one, in index order.
#ifndef TOLVEX_LANE_SUMS_H
#define TOLVEX_LANE_SUMS_H

#include "extended.h"
#include "math_calls.h"

namespace tolvex::lanes {

using tolvex::Extended;

#if defined(TOLVEX_MATH_PLATFORM) || defined(TOLVEX_MATH_BASELINE_ONLY)

// The platform's functions have no lane forms, and a baseline-only build
// (the forced plain test build, another architecture) holds no AVX2 code: the objectives keep their scalar loops, and these
// are never called.
inline bool in_use() { return false; }
inline Extended rastrigin_sum(int, const double *) { __builtin_unreachable(); }
inline void ackley_sums(int, const double *, double *, double *) { __builtin_unreachable(); }
inline Extended griewank_value(int, const double *, const double *) { __builtin_unreachable(); }
inline void f10_terms(const double *, double *, int) { __builtin_unreachable(); }
inline Extended bohachevsky_sum(int, const double *, const double *) { __builtin_unreachable(); }

#else

// True when the objectives should use the loops below.
inline bool in_use() {
  return math::correctly_rounded::kernels_in_use() == math::correctly_rounded::Kernels::avx2;
}

// Rastrigin's sum over z = x - rastrigin, without the bias.
Extended rastrigin_sum(int n, const double *x);

// Ackley's two double sums over z = x - ackley, in index order: of z^2
// (*squares) and of cos(2 pi z) (*cosines).
void ackley_sums(int n, const double *x, double *squares, double *cosines);

// Griewank's ((sum - product) + 1) over z = x - griewank, without the bias;
// roots[i] = sqrt(i + 1).
Extended griewank_value(int n, const double *x, const double *roots);

// f10's term (h^2 + 1) g, h = sin(50 s^0.1), g = s^0.25, for count norms s;
// terms may be s.
void f10_terms(const double *s, double *terms, int count);

// The Bohachevsky sum over the pairs (z_i, z_{i+1}), z = x - shift (or x,
// for a null shift), n >= 2.
Extended bohachevsky_sum(int n, const double *x, const double *shift);

#endif

}  // namespace tolvex::lanes

#endif  // TOLVEX_LANE_SUMS_H
