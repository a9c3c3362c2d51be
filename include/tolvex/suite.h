/*
 * libtolvex_suite: what sits around the 42 core functions of tolvex.h, in
 * this order:
 *
 *   - status codes, the library's version and its math mode;
 *   - the registry: the 19 objectives in order, with their labels, names,
 *     function pointers, dimension ranges, shift vectors, optimum region and
 *     default search domain, and the optimum location for any dimension;
 *   - batch evaluation of many points on a persistent thread pool, bit for
 *     bit equal to single calls;
 *   - one optimiser run: the optimiser table, a run's settings, seed and
 *     result, and the parsers of seeds and budgets;
 *   - run records and the files made from them: a campaign's plan and its
 *     runs in order, the CSV log, the record lines, the IOH folder, the
 *     output-format table, the summary table, reading records back, resuming,
 *     the run-by-run record sink, and merging shards;
 *   - your own optimiser: a logged problem (open, describe, evaluate,
 *     progress, close, free), whose record is the same as a reference run's.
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
#define TOLVEX_ERROR_INTERRUPTED (-7)       /* a run was stopped through its stop flag */
#define TOLVEX_ERROR_IO (-8)                /* a file could not be read or written */
#define TOLVEX_ERROR_CLOSED (-9)            /* a logged problem used after it was closed */

/* A short English description of a status code ("ok", "null pointer", ...). */
TOLVEX_SUITE_API const char *tolvex_status_message(int status);

/* The library version, "MAJOR.MINOR.PATCH"; compare with TOLVEX_VERSION_STRING
 * from tolvex/version.h to detect a header/library mismatch. */
TOLVEX_SUITE_API const char *tolvex_version(void);

/* The math functions the objectives were built with (the TOLVEX_MATH build
 * option):
 *   "correct"   cos, sin, exp, pow(s, 0.25) and pow(s, 0.1) correctly rounded:
 *               every result is the same bits on every x86-64 and aarch64
 *               machine, with any C library, CPU or compiler;
 *   "platform"  the system's libm: results as that library gives them, which
 *               may differ between C libraries, their versions and the code
 *               paths they pick by CPU feature. */
TOLVEX_SUITE_API const char *tolvex_math(void);

/* This machine and what computes here, for logs and reports (never part of a
 * result, which is the same bits on every platform): the architecture, the
 * extended arithmetic ("x87 hardware" on x86-64, "x87 in software" on
 * aarch64, whose long double is binary128), and the math path the CPU's
 * features chose, e.g. "x86-64; extended arithmetic: x87 hardware; math:
 * LLVM's cos, sin and exp, four-lane AVX2 kernels, powers with FMA". */
TOLVEX_SUITE_API const char *tolvex_platform(void);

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
  int min_dimension;          /* smallest n to benchmark (the function may accept less: tolvex.h) */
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
 * objective: one of the registry's objectives (tolvex_objective_at,
 * tolvex_find), as everywhere else in this interface.
 * threads: the most threads to use, the caller's included; 0 = all hardware
 * threads. Small batches run on fewer threads (or on the caller alone).
 * m = 0 is valid and writes nothing. */
TOLVEX_SUITE_API int tolvex_batch_double(const tolvex_objective *objective, int n, int64_t m,
                                         const double *points, double *out, int threads);
TOLVEX_SUITE_API int tolvex_batch_extended(const tolvex_objective *objective, int n, int64_t m,
                                           const double *points, long double *out, int threads);

/* The number of hardware threads the batch uses for threads = 0. */
TOLVEX_SUITE_API int tolvex_hardware_threads(void);

/* ---- One optimiser run -----------------------------------------------------
 * A reference optimiser run on one objective, dimension and repetition,
 * inside the objective's search domain. Its random stream is derived from
 * (master_seed, objective, dimension, repetition) alone, so a run gives the
 * same record on any machine, in any process, at any thread count.
 * The error of a point is f(x) - f(optimum) formed in extended precision and
 * then rounded to double; a negative rounding at the optimum counts as 0. */

#define TOLVEX_OPTIMISER_DE 1     /* differential evolution, rand/1/bin */
#define TOLVEX_OPTIMISER_RANDOM 2 /* uniform random search (a baseline) */
#define TOLVEX_OPTIMISER_USER 3   /* your own optimiser, run through a logged problem (below) */

/* The optimisers, one table: an id (a run's `optimiser`), the name records
 * and logs give it, the name the command line and Python take, a
 * description, and whether tolvex_run runs it (the user's own optimiser is
 * run by the user, through a logged problem). Index 0, 1, ...; NULL past the
 * last. */
