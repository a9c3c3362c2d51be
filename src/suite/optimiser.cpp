// The reference optimisers: differential evolution (rand/1/bin) and uniform
// random search, with a random stream that depends only on the run's
// identity, so runs can be split over threads, processes and machines.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "tolvex/suite.h"

namespace {

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// splitmix64: small, fast and fully specified (no dependence on a standard
// library's distributions).
struct Rng {
  std::uint64_t state;
  std::uint64_t next() { return mix(state += 0x9E3779B97F4A7C15ULL); }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
  int below(int bound) { return static_cast<int>((next() >> 11) % static_cast<std::uint64_t>(bound)); }
};

class Run {
 public:
  Run(const tolvex_objective &o, int n, std::int64_t budget, const volatile int *stop)
      : o_(o), n_(n), budget_(budget), stop_(stop) {
    tolvex_optimum_value(&o, n, &optimum_value_);
  }

  bool exhausted() const { return used_ >= budget_; }
  bool stopped() const { return stop_ != nullptr && *stop_ != 0; }

  // Evaluates x and records an improvement; returns its error.
  double evaluate(const double *x) {
    // Formed in extended precision from the long double result: the Double_
    // twin could not resolve errors below ~6e-14 next to a bias of -450.
    long double diff = o_.extended(n_, x) - optimum_value_;
    double error = static_cast<double>(diff);
    if (error < 0.0) error = 0.0;  // rounding at the optimum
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
  const volatile int *stop_;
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
  std::uint64_t h = mix(master_seed ^ 0x746F6C766578ULL);
  h = mix(h ^ static_cast<std::uint64_t>(objective));
  h = mix(h ^ static_cast<std::uint64_t>(dimension));
  return mix(h ^ static_cast<std::uint64_t>(repetition));
}

int tolvex_run(const tolvex_run_spec *spec, tolvex_run_record *record, const volatile int *stop) {
  try {
    if (spec == nullptr || record == nullptr) return TOLVEX_ERROR_NULL_POINTER;
    *record = tolvex_run_record{0, 0.0, 0, nullptr};
    const tolvex_objective *o = tolvex_objective_at(spec->objective - 1);
    if (o == nullptr) return TOLVEX_ERROR_UNKNOWN_OBJECTIVE;
    const int n = spec->dimension;
    if (n < o->min_dimension || n > o->max_dimension) return TOLVEX_ERROR_BAD_DIMENSION;
    const std::int64_t budget =
        spec->budget == 0 ? static_cast<std::int64_t>(TOLVEX_DEFAULT_BUDGET_PER_DIMENSION) * n : spec->budget;
    const int np = spec->population == 0 ? TOLVEX_DE_DEFAULT_POPULATION : spec->population;
    const double f = spec->f == 0 ? TOLVEX_DE_DEFAULT_F : spec->f;
    const double cr = spec->cr == 0 ? TOLVEX_DE_DEFAULT_CR : spec->cr;
    if (budget < 1 || spec->repetition < 0 || np < 4 || !(f > 0 && f <= 2) || !(cr >= 0 && cr <= 1)) {
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    Rng rng{tolvex_run_seed(spec->master_seed, spec->objective, n, spec->repetition)};
    Run run(*o, n, budget, stop);
    int status;
    switch (spec->optimiser) {
      case TOLVEX_OPTIMISER_DE: status = differential_evolution(run, n, rng, np, f, cr); break;
      case TOLVEX_OPTIMISER_RANDOM: status = random_search(run, n, rng); break;
      default: return TOLVEX_ERROR_BAD_ARGUMENT;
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
