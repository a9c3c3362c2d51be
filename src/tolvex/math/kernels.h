// The array kernels' instruction-set paths, inside the math layer.
#ifndef TOLVEX_MATH_KERNELS_H
#define TOLVEX_MATH_KERNELS_H

namespace tolvex::math {

#define TOLVEX_DECLARE_ARRAY_KERNELS                                              \
  void cos_each(const double *x, double *y, int n);                               \
  void sin_each(const double *x, double *y, int n);                               \
  void exp_each(const double *x, double *y, int n);                               \
  void quarter_power_each(const double *s, double *y, int n);                     \
  void tenth_power_each(const double *s, double *y, int n);                       \
  void extended_quotient_each(const double *z, const double *r, double *y, int n);

// Four lanes, AVX2 and FMA (kernels_avx2.cpp): only for a CPU that has both.
namespace avx2 {
TOLVEX_DECLARE_ARRAY_KERNELS
}  // namespace avx2

// Eight lanes, AVX-512F (kernels_avx512.cpp): only for a CPU that has it.
namespace avx512 {
TOLVEX_DECLARE_ARRAY_KERNELS
}  // namespace avx512

#undef TOLVEX_DECLARE_ARRAY_KERNELS

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_KERNELS_H
