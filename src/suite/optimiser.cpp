// The reference optimisers: differential evolution (rand/1/bin) and uniform
// random search, with a random stream that depends only on the run's
// identity, so runs can be split over threads, processes and machines.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "splitmix64.h"
#include "tolvex/suite.h"

namespace {

using tolvex::splitmix64_mix;

struct Rng : tolvex::SplitMix64 {
  int below(int bound) { return static_cast<int>((next() >> 11) % static_cast<std::uint64_t>(bound)); }
};

class Run {
 public:
  Run(const tolvex_objective &o, int n, std::int64_t budget, const int *stop)
      : o_(o), n_(n), budget_(budget), stop_(stop) {
    tolvex_optimum_value(&o, n, &optimum_value_);
  }

  bool exhausted() const { return used_ >= budget_; }
  // An atomic load: the flag is set by another thread or a signal handler.
  bool stopped() const { return stop_ != nullptr && __atomic_load_n(stop_, __ATOMIC_RELAXED) != 0; }

  // Evaluates x and records an improvement; returns its error.
  double evaluate(const double *x) {
    // Formed in extended precision from the long double result: the Double_
    // twin could not resolve errors below ~6e-14 next to a bias of -450.
    long double diff = o_.extended(n_, x) - optimum_value_;
    double error = static_cast<double>(diff);
    if (error < 0.0) error = 0.0;  // rounding at the optimum
    // Beyond the double range (an extended product that overflows on
    // rounding) the error is recorded as the largest double, so every file
    // made from a record holds finite numbers.
    if (!(error <= DBL_MAX)) error = DBL_MAX;
    ++used_;
    if (trace_.empty() || error < best_ || (std::isnan(best_) && !std::isnan(error))) {
      best_ = error;
      trace_.push_back({used_, error});
    }
    return error;
  }

  double sample(Rng &rng) const { return o_.domain_lower + (o_.domain_upper - o_.domain_lower) * rng.unit(); }
  double lower() const { return o_.domain_lower; }
  double upper() const { return o_.domain_upper; }

  int finish(tolvex_run_record *record) {
    if (trace_.back().evaluation != used_) trace_.push_back({used_, best_});
    auto *trace = static_cast<tolvex_trace_point *>(std::malloc(trace_.size() * sizeof(tolvex_trace_point)));
    if (trace == nullptr) return TOLVEX_ERROR_INTERNAL;
    std::memcpy(trace, trace_.data(), trace_.size() * sizeof(tolvex_trace_point));
    record->evaluations = used_;
    record->best_error = best_;
    record->trace_length = static_cast<std::int64_t>(trace_.size());
    record->trace = trace;
    return TOLVEX_OK;
  }

 private:
  const tolvex_objective &o_;
  int n_;
  std::int64_t budget_;
  const int *stop_;
  long double optimum_value_ = 0.0L;
  std::int64_t used_ = 0;
  double best_ = 0.0;
  std::vector<tolvex_trace_point> trace_;
};

int random_search(Run &run, int n, Rng &rng) {
  std::vector<double> x(n);
  while (!run.exhausted()) {
    if (run.stopped()) return TOLVEX_ERROR_INTERRUPTED;
    for (double &v : x) v = run.sample(rng);
    run.evaluate(x.data());
  }
  return TOLVEX_OK;
}

// DE/rand/1/bin: for each target i, a mutant a + F (b - c) from three other
// distinct members, binomial crossover with rate CR (one coordinate always
// from the mutant), and greedy replacement. A mutant coordinate outside the
// domain is resampled uniformly inside it.
int differential_evolution(Run &run, int n, Rng &rng, int np, double f, double cr) {
  std::vector<double> pop(static_cast<std::size_t>(np) * n), trial(n);
  std::vector<double> error(np);
  for (int i = 0; i < np && !run.exhausted(); ++i) {
    if (run.stopped()) return TOLVEX_ERROR_INTERRUPTED;
    for (int j = 0; j < n; ++j) pop[i * n + j] = run.sample(rng);
    error[i] = run.evaluate(&pop[i * n]);
  }
  while (!run.exhausted()) {
    for (int i = 0; i < np && !run.exhausted(); ++i) {
      if (run.stopped()) return TOLVEX_ERROR_INTERRUPTED;
      int a, b, c;
      do a = rng.below(np); while (a == i);
      do b = rng.below(np); while (b == i || b == a);
      do c = rng.below(np); while (c == i || c == a || c == b);
      const int forced = rng.below(n);
      for (int j = 0; j < n; ++j) {
        if (j == forced || rng.unit() < cr) {
          double v = pop[a * n + j] + f * (pop[b * n + j] - pop[c * n + j]);
          trial[j] = v >= run.lower() && v <= run.upper() ? v : run.sample(rng);
        } else {
          trial[j] = pop[i * n + j];
        }
      }
      double e = run.evaluate(trial.data());
      if (e <= error[i]) {
        error[i] = e;
        std::memcpy(&pop[i * n], trial.data(), n * sizeof(double));
      }
    }
  }
  return TOLVEX_OK;
}

}  // namespace