typedef struct tolvex_optimiser {
  int id;
  const char *record_name; /* "DE", "RS", "user" */
  const char *cli_name;    /* "de", "random", "user" */
  const char *description;
  int runnable;            /* 1 when tolvex_run runs it */
} tolvex_optimiser;
TOLVEX_SUITE_API const tolvex_optimiser *tolvex_optimiser_at(int index);
/* By either name; NULL when no optimiser has it. */
TOLVEX_SUITE_API const tolvex_optimiser *tolvex_find_optimiser(const char *name);

/* Defaults used when a field is 0. */
#define TOLVEX_DE_DEFAULT_POPULATION 50
#define TOLVEX_DE_DEFAULT_F 0.5
#define TOLVEX_DE_DEFAULT_CR 0.9
#define TOLVEX_DEFAULT_BUDGET_PER_DIMENSION 10000 /* evaluations = 10000 x n */

/* The names used throughout: a run's *settings* (what determines it), its
 * *result* (what the optimiser found), and its *record* (both, with the
 * campaign it belongs to and the library that ran it). */
typedef struct tolvex_run_settings {
  int objective;        /* 1..19 */
  int dimension;
  int repetition;       /* 0, 1, 2, ... */
  int optimiser;        /* an id of the optimiser table: TOLVEX_OPTIMISER_DE, ... */
  int64_t budget;       /* evaluations; 0 = 10000 x dimension */
  uint64_t master_seed;
  int population;       /* DE population; 0 = 50 (at least 4) */
  double f;             /* DE differential weight; 0 = 0.5 */
  double cr;            /* DE crossover rate; 0 = 0.9 */
  double target;        /* the run ends once its best error is at or below this; 0 = no target */
} tolvex_run_settings;

/* (evaluation count, best error so far), at every strict improvement of the
 * best error and at the run's last evaluation. */
typedef struct tolvex_trace_point {
  int64_t evaluation;
  double best_error;
} tolvex_trace_point;

typedef struct tolvex_run_result {
  int64_t evaluations;         /* evaluations used */
  double best_error;           /* final best error */
  int64_t trace_length;
  tolvex_trace_point *trace;   /* owned by the result: release with tolvex_run_free */
} tolvex_run_result;

/* Runs one optimiser run. *stop, when not NULL, is polled with an atomic load:
 * a nonzero value abandons the run and returns TOLVEX_ERROR_INTERRUPTED with
 * nothing to free. Set it from another thread or a signal handler with an
 * atomic store (C11 atomic_store, or __atomic_store_n). */
TOLVEX_SUITE_API int tolvex_run(const tolvex_run_settings *settings, tolvex_run_result *result, const int *stop);
TOLVEX_SUITE_API void tolvex_run_free(tolvex_run_result *result);

/* The run's own 64-bit seed, from (master_seed, objective, dimension, repetition). */
TOLVEX_SUITE_API uint64_t tolvex_run_seed(uint64_t master_seed, int objective, int dimension, int repetition);

/* The settings with their defaults filled in (budget, population, F, CR),
 * as a record keeps them. */
TOLVEX_SUITE_API int tolvex_run_settings_resolve(const tolvex_run_settings *settings,
                                                tolvex_run_settings *resolved);

/* The largest budget a run takes: 10^15 evaluations (years of computing). */
#define TOLVEX_MAX_BUDGET 1000000000000000LL

/* Checks settings as a user gives them (0 meaning "the default" for budget,
 * population, F and CR): TOLVEX_OK, or TOLVEX_ERROR_BAD_ARGUMENT (and the
 * other statuses of tolvex_run_settings_resolve) with `error` (when not NULL)
 * naming the field, the value and the range it must lie in, in plain
 * numbers. Every front end validates through this one function. */
TOLVEX_SUITE_API int tolvex_run_settings_check(const tolvex_run_settings *settings, char *error, size_t error_size);

/* Parses a master seed: decimal digits only (no sign, no spaces), at most
 * 2^64 - 1. TOLVEX_OK with *seed, or TOLVEX_ERROR_BAD_ARGUMENT with a message
 * in `error`. Seeds above 2^64 - 1 or negative are refused, never wrapped. */
TOLVEX_SUITE_API int tolvex_parse_seed(const char *text, uint64_t *seed, char *error, size_t error_size);

/* Parses a budget a user gives: a whole number of evaluations, decimal digits
 * only, from 1 to TOLVEX_MAX_BUDGET (a given 0 is refused, not taken for the
 * default). */
TOLVEX_SUITE_API int tolvex_parse_budget(const char *text, int64_t *budget, char *error, size_t error_size);

