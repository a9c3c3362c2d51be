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
 *   - one optimiser run: the optimiser table with each optimiser's
 *     parameters, a run's settings, seed and result, and the parsers of
 *     seeds and budgets;
 *   - run records and the files made from them: a campaign's plan and its
 *     runs in order, the CSV log, the record lines, the IOH folder, the
 *     output-format table, the summary table, reading records back, and
 *     merging shards;
 *   - a campaign: the runs of a plan handed out and their records taken
 *     back, written run by run, resumed, and written to the outputs;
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

/* The number of threads the batch uses for threads = 0: the CPUs this
 * process may run on (its affinity mask, as taskset sets it, capped by its
 * cgroup's CPU quota where there is one), not every core of the machine. */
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
#define TOLVEX_OPTIMISER_CMAES 4  /* CMA-ES with increasing-population restarts (IPOP) */
#define TOLVEX_OPTIMISER_SEP_CMAES 5 /* sep-CMA-ES: diagonal covariance, IPOP restarts */
#define TOLVEX_OPTIMISER_LSHADE 6 /* L-SHADE: success-history adaptive DE, linear population reduction */
#define TOLVEX_OPTIMISER_SPSO 7   /* SPSO 2011: the standard particle swarm */

/* A parameter of an optimiser, as its table entry lists it. Every front end
 * takes it from here: the command line's --NAME option and Python's keyword,
 * their checks and help, the records' and the log's fields, the report's
 * parameter column and the default algorithm names. Its value lives in
 * tolvex_run_settings.parameters[k], k its place in the entry's list; a
 * given 0 means the default. */
typedef struct tolvex_parameter {
  const char *name;         /* "population", "F": its field in records and logs, and the option --NAME */
  int integer;              /* 1: a whole number */
  double lowest, highest;   /* the values it may take */
  double fallback;          /* the default; 0 when it depends on the dimension (default_text says how) */
  const char *default_text; /* the default as the help shows it: "50", "4 + floor(3 ln n)" */
  const char *help;         /* one line, e.g. "differential weight" */
  const char *name_key;     /* its key in a default algorithm name ("F" in "DE(F=0.8)") */
} tolvex_parameter;

/* The most parameters an optimiser has. */
#define TOLVEX_MAX_PARAMETERS 8

/* The optimisers, one table: an id (a run's `optimiser`), the name records
 * and logs give it, the name the command line and Python take, a
 * description, whether tolvex_run runs it (the user's own optimiser is run
 * by the user, through a logged problem), and its parameters. Index 0, 1,
 * ...; NULL past the last. */
typedef struct tolvex_optimiser {
  int id;
  const char *record_name; /* "DE", "RS", "user" */
  const char *cli_name;    /* "de", "random", "user" */
  const char *description;
  int runnable;            /* 1 when tolvex_run runs it */
  int parameter_count;
  const tolvex_parameter *parameters;
} tolvex_optimiser;
TOLVEX_SUITE_API const tolvex_optimiser *tolvex_optimiser_at(int index);
/* By either name; NULL when no optimiser has it. */
TOLVEX_SUITE_API const tolvex_optimiser *tolvex_find_optimiser(const char *name);
/* The index of an optimiser's parameter by name (case-insensitive: "f" finds
 * "F"), or -1. */
TOLVEX_SUITE_API int tolvex_find_parameter(const tolvex_optimiser *optimiser, const char *name);

/* DE's defaults, used when its parameter is 0: parameters[0] population,
 * [1] F, [2] CR. */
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
  double target;        /* the run ends once its best error is at or below this; 0 = no target */
  double parameters[TOLVEX_MAX_PARAMETERS]; /* the optimiser's, in its entry's order; 0 = the default */
  const char *user_parameters; /* your own optimiser's, as tolvex_user_parameters writes them; NULL or "": none */
} tolvex_run_settings;

/* Your own optimiser's parameters, by name ("swarm=30", "w=0.7"): part of a
 * campaign's identity, so that a resume or a merge with another value is
 * refused, and kept in every record, the log's campaign line and the IOH
 * index. They are the user's own text, recorded, never interpreted. A name
 * is 1 to 64 bytes of letters, digits and "_.-", starting with a letter; a
 * value is 1 to 200 bytes of UTF-8 text without control characters or ",".
 * At most TOLVEX_MAX_USER_PARAMETERS, each name once. */
#define TOLVEX_MAX_USER_PARAMETERS 32
/* The most bytes that text takes, its end included: 32 items of a 64-byte
 * name, "=", a 200-byte value and ",". */
