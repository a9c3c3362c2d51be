/*
 * libtolvex_suite: what sits around the 42 core functions of tolvex.h.
 *
 *   - the registry: the 19 objectives in order, with their labels, names,
 *     function pointers, dimension ranges, shift vectors, optimum region and
 *     default search domain, and the optimum location for any dimension;
 *   - batch evaluation of many points on a persistent thread pool, bit for
 *     bit equal to single calls;
 *   - the version of the library.
 *
 * Every entry point returns a status (TOLVEX_OK or a negative error code) and
 * never lets an exception or a crash escape for invalid arguments.
 * Valid C and C++; link with -ltolvex_suite -ltolvex.
 */
#ifndef TOLVEX_SUITE_H
#define TOLVEX_SUITE_H

#include <stddef.h>
#include <stdint.h>

#include "tolvex.h"

#if defined(TOLVEX_BUILDING_SUITE)
#define TOLVEX_SUITE_API __attribute__((visibility("default")))
#else
#define TOLVEX_SUITE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ---------------------------------------------------------- */

#define TOLVEX_OK 0
#define TOLVEX_ERROR_NULL_POINTER (-1)      /* a required pointer is NULL */
#define TOLVEX_ERROR_BAD_COUNT (-2)         /* a point count or thread count is negative */
#define TOLVEX_ERROR_UNKNOWN_OBJECTIVE (-3) /* not one of the 19 objectives */
#define TOLVEX_ERROR_BAD_DIMENSION (-4)     /* n outside the objective's range */
#define TOLVEX_ERROR_INTERNAL (-5)          /* out of memory or an unexpected failure */
#define TOLVEX_ERROR_BAD_ARGUMENT (-6)      /* any other invalid argument */

/* A short English description of a status code ("ok", "null pointer", ...). */
TOLVEX_SUITE_API const char *tolvex_status_message(int status);

/* The library version, "MAJOR.MINOR.PATCH"; compare with TOLVEX_VERSION_STRING
 * from tolvex/version.h to detect a header/library mismatch. */
TOLVEX_SUITE_API const char *tolvex_version(void);

/* ---- Registry -------------------------------------------------------------- */

typedef long double (*tolvex_objective_fn)(int n, const double *x);
typedef double (*tolvex_double_fn)(int n, const double *x);

/* One objective. Two boxes are given, and they differ on purpose:
 *   optimum region: the box [optimum_lower, optimum_upper]^n that holds the
 *     optimum for the tables as shipped (the bounds of the shift vector; for
 *     the hybrids what the split makes of them, the f10-kernel coordinates
 *     sitting at 0). It says where the answer is, not where to search.
 *   search domain: the box [domain_lower, domain_upper]^n an optimiser should
 *     search by default: the conventional domain of the function family,
 *     always containing the optimum region, and for most objectives larger
 *     than it so the optimum is neither at the centre nor on the boundary. */
typedef struct tolvex_objective {
  int number;                 /* 1..19 */
  const char *label;          /* "F1" .. "F19" */
  const char *name;           /* exported name, e.g. "Shifted_Sphere" */
  const char *description;    /* one line, e.g. "Shifted Sphere + bias" */
  tolvex_objective_fn extended; /* the objective itself */
  tolvex_double_fn twin;      /* its Double_ twin */
  int min_dimension;          /* smallest n */
  int max_dimension;          /* 1000 */
  const char *shift_name;     /* the shift vector it reads directly ("sphere", "f15"), or NULL */
  double *shift;              /* that vector, or NULL */
  const char *component_shift_name; /* hybrids: the vector their shifted component reads, or NULL */
  double bias;                /* the f_bias entry it adds (F1-F6; its value at the optimum), 0 for F7-F19 */
  double optimum_lower, optimum_upper;
  double domain_lower, domain_upper;
} tolvex_objective;

#define TOLVEX_OBJECTIVE_COUNT 19

/* The objectives in order F1..F19; index 0..18, NULL outside. */
TOLVEX_SUITE_API const tolvex_objective *tolvex_objective_at(int index);

/* Lookup by label ("F4", case-insensitive) or exported name ("Shifted_Rastrigin",
 * or its Double_ twin's name); NULL when unknown or name is NULL. */
TOLVEX_SUITE_API const tolvex_objective *tolvex_find(const char *label_or_name);

/* Lookup by either function pointer (extended or Double_ twin); NULL when unknown. */
TOLVEX_SUITE_API const tolvex_objective *tolvex_find_function(const void *function);

/* Writes the optimum location for dimension n into x_out[0..n-1], from the
 * tables' current contents (a caller's write to a table moves it). */
TOLVEX_SUITE_API int tolvex_optimum(const tolvex_objective *objective, int n, double *x_out);

/* The objective's value at tolvex_optimum(objective, n): evaluated there, so it
 * is exact for the current tables (the bias, 0, or e.g. 1 for F19 with n <= 3). */
TOLVEX_SUITE_API int tolvex_optimum_value(const tolvex_objective *objective, int n, long double *value_out);

/* ---- Batch evaluation -----------------------------------------------------
 * Evaluates m points of dimension n, stored row-major and contiguous
 * (point k is points[k*n .. k*n+n-1]), and writes m results: each equal bit
 * for bit to a single call of the objective (tolvex_batch_extended) or of its
 * Double_ twin (tolvex_batch_double), whatever the thread count.
 * objective: either function pointer of one of the 19 objectives.
 * threads: the most threads to use, the caller's included; 0 = all hardware
 * threads. Small batches run on fewer threads (or on the caller alone).
 * m = 0 is valid and writes nothing. */
TOLVEX_SUITE_API int tolvex_batch_double(const void *objective, int n, int64_t m, const double *points,
                                         double *out, int threads);
TOLVEX_SUITE_API int tolvex_batch_extended(const void *objective, int n, int64_t m, const double *points,
                                           long double *out, int threads);

/* The number of hardware threads the batch uses for threads = 0. */
TOLVEX_SUITE_API int tolvex_hardware_threads(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TOLVEX_SUITE_H */
