/* The R package's entry points over the tolvex C library (.Call). Every
 * error is an R error naming what was wrong; nothing here allocates memory
 * that an R error could leak (R's own allocations, or freed before
 * Rf_error). */
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define R_NO_REMAP /* R's short names (error, length) stay out of the way */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "tolvex/suite.h"

/* Turns `.Call` arguments into library calls and library results into R vectors, in three groups.
   Evaluation, the objectives table and the optimum are stateless: they look the objective up,
   compute and return. Logged runs keep their state in C structs behind external pointers: a
   campaign is opened, asked for runs until it returns NULL, then finished, while a run is
   evaluated and then completed, which frees it. Reading a records file copies it into columns. The
   helpers that check arguments raise R errors, which do not return, so callers run them before
   taking C memory or free that memory first. */
static const tolvex_objective *objective_of(SEXP name) {
  /* NA has to be refused here, because CHAR(NA_STRING) is the ordinary text "NA" and would
     otherwise reach the parser as a name. */
  if (!Rf_isString(name) || XLENGTH(name) != 1 || STRING_ELT(name, 0) == NA_STRING) {
    Rf_error("the objective is one text, \"F4\" or an exported name");
  }
  const tolvex_objective *o = NULL;
  char error[512];
  /* Passing the message through "%s" keeps a percent sign in the user's text from being read as a
     format. */
  if (tolvex_parse_objective(CHAR(STRING_ELT(name, 0)), &o, error, sizeof error) != TOLVEX_OK) Rf_error("%s", error);
  return o;
}

/* The exact decimal value of a long double: glibc prints every digit of it
 * exactly; the trailing zeros of the significand are dropped. */
static SEXP exact_text(long double v) {
  /* NaN and the infinities leave first: their printed form has no exponent, so the search for 'e'
     below would find nothing to trim from. */
  if (isnan(v)) return Rf_mkChar("NaN");
  if (isinf(v)) return Rf_mkChar(v > 0 ? "Inf" : "-Inf");
  /* Static, so the 12000 bytes stay off the stack. Each call overwrites it, which is fine because
     Rf_mkChar copies the text. The 11500 decimals plus sign, leading digit, point and exponent
     fit. */
  static char text[12000];
  snprintf(text, sizeof text, "%.11500Le", v);
  /* Walks back from the exponent over the zeros. For 1.5 the text "1.5000...e+00" becomes
     "1.5e+00"; for 0 the walk stops at the point, which is dropped too, leaving "0e+00". */
  char *e = strchr(text, 'e'), *last = e - 1;
  while (*last == '0') --last;
  if (*last == '.') --last;
  /* Moves the exponent down against the last digit kept. The ranges can overlap, hence memmove,
     and the + 1 carries the terminating zero along. */
  memmove(last + 1, e, strlen(e) + 1);
  return Rf_mkChar(text);
}

/* points: an n x m double matrix (column k is point k, the caller's rows
 * transposed); extended: TRUE for the exact extended results as text. */
SEXP tolvex_r_evaluate(SEXP objective, SEXP points, SEXP extended, SEXP threads) {
  const tolvex_objective *o = objective_of(objective);
  if (!Rf_isReal(points) || !Rf_isMatrix(points)) Rf_error("the points are a numeric vector or matrix");
  /* A column is one point, so the row count is the dimension and the column count the number of
     points. R stores matrices by column, so each point's coordinates lie next to each other, as
     the batch calls read them. */
  const int n = Rf_nrows(points), m = Rf_ncols(points);
  if (n < o->min_dimension || n > o->max_dimension) {
    Rf_error("%s takes points of %d to %d coordinates, not %d", o->label, o->min_dimension, o->max_dimension, n);
  }
  const int threads_given = Rf_asInteger(threads);
  if (threads_given == NA_INTEGER || threads_given < 0) Rf_error("threads is 0 (all) or more");
  /* NA counts as not TRUE and takes the double path. */
  const int want_extended = Rf_asLogical(extended) == TRUE;
  if (!want_extended) {
    /* The library writes straight into the R vector, so there is no second buffer to free when the
       status turns out bad. */
    SEXP out = PROTECT(Rf_allocVector(REALSXP, m));
    const int status = tolvex_batch_double(o, n, m, REAL(points), REAL(out), threads_given);
    UNPROTECT(1);
    if (status != TOLVEX_OK) Rf_error("%s", tolvex_status_message(status));
    return out;
  }
  /* R_alloc memory is reclaimed by R when the .Call ends, by return or by error, so no path below
     frees it. With no points, one element is still requested. */
  long double *values = (long double *)R_alloc(m > 0 ? m : 1, sizeof(long double));
  const int status = tolvex_batch_extended(o, n, m, REAL(points), values, threads_given);
  if (status != TOLVEX_OK) Rf_error("%s", tolvex_status_message(status));
  SEXP out = PROTECT(Rf_allocVector(STRSXP, m));
  /* R vectors cannot hold a long double, so the extended values travel as text. Each new string is
     stored in the protected vector before the next is allocated. */
  for (int k = 0; k < m; ++k) SET_STRING_ELT(out, k, exact_text(values[k]));
  UNPROTECT(1);
  return out;
}

