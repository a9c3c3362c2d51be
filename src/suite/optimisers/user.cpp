// The user's own optimiser: an entry without a run function or parameters.
// Its runs come from logged problems (tolvex_problem_open), whose records the
// writers and merge take like any other; the algorithm's name in the data is
// the one the user gives.
#include "../optimisers.h"

namespace tolvex::optimisers {
namespace {

std::string info(const tolvex_run_settings &) { return "the user's own optimiser, through a tolvex logged problem"; }

}  // namespace

const Entry kUser = {
    {TOLVEX_OPTIMISER_USER, "user", "user", "your own optimiser, run through a logged problem", 0, 0, nullptr},
    "your optimiser", nullptr, info, nullptr};

}  // namespace tolvex::optimisers