/* ---- Run records and the files made from them -----------------------------
 * A record is everything known of one run: its resolved settings, the
 * library version that ran it, and its result. Every file below is a pure
 * function of a list of records sorted by (objective, dimension, repetition),
 * all of one campaign (same plan, optimiser, parameters, seed, version and
 * math, every run inside the plan), without
 * duplicates; a list that is not gives TOLVEX_ERROR_BAD_ARGUMENT and writes
 * nothing. */

/* The runs a campaign is made of: every objective x dimension x repetition,
 * with the budget as given. Every record carries its campaign's plan, so a
 * merge knows which runs must be present. */
typedef struct tolvex_plan {
  int objective_count;
  const int *objectives;    /* objective numbers, ascending, no duplicates */
  int dimension_count;
  const int *dimensions;    /* ascending, no duplicates */
  int repetitions;          /* 0 .. repetitions - 1 */
  int64_t budget;           /* as given: 0 = 10000 x dimension */
} tolvex_plan;

typedef struct tolvex_record {
  tolvex_run_settings settings; /* resolved */
  const char *version;      /* tolvex_version() of the library that ran it */
  const char *math;         /* tolvex_math() of the library that ran it */
  const char *algorithm;    /* its name in the data (NULL: tolvex_algorithm_name) */
  tolvex_plan plan;         /* the campaign it belongs to */
  tolvex_run_result result;
  const char *failure;      /* NULL for a run that completed; else why it failed */
} tolvex_record;

/* The runs of a campaign's plan, in the order every front end takes them:
 * objectives as the plan lists them (ascending), then dimensions, then
 * repetitions 0 .. repetitions - 1. With shards > 1 only shard `shard` of
 * them: the runs at positions p with p % shards == shard. Writes the first
 * `capacity` keys (keys may be NULL with capacity 0) and returns how many
 * runs the shard has, or a negative status (a plan that is not sound, a shard
 * outside 0 .. shards - 1). */
typedef struct tolvex_run_key {
  int objective;
  int dimension;
  int repetition;
} tolvex_run_key;
TOLVEX_SUITE_API int64_t tolvex_plan_runs(const tolvex_plan *plan, int shard, int shards, tolvex_run_key *keys,
                                          int64_t capacity);

/* Runs one run (tolvex_run) and fills its whole record: the settings
 * resolved, this library's version and math mode, `algorithm` (NULL: the
 * default name) and `plan` (both kept as pointers, not copied), and the
 * result, released with tolvex_run_free(&record->result). */
TOLVEX_SUITE_API int tolvex_run_to_record(const tolvex_run_settings *settings, const tolvex_plan *plan,
                                          const char *algorithm, tolvex_record *record, const int *stop);

/* The longest algorithm name, in bytes. */
#define TOLVEX_MAX_ALGORITHM_NAME 200

/* The default name of the algorithm that resolved settings describe, as the
 * records, the log and the IOH files carry it: the optimiser ("DE", or "RS"
 * for random search) followed by every parameter that differs from its
 * default, e.g. "DE(F=0.8)" or "DE(population=30,CR=0.5)". IOHanalyzer
 * tells algorithms apart by this name alone, so two settings of one
 * optimiser are two algorithms. A user's own name (tolvex run --name) takes
 * its place. TOLVEX_ERROR_BAD_ARGUMENT when it does not fit in `size`. */
TOLVEX_SUITE_API int tolvex_algorithm_name(const tolvex_run_settings *settings, char *name, size_t size);

/* The driver's CSV log: best error at evaluations 1, 2, 5, 10, 20, 50, ... and
 * at the last evaluation of each run, after the title, the campaign line and
 * the column names. For the log and the records, path "-" is standard
 * output. */
#define TOLVEX_LOG_TITLE "# tolvex run log, version 2"
/* The second line: "# campaign: " and the plan with the optimiser's settings,
 * the algorithm's name (a JSON string), the seed, the library version and
 * the math mode, as key=value pairs. */
#define TOLVEX_LOG_CAMPAIGN "# campaign: "
#define TOLVEX_LOG_COLUMNS "objective,dimension,repetition,optimiser,master_seed,evaluations,best_error"
TOLVEX_SUITE_API int tolvex_write_log(const tolvex_record *records, int64_t count, const char *path);

/* The records themselves, one JSON object per line (what tolvex merge reads). */
TOLVEX_SUITE_API int tolvex_write_records(const tolvex_record *records, int64_t count, const char *path);

/* IOHprofiler version 2, loadable by IOHanalyzer: one index file per objective
 * and one data file per (objective, dimension) under `directory`, which is
 * created and must not already hold anything. */
