// Four doubles in an AVX2 register, with the operations the fast paths use.
// Each is the IEEE operation of double applied lane by lane (round to
// nearest, no contraction: the including file is built with
// -ffp-contract=off), so a template written for double computes the same
// bits in every lane. Included only by the file built for AVX2 and FMA.
#ifndef TOLVEX_MATH_LANES_H
#define TOLVEX_MATH_LANES_H

#include <immintrin.h>

#include <cstdint>

#if !defined(__AVX2__) || !defined(__FMA__)
#error "lanes.h is for the translation unit built with -mavx2 -mfma"
#endif

namespace tolvex::math {

#define TOLVEX_LANE_OP [[gnu::always_inline]] inline

struct LaneBits;

struct Lanes {
  using Bits = LaneBits;
  using Mask = Lanes;  // (AVX2 compares give a lane mask in a vector)
  static constexpr int kCount = 4;
  static constexpr int kAllLanes = 15;  // mask_bits of a mask that holds in every lane
  __m256d v;
  Lanes() = default;
  TOLVEX_LANE_OP Lanes(__m256d x) : v(x) {}
  TOLVEX_LANE_OP Lanes(double x) : v(_mm256_set1_pd(x)) {}  // NOLINT: broadcast, as a double constant in a formula
};

// 64-bit integer lanes, for the bit fields of the doubles.
struct LaneBits {
  __m256i v;
};

TOLVEX_LANE_OP Lanes operator+(Lanes a, Lanes b) { return _mm256_add_pd(a.v, b.v); }
TOLVEX_LANE_OP Lanes operator-(Lanes a, Lanes b) { return _mm256_sub_pd(a.v, b.v); }
TOLVEX_LANE_OP Lanes operator*(Lanes a, Lanes b) { return _mm256_mul_pd(a.v, b.v); }
TOLVEX_LANE_OP Lanes operator/(Lanes a, Lanes b) { return _mm256_div_pd(a.v, b.v); }
TOLVEX_LANE_OP Lanes operator-(Lanes a) { return _mm256_xor_pd(a.v, _mm256_set1_pd(-0.0)); }  // exact, as -x
TOLVEX_LANE_OP Lanes &operator+=(Lanes &a, Lanes b) { return a = a + b; }

TOLVEX_LANE_OP Lanes fused_multiply_add(Lanes a, Lanes b, Lanes c) { return _mm256_fmadd_pd(a.v, b.v, c.v); }
TOLVEX_LANE_OP Lanes square_root(Lanes a) { return _mm256_sqrt_pd(a.v); }
TOLVEX_LANE_OP Lanes magnitude(Lanes a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v); }
TOLVEX_LANE_OP Lanes flip_sign(Lanes a, Lanes sign_bits) { return _mm256_xor_pd(a.v, sign_bits.v); }

// A lane mask: all ones where the comparison holds (false for NaN).
TOLVEX_LANE_OP Lanes equal(Lanes a, Lanes b) { return _mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ); }
TOLVEX_LANE_OP Lanes less(Lanes a, Lanes b) { return _mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ); }
TOLVEX_LANE_OP Lanes both(Lanes a, Lanes b) { return _mm256_and_pd(a.v, b.v); }
TOLVEX_LANE_OP Lanes but_not(Lanes mask, Lanes excluded) { return _mm256_andnot_pd(excluded.v, mask.v); }
TOLVEX_LANE_OP int mask_bits(Lanes mask) { return _mm256_movemask_pd(mask.v); }

// Loads of L::kCount doubles: load<Lanes>(p).
template <typename L>
L load(const double *p);
template <typename L>
L load_first(const double *p, int count, double pad);

template <>
TOLVEX_LANE_OP Lanes load<Lanes>(const double *p) {
  return _mm256_loadu_pd(p);
}
TOLVEX_LANE_OP void store(double *p, Lanes a) { _mm256_storeu_pd(p, a.v); }

