// The optimisers of the suite, as one table: each optimiser is one entry,
// defined in its own file under optimisers/, and listed once in the table in
// optimiser.cpp. Every part of the suite that names an optimiser, reads or
// writes its parameters, or runs it, does so through its entry. Internal to
// libtolvex_suite.
#ifndef TOLVEX_SUITE_OPTIMISERS_H
#define TOLVEX_SUITE_OPTIMISERS_H

#include <string>

#include "run_state.h"
#include "shortest.h"
#include "tolvex/suite.h"

namespace tolvex::optimisers {

// A numeric parameter, kept in one field of tolvex_run_settings (an int or a
// double); 0 in a given settings means its default.
struct Parameter {
  const char *name;                 // in records, logs, names and messages: "population", "F"
  int tolvex_run_settings::*integer;    // the field: one of the two is set
  double tolvex_run_settings::*real;
  double fallback;                  // the default
  double lowest, highest;           // the values a user may give

  double get(const tolvex_run_settings &s) const { return integer != nullptr ? s.*integer : s.*real; }
  void set(tolvex_run_settings &s, double v) const {
    if (integer != nullptr) {
      s.*integer = static_cast<int>(v);
    } else {
      s.*real = v;
    }
  }
  // The value as the files print it: an integer in decimal, a double in its
  // shortest exact form.
  std::string text(const tolvex_run_settings &s) const;
};

struct Entry {
  tolvex_optimiser info;       // id, names and description, as the registry exports them
  const char *method;          // in the summary: "DE rand/1/bin", "random search"
  const Parameter *parameters;
  int parameter_count;
  // The IOH index's algorithm info, from resolved settings.
  std::string (*ioh_info)(const tolvex_run_settings &resolved);
  // Runs it; the state counts the budget and traces every improvement.
  // NULL for the user's own optimiser, which runs through a logged problem.
  int (*run)(Run &run, Rng &rng, const tolvex_run_settings &resolved);
};

extern const Entry kDifferentialEvolution;  // optimisers/differential_evolution.cpp
extern const Entry kRandomSearch;           // optimisers/random_search.cpp
extern const Entry kUser;                   // optimisers/user.cpp

// The entry of an optimiser id, or of a record or command-line name; NULL
// when there is none.
const Entry *entry_of(int id);
const Entry *entry_named(const char *name);

// The shortest decimal that reads back as the same double (shortest.h).
using ::tolvex::shortest;

// Writes `message` into `error` (when it is not NULL) and returns
// TOLVEX_ERROR_BAD_ARGUMENT: how the checks refuse a setting.
int refuse(char *error, std::size_t size, const std::string &message);

}  // namespace tolvex::optimisers

#endif  // TOLVEX_SUITE_OPTIMISERS_H
