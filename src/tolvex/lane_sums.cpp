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
constexpr double kThreePi = 9.42477796076938;
constexpr double kFourPi = 12.566370614359172;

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

void ackley_sums(int n, const double *x, double *squares, double *cosines) {
  double square_sum = 0.0;
  double cosine_sum = 0.0;
  alignas(32) double square[4];
  alignas(32) double cosine[4];
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Lanes z = load(x + i) - load(ackley + i);
    const Lanes c = math::cos_lanes(z * kTwoPi);
    const Lanes zz = z * z;
    if (i > 0) {
      for (int lane = 0; lane < 4; ++lane) {
        square_sum = square[lane] + square_sum;
        cosine_sum = cosine[lane] + cosine_sum;
      }
    }
    _mm256_store_pd(square, zz.v);
    _mm256_store_pd(cosine, c.v);
  }
  if (i > 0) {
    for (int lane = 0; lane < 4; ++lane) {
      square_sum = square[lane] + square_sum;
      cosine_sum = cosine[lane] + cosine_sum;
    }
  }
  for (; i < n; ++i) {
    const double z = x[i] - ackley[i];
    square_sum = z * z + square_sum;
    cosine_sum = math::cos(z * kTwoPi) + cosine_sum;
  }
  *squares = square_sum;
  *cosines = cosine_sum;
}

long double griewank_value(int n, const double *x, const double *roots) {
  long double sum = 0.0L;
  long double product = 1.0L;
  // Each block's terms are formed at once; the sum and the product take the
  // previous block's.
  alignas(32) double squares[4];
  alignas(32) double cosines[4];
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Lanes z = load(x + i) - load(griewank + i);
    const Lanes square = (z * z) / 4000.0;
    const Lanes c = math::cos_lanes(math::extended_quotient_lanes(z, load(roots + i)));
    if (i > 0) {
      for (int lane = 0; lane < 4; ++lane) {
        sum += squares[lane];
        product *= cosines[lane];
      }
    }
    _mm256_store_pd(squares, square.v);
    _mm256_store_pd(cosines, c.v);
  }
  if (i > 0) {
    for (int lane = 0; lane < 4; ++lane) {
      sum += squares[lane];
      product *= cosines[lane];
    }
  }
  for (; i < n; ++i) {
    const double z = x[i] - griewank[i];
    sum += (z * z) / 4000.0;
    product *= math::cos(static_cast<double>(static_cast<long double>(z) / static_cast<long double>(roots[i])));
  }
  return (sum - product) + 1.0L;
}

namespace {

inline Lanes f10_term(Lanes s) {
  const Lanes h = math::sin_lanes(math::tenth_power_lanes(s) * 50.0);
  const Lanes g = math::quarter_power_lanes(s);
  return (h * h + 1.0) * g;
}

}  // namespace

void f10_terms(const double *s, double *terms, int count) {
  // The three functions of four norms in one pass: no array between them,
  // and the fourth root overlaps with the sine's chain.
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm256_storeu_pd(terms + i, f10_term(load(s + i)).v);
  if (i == count) return;
  // The last 1 to 3 norms, padded with 1, read one by one (they were just
  // stored one by one).
  const int rest = count - i;
  const double a = s[i];
  const double b = rest > 1 ? s[i + 1] : 1.0;
  const double c = rest > 2 ? s[i + 2] : 1.0;
  alignas(32) double out[4];
  _mm256_store_pd(out, f10_term(_mm256_setr_pd(a, b, c, 1.0)).v);
  for (int lane = 0; lane < rest; ++lane) terms[i + lane] = out[lane];
}

long double bohachevsky_sum(int n, const double *x, const double *shift) {
  auto component = [&](int i) { return shift != nullptr ? x[i] - shift[i] : x[i]; };
  auto components = [&](int i) { return shift != nullptr ? load(x + i) - load(shift + i) : load(x + i); };
  const int pairs = n - 1;
  long double sum = 0.0L;
  alignas(32) double quadratic[4];
  alignas(32) double cosine[4];
  int i = 0;
  for (; i + 4 <= pairs; i += 4) {
    const Lanes a = components(i);
    const Lanes b = components(i + 1);
    const Lanes q = a * a + (b + b) * b;
    const Lanes c1 = math::cos_lanes(a * kThreePi);
    const Lanes c2 = math::cos_lanes(kFourPi * b);
    const Lanes c = 0.7 - (c1 * 0.3 + c2 * 0.4);
    if (i > 0) {
      for (int lane = 0; lane < 4; ++lane) sum = (sum + quadratic[lane]) + cosine[lane];
    }
    _mm256_store_pd(quadratic, q.v);
    _mm256_store_pd(cosine, c.v);
  }
  if (i > 0) {
    for (int lane = 0; lane < 4; ++lane) sum = (sum + quadratic[lane]) + cosine[lane];
  }
  for (; i < pairs; ++i) {
    const double a = component(i);
    const double b = component(i + 1);
    const double c1 = math::cos(a * kThreePi);
    const double c2 = math::cos(kFourPi * b);
    sum = (sum + (a * a + (b + b) * b)) + (0.7 - (c1 * 0.3 + c2 * 0.4));
  }
  return sum;
}

}  // namespace tolvex::lanes
