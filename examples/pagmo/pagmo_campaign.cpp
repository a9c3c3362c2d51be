// Any pagmo algorithm benchmarked on tolvex: a campaign (the library's, as
// tolvex run makes it) whose every run is a logged problem that pagmo
// optimises. Here SADE, CMA-ES and PSO, one records file each, which
// tolvex report reads:
//
//   tolvex_pagmo_campaign OUT_DIR [OBJECTIVES [DIMENSIONS [REPETITIONS [BUDGET]]]]
//   tolvex_pagmo_campaign runs F1,F9 10 5 20000
//   tolvex report runs/sade.jsonl runs/cmaes.jsonl runs/pso.jsonl --out report
//
// pagmo sees a problem of the search domain's bounds whose fitness is the
// error tolvex records; the run's budget is tolvex's: pagmo evolves for as
// many generations as the budget left allows, from a new population
// whenever an algorithm stops on its own tolerances.
//
// The settings, chosen to make each a fair baseline:
// - CMA-ES: pagmo's default strategy parameters and step size (sigma0 0.5),
//   the default population 4 + floor(3 ln n), doubled at each restart (IPOP,
//   as tolvex's cmaes restarts), and tolerances ftol = xtol = 1e-12: pagmo's
//   default 1e-6 stops a run on the sphere at an error of about 5e-8, short
//   of the usual 1e-8 target, and no restart gets further.
// - SADE: pagmo's defaults (rand/1/exp, jDE adaptation) with 50 individuals,
//   as tolvex's de, and the same tolerances; a new population when it stops.
// - PSO: pagmo's defaults (the constriction coefficients of Clerc and
//   Kennedy, a lbest ring of 4) with a swarm of 40, as SPSO 2011 has.
#include <pagmo/algorithm.hpp>
#include <pagmo/algorithms/cmaes.hpp>
#include <pagmo/algorithms/pso.hpp>
#include <pagmo/algorithms/sade.hpp>
#include <pagmo/population.hpp>
#include <pagmo/problem.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tolvex/suite.hpp"

