// The judge of the math layer: MPFR's correctly rounded cos, sin, exp and
// pow, rounded to double with double's exponent range (subnormals
// included). Tests and tools only; MPFR is never linked into the libraries.
#ifndef TOLVEX_COMMON_MATH_REFERENCE_H
#define TOLVEX_COMMON_MATH_REFERENCE_H

#include <dlfcn.h>
#include <mpfr.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "math_calls.h"

namespace tolvex::reference {

enum class MathFunction { cos, sin, exp, quarter_power, tenth_power };
constexpr MathFunction kMathFunctions[] = {MathFunction::cos, MathFunction::sin, MathFunction::exp,
                                           MathFunction::quarter_power, MathFunction::tenth_power};

inline const char *name_of(MathFunction f) {
  switch (f) {
    case MathFunction::cos: return "cos";
    case MathFunction::sin: return "sin";
    case MathFunction::exp: return "exp";
    case MathFunction::quarter_power: return "pow025";
    case MathFunction::tenth_power: return "pow01";
  }
  return "?";
}

inline bool math_function_named(const std::string &name, MathFunction *f) {
  for (MathFunction g : kMathFunctions) {
    if (name == name_of(g)) {
      *f = g;
      return true;
    }
  }
  return false;
}

// The library's correctly rounded function.
inline double evaluate(MathFunction f, double x) {
  namespace cr = tolvex::math::correctly_rounded;
  switch (f) {
    case MathFunction::cos: return cr::cos(x);
    case MathFunction::sin: return cr::sin(x);
    case MathFunction::exp: return cr::exp(x);
    case MathFunction::quarter_power: return cr::quarter_power(x);
    case MathFunction::tenth_power: return cr::tenth_power(x);
  }
  return 0;
}

// The array kernel of f on path k: y[i] = f(x[i]) for i < n.
inline void evaluate_each(tolvex::math::correctly_rounded::Kernels k, MathFunction f, const double *x, double *y,
                          int n) {
  namespace cr = tolvex::math::correctly_rounded;
  switch (f) {
    case MathFunction::cos: return cr::cos_each(k, x, y, n);
    case MathFunction::sin: return cr::sin_each(k, x, y, n);
    case MathFunction::exp: return cr::exp_each(k, x, y, n);
    case MathFunction::quarter_power: return cr::quarter_power_each(k, x, y, n);
    case MathFunction::tenth_power: return cr::tenth_power_each(k, x, y, n);
  }
}

// The platform's libm, as the objectives called it before. Looked up in
// libm.so.6 itself: a program linked with the math layer binds the plain
// names cos, sin and exp to LLVM's copies.
inline double evaluate_platform(MathFunction f, double x) {
  using Unary = double (*)(double);
  using Binary = double (*)(double, double);
  static void *const libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  static const Unary cos = reinterpret_cast<Unary>(dlsym(libm, "cos"));
  static const Unary sin = reinterpret_cast<Unary>(dlsym(libm, "sin"));
  static const Unary exp = reinterpret_cast<Unary>(dlsym(libm, "exp"));
  static const Binary pow = reinterpret_cast<Binary>(dlsym(libm, "pow"));
  if (cos == nullptr || sin == nullptr || exp == nullptr || pow == nullptr) std::abort();
  switch (f) {
    case MathFunction::cos: return cos(x);
    case MathFunction::sin: return sin(x);
    case MathFunction::exp: return exp(x);
    case MathFunction::quarter_power: return pow(x, 0.25);
    case MathFunction::tenth_power: return pow(x, 0.1);
  }
  return 0;
}

// One MPFR evaluator per thread: 53-bit results with double's exponent range.
class MathReference {
 public:
  MathReference() {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_inits2(53, x_, y_, r_, static_cast<mpfr_ptr>(nullptr));
  }
  ~MathReference() {
    mpfr_clears(x_, y_, r_, static_cast<mpfr_ptr>(nullptr));
    mpfr_free_cache();  // this thread's constants (pi for cos and sin)
  }
  MathReference(const MathReference &) = delete;
  MathReference &operator=(const MathReference &) = delete;

  double operator()(MathFunction f, double x) {
    mpfr_set_d(x_, x, MPFR_RNDN);
    int t = 0;
    switch (f) {
      case MathFunction::cos: t = mpfr_cos(r_, x_, MPFR_RNDN); break;
      case MathFunction::sin: t = mpfr_sin(r_, x_, MPFR_RNDN); break;
      case MathFunction::exp: t = mpfr_exp(r_, x_, MPFR_RNDN); break;
      case MathFunction::quarter_power:
        mpfr_set_d(y_, 0.25, MPFR_RNDN);
        t = mpfr_pow(r_, x_, y_, MPFR_RNDN);
        break;
      case MathFunction::tenth_power:
        mpfr_set_d(y_, 0.1, MPFR_RNDN);  // the double nearest 0.1, as the objectives pass it
        t = mpfr_pow(r_, x_, y_, MPFR_RNDN);
        break;
    }
    t = mpfr_check_range(r_, t, MPFR_RNDN);
    mpfr_subnormalize(r_, t, MPFR_RNDN);
    return mpfr_get_d(r_, MPFR_RNDN);
  }

 private:
  mpfr_t x_, y_, r_;
};

inline bool same_bits(double a, double b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  // Every NaN is the same result: C fixes no payload.
  return x == y || (a != a && b != b);
}

}  // namespace tolvex::reference

#endif  // TOLVEX_COMMON_MATH_REFERENCE_H
