// The evolution strategies' arithmetic: see strategy_math.h.
#include "strategy_math.h"

#include <cmath>
#include <cstdint>

#include "shared_with_suite.h"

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

namespace {

// What follows a draw outside its layer's rectangle (one in 85): the tail,
// or the wedge, and again from a new draw when that rejects it.
double normal_beyond(Rng &rng, std::uint64_t bits);

// One draw: its top 53 bits give u, uniform in [-1, 1); its low 7 bits the
// layer. Inside layer i's rectangle the variate is u x[i].
inline double normal_from(Rng &rng, std::uint64_t bits) {
  const double u = static_cast<double>(bits >> 11) * 0x1p-52 - 1.0;
  const int i = static_cast<int>(bits & 127);
  if (std::fabs(u) < kZigguratRatio[i]) return u * kZigguratX[i];
  return normal_beyond(rng, bits);
}

double normal_beyond(Rng &rng, std::uint64_t bits) {
  for (;;) {
    const double u = static_cast<double>(bits >> 11) * 0x1p-52 - 1.0;
    const int i = static_cast<int>(bits & 127);
    if (std::fabs(u) < kZigguratRatio[i]) return u * kZigguratX[i];  // a new draw's rectangle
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
    bits = rng.next();
  }
}

}  // namespace

double normal(Rng &rng) { return normal_from(rng, rng.next()); }

void normals(Rng &rng, double *out, int count) {
  for (int k = 0; k < count; ++k) out[k] = normal_from(rng, rng.next());
}

namespace {

// sqrt(a^2 + b^2) without overflow or underflow of the squares: + - * /
// and sqrt alone, so the same bits everywhere (libm's hypot may differ).
double hypotenuse(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  if (a < b) std::swap(a, b);
  if (a == 0.0) return 0.0;
  const double r = b / a;
  return a * std::sqrt(1.0 + r * r);
}

// Householder reduction of the symmetric a (row-major) to tridiagonal form
// T = Q^T A Q: the diagonal into d, the subdiagonal into e (e[k] = T[k][k-1],
// e[0] = 0), and Q^T into qt (row k of qt is column k of Q). Golub and Van
// Loan, Matrix Computations, 4th ed., algorithm 8.3.1, with the reflections
// of their algorithm 5.1.1; a is overwritten.
TOLVEX_VECTOR_CLONES void tridiagonalise(int n, std::vector<double> &a, std::vector<double> &d, std::vector<double> &e,
                    std::vector<double> &qt) {
  std::vector<double> v(n), p(n), betas(n, 0.0), vs(static_cast<std::size_t>(n) * n, 0.0);
  e.assign(n, 0.0);
  for (int k = 0; k + 2 < n; ++k) {
    // The reflection H = I - beta v v^T (v[k+1] = 1) that maps the column
    // below the diagonal, x = a[k+1..n-1][k], onto a multiple of its first axis.
    const double x0 = a[(k + 1) * n + k];
    double sigma = 0.0;
    for (int i = k + 2; i < n; ++i) sigma += a[i * n + k] * a[i * n + k];
    if (sigma == 0.0) {
      e[k + 1] = x0;  // already reduced: H = I
      continue;
    }
    const double mu = std::sqrt(x0 * x0 + sigma);
    const double v0 = x0 <= 0.0 ? x0 - mu : -sigma / (x0 + mu);
    const double beta = 2.0 * (v0 * v0) / (sigma + v0 * v0);
    v[k + 1] = 1.0;
    for (int i = k + 2; i < n; ++i) v[i] = a[i * n + k] / v0;
    // The trailing block A22 <- H A22 H = A22 - v w^T - w v^T, with p = beta A22 v
    // and w = p - (beta / 2) (p . v) v. Both triangles are kept, so that A22 v
    // is a sum of A22's rows (each p[i] summed over j in order), whose loops
    // over i are independent.
    for (int i = k + 1; i < n; ++i) p[i] = 0.0;
    for (int j = k + 1; j < n; ++j) {
      const double *aj = &a[static_cast<std::size_t>(j) * n], vj = v[j];
      for (int i = k + 1; i < n; ++i) p[i] += aj[i] * vj;
    }
    for (int i = k + 1; i < n; ++i) p[i] = beta * p[i];
    double pv = 0.0;
    for (int i = k + 1; i < n; ++i) pv += p[i] * v[i];
    const double half = 0.5 * beta * pv;
    for (int i = k + 1; i < n; ++i) p[i] = p[i] - half * v[i];  // w, in place
    for (int i = k + 1; i < n; ++i) {
      double *ai = &a[static_cast<std::size_t>(i) * n];
      const double vi = v[i], pi = p[i];
      for (int j = k + 1; j < n; ++j) ai[j] = ai[j] - (vi * p[j] + pi * v[j]);
    }
    e[k + 1] = mu;  // H x = mu e_1: the new subdiagonal entry
    betas[k] = beta;
    for (int i = k + 1; i < n; ++i) vs[static_cast<std::size_t>(k) * n + i] = v[i];
  }
  if (n >= 2) e[n - 1] = a[(n - 1) * n + (n - 2)];
  d.resize(n);
  for (int i = 0; i < n; ++i) d[i] = a[i * n + i];
  // Q = H_0 H_1 ... H_{n-3}, accumulated backwards (each H_k touches rows and
  // columns k+1 .. n-1 only); then transposed into qt.
  std::vector<double> q(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) q[i * n + i] = 1.0;
  for (int k = n - 3; k >= 0; --k) {
    if (betas[k] == 0.0) continue;
    const double *vk = &vs[static_cast<std::size_t>(k) * n];
    for (int j = k + 1; j < n; ++j) p[j] = 0.0;  // p = v^T Q_sub, row by row
    for (int i = k + 1; i < n; ++i) {
      for (int j = k + 1; j < n; ++j) p[j] += vk[i] * q[i * n + j];
    }
    for (int i = k + 1; i < n; ++i) {
      const double scaled = betas[k] * vk[i];
      for (int j = k + 1; j < n; ++j) q[i * n + j] = q[i * n + j] - scaled * p[j];
    }
  }
  qt.resize(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) qt[j * n + i] = q[i * n + j];
  }
}

