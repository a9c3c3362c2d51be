// The optimiser table, and the runs of its optimisers: settings checked and
// resolved through each optimiser's entry, and a random stream that depends
// only on the run's identity, so runs can be split over threads, processes
// and machines.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <charconv>

#include "optimiser_table.h"
#include "setting_rules.h"
#include "splitmix64.h"
#include "statuses.h"
#include "tolvex/suite.h"

namespace tolvex::optimisers {

// The table: adding an optimiser is its file and one row here.
const Entry *const kTable[] = {&kDifferentialEvolution, &kRandomSearch, &kUser, &kCmaes, &kSepCmaes, &kLshade, &kParticleSwarm};
// Taken from the table itself, so a new row widens the range tolvex_optimiser_at accepts with no
// second number to keep in step.
constexpr int kCount = static_cast<int>(std::size(kTable));

// Matches the id stored in the entry, not the row's position, so reordering rows does not change
// what an id means. An unknown id gives nullptr, which callers must test for.
const Entry *entry_of(int id) {
  for (const Entry *e : kTable) {
    if (e->info.id == id) return e;
  }
  return nullptr;
}

// Either spelling finds the entry, compared case-sensitively, unlike parameter names in
// tolvex_find_parameter. The first matching row wins, so a name shared by two rows would hide the
// later one.
const Entry *entry_named(const char *name) {
  if (name == nullptr) return nullptr;
  for (const Entry *e : kTable) {
    if (std::strcmp(e->info.record_name, name) == 0 || std::strcmp(e->info.cli_name, name) == 0) return e;
  }
  return nullptr;
}

// An integer parameter is printed without a fraction, 30.0 as "30". The cast is defined only for
// values that fit a long long.
std::string parameter_text(const tolvex_parameter &p, double value) {
  return p.integer ? std::to_string(static_cast<long long>(value)) : shortest(value);
}

// Gives an empty string for an optimiser without parameters; fault_of puts "none" in its place.
std::string parameter_names(const Entry &e) {
  std::string out;
  for (int k = 0; k < e.info.parameter_count; ++k) out += (k == 0 ? "" : ", ") + std::string(e.parameter(k).name);
  return out;
}

}  // namespace tolvex::optimisers

using tolvex::optimisers::Entry;
using tolvex::optimisers::parameter_names;

