/* tolvex for Octave and MATLAB: one MEX function over the C library.
 *
 *   y = tolvex('F4', X)             X: n-by-m, one point per column (as MATLAB
 *                                   stores them); y: 1-by-m, the double results
 *   s = tolvex('list')              the objectives: a struct array
 *   [x, f] = tolvex('optimum', 'F4', n)   the optimum's location (n-by-1) and value
 *   c = tolvex('campaign', ...)     your own optimiser's runs, logged: see "a campaign" below
 *
 * Build: mkoctfile --mex tolvex.c $(pkg-config --cflags --libs tolvex) \
 *          -Wl,-rpath,$(pkg-config --variable=libdir tolvex)
 *        (MATLAB: mex tolvex.c -I<prefix>/include -L<prefix>/lib -ltolvex_suite -ltolvex)
 * Every result is tolvex_batch_double's, bit for bit. Bad input is an error
 * with its reason (identifier tolvex:input), never a crash. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mex.h"
#include "tolvex/suite.h"

/* Dispatches one MEX entry point by its first text argument either to one-shot queries on the
   objectives or to a logged campaign kept in static tables between calls. A campaign is opened,
   hands out runs, and each run is evaluated and then completed before the campaign is finished;
   scripts hold only table positions, never pointers. Every refusal goes through FAIL, which leaves
   the MEX call at once and does not return. Code therefore frees calloc and strdup memory, and
   closes what it must, before FAIL; memory from the mx functions is reclaimed by the host. */
#define FAIL(...) mexErrMsgIdAndTxt("tolvex:input", __VA_ARGS__)

/* The text of argument k, refused unless it is a character row. The caller frees it with mxFree. */
static char *text_argument(const mxArray *a, const char *what) {
  /* Several rows are refused because character arrays are stored column by column, so their text
     would come out interleaved. An empty '' has no rows and passes: it yields an empty string,
     which the caller has to judge, as campaign_open does for the name. */
  if (!mxIsChar(a) || mxGetM(a) > 1) FAIL("%s is a text ('F4', 'list', 'optimum')", what);
  char *text = mxArrayToString(a);
  if (text == NULL) FAIL("%s is not readable text", what);
  /* A C string ends at a NUL: ['F1' char(0) 'junk'] must not be read as F1. */
  if (strlen(text) != mxGetNumberOfElements(a)) {
    /* For the example above, strlen stops at 2 while the array has 7 elements, and that difference
       gives the hidden NUL away. */
    mxFree(text);
    FAIL("%s holds a NUL character", what);
  }
  return text;
}

/* Turns a label into the library's own descriptor, so which spellings are accepted is decided by
   tolvex_parse_objective and not here. The pointer is not freed by any caller. */
static const tolvex_objective *objective_argument(const mxArray *a) {
  char *label = text_argument(a, "the objective");
  const tolvex_objective *o = NULL;
  /* The library's message, which quotes a byte that is not text as \xNN. */
  char message[256] = "";
  const int status = tolvex_parse_objective(label, &o, message, sizeof message);
  mxFree(label);
  /* The message may quote what the user typed, so it is passed as an argument and never as the
     format: a '%' in it stays plain text. */
  if (status != TOLVEX_OK) FAIL("%s", message);
  return o;
}

/* A real, full double matrix (or a whole number n). */
static void require_real_double(const mxArray *a, const char *what) {
  /* Callers read the data through mxGetPr as n*m consecutive doubles. A sparse matrix stores only
     its nonzero entries, and another class such as single has elements of another size, so either
     would be misread. A sparse X is reported as "not sparse double", a single one as "not single". */
  if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a)) {
    FAIL("%s must be a real, full double matrix (not %s%s)", what,
         mxIsComplex(a) ? "complex " : mxIsSparse(a) ? "sparse " : "", mxGetClassName(a));
  }
}

static int dimension_argument(const tolvex_objective *o, const mxArray *a) {
  require_real_double(a, "n");
  /* Anything but one element becomes -1, so that a vector or an empty n meets the same range test
     and message as a bad number. */
  const double n = mxGetNumberOfElements(a) == 1 ? mxGetPr(a)[0] : -1;
  /* The range test is written as a negation so that NaN, for which each comparison is false, is
     refused as well. A fraction such as 2.5 fails the floor test, so the cast below loses nothing. */
  if (!(n >= o->min_dimension && n <= o->max_dimension) || n != floor(n)) {
    FAIL("%s takes n from %d to %d", o->label, o->min_dimension, o->max_dimension);
  }
  return (int)n;
}

