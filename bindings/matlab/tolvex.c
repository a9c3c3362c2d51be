/* tolvex for Octave and MATLAB: one MEX function over the C library.
 *
 *   y = tolvex('F4', X)             X: n-by-m, one point per column (as MATLAB
 *                                   stores them); y: 1-by-m, the double results
 *   s = tolvex('list')              the objectives: a struct array
 *   [x, f] = tolvex('optimum', 'F4', n)   the optimum's location (n-by-1) and value
 *
 * Build: mkoctfile --mex tolvex.c $(pkg-config --cflags --libs tolvex) \
 *          -Wl,-rpath,$(pkg-config --variable=libdir tolvex)
 *        (MATLAB: mex tolvex.c -I<prefix>/include -L<prefix>/lib -ltolvex_suite -ltolvex)
 * Every result is tolvex_batch_double's, bit for bit. Bad input is an error
 * with its reason (identifier tolvex:input), never a crash. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "mex.h"
#include "tolvex/suite.h"

#define FAIL(...) mexErrMsgIdAndTxt("tolvex:input", __VA_ARGS__)

/* The text of argument k, refused unless it is a character row. The caller frees it with mxFree. */
static char *text_argument(const mxArray *a, const char *what) {
  if (!mxIsChar(a) || mxGetM(a) > 1) FAIL("%s is a text ('F4', 'list', 'optimum')", what);
  char *text = mxArrayToString(a);
  if (text == NULL) FAIL("%s is not readable text", what);
  /* A C string ends at a NUL: ['F1' char(0) 'junk'] must not be read as F1. */
  if (strlen(text) != mxGetNumberOfElements(a)) {
    mxFree(text);
    FAIL("%s holds a NUL character", what);
  }
  return text;
}

static const tolvex_objective *objective_argument(const mxArray *a) {
  char *label = text_argument(a, "the objective");
  const tolvex_objective *o = tolvex_find(label);
  if (o == NULL) {
    /* The library's message, which quotes a byte that is not text as \xNN. */
    int numbers[TOLVEX_OBJECTIVE_COUNT], count = 0;
    char message[256] = "";
    if (tolvex_parse_objectives(label, numbers, &count, message, sizeof message) == TOLVEX_OK) {
      snprintf(message, sizeof message, "give one objective, not a list");
    }
    mxFree(label);
    FAIL("%s", message);
  }
  mxFree(label);
  return o;
}

/* A real, full double matrix (or a whole number n). */
static void require_real_double(const mxArray *a, const char *what) {
  if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a)) {
    FAIL("%s must be a real, full double matrix (not %s%s)", what,
         mxIsComplex(a) ? "complex " : mxIsSparse(a) ? "sparse " : "", mxGetClassName(a));
  }
}

static int dimension_argument(const tolvex_objective *o, const mxArray *a) {
  require_real_double(a, "n");
  const double n = mxGetNumberOfElements(a) == 1 ? mxGetPr(a)[0] : -1;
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
  if (n < (size_t)o->min_dimension || n > (size_t)o->max_dimension) {
    FAIL("%s takes points of %d to %d coordinates (the rows of X), not %zu", o->label, o->min_dimension,
         o->max_dimension, n);
  }
  const double *x = mxGetPr(prhs[1]);
  for (size_t k = 0; k < n * m; ++k) {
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
    status = tolvex_batch_double(o, n, 1, mxGetPr(plhs[0]), mxGetPr(plhs[1]), 1);
    if (status != TOLVEX_OK) FAIL("%s", tolvex_status_message(status));
  }
}

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs < 1) FAIL("y = tolvex('F4', X), s = tolvex('list') or [x, f] = tolvex('optimum', 'F4', n)");
  char *first = text_argument(prhs[0], "the first argument");
  const int is_list = strcmp(first, "list") == 0, is_optimum = strcmp(first, "optimum") == 0;
  mxFree(first);
  if (is_list) {
    list(nlhs, plhs, nrhs);
  } else if (is_optimum) {
    optimum(nlhs, plhs, nrhs, prhs);
  } else {
    evaluate(nlhs, plhs, nrhs, prhs);
  }
}
