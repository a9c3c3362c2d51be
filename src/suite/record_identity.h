// What makes a list of run records one campaign's: the run's key and how a
// message names it, the names in the data, the plan, the campaign's identity
// as fields, and the checks of a list of records. Internal to libtolvex_suite.
#ifndef TOLVEX_SUITE_RECORD_IDENTITY_H
#define TOLVEX_SUITE_RECORD_IDENTITY_H

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "optimiser_table.h"
#include "tolvex/suite.h"

namespace tolvex::records {

using RunKey = std::tuple<int, int, int>;  // (objective, dimension, repetition)
inline RunKey key(const tolvex_record &r) {
  return {r.settings.objective, r.settings.dimension, r.settings.repetition};
}
// "F4 n=10 repetition 3", as every message names a run.
std::string describe(const RunKey &k);

// The optimiser of settings that well_formed (or the reader) has checked.
const optimisers::Entry &optimiser_of(const tolvex_run_settings &s);
// The name in the data: the record's own, or the default of its settings.
std::string algorithm_of(const tolvex_record &r);
std::string default_algorithm_name(const tolvex_run_settings &s);
// The default name of a whole campaign, from the settings as given (0: the
// default): a value given for a parameter whose default depends on n is
// named when it differs from the default at any of the plan's dimensions, so
// that every run of the campaign has one name.
std::string campaign_algorithm_name(const tolvex_run_settings &given, const tolvex_plan &plan);
bool sound_name(const char *name);
bool sound_plan(const tolvex_plan &p);
bool in_plan(const tolvex_record &r);
// The plan's budget as the log and messages show it: "10000xn", "5000xn", "3000".
std::string budget_text(const tolvex_plan &p);

// The identity of one campaign's records as (field, value) pairs, in a fixed
// order: what the log's campaign line holds. A parameter whose default
// depends on n reads "default" where it differs between dimensions.
std::vector<std::pair<std::string, std::string>> campaign_fields(const tolvex_record *records, std::int64_t count);
// The first field in which two records' campaigns differ, as "field: a / b";
// empty when none does. Two runs at the defaults of their own dimensions agree.
std::string campaign_difference(const tolvex_record &a, const tolvex_record &b);
// Why records that agree pairwise are still not one campaign's (a parameter
// given in some runs and left to the default in others); empty when they are.
std::string campaign_split(const tolvex_record *records, std::int64_t count);

// Sorted, without duplicates, all of one campaign, each with a sound trace.
bool well_formed(const tolvex_record *records, std::int64_t count);
// Two records of one run, compared whole: settings, campaign and result.
bool same_record(const tolvex_record &a, const tolvex_record &b);
// The records of runs that completed: a failed run's result is kept in the
// records, but never shown in the log, the IOH data or the summary.
std::vector<tolvex_record> completed(const tolvex_record *records, std::int64_t count);

}  // namespace tolvex::records

#endif  // TOLVEX_SUITE_RECORD_IDENTITY_H