TOLVEX_LANE_OP LaneBits bits(Lanes a) { return {_mm256_castpd_si256(a.v)}; }
TOLVEX_LANE_OP Lanes from_bits(LaneBits a) { return _mm256_castsi256_pd(a.v); }
TOLVEX_LANE_OP LaneBits operator+(LaneBits a, LaneBits b) { return {_mm256_add_epi64(a.v, b.v)}; }
TOLVEX_LANE_OP LaneBits operator-(LaneBits a, LaneBits b) { return {_mm256_sub_epi64(a.v, b.v)}; }
TOLVEX_LANE_OP LaneBits operator&(LaneBits a, LaneBits b) { return {_mm256_and_si256(a.v, b.v)}; }
TOLVEX_LANE_OP LaneBits operator|(LaneBits a, LaneBits b) { return {_mm256_or_si256(a.v, b.v)}; }
TOLVEX_LANE_OP LaneBits operator>>(LaneBits a, int n) { return {_mm256_srli_epi64(a.v, n)}; }  // logical
TOLVEX_LANE_OP LaneBits operator<<(LaneBits a, int n) { return {_mm256_slli_epi64(a.v, n)}; }
TOLVEX_LANE_OP Lanes is_zero(LaneBits a) { return _mm256_castsi256_pd(_mm256_cmpeq_epi64(a.v, _mm256_setzero_si256())); }
// x in every lane of L's bits: lane_bits<Lanes>(x).
template <typename L>
typename L::Bits lane_bits(std::uint64_t x);
template <>
TOLVEX_LANE_OP LaneBits lane_bits<Lanes>(std::uint64_t x) {
  return {_mm256_set1_epi64x(static_cast<long long>(x))};
}

// The first count (1 to 4) values from p, the other lanes `pad`. A short
// block is read one value at a time: a vector load of values just stored one
// by one (as the objectives store their arguments) would wait for those
// stores to reach the cache.
template <>
TOLVEX_LANE_OP Lanes load_first<Lanes>(const double *p, int count, double pad) {
  if (count == 4) return _mm256_loadu_pd(p);
  return _mm256_setr_pd(p[0], count > 1 ? p[1] : pad, count > 2 ? p[2] : pad, pad);
}

// Up to four columns of a table's rows, read lane by lane.
template <typename L>
struct Columns {
  L c0, c1, c2, c3;
};
using FourColumns = Columns<Lanes>;

// Rows read lane by lane: four row loads and a transpose, which on the CPUs
// measured has less latency than a gather per column.

// Rows of four doubles; lane k reads row index[k].
TOLVEX_LANE_OP FourColumns rows_of_four(const double *table, LaneBits index) {
  const __m256d r0 = _mm256_loadu_pd(table + 4 * _mm256_extract_epi64(index.v, 0));
  const __m256d r1 = _mm256_loadu_pd(table + 4 * _mm256_extract_epi64(index.v, 1));
  const __m256d r2 = _mm256_loadu_pd(table + 4 * _mm256_extract_epi64(index.v, 2));
  const __m256d r3 = _mm256_loadu_pd(table + 4 * _mm256_extract_epi64(index.v, 3));
  const __m256d even01 = _mm256_unpacklo_pd(r0, r1);  // r0[0] r1[0] r0[2] r1[2]
  const __m256d odd01 = _mm256_unpackhi_pd(r0, r1);   // r0[1] r1[1] r0[3] r1[3]
  const __m256d even23 = _mm256_unpacklo_pd(r2, r3);
  const __m256d odd23 = _mm256_unpackhi_pd(r2, r3);
  return {_mm256_permute2f128_pd(even01, even23, 0x20), _mm256_permute2f128_pd(odd01, odd23, 0x20),
          _mm256_permute2f128_pd(even01, even23, 0x31), _mm256_permute2f128_pd(odd01, odd23, 0x31)};
}

// Rows of two doubles; lane k reads row index[k].
TOLVEX_LANE_OP FourColumns rows_of_two(const double *table, LaneBits index) {
  const __m128d r0 = _mm_loadu_pd(table + 2 * _mm256_extract_epi64(index.v, 0));
  const __m128d r1 = _mm_loadu_pd(table + 2 * _mm256_extract_epi64(index.v, 1));
  const __m128d r2 = _mm_loadu_pd(table + 2 * _mm256_extract_epi64(index.v, 2));
  const __m128d r3 = _mm_loadu_pd(table + 2 * _mm256_extract_epi64(index.v, 3));
  const __m256d rows02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(r0), r2, 1);  // r0[0] r0[1] r2[0] r2[1]
  const __m256d rows13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(r1), r3, 1);
  return {_mm256_unpacklo_pd(rows02, rows13), _mm256_unpackhi_pd(rows02, rows13), Lanes(0.0), Lanes(0.0)};
}

#undef TOLVEX_LANE_OP

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_LANES_H
