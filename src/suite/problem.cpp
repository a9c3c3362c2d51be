// Logged problems: a run of the user's own optimiser, counted, traced and
// recorded by the same run state as the reference optimisers' runs, so that
// its record is made and written exactly like theirs.
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "optimiser_table.h"
#include "run_state.h"
#include "setting_rules.h"
#include "statuses.h"
#include "tolvex/suite.h"

// Holds one run of the user's own optimiser between C calls and turns it into a record at the end.
// Opening checks the settings, keeps a resolved copy with a plan, and builds the run state;
// evaluating feeds points through that state in row order; closing takes the result out and bars
// further evaluation. The record made at closing borrows text and plan arrays from the problem or
// from the caller, so it must be used or copied before the problem is freed. Nothing here locks,
// so calls on one problem must not overlap.
struct tolvex_problem {
  tolvex_run_settings settings;  // resolved; its user_parameters point into the copy below
  std::string user_parameters;
  // Only the pointer is kept, so the caller's string must outlive the problem and the record made
  // from it.
  const char *algorithm;
  tolvex_plan plan;
  int own_objective, own_dimension;  // the plan of this run alone, when none is given
  // Empty only while the problem is being opened: the handle is given out after the run is built,
  // so the other calls use it without a test.
  std::optional<tolvex::optimisers::Run> run;
  std::vector<long double> values;  // a threaded batch's results, kept between calls
  bool closed = false;
};

namespace {

using tolvex::refuse;

bool in_plan(const tolvex_plan &p, const tolvex_run_settings &s) {
  bool objective = false, dimension = false;
  for (int i = 0; i < p.objective_count; ++i) objective |= p.objectives[i] == s.objective;
  for (int i = 0; i < p.dimension_count; ++i) dimension |= p.dimensions[i] == s.dimension;
  return objective && dimension && s.repetition < p.repetitions;
}

}  // namespace

