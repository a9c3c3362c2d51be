// CMA-ES with increasing-population restarts (IPOP-CMA-ES; Hansen 2016,
// "The CMA Evolution Strategy: A Tutorial", default strategy parameters;
// Auger and Hansen 2005 for the restarts), and its diagonal variant
// sep-CMA-ES (Ros and Hansen 2008), whose cost per sample is linear in n.
//
// Every operation is a double +, -, *, / or sqrt in a fixed order (the
// library is built without contraction), exp is correctly rounded, the
// weights' logarithms are correctly rounded from integers, the normal
// variates come from the run's own stream, and the eigendecomposition is
// Householder's tridiagonalisation and the implicit QR algorithm in a fixed
// order: a run gives the same record on every machine. The loops that cost
// O(n^2) per sample run over independent sums (each in its own fixed order),
// so the compiler may give them to vector lanes without changing a bit.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "../optimiser_table.h"
#include "shared_with_suite.h"
#include "strategy_math.h"

namespace tolvex::optimisers {
namespace {

constexpr tolvex_parameter kParameters[] = {
    {"sigma0", 0, 1e-9, 10, 0.3, "0.3", "initial step size, as a fraction of the search domain's width", "sigma0"},
    {"population", 1, 2, 100000, 0, "4 + floor(3 ln n)", "population size lambda of the first run", "population"},
    {"restart_factor", 0, 1, 10, 2, "2", "the population's growth at each restart", "restart_factor"},
};
constexpr int kSigma0 = row_of(kParameters, "sigma0"), kPopulation = row_of(kParameters, "population"),
              kRestartFactor = row_of(kParameters, "restart_factor");

// 4 + floor(3 ln n), with ln n correctly rounded.
double default_population(int k, int dimension) {
  return k == kPopulation ? 4.0 + std::floor(3.0 * log_ratio(static_cast<std::uint64_t>(dimension), 1)) : 0.0;
}

// Why a restart ends: its budget share is spent (the whole run ends) or a
// stopping criterion met (a restart follows).
enum class End { budget, stopped, interrupted };

// One restart of (sep-)CMA-ES with population lambda, from a mean drawn
// uniformly in the domain.
TOLVEX_VECTOR_CLONES End one_run(Run &run, Rng &rng, int lambda, double sigma0, bool separable) {
  const int n = run.dimension();
  const int mu = lambda / 2;
  // Weights ln((lambda + 1) / 2) - ln i = ln((lambda + 1) / (2 i)), normalised.
  std::vector<double> w(mu);
  double sum = 0.0;
  for (int i = 0; i < mu; ++i) {
    w[i] = log_ratio(static_cast<std::uint64_t>(lambda) + 1, 2 * static_cast<std::uint64_t>(i + 1));
    sum += w[i];
  }
  double squares = 0.0;
  for (double &v : w) {
    v /= sum;
    squares += v * v;
  }
  const double mueff = 1.0 / squares;
  const double nd = n;
  const double cs = (mueff + 2.0) / (nd + mueff + 5.0);
  const double ds = 1.0 + 2.0 * std::max(0.0, std::sqrt((mueff - 1.0) / (nd + 1.0)) - 1.0) + cs;
  const double cc = (4.0 + mueff / nd) / (nd + 4.0 + 2.0 * mueff / nd);
  double c1 = 2.0 / ((nd + 1.3) * (nd + 1.3) + mueff);
  double cmu = std::min(1.0 - c1, 2.0 * (mueff - 2.0 + 1.0 / mueff) / ((nd + 2.0) * (nd + 2.0) + mueff));
  if (separable) {  // the diagonal learns n times faster: (n + 2) / 3
    c1 = c1 * (nd + 2.0) / 3.0;
    cmu = std::min(1.0 - c1, cmu * (nd + 2.0) / 3.0);
  }
  const double chin = std::sqrt(nd) * (1.0 - 1.0 / (4.0 * nd) + 1.0 / (21.0 * nd * nd));
  const double ps_scale = std::sqrt(cs * (2.0 - cs) * mueff);
  const double pc_scale = std::sqrt(cc * (2.0 - cc) * mueff);
  // The decomposition is renewed every 0.5 / (n (c1 + cmu)) generations (as
  // pycma does: then it costs about twice the covariance update), about 6
  // generations at n = 100 and 41 at n = 1000.
  const int eigen_gap = std::max(1, static_cast<int>(0.5 / (nd * (c1 + cmu))));
  const int history_length = 10 + (30 * n + lambda - 1) / lambda;

  std::vector<double> m(n), ps(n, 0.0), pc(n, 0.0), d(n, 1.0);
  for (double &v : m) v = run.sample(rng);
  // Full: C (row-major) and its eigenvectors, row j of bt the j-th (the
  // columns of B); sep: C is the diagonal d^2.
  std::vector<double> c, bt, eigenvalues, work, row(n);
  if (!separable) {
    c.assign(static_cast<std::size_t>(n) * n, 0.0);
    bt.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) c[i * n + i] = bt[i * n + i] = 1.0;
  }
  std::vector<double> diagonal(n, 1.0);  // sep: C's diagonal
  double sigma = sigma0, decay = 1.0;
  std::vector<double> z(static_cast<std::size_t>(lambda) * n), y(static_cast<std::size_t>(lambda) * n),
      xs(static_cast<std::size_t>(lambda) * n), f(lambda), ymean(n), zmean(n), bz(n), history;
  std::vector<long double> values;
  std::vector<int> order(lambda);
  for (long generation = 0;; ++generation) {
    // The generation is sampled, then evaluated as one batch and counted in
    // order: the run ends at the same evaluation as one evaluating each
    // sample as it is drawn (and draws nothing after its end).
    if (run.exhausted()) return End::budget;
    if (run.stopped()) return End::interrupted;
    for (int k = 0; k < lambda; ++k) {
      double *zk = &z[k * n], *yk = &y[k * n];
      double *x = &xs[static_cast<std::size_t>(k) * n];
      normals(rng, zk, n);
      // y = B D z: each y[i] summed over j in order, from the columns of B.
      if (separable) {
        for (int i = 0; i < n; ++i) yk[i] = d[i] * zk[i];
      } else {
        for (int i = 0; i < n; ++i) yk[i] = 0.0;
        for (int j = 0; j < n; ++j) {
          const double t = d[j] * zk[j];
          const double *column = &bt[static_cast<std::size_t>(j) * n];
          for (int i = 0; i < n; ++i) yk[i] += column[i] * t;
        }
      }
      bool outside = false;
      for (int i = 0; i < n; ++i) {
        x[i] = m[i] + sigma * yk[i];
        if (x[i] < run.lower() || x[i] > run.upper()) {
          x[i] = std::min(std::max(x[i], run.lower()), run.upper());
          outside = true;
        }
      }
      // A sample outside the domain is repaired to its nearest point of the
      // domain, and the strategy learns from the point it evaluated: its y
      // and z are those of the repaired point (so the mean, a weighted mean
      // of evaluated points, stays in the domain).
      if (outside) {
        for (int i = 0; i < n; ++i) yk[i] = (x[i] - m[i]) / sigma;
        for (int j = 0; j < n; ++j) {
          double v = yk[j];
          if (!separable) {
            v = 0.0;
            for (int i = 0; i < n; ++i) v += bt[static_cast<std::size_t>(j) * n + i] * yk[i];
          }
          zk[j] = v / d[j];
        }
      }
    }
    if (run.evaluate_in_order(xs.data(), lambda, values, f.data()) < lambda) {
      return run.exhausted() ? End::budget : End::interrupted;
    }
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int left, int right) { return f[left] < f[right]; });
    // The weighted means, each coordinate's sum over the mu best in order,
    // the coordinates side by side.
    for (int i = 0; i < n; ++i) ymean[i] = zmean[i] = 0.0;
    for (int r = 0; r < mu; ++r) {
      const double *yr = &y[static_cast<std::size_t>(order[r]) * n], *zr = &z[static_cast<std::size_t>(order[r]) * n];
      const double wr = w[r];
      for (int i = 0; i < n; ++i) {
        ymean[i] += wr * yr[i];
        zmean[i] += wr * zr[i];
      }
    }
    for (int i = 0; i < n; ++i) m[i] = m[i] + sigma * ymean[i];
    // C^(-1/2) <y>_w = B <z>_w.
    if (separable) {
      bz = zmean;
    } else {
      for (int i = 0; i < n; ++i) bz[i] = 0.0;
      for (int j = 0; j < n; ++j) {
        const double *column = &bt[static_cast<std::size_t>(j) * n];
        for (int i = 0; i < n; ++i) bz[i] += column[i] * zmean[j];
      }
    }
    double norm = 0.0;
    for (int i = 0; i < n; ++i) {
      ps[i] = (1.0 - cs) * ps[i] + ps_scale * bz[i];
      norm += ps[i] * ps[i];
    }
    norm = std::sqrt(norm);
    decay *= (1.0 - cs) * (1.0 - cs);
    const bool hsig = norm / std::sqrt(1.0 - decay) / chin < 1.4 + 2.0 / (nd + 1.0);
    for (int i = 0; i < n; ++i) pc[i] = (1.0 - cc) * pc[i] + (hsig ? pc_scale * ymean[i] : 0.0);
    const double keep = 1.0 - c1 - cmu + (hsig ? 0.0 : c1 * cc * (2.0 - cc));
    if (separable) {
      for (int i = 0; i < n; ++i) row[i] = 0.0;
      for (int r = 0; r < mu; ++r) {
        const double *yr = &y[static_cast<std::size_t>(order[r]) * n];
        const double wr = w[r];
        for (int i = 0; i < n; ++i) row[i] += wr * (yr[i] * yr[i]);
      }
      for (int i = 0; i < n; ++i) {
        diagonal[i] = keep * diagonal[i] + c1 * (pc[i] * pc[i]) + cmu * row[i];
        d[i] = std::sqrt(diagonal[i]);
      }
    } else {
      for (int i = 0; i < n; ++i) {
        // Row i's rank-mu sums, each over the mu best in order: one sum at a
        // time where rows are short, side by side (vector lanes) where they
        // are long; the same operations in the same order either way.
        if (n < 64) {
          for (int j = i; j < n; ++j) {
            double sum = 0.0;
            for (int r = 0; r < mu; ++r) sum += w[r] * (y[order[r] * n + i] * y[order[r] * n + j]);
            row[j] = sum;
          }
        } else {
          for (int j = i; j < n; ++j) row[j] = 0.0;
          for (int r = 0; r < mu; ++r) {
            const double *yr = &y[static_cast<std::size_t>(order[r]) * n];
            const double yri = yr[i], wr = w[r];
            for (int j = i; j < n; ++j) row[j] += wr * (yri * yr[j]);
          }
        }
        for (int j = i; j < n; ++j) c[i * n + j] = keep * c[i * n + j] + c1 * (pc[i] * pc[j]) + cmu * row[j];
        diagonal[i] = c[i * n + i];
      }
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j) c[i * n + j] = c[j * n + i];
      }
    }
    sigma *= math::exp((cs / ds) * (norm / chin - 1.0));
    if (!separable && (generation + 1) % eigen_gap == 0) {
      work = c;
      if (!symmetric_eigen(n, work, eigenvalues, bt)) return End::stopped;
      for (int i = 0; i < n; ++i) {
        if (!(eigenvalues[i] > 0.0)) return End::stopped;  // C is no longer positive definite
        d[i] = std::sqrt(eigenvalues[i]);
      }
    }

    // Stopping criteria (Auger and Hansen 2005), each ending this restart.
    const double best = f[order[0]];
    history.push_back(best);
    if (static_cast<int>(history.size()) >= history_length) {
      const auto recent = history.end() - history_length;
      const double high = std::max(*std::max_element(recent, history.end()), f[order[lambda - 1]]);
      const double low = std::min(*std::min_element(recent, history.end()), best);
      if (high - low < 1e-12) return End::stopped;  // TolHistFun and EqualFunValues
    }
    bool small = true;  // TolX: every coordinate's spread below 1e-12 sigma0
    double largest = 0.0, smallest = INFINITY;
    for (int i = 0; i < n; ++i) {
      const double spread = std::sqrt(diagonal[i]);
      small = small && sigma * std::max(std::fabs(pc[i]), spread) < 1e-12 * sigma0;
      largest = std::max(largest, d[i]);
      smallest = std::min(smallest, d[i]);
    }
    if (small) return End::stopped;
    if (!(largest * largest <= 1e14 * (smallest * smallest))) return End::stopped;  // ConditionCov
    if (!(sigma * largest <= 1e20 * sigma0)) return End::stopped;                // TolUpSigma
    const int axis = static_cast<int>(generation % n);  // NoEffectAxis
    bool moves = false;
    for (int i = 0; i < n && !moves; ++i) {
      const double direction = separable ? (i == axis ? 1.0 : 0.0) : bt[static_cast<std::size_t>(axis) * n + i];
      moves = m[i] + 0.1 * sigma * d[axis] * direction != m[i];
    }
    if (!moves) return End::stopped;
    for (int i = 0; i < n; ++i) {  // NoEffectCoord
      if (m[i] + 0.2 * sigma * std::sqrt(diagonal[i]) == m[i]) return End::stopped;
    }
  }
}

