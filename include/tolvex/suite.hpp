// A thin C++ layer over tolvex/suite.h: objectives as values, errors as
// exceptions, results in vectors.
#ifndef TOLVEX_SUITE_HPP
#define TOLVEX_SUITE_HPP

#include <stdexcept>
#include <string>
#include <vector>

#include "tolvex/suite.h"

namespace tolvex {

class Error : public std::runtime_error {
 public:
  explicit Error(int status) : std::runtime_error(tolvex_status_message(status)), status_(status) {}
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

}  // namespace tolvex

#endif  // TOLVEX_SUITE_HPP
