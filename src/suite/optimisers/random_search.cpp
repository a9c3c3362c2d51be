// Uniform random search: every point drawn uniformly from the search
// domain, a baseline for the other optimisers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../optimiser_table.h"

namespace tolvex::optimisers {
namespace {

// Points are drawn and evaluated in blocks, one batch each, and counted in
// order: the run ends at the same evaluation as one drawing and evaluating
// a point at a time. (A block never runs past the budget; past a reached
// target its points are drawn and evaluated but not counted.)
constexpr std::int64_t kBlock = 64;

int random_search(Run &run, Rng &rng, const tolvex_run_settings &resolved) {
  const int n = resolved.dimension;
  std::vector<double> x(static_cast<std::size_t>(kBlock) * n), errors(kBlock);
  std::vector<long double> values;
  while (!run.exhausted()) {
    if (run.stopped()) return TOLVEX_ERROR_INTERRUPTED;
    const std::int64_t left = run.budget() - run.used();
    const int block = static_cast<int>(left < kBlock ? left : kBlock);
    for (std::size_t i = 0; i < static_cast<std::size_t>(block) * n; ++i) x[i] = run.sample(rng);
    if (run.evaluate_in_order(x.data(), block, values, errors.data()) < block && !run.exhausted()) {
      return TOLVEX_ERROR_INTERRUPTED;
    }
  }
  return TOLVEX_OK;
}

std::string info(const tolvex_run_settings &) { return "uniform random search"; }

}  // namespace

const Entry kRandomSearch = {described(TOLVEX_OPTIMISER_RANDOM, "RS", "random", "uniform random search (a baseline)", true),
                              /*method=*/"random search", /*fallback_of=*/nullptr, /*ioh_info=*/info,
                              /*run=*/random_search};

}  // namespace tolvex::optimisers