#define TOLVEX_USER_PARAMETERS_SIZE 8513
/* Joins `count` items "name=value" into the one text a run keeps: sorted by
 * name, joined by ",", so that the order the user gave them in does not
 * matter. TOLVEX_OK, or TOLVEX_ERROR_BAD_ARGUMENT with `error` naming the
 * item and the rule (and when `text` is smaller than the text; a `size` of
 * TOLVEX_USER_PARAMETERS_SIZE always holds it). */
TOLVEX_SUITE_API int tolvex_user_parameters(const char *const *items, int count, char *text, size_t size,
                                            char *error, size_t error_size);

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

/* The settings with their defaults filled in (the budget, every parameter of
 * the optimiser; the other parameters 0), as a record keeps them. */
TOLVEX_SUITE_API int tolvex_run_settings_resolve(const tolvex_run_settings *settings,
                                                tolvex_run_settings *resolved);

/* The largest budget a run takes: 10^15 evaluations (years of computing). */
#define TOLVEX_MAX_BUDGET 1000000000000000LL

/* Checks settings as a user gives them (0 meaning "the default" for the
 * budget and the parameters): TOLVEX_OK, or TOLVEX_ERROR_BAD_ARGUMENT (and the
 * other statuses of tolvex_run_settings_resolve) with `error` (when not NULL)
 * naming the field, the value and the range it must lie in, in plain
 * numbers. Every front end validates through this one function. */
TOLVEX_SUITE_API int tolvex_run_settings_check(const tolvex_run_settings *settings, char *error, size_t error_size);

/* Parses a master seed: decimal digits only (no sign, no spaces), at most
 * 2^64 - 1. TOLVEX_OK with *seed, or TOLVEX_ERROR_BAD_ARGUMENT with a message
 * in `error`. Seeds above 2^64 - 1 or negative are refused, never wrapped. */
TOLVEX_SUITE_API int tolvex_parse_seed(const char *text, uint64_t *seed, char *error, size_t error_size);

/* Parses a budget a user gives: a whole number of evaluations ("50000"), or
 * a multiple of the dimension ("5000xn", as the field's protocols set it),
 * decimal digits only. TOLVEX_OK with one of *budget and
 * *budget_per_dimension set and the other 0. A given 0 is refused, not taken
 * for the default; a fixed budget is at most TOLVEX_MAX_BUDGET, a multiple at
 * most TOLVEX_MAX_BUDGET / TOLVEX_MAX_DIMENSION. */
TOLVEX_SUITE_API int tolvex_parse_budget(const char *text, int64_t *budget, int64_t *budget_per_dimension,
                                         char *error, size_t error_size);

/* The other settings of a campaign, read from the text a user types, by the
 * same rules for every front end (both command lines and the bindings read
 * their options through these, so each rule and its message is written
 * once). Each gives TOLVEX_OK with the value, or TOLVEX_ERROR_BAD_ARGUMENT
 * with `error` stating the rule and what was given. Spaces around a value,
 * and after a list's commas, are allowed; an empty item is refused. */
#define TOLVEX_MAX_REPETITIONS 1000000
/* One objective, by label or exported name as tolvex_find takes it: *objective
 * is its entry; a text that names none is refused with the rule. */
TOLVEX_SUITE_API int tolvex_parse_objective(const char *text, const tolvex_objective **objective, char *error,
                                            size_t error_size);
/* "all", or labels and names separated by commas ("F1,F4", "F1, shifted_sphere"):
 * the objective numbers, ascending, each once; `numbers` holds
 * TOLVEX_OBJECTIVE_COUNT. */
TOLVEX_SUITE_API int tolvex_parse_objectives(const char *text, int *numbers, int *count, char *error,
                                             size_t error_size);
/* Dimensions separated by commas, each 1 to TOLVEX_MAX_DIMENSION: ascending,
 * each once; `dimensions` holds TOLVEX_MAX_DIMENSION. */
TOLVEX_SUITE_API int tolvex_parse_dimensions(const char *text, int *dimensions, int *count, char *error,
                                             size_t error_size);
/* Repetitions per objective and dimension: 1 to TOLVEX_MAX_REPETITIONS. */
TOLVEX_SUITE_API int tolvex_parse_repetitions(const char *text, int *repetitions, char *error, size_t error_size);
/* A target error: a finite number, 0 or more (0: none), without a sign; a
 * value too small for a double ("1e-400", which would read as 0) is
 * refused. */
TOLVEX_SUITE_API int tolvex_parse_target(const char *text, double *target, char *error, size_t error_size);
/* A shard of a campaign, "i/k": the i-th of k shards, 0 <= i < k, each a
 * whole number in decimal digits. */
