// The objectives' sums on four lanes. The terms of four components are
// formed at once, in vector registers; the extended additions follow them in
// the same loop, one component after the other, so that the x87 chain runs
// while the next components' terms are computed. (With one array call per
// function the chain could only start after the last call.)
#include "lane_sums.h"

#include "internal.h"
#include "lane_functions.h"

namespace tolvex::lanes {
namespace {

using math::Lanes;

constexpr double kTwoPi = 6.283185307179586;

inline Lanes load(const double *p) { return _mm256_loadu_pd(p); }

}  // namespace

long double rastrigin_sum(int n, const double *x) {
  long double sum = 0.0L;
  // The terms of block k are added after block k + 1's are formed: the
  // additions then never wait for the vector code that has just started.
  alignas(32) double terms[4];
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Lanes z = load(x + i) - load(rastrigin + i);
    const Lanes c = math::cos_lanes(z * kTwoPi);
    Lanes t = c * -10.0;
    t = t + z * z;
    t = t + 10.0;
    if (i > 0) {
      for (double term : terms) sum += term;
    }
    _mm256_store_pd(terms, t.v);
  }
  if (i > 0) {
    for (double term : terms) sum += term;
  }
  for (; i < n; ++i) {
    double z = x[i] - rastrigin[i];
    double t = math::cos(z * kTwoPi) * -10.0;
    t = t + z * z;
    sum += t + 10.0;
  }
  return sum;
}

}  // namespace tolvex::lanes
