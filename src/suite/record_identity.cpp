// What makes a list of run records one campaign's, and the plan's runs in
// campaign order.
#include "record_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "statuses.h"
#include "utf8.h"

namespace tolvex::records {

using optimisers::Entry;
using optimisers::parameter_text;
using optimisers::shortest;

// Names runs, derives the fields that identify a campaign and uses them to check lists of records.
// The central step turns a record into an ordered list of named values; two such lists are
// compared to find a difference, and the check of a whole list joins these comparisons with tests
// of keys, plans and traces. The C functions at the end list a plan's runs, make a record from a
// run and expose names and differences. The helpers follow table lookups without a null test, so
// optimiser and objective numbers must be checked beforehand.
std::string describe(const RunKey &k) {
  return std::string(tolvex_objective_at(std::get<0>(k) - 1)->label) + " n=" + std::to_string(std::get<1>(k)) +
         " repetition " + std::to_string(std::get<2>(k));
}

const Entry &optimiser_of(const tolvex_run_settings &s) { return *optimisers::entry_of(s.optimiser); }

namespace {

// The optimiser's record name, with each parameter that `changed` picks.
template <typename Changed>
std::string name_with(const tolvex_run_settings &s, Changed changed) {
  const Entry &e = optimiser_of(s);
  std::string shown;
  for (int k = 0; k < e.info.parameter_count; ++k) {
    const tolvex_parameter &p = e.parameter(k);
    if (changed(k)) shown += std::string(shown.empty() ? "" : ",") + p.name_key + "=" + parameter_text(p, s.parameters[k]);
  }
  // Two picked parameters whose texts are a=6 and b=0.5 turn X into X(a=6,b=0.5); with none picked
  // the name stands without brackets.
  return shown.empty() ? e.info.record_name : std::string(e.info.record_name) + "(" + shown + ")";
}

}  // namespace

// The default name: the optimiser, and the parameters that differ from
// their defaults (the resolved settings hold every value).
std::string default_algorithm_name(const tolvex_run_settings &s) {
  const Entry &e = optimiser_of(s);
  // The default is taken at the run's own dimension and compared exactly, so the settings must be
  // resolved: a 0 still standing for the default would differ from a default of 6 and be named.
  return name_with(s, [&](int k) { return s.parameters[k] != e.fallback(k, s.dimension); });
}

std::string campaign_algorithm_name(const tolvex_run_settings &given, const tolvex_plan &plan) {
  const Entry &e = optimiser_of(given);
  return name_with(given, [&](int k) {
    if (given.parameters[k] == 0) return false;
    for (int i = 0; i < plan.dimension_count; ++i) {
      // One differing dimension is enough. With defaults 6 at n = 2 and 10 at n = 10, a given 10
      // is named in both runs; default_algorithm_name would leave it out at n = 10 and give the
      // campaign two names.
      if (given.parameters[k] != e.fallback(k, plan.dimensions[i])) return true;
    }
    return false;
  });
}

std::string algorithm_of(const tolvex_record &r) {
  return r.algorithm != nullptr ? std::string(r.algorithm) : default_algorithm_name(r.settings);
}

bool sound_name(const char *name) {
  if (name == nullptr) return true;
  return tolvex_check_algorithm_name(name, nullptr, 0) == TOLVEX_OK;
}

bool sound_plan(const tolvex_plan &p) { return tolvex_plan_check(&p, nullptr, 0) == TOLVEX_OK; }

bool in_plan(const tolvex_record &r) {
  const tolvex_plan &p = r.plan;
  // Binary search needs both arrays in ascending order, so the plan must be checked first.
  // Repetitions run from 0, so a plan of 10 takes 0 to 9.
  return std::binary_search(p.objectives, p.objectives + p.objective_count, r.settings.objective) &&
         std::binary_search(p.dimensions, p.dimensions + p.dimension_count, r.settings.dimension) &&
         r.settings.repetition >= 0 && r.settings.repetition < p.repetitions;
}

std::string budget_text(const tolvex_plan &p) {
  // A fixed budget wins over one per dimension, the same choice as in tolvex_plan_budget. A plan
  // that spells out the default per dimension and one that leaves both at 0 give equal text, and
  // so agree in this field.
  if (p.budget != 0) return std::to_string(p.budget);
  const std::int64_t per = p.budget_per_dimension != 0 ? p.budget_per_dimension : TOLVEX_DEFAULT_BUDGET_PER_DIMENSION;
  return std::to_string(per) + "xn";
}

namespace {

std::string joined(const int *values, int count, bool labels) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += (i == 0 ? "" : ",") + (labels ? std::string(tolvex_objective_at(values[i] - 1)->label) : std::to_string(values[i]));
  }
  return out;
}