TOLVEX_SUITE_API int tolvex_parse_shard(const char *text, int *shard, int *shards, char *error, size_t error_size);
/* A value of the optimiser's parameter `name` (any case): *index is its
 * place in the optimiser's entry (run_settings.parameters[*index]) and
 * *value the number, in its range. A given 0 is refused, not taken for the
 * default that a setting of 0 stands for. */
TOLVEX_SUITE_API int tolvex_parse_parameter(const tolvex_optimiser *optimiser, const char *name, const char *text,
                                            int *index, double *value, char *error, size_t error_size);

/* ---- Run records and the files made from them -----------------------------
 * A record is everything known of one run: its resolved settings, the
 * library version that ran it, and its result. Every file below is a pure
 * function of a list of records sorted by (objective, dimension, repetition),
 * all of one campaign (same plan, optimiser, parameters, seed, version and
 * math, every run inside the plan), without
 * duplicates; a list that is not gives TOLVEX_ERROR_BAD_ARGUMENT and writes
 * nothing. */

/* The runs a campaign is made of: every objective x dimension x repetition,
 * with the budget as given: a fixed number of evaluations, or a multiple of
 * each run's dimension, or neither (10000 x n). Every record carries its
 * campaign's plan, so a merge knows which runs must be present. */
typedef struct tolvex_plan {
  int objective_count;
  const int *objectives;    /* objective numbers, ascending, no duplicates */
  int dimension_count;
  const int *dimensions;    /* ascending, no duplicates */
  int repetitions;          /* 0 .. repetitions - 1 */
  int64_t budget;           /* evaluations per run, or 0 */
  int64_t budget_per_dimension; /* or evaluations per run = this x n; both 0: 10000 x n */
} tolvex_plan;

/* TOLVEX_OK for a plan of at least one objective, dimension and
 * repetition, each within its range (as the parsers above read them), the
 * lists ascending without duplicates and one budget within its range;
 * TOLVEX_ERROR_BAD_ARGUMENT otherwise, with `error` naming the field. */
TOLVEX_SUITE_API int tolvex_plan_check(const tolvex_plan *plan, char *error, size_t error_size);

/* The budget of a run of dimension n in the plan: evaluations; or
 * TOLVEX_ERROR_BAD_DIMENSION for n outside 1 .. TOLVEX_MAX_DIMENSION and
 * TOLVEX_ERROR_BAD_ARGUMENT for a plan's budget outside its range (as
 * tolvex_plan_check states it). */
TOLVEX_SUITE_API int64_t tolvex_plan_budget(const tolvex_plan *plan, int n);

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
/* TOLVEX_OK for a name of 1 to TOLVEX_MAX_ALGORITHM_NAME bytes of UTF-8
 * text without control characters (a name is a label: no newline, carriage
 * return, tab or escape); TOLVEX_ERROR_BAD_ARGUMENT otherwise, with `error` quoting it (any
 * byte that is not text written as \xNN). */
TOLVEX_SUITE_API int tolvex_check_algorithm_name(const char *name, char *error, size_t error_size);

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

/* The output formats, one table, from which both front ends make their
 * options and write: the name (the command line's --NAME, Python's
 * keyword), what it holds (the options' help), its kind (one file, or a
 * folder it creates), whether "-" means standard output, a hint to add to a
 * failure to write it, and its writer (one of the three above). Index 0, 1,
 * ...; NULL past the last. */
#define TOLVEX_OUTPUT_FILE 0
#define TOLVEX_OUTPUT_FOLDER 1 /* created; it must not exist or be empty */
typedef struct tolvex_output_format {
  const char *name;        /* "log", "records", "ioh" */
  const char *description;
  int kind;                /* TOLVEX_OUTPUT_FILE or TOLVEX_OUTPUT_FOLDER */
  int to_stdout;           /* 1 when "-" means standard output */
  const char *failure_hint;
  int (*write)(const tolvex_record *records, int64_t count, const char *path);
} tolvex_output_format;
TOLVEX_SUITE_API const tolvex_output_format *tolvex_output_format_at(int index);
/* The number of output formats. */
TOLVEX_SUITE_API int tolvex_output_format_count(void);

/* 1 when the output of format `index` at `path` already holds, byte for
 * byte, what writing these sorted records would write (so writing it again
 * would change nothing); else 0. */
TOLVEX_SUITE_API int tolvex_output_holds(int index, const tolvex_record *records, int64_t count, const char *path);

