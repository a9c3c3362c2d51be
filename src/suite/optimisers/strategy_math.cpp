// The evolution strategies' arithmetic: see strategy_math.h.
#include "strategy_math.h"

#include <cmath>
#include <cstdint>

#include "fixed_point.h"
#include "math_calls.h"

namespace tolvex::optimisers {
namespace {

using math::uint128;

// Unsigned fixed point: W + 1 little-endian words, the value times 2^(64 W);
// the top word is the integer part.
template <int W>
struct Number {
  std::uint64_t w[W + 1] = {};
};

template <int W>
bool is_zero(const Number<W> &a) {
  for (std::uint64_t word : a.w) {
    if (word != 0) return false;
  }
  return true;
}

template <int W>
bool less(const Number<W> &a, const Number<W> &b) {
  for (int i = W; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
  }
  return false;
}

template <int W>
Number<W> plus(const Number<W> &a, const Number<W> &b) {
  Number<W> r;
  uint128 carry = 0;
  for (int i = 0; i <= W; ++i) {
    carry += static_cast<uint128>(a.w[i]) + b.w[i];
    r.w[i] = static_cast<std::uint64_t>(carry);
    carry >>= 64;
  }
  return r;
}

// a - b for a >= b.
template <int W>
Number<W> minus(const Number<W> &a, const Number<W> &b) {
  Number<W> r;
  std::uint64_t borrow = 0;
  for (int i = 0; i <= W; ++i) {
    const std::uint64_t d = a.w[i] - b.w[i];
    const std::uint64_t out = (a.w[i] < b.w[i]) || (d < borrow);
    r.w[i] = d - borrow;
    borrow = out;
  }
  return r;
}

// a * k, exact (the callers keep it below 2^64 in the top word).
template <int W>
Number<W> times(const Number<W> &a, std::uint64_t k) {
  Number<W> r;
  uint128 carry = 0;
  for (int i = 0; i <= W; ++i) {
    carry += static_cast<uint128>(a.w[i]) * k;
    r.w[i] = static_cast<std::uint64_t>(carry);
    carry >>= 64;
  }
  return r;
}

// (high 2^64 + low) / d and its remainder, for high < d: one instruction on
// x86-64, the compiler's 128-bit division elsewhere (the same integers).
inline std::uint64_t divide_words(std::uint64_t high, std::uint64_t low, std::uint64_t d, std::uint64_t *remainder) {
#if defined(__x86_64__)
  std::uint64_t q, r;
  asm("divq %4" : "=a"(q), "=d"(r) : "a"(low), "d"(high), "rm"(d));
  *remainder = r;
  return q;
#else
  const uint128 part = (static_cast<uint128>(high) << 64) | low;
  *remainder = static_cast<std::uint64_t>(part % d);
  return static_cast<std::uint64_t>(part / d);
#endif
}

// floor(a / d) for 1 <= d < 2^64: an error below one unit, never upwards.
template <int W>
Number<W> over(const Number<W> &a, std::uint64_t d) {
  Number<W> r;
  std::uint64_t remainder = 0;
  for (int i = W; i >= 0; --i) r.w[i] = divide_words(remainder, a.w[i], d, &remainder);
  return r;
}

// a * b truncated to the format (both below 1 here): an error below one unit.
template <int W>
Number<W> product(const Number<W> &a, const Number<W> &b) {
  std::uint64_t p[2 * (W + 1)];
  math::multiply_words(a.w, W + 1, b.w, W + 1, p);
  Number<W> r;
  for (int i = 0; i <= W; ++i) r.w[i] = p[W + i];
  return r;
}

// atanh(z) for z = d / s, 0 <= d < s < 2^64, |z| <= 1/3, by its series
// z + z^3/3 + z^5/5 + ...; *units receives a bound on the error, in units
// of 2^(-64 W).
//
// With u the unit: Z = z - e0, 0 <= e0 < u; z2 = Z^2 less below 1.7 u
// (Z^2 differs from z^2 by below 2 z u <= 0.67 u, and the product
// truncates below u). Each power T_j = T_{j-1} z2 then differs from
// z^(2j+1) by below 1.7 |z| u + e_{j-1} z^2 + u, whose bound stays below
// 2u for |z| <= 1/3; dividing by 2j + 1 truncates below u more. So every
// term errs below 3u. The loop stops at the first T_j that is 0, where the
// exact z^(2j+1) is below 2u, and the rest of the series, below
// 2u / (1 - 1/9), is the last 3u of the bound.
template <int W>
Number<W> atanh_ratio(std::uint64_t d, std::uint64_t s, std::uint64_t *units) {
  Number<W> numerator;
  numerator.w[W] = d;
  const Number<W> z = over(numerator, s);
  const Number<W> z2 = product(z, z);
  Number<W> sum, power = z;
  std::uint64_t terms = 0;
  for (std::uint64_t k = 1; !is_zero(power); k += 2, ++terms) {
    sum = plus(sum, over(power, k));
    power = product(power, z2);
  }
  *units = 3 * terms + 3;
  return sum;
}

template <int W>
bool log_ratio_in(std::uint64_t p, std::uint64_t q, double *result) {
  // p / q = 2^k P / Q with P / Q in [2/3, 4/3), so that |z| <= 1/5; P and Q
  // keep p's or q's bit length, below 2^62 + 1, so 3 P and P + Q fit.
  int a = 0, b = 0;  // P = p 2^a, Q = q 2^b
  const int bp = 64 - __builtin_clzll(p), bq = 64 - __builtin_clzll(q);
  if (bp < bq) a = bq - bp;
  if (bq < bp) b = bp - bq;
  std::uint64_t P = p << a, Q = q << b;  // the same bit length, so P / Q in (1/2, 2)
  if (3 * P >= 4 * Q) {
    Q <<= 1;
    ++b;
  } else if (3 * P < 2 * Q) {
    P <<= 1;
    ++a;
  }
  const int k = b - a;  // ln(p / q) = k ln 2 + ln(P / Q)
  // ln 2 = 2 atanh(1/3), once; ln(P / Q) = 2 atanh((P - Q) / (P + Q)), of
  // P's sign.
  static std::uint64_t e_log2 = 0;
  static const Number<W> half_ln2 = atanh_ratio<W>(1, 3, &e_log2);
  std::uint64_t e_rest = 0;
  const bool rest_negative = P < Q;
  const Number<W> half_rest = atanh_ratio<W>(rest_negative ? Q - P : P - Q, P + Q, &e_rest);
  const unsigned magnitude_k = static_cast<unsigned>(k < 0 ? -k : k);
  const Number<W> whole = times(half_ln2, 2 * std::uint64_t{magnitude_k});
  const Number<W> rest = times(half_rest, 2);
  const bool whole_negative = k < 0;
  Number<W> m;
  bool negative;
  if (whole_negative == rest_negative) {
    m = plus(whole, rest);
    negative = rest_negative;
  } else if (less(rest, whole)) {
    m = minus(whole, rest);
    negative = whole_negative;
  } else {
    m = minus(rest, whole);
    negative = rest_negative;
  }
  if (is_zero(m)) return false;
  // The error, in units: 2 |k| e_log2 + 2 e_rest, below 2^bound.
  const std::uint64_t error = 2 * magnitude_k * e_log2 + 2 * e_rest;
  const int bound = 64 - __builtin_clzll(error);
  const int error_bits = math::bit_length(m.w, W + 1) - 1 - bound;
  return math::round_to_double(m.w, W + 1, -64 * W, error_bits, negative, result) && error_bits > 60;
}

}  // namespace

double log_ratio(std::uint64_t p, std::uint64_t q) {
  if (p == q) return 0.0;
  double result = 0.0;
  if (log_ratio_in<3>(p, q, &result)) return result;
  // ln(p / q) is transcendental for p != q, never a midpoint, so more bits
  // decide; 448 bits are far beyond any case met here, and the rounding of
  // that value is returned in any case (the same bits everywhere).
  log_ratio_in<7>(p, q, &result);
  return result;
}

namespace {

#include "ziggurat.inc"

// ln u for u = k 2^-53, 1 <= k <= 2^53, correctly rounded.
double log_of_unit(std::uint64_t k) { return log_ratio(k, std::uint64_t{1} << 53); }

}  // namespace

double normal(Rng &rng) {
  for (;;) {
    // One 64-bit draw: its top 53 bits give u, uniform in [-1, 1); its low 7
    // bits the layer.
    const std::uint64_t bits = rng.next();
    const double u = static_cast<double>(bits >> 11) * 0x1p-52 - 1.0;
    const int i = static_cast<int>(bits & 127);
    if (std::fabs(u) < kZigguratRatio[i]) return u * kZigguratX[i];  // inside layer i's rectangle
    if (i == 0) {
      // The base layer's tail beyond R, by Marsaglia's method:
      // x = ln(U1) / R, y = ln(U2), accepted when -2 y >= x^2.
      for (;;) {
        const double x = log_of_unit((rng.next() >> 11) + 1) / kZigguratR;
        const double y = log_of_unit((rng.next() >> 11) + 1);
        if (-2.0 * y >= x * x) return u < 0 ? x - kZigguratR : kZigguratR - x;
      }
    }
    // The wedge between layers i and i + 1: under the density, or again.
    const double x = u * kZigguratX[i];
    const double f0 = math::exp(-0.5 * (kZigguratX[i] * kZigguratX[i] - x * x));
    const double f1 = math::exp(-0.5 * (kZigguratX[i + 1] * kZigguratX[i + 1] - x * x));
    if (f1 + rng.unit() * (f0 - f1) < 1.0) return x;
  }
}

void jacobi_eigen(int n, std::vector<double> &a, std::vector<double> &v) {
  // Into the starting basis: a <- v^T a v, nearly diagonal when v holds the
  // previous eigenvectors.
  std::vector<double> t(static_cast<std::size_t>(n) * n, 0.0), b(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a[i * n + k] * v[k * n + j];
      t[i * n + j] = s;
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += v[k * n + i] * t[k * n + j];
      b[i * n + j] = s;
      b[j * n + i] = s;
    }
  }
  a.swap(b);
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0, diagonal = 0.0;
    for (int i = 0; i < n; ++i) {
      diagonal += a[i * n + i] * a[i * n + i];
      for (int j = i + 1; j < n; ++j) off += a[i * n + j] * a[i * n + j];
    }
    if (!(off > 1e-30 * diagonal)) break;  // off-diagonal below 1e-15 of the diagonal's norm
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double apq = a[p * n + q];
        if (apq == 0.0) continue;
        const double app = a[p * n + p], aqq = a[q * n + q];
        // The rotation that zeroes a[p][q]: t = sign(theta) / (|theta| + sqrt(theta^2 + 1)).
        const double theta = (aqq - app) / (2.0 * apq);
        const double tan = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(tan * tan + 1.0), s = tan * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
        a[p * n + q] = 0.0;
        a[q * n + p] = 0.0;
        for (int k = 0; k < n; ++k) {
          const double vkp = v[k * n + p], vkq = v[k * n + q];
          v[k * n + p] = c * vkp - s * vkq;
          v[k * n + q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

}  // namespace tolvex::optimisers