static void evaluate(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 2 || nlhs > 1) FAIL("y = tolvex('F4', X) takes an objective and n-by-m points");
  const tolvex_objective *o = objective_argument(prhs[0]);
  require_real_double(prhs[1], "X");
  if (mxGetNumberOfDimensions(prhs[1]) != 2) FAIL("X is n-by-m, one point per column");
  const size_t n = mxGetM(prhs[1]), m = mxGetN(prhs[1]);
  if (n == 0 || m == 0) FAIL("X is empty: give n-by-m points, one per column");
  /* The range is checked while n is still a size_t; only then is it narrowed to int for the
     library, so a huge row count cannot wrap into a valid dimension. */
  if (n < (size_t)o->min_dimension || n > (size_t)o->max_dimension) {
    FAIL("%s takes points of %d to %d coordinates (the rows of X), not %zu", o->label, o->min_dimension,
         o->max_dimension, n);
  }
  const double *x = mxGetPr(prhs[1]);
  for (size_t k = 0; k < n * m; ++k) {
    /* Turns the flat index back into MATLAB's one-based row and column: with n = 3, k = 7 gives 7
       % 3 + 1 = 2 and 7 / 3 + 1 = 3, reported as X(2, 3). */
    if (isnan(x[k])) FAIL("X(%zu, %zu) is NaN", k % n + 1, k / n + 1);
  }
  plhs[0] = mxCreateDoubleMatrix(1, m, mxREAL);
  /* Column-major n-by-m is m contiguous points: the batch's own layout. */
  const int status = tolvex_batch_double(o, (int)n, (int64_t)m, x, mxGetPr(plhs[0]), 0);
  if (status != TOLVEX_OK) FAIL("%s", tolvex_status_message(status));
}

static void list(int nlhs, mxArray *plhs[], int nrhs) {
  if (nrhs != 1 || nlhs > 1) FAIL("s = tolvex('list') takes no other argument");
  const char *fields[] = {"label", "name", "description", "min_dimension", "max_dimension", "domain", "optimum_region",
                          "bias"};
  /* The 8 is the length of fields and must change with it. Each name set in the loop has to appear
     there too, since mxSetField does not add fields. The struct takes ownership of every value
     set, so none is freed here. */
  mxArray *s = mxCreateStructMatrix(TOLVEX_OBJECTIVE_COUNT, 1, 8, fields);
  for (int i = 0; i < TOLVEX_OBJECTIVE_COUNT; ++i) {
    const tolvex_objective *o = tolvex_objective_at(i);
    mxSetField(s, i, "label", mxCreateString(o->label));
    mxSetField(s, i, "name", mxCreateString(o->name));
    mxSetField(s, i, "description", mxCreateString(o->description));
    mxSetField(s, i, "min_dimension", mxCreateDoubleScalar(o->min_dimension));
    mxSetField(s, i, "max_dimension", mxCreateDoubleScalar(o->max_dimension));
    mxArray *domain = mxCreateDoubleMatrix(1, 2, mxREAL), *region = mxCreateDoubleMatrix(1, 2, mxREAL);
    mxGetPr(domain)[0] = o->domain_lower;
    mxGetPr(domain)[1] = o->domain_upper;
    mxGetPr(region)[0] = o->optimum_lower;
    mxGetPr(region)[1] = o->optimum_upper;
    mxSetField(s, i, "domain", domain);
    mxSetField(s, i, "optimum_region", region);
    mxSetField(s, i, "bias", mxCreateDoubleScalar(o->bias));
  }
  plhs[0] = s;
}

static void optimum(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 3 || nlhs > 2) FAIL("[x, f] = tolvex('optimum', 'F4', n)");
  const tolvex_objective *o = objective_argument(prhs[1]);
  const int n = dimension_argument(o, prhs[2]);
  plhs[0] = mxCreateDoubleMatrix(n, 1, mxREAL);
  int status = tolvex_optimum(o, n, mxGetPr(plhs[0]));
  if (status != TOLVEX_OK) FAIL("%s", tolvex_status_message(status));
  if (nlhs > 1) {
    plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
    /* The value is computed by evaluating the location just written, as a batch of one point, so f
       agrees with what tolvex('F4', x) evaluates there. It is skipped unless a second output was
       asked for, because plhs[1] may be written only then. */
    status = tolvex_batch_double(o, n, 1, mxGetPr(plhs[0]), mxGetPr(plhs[1]), 1);
    if (status != TOLVEX_OK) FAIL("%s", tolvex_status_message(status));
  }
}