SEXP tolvex_r_objectives(void) {
  const int count = TOLVEX_OBJECTIVE_COUNT;
  /* Rf_mkNamed counts the names up to the empty string, so that terminator must stay last. The
     order here has to match `columns` below, since the two are joined by position alone. */
  const char *names[] = {"label", "name", "description", "min_dimension", "max_dimension", "domain_lower",
                         "domain_upper", "optimum_lower", "optimum_upper", "bias", ""};
  SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
  /* Every column stays protected while the loop runs, because Rf_mkChar allocates and may trigger
     a collection. */
  SEXP label = PROTECT(Rf_allocVector(STRSXP, count)), name = PROTECT(Rf_allocVector(STRSXP, count)),
       description = PROTECT(Rf_allocVector(STRSXP, count)), low_n = PROTECT(Rf_allocVector(INTSXP, count)),
       high_n = PROTECT(Rf_allocVector(INTSXP, count)), dl = PROTECT(Rf_allocVector(REALSXP, count)),
       du = PROTECT(Rf_allocVector(REALSXP, count)), ol = PROTECT(Rf_allocVector(REALSXP, count)),
       ou = PROTECT(Rf_allocVector(REALSXP, count)), bias = PROTECT(Rf_allocVector(REALSXP, count));
  for (int i = 0; i < count; ++i) {
    const tolvex_objective *o = tolvex_objective_at(i);
    SET_STRING_ELT(label, i, Rf_mkChar(o->label));
    SET_STRING_ELT(name, i, Rf_mkChar(o->name));
    SET_STRING_ELT(description, i, Rf_mkChar(o->description));
    INTEGER(low_n)[i] = o->min_dimension;
    INTEGER(high_n)[i] = o->max_dimension;
    REAL(dl)[i] = o->domain_lower;
    REAL(du)[i] = o->domain_upper;
    REAL(ol)[i] = o->optimum_lower;
    REAL(ou)[i] = o->optimum_upper;
    REAL(bias)[i] = o->bias;
  }
  SEXP columns[] = {label, name, description, low_n, high_n, dl, du, ol, ou, bias};
  for (int k = 0; k < 10; ++k) SET_VECTOR_ELT(out, k, columns[k]);
  /* Eleven: the list and its ten columns. A new column changes this count, the loop bound above,
     `names` and `columns` together. */
  UNPROTECT(11);
  return out;
}

SEXP tolvex_r_optimum(SEXP objective, SEXP dimension) {
  const tolvex_objective *o = objective_of(objective);
  const double n = Rf_asReal(dimension);
  /* The range test is written as a negation so that NA and NaN, which fail every comparison, are
     refused too. A fraction such as 2.5 passes the range but differs from its floor. After this
     the casts to int are exact. */
  if (!(n >= o->min_dimension && n <= o->max_dimension) || n != floor(n)) {
    Rf_error("%s takes n from %d to %d", o->label, o->min_dimension, o->max_dimension);
  }
  const char *names[] = {"x", "value", ""};
  SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
  SEXP x = PROTECT(Rf_allocVector(REALSXP, (R_xlen_t)n)), value = PROTECT(Rf_allocVector(REALSXP, 1));
  int status = tolvex_optimum(o, (int)n, REAL(x));
  /* The value is computed by evaluating the objective at the point just found, as a batch of one
     on one thread, and is skipped when the point could not be had. */
  if (status == TOLVEX_OK) status = tolvex_batch_double(o, (int)n, 1, REAL(x), REAL(value), 1);
  SET_VECTOR_ELT(out, 0, x);
  SET_VECTOR_ELT(out, 1, value);
  UNPROTECT(3);
  if (status != TOLVEX_OK) Rf_error("%s", tolvex_status_message(status));
  return out;
}