extern "C" {

uint64_t tolvex_run_seed(uint64_t master_seed, int objective, int dimension, int repetition) {
  std::uint64_t h = splitmix64_mix(master_seed ^ 0x746F6C766578ULL);
  h = splitmix64_mix(h ^ static_cast<std::uint64_t>(objective));
  h = splitmix64_mix(h ^ static_cast<std::uint64_t>(dimension));
  return splitmix64_mix(h ^ static_cast<std::uint64_t>(repetition));
}

int tolvex_run_spec_resolve(const tolvex_run_spec *settings, tolvex_run_spec *resolved) {
  if (settings == nullptr || resolved == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  tolvex_run_spec r = *settings;
  const tolvex_objective *o = tolvex_objective_at(r.objective - 1);
  if (o == nullptr) return TOLVEX_ERROR_UNKNOWN_OBJECTIVE;
  if (r.dimension < o->min_dimension || r.dimension > o->max_dimension) return TOLVEX_ERROR_BAD_DIMENSION;
  if (r.budget == 0) r.budget = static_cast<std::int64_t>(TOLVEX_DEFAULT_BUDGET_PER_DIMENSION) * r.dimension;
  if (r.optimiser == TOLVEX_OPTIMISER_DE) {
    if (r.population == 0) r.population = TOLVEX_DE_DEFAULT_POPULATION;
    if (r.f == 0) r.f = TOLVEX_DE_DEFAULT_F;
    if (r.cr == 0) r.cr = TOLVEX_DE_DEFAULT_CR;
  } else if (r.optimiser == TOLVEX_OPTIMISER_RANDOM) {
    r.population = 0;  // not used by random search
    r.f = 0;
    r.cr = 0;
  } else {
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  if (r.budget < 1 || r.repetition < 0 ||
      r.budget > TOLVEX_MAX_BUDGET ||
      (r.optimiser == TOLVEX_OPTIMISER_DE && (r.population < 4 || !(r.f > 0 && r.f <= 2) || !(r.cr >= 0 && r.cr <= 1)))) {
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  *resolved = r;
  return TOLVEX_OK;
}

namespace {

int refuse(char *error, std::size_t size, const std::string &message) {
  if (error != nullptr && size > 0) std::snprintf(error, size, "%s", message.c_str());
  return TOLVEX_ERROR_BAD_ARGUMENT;
}

// Digits only, at most `limit`; nothing else is a count.
bool parse_digits(const char *text, std::uint64_t limit, std::uint64_t *value) {
  if (text == nullptr || *text == '\0') return false;
  std::uint64_t v = 0;
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(*c - '0');
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

std::string shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

int tolvex_parse_seed(const char *text, uint64_t *seed, char *error, size_t error_size) {
  if (text == nullptr || seed == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  std::uint64_t v = 0;
  if (!parse_digits(text, UINT64_MAX, &v)) {
    return refuse(error, error_size,
                  std::string("the seed is a whole number from 0 to 18446744073709551615, not '") + text + "'");
  }
  *seed = v;
  return TOLVEX_OK;
}

int tolvex_parse_budget(const char *text, int64_t *budget, char *error, size_t error_size) {
  if (text == nullptr || budget == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  std::uint64_t v = 0;
  if (!parse_digits(text, static_cast<std::uint64_t>(TOLVEX_MAX_BUDGET), &v) || v == 0) {
    return refuse(error, error_size,
                  "the budget is a whole number of evaluations from 1 to " + std::to_string(TOLVEX_MAX_BUDGET) +
                      " (digits only: 1000000, not 1e6), not '" + text + "'");
  }
  *budget = static_cast<std::int64_t>(v);
  return TOLVEX_OK;
}

int tolvex_run_spec_check(const tolvex_run_spec *settings, char *error, size_t error_size) {
  if (settings == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  const tolvex_run_spec &s = *settings;
  const tolvex_objective *o = tolvex_objective_at(s.objective - 1);
  if (o == nullptr) {
    refuse(error, error_size, "unknown objective number " + std::to_string(s.objective) + " (1 to 19)");
    return TOLVEX_ERROR_UNKNOWN_OBJECTIVE;
  }
  if (s.dimension < o->min_dimension || s.dimension > o->max_dimension) {
    refuse(error, error_size, std::string(o->label) + " takes dimensions " + std::to_string(o->min_dimension) +
                                  " to " + std::to_string(o->max_dimension) + ", not " + std::to_string(s.dimension));
    return TOLVEX_ERROR_BAD_DIMENSION;
  }
  if (s.repetition < 0) return refuse(error, error_size, "the repetition is 0 or more, not " + std::to_string(s.repetition));
  if (s.optimiser != TOLVEX_OPTIMISER_DE && s.optimiser != TOLVEX_OPTIMISER_RANDOM) {
    return refuse(error, error_size, "unknown optimiser " + std::to_string(s.optimiser));
  }
  if (s.budget < 0 || s.budget > TOLVEX_MAX_BUDGET) {
    return refuse(error, error_size, "the budget is 1 to " + std::to_string(TOLVEX_MAX_BUDGET) +
                                         " evaluations (0 for 10000 x n), not " + std::to_string(s.budget));
  }
  if (s.optimiser == TOLVEX_OPTIMISER_DE) {
    if (s.population != 0 && (s.population < 4 || s.population > 100000)) {
      return refuse(error, error_size, "the DE population is 4 to 100000, not " + std::to_string(s.population));
    }
    if (s.f != 0 && !(s.f >= 1e-9 && s.f <= 2)) {
      return refuse(error, error_size, "DE's F is from 1e-09 to 2, not " + shown(s.f));
    }
    if (!(s.cr >= 0 && s.cr <= 1)) return refuse(error, error_size, "DE's CR is from 0 to 1, not " + shown(s.cr));
  }
  tolvex_run_spec resolved;
  const int status = tolvex_run_spec_resolve(settings, &resolved);
  if (status != TOLVEX_OK) return refuse(error, error_size, tolvex_status_message(status));
  return TOLVEX_OK;
}

int tolvex_run(const tolvex_run_spec *settings, tolvex_run_record *record, const int *stop) {
  try {
    if (settings == nullptr || record == nullptr) return TOLVEX_ERROR_NULL_POINTER;
    *record = tolvex_run_record{0, 0.0, 0, nullptr};
    tolvex_run_spec r;
    int status = tolvex_run_spec_resolve(settings, &r);
    if (status != TOLVEX_OK) return status;
    const int n = r.dimension;
    Rng rng{{tolvex_run_seed(r.master_seed, r.objective, n, r.repetition)}};
    Run run(*tolvex_objective_at(r.objective - 1), n, r.budget, stop);
    if (r.optimiser == TOLVEX_OPTIMISER_DE) {
      status = differential_evolution(run, n, rng, r.population, r.f, r.cr);
    } else {
      status = random_search(run, n, rng);
    }
    if (status != TOLVEX_OK) return status;
    return run.finish(record);
  } catch (const std::bad_alloc &) {
    return TOLVEX_ERROR_INTERNAL;
  } catch (...) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

void tolvex_run_free(tolvex_run_record *record) {
  if (record == nullptr) return;
  std::free(record->trace);
  record->trace = nullptr;
  record->trace_length = 0;
}

}  // extern "C"