/* ---- Your own optimiser: a campaign of logged problems -------------------
 *   c = tolvex('campaign', 'name', 'fminsearch', 'objectives', 'F1,F4', 'dimensions', 10,
 *              'repetitions', 5, 'budget', '1000xn', 'seed', 1, 'records', 'runs.jsonl')
 *              (also 'log', 'ioh', 'resume', true, 'parameters', {'alpha=1'})
 *   [p, run] = tolvex('next', c)      p: the next run's problem, [] when every run was handed out;
 *                                     run: objective, dimension, repetition, budget, seed, lower, upper
 *   e = tolvex('evaluate', p, X)      errors f(x) - f(x*) of the columns of X, recorded
 *   [evaluations, best, done] = tolvex('progress', p)
 *   tolvex('complete', c, p)          the run's record to the campaign (p is closed)
 *   held = tolvex('finish', c)        the outputs written; the campaign is closed
 * Every setting reaches the library's rules as given (a number by its
 * digits). Campaigns and problems are numbered handles, checked on every
 * call: a stale or made-up one is an error, never a crash. */

#define MAX_HANDLES 256

/* Owns what an open campaign needs beyond a single MEX call. The plan given to the library points
   at these arrays and this name, so the struct lives on the heap and close_campaign frees the
   library's campaign before them. */
typedef struct {
  tolvex_campaign *campaign;
  int objectives[TOLVEX_OBJECTIVE_COUNT], dimensions[TOLVEX_MAX_DIMENSION];
  char *name;
} Campaign;

/* One handed-out problem. The campaign field holds the one-based handle, not the table index, so
   comparisons use index + 1; because next points into the campaign, a run must not outlive it. */
typedef struct {
  tolvex_problem *problem;
  tolvex_record next; /* the run as the campaign handed it out (its pointers into the campaign) */
  int campaign;       /* its campaign's handle */
} Run;

static Campaign *campaigns[MAX_HANDLES];
static Run *runs[MAX_HANDLES];
/* Counts open campaigns and runs together. The MEX file is locked when this leaves 0 and unlocked
   when it returns to 0, so that clearing it cannot unload the tables while handles are in use.
   Each slot filled or emptied must adjust the count exactly once. */
static int open_handles = 0;

/* An empty slot is skipped, which makes a repeated close harmless and keeps open_handles from
   being decremented twice. */
static void close_run(int k) {
  if (runs[k] == NULL) return;
  tolvex_problem_free(runs[k]->problem);
  free(runs[k]);
  runs[k] = NULL;
  if (--open_handles == 0) mexUnlock();
}

/* Closes the campaign's runs first, since their records point into it. This also means that a
   later campaign placed in the same slot cannot inherit runs from the earlier one. */
static void close_campaign(int k) {
  if (campaigns[k] == NULL) return;
  for (int r = 0; r < MAX_HANDLES; ++r) {
    if (runs[r] != NULL && runs[r]->campaign == k + 1) close_run(r);
  }
  tolvex_campaign_free(campaigns[k]->campaign);
  free(campaigns[k]->name);
  free(campaigns[k]);
  campaigns[k] = NULL;
  if (--open_handles == 0) mexUnlock();
}

/* Registered with mexAtExit, so that whatever is still open is released when the MEX file is
   unloaded. Closing the campaigns already closes the runs that belong to them; the second loop
   then passes over empty slots. */
static void close_everything(void) {
  for (int k = 0; k < MAX_HANDLES; ++k) close_campaign(k);
  for (int k = 0; k < MAX_HANDLES; ++k) close_run(k);
}

/* A handle given back: a whole number naming an open campaign or problem. */
static int handle_of(const mxArray *a, void **table, const char *what) {
  /* A wrong class, a complex value or a non-scalar becomes 0, which is below the first handle and
     so is refused by the next test. NaN fails it too. The range is checked before the table is
     indexed. */
  const double h = mxIsDouble(a) && !mxIsComplex(a) && mxGetNumberOfElements(a) == 1 ? mxGetPr(a)[0] : 0;
  if (!(h >= 1 && h <= MAX_HANDLES) || h != floor(h) || table[(int)h - 1] == NULL) {
    FAIL("not an open %s (a handle that tolvex gave, and not yet closed)", what);
  }
  return (int)h - 1;
}