/* ---- Logged problems and campaigns ---------------------------------------
 * A campaign (external pointer) hands out runs; each run is a logged problem
 * (external pointer) that R's optimiser evaluates; completing it records
 * the run. Both are freed by their finalizers, or when closed. */

typedef struct {
  /* NULL from calloc until tolvex_campaign_begin fills it in. */
  tolvex_campaign *campaign;
  /* The plan's pointers are aimed at these arrays. Being inside the heap block, they last as long
     as the campaign and not just for the opening call. */
  int objectives[TOLVEX_OBJECTIVE_COUNT], dimensions[TOLVEX_MAX_DIMENSION];
} Campaign;

/* What a problem's external pointer refers to. A run opened alone leaves `next` zeroed; a
   campaign's run has its settings, algorithm and plan there, and the problem is opened from those
   addresses. */
typedef struct {
  tolvex_problem *problem;
  tolvex_record next;  /* the run as the campaign handed it out */
} Run;

/* Serves both as the finalizer and as the explicit close in tolvex_r_campaign_finish. Clearing the
   address makes a second call do nothing, so the later collection of a closed handle does not free
   twice. */
static void free_campaign(SEXP p) {
  Campaign *c = (Campaign *)R_ExternalPtrAddr(p);
  if (c == NULL) return;
  tolvex_campaign_free(c->campaign);
  free(c);
  R_ClearExternalPtr(p);
}

/* The same double role for runs: called by tolvex_r_problem_complete and again by R's collector,
   where the cleared address ends it at once. */
static void free_run(SEXP p) {
  Run *r = (Run *)R_ExternalPtrAddr(p);
  if (r == NULL) return;
  tolvex_problem_free(r->problem);
  free(r);
  R_ClearExternalPtr(p);
}

/* The type is tested before the address is read, as R_ExternalPtrAddr is meant for external
   pointers. A NULL address means the campaign was closed, or that the handle came back from a
   saved R session. */
static Campaign *campaign_of(SEXP p) {
  Campaign *c = TYPEOF(p) == EXTPTRSXP ? (Campaign *)R_ExternalPtrAddr(p) : NULL;
  if (c == NULL) Rf_error("not an open tolvex campaign");
  return c;
}

/* Gives the run behind a handle, or an R error once free_run has cleared the address. Entry points
   call it first, before they hold anything that would need freeing. */
static Run *run_of(SEXP p) {
  Run *r = TYPEOF(p) == EXTPTRSXP ? (Run *)R_ExternalPtrAddr(p) : NULL;
  if (r == NULL) Rf_error("not an open tolvex problem (it was completed)");
  return r;
}

/* R's handle of address, freed by `finalizer` when R collects it; `kept`
 * lives as long as the handle (what its C object points into). */
static SEXP handle(void *address, R_CFinalizer_t finalizer, SEXP kept) {
  SEXP p = PROTECT(R_MakeExternalPtr(address, R_NilValue, kept));
  /* TRUE asks R to run the finalizer at a normal exit of the session as well, not just on
     collection. */
  R_RegisterCFinalizerEx(p, finalizer, TRUE);
  UNPROTECT(1);
  return p;
}

/* NULL stands for anything but one non-NA text: a number, a longer vector, NA or R's NULL. Callers
   decide whether that is an error or a default. The text belongs to the R string and is valid
   while that string is alive. */
static const char *optional_text(SEXP s) {
  return Rf_isString(s) && XLENGTH(s) == 1 && STRING_ELT(s, 0) != NA_STRING ? CHAR(STRING_ELT(s, 0)) : NULL;
}

/* A setting's text, as R's setting_text made it (the library's parsers
 * read it, with their rules and messages). */
static const char *setting_of(SEXP s, const char *what) {
  const char *text = optional_text(s);
  if (text == NULL) Rf_error("%s is one text", what);
  return text;
}

/* The algorithm's name: one text (NA is no name). */
static const char *name_of(SEXP name) {
  const char *text = optional_text(name);
  if (text == NULL) {
    Rf_error("the algorithm's name is one text, not %s",
             Rf_length(name) == 1 && Rf_asChar(name) == NA_STRING ? "NA" : "that");
  }
  return text;
}

