/*
 * tolvex: nineteen shifted and hybrid benchmark objectives, F1 to F19,
 * evaluated bit for bit identically on every x86-64 and aarch64 Linux
 * machine.
 *
 * Every objective takes a dimension n and a pointer to n doubles and returns
 * an extended-precision value: the x87 80-bit format (64-bit significand),
 * returned as long double. On x86-64 long double is that format. On aarch64
 * Linux long double is IEEE binary128, which holds every 80-bit value
 * exactly: the returned value is the x86-64 value, computed there in
 * software. (Where long double is plain double, as on Apple's platforms, the
 * value would come rounded to double; tolvex is not built there.) Its twin
 * with the prefix Double_ returns that value rounded to the nearest double,
 * the same bits on every platform. Per-component terms are computed in double;
 * running sums and products are held in extended precision; which operation
 * rounds where is fixed, so every result is reproducible to the last bit.
 *
 * Dimensions: 1 <= n <= 1000 (F12-F14 need n >= 4, F16 needs n >= 2). A call
 * outside a function's range returns a quiet NaN and reads nothing from x or
 * from the tables. Non-finite input propagates as IEEE-754 arithmetic does.
 *
 * The library keeps no state, allocates nothing, creates no threads and never
 * changes the floating-point environment: any number of threads may evaluate
 * concurrently. The thirteen shift vectors and the bias table below are
 * writable; every evaluation reads their current contents (do not write them
 * while evaluations run).
 *
 * This header is valid C89/C99 and C++.
 */
#ifndef TOLVEX_H
#define TOLVEX_H

#if defined(TOLVEX_BUILDING_LIBRARY)
#define TOLVEX_API __attribute__((visibility("default")))
#else
#define TOLVEX_API
#endif

/* Length of every shift vector, and the largest supported dimension. */
#define TOLVEX_MAX_DIMENSION 1000
/* Number of entries of f_bias. */
#define TOLVEX_BIAS_COUNT 6

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Shift vectors and bias table ---------------------------------------
 * Entry i is subtracted from input component i; an objective evaluated at
 * dimension n reads entries 0..n-1 of its vector. All fourteen are writable. */

TOLVEX_API extern double sphere[TOLVEX_MAX_DIMENSION];     /* F1, and F12/F16 via F1; in [-100, 100] */
TOLVEX_API extern double schwefel[TOLVEX_MAX_DIMENSION];   /* F2; in [-100, 0), every entry negative */
TOLVEX_API extern double rosenbrock[TOLVEX_MAX_DIMENSION]; /* F3, and F13/F17 via F3; in [-90, 90] */
TOLVEX_API extern double rastrigin[TOLVEX_MAX_DIMENSION];  /* F4, and F14/F18 via F4; in [-5, 5] */
TOLVEX_API extern double griewank[TOLVEX_MAX_DIMENSION];   /* F5; in [-600, 600], 20 x ackley */
TOLVEX_API extern double ackley[TOLVEX_MAX_DIMENSION];     /* F6; in [-30, 30] */
TOLVEX_API extern double f7[TOLVEX_MAX_DIMENSION];         /* F7; in [-5, 5], 7 significant digits */
TOLVEX_API extern double f8[TOLVEX_MAX_DIMENSION];         /* F8; in [-32, 32], 7 significant digits */
TOLVEX_API extern double f9[TOLVEX_MAX_DIMENSION];         /* F9; in [-50, 50], 7 significant digits */
TOLVEX_API extern double f10[TOLVEX_MAX_DIMENSION];        /* F10; in [-7, 7], 7 significant digits */
TOLVEX_API extern double f11[TOLVEX_MAX_DIMENSION];        /* F11; in [-50, 50], 7 significant digits */
TOLVEX_API extern double f15[TOLVEX_MAX_DIMENSION];        /* F15, before its split; in [-5, 5], 7 digits */
TOLVEX_API extern double f19[TOLVEX_MAX_DIMENSION];        /* F19, before its split; in [-5, 5], 7 digits */