template <bool Separable>
int ipop(Run &run, Rng &rng, const tolvex_run_settings &s) {
  const double sigma0 = s.parameters[kSigma0] * (run.upper() - run.lower());
  double lambda = s.parameters[kPopulation];
  while (!run.exhausted()) {
    // A population larger than the budget left could never complete a
    // generation, and its samples must fit in memory (2^26 numbers).
    const double left = static_cast<double>(run.budget() - run.used());
    const double largest = std::max(2.0, std::min(left, std::floor(67108864.0 / run.dimension())));
    const End end = one_run(run, rng, static_cast<int>(std::min(lambda, largest)), sigma0, Separable);
    if (end == End::interrupted) return TOLVEX_ERROR_INTERRUPTED;
    lambda = lambda * s.parameters[kRestartFactor];
  }
  return TOLVEX_OK;
}

std::string info(const tolvex_run_settings &s) {
  return "IPOP restarts, sigma0=" + shortest(s.parameters[kSigma0]) + " of the domain, lambda=" +
         parameter_text(kParameters[kPopulation], s.parameters[kPopulation]) + ", restart factor " +
         shortest(s.parameters[kRestartFactor]);
}

std::string cmaes_info(const tolvex_run_settings &s) { return "CMA-ES, " + info(s); }
std::string sep_info(const tolvex_run_settings &s) { return "sep-CMA-ES (diagonal), " + info(s); }

}  // namespace

const Entry kCmaes = {
    described(TOLVEX_OPTIMISER_CMAES, "CMA-ES", "cmaes",
              "CMA-ES with increasing-population restarts (IPOP), default strategy parameters", true, kParameters),
    /*method=*/"IPOP-CMA-ES", /*fallback_of=*/default_population, /*ioh_info=*/cmaes_info, /*run=*/ipop<false>};

const Entry kSepCmaes = {
    described(TOLVEX_OPTIMISER_SEP_CMAES, "sep-CMA-ES", "sep-cmaes",
              "sep-CMA-ES: diagonal covariance, linear cost per sample, IPOP restarts", true, kParameters),
    /*method=*/"IPOP-sep-CMA-ES", /*fallback_of=*/default_population, /*ioh_info=*/sep_info, /*run=*/ipop<true>};

}  // namespace tolvex::optimisers
