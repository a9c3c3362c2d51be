// The arithmetic the evolution strategies need beyond + - * / and sqrt,
// each the same bits on every machine: the natural logarithm of a ratio of
// integers (their recombination weights and default population), correctly
// rounded from integer arithmetic alone; normal variates from a run's own
// stream; and the eigendecomposition of a symmetric matrix by cyclic Jacobi
// rotations in a fixed order. Internal to libtolvex_suite.
#ifndef TOLVEX_SUITE_OPTIMISERS_STRATEGY_MATH_H
#define TOLVEX_SUITE_OPTIMISERS_STRATEGY_MATH_H

#include <cstdint>
#include <vector>

#include "../run_state.h"

namespace tolvex::optimisers {

// ln(p / q) correctly rounded to nearest, for 1 <= p, q < 2^31 (0 for p = q).
// Computed from 2 atanh((P - Q) / (P + Q)) and ln 2 = 2 atanh(1/3) in
// fixed point of 192 bits (448 when that cannot decide the rounding), with
// a proven bound on the error: integer operations only.
double log_ratio(std::uint64_t p, std::uint64_t q);

// A standard normal variate by Kinderman and Monahan's ratio of uniforms:
// u uniform in (0, 1], v uniform in [-sqrt(2/e), sqrt(2/e)], x = v / u,
// accepted when u <= exp(-x^2 / 4) (exp correctly rounded). About 1.37
// pairs of uniforms per variate.
double normal(Rng &rng);

// The eigendecomposition of the symmetric n x n matrix a (row-major): on
// return a's diagonal holds the eigenvalues and v (row-major, columns the
// eigenvectors) is orthogonal. v is taken as the starting basis (the
// previous decomposition, or the identity), so a matrix that changed little
// needs few sweeps. Cyclic by rows, in a fixed order; at most 50 sweeps.
void jacobi_eigen(int n, std::vector<double> &a, std::vector<double> &v);

}  // namespace tolvex::optimisers

#endif  // TOLVEX_SUITE_OPTIMISERS_STRATEGY_MATH_H