namespace {

// A tolvex logged problem as pagmo's user-defined problem.
struct Logged {
  std::shared_ptr<tolvex::Problem> problem;
  pagmo::vector_double fitness(const pagmo::vector_double &x) const { return {(*problem)(x)}; }
  std::pair<pagmo::vector_double, pagmo::vector_double> get_bounds() const {
    const auto n = static_cast<std::size_t>(problem->dimension());
    return {pagmo::vector_double(n, problem->lower()), pagmo::vector_double(n, problem->upper())};
  }
};

// Each algorithm for `generations` generations in one call: pagmo's PSO
// called one generation at a time (even with its memory) ends far short of
// the same generations in one call (0.6 against 0 on a sphere at n = 10).
pagmo::algorithm make(const std::string &name, unsigned generations, unsigned seed) {
  const double tolerance = 1e-12;
  if (name == "sade") return pagmo::algorithm{pagmo::sade(generations, 2, 1, tolerance, tolerance, false, seed)};
  if (name == "cmaes") {
    return pagmo::algorithm{pagmo::cmaes(generations, -1, -1, -1, -1, 0.5, tolerance, tolerance, false, true, seed)};
  }
  return pagmo::algorithm{pagmo::pso(generations, 0.7298, 2.05, 2.05, 0.5, 5u, 2u, 4u, false, seed)};
}

// The population of the first start, and of each restart after `restarts`.
unsigned population(const std::string &name, int n, int restarts) {
  if (name == "cmaes") return static_cast<unsigned>((4 + static_cast<int>(3 * std::log(n))) << restarts);
  return name == "sade" ? 50u : 40u;
}

std::vector<int> numbers(const std::string &text, bool labels) {
  std::vector<int> out;
  std::stringstream parts(text);
  for (std::string item; std::getline(parts, item, ',');) {
    out.push_back(labels ? tolvex::find(item).info().number : std::stoi(item));
  }
  return out;
}

// The campaign of one algorithm into DIR/<name>.jsonl.
int campaign(const std::string &name, const std::string &folder, const std::vector<int> &objectives,
             const std::vector<int> &dimensions, int repetitions, std::int64_t budget) {
  std::vector<const char *> outputs(tolvex_output_format_count(), nullptr);
  const std::string records = folder + "/" + name + ".jsonl";
  for (int i = 0; i < tolvex_output_format_count(); ++i) {
    if (std::string(tolvex_output_format_at(i)->name) == "records") outputs[i] = records.c_str();
  }
  const std::string algorithm = "pagmo-" + name;
  tolvex_campaign_settings s{};
  s.plan.objective_count = static_cast<int>(objectives.size());
  s.plan.objectives = objectives.data();
  s.plan.dimension_count = static_cast<int>(dimensions.size());
  s.plan.dimensions = dimensions.data();
  s.plan.repetitions = repetitions;
  s.plan.budget = budget;  // evaluations per run, whatever n (budget_per_dimension for a multiple of n)
  s.run.optimiser = TOLVEX_OPTIMISER_USER;
  s.run.master_seed = 1;
  s.algorithm = algorithm.c_str();
  s.outputs = outputs.data();
  // The settings go with the records, part of the campaign's identity.
  const std::vector<const char *> settings =
      name == "cmaes" ? std::vector<const char *>{"sigma0=0.5", "ftol=1e-12", "xtol=1e-12",
                                                  "population=4 + floor(3 ln n)", "restarts=IPOP (population x2)"}
      : name == "sade" ? std::vector<const char *>{"population=50", "variant=2", "variant_adptv=1", "ftol=1e-12",
                                                   "xtol=1e-12"}
                       : std::vector<const char *>{"swarm=40", "omega=0.7298", "eta1=2.05", "eta2=2.05",
                                                   "max_vel=0.5", "variant=5", "neighb_type=2", "neighb_param=4"};
  char parameters[TOLVEX_USER_PARAMETERS_SIZE], error[512] = "";
  if (tolvex_user_parameters(settings.data(), static_cast<int>(settings.size()), parameters, sizeof parameters, error,
                             sizeof error) != TOLVEX_OK) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error);
    return 1;
  }
  s.run.user_parameters = parameters;
  tolvex_campaign *c = nullptr;
  char note[512];
  if (tolvex_campaign_open(&s, &c, note, sizeof note, error, sizeof error) != TOLVEX_OK) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error);
    return 1;
  }
  tolvex_record next;
  while (tolvex_campaign_next(c, &next) == 1) {
    auto problem = std::make_shared<tolvex::Problem>(next.settings, algorithm, &next.plan);
    // The run's own seed, as every reference optimiser's: reproducible runs.
    unsigned seed = static_cast<unsigned>(problem->seed());
    pagmo::problem p{Logged{problem}};
    for (int restarts = 0; !problem->done(); ++restarts) {
      const unsigned size = population(name, problem->dimension(), std::min(restarts, 20));
      pagmo::population pop{p, size, seed};
      // Enough generations for the budget left; an algorithm that stops on
      // its own tolerances before starts again from a new population.
      const std::int64_t left = problem->budget() - problem->evaluations();
      if (left > 0) pop = make(name, static_cast<unsigned>(std::min<std::int64_t>(left / size + 1, 1 << 30)), seed)
                              .evolve(pop);
      ++seed;
    }
    tolvex::Record record = problem->close();
    if (tolvex_campaign_complete(c, &record.get(), error, sizeof error) != TOLVEX_OK) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error);
      tolvex_campaign_free(c);
      return 1;
    }
  }
  const int status = tolvex_campaign_finish(c, error, sizeof error);
  if (status != TOLVEX_OK) std::fprintf(stderr, "%s: %s\n", name.c_str(), error);
  tolvex_campaign_free(c);
  return status == TOLVEX_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [OBJECTIVES [DIMENSIONS [REPETITIONS [BUDGET]]]]\n", argv[0]);
    return 2;
  }
  try {
    const std::string folder = argv[1];
    const std::vector<int> objectives = numbers(argc > 2 ? argv[2] : "F1,F9", true);
    const std::vector<int> dimensions = numbers(argc > 3 ? argv[3] : "10", false);
    const int repetitions = argc > 4 ? std::atoi(argv[4]) : 5;
    const std::int64_t budget = argc > 5 ? std::atoll(argv[5]) : 20000;
    std::filesystem::create_directories(folder);
    for (const char *name : {"sade", "cmaes", "pso"}) {
      if (campaign(name, folder, objectives, dimensions, repetitions, budget) != 0) return 1;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return 0;
}
