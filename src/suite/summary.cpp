// The summary table of a campaign, as every front end prints it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "extended.h"
#include "record_identity.h"
#include "statuses.h"

using namespace tolvex::records;
using tolvex::optimisers::Entry;
using tolvex::optimisers::shortest;

extern "C" {

int tolvex_summary(const tolvex_record *all_records, int64_t all_count, char *text, size_t size, size_t *length) {
  if (length == nullptr || (size > 0 && text == nullptr)) return TOLVEX_ERROR_NULL_POINTER;
  return guarded([&] {
    if (!well_formed(all_records, all_count)) return TOLVEX_ERROR_BAD_ARGUMENT;
    std::string out;
    auto line = [&](const char *format, auto... values) {
      char buffer[512];
      std::snprintf(buffer, sizeof buffer, format, values...);
      out += buffer;
    };
    if (all_count > 0) {
      const tolvex_record &first = all_records[0];
      const tolvex_run_settings &s = first.settings;
      const Entry &e = optimiser_of(s);
      // The user's own optimiser is called by the name it was given.
      std::string optimiser = s.optimiser == TOLVEX_OPTIMISER_USER && first.algorithm != nullptr ? first.algorithm : e.method;
      for (int k = 0; k < e.info.parameter_count; ++k) {
        optimiser += std::string(k == 0 ? " (" : ", ") + e.parameter(k).name + " " +
                     tolvex::optimisers::parameter_text(e.parameter(k), s.parameters[k]);
      }
      if (e.info.parameter_count > 0) optimiser += ")";
      const std::string budget =
          first.plan.budget != 0
              ? std::to_string(first.plan.budget) + " evaluations"
              : std::to_string(tolvex_plan_budget(&first.plan, 1)) + " x n evaluations";
      const std::string target = s.target != 0 ? ", target " + shortest(s.target) : "";
      line("# %s, budget %s%s, master seed %llu, %d repetition(s); tolvex %s, math %s\n", optimiser.c_str(),
           budget.c_str(), target.c_str(), static_cast<unsigned long long>(s.master_seed), first.plan.repetitions, first.version,
           first.math);
      line("%-9s %5s %5s %14s %14s %14s %14s %16s\n", "objective", "n", "runs", "best error", "median error",
           "mean error", "solved (<1e-8)", "mean evaluations");
    }
    // Sorted records: each (objective, dimension) is one contiguous group.
    const std::vector<tolvex_record> kept = completed(all_records, all_count);
    const tolvex_record *records = kept.data();
    const auto count = static_cast<std::int64_t>(kept.size());
    for (std::int64_t begin = 0; begin < count;) {
      std::int64_t end = begin;
      while (end < count && records[end].settings.objective == records[begin].settings.objective &&
             records[end].settings.dimension == records[begin].settings.dimension) {
        ++end;
      }
      std::vector<double> errors;
      double sum = 0.0;
      long double evaluations = 0.0L;
      int solved = 0;
      for (std::int64_t i = begin; i < end; ++i) {
        const double e = records[i].result.best_error;
        errors.push_back(e);
        sum += e;  // in repetition order
        evaluations += static_cast<long double>(records[i].result.evaluations);
        solved += e < TOLVEX_SOLVED_BELOW;
      }
      const auto runs = static_cast<std::size_t>(end - begin);
      std::sort(errors.begin(), errors.end());
      // Errors as large as the largest double (a NaN point's) must not make
      // the mean or the median infinite: where the double sum overflows, it
      // is taken in extended precision, whose range holds it.
      double median = runs % 2 == 1 ? errors[runs / 2] : (errors[runs / 2 - 1] + errors[runs / 2]) / 2;
      if (runs % 2 == 0 && std::isinf(median) && std::isfinite(errors[runs / 2])) {
        median = errors[runs / 2 - 1] / 2 + errors[runs / 2] / 2;
      }
      double mean = sum / static_cast<double>(runs);
      if (std::isinf(sum) && std::isfinite(errors.back())) {
        tolvex::Extended wide = 0.0;
        for (std::int64_t i = begin; i < end; ++i) wide += records[i].result.best_error;
        mean = static_cast<double>(wide / static_cast<double>(runs));
      }
      const std::string solved_text = std::to_string(solved) + "/" + std::to_string(runs);
      line("%-9s %5d %5zu %14.6g %14.6g %14.6g %14s %16.0Lf\n", tolvex_objective_at(records[begin].settings.objective - 1)->label,
           records[begin].settings.dimension, runs, errors.front(), median, mean, solved_text.c_str(),
           evaluations / static_cast<long double>(runs));
      begin = end;
    }
    // Runs that ended before their budget without reaching a target (a
    // user's program that exited early) are counted in, and named.
    std::int64_t early = 0;
    std::string named;
    for (std::int64_t i = 0; i < count; ++i) {
      const tolvex_record &r = records[i];
      const bool reached = r.settings.target != 0 && r.result.best_error <= r.settings.target;
      if (r.result.evaluations >= r.settings.budget || reached) continue;
      if (early++ < 5) {
        named += std::string(early > 1 ? ", " : "") + tolvex_objective_at(r.settings.objective - 1)->label + " n=" +
                 std::to_string(r.settings.dimension) + " repetition " + std::to_string(r.settings.repetition) +
                 " after " + std::to_string(r.result.evaluations) + " of " + std::to_string(r.settings.budget);
      }
    }
    if (early > 0) {
      out += "# note: " + std::to_string(early) + " run(s) ended before their budget without reaching a target (" +
             named + (early > 5 ? ", ..." : "") + " evaluations)\n";
    }
    // Failed runs are named, never averaged in.
    for (std::int64_t i = 0; i < all_count; ++i) {
      const tolvex_record &r = all_records[i];
      if (r.failure == nullptr) continue;
      out += std::string("# failed: ") + tolvex_objective_at(r.settings.objective - 1)->label + " n=" +
             std::to_string(r.settings.dimension) + " repetition " + std::to_string(r.settings.repetition) + ": " +
             r.failure + "\n";
    }
    // Where it was summarised (the records hold no platform: they are the
    // same bytes on every one).
    if (all_count > 0) out += std::string("# summarised on ") + tolvex_platform() + "\n";
    *length = out.size();
    if (out.size() < size) std::memcpy(text, out.c_str(), out.size() + 1);
    return TOLVEX_OK;
  });
}

}  // extern "C"