/* How a front end names the settings in the library's messages, so that
 * each speaks its users' terms: `fields[k]` ("records", "log", "ioh" (the
 * output formats' names), "resume", "shard") is written `names[k]`
 * ("--records", or Python's "records_file"), and a setting with its value
 * as the name, `joiner` (NULL: " ") and the value ("--records FILE",
 * "records_file=FILE"). A field left out keeps the command line's name. */
typedef struct tolvex_setting_names {
  const char *const *fields;
  const char *const *names;
  int count;
  const char *joiner;
} tolvex_setting_names;

/* Checks, before any work, that outputs can be written: `paths` holds one
 * path per output format, in the table's order (NULL: not written). Two
 * outputs naming the same file are refused (TOLVEX_ERROR_BAD_ARGUMENT), as
 * is "-" for a format that cannot go to standard output; a file is created
 * (emptied); a folder must be new or empty, and is created
 * (TOLVEX_ERROR_IO otherwise). `error` names the output, the path and the
 * reason. */
TOLVEX_SUITE_API int tolvex_prepare_outputs(const char *const *paths, char *error, size_t error_size);
/* tolvex_prepare_outputs, its messages naming the outputs as `names` spells
 * them (tolvex_campaign_begin). */
TOLVEX_SUITE_API int tolvex_prepare_named_outputs(const char *const *paths, const tolvex_setting_names *names,
                                                  char *error, size_t error_size);

/* 1 when an output path writes to standard output: "-", or another name
 * of the file or stream standard output is (/dev/stdout, a link to the
 * file it was redirected to); else 0. A front end then prints its summary
 * to stderr, where it cannot mix with, or overwrite, that output. */
TOLVEX_SUITE_API int tolvex_writes_to_standard_output(const char *path);

/* Writes every output of `paths` (as tolvex_prepare_outputs takes them)
 * from sorted records of one campaign, in the table's order; `error` names
 * the output that failed. */
TOLVEX_SUITE_API int tolvex_write_outputs(const tolvex_record *records, int64_t count, const char *const *paths,
                                          char *error, size_t error_size);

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
 * settings, algorithm name, seed, library version and math mode); otherwise
 * 1, with the first field that differs and both values in `message`
 * ("dimensions: 10,30 / 10"). For telling apart the campaigns of several
 * record files, as tolvex merge does for one IOH folder of them all. */
TOLVEX_SUITE_API int tolvex_campaign_difference(const tolvex_record *a, const tolvex_record *b, char *message,
                                                size_t message_size);

/* ---- A campaign ------------------------------------------------------------
 * The flow every front end runs, written once: a plan's runs (of one shard)
 * handed out one at a time, each run's record taken back as it completes,
 * and at the end the records sorted in campaign order and written to the
 * outputs.
 *
 *   tolvex_campaign_open(&settings, &c, note, sizeof note, error, sizeof error);
 *   while (tolvex_campaign_next(c, &record) == 1) {
 *     tolvex_run(&record.settings, &record.result, stop);     (or a logged problem, or a program)
 *     tolvex_campaign_complete(c, &record, error, sizeof error);
 *     tolvex_run_free(&record.result);
 *   }
 *   tolvex_campaign_finish(c, error, sizeof error);  tolvex_campaign_free(c);
 *
 * With a records file (outputs[] of the "records" format, a file and not
 * "-"), each completed record is appended to it at once as one whole line,
 * synced at most a second apart, so that a campaign whose process dies
 * keeps its completed runs; finish rewrites it in campaign order (beside
 * it, then renamed over it). A file that already holds records is refused
 * unless `resume` is set. With `resume` its records are checked to be of
 * this campaign and shard, its completed runs are kept (an identical copy
 * dropped, two different results of one run named as an error), its failed
 * runs are made again, a last line cut off by a crash is dropped (with a
 * note), and an IOH folder that the stopped campaign wrote is taken over.
 * Every output is checked before the first run is handed out, and each
 * output file and folder is locked (flock) from open to finish: a second
 * campaign naming one of them while the first runs is refused
 * (TOLVEX_ERROR_IO), so that neither loses what it wrote. A campaign whose
 * runs' records could not be held in the memory this process may use is
 * refused at open (split it into shards). Next,
 * complete and the progress may be called from several threads. */
typedef struct tolvex_campaign tolvex_campaign;

typedef struct tolvex_campaign_settings {
  tolvex_plan plan;              /* the whole campaign's, whatever the shard */
  tolvex_run_settings run;       /* the optimiser, its parameters, the master seed and the target; the
                                    objective, dimension, repetition and budget come from the plan */
  const char *algorithm;         /* the name in the data; NULL: the default (required for the user's own) */
  const char *const *outputs;    /* one path per output format, in the table's order, or NULL; NULL: none */
  int resume;                    /* 1: continue the campaign of the records file */
  int shard, shards;             /* this shard of 0 .. shards - 1; shards 0 or 1: the whole plan */
} tolvex_campaign_settings;