/* name, objectives, dimensions, repetitions, budget (or NULL) and seed:
 * text, read by the library's parsers; outputs: a named character vector
 * (log, records, ioh) or NULL; parameters: text "name=value" items or NULL. */
SEXP tolvex_r_campaign_open(SEXP name, SEXP objectives, SEXP dimensions, SEXP repetitions, SEXP budget, SEXP seed,
                            SEXP outputs, SEXP resume, SEXP parameters) {
  /* Both start empty, and that is tested later: an empty `error` falls back to the status message,
     an empty `note` gives no warning. */
  char error[1024] = "", note[1024] = "";
  /* These helpers can raise an R error, so they run before the calloc below; after it, an error
     raised this way would skip the free. */
  const char *algorithm = name_of(name);
  const char *objectives_text = setting_of(objectives, "objectives"), *dimensions_text = setting_of(dimensions, "dimensions"),
             *repetitions_text = setting_of(repetitions, "repetitions"), *seed_text = setting_of(seed, "seed");
  tolvex_campaign_settings s;
  /* Zeroing gives defaults to whatever is not set below, such as the budget when none is given. */
  memset(&s, 0, sizeof s);
  Campaign *c = (Campaign *)calloc(1, sizeof *c);
  if (c == NULL) Rf_error("out of memory");
  s.plan.objectives = c->objectives;
  s.plan.dimensions = c->dimensions;
  /* From here a failure is carried in `status` and not raised. Each later step runs while the
     status is still OK, so the first parser message survives to the single exit that frees `c`. */
  int status = tolvex_parse_objectives(objectives_text, c->objectives, &s.plan.objective_count, error, sizeof error);
  if (status == TOLVEX_OK) {
    status = tolvex_parse_dimensions(dimensions_text, c->dimensions, &s.plan.dimension_count, error, sizeof error);
  }
  if (status == TOLVEX_OK) status = tolvex_parse_repetitions(repetitions_text, &s.plan.repetitions, error, sizeof error);
  const char *budget_text = optional_text(budget);
  if (status == TOLVEX_OK && budget_text != NULL) {
    /* The parser has two places to put its answer: a fixed number of evaluations or a number per
       dimension. */
    status = tolvex_parse_budget(budget_text, &s.plan.budget, &s.plan.budget_per_dimension, error, sizeof error);
  }
  if (status == TOLVEX_OK) status = tolvex_parse_seed(seed_text, &s.run.master_seed, error, sizeof error);
  /* Declared outside the block that fills it, because s.run points to it until
     tolvex_campaign_begin has been called. */
  char user_parameters[TOLVEX_USER_PARAMETERS_SIZE] = "";
  if (status == TOLVEX_OK && Rf_isString(parameters) && XLENGTH(parameters) > 0) {
    /* Room for one item above the limit. A longer vector is cut to that size, so the array cannot
       overflow while the count passed on still shows that the limit was exceeded. */
    const char *items[TOLVEX_MAX_USER_PARAMETERS + 1];
    const int count = XLENGTH(parameters) > TOLVEX_MAX_USER_PARAMETERS + 1 ? TOLVEX_MAX_USER_PARAMETERS + 1
                                                                            : (int)XLENGTH(parameters);
    for (int i = 0; i < count; ++i) items[i] = CHAR(STRING_ELT(parameters, i));
    status = tolvex_user_parameters(items, count, user_parameters, sizeof user_parameters, error, sizeof error);
    s.run.user_parameters = user_parameters;
  }
  const int formats = tolvex_output_format_count();
  /* Slot f holds the path for output format f, in the library's own order; NULL means that format
     was not asked for. The bound of 16 in the loop below protects this array. */
  const char *paths[16] = {NULL};
  if (status == TOLVEX_OK && !Rf_isNull(outputs)) {
    SEXP keys = Rf_getAttrib(outputs, R_NamesSymbol);
    if (!Rf_isString(outputs) || !Rf_isString(keys)) {
      /* Rf_error does not return, so `c` has to be freed before it. */
      free(c);
      Rf_error("the outputs are a named character vector (log, records, ioh)");
    }
    /* Matches each element's name against the library's formats. If a name appears twice, the
       later path replaces the earlier one. An unknown name sets the status, which stops the
       campaign from being opened. */
    for (R_xlen_t i = 0; i < XLENGTH(outputs); ++i) {
      int found = 0;
      for (int f = 0; f < formats && f < 16; ++f) {
        if (strcmp(CHAR(STRING_ELT(keys, i)), tolvex_output_format_at(f)->name) == 0) {
          paths[f] = CHAR(STRING_ELT(outputs, i));
          found = 1;
        }
      }
      if (!found) {
        snprintf(error, sizeof error, "no output format '%.100s' (log, records or ioh)", CHAR(STRING_ELT(keys, i)));
        status = TOLVEX_ERROR_BAD_ARGUMENT;
      }
    }
  }
  s.run.optimiser = TOLVEX_OPTIMISER_USER;
  s.algorithm = algorithm;
  s.outputs = paths;
  s.resume = Rf_asLogical(resume) == TRUE;
  /* The library's messages name the settings as R's arguments. */
  static const char *const fields[] = {"records", "log", "ioh", "resume"};
  /* Paired with `fields` by position, with the 4 below counting the pairs; an entry added to one
     array needs its partner in the other. */
  static const char *const spelled[] = {"records", "log", "ioh", "resume = TRUE"};
  const tolvex_setting_names names = {fields, spelled, 4, " = "};
  if (status == TOLVEX_OK) {
    status = tolvex_campaign_begin(&s, &names, &c->campaign, NULL, note, sizeof note, error, sizeof error);
  }
  if (status != TOLVEX_OK) {
    /* No handle exists yet, so no finalizer would release `c`; it is freed by hand before the
       error. */
    free(c);
    Rf_error("%s", error[0] != '\0' ? error : tolvex_status_message(status));
  }
  if (note[0] != '\0') Rf_warning("%s", note);
  return handle(c, free_campaign, R_NilValue);
}

