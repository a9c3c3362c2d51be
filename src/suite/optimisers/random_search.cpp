// Uniform random search: every point drawn uniformly from the search
// domain, a baseline for the other optimisers.
#include <vector>

#include "../optimisers.h"

namespace tolvex::optimisers {
namespace {

int random_search(Run &run, Rng &rng, const tolvex_run_settings &resolved) {
  std::vector<double> x(resolved.dimension);
  while (!run.exhausted()) {
    if (run.stopped()) return TOLVEX_ERROR_INTERRUPTED;
    for (double &v : x) v = run.sample(rng);
    run.evaluate(x.data());
  }
  return TOLVEX_OK;
}

std::string info(const tolvex_run_settings &) { return "uniform random search"; }

}  // namespace

const Entry kRandomSearch = {
    {TOLVEX_OPTIMISER_RANDOM, "RS", "random", "uniform random search (a baseline)", 1, 0, nullptr},
    "random search", nullptr, info, random_search};

}  // namespace tolvex::optimisers