extern "C" {

int tolvex_problem_open(const tolvex_run_settings *settings, const char *algorithm, const tolvex_plan *plan,
                        tolvex_problem **problem, char *error, size_t error_size) {
  // Cleared before the checks, so a refused call leaves the caller a null handle, and freeing that
  // does nothing.
  if (problem != nullptr) *problem = nullptr;
  if (settings == nullptr || problem == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  if (settings->optimiser != TOLVEX_OPTIMISER_USER) {
    return refuse(error, error_size, "a logged problem's optimiser is TOLVEX_OPTIMISER_USER (" +
                                         std::to_string(TOLVEX_OPTIMISER_USER) + "), not " +
                                         std::to_string(settings->optimiser));
  }
  if (algorithm == nullptr) return refuse(error, error_size, tolvex::settings::name_rule("NULL"));
  if (tolvex_check_algorithm_name(algorithm, error, error_size) != TOLVEX_OK) return TOLVEX_ERROR_BAD_ARGUMENT;
  for (double parameter : settings->parameters) {
    if (parameter != 0) return refuse(error, error_size, "a logged problem has no parameters: leave them 0");
  }
  const int status = tolvex_run_settings_check(settings, error, error_size);
  if (status != TOLVEX_OK) return status;
  try {
    auto *p = new tolvex_problem{};
    tolvex_run_settings_resolve(settings, &p->settings);
    if (p->settings.user_parameters != nullptr) {
      p->user_parameters = p->settings.user_parameters;
      // The resolved settings still point at the caller's text, so they are turned to the copy. A
      // short string's characters may lie inside the object itself, so the problem must not be
      // moved or copied.
      p->settings.user_parameters = p->user_parameters.c_str();
    }
    p->algorithm = algorithm;
    if (plan != nullptr) {
      p->plan = *plan;
    } else {
      p->own_objective = settings->objective;
      p->own_dimension = settings->dimension;
      // A plan of this one run: repetitions count from 0, so repetition 3 needs a plan of 4. Both
      // arrays are the problem's own fields and last as long as it does.
      p->plan = {1, &p->own_objective, 1, &p->own_dimension, settings->repetition + 1, settings->budget, 0};
    }
    if (!in_plan(p->plan, p->settings)) {
      delete p;
      return refuse(error, error_size, "the run lies outside its campaign plan");
    }
    p->run.emplace(*tolvex_objective_at(p->settings.objective - 1), p->settings.dimension, p->settings.budget,
                   p->settings.target, nullptr);
    *problem = p;
    return TOLVEX_OK;
  } catch (const std::bad_alloc &) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

int tolvex_problem_describe(const tolvex_problem *problem, tolvex_problem_info *info) {
  if (problem == nullptr || info == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  const tolvex_run_settings &s = problem->settings;
  // A shallow copy: the user_parameters text in it still belongs to the problem.
  info->settings = s;
  info->seed = tolvex_run_seed(s.master_seed, s.objective, s.dimension, s.repetition);
  info->lower = problem->run->lower();
  info->upper = problem->run->upper();
  return TOLVEX_OK;
}

int tolvex_problem_progress(const tolvex_problem *problem, int64_t *evaluations, double *best_error, int *done) {
  if (problem == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  if (evaluations != nullptr) *evaluations = problem->run->used();
  if (best_error != nullptr) *best_error = problem->run->best();
  if (done != nullptr) *done = problem->closed || problem->run->exhausted() ? 1 : 0;
  return TOLVEX_OK;
}

int tolvex_problem_evaluate(tolvex_problem *problem, int n, int64_t m, const double *points, double *errors,
                            int64_t *recorded, int threads) {
  // Set first, so a call turned away by the checks below reports that nothing was recorded.
  if (recorded != nullptr) *recorded = 0;
  if (problem == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  if (problem->closed) return TOLVEX_ERROR_CLOSED;
  if (n != problem->settings.dimension) return TOLVEX_ERROR_BAD_DIMENSION;
  if (m < 0 || threads < 0) return TOLVEX_ERROR_BAD_COUNT;
  if (m == 0) return TOLVEX_OK;
  if (points == nullptr || errors == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  tolvex::optimisers::Run &run = *problem->run;
  try {
    // One point: evaluated here. Several: as a batch first (its groups of
    // points run side by side, on the pool where threads allow), into a
    // buffer kept between calls.
    const bool here = m == 1;
    if (!here) {
      problem->values.resize(static_cast<std::size_t>(m));
      // The whole batch is computed before a single value is counted, so a failure here leaves the
      // run as it was.
      const int status = tolvex_batch_extended(&run.objective(), n, m, points, problem->values.data(), threads);
      if (status != TOLVEX_OK) return status;
    }
    // In row order, so a batch records exactly what the same points one at
    // a time would.
    int64_t counted = 0;
    for (int64_t i = 0; i < m; ++i) {
      const long double value = here ? run.objective().extended(n, points + i * n) : problem->values[i];
      // Tested anew for each point, because the run can end inside a batch. If it is exhausted
      // after 2 more evaluations and m = 5, rows 0 and 1 are counted, rows 2 to 4 only get their
      // error back, and recorded becomes 2.
      if (run.exhausted()) {
        errors[i] = run.error_of(value);
      } else {
        errors[i] = run.count(value);
        ++counted;
      }
    }
    if (recorded != nullptr) *recorded = counted;
    return TOLVEX_OK;
  } catch (const std::bad_alloc &) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

int tolvex_problem_close(tolvex_problem *problem, tolvex_record *record) {
  if (problem == nullptr || record == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  if (problem->closed) return TOLVEX_ERROR_CLOSED;
  tolvex_record r{};
  r.settings = problem->settings;
  r.version = tolvex_version();
  r.math = tolvex_math();
  r.algorithm = problem->algorithm;
  r.plan = problem->plan;
  const int status = problem->run->finish(&r.result);
  // A failed finish leaves the problem open and the caller's record untouched.
  if (status != TOLVEX_OK) return status;
  problem->closed = true;
  *record = r;
  return TOLVEX_OK;
}

void tolvex_problem_free(tolvex_problem *problem) { delete problem; }

}  // extern "C"