/* Takes the lowest empty slot but does not reserve it: the caller fills it once everything that
   can fail has succeeded. Campaigns and runs have separate tables, so each kind has MAX_HANDLES
   places. */
static int free_slot(void **table) {
  for (int k = 0; k < MAX_HANDLES; ++k) {
    if (table[k] == NULL) return k;
  }
  FAIL("more than %d campaigns or problems open at once", MAX_HANDLES);
  return -1;
}

static mxArray *handle_value(int k) { return mxCreateDoubleScalar(k + 1); }

/* A setting as text for the library's parsers: text as it is; a real number
 * (or a vector of them, joined by commas) by the shortest digits that read
 * back as it, so that 2.7 reaches the rule as 2.7 and is refused there. */
static void setting_text(const mxArray *a, const char *what, char *text, size_t size) {
  if (mxIsChar(a)) {
    char *given = text_argument(a, what);
    snprintf(text, size, "%s", given);
    mxFree(given);
    return;
  }
  if (!mxIsDouble(a) || mxIsComplex(a) || mxGetNumberOfElements(a) < 1) FAIL("%s is a text or real numbers", what);
  text[0] = '\0';
  for (size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
    const double v = mxGetPr(a)[i];
    char item[40];
    snprintf(item, sizeof item, "%.15g", v);
    /* Fifteen digits keep 0.1 as "0.1", but 1/3 would read back as a different number, so it is
       written again with seventeen, which are enough for any double. */
    if (strtod(item, NULL) != v) snprintf(item, sizeof item, "%.17g", v);
    /* The 2 covers a comma and the closing NUL, so both strcat calls stay within the buffer. The
       vector [10 30] becomes "10,30". */
    if (strlen(text) + strlen(item) + 2 > size) FAIL("%s has too many items", what);
    if (i > 0) strcat(text, ",");
    strcat(text, item);
  }
}

