// The objectives' sums on four lanes. The terms of four components are
// formed at once, in vector registers; the additions follow them in the same
// loop, one component after the other in index order, a block behind, so
// that the sequential chain of additions runs while the next block's terms
// are computed. (With one array call per function the chain could only start
// after the last call.) The last block of 1 to 3 components is padded with
// arguments inside every fast path's domain, and only its real terms are
// added.
#include "lane_sums.h"

#include "internal.h"
#include "lane_functions.h"

namespace tolvex::lanes {
namespace {

using math::Lanes;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kThreePi = 9.42477796076938;
constexpr double kFourPi = 12.566370614359172;

// The shifted components z = x - shift (or x) of a block, 0.3 where padded:
// 0.3 times 2 pi, 3 pi or 4 pi, and 0.3 / sqrt(i), lie far from the
// multiples of pi / 2, near which the cosine's fast path leaves arguments to
// the scalar function.
inline Lanes components(const double *x, const double *shift, int i, int count) {
  if (shift == nullptr) return math::load_first(x + i, count, 0.3);
  return math::load_first(x + i, count, 0.3) - math::load_first(shift + i, count, 0.0);
}

// Up to two terms per component, as stored for the additions.
struct Block {
  alignas(32) double first[4];
  alignas(32) double second[4];
};

// Runs form(i, count, block) over the blocks of count components and
// add(block, count) on each block once the next one is formed.
template <typename Form, typename Add>
inline void blocks_behind(int n, Form form, Add add) {
  Block blocks[2];
  int pending = 0;  // components in the block not yet added
  for (int i = 0, k = 0; i < n; i += 4, k ^= 1) {
    const int count = n - i < 4 ? n - i : 4;
    form(i, count, blocks[k]);
    if (pending > 0) add(blocks[k ^ 1], pending);
    pending = count;
  }
  if (pending > 0) add(blocks[((n + 3) / 4 - 1) & 1], pending);
}

inline Lanes f10_term(Lanes s) {
  const Lanes h = math::sin_lanes(math::tenth_power_lanes(s) * 50.0);
  const Lanes g = math::quarter_power_lanes(s);
  return (h * h + 1.0) * g;
}

}  // namespace

Extended rastrigin_sum(int n, const double *x) {
  Extended sum = 0.0;
  blocks_behind(
      n,
      [&](int i, int count, Block &b) {
        const Lanes z = components(x, rastrigin, i, count);
        Lanes t = math::cos_lanes(z * kTwoPi) * -10.0;
        t = t + z * z;
        _mm256_store_pd(b.first, (t + 10.0).v);
      },
      [&](const Block &b, int count) {
        for (int lane = 0; lane < count; ++lane) sum += b.first[lane];
      });
  return sum;
}

void ackley_sums(int n, const double *x, double *squares, double *cosines) {
  double square_sum = 0.0;
  double cosine_sum = 0.0;
  blocks_behind(
      n,
      [&](int i, int count, Block &b) {
        const Lanes z = components(x, ackley, i, count);
        _mm256_store_pd(b.first, (z * z).v);
        _mm256_store_pd(b.second, math::cos_lanes(z * kTwoPi).v);
      },
      [&](const Block &b, int count) {
        for (int lane = 0; lane < count; ++lane) {
          square_sum = b.first[lane] + square_sum;
          cosine_sum = b.second[lane] + cosine_sum;
        }
      });
  *squares = square_sum;
  *cosines = cosine_sum;
}

Extended griewank_value(int n, const double *x, const double *roots) {
  Extended sum = 0.0;
  Extended product = 1.0;
  blocks_behind(
      n,
      [&](int i, int count, Block &b) {
        const Lanes z = components(x, griewank, i, count);
        _mm256_store_pd(b.first, ((z * z) / 4000.0).v);
        const Lanes quotient = math::extended_quotient_lanes(z, math::load_first(roots + i, count, 1.0));
        _mm256_store_pd(b.second, math::cos_lanes(quotient).v);
      },
      [&](const Block &b, int count) {
        for (int lane = 0; lane < count; ++lane) {
          sum += b.first[lane];
          product *= b.second[lane];
        }
      });
  return (sum - product) + 1.0;
}

void f10_terms(const double *s, double *terms, int count) {
  // The three functions of four norms in one pass, in registers; the fourth
  // root overlaps with the sine's chain.
  for (int i = 0; i < count; i += 4) {
    const int lanes = count - i < 4 ? count - i : 4;
    alignas(32) double out[4];
    _mm256_store_pd(out, f10_term(math::load_first(s + i, lanes, 1.0)).v);
    for (int lane = 0; lane < lanes; ++lane) terms[i + lane] = out[lane];
  }
}

Extended bohachevsky_sum(int n, const double *x, const double *shift) {
  Extended sum = 0.0;
  blocks_behind(
      n - 1,
      [&](int i, int count, Block &b) {
        const Lanes a = components(x, shift, i, count);
        const Lanes c = components(x, shift, i + 1, count);
        _mm256_store_pd(b.first, (a * a + (c + c) * c).v);
        const Lanes c1 = math::cos_lanes(a * kThreePi);
        const Lanes c2 = math::cos_lanes(kFourPi * c);
        _mm256_store_pd(b.second, (0.7 - (c1 * 0.3 + c2 * 0.4)).v);
      },
      [&](const Block &b, int count) {
        // The two terms of a pair are added separately.
        for (int lane = 0; lane < count; ++lane) sum = (sum + b.first[lane]) + b.second[lane];
      });
  return sum;
}

}  // namespace tolvex::lanes
