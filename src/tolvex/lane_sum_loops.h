// The objectives' sums on lanes, written once for a lane type L (four
// lanes with AVX2, eight with AVX-512) and instantiated by the file built
// for each instruction set. The terms of a block of components are formed
// at once, in vector registers; the additions follow them in the same loop,
// one component after the other in index order, a block behind, so that the
// sequential chain of additions runs while the next block's terms are
// computed. (With one array call per function the chain could only start
// after the last call.) The last block is padded with arguments inside
// every fast path's domain, and only its real terms are added.
#ifndef TOLVEX_LANE_SUM_LOOPS_H
#define TOLVEX_LANE_SUM_LOOPS_H

#include "internal.h"
#include "lane_functions.h"

namespace tolvex::lanes {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kThreePi = 9.42477796076938;
constexpr double kFourPi = 12.566370614359172;
constexpr double kE = 2.718281828459045;

// The shifted components z = x - shift (or x) of a block, 0.3 where padded:
// 0.3 times 2 pi, 3 pi or 4 pi, and 0.3 / sqrt(i), lie far from the
// multiples of pi / 2, near which the cosine's fast path leaves arguments to
// the scalar function.
template <typename L>
[[gnu::always_inline]] inline L components(const double *x, const double *shift, int i, int count) {
  if (shift == nullptr) return math::load_first<L>(x + i, count, 0.3);
  return math::load_first<L>(x + i, count, 0.3) - math::load_first<L>(shift + i, count, 0.0);
}

// Up to two terms per component, as stored for the additions.
template <typename L>
struct Block {
  double first[L::kCount];
  double second[L::kCount];
};

// The loops' lambdas are inlined into the loop, always: called out of line,
// each call would store the extended accumulators to memory and load them
// back, which lengthens the serial chain of additions.
#define TOLVEX_INLINE_LAMBDA __attribute__((always_inline))

// Runs form(i, count, block) over the blocks of count components and
// add(block, count) on each block once the next one is formed.
template <typename L, typename Form, typename Add>
[[gnu::always_inline]] inline void blocks_behind(int n, Form form, Add add) {
  constexpr int kCount = L::kCount;
  Block<L> blocks[2];
  int pending = 0;  // components in the block not yet added
  for (int i = 0, k = 0; i < n; i += kCount, k ^= 1) {
    const int count = n - i < kCount ? n - i : kCount;
    form(i, count, blocks[k]);
    if (pending > 0) add(blocks[k ^ 1], pending);
    pending = count;
  }
  if (pending > 0) add(blocks[((n + kCount - 1) / kCount - 1) & 1], pending);
}

template <typename L>
[[gnu::always_inline]] inline L f10_term(L s) {
  const L h = math::sin_lanes(math::tenth_power_lanes(s) * 50.0);
  const L g = math::quarter_power_lanes(s);
  return (h * h + 1.0) * g;
}

template <typename L>
[[gnu::always_inline]] inline Extended rastrigin_sum(int n, const double *x) {
  Extended sum = 0.0;
  blocks_behind<L>(
      n,
      [&](int i, int count, Block<L> &b) TOLVEX_INLINE_LAMBDA {
        const L z = components<L>(x, rastrigin, i, count);
        L t = math::cos_lanes(z * kTwoPi) * -10.0;
        t = t + z * z;
        store(b.first, t + 10.0);
      },
      [&](const Block<L> &b, int count) TOLVEX_INLINE_LAMBDA {
        for (int lane = 0; lane < count; ++lane) sum += b.first[lane];
      });
  return sum;
}

template <typename L>
[[gnu::always_inline]] inline void ackley_sums(int n, const double *x, double *squares, double *cosines) {
  double square_sum = 0.0;
  double cosine_sum = 0.0;
  blocks_behind<L>(
      n,
      [&](int i, int count, Block<L> &b) TOLVEX_INLINE_LAMBDA {
        const L z = components<L>(x, ackley, i, count);
        store(b.first, z * z);
        store(b.second, math::cos_lanes(z * kTwoPi));
      },
      [&](const Block<L> &b, int count) TOLVEX_INLINE_LAMBDA {
        for (int lane = 0; lane < count; ++lane) {
          square_sum = b.first[lane] + square_sum;
          cosine_sum = b.second[lane] + cosine_sum;
        }
      });
  *squares = square_sum;
  *cosines = cosine_sum;
}

template <typename L>
[[gnu::always_inline]] inline Extended griewank_value(int n, const double *x, const double *roots) {
  Extended sum = 0.0;
  Extended product = 1.0;
  blocks_behind<L>(
      n,
      [&](int i, int count, Block<L> &b) TOLVEX_INLINE_LAMBDA {
        const L z = components<L>(x, griewank, i, count);
        store(b.first, (z * z) / 4000.0);
        const L quotient = math::extended_quotient_lanes(z, math::load_first<L>(roots + i, count, 1.0));
        store(b.second, math::cos_lanes(quotient));
      },
      [&](const Block<L> &b, int count) TOLVEX_INLINE_LAMBDA {
        for (int lane = 0; lane < count; ++lane) {
          sum += b.first[lane];
          product *= b.second[lane];
        }
      });
  return (sum - product) + 1.0;
}

template <typename L>
[[gnu::always_inline]] inline void f10_terms(const double *s, double *terms, int count) {
  // The three functions of a block of norms in one pass, in registers; the
  // fourth root overlaps with the sine's chain. (Two blocks interleaved in
  // one iteration measured slower: their chains spill registers.)
  for (int i = 0; i < count; i += L::kCount) {
    const int lanes = count - i < L::kCount ? count - i : L::kCount;
    double out[L::kCount];
    if (L::kCount > 4 && lanes <= 4) {  // a short last block: four lanes take less time
      store(out, f10_term(math::load_first<math::Lanes>(s + i, lanes, 1.0)));
    } else {
      store(out, f10_term(math::load_first<L>(s + i, lanes, 1.0)));
    }
    for (int lane = 0; lane < lanes; ++lane) terms[i + lane] = out[lane];
  }
}

template <typename L>
[[gnu::always_inline]] inline Extended bohachevsky_sum(int n, const double *x, const double *shift) {
  Extended sum = 0.0;
  if (n - 1 <= L::kCount / 2) {
    // Few pairs: both cosines of each pair in one pass, side by side, where
    // the loop below would make two passes of mostly padded lanes.
    double quadratic[L::kCount / 2];
    double arguments[L::kCount];
    for (int i = 0; i < n - 1; ++i) {
      const double a = shift != nullptr ? x[i] - shift[i] : x[i];
      const double c = shift != nullptr ? x[i + 1] - shift[i + 1] : x[i + 1];
      quadratic[i] = a * a + (c + c) * c;
      arguments[2 * i] = a * kThreePi;
      arguments[2 * i + 1] = kFourPi * c;
    }
    double cosines[L::kCount];
    store(cosines, math::cos_lanes(math::load_first<L>(arguments, 2 * (n - 1), 0.3 * kThreePi)));
    for (int i = 0; i < n - 1; ++i) {
      sum = (sum + quadratic[i]) + (0.7 - (cosines[2 * i] * 0.3 + cosines[2 * i + 1] * 0.4));
    }
    return sum;
  }
  blocks_behind<L>(
      n - 1,
      [&](int i, int count, Block<L> &b) TOLVEX_INLINE_LAMBDA {
        const L a = components<L>(x, shift, i, count);
        const L c = components<L>(x, shift, i + 1, count);
        store(b.first, a * a + (c + c) * c);
        const L c1 = math::cos_lanes(a * kThreePi);
        const L c2 = math::cos_lanes(kFourPi * c);
        store(b.second, 0.7 - (c1 * 0.3 + c2 * 0.4));
      },
      [&](const Block<L> &b, int count) TOLVEX_INLINE_LAMBDA {
        // The two terms of a pair are added separately.
        for (int lane = 0; lane < count; ++lane) sum = (sum + b.first[lane]) + b.second[lane];
      });
  return sum;
}

// The sums of one lane type, in the namespace named by the including file.
#define TOLVEX_LANE_SUMS(L)                                                                               \
  Extended rastrigin_sum(int n, const double *x) { return lanes::rastrigin_sum<L>(n, x); }                \
  void ackley_sums(int n, const double *x, double *squares, double *cosines) {                            \
    lanes::ackley_sums<L>(n, x, squares, cosines);                                                        \
  }                                                                                                       \
  Extended griewank_value(int n, const double *x, const double *roots) {                                  \
    return lanes::griewank_value<L>(n, x, roots);                                                         \
  }                                                                                                       \
  void f10_terms(const double *s, double *terms, int count) { lanes::f10_terms<L>(s, terms, count); }     \
  Extended bohachevsky_sum(int n, const double *x, const double *shift) {                                 \
    return lanes::bohachevsky_sum<L>(n, x, shift);                                                        \
  }

}  // namespace tolvex::lanes

#undef TOLVEX_INLINE_LAMBDA

#endif  // TOLVEX_LANE_SUM_LOOPS_H
