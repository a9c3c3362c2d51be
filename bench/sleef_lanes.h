// SLEEF's u10 vector functions over an array (sleef_lanes.cpp), for the
// math benchmark only: width 4 needs AVX2 and FMA, width 8 AVX-512F.
#ifndef TOLVEX_BENCH_SLEEF_LANES_H
#define TOLVEX_BENCH_SLEEF_LANES_H

enum class SleefFunction { cos, sin, exp, quarter_power, tenth_power };

void sleef_each(SleefFunction f, int width, const double *x, double *y, int n);

#endif  // TOLVEX_BENCH_SLEEF_LANES_H
