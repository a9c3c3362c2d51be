// Eight doubles in an AVX-512 register, with the operations of lanes.h.
// Each is the IEEE operation of double applied lane by lane (round to
// nearest, no contraction), so the fast paths written for double compute
// the same bits in every lane. Only AVX-512F instructions are used; compares
// give a mask register. Included only by the files built with -mavx512f.
#ifndef TOLVEX_MATH_EIGHT_LANES_H
#define TOLVEX_MATH_EIGHT_LANES_H

#include <immintrin.h>

#include <cstdint>

#include "lanes.h"

#if !defined(__AVX512F__)
#error "eight_lanes.h is for the translation units built with -mavx512f"
#endif

namespace tolvex::math {

#define TOLVEX_LANE_OP [[gnu::always_inline]] inline

struct EightLaneBits;

// A lane mask: bit k set where the condition holds in lane k.
struct EightLaneMask {
  __mmask8 m;
};

struct EightLanes {
  using Bits = EightLaneBits;
  using Mask = EightLaneMask;
  static constexpr int kCount = 8;
  static constexpr int kAllLanes = 255;
  __m512d v;
  EightLanes() = default;
  TOLVEX_LANE_OP EightLanes(__m512d x) : v(x) {}
  TOLVEX_LANE_OP EightLanes(double x) : v(_mm512_set1_pd(x)) {}  // NOLINT: broadcast, as a double constant in a formula
};

struct EightLaneBits {
  __m512i v;
};

TOLVEX_LANE_OP EightLaneBits bits(EightLanes a) { return {_mm512_castpd_si512(a.v)}; }
TOLVEX_LANE_OP EightLanes from_bits(EightLaneBits a) { return _mm512_castsi512_pd(a.v); }
template <>
TOLVEX_LANE_OP EightLaneBits lane_bits<EightLanes>(std::uint64_t x) {
  return {_mm512_set1_epi64(static_cast<long long>(x))};
}

TOLVEX_LANE_OP EightLanes operator+(EightLanes a, EightLanes b) { return _mm512_add_pd(a.v, b.v); }
TOLVEX_LANE_OP EightLanes operator-(EightLanes a, EightLanes b) { return _mm512_sub_pd(a.v, b.v); }
TOLVEX_LANE_OP EightLanes operator*(EightLanes a, EightLanes b) { return _mm512_mul_pd(a.v, b.v); }
TOLVEX_LANE_OP EightLanes operator/(EightLanes a, EightLanes b) { return _mm512_div_pd(a.v, b.v); }
TOLVEX_LANE_OP EightLanes operator-(EightLanes a) {  // exact, as -x
  return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a.v), _mm512_set1_epi64(INT64_MIN)));
}
TOLVEX_LANE_OP EightLanes &operator+=(EightLanes &a, EightLanes b) { return a = a + b; }

TOLVEX_LANE_OP EightLanes fused_multiply_add(EightLanes a, EightLanes b, EightLanes c) {
  return _mm512_fmadd_pd(a.v, b.v, c.v);
}
TOLVEX_LANE_OP EightLanes square_root(EightLanes a) { return _mm512_sqrt_pd(a.v); }
TOLVEX_LANE_OP EightLanes magnitude(EightLanes a) {
  return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(a.v), _mm512_set1_epi64(INT64_MAX)));
}
TOLVEX_LANE_OP EightLanes flip_sign(EightLanes a, EightLanes sign_bits) {
  return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a.v), _mm512_castpd_si512(sign_bits.v)));
}

// (false for NaN, as the four-lane compares)
TOLVEX_LANE_OP EightLaneMask equal(EightLanes a, EightLanes b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ)}; }
TOLVEX_LANE_OP EightLaneMask less(EightLanes a, EightLanes b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)}; }
TOLVEX_LANE_OP EightLaneMask both(EightLaneMask a, EightLaneMask b) { return {static_cast<__mmask8>(a.m & b.m)}; }
TOLVEX_LANE_OP EightLaneMask but_not(EightLaneMask mask, EightLaneMask excluded) {
  return {static_cast<__mmask8>(mask.m & ~excluded.m)};
}
TOLVEX_LANE_OP int mask_bits(EightLaneMask mask) { return mask.m; }

