// The lane groups, written once for a lane type L and instantiated by the
// file built for each instruction set. Lane p holds point p; each term is
// formed by the operations of the single call's loop, and each point's
// terms are added to its own extended sum in index order, the points'
// chains side by side.
#ifndef TOLVEX_SUITE_POINT_GROUP_LOOPS_H
#define TOLVEX_SUITE_POINT_GROUP_LOOPS_H

#include <immintrin.h>

#include "extended.h"
#include "shared_lanes_with_suite.h"
#include "point_groups.h"
#include "tolvex.h"

namespace tolvex::groups::lanes {

using tolvex::Extended;
using tolvex::extended_from;
using tolvex::to_long_double;
namespace math = tolvex::math;

// The rows of a group, point p in lane p.
template <typename L>
struct Rows : GroupRows<L::kCount> {
  using GroupRows<L::kCount>::GroupRows;
  using GroupRows<L::kCount>::x;
  // Component i of every point.
  [[gnu::always_inline]] L component(int i) const {
    if constexpr (L::kCount == 8) {
      return L(_mm512_setr_pd(x[0][i], x[1][i], x[2][i], x[3][i], x[4][i], x[5][i], x[6][i], x[7][i]));
    } else {
      return L(_mm256_setr_pd(x[0][i], x[1][i], x[2][i], x[3][i]));
    }
  }
  // Component i of every point, shifted: z = x - shift.
  [[gnu::always_inline]] L shifted(int i, const double *shift) const { return component(i) - L(shift[i]); }
  // Shifted, or as it is for a null shift (the hybrids' parts).
  [[gnu::always_inline]] L at(int i, const double *shift) const {
    return shift != nullptr ? shifted(i, shift) : component(i);
  }
};

#define TOLVEX_EACH_LANE _Pragma("GCC unroll 8") for (int p = 0; p < K; ++p)

// The terms of a block of components are formed on lanes, then added to
// the points' sums: four points' chains side by side in x87 registers, each
// in index order. (Eight chains, or one addition per component from
// memory, spill the accumulators: each 80-bit store and load costs more
// than the addition.)
constexpr int kBlock = 16;

template <int K>
using Terms = double[2][kBlock][K];

// sums[p] = step(... step(sums[p], 0, p) ..., count - 1, p) for the points
// p < points (groups of four), in index order; a sum is an Extended, or
// F9's double.
template <int K, typename Sum, typename Step>
[[gnu::always_inline]] inline void add_block(Sum *sums, int points, int count, Step step) {
  for (int p = 0; p < K && p < points; p += 4) {
    Sum s0 = sums[p], s1 = sums[p + 1], s2 = sums[p + 2], s3 = sums[p + 3];
    for (int j = 0; j < count; ++j) {
      s0 = step(s0, j, p);
      s1 = step(s1, j, p + 1);
      s2 = step(s2, j, p + 2);
      s3 = step(s3, j, p + 3);
    }
    sums[p] = s0;
    sums[p + 1] = s1;
    sums[p + 2] = s2;
    sums[p + 3] = s3;
  }
}

// Runs form(i, j, b) for the components i in [first, last) (j = i's place in
// its block, b = the block's buffer, 0 or 1), and add(count, b) on each
// block once the next one is formed: the chains of one block run while the
// lanes form the next.
template <typename Form, typename Add>
[[gnu::always_inline]] inline void by_blocks(int first, int last, Form form, Add add) {
  int pending = 0;  // components in the block not yet added
  int b = 0;
  for (int start = first; start < last; start += kBlock, b ^= 1) {
    const int count = last - start < kBlock ? last - start : kBlock;
    for (int j = 0; j < count; ++j) form(start + j, j, b);
    if (pending > 0) add(pending, b ^ 1);
    pending = count;
  }
  if (pending > 0) add(pending, b ^ 1);
}

#define TOLVEX_INLINE_LAMBDA __attribute__((always_inline))

template <typename L, typename Result>
void rastrigin(int n, int count, const double *points, Result *out) {
  constexpr int K = L::kCount;
  const Rows<L> rows(n, count, points);
  Extended sum[K];
  TOLVEX_EACH_LANE sum[p] = 0.0;
  Terms<K> terms;
  by_blocks(
      0, n,
      [&](int i, int j, int b) TOLVEX_INLINE_LAMBDA {
        const L z = rows.shifted(i, ::rastrigin);
        L t = math::cos_lanes(z * tolvex::lanes::kTwoPi) * -10.0;
        t = t + z * z;
        store(terms[b][j], t + 10.0);
      },
      [&](int block, int b) TOLVEX_INLINE_LAMBDA {
        add_block<K>(sum, count, block, [&](Extended s, int j, int p) TOLVEX_INLINE_LAMBDA { return s + terms[b][j][p]; });
      });
  for (int p = 0; p < count; ++p) out[p] = result<Result>(tolvex::one_nan(sum[p] + f_bias[3]));
}

template <typename L, typename Result>
void ackley(int n, int count, const double *points, Result *out) {
  constexpr int K = L::kCount;
  const Rows<L> rows(n, count, points);
  // Both sums are doubles: each point's runs in index order in its lane.
  L squares = 0.0;
  L cosines = 0.0;
  for (int i = 0; i < n; ++i) {
    const L z = rows.shifted(i, ::ackley);
    squares = z * z + squares;
    cosines = math::cos_lanes(z * tolvex::lanes::kTwoPi) + cosines;
  }
  const L d = static_cast<double>(n);
  const L e1 = math::exp_lanes(math::square_root(squares / d) * -0.2);
  const L e2 = math::exp_lanes(cosines / d);
  L r = e1 * -20.0;
  r = r - e2;
  r = r + 20.0;
  r = r + tolvex::lanes::kE;
  r = r + f_bias[5];  // in double, as the single call adds it
  double results[K];
  store(results, r);
  for (int p = 0; p < count; ++p) out[p] = results[p];  // (a double, exact in either type)
}

template <typename L, typename Result>
void bohachevsky(int n, int count, const double *points, const double *shift, Result *out) {
  constexpr int K = L::kCount;
  Extended sum[K];
  TOLVEX_EACH_LANE sum[p] = 0.0;
  if (n >= 2) {
    const Rows<L> rows(n, count, points);
    L a = rows.at(0, shift);
    Terms<K> quadratic;
    Terms<K> cosine;
    by_blocks(
        0, n - 1,
        [&](int i, int j, int b) TOLVEX_INLINE_LAMBDA {
          const L c = rows.at(i + 1, shift);
          store(quadratic[b][j], a * a + (c + c) * c);
          const L c1 = math::cos_lanes(a * tolvex::lanes::kThreePi);
          const L c2 = math::cos_lanes(tolvex::lanes::kFourPi * c);
          store(cosine[b][j], 0.7 - (c1 * 0.3 + c2 * 0.4));
          a = c;
        },
        [&](int block, int b) TOLVEX_INLINE_LAMBDA {
          // The two terms of a pair are added separately.
          add_block<K>(sum, count, block, [&](Extended s, int j, int p) TOLVEX_INLINE_LAMBDA {
            return (s + quadratic[b][j][p]) + cosine[b][j][p];
          });
        });
  }
  for (int p = 0; p < count; ++p) out[p] = result<Result>(sum[p]);
}

template <typename L, typename Result>
void schaffer(int n, int count, const double *points, Result *out) {
  constexpr int K = L::kCount;
  Extended sum[K];
  TOLVEX_EACH_LANE sum[p] = 0.0;
  if (n >= 2) {
    const Rows<L> rows(n, count, points);
    L previous = rows.shifted(0, ::f11);
    previous = previous * previous;
    Terms<K> terms;
    by_blocks(
        1, n,
        [&](int i, int j, int b) TOLVEX_INLINE_LAMBDA {
          L e = rows.shifted(i, ::f11);
          e = e * e;
          store(terms[b][j], tolvex::lanes::f10_term(previous + e));
          previous = e;
        },
        [&](int block, int b) TOLVEX_INLINE_LAMBDA {
          add_block<K>(sum, count, block, [&](Extended s, int j, int p) TOLVEX_INLINE_LAMBDA { return s + terms[b][j][p]; });
        });
  }
  for (int p = 0; p < count; ++p) out[p] = result<Result>(sum[p]);
}

// F9's cyclic f10 sum over (z_0, z_1), ..., (z_{n-1}, z_0), z = x - shift
// (f9, or none for the hybrids' parts).
// Its running sum is a double to which each term is added in extended
// precision and rounded: that definition itself, on the x87 unit, each
// point's chain beside the others'.
template <typename L, typename Result>
void cyclic_f10(int n, int count, const double *points, const double *shift, Result *out) {
  constexpr int K = L::kCount;
  const Rows<L> rows(n, count, points);
  double sum[K];
  TOLVEX_EACH_LANE sum[p] = 0.0;
  Terms<K> terms;
  const L first = rows.at(0, shift);
  L a = first;
  by_blocks(
      0, n,
      [&](int i, int j, int b) TOLVEX_INLINE_LAMBDA {
        const L next = i + 1 < n ? rows.at(i + 1, shift) : first;
        store(terms[b][j], tolvex::lanes::f10_term(a * a + next * next));
        a = next;
      },
      [&](int block, int b) TOLVEX_INLINE_LAMBDA {
        add_block<K>(sum, count, block, [&](double s, int j, int p) TOLVEX_INLINE_LAMBDA {
          return static_cast<double>(Extended(terms[b][j][p]) + Extended(s));
        });
      });
  for (int p = 0; p < count; ++p) out[p] = sum[p];  // (a double, exact in either type)
}

// A hybrid: each point split into its two arrays, the even arrays' f10 (or
// Bohachevsky) sums as a group, the odd arrays' function by a single call
// each, as the hybrid itself calls it, and the parts combined as it
// combines them. Only for n < 3 x lanes (group_size).
template <typename L, typename Result>
void hybrid(int number, int n, int count, const double *points, Result *out) {
  constexpr int K = L::kCount;
  const tolvex::hybrid::Split &split = tolvex::hybrid::split_of(number);
  const tolvex::hybrid::Lengths length = tolvex::hybrid::lengths_of(n, split);
  double even[K * 3 * K];
  double odd[K * 3 * K];
  const GroupRows<K> rows(n, count, points);
  for (int p = 0; p < K; ++p) tolvex::hybrid::split(n, rows.x[p], split, even + p * length.even, odd + p * length.odd);
  long double f1[K];
  if (tolvex::hybrid::even_part_is_f10(number)) {
    cyclic_f10<L>(length.even, K, even, nullptr, f1);  // (at least one component at the hybrids' dimensions)
  } else {
    bohachevsky<L>(length.even, K, even, nullptr, f1);
  }
  long double (*const second)(int, const double *) = tolvex::hybrid::odd_part(number);
  for (int p = 0; p < count; ++p) {
    const long double y = second(length.odd, odd + p * length.odd);
    out[p] = result<Result>(extended_from(tolvex::hybrid::combine(number, extended_from(f1[p]), extended_from(y))));
  }
}

#undef TOLVEX_INLINE_LAMBDA
#undef TOLVEX_EACH_LANE

template <typename L, typename Result>
void evaluate(int number, int n, int count, const double *points, Result *out) {
  switch (number) {
    case 4: return rastrigin<L, Result>(n, count, points, out);
    case 6: return ackley<L, Result>(n, count, points, out);
    case 9: return cyclic_f10<L, Result>(n, count, points, ::f9, out);
    case 10: return bohachevsky<L, Result>(n, count, points, ::f10, out);
    case 11: return schaffer<L, Result>(n, count, points, out);
    case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
      return hybrid<L, Result>(number, n, count, points, out);
    default: __builtin_unreachable();  // group_size is 0 for the others
  }
}

}  // namespace tolvex::groups::lanes

#endif  // TOLVEX_SUITE_POINT_GROUP_LOOPS_H
