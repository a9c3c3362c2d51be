// L-SHADE (R. Tanabe and A. Fukunaga, "Improving the Search Performance of
// SHADE Using Linear Population Size Reduction", IEEE CEC 2014), with its
// published parameters: current-to-pbest/1/bin with an external archive
// (p = 0.11, the archive 2.6 times the population), CR and F drawn per
// individual around H = 6 success-history memories (normal for CR, Cauchy
// for F, both of scale 0.1) updated by weighted Lehmer means of the
// successful values, and a population reduced linearly from 18 n to 4 over
// the budget. A mutant coordinate outside the domain is put halfway between
// the parent's and the bound.
//
// Every operation is a double + - * / or sqrt in a fixed order; the Cauchy
// variate's tan is the quotient of correctly rounded sin and cos: a run
// gives the same record on every machine.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "../optimiser_table.h"
#include "shared_with_suite.h"
#include "strategy_math.h"

namespace tolvex::optimisers {
namespace {

constexpr tolvex_parameter kParameters[] = {
    {"population", 1, 4, 100000, 0, "18 n", "initial population size, reduced linearly to 4", "population"},
    {"memory", 1, 1, 1000, 6, "6", "success-history memories H", "H"},
    {"p", 0, 1e-9, 1, 0.11, "0.11", "the best fraction from which p-best is drawn", "p"},
    {"archive_rate", 0, 1e-9, 100, 2.6, "2.6", "the archive's size as a multiple of the population", "archive_rate"},
};

constexpr int kPopulation = row_of(kParameters, "population"), kMemory = row_of(kParameters, "memory"),
              kP = row_of(kParameters, "p"), kArchiveRate = row_of(kParameters, "archive_rate");

double initial_population(int k, int dimension) { return k == kPopulation ? 18.0 * dimension : 0.0; }

// a when `which`, else b, by their bits: no branch for the processor to
// mispredict, whatever the compiler would make of a ?: here.
inline double select(bool which, double a, double b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  const std::uint64_t mask = 0 - static_cast<std::uint64_t>(which);
  const std::uint64_t chosen = (x & mask) | (y & ~mask);
  double out;
  std::memcpy(&out, &chosen, sizeof out);
  return out;
}

// A whole number nearest x >= 0 (halves up), by + - and floor alone.
int nearest(double x) { return static_cast<int>(std::floor(x + 0.5)); }

int lshade(Run &run, Rng &rng, const tolvex_run_settings &s) {
  const int n = run.dimension();
  const int initial = std::max(4, static_cast<int>(s.parameters[kPopulation]));
  const int memories = static_cast<int>(s.parameters[kMemory]);
  const double p = s.parameters[kP], archive_rate = s.parameters[kArchiveRate];
  const int smallest = 4;
  const double budget = static_cast<double>(run.budget());
  const double lower = run.lower(), upper = run.upper(), pi = 0x1.921fb54442d18p+1;
  int size = initial;
  // The population's points stay where they were first written: member i
  // is the row `row[i]` of x, so the linear reduction reorders indices, not
  // 18 n rows of n numbers every generation.
  std::vector<double> x(static_cast<std::size_t>(size) * n), f(size), u(static_cast<std::size_t>(size) * n),
      fu(size), cr(size), weight_f(size), archive;
  std::vector<int> order(size), row(size);
  std::iota(row.begin(), row.end(), 0);
  // The archive's most: its capacity, and a generation's improvements on top
  // before it is trimmed; held from the start, so it never grows by copying.
  archive.reserve(static_cast<std::size_t>(nearest(archive_rate * size) + size) * n);
  const auto point = [&](int i) { return &x[static_cast<std::size_t>(row[i]) * n]; };
  // M_CR and M_F; a negative M_CR is the terminal value: CR = 0 from then on.
  std::vector<double> memory_cr(memories, 0.5), memory_f(memories, 0.5);
  int next_memory = 0;
  // Each population is evaluated as one batch and counted in order: the run
  // ends at the same evaluation as one evaluating each point in turn.
  std::vector<long double> values;
  auto evaluated = [&](const double *points, int count, double *errors) {
    return run.evaluate_in_order(points, count, values, errors) == count;
  };
  auto end = [&] { return run.exhausted() ? TOLVEX_OK : TOLVEX_ERROR_INTERRUPTED; };
  if (run.exhausted()) return TOLVEX_OK;
  if (run.stopped()) return TOLVEX_ERROR_INTERRUPTED;
  for (double &v : x) v = run.sample(rng);
  if (!evaluated(x.data(), size, f.data())) return end();
  std::vector<double> s_cr, s_f, s_delta;
  while (!run.exhausted()) {
    order.resize(size);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return f[a] < f[b]; });
    const int best_count = std::max(2, nearest(p * size));
    const int archived = static_cast<int>(archive.size() / n);
    // Every trial of the generation from the population as it stands.
    for (int i = 0; i < size; ++i) {
      const int r = rng.below(memories);
      double cr_i = 0.0;
      if (memory_cr[r] >= 0.0) cr_i = std::min(1.0, std::max(0.0, memory_cr[r] + 0.1 * normal(rng)));
      double f_i;
      do {
        const double angle = pi * (rng.unit() - 0.5);
        f_i = memory_f[r] + 0.1 * (math::sin(angle) / math::cos(angle));
      } while (!(f_i > 0.0));
      f_i = std::min(f_i, 1.0);
      cr[i] = cr_i;
      weight_f[i] = f_i;
      const int best = order[rng.below(best_count)];
      int r1, r2;
      do r1 = rng.below(size); while (r1 == i);
      do r2 = rng.below(size + archived); while (r2 == i || r2 == r1);
      const double *xi = point(i), *xb = point(best);
      const double *x1 = point(r1);
      const double *x2 = r2 < size ? point(r2) : &archive[static_cast<std::size_t>(r2 - size) * n];
      double *ui = &u[static_cast<std::size_t>(i) * n];
      const int forced = rng.below(n);
      // The repairs and the choice between mutant and parent are selects,
      // not branches that a crossover rate near 0.5 would mispredict: every
      // value is the one the branches chose, so the records are the same.
      for (int j = 0; j < n; ++j) {
        const bool take = j == forced || rng.unit() < cr_i;
        const double guided = xi[j] + f_i * (xb[j] - xi[j]) + f_i * (x1[j] - x2[j]);
        const double below = (lower + xi[j]) / 2.0, above = (upper + xi[j]) / 2.0;
        double v = select(guided < lower, below, guided);
        v = select(v > upper, above, v);
        ui[j] = select(take, v, xi[j]);
      }
    }
    s_cr.clear();
    s_f.clear();
    s_delta.clear();
    if (run.stopped()) return TOLVEX_ERROR_INTERRUPTED;
    if (!evaluated(u.data(), size, fu.data())) return end();
    for (int i = 0; i < size; ++i) {
      if (!(fu[i] <= f[i])) continue;
      double *xi = point(i);
      if (fu[i] < f[i]) {
        archive.insert(archive.end(), xi, xi + n);
        s_cr.push_back(cr[i]);
        s_f.push_back(weight_f[i]);
        s_delta.push_back(f[i] - fu[i]);
      }
      std::copy(&u[static_cast<std::size_t>(i) * n], &u[static_cast<std::size_t>(i) * n] + n, xi);
      f[i] = fu[i];
    }
    // The memory: weighted Lehmer means of the successful CR and F, weighted
    // by their improvements.
    if (!s_f.empty()) {
      double total = 0.0, largest = 0.0;
      for (double d : s_delta) {
        total += d;
        largest = std::max(largest, d);
      }
      // Far from the optimum the errors reach the largest double (where an
      // error is recorded), and the sum of improvements of that size
      // overflows to infinity. The weights are then their limit, each
      // improvement relative to the largest. (With the quotient by an
      // infinite sum every weight was 0, M_F = 0 / 0 was NaN, and no F drawn
      // around it was ever above 0: the run never ended.)
      const auto weight = [&](std::size_t k) {
        if (total > DBL_MAX) return s_delta[k] / largest;
        return total > 0.0 ? s_delta[k] / total : 1.0 / static_cast<double>(s_f.size());
      };
      double cr_squares = 0.0, cr_sum = 0.0, f_squares = 0.0, f_sum = 0.0, cr_largest = 0.0;
      for (std::size_t k = 0; k < s_f.size(); ++k) {
        const double w = weight(k);
        cr_squares += w * (s_cr[k] * s_cr[k]);
        cr_sum += w * s_cr[k];
        f_squares += w * (s_f[k] * s_f[k]);
        f_sum += w * s_f[k];
        cr_largest = std::max(cr_largest, s_cr[k]);
      }
      memory_cr[next_memory] =
          memory_cr[next_memory] < 0.0 || cr_largest == 0.0 ? -1.0 : cr_squares / cr_sum;
      memory_f[next_memory] = f_squares / f_sum;
      next_memory = (next_memory + 1) % memories;
    }
    // Linear reduction of the population: the worst go.
    const double used = static_cast<double>(run.used());
    const int target = std::max(smallest, nearest((smallest - initial) / budget * used + initial));
    if (target < size) {
      order.resize(size);
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return f[a] < f[b]; });
      // The best `target` members, in the order of their errors.
      std::vector<int> kept(target);
      std::vector<double> kept_f(target);
      for (int k = 0; k < target; ++k) {
        kept[k] = row[order[k]];
        kept_f[k] = f[order[k]];
      }
      row.swap(kept);
      f.swap(kept_f);
      size = target;
    }
    // The archive holds at most archive_rate times the population: random ones go.
    const int capacity = nearest(archive_rate * size);
    while (static_cast<int>(archive.size() / n) > capacity) {
      const int gone = rng.below(static_cast<int>(archive.size() / n));
      const std::size_t last = archive.size() - n;
      std::copy(archive.begin() + last, archive.end(), archive.begin() + static_cast<std::size_t>(gone) * n);
      archive.resize(last);
    }
  }
  return TOLVEX_OK;
}

std::string info(const tolvex_run_settings &s) {
  return "L-SHADE, population " + parameter_text(kParameters[kPopulation], s.parameters[kPopulation]) +
         " reduced to 4, H=" + parameter_text(kParameters[kMemory], s.parameters[kMemory]) +
         ", p=" + shortest(s.parameters[kP]) + ", archive rate " + shortest(s.parameters[kArchiveRate]);
}

}  // namespace

const Entry kLshade = {
    described(TOLVEX_OPTIMISER_LSHADE, "L-SHADE", "lshade",
              "L-SHADE: success-history adaptive DE with an archive and a linearly reduced population (18 n to 4)",
              true, kParameters),
    /*method=*/"L-SHADE", /*fallback_of=*/initial_population, /*ioh_info=*/info, /*run=*/lshade};

}  // namespace tolvex::optimisers