/* The next run as a logged problem, or NULL when every run was handed out. */
SEXP tolvex_r_campaign_next(SEXP campaign) {
  Campaign *c = campaign_of(campaign);
  Run *r = (Run *)calloc(1, sizeof *r);
  if (r == NULL) Rf_error("out of memory");
  /* The record is written into the heap struct and not a local, because the problem is opened
     below with pointers into it that must stay good as long as the run. */
  if (tolvex_campaign_next(c->campaign, &r->next) != 1) {
    free(r);
    return R_NilValue;
  }
  char error[512] = "";
  const int status = tolvex_problem_open(&r->next.settings, r->next.algorithm, &r->next.plan, &r->problem, error,
                                         sizeof error);
  if (status != TOLVEX_OK) {
    free(r);
    Rf_error("%s", error);
  }
  /* The run keeps its campaign alive (its settings point into it). */
  return handle(r, free_run, campaign);
}

/* A run alone (no campaign): objective, n (text), repetition (a number),
 * name, seed (text), budget (text, or NULL for the default). */
SEXP tolvex_r_problem_open(SEXP objective, SEXP dimension, SEXP repetition, SEXP name, SEXP seed, SEXP budget) {
  const tolvex_objective *o = objective_of(objective);
  const char *dimension_text = setting_of(dimension, "n"), *seed_text = setting_of(seed, "seed");
  const double index = Rf_asReal(repetition);
  /* Checks before the cast to int: a single value, not NaN, within range and whole. So 2147483647
     is accepted, while 2147483648, 1.5 and an empty vector are refused. */
  if (Rf_length(repetition) != 1 || !(index >= 0 && index <= INT32_MAX) || index != floor(index)) {
    Rf_error("the repetition is a whole number from 0 to %d, not %s", INT32_MAX,
             Rf_length(repetition) == 1 && !ISNAN(index) ? CHAR(Rf_asChar(repetition)) : "NA");
  }
  /* Called for its error alone; the text used later comes from the duplicate. */
  name_of(name);
  char error[512] = "";
  tolvex_run_settings s;
  memset(&s, 0, sizeof s);
  /* Objective numbers start at 1, table positions at 0, which is why other functions here look up
     `objective - 1`. */
  s.objective = o->number;
  s.repetition = (int)index;
  s.optimiser = TOLVEX_OPTIMISER_USER;
  int dimensions[TOLVEX_MAX_DIMENSION], count = 0;
  int status = tolvex_parse_dimensions(dimension_text, dimensions, &count, error, sizeof error);
  /* The parser accepts a list, so a text naming several dimensions parses well and has to be
     turned down here. */
  if (status == TOLVEX_OK && count != 1) {
    snprintf(error, sizeof error, "a problem has one dimension, not '%.100s'", dimension_text);
    status = TOLVEX_ERROR_BAD_ARGUMENT;
  }
  s.dimension = dimensions[0];
  int64_t fixed = 0, per_dimension = 0;
  if (status == TOLVEX_OK && optional_text(budget) != NULL) {
    status = tolvex_parse_budget(optional_text(budget), &fixed, &per_dimension, error, sizeof error);
    /* A fixed budget is taken as it is; otherwise the amount per dimension is multiplied out. With
       10000 per dimension and dimension 30 the run gets 300000 evaluations. */
    s.budget = fixed != 0 ? fixed : per_dimension * s.dimension;
  } else if (status == TOLVEX_OK && !Rf_isNull(budget)) {
    snprintf(error, sizeof error, "the budget is one text or number");
    status = TOLVEX_ERROR_BAD_ARGUMENT;
  }
  if (status == TOLVEX_OK) status = tolvex_parse_seed(seed_text, &s.master_seed, error, sizeof error);
  if (status != TOLVEX_OK) Rf_error("%s", error);
  Run *r = (Run *)calloc(1, sizeof *r);
  if (r == NULL) Rf_error("out of memory");
  /* The problem keeps a pointer to the name: the copy the handle keeps alive. */
  SEXP kept = PROTECT(Rf_duplicate(name));
  if (status == TOLVEX_OK) {
    status = tolvex_problem_open(&s, optional_text(kept), NULL, &r->problem, error, sizeof error);
  }
  if (status != TOLVEX_OK) {
    free(r);
    UNPROTECT(1);
    Rf_error("%s", error[0] != '\0' ? error : tolvex_status_message(status));
  }
  /* From here the handle owns the run and keeps the duplicated name reachable, so the local
     protection can go. */
  SEXP p = handle(r, free_run, kept);
  UNPROTECT(1);
  return p;
}