/* Biases added by F1..F6: -450, -450, 390, -330, -180, -140. */
TOLVEX_API extern double f_bias[TOLVEX_BIAS_COUNT];

/* ---- Classic shifted objectives with bias (F1-F6) -----------------------
 * Minimum at x = shift vector, where the value is the bias. Each "n in"
 * below is the range a function accepts (outside it: a quiet NaN); the
 * registry's min_dimension (suite.h) is the smallest dimension to benchmark,
 * 1 for F1-F11. */

/* F1: sum of squared shifted components + f_bias[0]; n in 0..1000 (the bias alone for n = 0),
 * -450 at optimum. */
TOLVEX_API long double Shifted_Sphere(int n, const double *x);
/* F2: largest absolute shifted component + f_bias[1]; n in 1..1000, -450 at optimum. */
TOLVEX_API long double Schwefel_Problem(int n, const double *x);
/* F3: shifted Rosenbrock valley + f_bias[2]; n in 0..1000 (bias alone for n <= 1), 390 at optimum. */
TOLVEX_API long double Shifted_Rosenbrock(int n, const double *x);
/* F4: shifted Rastrigin + f_bias[3]; n in 0..1000, -330 at optimum. */
TOLVEX_API long double Shifted_Rastrigin(int n, const double *x);
/* F5: shifted Griewank + f_bias[4]; n in 0..1000, -180 at optimum. */
TOLVEX_API long double Shifted_Griewank(int n, const double *x);
/* F6: shifted Ackley, computed in double, + f_bias[5]; n in 1..1000, -140 at optimum. */
TOLVEX_API long double Shifted_Ackley(int n, const double *x);

TOLVEX_API double Double_Shifted_Sphere(int n, const double *x);     /* F1 rounded to double */
TOLVEX_API double Double_Schwefel_Problem(int n, const double *x);   /* F2 rounded to double */
TOLVEX_API double Double_Shifted_Rosenbrock(int n, const double *x); /* F3 rounded to double */
TOLVEX_API double Double_Shifted_Rastrigin(int n, const double *x);  /* F4 rounded to double */
TOLVEX_API double Double_Shifted_Griewank(int n, const double *x);   /* F5 rounded to double */
TOLVEX_API double Double_Shifted_Ackley(int n, const double *x);     /* F6 rounded to double */

/* ---- Further shifted objectives without bias (F7-F11) -------------------
 * Minimum 0 at x = shift vector. */

/* F7: sum plus product of |x_i - f7_i|, in extended; n in 0..1000 (1 for n = 0), 0 at optimum.
 * The product may exceed the double range: Double_f_Schwefel2_22 then gives +inf. */
TOLVEX_API long double f_Schwefel2_22(int n, const double *x);
/* F8: sum of squared prefix sums of x_i - f8_i; n in 0..1000 (0 for n = 0), 0 at optimum. */
TOLVEX_API long double f_Schwefel1_2(int n, const double *x);
/* F9: cyclic sum of f_10 over adjacent shifted pairs, held in double; n in 1..1000, 0 at optimum. */
TOLVEX_API long double Extended_f_10(int n, const double *x);
/* F10: Bohachevsky over adjacent shifted pairs; n in 0..1000 (0 for n <= 1), 0 at optimum. */
TOLVEX_API long double f_Bohachevsky(int n, const double *x);
/* F11: Schaffer, f_10 terms over adjacent shifted pairs without closing pair, summed in
 * extended; n in 0..1000 (0 for n <= 1), 0 at optimum. */
TOLVEX_API long double f_Schaffer(int n, const double *x);

TOLVEX_API double Double_f_Schwefel2_22(int n, const double *x); /* F7 rounded to double */
TOLVEX_API double Double_f_Schwefel1_2(int n, const double *x);  /* F8 rounded to double */
TOLVEX_API double Double_Extended_f_10(int n, const double *x);  /* F9 rounded to double */
TOLVEX_API double Double_f_Bohachevsky(int n, const double *x);  /* F10 rounded to double */
TOLVEX_API double Double_f_Schaffer(int n, const double *x);     /* F11 rounded to double */

