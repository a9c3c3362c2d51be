// Differential evolution, rand/1/bin, with its three parameters.
#include <cstring>
#include <vector>

#include "../optimiser_table.h"

namespace tolvex::optimisers {
namespace {

constexpr tolvex_parameter kParameters[] = {
    {"population", 1, 4, 100000, TOLVEX_DE_DEFAULT_POPULATION, TOLVEX_TEXT_OF(TOLVEX_DE_DEFAULT_POPULATION),
     "population size NP", "population"},
    {"F", 0, 1e-9, 2, TOLVEX_DE_DEFAULT_F, TOLVEX_TEXT_OF(TOLVEX_DE_DEFAULT_F), "differential weight", "F"},
    {"CR", 0, 0, 1, TOLVEX_DE_DEFAULT_CR, TOLVEX_TEXT_OF(TOLVEX_DE_DEFAULT_CR), "crossover rate", "CR"},
};
constexpr int kPopulation = row_of(kParameters, "population"), kF = row_of(kParameters, "F"),
              kCR = row_of(kParameters, "CR");

// DE/rand/1/bin: for each target i, a mutant a + F (b - c) from three other
// distinct members, binomial crossover with rate CR (one coordinate always
// from the mutant), and greedy replacement. A mutant coordinate outside the
// domain is resampled uniformly inside it.
int differential_evolution(Run &run, Rng &rng, const tolvex_run_settings &resolved) {
  const int n = resolved.dimension;
  const int np = static_cast<int>(resolved.parameters[kPopulation]);
  const double f = resolved.parameters[kF];
  const double cr = resolved.parameters[kCR];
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
      // The same draws in the same order as the plain form: a crossover draw
      // for every coordinate but the forced one, and a uniform point for a
      // mutant coordinate outside the domain. The choice between the mutant
      // and the parent is a select, not a branch that one coordinate in ten
      // would mispredict.
      const double *pa = &pop[a * n], *pb = &pop[b * n], *pc = &pop[c * n], *pi = &pop[i * n];
      for (int j = 0; j < n; ++j) {
        const bool take = j == forced || rng.unit() < cr;
        const double v = pa[j] + f * (pb[j] - pc[j]);
        const bool inside = v >= run.lower() && v <= run.upper();
        const double mutant = take && !inside ? run.sample(rng) : v;
        trial[j] = take ? mutant : pi[j];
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
  return "rand/1/bin F=" + shortest(s.parameters[kF]) + " CR=" + shortest(s.parameters[kCR]) +
         " NP=" + parameter_text(kParameters[kPopulation], s.parameters[kPopulation]);
}

}  // namespace

const Entry kDifferentialEvolution = {
    described(TOLVEX_OPTIMISER_DE, "DE", "de",
              "differential evolution rand/1/bin (population " TOLVEX_TEXT_OF(TOLVEX_DE_DEFAULT_POPULATION) ", F " TOLVEX_TEXT_OF(
                  TOLVEX_DE_DEFAULT_F) ", CR " TOLVEX_TEXT_OF(TOLVEX_DE_DEFAULT_CR) " by default)",
              true, kParameters),
    /*method=*/"DE rand/1/bin", /*fallback_of=*/nullptr, /*ioh_info=*/info, /*run=*/differential_evolution};

}  // namespace tolvex::optimisers