TOLVEX_SUITE_API int tolvex_write_ioh(const tolvex_record *records, int64_t count, const char *directory);

/* The output formats, one table, which both front ends write from: the name
 * (also the command-line option --NAME), what the file holds, whether "-"
 * means standard output, a hint to add to a failure to write it, and its
 * writer (one of the three above). Index 0, 1, ...; NULL past the last. */
typedef struct tolvex_output_format {
  const char *name;        /* "log", "records", "ioh" */
  const char *description;
  int to_stdout;           /* 1 when "-" means standard output */
  const char *failure_hint;
  int (*write)(const tolvex_record *records, int64_t count, const char *path);
} tolvex_output_format;
TOLVEX_SUITE_API const tolvex_output_format *tolvex_output_format_at(int index);

/* Reads a file written by tolvex_write_records. On failure, `error` (when not
 * NULL) receives a message naming the file and line: TOLVEX_ERROR_IO when it
 * cannot be read, TOLVEX_ERROR_BAD_ARGUMENT when a line is not a record or
 * the file holds none. Release with tolvex_free_records. */
TOLVEX_SUITE_API int tolvex_read_records(const char *path, tolvex_record **records, int64_t *count, char *error,
                                         size_t error_size);
TOLVEX_SUITE_API void tolvex_free_records(tolvex_record *records, int64_t count);

/* The summary table of a campaign, as every front end prints it, for sorted
 * records of one campaign (as the writers take them): a line with the
 * optimiser and its settings, the budget, the seed, the repetitions, the
 * library version and the math mode; the column names; and one row per
 * objective and dimension with the runs, the best, median and mean final
 * error, the runs solved (final error below 1e-8) and the mean evaluations.
 * No records give "". The text (NUL included) is written into `text` when
 * it fits in `size`; *length receives its length either way, so a caller
 * can ask with size 0 first. */
#define TOLVEX_SOLVED_BELOW 1e-8
TOLVEX_SUITE_API int tolvex_summary(const tolvex_record *records, int64_t count, char *text, size_t size,
                                    size_t *length);

/* For resuming a campaign from the records it wrote run by run: like
 * tolvex_read_records, but a missing or empty file gives 0 records, and a
 * last line without its newline (cut off by a crash while it was written) is
 * dropped, with a message naming the file and line in `note` (otherwise
 * `note` is ""). *complete_bytes receives the length of the whole lines, to
 * pass to tolvex_record_sink_open. */
TOLVEX_SUITE_API int tolvex_read_records_to_resume(const char *path, tolvex_record **records, int64_t *count,
                                                   int64_t *complete_bytes, char *note, size_t note_size,
                                                   char *error, size_t error_size);

/* A records file written run by run, so that a campaign survives a crash:
 * each record is appended as one whole line (the format of
 * tolvex_write_records) with a single write as soon as it is given, and the
 * file is synced to disk at most a second after the previous sync and when it
 * is closed. Open keeps the first `keep_bytes` bytes of the file (0: starts
 * it afresh; creates it when missing) and appends after them. Append may be
 * called from several threads. Errors name the file and the reason. */
typedef struct tolvex_record_sink tolvex_record_sink;
TOLVEX_SUITE_API int tolvex_record_sink_open(const char *path, int64_t keep_bytes, tolvex_record_sink **sink,
                                             char *error, size_t error_size);
TOLVEX_SUITE_API int tolvex_record_sink_append(tolvex_record_sink *sink, const tolvex_record *record, char *error,
                                               size_t error_size);
TOLVEX_SUITE_API int tolvex_record_sink_close(tolvex_record_sink *sink, char *error, size_t error_size);

/* 1 when two records are the same run of the same campaign with the same
 * result (an identical copy, which a merge or a resume may drop), else 0. */
TOLVEX_SUITE_API int tolvex_same_record(const tolvex_record *a, const tolvex_record *b);

/* Merges the parts of one campaign (each part's records as
 * tolvex_read_records gives them: counts[i] records at parts[i], named
 * names[i] in messages): every record of one campaign, every run of its plan
 * present, an identical copy of a run dropped. TOLVEX_OK with *merged, the
 * records sorted (shallow copies pointing into the parts: release *merged
 * with free() before the parts), and *merged_count; otherwise
 * TOLVEX_ERROR_BAD_ARGUMENT with `error` naming the part and line of a record
 * of another campaign and the field that differs with both values, or a run
 * with two different results and the parts holding them, or the missing
 * runs (the first ten, one per line, and how many). */