/* The run's settings and where it stands. */
SEXP tolvex_r_problem_state(SEXP problem) {
  Run *r = run_of(problem);
  tolvex_problem_info info;
  tolvex_problem_describe(r->problem, &info);
  int64_t evaluations = 0;
  double best = 0;
  int done = 0;
  tolvex_problem_progress(r->problem, &evaluations, &best, &done);
  const char *names[] = {"objective", "dimension", "repetition", "budget", "seed", "lower", "upper",
                         "evaluations", "best", "done", ""};
  SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
  char seed[32];
  /* The seed goes to R as decimal text: a double holds whole numbers exactly only up to 2^53, and
     a 64-bit seed can be larger. */
  snprintf(seed, sizeof seed, "%llu", (unsigned long long)info.seed);
  SET_VECTOR_ELT(out, 0, Rf_mkString(tolvex_objective_at(info.settings.objective - 1)->label));
  SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(info.settings.dimension));
  SET_VECTOR_ELT(out, 2, Rf_ScalarInteger(info.settings.repetition));
  /* Budgets and evaluation counts are 64-bit, wider than R's integer, so they are returned as
     doubles. */
  SET_VECTOR_ELT(out, 3, Rf_ScalarReal((double)info.settings.budget));
  SET_VECTOR_ELT(out, 4, Rf_mkString(seed));
  SET_VECTOR_ELT(out, 5, Rf_ScalarReal(info.lower));
  SET_VECTOR_ELT(out, 6, Rf_ScalarReal(info.upper));
  SET_VECTOR_ELT(out, 7, Rf_ScalarReal((double)evaluations));
  /* Before the first evaluation there is no best value, so R gets NA and not the 0 the variable
     started with. */
  SET_VECTOR_ELT(out, 8, Rf_ScalarReal(evaluations > 0 ? best : NA_REAL));
  SET_VECTOR_ELT(out, 9, Rf_ScalarLogical(done));
  UNPROTECT(1);
  return out;
}