/* What a refused campaign broke, for a front end that acts on it (an
 * exception of its own kind, a hint): */
#define TOLVEX_RULE_OTHER 0            /* any rule the message states */
#define TOLVEX_RULE_RECORDS_EXIST 1    /* the records file already holds records, and the campaign is not resumed */
#define TOLVEX_RULE_RESUMED_RECORDS 2  /* the records file resumed holds runs this campaign cannot keep */
#define TOLVEX_RULE_RESUMED_FOLDER 3   /* on resuming, a folder output holds files its kept runs did not write */

/* Opens a campaign: TOLVEX_OK, or an error naming the setting (as `names`
 * spells it; NULL: the command line's names), file, line or field in
 * `error` (TOLVEX_ERROR_BAD_ARGUMENT for settings, a records file of
 * another campaign or with conflicting runs; TOLVEX_ERROR_IO for a file or
 * folder that cannot be read or written), and in *rule (when not NULL) the
 * rule broken. `note` (when not NULL) receives what a resume dropped, or
 * "". The settings' pointers are copied; `names` is used during the call. */
TOLVEX_SUITE_API int tolvex_campaign_begin(const tolvex_campaign_settings *settings, const tolvex_setting_names *names,
                                           tolvex_campaign **campaign, int *rule, char *note, size_t note_size,
                                           char *error, size_t error_size);
/* tolvex_campaign_begin with the command line's names and no rule. */
TOLVEX_SUITE_API int tolvex_campaign_open(const tolvex_campaign_settings *settings, tolvex_campaign **campaign,
                                          char *note, size_t note_size, char *error, size_t error_size);

/* The next run to make: 1 with *record filled as tolvex_run_to_record fills
 * it (settings resolved, version, math, algorithm and plan pointing into
 * the campaign) but with an empty result and no failure; 0 when every run
 * has been handed out. */
TOLVEX_SUITE_API int tolvex_campaign_next(tolvex_campaign *campaign, tolvex_record *record);

/* Takes a run's record (copied: the caller keeps and frees its own),
 * completed or marked failed (its `failure` set). It must be a run of this
 * campaign and shard, and a record tolvex_read_records would read back (an
 * error that is not a number or is negative, a trace that rises or whose
 * last point is not the best error, ... are TOLVEX_ERROR_BAD_ARGUMENT with
 * the reader's message, so the file stays readable); an identical copy of
 * a run already held is dropped, a different one is
 * TOLVEX_ERROR_BAD_ARGUMENT naming the run, as is any record after
 * tolvex_campaign_finish. A failure to append it to the records file is
 * TOLVEX_ERROR_IO. */
TOLVEX_SUITE_API int tolvex_campaign_complete(tolvex_campaign *campaign, const tolvex_record *record, char *error,
                                              size_t error_size);

/* The shard's runs, those kept from the records file resumed, and those
 * completed since (failed ones included); any pointer may be NULL. */
TOLVEX_SUITE_API int tolvex_campaign_progress(const tolvex_campaign *campaign, int64_t *runs, int64_t *kept,
                                              int64_t *completed);

/* Ends the campaign, whether every run was made or it was stopped: closes
 * the records file, rewrites it in campaign order and writes the other
 * outputs from the records held (the runs completed). The records stay
 * readable through tolvex_campaign_records. */
TOLVEX_SUITE_API int tolvex_campaign_finish(tolvex_campaign *campaign, char *error, size_t error_size);

/* The records held (kept and completed), sorted in campaign order: valid
 * until the next complete, finish or free. */
TOLVEX_SUITE_API int tolvex_campaign_records(const tolvex_campaign *campaign, const tolvex_record **records,
                                             int64_t *count);

/* Frees a campaign, finished or not (an unfinished one's records file keeps
 * what was appended); NULL is allowed. */
TOLVEX_SUITE_API void tolvex_campaign_free(tolvex_campaign *campaign);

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
 * TOLVEX_OPTIMISER_USER and the parameters 0. `algorithm`: your optimiser's
 * name in the data (1 to TOLVEX_MAX_ALGORITHM_NAME bytes). `plan`: the
 * campaign the run belongs to (NULL: this run alone). `algorithm` and `plan`
 * are kept as pointers until the problem is freed; the settings'
 * user_parameters are copied. Errors name the field. */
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