namespace {

// Each rule of a run's settings, stated once: the status of the first one
// broken and, where `why` is given, the rule in words. Resolved settings
// have their budget and parameters filled in, so a 0 there is a value held
// to its range, not "the default".
int fault_of(const tolvex_run_settings &s, bool resolved, std::string *why) {
  using namespace tolvex::settings;
  using tolvex::optimisers::shortest;
  auto broken = [why](int status, const std::string &rule) {
    if (why != nullptr) *why = rule;
    return status;
  };
  // Objectives are numbered from 1 and the table from 0: objective 1 is looked up at index 0. The
  // checks below read their bounds through this pointer, so this one comes first.
  const tolvex_objective *o = tolvex_objective_at(s.objective - 1);
  if (o == nullptr) return broken(TOLVEX_ERROR_UNKNOWN_OBJECTIVE, objective_number_rule(s.objective));
  if (s.dimension < o->min_dimension || s.dimension > o->max_dimension) {
    return broken(TOLVEX_ERROR_BAD_DIMENSION, std::string(o->label) + " takes dimensions " +
                                                  std::to_string(o->min_dimension) + " to " +
                                                  std::to_string(o->max_dimension) + ", not " +
                                                  std::to_string(s.dimension));
  }
  if (s.repetition < 0) {
    return broken(TOLVEX_ERROR_BAD_ARGUMENT, "the repetition is 0 or more, not " + std::to_string(s.repetition));
  }
  const Entry *e = tolvex::optimisers::entry_of(s.optimiser);
  if (e == nullptr) return broken(TOLVEX_ERROR_BAD_ARGUMENT, "unknown optimiser " + std::to_string(s.optimiser));
  if (s.budget < (resolved ? 1 : 0) || s.budget > TOLVEX_MAX_BUDGET) {
    return broken(TOLVEX_ERROR_BAD_ARGUMENT, "the budget is 1 to " + std::to_string(TOLVEX_MAX_BUDGET) +
                                                 " evaluations (0 for " +
                                                 std::to_string(TOLVEX_DEFAULT_BUDGET_PER_DIMENSION) + " x n), not " +
                                                 std::to_string(s.budget));
  }
  // Walks the whole array, not just the optimiser's own slots: with two parameters, a 0.5 in
  // parameters[2] is refused rather than ignored.
  for (int k = 0; k < TOLVEX_MAX_PARAMETERS; ++k) {
    const double v = s.parameters[k];
    if (k >= e->info.parameter_count) {
      if (v == 0) continue;
      return broken(TOLVEX_ERROR_BAD_ARGUMENT, std::string(e->info.record_name) + " has " +
                                                   std::to_string(e->info.parameter_count) +
                                                   " parameter(s): parameters[" + std::to_string(k) +
                                                   "] must be 0, not " + shortest(v));
    }
    // Before resolving, 0 asks for the default and skips the range check. A NaN differs from 0, so
    // it still reaches in_range.
    if ((resolved || v != 0) && !in_range(*e, k, v)) {
      return broken(TOLVEX_ERROR_BAD_ARGUMENT, parameter_range_rule(*e, k, v));
    }
  }
  // Written as a negation so that a NaN, for which both comparisons are false, is refused too; the
  // upper bound shuts out infinity.
  if (!(s.target >= 0 && s.target <= DBL_MAX)) return broken(TOLVEX_ERROR_BAD_ARGUMENT, target_rule(shortest(s.target)));
  if (s.user_parameters != nullptr && s.user_parameters[0] != '\0') {
    if (s.optimiser != TOLVEX_OPTIMISER_USER) {
      return broken(TOLVEX_ERROR_BAD_ARGUMENT,
                    std::string("parameters by name are your own optimiser's; ") + e->info.record_name +
                        " takes only its own (" +
                        (e->info.parameter_count == 0 ? std::string("none") : parameter_names(*e)) + ")");
    }
    std::string rule;
    if (tolvex::optimisers::check_user_parameters(s.user_parameters, &rule) != TOLVEX_OK) {
      return broken(TOLVEX_ERROR_BAD_ARGUMENT, rule);
    }
  }
  return TOLVEX_OK;
}

}  // namespace