/* points: n x m (columns are points); the errors f(x) - f(x*), recorded. */
SEXP tolvex_r_problem_evaluate(SEXP problem, SEXP points) {
  Run *r = run_of(problem);
  if (!Rf_isReal(points) || !Rf_isMatrix(points)) Rf_error("the points are a numeric vector or matrix");
  const int n = Rf_nrows(points), m = Rf_ncols(points);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, m));
  /* The results go directly into the protected R vector; on a bad status that vector is dropped
     and the error raised instead. */
  const int status = tolvex_problem_evaluate(r->problem, n, m, REAL(points), REAL(out), NULL, 1);
  UNPROTECT(1);
  if (status != TOLVEX_OK) Rf_error("%s", tolvex_status_message(status));
  return out;
}

/* Ends the run and hands its record to the campaign (or, for a run alone,
 * writes it to `records` when given); the problem is freed. */
SEXP tolvex_r_problem_complete(SEXP problem, SEXP campaign, SEXP records) {
  Run *r = run_of(problem);
  tolvex_record record;
  /* Kept apart from `status`, which later steps may turn into a failure: whether the record holds
     a result to free depends on the close alone. */
  const int closed = tolvex_problem_close(r->problem, &record);
  int status = closed;
  char error[1024] = "";
  /* An empty run is refused before either destination is tried, so neither the campaign nor a
     records file receives it. */
  if (status == TOLVEX_OK && record.result.trace_length == 0) {
    snprintf(error, sizeof error, "the run made no evaluation, so it has no result to record");
    status = TOLVEX_ERROR_BAD_ARGUMENT;
  } else if (status == TOLVEX_OK && !Rf_isNull(campaign)) {
    status = tolvex_campaign_complete(campaign_of(campaign)->campaign, &record, error, sizeof error);
  } else if (status == TOLVEX_OK && optional_text(records) != NULL) {
    status = tolvex_write_records(&record, 1, optional_text(records));
  }
  if (closed == TOLVEX_OK) tolvex_run_free(&record.result);
  /* Done before any error is raised, so a run whose recording failed is gone as well: completing
     the same handle again ends in run_of's error. */
  free_run(problem);
  if (status != TOLVEX_OK) Rf_error("%s", error[0] != '\0' ? error : tolvex_status_message(status));
  return R_NilValue;
}

/* Order matters: finish first, then read the counts, then free, since both calls need the live
   campaign. The error waits until after the free, so a failed finish also closes the handle. The
   result is the sum of kept and completed runs, as a double because the counts are 64-bit. */
SEXP tolvex_r_campaign_finish(SEXP campaign) {
  Campaign *c = campaign_of(campaign);
  char error[1024] = "";
  const int status = tolvex_campaign_finish(c->campaign, error, sizeof error);
  int64_t runs = 0, kept = 0, completed = 0;
  tolvex_campaign_progress(c->campaign, &runs, &kept, &completed);
  free_campaign(campaign);
  if (status != TOLVEX_OK) Rf_error("%s", error[0] != '\0' ? error : tolvex_status_message(status));
  return Rf_ScalarReal((double)(kept + completed));
}

