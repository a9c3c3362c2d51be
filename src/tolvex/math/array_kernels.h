// The array kernels' loops, written once for a lane type L and instantiated
// by the file built for each instruction set (kernels_avx2.cpp,
// kernels_avx512.cpp), whose code runs only on a CPU that has it
// (kernels.cpp decides).
//
// A lane whose argument lies outside its fast path's domain, or whose
// rounding test fails, is recomputed by the scalar correctly rounded
// function. Since the fast paths are correctly rounded wherever they decide,
// every lane gives the scalar function's bits.
#ifndef TOLVEX_MATH_ARRAY_KERNELS_H
#define TOLVEX_MATH_ARRAY_KERNELS_H

#include "lane_functions.h"

namespace tolvex::math {

// y[i] = f(x[i]) for i < n, L::kCount at a time: all_lanes of Fast, whose
// lanes outside its domain or undecided call Scalar. Each block's results are
// stored after its arguments are read, so y may be x.
template <typename L, Decided<L> (*Fast)(L), double (*Scalar)(double)>
[[gnu::always_inline]] inline void each(const double *x, double *y, int n) {
  constexpr int kCount = L::kCount;
  int i = 0;
  for (; i + kCount <= n; i += kCount) store(y + i, all_lanes<L, Fast, Scalar>(load<L>(x + i)));
  if (i == n) return;
  const int rest = n - i;
  if (rest == 1) {  // one scalar call has the shorter latency
    y[i] = Scalar(x[i]);
    return;
  }
  // The last arguments, padded with 1 (inside every domain).
  double out[kCount];
  store(out, all_lanes<L, Fast, Scalar>(load_first<L>(x + i, rest, 1.0)));
  for (int lane = 0; lane < rest; ++lane) y[i + lane] = out[lane];
}

template <typename L>
[[gnu::always_inline]] inline void extended_quotients(const double *z, const double *r, double *y, int n) {
  int i = 0;
  for (; i + L::kCount <= n; i += L::kCount) store(y + i, extended_quotient_lanes(load<L>(z + i), load<L>(r + i)));
  for (; i < n; ++i) y[i] = extended_quotient(z[i], r[i]);
}

// The kernels of one instruction set, in the namespace named by the
// including file.
#define TOLVEX_ARRAY_KERNELS(L)                                                                                   \
  void cos_each(const double *x, double *y, int n) { each<L, cos_decided<L>, correctly_rounded::cos>(x, y, n); } \
  void sin_each(const double *x, double *y, int n) { each<L, sin_decided<L>, correctly_rounded::sin>(x, y, n); } \
  void exp_each(const double *x, double *y, int n) { each<L, exp_decided<L>, correctly_rounded::exp>(x, y, n); } \
  void quarter_power_each(const double *s, double *y, int n) {                                                   \
    each<L, quarter_power_decided<L>, correctly_rounded::quarter_power>(s, y, n);                                \
  }                                                                                                              \
  void tenth_power_each(const double *s, double *y, int n) {                                                     \
    each<L, tenth_power_decided<L>, correctly_rounded::tenth_power>(s, y, n);                                    \
  }                                                                                                              \
  void extended_quotient_each(const double *z, const double *r, double *y, int n) {                              \
    extended_quotients<L>(z, r, y, n);                                                                           \
  }

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_ARRAY_KERNELS_H