static void campaign_open(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  /* The command word plus name and value pairs makes an odd count, for example 7 for three pairs.
     This is what guarantees that prhs[k + 1] exists in the loop below. */
  if (nlhs > 1 || nrhs % 2 != 1) FAIL("c = tolvex('campaign', 'name', NAME, 'objectives', ..., 'records', FILE, ...)");
  static char objectives[4096], dimensions[8192], repetitions[64], budget[64], seed[64], name[512];
  static char paths[3][4096];
  const char *formats[3] = {NULL, NULL, NULL};
  /* The buffers are static and keep the text of the previous call, so each is set anew here. The
     paths are not cleared: a path counts only when its entry in formats is set, and that array
     starts as NULL on every call. */
  strcpy(objectives, "F1");
  strcpy(dimensions, "10");
  strcpy(repetitions, "5");
  strcpy(seed, "1");
  budget[0] = name[0] = '\0';
  int resume = 0;
  const char *items[TOLVEX_MAX_USER_PARAMETERS + 1];
  char *item_text[TOLVEX_MAX_USER_PARAMETERS + 1];
  int item_count = 0;
  for (int k = 1; k < nrhs; k += 2) {
    char *key = text_argument(prhs[k], "a setting's name");
    const mxArray *v = prhs[k + 1];
    int found = 1;
    if (strcmp(key, "name") == 0) {
      char *given = text_argument(v, "name");
      snprintf(name, sizeof name, "%s", given);
      mxFree(given);
    } else if (strcmp(key, "objectives") == 0) {
      setting_text(v, "objectives", objectives, sizeof objectives);
    } else if (strcmp(key, "dimensions") == 0) {
      setting_text(v, "dimensions", dimensions, sizeof dimensions);
    } else if (strcmp(key, "repetitions") == 0) {
      setting_text(v, "repetitions", repetitions, sizeof repetitions);
    } else if (strcmp(key, "budget") == 0) {
      setting_text(v, "budget", budget, sizeof budget);
    } else if (strcmp(key, "seed") == 0) {
      setting_text(v, "seed", seed, sizeof seed);
    } else if (strcmp(key, "resume") == 0) {
      if (!mxIsLogicalScalar(v) && !(mxIsDouble(v) && mxGetNumberOfElements(v) == 1)) FAIL("resume is true or false");
      resume = mxIsLogicalScalar(v) ? mxIsLogicalScalarTrue(v) : mxGetPr(v)[0] != 0;
    } else if (strcmp(key, "parameters") == 0) {
      /* One item more than the library's maximum is let through, and the arrays have room for it,
         so a list that is one too long is judged by tolvex_user_parameters; anything longer stops
         here. */
      if (!mxIsCell(v) || mxGetNumberOfElements(v) > TOLVEX_MAX_USER_PARAMETERS + 1) {
        FAIL("parameters is a cell array of 'name=value' texts");
      }
      item_count = (int)mxGetNumberOfElements(v);
      for (int i = 0; i < item_count; ++i) item_text[i] = text_argument(mxGetCell(v, i), "a parameter");
    } else {
      found = 0;
      /* Output settings are matched against the library's own format names. A path goes to the
         same index as its format, since formats is handed over as the outputs by position. */
      for (int f = 0; f < tolvex_output_format_count() && f < 3; ++f) {
        if (strcmp(key, tolvex_output_format_at(f)->name) == 0) {
          char *given = text_argument(v, key);
          snprintf(paths[f], sizeof paths[f], "%s", given);
          mxFree(given);
          formats[f] = paths[f];
          found = 1;
        }
      }
    }
    if (!found) {
      char message[300];
      /* The message is built before key is freed, because FAIL cannot come back to free it
         afterwards. The 100-character limit on the key leaves room for the list of settings. */
      snprintf(message, sizeof message, "no setting '%.100s' (name, objectives, dimensions, repetitions, budget, seed, "
               "log, records, ioh, resume, parameters)", key);
      mxFree(key);
      FAIL("%s", message);
    }
    mxFree(key);
  }
  if (name[0] == '\0') FAIL("the campaign needs the algorithm's name ('name', NAME)");
  char error[1024] = "", note[1024] = "";
  /* The slot is looked up before calloc: a full table ends in FAIL, and the new struct would
     otherwise be lost. */
  const int k = free_slot((void **)campaigns);
  /* Plain calloc and strdup are used because the host releases mx memory when the MEX call ends,
     while a campaign must last across calls. */
  Campaign *c = (Campaign *)calloc(1, sizeof *c);
  char *kept_name = c == NULL ? NULL : strdup(name);
  if (c == NULL || kept_name == NULL) {
    free(c);
    FAIL("out of memory");
  }
  c->name = kept_name;
  tolvex_campaign_settings s;
  memset(&s, 0, sizeof s);
  s.plan.objectives = c->objectives;
  s.plan.dimensions = c->dimensions;
  /* Each parser runs only while status is still TOLVEX_OK, so error keeps the message of the first
     setting refused. An empty budget is not parsed at all and leaves the plan's fields at the
     zeros set by memset. */
  int status = tolvex_parse_objectives(objectives, c->objectives, &s.plan.objective_count, error, sizeof error);
  if (status == TOLVEX_OK) status = tolvex_parse_dimensions(dimensions, c->dimensions, &s.plan.dimension_count, error, sizeof error);
  if (status == TOLVEX_OK) status = tolvex_parse_repetitions(repetitions, &s.plan.repetitions, error, sizeof error);
  if (status == TOLVEX_OK && budget[0] != '\0') {
    status = tolvex_parse_budget(budget, &s.plan.budget, &s.plan.budget_per_dimension, error, sizeof error);
  }
  if (status == TOLVEX_OK) status = tolvex_parse_seed(seed, &s.run.master_seed, error, sizeof error);
  char own[TOLVEX_USER_PARAMETERS_SIZE] = "";
  for (int i = 0; i < item_count; ++i) items[i] = item_text[i];
  if (status == TOLVEX_OK && item_count > 0) {
    status = tolvex_user_parameters(items, item_count, own, sizeof own, error, sizeof error);
    s.run.user_parameters = own;
  }
  /* The texts are freed before status is examined, so success and failure share this one loop. */
  for (int i = 0; i < item_count; ++i) mxFree(item_text[i]);
  s.run.optimiser = TOLVEX_OPTIMISER_USER;
  s.algorithm = c->name;
  s.outputs = formats;
  s.resume = resume;
  /* The library's messages name the settings as this function's arguments. */
  static const char *const fields[] = {"records", "log", "ioh", "resume"};
  static const char *const spelled[] = {"'records'", "'log'", "'ioh'", "'resume', true"};
  const tolvex_setting_names names = {fields, spelled, 4, ", "};
  if (status == TOLVEX_OK) {
    status = tolvex_campaign_begin(&s, &names, &c->campaign, NULL, note, sizeof note, error, sizeof error);
  }
  if (status != TOLVEX_OK) {
    free(c->name);
    free(c);
    FAIL("%s", error[0] != '\0' ? error : tolvex_status_message(status));
  }
  if (note[0] != '\0') mexWarnMsgIdAndTxt("tolvex:resume", "%s", note);
  /* The campaign enters the table only after tolvex_campaign_begin succeeded, so no handle ever
     names a half-built one. */
  campaigns[k] = c;
  if (open_handles++ == 0) mexLock();
  plhs[0] = handle_value(k);
}