/* A records file as columns. */
SEXP tolvex_r_read_records(SEXP path) {
  const char *file = optional_text(path);
  if (file == NULL) Rf_error("the records file is one path");
  tolvex_record *records = NULL;
  int64_t count = 0;
  char error[1024] = "";
  const int status = tolvex_read_records(file, &records, &count, error, sizeof error);
  if (status != TOLVEX_OK) Rf_error("%s", error[0] != '\0' ? error : tolvex_status_message(status));
  const char *names[] = {"objective", "dimension", "repetition", "optimiser", "algorithm", "user_parameters",
                         "master_seed", "budget", "evaluations", "best_error", "failure", ""};
  SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
  const R_xlen_t m = (R_xlen_t)count;
  SEXP objective = PROTECT(Rf_allocVector(STRSXP, m)), dimension = PROTECT(Rf_allocVector(INTSXP, m)),
       repetition = PROTECT(Rf_allocVector(INTSXP, m)), optimiser = PROTECT(Rf_allocVector(STRSXP, m)),
       algorithm = PROTECT(Rf_allocVector(STRSXP, m)), own = PROTECT(Rf_allocVector(STRSXP, m)),
       seed = PROTECT(Rf_allocVector(STRSXP, m)), budget = PROTECT(Rf_allocVector(REALSXP, m)),
       evaluations = PROTECT(Rf_allocVector(REALSXP, m)), best = PROTECT(Rf_allocVector(REALSXP, m)),
       failure = PROTECT(Rf_allocVector(STRSXP, m));
  for (R_xlen_t k = 0; k < m; ++k) {
    const tolvex_record *r = &records[k];
    char name[TOLVEX_MAX_ALGORITHM_NAME + 1], text[32];
    /* A record without an algorithm name gets one derived from its settings; `name` is filled just
       in that case, and the test further down mirrors this one. */
    if (r->algorithm == NULL) tolvex_algorithm_name(&r->settings, name, sizeof name);
    snprintf(text, sizeof text, "%llu", (unsigned long long)r->settings.master_seed);
    SET_STRING_ELT(objective, k, Rf_mkChar(tolvex_objective_at(r->settings.objective - 1)->label));
    INTEGER(dimension)[k] = r->settings.dimension;
    INTEGER(repetition)[k] = r->settings.repetition;
    /* Finds the optimiser by its id, walking the table until the library returns NULL. With no
       match the cell keeps the empty string that a new character vector starts with. */
    for (int i = 0; tolvex_optimiser_at(i) != NULL; ++i) {
      if (tolvex_optimiser_at(i)->id == r->settings.optimiser) {
        SET_STRING_ELT(optimiser, k, Rf_mkChar(tolvex_optimiser_at(i)->record_name));
      }
    }
    /* Marked as UTF-8 so that R shows names outside ASCII correctly whatever the session's
       encoding. */
    SET_STRING_ELT(algorithm, k, Rf_mkCharCE(r->algorithm != NULL ? r->algorithm : name, CE_UTF8));
    SET_STRING_ELT(own, k, r->settings.user_parameters != NULL ? Rf_mkCharCE(r->settings.user_parameters, CE_UTF8)
                                                                : NA_STRING);
    SET_STRING_ELT(seed, k, Rf_mkChar(text));
    REAL(budget)[k] = (double)r->settings.budget;
    REAL(evaluations)[k] = (double)r->result.evaluations;
    REAL(best)[k] = r->result.best_error;
    SET_STRING_ELT(failure, k, r->failure != NULL ? Rf_mkCharCE(r->failure, CE_UTF8) : NA_STRING);
  }
  /* Safe to place here because the strings were copied by Rf_mkChar and Rf_mkCharCE, and the
     numbers by value; no column refers to the records any more. */
  tolvex_free_records(records, count);
  SEXP columns[] = {objective, dimension, repetition, optimiser, algorithm, own, seed, budget, evaluations, best,
                    failure};
  for (int k = 0; k < 11; ++k) SET_VECTOR_ELT(out, k, columns[k]);
  /* Twelve: the list and its eleven columns. */
  UNPROTECT(12);
  return out;
}

/* Each number is the count of SEXP parameters, which .Call checks against the arguments given; a
   changed signature must be changed here too. The row of NULLs ends the table. */
static const R_CallMethodDef calls[] = {
    {"tolvex_r_evaluate", (DL_FUNC)&tolvex_r_evaluate, 4},
    {"tolvex_r_objectives", (DL_FUNC)&tolvex_r_objectives, 0},
    {"tolvex_r_optimum", (DL_FUNC)&tolvex_r_optimum, 2},
    {"tolvex_r_campaign_open", (DL_FUNC)&tolvex_r_campaign_open, 9},
    {"tolvex_r_campaign_next", (DL_FUNC)&tolvex_r_campaign_next, 1},
    {"tolvex_r_campaign_finish", (DL_FUNC)&tolvex_r_campaign_finish, 1},
    {"tolvex_r_problem_open", (DL_FUNC)&tolvex_r_problem_open, 6},
    {"tolvex_r_problem_state", (DL_FUNC)&tolvex_r_problem_state, 1},
    {"tolvex_r_problem_evaluate", (DL_FUNC)&tolvex_r_problem_evaluate, 2},
    {"tolvex_r_problem_complete", (DL_FUNC)&tolvex_r_problem_complete, 3},
    {"tolvex_r_read_records", (DL_FUNC)&tolvex_r_read_records, 1},
    {NULL, NULL, 0}};

/* R calls this by its name, R_init_ plus the library's name, when the shared library is loaded.
   FALSE turns off the search for unregistered symbols, so an entry point missing from `calls`
   cannot be reached through this library. */
void R_init_tolvex(DllInfo *info) {
  R_registerRoutines(info, NULL, calls, NULL, NULL);
  R_useDynamicSymbols(info, FALSE);
}
