// The platform's math functions, for the benchmarks' platform floors: these
// programs link the correctly rounded layer, whose cos, sin and exp take
// those names, so glibc's are looked up in libm itself.
#ifndef TOLVEX_BENCH_PLATFORM_LIBM_H
#define TOLVEX_BENCH_PLATFORM_LIBM_H

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

struct PlatformMath {
  using Unary = double (*)(double);
  using Binary = double (*)(double, double);
  static void *symbol(const char *name) {
    static void *const libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    void *f = libm != nullptr ? dlsym(libm, name) : nullptr;
    if (f == nullptr) {
      std::fprintf(stderr, "bench: cannot find %s in libm.so.6\n", name);
      std::exit(1);
    }
    return f;
  }
  static inline const Unary cos_ = reinterpret_cast<Unary>(symbol("cos"));
  static inline const Unary sin_ = reinterpret_cast<Unary>(symbol("sin"));
  static inline const Unary exp_ = reinterpret_cast<Unary>(symbol("exp"));
  static inline const Binary pow_ = reinterpret_cast<Binary>(symbol("pow"));
  static double cos(double x) { return cos_(x); }
  static double sin(double x) { return sin_(x); }
  static double exp(double x) { return exp_(x); }
  static double quarter_power(double s) { return pow_(s, 0.25); }
  static double tenth_power(double s) { return pow_(s, 0.1); }
};

#endif  // TOLVEX_BENCH_PLATFORM_LIBM_H
