// CMA-ES with increasing-population restarts (IPOP-CMA-ES; Hansen 2016,
// "The CMA Evolution Strategy: A Tutorial", default strategy parameters;
// Auger and Hansen 2005 for the restarts), and its diagonal variant
// sep-CMA-ES (Ros and Hansen 2008), whose cost per sample is linear in n.
//
// Every operation is a double +, -, *, / or sqrt in a fixed order (the
// library is built without contraction), exp is correctly rounded, the
// weights' logarithms are correctly rounded from integers, the normal
// variates come from the run's own stream, and the eigendecomposition is
// cyclic Jacobi in a fixed order: a run gives the same record on every
// machine.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "../optimisers.h"
#include "math_calls.h"
#include "strategy_math.h"

namespace tolvex::optimisers {
namespace {

const tolvex_parameter kParameters[] = {
    {"sigma0", 0, 1e-9, 10, 0.3, "0.3", "initial step size, as a fraction of the search domain's width", "sigma0"},
    {"population", 1, 2, 100000, 0, "4 + floor(3 ln n)", "population size lambda of the first run", "population"},
    {"restart_factor", 0, 1, 10, 2, "2", "the population's growth at each restart", "restart_factor"},
};

// 4 + floor(3 ln n), with ln n correctly rounded.
double default_population(int k, int dimension) {
  return k == 1 ? 4.0 + std::floor(3.0 * log_ratio(static_cast<std::uint64_t>(dimension), 1)) : 0.0;
}

// Why a restart ends: its budget share is spent (the whole run ends) or a
// stopping criterion met (a restart follows).
enum class End { budget, stopped, interrupted };

// One restart of (sep-)CMA-ES with population lambda, from a mean drawn
// uniformly in the domain.
End one_run(Run &run, Rng &rng, int lambda, double sigma0, bool separable) {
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
  const int eigen_gap = std::max(1, static_cast<int>(1.0 / (10.0 * nd * (c1 + cmu))));
  const int history_length = 10 + (30 * n + lambda - 1) / lambda;

  std::vector<double> m(n), ps(n, 0.0), pc(n, 0.0), d(n, 1.0);
  for (double &v : m) v = run.sample(rng);
  // Full: C and its eigenvectors B (row-major); sep: C is the diagonal d^2.
  std::vector<double> c, b;
  if (!separable) {
    c.assign(static_cast<std::size_t>(n) * n, 0.0);
    b.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) c[i * n + i] = b[i * n + i] = 1.0;
  }
  std::vector<double> diagonal(n, 1.0);  // sep: C's diagonal
  double sigma = sigma0, decay = 1.0;
  std::vector<double> z(static_cast<std::size_t>(lambda) * n), y(static_cast<std::size_t>(lambda) * n), x(n),
      f(lambda), ymean(n), zmean(n), bz(n), history;
  std::vector<int> order(lambda);
  for (long generation = 0;; ++generation) {
    for (int k = 0; k < lambda; ++k) {
      if (run.exhausted()) return End::budget;
      if (run.stopped()) return End::interrupted;
      double *zk = &z[k * n], *yk = &y[k * n];
      for (int i = 0; i < n; ++i) zk[i] = normal(rng);
      bool outside = false;
      for (int i = 0; i < n; ++i) {
        double v;
        if (separable) {
          v = d[i] * zk[i];
        } else {
          v = 0.0;
          for (int j = 0; j < n; ++j) v += b[i * n + j] * (d[j] * zk[j]);
        }
        yk[i] = v;
        x[i] = m[i] + sigma * v;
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
            for (int i = 0; i < n; ++i) v += b[i * n + j] * yk[i];
          }
          zk[j] = v / d[j];
        }
      }
      f[k] = run.evaluate(x.data());
    }
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int left, int right) { return f[left] < f[right]; });
    for (int i = 0; i < n; ++i) {
      double sy = 0.0, sz = 0.0;
      for (int r = 0; r < mu; ++r) {
        sy += w[r] * y[order[r] * n + i];
        sz += w[r] * z[order[r] * n + i];
      }
      ymean[i] = sy;
      zmean[i] = sz;
    }
    for (int i = 0; i < n; ++i) m[i] = m[i] + sigma * ymean[i];
    // C^(-1/2) <y>_w = B <z>_w.
    for (int i = 0; i < n; ++i) {
      double v = zmean[i];
      if (!separable) {
        v = 0.0;
        for (int j = 0; j < n; ++j) v += b[i * n + j] * zmean[j];
      }
      bz[i] = v;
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
      for (int i = 0; i < n; ++i) {
        double rank_mu = 0.0;
        for (int r = 0; r < mu; ++r) rank_mu += w[r] * (y[order[r] * n + i] * y[order[r] * n + i]);
        diagonal[i] = keep * diagonal[i] + c1 * (pc[i] * pc[i]) + cmu * rank_mu;
        d[i] = std::sqrt(diagonal[i]);
      }
    } else {
      for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
          double rank_mu = 0.0;
          for (int r = 0; r < mu; ++r) rank_mu += w[r] * (y[order[r] * n + i] * y[order[r] * n + j]);
          const double v = keep * c[i * n + j] + c1 * (pc[i] * pc[j]) + cmu * rank_mu;
          c[i * n + j] = v;
          c[j * n + i] = v;
        }
        diagonal[i] = c[i * n + i];
      }
    }
    sigma *= math::exp((cs / ds) * (norm / chin - 1.0));
    if (!separable && (generation + 1) % eigen_gap == 0) {
      std::vector<double> a = c;
      jacobi_eigen(n, a, b);
      for (int i = 0; i < n; ++i) {
        if (!(a[i * n + i] > 0.0)) return End::stopped;  // C is no longer positive definite
        d[i] = std::sqrt(a[i * n + i]);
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
      const double direction = separable ? (i == axis ? 1.0 : 0.0) : b[i * n + axis];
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
  const double sigma0 = s.parameters[0] * (run.upper() - run.lower());
  double lambda = s.parameters[1];
  while (!run.exhausted()) {
    // A population larger than the budget left could never complete a
    // generation, and its samples must fit in memory (2^26 numbers).
    const double left = static_cast<double>(run.budget() - run.used());
    const double largest = std::max(2.0, std::min(left, std::floor(67108864.0 / run.dimension())));
    const End end = one_run(run, rng, static_cast<int>(std::min(lambda, largest)), sigma0, Separable);
    if (end == End::interrupted) return TOLVEX_ERROR_INTERRUPTED;
    lambda = lambda * s.parameters[2];
  }
  return TOLVEX_OK;
}

std::string info(const tolvex_run_settings &s) {
  return "IPOP restarts, sigma0=" + shortest(s.parameters[0]) + " of the domain, lambda=" +
         parameter_text(kParameters[1], s.parameters[1]) + ", restart factor " + shortest(s.parameters[2]);
}

std::string cmaes_info(const tolvex_run_settings &s) { return "CMA-ES, " + info(s); }
std::string sep_info(const tolvex_run_settings &s) { return "sep-CMA-ES (diagonal), " + info(s); }

}  // namespace

const Entry kCmaes = {
    {TOLVEX_OPTIMISER_CMAES, "CMA-ES", "cmaes",
     "CMA-ES with increasing-population restarts (IPOP), default strategy parameters", 1, 3, kParameters},
    "IPOP-CMA-ES", default_population, cmaes_info, ipop<false>};

const Entry kSepCmaes = {
    {TOLVEX_OPTIMISER_SEP_CMAES, "sep-CMA-ES", "sep-cmaes",
     "sep-CMA-ES: diagonal covariance, linear cost per sample, IPOP restarts", 1, 3, kParameters},
    "IPOP-sep-CMA-ES", default_population, sep_info, ipop<true>};

}  // namespace tolvex::optimisers