static void campaign_next(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 2 || nlhs > 2) FAIL("[p, run] = tolvex('next', c)");
  const int c = handle_of(prhs[1], (void **)campaigns, "campaign");
  /* A slot is secured before the campaign is asked for its next run. With a full table the call
     fails first, and no run is taken that could not be given a handle. */
  const int k = free_slot((void **)runs);
  Run *r = (Run *)calloc(1, sizeof *r);
  if (r == NULL) FAIL("out of memory");
  if (tolvex_campaign_next(campaigns[c]->campaign, &r->next) != 1) {
    free(r);
    plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
    if (nlhs > 1) plhs[1] = mxCreateDoubleMatrix(0, 0, mxREAL);
    return;
  }
  char error[512] = "";
  const int status = tolvex_problem_open(&r->next.settings, r->next.algorithm, &r->next.plan, &r->problem, error,
                                         sizeof error);
  if (status != TOLVEX_OK) {
    free(r);
    FAIL("%s", error);
  }
  r->campaign = c + 1;
  runs[k] = r;
  if (open_handles++ == 0) mexLock();
  plhs[0] = handle_value(k);
  if (nlhs > 1) {
    tolvex_problem_info info;
    tolvex_problem_describe(r->problem, &info);
    const char *fields[] = {"objective", "dimension", "repetition", "budget", "seed", "lower", "upper"};
    mxArray *run = mxCreateStructMatrix(1, 1, 7, fields);
    char seed[32];
    /* The seed is returned as text because a double represents consecutive whole numbers only up
       to 2^53: 9007199254740993 would come back as 9007199254740992. */
    snprintf(seed, sizeof seed, "%llu", (unsigned long long)info.seed);
    /* Objective numbers start at 1 and table positions at 0, hence the subtraction. */
    mxSetField(run, 0, "objective", mxCreateString(tolvex_objective_at(info.settings.objective - 1)->label));
    mxSetField(run, 0, "dimension", mxCreateDoubleScalar(info.settings.dimension));
    mxSetField(run, 0, "repetition", mxCreateDoubleScalar(info.settings.repetition));
    mxSetField(run, 0, "budget", mxCreateDoubleScalar((double)info.settings.budget));
    mxSetField(run, 0, "seed", mxCreateString(seed));
    mxSetField(run, 0, "lower", mxCreateDoubleScalar(info.lower));
    mxSetField(run, 0, "upper", mxCreateDoubleScalar(info.upper));
    plhs[1] = run;
  }
}

static void problem_evaluate(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 3 || nlhs > 1) FAIL("e = tolvex('evaluate', p, X) takes a problem and n-by-m points");
  const int k = handle_of(prhs[1], (void **)runs, "problem");
  require_real_double(prhs[2], "X");
  if (mxGetNumberOfDimensions(prhs[2]) != 2) FAIL("X is n-by-m, one point per column");
  const size_t n = mxGetM(prhs[2]), m = mxGetN(prhs[2]);
  if ((int)n != runs[k]->next.settings.dimension || m == 0) {
    FAIL("the problem has dimension %d: X is %d-by-m, one point per column", runs[k]->next.settings.dimension,
         runs[k]->next.settings.dimension);
  }
  const double *x = mxGetPr(prhs[2]);
  for (size_t i = 0; i < n * m; ++i) {
    if (isnan(x[i])) FAIL("X(%zu, %zu) is NaN", i % n + 1, i / n + 1);
  }
  plhs[0] = mxCreateDoubleMatrix(1, m, mxREAL);
  const int status = tolvex_problem_evaluate(runs[k]->problem, (int)n, (int64_t)m, x, mxGetPr(plhs[0]), NULL, 1);
  if (status != TOLVEX_OK) FAIL("%s", tolvex_status_message(status));
}

