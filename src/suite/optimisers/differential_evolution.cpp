// Differential evolution, rand/1/bin, with its three parameters.
#include <cstring>
#include <vector>

#include "../optimisers.h"

namespace tolvex::optimisers {
namespace {

// DE/rand/1/bin: for each target i, a mutant a + F (b - c) from three other
// distinct members, binomial crossover with rate CR (one coordinate always
// from the mutant), and greedy replacement. A mutant coordinate outside the
// domain is resampled uniformly inside it.
int differential_evolution(Run &run, Rng &rng, const tolvex_run_settings &resolved) {
  const int n = resolved.dimension;
  const int np = resolved.population;
  const double f = resolved.f;
  const double cr = resolved.cr;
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

std::string info(const tolvex_run_settings &s) {
  return "rand/1/bin F=" + shortest(s.f) + " CR=" + shortest(s.cr) + " NP=" + std::to_string(s.population);
}

const Parameter kParameters[] = {
    {"population", &tolvex_run_settings::population, nullptr, TOLVEX_DE_DEFAULT_POPULATION, 4, 100000},
    {"F", nullptr, &tolvex_run_settings::f, TOLVEX_DE_DEFAULT_F, 1e-9, 2},
    {"CR", nullptr, &tolvex_run_settings::cr, TOLVEX_DE_DEFAULT_CR, 0, 1},
};

}  // namespace

const Entry kDifferentialEvolution = {
    {TOLVEX_OPTIMISER_DE, "DE", "de", "differential evolution rand/1/bin (population 50, F 0.5, CR 0.9 by default)", 1},
    "DE rand/1/bin", kParameters, 3, info, differential_evolution};

}  // namespace tolvex::optimisers
