// What an optimiser's run function works with: the run's own random stream
// and the objective, wrapped so that every evaluation is counted, its error
// formed in extended precision, and every improvement traced. Internal to
// libtolvex_suite.
#ifndef TOLVEX_SUITE_RUN_STATE_H
#define TOLVEX_SUITE_RUN_STATE_H

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "splitmix64.h"
#include "tolvex/suite.h"

namespace tolvex::optimisers {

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

  int finish(tolvex_run_result *record) {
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

}  // namespace tolvex::optimisers

#endif  // TOLVEX_SUITE_RUN_STATE_H