TOLVEX_LANE_OP EightLaneBits operator+(EightLaneBits a, EightLaneBits b) { return {_mm512_add_epi64(a.v, b.v)}; }
TOLVEX_LANE_OP EightLaneBits operator-(EightLaneBits a, EightLaneBits b) { return {_mm512_sub_epi64(a.v, b.v)}; }
TOLVEX_LANE_OP EightLaneBits operator&(EightLaneBits a, EightLaneBits b) { return {_mm512_and_si512(a.v, b.v)}; }
TOLVEX_LANE_OP EightLaneBits operator|(EightLaneBits a, EightLaneBits b) { return {_mm512_or_si512(a.v, b.v)}; }
TOLVEX_LANE_OP EightLaneBits operator>>(EightLaneBits a, int n) { return {_mm512_srli_epi64(a.v, n)}; }  // logical
TOLVEX_LANE_OP EightLaneBits operator<<(EightLaneBits a, int n) { return {_mm512_slli_epi64(a.v, n)}; }
TOLVEX_LANE_OP EightLaneMask is_zero(EightLaneBits a) { return {_mm512_cmpeq_epi64_mask(a.v, _mm512_setzero_si512())}; }

template <>
TOLVEX_LANE_OP EightLanes load<EightLanes>(const double *p) { return _mm512_loadu_pd(p); }
TOLVEX_LANE_OP void store(double *p, EightLanes a) { _mm512_storeu_pd(p, a.v); }

// The first count (1 to 8) values from p, the other lanes `pad`. A short
// block is read in halves, one value at a time, as on four lanes: a masked
// vector load of values just stored one by one would wait for the stores to
// reach the cache.
template <>
TOLVEX_LANE_OP EightLanes load_first<EightLanes>(const double *p, int count, double pad) {
  if (count == 8) return _mm512_loadu_pd(p);
  const __m256d low = count >= 4 ? _mm256_loadu_pd(p) : load_first<Lanes>(p, count, pad).v;
  const __m256d high = count > 4 ? load_first<Lanes>(p + 4, count - 4, pad).v : _mm256_set1_pd(pad);
  return _mm512_insertf64x4(_mm512_castpd256_pd512(low), high, 1);
}

// The eight row indices as integers, extracted from the register (a
// round trip through memory would wait for the vector store to forward).
struct Rows {
  __m256i low, high;
  TOLVEX_LANE_OP explicit Rows(EightLaneBits index)
      : low(_mm512_castsi512_si256(index.v)), high(_mm512_extracti64x4_epi64(index.v, 1)) {}
  TOLVEX_LANE_OP std::int64_t operator[](int k) const {
    switch (k) {
      case 0: return _mm256_extract_epi64(low, 0);
      case 1: return _mm256_extract_epi64(low, 1);
      case 2: return _mm256_extract_epi64(low, 2);
      case 3: return _mm256_extract_epi64(low, 3);
      case 4: return _mm256_extract_epi64(high, 0);
      case 5: return _mm256_extract_epi64(high, 1);
      case 6: return _mm256_extract_epi64(high, 2);
      default: return _mm256_extract_epi64(high, 3);
    }
  }
};

// Columns of a table's rows of four, lane k reading row index[k]: eight row
// loads and a transpose, as on four lanes (a gather per column costs more on
// the CPUs measured). (Rows of two, exp's table, are not read on eight
// lanes: lane_functions.h forms them in registers.)
TOLVEX_LANE_OP Columns<EightLanes> rows_of_four(const double *table, EightLaneBits index) {
  const Rows row(index);
  auto pair = [&](int a, int b) {  // rows a and b in the low and high halves
    return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(table + 4 * row[a])),
                              _mm256_loadu_pd(table + 4 * row[b]), 1);
  };
  const __m512d r02 = pair(0, 2), r13 = pair(1, 3), r46 = pair(4, 6), r57 = pair(5, 7);
  // Quarters (128 bits) of even0123: r0[0] r1[0] | r0[2] r1[2] | r2[0] r3[0] | r2[2] r3[2].
  const __m512d even0123 = _mm512_unpacklo_pd(r02, r13), odd0123 = _mm512_unpackhi_pd(r02, r13);
  const __m512d even4567 = _mm512_unpacklo_pd(r46, r57), odd4567 = _mm512_unpackhi_pd(r46, r57);
  // Quarters 0 and 2 of the first, then 0 and 2 of the second (0x88); 1 and 3 (0xDD).
  return {_mm512_shuffle_f64x2(even0123, even4567, 0x88), _mm512_shuffle_f64x2(odd0123, odd4567, 0x88),
          _mm512_shuffle_f64x2(even0123, even4567, 0xDD), _mm512_shuffle_f64x2(odd0123, odd4567, 0xDD)};
}

#undef TOLVEX_LANE_OP

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_EIGHT_LANES_H