extern "C" {

// The index is a row position, for listing the table from 0 until nullptr, and is not an
// optimiser's id. The result points into the table, so the caller frees nothing.
const tolvex_optimiser *tolvex_optimiser_at(int index) {
  return index >= 0 && index < tolvex::optimisers::kCount ? &tolvex::optimisers::kTable[index]->info : nullptr;
}

const tolvex_optimiser *tolvex_find_optimiser(const char *name) {
  const Entry *e = tolvex::optimisers::entry_named(name);
  return e != nullptr ? &e->info : nullptr;
}

int tolvex_find_parameter(const tolvex_optimiser *optimiser, const char *name) {
  if (optimiser == nullptr || name == nullptr) return -1;
  for (int k = 0; k < optimiser->parameter_count; ++k) {
    if (strcasecmp(optimiser->parameters[k].name, name) == 0) return k;
  }
  return -1;
}

// Each number is mixed in before the next is XORed, so position counts. XORed together at once,
// objective 2 in dimension 3 would share a seed with objective 3 in dimension 2. Any change to the
// steps or their order changes the seeds, and runs made earlier could no longer be reproduced.
uint64_t tolvex_run_seed(uint64_t master_seed, int objective, int dimension, int repetition) {
  using tolvex::splitmix64_mix;
  std::uint64_t h = splitmix64_mix(master_seed ^ 0x746F6C766578ULL);
  h = splitmix64_mix(h ^ static_cast<std::uint64_t>(objective));
  h = splitmix64_mix(h ^ static_cast<std::uint64_t>(dimension));
  return splitmix64_mix(h ^ static_cast<std::uint64_t>(repetition));
}

// Works on a copy and writes only on success, so both pointers may name the same object, as the
// campaign code does, and a failure leaves the target as it was.
int tolvex_run_settings_resolve(const tolvex_run_settings *settings, tolvex_run_settings *resolved) {
  if (settings == nullptr || resolved == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  tolvex_run_settings r = *settings;
  const tolvex_objective *o = tolvex_objective_at(r.objective - 1);
  const Entry *e = tolvex::optimisers::entry_of(r.optimiser);
  // The defaults need the dimension and the optimiser's entry.
  if (o == nullptr || e == nullptr || r.dimension < o->min_dimension || r.dimension > o->max_dimension) {
    // The condition above repeats rules of fault_of, so this call is sure to find one broken and
    // return its status.
    return fault_of(r, false, nullptr);
  }
  // Widened before multiplying, so the product is not formed in int; the check below still holds
  // it to the maximum.
  if (r.budget == 0) r.budget = static_cast<std::int64_t>(TOLVEX_DEFAULT_BUDGET_PER_DIMENSION) * r.dimension;
  // Only the optimiser's own parameters are kept, each given or its default.
  for (int k = 0; k < TOLVEX_MAX_PARAMETERS; ++k) {
    // With two parameters, {0, 0.9, 5} becomes {default, 0.9, 0}: the stray 5 is dropped here,
    // while tolvex_run_settings_check refuses it.
    const double given = settings->parameters[k];
    r.parameters[k] = k >= e->info.parameter_count ? 0 : given == 0 ? e->fallback(k, r.dimension) : given;
  }
  // Null and empty text resolve alike. Other text is not copied: the resolved settings point at
  // the caller's string, which must outlive them.
  if (r.user_parameters != nullptr && r.user_parameters[0] == '\0') r.user_parameters = nullptr;
  const int status = fault_of(r, true, nullptr);
  if (status != TOLVEX_OK) return status;
  *resolved = r;
  return TOLVEX_OK;
}

// Checks the settings as given first, since resolving would erase stray parameters and gives a
// status without words. The error buffer is written only on failure.
int tolvex_run_settings_check(const tolvex_run_settings *settings, char *error, size_t error_size) {
  if (settings == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  std::string why;
  int status = fault_of(*settings, false, &why);
  if (status == TOLVEX_OK) {
    // (A default out of its own range, which no table holds, would show here.)
    tolvex_run_settings resolved;
    status = tolvex_run_settings_resolve(settings, &resolved);
    if (status != TOLVEX_OK) why = tolvex_status_message(status);
  }
  if (status != TOLVEX_OK) tolvex::refuse(error, error_size, why);
  return status;
}

// Accepts unresolved settings. The result is overwritten without freeing, so a trace from an
// earlier run must be released first. Exceptions become a status because they must not cross the C
// interface.
int tolvex_run(const tolvex_run_settings *settings, tolvex_run_result *result, const int *stop) {
  try {
    if (settings == nullptr || result == nullptr) return TOLVEX_ERROR_NULL_POINTER;
    *result = tolvex_run_result{0, 0.0, 0, nullptr};
    tolvex_run_settings r;
    int status = tolvex_run_settings_resolve(settings, &r);
    if (status != TOLVEX_OK) return status;
    const int n = r.dimension;
    // The optimiser, budget and parameters are not part of the seed, so different optimisers at
    // the same place start from the same random state.
    tolvex::optimisers::Rng rng{{tolvex_run_seed(r.master_seed, r.objective, n, r.repetition)}};
    const Entry *e = tolvex::optimisers::entry_of(r.optimiser);
    // Such an entry still passes checking and resolving; only running it here is refused, with the
    // result left zeroed.
    if (e->run == nullptr) return TOLVEX_ERROR_BAD_ARGUMENT;  // run by its user, through a logged problem
    tolvex::optimisers::Run run(*tolvex_objective_at(r.objective - 1), n, r.budget, r.target, stop);
    status = e->run(run, rng, r);
    if (status != TOLVEX_OK) return status;
    return run.finish(result);
  } catch (const std::bad_alloc &) {
    return TOLVEX_ERROR_INTERNAL;
  } catch (...) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

// Frees the trace, not the result object. Clearing the pointer makes a second call do nothing, as
// free accepts null; the length is reset so that it never describes a freed trace.
void tolvex_run_free(tolvex_run_result *result) {
  if (result == nullptr) return;
  std::free(result->trace);
  result->trace = nullptr;
  result->trace_length = 0;
}

}  // extern "C"