TOLVEX_VECTOR_CLONES bool eigen(int n, std::vector<double> &a, std::vector<double> &values,
                                std::vector<double> &vectors) {
  std::vector<double> e;
  tridiagonalise(n, a, values, e, vectors);
  std::vector<double> &d = values;
  // The implicit symmetric QR algorithm with Wilkinson's shift on T (Golub
  // and Van Loan, algorithm 8.3.2): each step chases the bulge of one Givens
  // rotation down the unreduced block l..m; every rotation is applied to the
  // rows of Q^T, so that they converge to the eigenvectors.
  const double eps = 0x1p-52;
  long steps = 0;
  const long most_steps = 30L * n + 30;
  for (;;) {
    // Negligible subdiagonal entries are set to zero; m is the bottom of the
    // lowest unreduced block, l its top.
    for (int k = 1; k < n; ++k) {
      if (std::fabs(e[k]) <= eps * (std::fabs(d[k - 1]) + std::fabs(d[k]))) e[k] = 0.0;
    }
    int m = n - 1;
    while (m > 0 && e[m] == 0.0) --m;
    if (m == 0) return true;
    int l = m - 1;
    while (l > 0 && e[l] != 0.0) --l;
    if (++steps > most_steps) return false;
    const double delta = 0.5 * (d[m - 1] - d[m]);
    const double root = hypotenuse(delta, e[m]);
    const double shift = d[m] - (e[m] * e[m]) / (delta + (delta >= 0.0 ? root : -root));
    double x = d[l] - shift, z = e[l + 1];
    for (int k = l; k < m; ++k) {
      // G = [c s; -s c] in the plane (k, k+1), with G^T (x, z) = (r, 0).
      const double r = hypotenuse(x, z);
      const double c = x / r, s = -z / r;
      if (k > l) e[k] = r;  // the bulge below e[k] is chased away
      const double dk = d[k], ek = e[k + 1], dk1 = d[k + 1];
      const double cc = c * c, ss = s * s, cs = c * s;
      d[k] = (cc * dk - 2.0 * cs * ek) + ss * dk1;
      d[k + 1] = (ss * dk + 2.0 * cs * ek) + cc * dk1;
      e[k + 1] = cs * (dk - dk1) + (cc - ss) * ek;
      if (k + 1 < m) {
        const double below = e[k + 2];
        z = -s * below;  // the new bulge, T[k+2][k]
        e[k + 2] = c * below;
        x = e[k + 1];
      }
      double *row = &vectors[static_cast<std::size_t>(k) * n], *next = row + n;
      for (int i = 0; i < n; ++i) {
        const double u = row[i], w = next[i];
        row[i] = c * u - s * w;
        next[i] = s * u + c * w;
      }
    }
  }
}

}  // namespace

bool symmetric_eigen(int n, std::vector<double> &a, std::vector<double> &values, std::vector<double> &vectors) {
  return eigen(n, a, values, vectors);
}

}  // namespace tolvex::optimisers