static void problem_progress(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 2 || nlhs > 3) FAIL("[evaluations, best, done] = tolvex('progress', p)");
  const int k = handle_of(prhs[1], (void **)runs, "problem");
  int64_t evaluations = 0;
  double best = 0;
  int done = 0;
  tolvex_problem_progress(runs[k]->problem, &evaluations, &best, &done);
  plhs[0] = mxCreateDoubleScalar((double)evaluations);
  /* Before the first evaluation there is no best error, so NaN is returned instead of a 0 that
     would look like a perfect result. */
  if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(evaluations > 0 ? best : mxGetNaN());
  if (nlhs > 2) plhs[2] = mxCreateLogicalScalar(done != 0);
}

static void campaign_complete(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)plhs;
  if (nrhs != 3 || nlhs > 0) FAIL("tolvex('complete', c, p) takes the campaign and its problem");
  const int c = handle_of(prhs[1], (void **)campaigns, "campaign");
  const int k = handle_of(prhs[2], (void **)runs, "problem");
  /* Both handles can be valid and still not belong together; without this test a result could be
     recorded in the wrong campaign. */
  if (runs[k]->campaign != c + 1) FAIL("the problem is a run of another campaign");
  tolvex_record record;
  int status = tolvex_problem_close(runs[k]->problem, &record);
  char error[1024] = "";
  const int closed = status == TOLVEX_OK;
  if (closed && record.result.trace_length == 0) {
    snprintf(error, sizeof error, "the run made no evaluation, so it has no result to record");
    status = TOLVEX_ERROR_BAD_ARGUMENT;
  } else if (closed) {
    status = tolvex_campaign_complete(campaigns[c]->campaign, &record, error, sizeof error);
  }
  /* The record is filled only by a successful close, so only then is there a result to free, and
     only after the campaign has been given it. */
  if (closed) tolvex_run_free(&record.result);
  /* The run is closed whether or not its record was accepted, and before FAIL leaves the function.
     After an error here the handle is therefore gone, and the same problem cannot be completed
     again. */
  close_run(k);
  if (status != TOLVEX_OK) FAIL("%s", error[0] != '\0' ? error : tolvex_status_message(status));
}

static void campaign_finish(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 2 || nlhs > 1) FAIL("held = tolvex('finish', c)");
  const int c = handle_of(prhs[1], (void **)campaigns, "campaign");
  char error[1024] = "";
  const int status = tolvex_campaign_finish(campaigns[c]->campaign, error, sizeof error);
  int64_t kept = 0, completed = 0;
  /* The counts are read before close_campaign frees the campaign. Status and error are local, so a
     failed finish can still be reported after closing, but it too ends the handle. */
  tolvex_campaign_progress(campaigns[c]->campaign, NULL, &kept, &completed);
  close_campaign(c);
  if (status != TOLVEX_OK) FAIL("%s", error[0] != '\0' ? error : tolvex_status_message(status));
  plhs[0] = mxCreateDoubleScalar((double)(kept + completed));
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  static int registered = 0;
  if (!registered) {
    mexAtExit(close_everything);
    registered = 1;
  }
  if (nrhs < 1) FAIL("y = tolvex('F4', X), s = tolvex('list'), [x, f] = tolvex('optimum', 'F4', n) or a campaign");
  char *first = text_argument(prhs[0], "the first argument");
  static const struct {
    const char *name;
    void (*call)(int, mxArray **, int, const mxArray **);
  } commands[] = {{"optimum", optimum},           {"campaign", campaign_open},  {"next", campaign_next},
                  {"evaluate", problem_evaluate}, {"progress", problem_progress}, {"complete", campaign_complete},
                  {"finish", campaign_finish}};
  void (*call)(int, mxArray **, int, const mxArray **) = NULL;
  for (size_t k = 0; k < sizeof commands / sizeof commands[0]; ++k) {
    /* Commands are compared exactly, including case. Text that matches none goes to evaluate as an
       objective's label, so a mistyped command is reported by the label parser. A new command
       whose name equals a label would hide that objective. */
    if (strcmp(first, commands[k].name) == 0) call = commands[k].call;
  }
  const int is_list = strcmp(first, "list") == 0;
  mxFree(first);
  if (is_list) {
    list(nlhs, plhs, nrhs);
  } else if (call != NULL) {
    call(nlhs, plhs, nrhs, prhs);
  } else {
    evaluate(nlhs, plhs, nrhs, prhs);
  }
}
