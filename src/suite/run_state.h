// What an optimiser's run function works with: the run's own random stream
// and the objective, wrapped so that every evaluation is counted, its error
// formed in extended precision, and every improvement traced. Internal to
// libtolvex_suite.
#ifndef TOLVEX_SUITE_RUN_STATE_H
#define TOLVEX_SUITE_RUN_STATE_H

#include <cfloat>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extended.h"
#include "splitmix64.h"
#include "tolvex/suite.h"

namespace tolvex::optimisers {

struct Rng : tolvex::SplitMix64 {
  int below(int bound) { return static_cast<int>((next() >> 11) % static_cast<std::uint64_t>(bound)); }
};

class Run {
 public:
  Run(const tolvex_objective &o, int n, std::int64_t budget, double target, const int *stop)
      : o_(o), n_(n), budget_(budget), target_(target), stop_(stop) {
    tolvex_optimum_value(&o, n, &optimum_value_);
  }

  // The run is over: its budget is used, or its best error reached the target.
  bool exhausted() const { return used_ >= budget_ || reached_; }
  // An atomic load: the flag is set by another thread or a signal handler.
  bool stopped() const { return stop_ != nullptr && __atomic_load_n(stop_, __ATOMIC_RELAXED) != 0; }

  // Evaluates x and records an improvement; returns its error.
  double evaluate(const double *x) { return count(o_.extended(n_, x)); }
  // Evaluates m points (rows of n) as one batch on this thread (its groups
  // of points run side by side), then counts them in order as evaluate
  // would, errors[k] the error of point k, up to the end of the run or a
  // stop. Returns how many were counted: m, or fewer when the run ended
  // (exhausted) or was stopped before the next one. The points past the end
  // are evaluated but never counted, so the record is that of evaluating
  // them one at a time. `values` is scratch, kept by the caller.
  int evaluate_in_order(const double *points, int m, std::vector<long double> &values, double *errors) {
    values.resize(static_cast<std::size_t>(m));
    if (tolvex_batch_extended(&o_, n_, m, points, values.data(), 1) != TOLVEX_OK) {
      // (It refuses only what a run never holds; single calls give the same.)
      for (int k = 0; k < m; ++k) values[k] = o_.extended(n_, points + static_cast<std::ptrdiff_t>(k) * n_);
    }
    for (int k = 0; k < m; ++k) {
      if (exhausted() || stopped()) return k;
      errors[k] = count(values[k]);
    }
    return m;
  }

  // The error of an objective value, as evaluate forms it, without counting.
  double error_of(long double value) const {
    // Formed in the 80-bit format from the long double result: the Double_
    // twin could not resolve errors below ~6e-14 next to a bias of -450.
    const Extended diff = extended_from(value) - extended_from(optimum_value_);
    double error = static_cast<double>(diff);
    if (error < 0.0) error = 0.0;  // rounding at the optimum
    // Beyond the double range (an extended product that overflows on
    // rounding) the error is recorded as the largest double, so every file
    // made from a record holds finite numbers.
    if (!(error <= DBL_MAX)) error = DBL_MAX;
    return error;
  }

  // Counts one evaluation of value (evaluated elsewhere, e.g. in a batch) and
  // records an improvement; returns its error.
  double count(long double value) {
    const double error = error_of(value);
    ++used_;
    if (trace_.empty() || error < best_ || (std::isnan(best_) && !std::isnan(error))) {
      best_ = error;
      trace_.push_back({used_, error});
      // Decided at an improvement only, so the per-evaluation check stays
      // one comparison; the best error never rises, so it stays reached.
      reached_ = target_ > 0 && best_ <= target_;
    }
    return error;
  }

  double sample(Rng &rng) const { return o_.domain_lower + (o_.domain_upper - o_.domain_lower) * rng.unit(); }
  double lower() const { return o_.domain_lower; }
  double upper() const { return o_.domain_upper; }
  std::int64_t used() const { return used_; }
  std::int64_t budget() const { return budget_; }
  // The best error so far; the run has made no evaluation when trace is empty.
  double best() const { return trace_.empty() ? DBL_MAX : best_; }
  const tolvex_objective &objective() const { return o_; }
  int dimension() const { return n_; }

  // The result; a run without an evaluation (a user's that failed at once)
  // has an empty trace.
  int finish(tolvex_run_result *result) {
    if (trace_.empty()) {
      *result = {0, DBL_MAX, 0, nullptr};
      return TOLVEX_OK;
    }
    if (trace_.back().evaluation != used_) trace_.push_back({used_, best_});
    auto *trace = static_cast<tolvex_trace_point *>(std::malloc(trace_.size() * sizeof(tolvex_trace_point)));
    if (trace == nullptr) return TOLVEX_ERROR_INTERNAL;
    std::memcpy(trace, trace_.data(), trace_.size() * sizeof(tolvex_trace_point));
    result->evaluations = used_;
    result->best_error = best_;
    result->trace_length = static_cast<std::int64_t>(trace_.size());
    result->trace = trace;
    return TOLVEX_OK;
  }

 private:
  const tolvex_objective &o_;
  int n_;
  std::int64_t budget_;
  double target_;
  const int *stop_;
  long double optimum_value_ = 0.0L;
  std::int64_t used_ = 0;
  double best_ = 0.0;
  bool reached_ = false;  // the best error is at or below the target
  std::vector<tolvex_trace_point> trace_;
};

}  // namespace tolvex::optimisers

#endif  // TOLVEX_SUITE_RUN_STATE_H