TOLVEX_SUITE_API int tolvex_merge_records(const tolvex_record *const *parts, const int64_t *counts,
                                          const char *const *names, int part_count, tolvex_record **merged,
                                          int64_t *merged_count, char *error, size_t error_size);

/* 0 when two records belong to the same campaign (plan, optimiser and its
 * settings, algorithm name, seed, library version and math mode); otherwise 1, with the first
 * field that differs and both values in `message` ("dimensions: 10,30 / 10"). */
TOLVEX_SUITE_API int tolvex_campaign_difference(const tolvex_record *a, const tolvex_record *b, char *message,
                                                size_t message_size);

/* ---- Your own optimiser: a logged problem ---------------------------------
 * A run of your own optimiser, logged as the reference optimisers' runs are:
 * every evaluation counted against the budget, its error formed in extended
 * precision, every improvement traced, and at the end the same run record,
 * which every writer and tolvex merge take unchanged.
 *
 *   tolvex_run_settings s = {4, 10, 0, TOLVEX_OPTIMISER_USER};  (F4, n = 10, repetition 0)
 *   tolvex_problem *p;
 *   tolvex_problem_open(&s, "my-es", NULL, &p, error, sizeof error);
 *   while (!done) tolvex_problem_evaluate(p, 10, 1, x, &e, NULL, 1) ... tolvex_problem_progress(p, NULL, NULL, &done);
 *   tolvex_problem_close(p, &record);  (write it, then)
 *   tolvex_run_free(&record.result); tolvex_problem_free(p);
 *
 * One problem is used by one thread at a time; problems are independent. */
typedef struct tolvex_problem tolvex_problem;

/* Opens a run. `settings`: the objective, dimension, repetition, master
 * seed, budget (0 = 10000 x n) and target (0 = none), with `optimiser`
 * TOLVEX_OPTIMISER_USER and the DE fields 0. `algorithm`: your optimiser's
 * name in the data (1 to TOLVEX_MAX_ALGORITHM_NAME bytes). `plan`: the
 * campaign the run belongs to (NULL: this run alone). `algorithm` and `plan`
 * are kept as pointers until the problem is freed. Errors name the field. */
TOLVEX_SUITE_API int tolvex_problem_open(const tolvex_run_settings *settings, const char *algorithm,
                                         const tolvex_plan *plan, tolvex_problem **problem, char *error,
                                         size_t error_size);

/* What the optimiser is given. */
typedef struct tolvex_problem_info {
  tolvex_run_settings settings; /* resolved: the budget filled in */
  uint64_t seed;                /* the run's own seed, derived as the reference optimisers' are:
                                   tolvex_run_seed(master_seed, objective, dimension, repetition) */
  double lower, upper;          /* the search domain, the same for every coordinate */
} tolvex_problem_info;
TOLVEX_SUITE_API int tolvex_problem_describe(const tolvex_problem *problem, tolvex_problem_info *info);

/* Where the run stands: evaluations recorded, the best error so far
 * (DBL_MAX before the first), and done = 1 once the budget is used or the
 * target reached. Any pointer may be NULL. */
TOLVEX_SUITE_API int tolvex_problem_progress(const tolvex_problem *problem, int64_t *evaluations,
                                             double *best_error, int *done);

/* Evaluates m points, rows of n doubles (n must be the problem's
 * dimension), on `threads` threads (0 = all hardware threads), and writes
 * each point's error f(x) - f(x*) into errors[i]: formed in extended
 * precision and rounded once to double, the value the reference optimisers
 * minimise. The points are recorded in row order while the run is not done;
 * a point evaluated once it is done (the budget used or the target reached,
 * possibly earlier in the same call) is answered but not recorded, so the
 * record never holds more than the budget. *recorded (when not NULL)
 * receives how many of the m were recorded: always the first ones. After
 * tolvex_problem_close: TOLVEX_ERROR_CLOSED. */
TOLVEX_SUITE_API int tolvex_problem_evaluate(tolvex_problem *problem, int n, int64_t m, const double *points,
                                             double *errors, int64_t *recorded, int threads);

/* Ends the run and fills its record, as tolvex_run_to_record does (release
 * the result with tolvex_run_free(&record->result); `algorithm` and `plan`
 * point into what was given to open, or into the problem). A run with no
 * evaluation has an empty trace, and only a record marked failed may be
 * written with one. A second close gives TOLVEX_ERROR_CLOSED. */
TOLVEX_SUITE_API int tolvex_problem_close(tolvex_problem *problem, tolvex_record *record);

/* Frees a problem, closed or not; NULL is allowed. */
TOLVEX_SUITE_API void tolvex_problem_free(tolvex_problem *problem);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TOLVEX_SUITE_H */