// A string as JSON, every escape included.
std::string json_text(const std::string &s) { return nlohmann::json(s).dump(); }

}  // namespace

namespace {

// A parameter whose default depends on n ("4 + floor(3 ln n)") takes a
// different value at each dimension of a campaign that leaves it to the
// default: such a value is the campaign's "default", not a setting of its own.
bool dimension_dependent(const Entry &e, int k) { return e.parameter(k).fallback == 0 && e.fallback_of != nullptr; }
bool at_dimension_default(const tolvex_record &r, int k) {
  const Entry &e = optimiser_of(r.settings);
  // The settings hold resolved values, so a 10 given at n = 10 cannot be told from a default of 10
  // there; both count as the default.
  return dimension_dependent(e, k) && r.settings.parameters[k] == e.fallback(k, r.settings.dimension);
}

// The identity with, per field, whether it is a dimension-dependent default
// (which agrees with the default of any other dimension).
struct Field {
  std::string name, value;
  bool dimension_default;
};

std::vector<Field> identity(const tolvex_record &r) {
  const tolvex_plan &p = r.plan;
  const tolvex_run_settings &s = r.settings;
  // The run's objective, dimension and repetition are left out, since they tell runs of one
  // campaign apart; so is the run's own budget, which can vary with n. The list's length depends
  // on the optimiser, the target and the user parameters.
  std::vector<Field> f = {{"objectives", joined(p.objectives, p.objective_count, true), false},
                          {"dimensions", joined(p.dimensions, p.dimension_count, false), false},
                          {"repetitions", std::to_string(p.repetitions), false},
                          {"budget", budget_text(p), false},
                          {"optimiser", optimiser_of(s).info.record_name, false}};
  const Entry &e = optimiser_of(s);
  for (int k = 0; k < e.info.parameter_count; ++k) {
    f.push_back({e.parameter(k).name, parameter_text(e.parameter(k), s.parameters[k]), at_dimension_default(r, k)});
  }
  // Written only when set, so that campaigns without one keep their bytes.
  if (s.target != 0) f.push_back({"target", shortest(s.target), false});
  // Quoted as JSON so that a line break in a name cannot break the field's single line. The
  // library's dump throws on invalid UTF-8, so the name must have passed sound_name.
  f.push_back({"algorithm", json_text(algorithm_of(r)), false});
  if (s.user_parameters != nullptr && s.user_parameters[0] != '\0') {
    f.push_back({"user_parameters", json_text(s.user_parameters), false});
  }
  f.push_back({"master_seed", std::to_string(s.master_seed), false});
  f.push_back({"tolvex_version", r.version, false});
  f.push_back({"tolvex_math", r.math, false});
  return f;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> campaign_fields(const tolvex_record *records, std::int64_t count) {
  std::vector<std::pair<std::string, std::string>> out;
  if (count < 1) return out;
  const std::vector<Field> first = identity(records[0]);
  for (const Field &f : first) out.push_back({f.name, f.value});
  // One value over the campaign's dimensions is shown as it is (a campaign
  // of one dimension keeps its bytes); several are the default's.
  for (std::int64_t r = 1; r < count; ++r) {
    // Within one campaign these defaults change with n alone, so a run of the same dimension as
    // its predecessor brings nothing new.
    if (records[r].settings.dimension == records[r - 1].settings.dimension) continue;
    const std::vector<Field> other = identity(records[r]);
    for (std::size_t i = 0; i < first.size() && i < other.size(); ++i) {
      // With 6 from the first run at n = 2 and 10 from a later one at n = 10, the field reads
      // "default". Fields are matched by position, which relies on the records being of one
      // campaign.
      if (first[i].dimension_default && other[i].value != first[i].value) out[i].second = "default";
    }
  }
  return out;
}

std::string campaign_difference(const tolvex_record &a, const tolvex_record &b) {
  // Matched by name: a field that only some campaigns have (a target, a
  // budget per dimension) is missing from the other, not misaligned.
  const auto fa = identity(a), fb = identity(b);
  const auto named = [](const auto &fields, const std::string &name) {
    return std::find_if(fields.begin(), fields.end(), [&](const auto &f) { return f.name == name; });
  };
  for (const auto &f : fa) {
    const auto other = named(fb, f.name);
    if (other == fb.end()) return f.name + ": " + f.value + " / (none)";
    if (f.value != other->value && !(f.dimension_default && other->dimension_default)) {
      return f.name + ": " + f.value + " / " + other->value;
    }
  }
  for (const auto &f : fb) {
    if (named(fa, f.name) == fa.end()) return f.name + ": (none) / " + f.value;
  }
  return "";
}

std::string campaign_split(const tolvex_record *records, std::int64_t count) {
  if (count < 1) return "";
  // Pairwise agreement is not enough: 6 (the default at n = 2) agrees with
  // 10 (the default at n = 10) and 10 with a given 10, yet no one campaign
  // holds all three. Each such parameter is one value throughout, or each
  // run's default.
  const Entry &e = optimiser_of(records[0].settings);
  for (int k = 0; k < e.info.parameter_count; ++k) {
    if (!dimension_dependent(e, k)) continue;
    bool one_value = true, all_default = true;
    for (std::int64_t r = 0; r < count; ++r) {
      one_value = one_value && records[r].settings.parameters[k] == records[0].settings.parameters[k];
      all_default = all_default && at_dimension_default(records[r], k);
    }
    // By the rule 4 + floor(3 ln n), runs at n = 2, 10 and 20 have defaults 6, 10 and 12. The
    // values 6, 10, 12 pass as defaults and 10, 10, 10 as one value; 6, 10, 10 fail both tests.
    if (!one_value && !all_default) {
      return std::string(e.parameter(k).name) + ": given as one value in some runs, the default of n in others";
    }
  }
  return "";
}

bool well_formed(const tolvex_record *records, std::int64_t count) {
  if (count < 0 || (count > 0 && records == nullptr)) return false;
  for (std::int64_t i = 0; i < count; ++i) {
    const tolvex_record &r = records[i];
    if (r.settings.objective < 1 || r.settings.objective > TOLVEX_OBJECTIVE_COUNT || r.version == nullptr || r.math == nullptr ||
        !sound_name(r.algorithm) || optimisers::entry_of(r.settings.optimiser) == nullptr) {
      return false;
    }
    if (r.failure != nullptr && (r.failure[0] == '\0' || !valid_utf8(r.failure))) return false;
    std::string why;
    if (r.settings.user_parameters != nullptr &&
        (r.settings.optimiser != TOLVEX_OPTIMISER_USER || optimisers::check_user_parameters(r.settings.user_parameters, &why) != TOLVEX_OK)) {
      return false;
    }
    if (!sound_plan(r.plan) || !in_plan(r)) return false;
    if (i > 0 && !campaign_difference(records[i - 1], r).empty()) return false;
    // A failed run may have no evaluation at all; any other ends its trace
    // at its last evaluation.
    if (r.result.trace_length < 0 || (r.result.trace_length > 0 && r.result.trace == nullptr)) return false;
    if (r.result.trace_length == 0 ? r.failure == nullptr || r.result.evaluations != 0
                                   : r.result.trace[r.result.trace_length - 1].evaluation != r.result.evaluations) {
      return false;
    }
    if (i == 0) continue;
    const tolvex_record &p = records[i - 1];
    if (!(key(p) < key(r))) return false;
    if (p.settings.optimiser != r.settings.optimiser || p.settings.master_seed != r.settings.master_seed ||
        std::strcmp(p.version, r.version) != 0 || std::strcmp(p.math, r.math) != 0) {
      return false;
    }
  }
  return campaign_split(records, count).empty();
}

bool same_record(const tolvex_record &a, const tolvex_record &b) {
  const tolvex_run_settings &s = a.settings, &t = b.settings;
  // The run's own budget is compared here because the identity holds just the plan's. The best
  // errors are compared as bytes, so 0.0 and -0.0 count as different.
  if (!campaign_difference(a, b).empty() || key(a) != key(b) || s.budget != t.budget ||
      a.result.evaluations != b.result.evaluations || a.result.trace_length != b.result.trace_length ||
      std::memcmp(&a.result.best_error, &b.result.best_error, sizeof(double)) != 0) {
    return false;
  }
  if ((a.failure == nullptr) != (b.failure == nullptr) ||
      (a.failure != nullptr && std::strcmp(a.failure, b.failure) != 0)) {
    return false;
  }
  // The lengths are known to be equal by now, so one length bounds both reads; an empty trace may
  // have a null pointer and does not reach memcmp.
  return a.result.trace_length == 0 ||
         std::memcmp(a.result.trace, b.result.trace, a.result.trace_length * sizeof(tolvex_trace_point)) == 0;
}

std::vector<tolvex_record> completed(const tolvex_record *records, std::int64_t count) {
  std::vector<tolvex_record> out;
  for (std::int64_t i = 0; i < count; ++i) {
    // A shallow copy: traces and texts stay with the input, which must outlive the result.
    if (records[i].failure == nullptr) out.push_back(records[i]);
  }
  return out;
}

}  // namespace tolvex::records

using namespace tolvex::records;

extern "C" {

int64_t tolvex_plan_runs(const tolvex_plan *plan, int shard, int shards, tolvex_run_key *keys, int64_t capacity) {
  if (plan == nullptr || (keys == nullptr && capacity > 0)) return TOLVEX_ERROR_NULL_POINTER;
  if (!sound_plan(*plan) || shards < 1 || shard < 0 || shard >= shards || capacity < 0) {
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  // The shard's runs are the positions shard, shard + shards, ...: counted
  // without walking a plan that may hold billions of runs, and walked only
  // as far as the keys asked for.
  const std::int64_t per_objective = static_cast<std::int64_t>(plan->dimension_count) * plan->repetitions;
  const std::int64_t total = plan->objective_count * per_objective;
  const std::int64_t count = total / shards + (shard < total % shards ? 1 : 0);
  for (std::int64_t k = 0, position = shard; k < count && k < capacity; ++k, position += shards) {
    const std::int64_t within = position % per_objective;
    keys[k] = {plan->objectives[position / per_objective], plan->dimensions[within / plan->repetitions],
               static_cast<int>(within % plan->repetitions)};
  }
  return count;
}

int64_t tolvex_plan_budget(const tolvex_plan *plan, int n) {
  if (plan == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  if (n < 1 || n > TOLVEX_MAX_DIMENSION) return TOLVEX_ERROR_BAD_DIMENSION;
  // Within these ranges the product stays below TOLVEX_MAX_BUDGET.
  if (plan->budget < 0 || plan->budget > TOLVEX_MAX_BUDGET || plan->budget_per_dimension < 0 ||
      plan->budget_per_dimension > TOLVEX_MAX_BUDGET / TOLVEX_MAX_DIMENSION ||
      (plan->budget != 0 && plan->budget_per_dimension != 0)) {
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  if (plan->budget != 0) return plan->budget;
  const std::int64_t per = plan->budget_per_dimension != 0 ? plan->budget_per_dimension
                                                            : TOLVEX_DEFAULT_BUDGET_PER_DIMENSION;
  return per * n;
}

int tolvex_run_to_record(const tolvex_run_settings *settings, const tolvex_plan *plan, const char *algorithm,
                         tolvex_record *record, const int *stop) {
  if (settings == nullptr || plan == nullptr || record == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  if (!sound_name(algorithm) || !sound_plan(*plan)) return TOLVEX_ERROR_BAD_ARGUMENT;
  tolvex_record r{};
  int status = tolvex_run_settings_resolve(settings, &r.settings);
  if (status != TOLVEX_OK) return status;
  status = tolvex_run(settings, &r.result, stop);
  if (status != TOLVEX_OK) return status;
  r.version = tolvex_version();
  r.math = tolvex_math();
  r.algorithm = algorithm;
  // The plan's arrays and the name are borrowed from the caller and must last as long as the
  // record does.
  r.plan = *plan;
  *record = r;
  return TOLVEX_OK;
}

int tolvex_algorithm_name(const tolvex_run_settings *settings, char *name, size_t size) {
  if (settings == nullptr || name == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  if (tolvex::optimisers::entry_of(settings->optimiser) == nullptr) return TOLVEX_ERROR_BAD_ARGUMENT;
  return guarded([&] {
    const std::string text = default_algorithm_name(*settings);
    // One byte goes to the terminating zero: a name of 12 bytes needs a size of at least 13.
    if (text.size() >= size) return TOLVEX_ERROR_BAD_ARGUMENT;
    std::memcpy(name, text.c_str(), text.size() + 1);
    return TOLVEX_OK;
  });
}

int tolvex_campaign_difference(const tolvex_record *a, const tolvex_record *b, char *message, size_t message_size) {
  if (a == nullptr || b == nullptr || a->version == nullptr || b->version == nullptr || a->math == nullptr ||
      b->math == nullptr || !sound_name(a->algorithm) || !sound_name(b->algorithm) || !sound_plan(a->plan) ||
      !sound_plan(b->plan) || tolvex::optimisers::entry_of(a->settings.optimiser) == nullptr ||
      tolvex::optimisers::entry_of(b->settings.optimiser) == nullptr) {
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  try {
    const std::string difference = campaign_difference(*a, *b);
    // 0 means that the two agree; 1 means a difference, with its text in message.
    if (difference.empty()) return 0;
    put_message(message, message_size, difference);
    return 1;
  } catch (...) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

}  // extern "C"
