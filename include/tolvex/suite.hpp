// A thin C++ layer over tolvex/suite.h: objectives as values, errors as
// exceptions, results in vectors.
#ifndef TOLVEX_SUITE_HPP
#define TOLVEX_SUITE_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tolvex/suite.h"

namespace tolvex {

class Error : public std::runtime_error {
 public:
  explicit Error(int status) : std::runtime_error(tolvex_status_message(status)), status_(status) {}
  Error(int status, const std::string &message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline void check(int status) {
  if (status != TOLVEX_OK) throw Error(status);
}

// One of the 19 objectives; cheap to copy.
class Objective {
 public:
  explicit Objective(const tolvex_objective &info) : info_(&info) {}
  const tolvex_objective &info() const { return *info_; }
  std::string label() const { return info_->label; }
  std::string name() const { return info_->name; }

  double operator()(const std::vector<double> &x) const { return info_->twin(size(x), x.data()); }
  long double extended(const std::vector<double> &x) const { return info_->extended(size(x), x.data()); }

  std::vector<double> optimum(int n) const {
    std::vector<double> x(static_cast<std::size_t>(n > 0 ? n : 0));
    check(tolvex_optimum(info_, n, x.data()));
    return x;
  }
  long double value_at_optimum(int n) const {
    long double v;
    check(tolvex_optimum_value(info_, n, &v));
    return v;
  }

  // points: m rows of n doubles, row-major. threads = 0: all hardware threads.
  std::vector<double> batch(int n, const std::vector<double> &points, int threads = 0) const {
    std::vector<double> out(rows(n, points));
    check(tolvex_batch_double(info_, n,
                              static_cast<int64_t>(out.size()), points.data(), out.data(), threads));
    return out;
  }
  std::vector<long double> batch_extended(int n, const std::vector<double> &points, int threads = 0) const {
    std::vector<long double> out(rows(n, points));
    check(tolvex_batch_extended(info_, n,
                                static_cast<int64_t>(out.size()), points.data(), out.data(), threads));
    return out;
  }

 private:
  static int size(const std::vector<double> &x) { return static_cast<int>(x.size()); }
  static std::size_t rows(int n, const std::vector<double> &points) {
    if (n <= 0 || points.size() % static_cast<std::size_t>(n) != 0) throw Error(TOLVEX_ERROR_BAD_DIMENSION);
    return points.size() / static_cast<std::size_t>(n);
  }
  const tolvex_objective *info_;
};

// The 19 objectives, F1..F19.
inline std::vector<Objective> suite() {
  std::vector<Objective> all;
  for (int i = 0; i < TOLVEX_OBJECTIVE_COUNT; ++i) all.emplace_back(*tolvex_objective_at(i));
  return all;
}

// By label ("F4") or exported name; throws Error for an unknown one.
inline Objective find(const std::string &label_or_name) {
  const tolvex_objective *o = tolvex_find(label_or_name.c_str());
  if (o == nullptr) throw Error(TOLVEX_ERROR_UNKNOWN_OBJECTIVE);
  return Objective(*o);
}


// A run record that owns everything it points to: its trace, its strings
// and its plan. Made from a record it copies (a record of
// tolvex_read_records, which stays the caller's to free), or by adopt() from
// one whose trace it takes over (tolvex_problem_close's). Movable, not
// copyable.
class Record {
 public:
  explicit Record(const tolvex_record &r) : Record(r, nullptr) {
    const std::size_t bytes = static_cast<std::size_t>(r.result.trace_length) * sizeof(tolvex_trace_point);
    record_.result.trace = nullptr;
    if (bytes > 0) {
      // malloc, as tolvex_run_free releases it.
      record_.result.trace = static_cast<tolvex_trace_point *>(std::malloc(bytes));
      if (record_.result.trace == nullptr) throw std::bad_alloc();
      std::memcpy(record_.result.trace, r.result.trace, bytes);
    }
  }
  // Takes over r's trace: r's result is left empty.
  static Record adopt(tolvex_record &&r) {
    Record out(r, nullptr);
    r.result = tolvex_run_result{};
    return out;
  }
  Record(Record &&o) noexcept
      : record_(o.record_), version_(std::move(o.version_)), math_(std::move(o.math_)),
        algorithm_(std::move(o.algorithm_)), failure_(std::move(o.failure_)),
        user_parameters_(std::move(o.user_parameters_)), objectives_(std::move(o.objectives_)),
        dimensions_(std::move(o.dimensions_)) {
    o.record_.result = tolvex_run_result{};
    repoint();
  }
  Record(const Record &) = delete;
  Record &operator=(const Record &) = delete;
  Record &operator=(Record &&) = delete;
  ~Record() { tolvex_run_free(&record_.result); }

  // For the C writers: tolvex_write_records(&record.get(), 1, path), ...
  const tolvex_record &get() const { return record_; }

 private:
  // Everything but the trace, which the callers above own or copy.
  Record(const tolvex_record &r, std::nullptr_t)
      : record_(r), version_(r.version != nullptr ? r.version : ""), math_(r.math != nullptr ? r.math : ""),
        algorithm_(r.algorithm != nullptr ? r.algorithm : ""), failure_(r.failure != nullptr ? r.failure : ""),
        user_parameters_(r.settings.user_parameters != nullptr ? r.settings.user_parameters : "") {
    objectives_.assign(r.plan.objectives, r.plan.objectives + r.plan.objective_count);
    dimensions_.assign(r.plan.dimensions, r.plan.dimensions + r.plan.dimension_count);
    repoint();
  }
  void repoint() {
    if (record_.version != nullptr) record_.version = version_.c_str();
    if (record_.math != nullptr) record_.math = math_.c_str();
    if (record_.algorithm != nullptr) record_.algorithm = algorithm_.c_str();
    if (record_.failure != nullptr) record_.failure = failure_.c_str();
    if (record_.settings.user_parameters != nullptr) record_.settings.user_parameters = user_parameters_.c_str();
    record_.plan.objectives = objectives_.data();
    record_.plan.dimensions = dimensions_.data();
  }
  tolvex_record record_;
  std::string version_, math_, algorithm_, failure_, user_parameters_;
  std::vector<int> objectives_, dimensions_;
};

// A run of your own optimiser (tolvex_problem): every evaluation counted
// against the budget, its error formed as the reference optimisers form it,
// every improvement traced. Evaluations once the run is done are answered
// but not recorded.
class Problem {
 public:
  // settings.optimiser may be left 0: it is the user's own.
  Problem(tolvex_run_settings settings, const std::string &algorithm, const tolvex_plan *plan = nullptr)
      : algorithm_(algorithm) {
    if (settings.optimiser == 0) settings.optimiser = TOLVEX_OPTIMISER_USER;
    char error[256] = "";
    const int status = tolvex_problem_open(&settings, algorithm_.c_str(), plan, &problem_, error, sizeof error);
    if (status != TOLVEX_OK) throw Error(status, error[0] != '\0' ? error : tolvex_status_message(status));
    tolvex_problem_describe(problem_, &info_);
  }
  Problem(const Problem &) = delete;
  Problem &operator=(const Problem &) = delete;
  ~Problem() { tolvex_problem_free(problem_); }

  const tolvex_problem_info &info() const { return info_; }
  int dimension() const { return info_.settings.dimension; }
  std::uint64_t seed() const { return info_.seed; }
  double lower() const { return info_.lower; }
  double upper() const { return info_.upper; }
  std::int64_t budget() const { return info_.settings.budget; }

  // The error of one point.
  double operator()(const std::vector<double> &x) {
    double error;
    check(tolvex_problem_evaluate(problem_, static_cast<int>(x.size()), 1, x.data(), &error, nullptr, 1));
    return error;
  }
  // The errors of m points, rows of n doubles, in row order.
  std::vector<double> batch(const std::vector<double> &points, int threads = 0) {
    const std::size_t n = static_cast<std::size_t>(dimension());
    if (points.size() % n != 0) throw Error(TOLVEX_ERROR_BAD_DIMENSION);
    std::vector<double> errors(points.size() / n);
    check(tolvex_problem_evaluate(problem_, dimension(), static_cast<std::int64_t>(errors.size()), points.data(),
                                  errors.data(), nullptr, threads));
    return errors;
  }

  bool done() const { return progress().done != 0; }
  std::int64_t evaluations() const { return progress().evaluations; }
  double best_error() const { return progress().best_error; }

  // Ends the run and gives its record.
  Record close() {
    tolvex_record r;
    check(tolvex_problem_close(problem_, &r));
    return Record::adopt(std::move(r));
  }

 private:
  struct Progress {
    std::int64_t evaluations;
    double best_error;
    int done;
  };
  Progress progress() const {
    Progress p{};
    check(tolvex_problem_progress(problem_, &p.evaluations, &p.best_error, &p.done));
    return p;
  }
  std::string algorithm_;
  tolvex_problem *problem_ = nullptr;
  tolvex_problem_info info_{};
};

}  // namespace tolvex

#endif  // TOLVEX_SUITE_HPP
