// Each rule of a campaign's settings as its one message, for the parsers of
// what a user types (setting_rules.cpp) and the checks of settings given as
// numbers (a run's settings, a plan, a campaign, a logged problem): the
// same rule reads the same wherever it is broken. `given` is the value as
// the message quotes it. Internal to libtolvex_suite.
#ifndef TOLVEX_SUITE_SETTING_RULES_H
#define TOLVEX_SUITE_SETTING_RULES_H

#include <string>

#include "optimiser_table.h"

namespace tolvex::settings {

std::string repetitions_rule(const std::string &given);
std::string dimension_rule(const std::string &given);
std::string budget_rule(const std::string &given);
std::string target_rule(const std::string &given);
std::string shard_rule(const std::string &given);
std::string name_rule(const std::string &given);
std::string objective_number_rule(int number);
// An objective named by `given` (quoted) that is none; `list`: in a list, which also takes "all".
std::string objective_rule(const std::string &given, bool list);
// "DE's F is from 1e-09 to 2, not 3"
std::string parameter_range_rule(const optimisers::Entry &e, int k, double given);
// "cmaes has no parameter F (its parameters: sigma0, population, restart_factor)"
std::string no_such_parameter(const optimisers::Entry &e, const std::string &name);

// Whether a value lies in parameter k's range (a whole number where it must be).
bool in_range(const optimisers::Entry &e, int k, double value);

}  // namespace tolvex::settings

#endif  // TOLVEX_SUITE_SETTING_RULES_H
