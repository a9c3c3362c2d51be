// The optimisers of the suite, as one table: each optimiser is one entry,
// defined in its own file under optimisers/, and listed once in the table in
// optimiser.cpp. Every part of the suite that names an optimiser, reads or
// writes its parameters, or runs it, does so through its entry, and so do
// the front ends, through tolvex_optimiser_at. Internal to libtolvex_suite.
#ifndef TOLVEX_SUITE_OPTIMISER_TABLE_H
#define TOLVEX_SUITE_OPTIMISER_TABLE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run_state.h"
#include "shortest.h"
#include "tolvex/suite.h"

namespace tolvex::optimisers {

// An optimiser's entry: what the registry exports (names, description and
// parameters, tolvex_optimiser) and what the suite needs to run and
// describe it.
struct Entry {
  tolvex_optimiser info;
  const char *method;  // in the summary: "DE rand/1/bin", "random search"
  // The default of parameter k at dimension n, for a parameter whose
  // fallback is 0 (a default that depends on n); NULL when none does.
  double (*fallback_of)(int k, int dimension);
  // The IOH index's algorithm info, from resolved settings.
  std::string (*ioh_info)(const tolvex_run_settings &resolved);
  // Runs it; the state counts the budget and traces every improvement.
  // NULL for the user's own optimiser, which runs through a logged problem.
  int (*run)(Run &run, Rng &rng, const tolvex_run_settings &resolved);

  const tolvex_parameter &parameter(int k) const { return info.parameters[k]; }
  // The value a run of dimension n takes for parameter k when it is given 0.
  double fallback(int k, int dimension) const {
    const double f = info.parameters[k].fallback;
    return f == 0 && fallback_of != nullptr ? fallback_of(k, dimension) : f;
  }
};

// An optimiser's exported description, its parameter count taken from its
// table of parameters (none: the second form).
template <std::size_t N>
constexpr tolvex_optimiser described(int id, const char *record_name, const char *cli_name, const char *description,
                                     bool runnable, const tolvex_parameter (&parameters)[N]) {
  return {id, record_name, cli_name, description, runnable ? 1 : 0, static_cast<int>(N), parameters};
}
constexpr tolvex_optimiser described(int id, const char *record_name, const char *cli_name, const char *description,
                                     bool runnable) {
  return {id, record_name, cli_name, description, runnable ? 1 : 0, 0, nullptr};
}

// A number's macro as the text of its digits, for a default that is written
// once, as a value and in the words that describe it.
#define TOLVEX_TEXT_OF(x) TOLVEX_TEXT_OF_DIGITS(x)
#define TOLVEX_TEXT_OF_DIGITS(x) #x

// The row of parameter `name` in an optimiser's table of parameters, found
// as the code compiles: an optimiser reads each of its parameters by the
// name of its row (constexpr int kF = row_of(kParameters, "F"), then
// resolved.parameters[kF]), and a name its table lacks stops the build.
template <std::size_t N>
constexpr int row_of(const tolvex_parameter (&table)[N], std::string_view name) {
  for (std::size_t k = 0; k < N; ++k) {
    if (name == table[k].name) return static_cast<int>(k);
  }
  throw "the optimiser's table has no parameter of that name";  // not a constant: no build
}

// A parameter's value as the files print it: a whole number in decimal, a
// real in its shortest exact form.
std::string parameter_text(const tolvex_parameter &p, double value);
// "population, F, CR": an optimiser's own parameters, as a message names them.
std::string parameter_names(const Entry &e);

extern const Entry kDifferentialEvolution;  // optimisers/differential_evolution.cpp
extern const Entry kRandomSearch;           // optimisers/random_search.cpp
extern const Entry kUser;                   // optimisers/user.cpp
extern const Entry kCmaes;                  // optimisers/cmaes.cpp
extern const Entry kSepCmaes;               // optimisers/cmaes.cpp
extern const Entry kLshade;                 // optimisers/lshade.cpp
extern const Entry kParticleSwarm;          // optimisers/particle_swarm.cpp

// The entry of an optimiser id, or of a record or command-line name; NULL
// when there is none.
const Entry *entry_of(int id);
const Entry *entry_named(const char *name);

// The shortest decimal that reads back as the same double (shortest.h).
using ::tolvex::shortest;

// Your own optimiser's parameters (optimisers/user.cpp): items "name=value"
// into the one text a run keeps (sorted by name, joined by ","); the items
// of such a text; and whether a text is one. TOLVEX_OK, or
// TOLVEX_ERROR_BAD_ARGUMENT with why.
int user_parameters_text(std::vector<std::string> items, std::string *text, std::string *why);
std::vector<std::string> user_parameter_items(const char *text);
int check_user_parameters(const char *text, std::string *why);

}  // namespace tolvex::optimisers

#endif  // TOLVEX_SUITE_OPTIMISER_TABLE_H