/* ---- Unshifted kernels, the hybrids' components --------------------------- */

/* F7 without shift: sum plus product of |x_i|; n in 0..1000, exactly 1 for n = 0. */
TOLVEX_API long double f_Schwefel2_22NoDesplazamiento(int n, const double *x);
/* F9 without shift: cyclic f_10 sum, held in double; n in 1..1000, 0 at x = 0. */
TOLVEX_API long double Extended_f_10NoDesplazamiento(int n, const double *x);
/* Pairwise kernel: s = a*a + b*b; (sin(pow(s, 0.1) * 50)^2 + 1) * pow(s, 0.25), in double. */
TOLVEX_API long double f_10(double a, double b);
/* F10 without shift: Bohachevsky over adjacent pairs; n in 0..1000, 0 for n <= 1. */
TOLVEX_API long double f_BohachevskyNoDesplazamiento(int n, const double *x);

/* ---- Hybrid objectives (F12-F19) -------------------------------------------
 * With m = floor(n * p) (p = 0.25, 0.5 for F16), E takes x[0], x[2], ...,
 * x[2m-2] and O takes x[1], x[3], ..., x[2m-1]; the tail x[2m..n-1] goes to the
 * major array. Components are called through their exported names. No bias:
 * the shifted component's bias is removed again. 0 at the optimum unless noted. */

/* F12: f_10 kernel on E (m) + sphere part on O (n - m); n in 4..1000.
 * NaN when either part fails its ">= 0" check. */
TOLVEX_API long double f_Hybrid_12(int n, const double *x);
/* F13: f_10 kernel on E (m) + Rosenbrock part on O (n - m); n in 4..1000. */
TOLVEX_API long double f_Hybrid_13(int n, const double *x);
/* F14: f_10 kernel on E (m) + Rastrigin part on O (n - m); n in 4..1000. */
TOLVEX_API long double f_Hybrid_14(int n, const double *x);
/* F15: x - f15 split; Bohachevsky kernel on E (m) + Schwefel 2.22 kernel on O (n - m);
 * n in 1..1000. */
TOLVEX_API long double f_Hybrid_15(int n, const double *x);
/* F16: p = 0.5; f_10 kernel on E (m) + sphere part on O (n - m); n in 2..1000.
 * NaN when either part fails its ">= 0" check (the sphere part is skipped if the first fails). */
TOLVEX_API long double f_Hybrid_16new(int n, const double *x);
/* F17: f_10 kernel on E (n - m) + Rosenbrock part on O (m); n in 1..1000. */
TOLVEX_API long double f_Hybrid_17new(int n, const double *x);
/* F18: f_10 kernel on E (n - m) + Rastrigin part on O (m); n in 1..1000.
 * NaN when either part is not finite. */
TOLVEX_API long double f_Hybrid_18new(int n, const double *x);
/* F19: x - f19 split; Bohachevsky kernel on E (n - m) + Schwefel 2.22 kernel on O (m);
 * n in 1..1000; 1 at the optimum for n <= 3 (the empty Schwefel 2.22 part is 1). */
TOLVEX_API long double f_Hybrid_19new(int n, const double *x);

TOLVEX_API double Double_f_Hybrid_12(int n, const double *x);    /* F12 rounded to double */
TOLVEX_API double Double_f_Hybrid_13(int n, const double *x);    /* F13 rounded to double */
TOLVEX_API double Double_f_Hybrid_14(int n, const double *x);    /* F14 rounded to double */
TOLVEX_API double Double_f_Hybrid_15(int n, const double *x);    /* F15 rounded to double */
TOLVEX_API double Double_f_Hybrid_16new(int n, const double *x); /* F16 rounded to double */
TOLVEX_API double Double_f_Hybrid_17new(int n, const double *x); /* F17 rounded to double */
TOLVEX_API double Double_f_Hybrid_18new(int n, const double *x); /* F18 rounded to double */
TOLVEX_API double Double_f_Hybrid_19new(int n, const double *x); /* F19 rounded to double */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TOLVEX_H */
