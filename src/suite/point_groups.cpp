// Groups of points: the chain-only objectives as interleaved chains (every
// path), and the choice of path.
#include "point_groups.h"

#include <cmath>

#include "extended.h"
#include "shared_with_suite.h"
#include "point_group_lanes.h"
#include "tolvex/suite.h"

namespace tolvex::groups {

namespace {

using tolvex::Extended;
using tolvex::to_long_double;

// Four chains side by side: the x87 unit's eight registers hold four
// accumulators with room for the terms. F7 (a sum and a product) and F8 (a
// prefix sum and the sum of its squares) keep two accumulators per point:
// two points, since eight accumulators spill to memory (measured slower
// than single calls at n = 10).
constexpr int kChains = 4;
constexpr int chains_of(int number) { return number == 7 || number == 8 ? 2 : kChains; }

#define TOLVEX_EACH_CHAIN _Pragma("GCC unroll 4") for (int g = 0; g < G; ++g)

template <int G, typename Result>
void sphere(int n, int count, const double *points, Result *out) {
  const GroupRows<G> p(n, count, points);
  Extended sum[G];
  TOLVEX_EACH_CHAIN sum[g] = 0.0;
  for (int i = 0; i < n; ++i) {
    TOLVEX_EACH_CHAIN {
      const double z = p.x[g][i] - ::sphere[i];
      sum[g] += Extended(z) * Extended(z);  // widened before squaring
    }
  }
  TOLVEX_EACH_CHAIN if (g < count) out[g] = result<Result>(sum[g] + f_bias[0]);
}

template <int G, typename Result>
void schwefel_largest(int n, int count, const double *points, Result *out) {
  const GroupRows<G> p(n, count, points);
  double largest[G];
  TOLVEX_EACH_CHAIN largest[g] = std::fabs(p.x[g][0] - ::schwefel[0]);
  for (int i = 1; i < n; ++i) {
    TOLVEX_EACH_CHAIN {
      const double d = std::fabs(p.x[g][i] - ::schwefel[i]);
      largest[g] = largest[g] > d ? largest[g] : d;  // not fmax: a NaN is replaced by the next component
    }
  }
  TOLVEX_EACH_CHAIN if (g < count) out[g] = result<Result>(Extended(largest[g]) + f_bias[1]);
}

template <int G, typename Result>
void rosenbrock(int n, int count, const double *points, Result *out) {
  if (n <= 1) {
    for (int g = 0; g < count; ++g) out[g] = result<Result>(Extended(f_bias[2]));
    return;
  }
  const GroupRows<G> p(n, count, points);
  Extended sum[G];
  double z[G];
  TOLVEX_EACH_CHAIN {
    sum[g] = 0.0;
    z[g] = (p.x[g][0] - ::rosenbrock[0]) + 1.0;
  }
  for (int i = 0; i < n - 1; ++i) {
    TOLVEX_EACH_CHAIN {
      const double z_next = (p.x[g][i + 1] - ::rosenbrock[i + 1]) + 1.0;
      const double u = z[g] * z[g] - z_next;
      sum[g] += (u * u) * 100.0;  // the two terms of a pair are added separately
      const double v = z[g] - 1.0;
      sum[g] += v * v;
      z[g] = z_next;
    }
  }
  TOLVEX_EACH_CHAIN if (g < count) out[g] = result<Result>(sum[g] + f_bias[2]);
}

template <int G, typename Result>
void schwefel_sum_product(int n, int count, const double *points, Result *out) {
  const GroupRows<G> p(n, count, points);
  Extended sum[G];
  Extended product[G];
  TOLVEX_EACH_CHAIN {
    sum[g] = 0.0;
    product[g] = 1.0;
  }
  for (int i = 0; i < n; ++i) {
    TOLVEX_EACH_CHAIN {
      const double a = std::fabs(p.x[g][i] - ::f7[i]);
      sum[g] += a;
      product[g] *= a;
    }
  }
  TOLVEX_EACH_CHAIN if (g < count) out[g] = result<Result>(sum[g] + product[g]);
}

template <int G, typename Result>
void schwefel_prefix_squares(int n, int count, const double *points, Result *out) {
  const GroupRows<G> p(n, count, points);
  Extended prefix[G];
  Extended sum[G];
  TOLVEX_EACH_CHAIN {
    prefix[g] = 0.0;
    sum[g] = 0.0;
  }
  for (int i = 0; i < n; ++i) {
    TOLVEX_EACH_CHAIN {
      prefix[g] += p.x[g][i] - ::f8[i];
      sum[g] += prefix[g] * prefix[g];
    }
  }
  TOLVEX_EACH_CHAIN if (g < count) out[g] = result<Result>(sum[g]);
}

#undef TOLVEX_EACH_CHAIN

bool chain_only(int number) { return number == 1 || number == 2 || number == 3 || number == 7 || number == 8; }

}  // namespace

#if defined(TOLVEX_MATH_PLATFORM) || defined(TOLVEX_MATH_BASELINE_ONLY)
// The platform's functions have no lane forms, and a baseline build holds
// no vector code: only the chains.
Path path_in_use() { return Path::chains; }
std::vector<Path> paths_of_this_cpu() { return {Path::chains}; }
#else
Path path_in_use() {
  using math::correctly_rounded::Kernels;
  static const Path path = [] {
    switch (math::correctly_rounded::kernels_in_use()) {
      case Kernels::avx512: return Path::eight_lanes;
      case Kernels::avx2: return Path::four_lanes;
      case Kernels::scalar: break;
    }
    return Path::chains;
  }();
  return path;
}
std::vector<Path> paths_of_this_cpu() {
  std::vector<Path> paths = {Path::chains};
  if (math::correctly_rounded::cpu_has_avx2_fma()) paths.push_back(Path::four_lanes);
  if (math::correctly_rounded::cpu_has_avx512()) paths.push_back(Path::eight_lanes);
  return paths;
}
#endif

const char *name_of(Path path) {
  return path == Path::eight_lanes ? "eight-lanes" : path == Path::four_lanes ? "four-lanes" : "chains";
}

int group_size(Path path, int number, int n) {
  if (chain_only(number)) return chains_of(number);
  if (path == Path::chains) return 0;
  return lanes::group_size(path == Path::eight_lanes ? 8 : 4, number, n);
}

template <typename Result>
void evaluate_kernel(Path path, int number, int n, int count, const double *points, Result *out) {
  switch (number) {
    case 1: return sphere<chains_of(1)>(n, count, points, out);
    case 2: return schwefel_largest<chains_of(2)>(n, count, points, out);
    case 3: return rosenbrock<chains_of(3)>(n, count, points, out);
    case 7: return schwefel_sum_product<chains_of(7)>(n, count, points, out);
    case 8: return schwefel_prefix_squares<chains_of(8)>(n, count, points, out);
    default: break;
  }
#if !defined(TOLVEX_MATH_PLATFORM) && !defined(TOLVEX_MATH_BASELINE_ONLY)
  if (path == Path::eight_lanes) return lanes::eight::evaluate(number, n, count, points, out);
  if (path == Path::four_lanes) return lanes::four::evaluate(number, n, count, points, out);
#endif
  (void)path;
  __builtin_unreachable();  // group_size is 0 for the others on chains
}

// Which of two NaN operands an addition or a multiplication passes on
// depends on their order, and a compiler may swap the operands of those
// (commutative) operations in one loop and not in another. Every other
// result is the same in either order. So a NaN result is taken from the
// single call, and its sign and payload are that call's.
template <typename Result, typename Single>
void evaluate_group(Path path, int number, int n, int count, const double *points, Result *out, Single single) {
  evaluate_kernel(path, number, n, count, points, out);
  for (int p = 0; p < count; ++p) {
    if (__builtin_expect(out[p] != out[p], 0)) out[p] = single(n, points + static_cast<long>(p) * n);
  }
}

void evaluate(Path path, const tolvex_objective &objective, int n, int count, const double *points, long double *out) {
  evaluate_group(path, objective.number, n, count, points, out, objective.extended);
}
void evaluate(Path path, const tolvex_objective &objective, int n, int count, const double *points, double *out) {
  evaluate_group(path, objective.number, n, count, points, out, objective.twin);
}

}  // namespace tolvex::groups
