// Run records and the files made from them: the driver's CSV log, the
// records as JSON lines, and IOHprofiler version 2 for IOHanalyzer. Every
// writer is a pure function of a sorted list of records: the same records give
// the same bytes, whichever process or machine ran them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "extended.h"
#include "optimisers.h"
#include "tolvex/suite.h"

namespace fs = std::filesystem;

namespace {

using tolvex::optimisers::Entry;
using tolvex::optimisers::Parameter;
using tolvex::optimisers::shortest;  // the shortest decimal that reads back as the same double

// The optimiser of settings that well_formed (or the reader) has checked.
const Entry &optimiser_of(const tolvex_run_settings &s) { return *tolvex::optimisers::entry_of(s.optimiser); }

// A string as JSON, every escape included.
std::string json_text(const std::string &s) { return nlohmann::json(s).dump(); }

// The default name: the optimiser, and the parameters that differ from
// their defaults (the resolved settings hold every value).
std::string default_algorithm_name(const tolvex_run_settings &s) {
  const Entry &e = optimiser_of(s);
  std::string changed;
  for (int k = 0; k < e.parameter_count; ++k) {
    const Parameter &p = e.parameters[k];
    // The comparison is exact, so a parameter set by hand to its default value gives the same name
    // as one left alone. Changed parameters a and b give name(a=5,b=0.9): the comma goes in front
    // of an item when an earlier one is already there.
    if (p.get(s) != p.fallback) changed += std::string(changed.empty() ? "" : ",") + p.name + "=" + p.text(s);
  }
  return changed.empty() ? e.info.record_name : std::string(e.info.record_name) + "(" + changed + ")";
}

// A null name stands for the default one. Since campaign_fields goes through here, a record
// without a name and one that spells out the default name count as the same campaign.
std::string algorithm_of(const tolvex_record &r) {
  return r.algorithm != nullptr ? std::string(r.algorithm) : default_algorithm_name(r.settings);
}

// Null is sound because it asks for the default name. The length is counted in bytes, not
// characters, and an empty name is refused.
bool sound_name(const char *name) {
  if (name == nullptr) return true;
  const std::size_t length = std::strlen(name);
  return length > 0 && length <= TOLVEX_MAX_ALGORITHM_NAME;
}

// The order of runs used throughout: objective, then dimension, then repetition, so (1, 20, 0)
// comes before (2, 5, 0). well_formed demands it strictly increasing, and tolvex_merge_records
// uses it as its map key.
std::tuple<int, int, int> key(const tolvex_record &r) {
  return {r.settings.objective, r.settings.dimension, r.settings.repetition};
}

// With labels, the values are objective numbers, which count from 1, while tolvex_objective_at
// counts from 0. Its result is dereferenced unchecked, so the plan must have passed sound_plan
// first.
std::string joined(const int *values, int count, bool labels) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += (i == 0 ? "" : ",") + (labels ? std::string(tolvex_objective_at(values[i] - 1)->label) : std::to_string(values[i]));
  }
  return out;
}

// The campaign's identity as (field, value) pairs, in a fixed order: what the
// log's campaign line holds and what two records of one campaign share.
std::vector<std::pair<std::string, std::string>> campaign_fields(const tolvex_record &r) {
  const tolvex_plan &p = r.plan;
  const tolvex_run_settings &s = r.settings;
  std::vector<std::pair<std::string, std::string>> f = {
      {"objectives", joined(p.objectives, p.objective_count, true)},
      {"dimensions", joined(p.dimensions, p.dimension_count, false)},
      {"repetitions", std::to_string(p.repetitions)},
      {"budget", p.budget == 0 ? "10000xn" : std::to_string(p.budget)},
      {"optimiser", optimiser_of(s).info.record_name}};
  const Entry &e = optimiser_of(s);
  // The parameters go in as values, not just through the name, so two campaigns that share a
  // user-given name but differ in a setting are still told apart.
  for (int k = 0; k < e.parameter_count; ++k) f.push_back({e.parameters[k].name, e.parameters[k].text(s)});
  // Written only when set, so that campaigns without one keep their bytes.
  if (s.target != 0) f.push_back({"target", shortest(s.target)});
  // Quoted as JSON, so that a space or an equals sign inside a name cannot be taken for the
  // separators of the log's campaign line.
  f.push_back({"algorithm", json_text(algorithm_of(r))});
  f.push_back({"master_seed", std::to_string(s.master_seed)});
  f.push_back({"tolvex_version", r.version});
  f.push_back({"tolvex_math", r.math});
  return f;
}

// Both lists must be strictly ascending: in_plan searches them by bisection, and a duplicate would
// give one run two positions in tolvex_plan_runs. A budget of 0 is accepted and stands for 10000 x
// n evaluations.
bool sound_plan(const tolvex_plan &p) {
  if (p.objective_count < 1 || p.objectives == nullptr || p.dimension_count < 1 || p.dimensions == nullptr ||
      p.repetitions < 1 || p.budget < 0) {
    return false;
  }
  for (int i = 0; i < p.objective_count; ++i) {
    if (tolvex_objective_at(p.objectives[i] - 1) == nullptr || (i > 0 && p.objectives[i] <= p.objectives[i - 1])) {
      return false;
    }
  }
  for (int i = 0; i < p.dimension_count; ++i) {
    if (i > 0 && p.dimensions[i] <= p.dimensions[i - 1]) return false;
  }
  return true;
}

// Call it after sound_plan, which establishes the non-null, sorted lists that binary_search needs.
// Repetitions count from 0, so a plan of 5 holds 0 to 4.
bool in_plan(const tolvex_record &r) {
  const tolvex_plan &p = r.plan;
  return std::binary_search(p.objectives, p.objectives + p.objective_count, r.settings.objective) &&
         std::binary_search(p.dimensions, p.dimensions + p.dimension_count, r.settings.dimension) &&
         r.settings.repetition >= 0 && r.settings.repetition < p.repetitions;
}

// Sorted, without duplicates, all of one campaign, each with a sound trace.
bool well_formed(const tolvex_record *records, std::int64_t count) {
  // A null list with a count of 0 is well formed: it is the empty list.
  if (count < 0 || (count > 0 && records == nullptr)) return false;
  for (std::int64_t i = 0; i < count; ++i) {
    const tolvex_record &r = records[i];
    // These checks come first because campaign_fields, further down, dereferences the optimiser's
    // entry and uses both strings without looking.
    if (tolvex_objective_at(r.settings.objective - 1) == nullptr || r.version == nullptr || r.math == nullptr ||
        !sound_name(r.algorithm) || tolvex::optimisers::entry_of(r.settings.optimiser) == nullptr) {
      return false;
    }
    if (!sound_plan(r.plan) || !in_plan(r)) return false;
    // Comparing neighbours is enough: equality carries along the list, so the last record shares
    // the campaign of the first.
    if (i > 0 && campaign_fields(records[i - 1]) != campaign_fields(r)) return false;
    // A failed run may have no evaluation at all; any other ends its trace
    // at its last evaluation.
    if (r.result.trace_length < 0 || (r.result.trace_length > 0 && r.result.trace == nullptr)) return false;
    // With an empty trace, the run must have failed and count 0 evaluations. Otherwise the last
    // point must sit at the run's end: a run of 730 evaluations whose last improvement came at 512
    // still needs a point at 730. Readers of the trace may therefore take its last point as the
    // final state.
    if (r.result.trace_length == 0 ? r.failure == nullptr || r.result.evaluations != 0
                                   : r.result.trace[r.result.trace_length - 1].evaluation != r.result.evaluations) {
      return false;
    }
    // The first record has no predecessor to be compared with.
    if (i == 0) continue;
    const tolvex_record &p = records[i - 1];
    // Strictly less, which refuses a duplicate run as well as a wrong order. The writers that
    // group runs by scanning neighbours depend on this.
    if (!(key(p) < key(r))) return false;
    // Compares the settings themselves, whether or not the optimiser's parameter table lists them.
    if (p.settings.optimiser != r.settings.optimiser || p.settings.master_seed != r.settings.master_seed ||
        p.settings.population != r.settings.population || p.settings.f != r.settings.f || p.settings.cr != r.settings.cr ||
        std::strcmp(p.version, r.version) != 0 || std::strcmp(p.math, r.math) != 0) {
      return false;
    }
  }
  return true;
}

// The whole text to `path`, or to standard output for "-" (written once, to
// the process's own stream: reopening /dev/stdout would truncate a file the
// caller redirected it to).
int write_file(const char *path, const std::string &text) {
  if (path == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  if (std::strcmp(path, "-") == 0) {
    // Flushed here so that a write error on the stream is reported in this status and not lost at
    // exit.
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    return ok ? TOLVEX_OK : TOLVEX_ERROR_IO;
  }
  std::FILE *out = std::fopen(path, "wb");
  if (out == nullptr) return TOLVEX_ERROR_IO;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = std::fclose(out) == 0;  // a full disk may only show here
  // Both results were taken beforehand, so the file is closed even when the write fell short.
  return written && closed ? TOLVEX_OK : TOLVEX_ERROR_IO;
}

// The evaluation counts at which the log has a row: 1, 2, 5, 10, 20, 50 and so on below the run's
// end, then the end itself. For 30 evaluations that is 1, 2, 5, 10, 20, 30.
std::vector<std::int64_t> checkpoints(std::int64_t evaluations) {
  std::vector<std::int64_t> out;
  for (std::int64_t decade = 1;; decade *= 10) {
    for (std::int64_t step : {1, 2, 5}) {
      // Strictly below the end, so a run of exactly 20 evaluations gets one row for 20, from the
      // push after the loop.
      if (decade * step < evaluations) out.push_back(decade * step);
    }
    // Dividing avoids an overflow that decade * 10 could cause. For 30 evaluations, 1 > 3 is false
    // and 10 > 3 ends the loop. The largest decade reached is 10^18, and five times that still
    // fits in 64 bits.
    if (decade > evaluations / 10) break;
  }
  out.push_back(evaluations);
  return out;
}

// The records of runs that completed: a failed run's result is kept in the
// records, but never shown in the log, the IOH data or the summary as if it
// were a result.
std::vector<tolvex_record> completed(const tolvex_record *records, std::int64_t count) {
  // The copies are shallow: strings, traces and plan lists still belong to the caller's records.
  // The vector must not outlive those, and its contents must not be freed.
  std::vector<tolvex_record> out;
  for (std::int64_t i = 0; i < count; ++i) {
    if (records[i].failure == nullptr) out.push_back(records[i]);
  }
  return out;
}

// The evaluation at which the final best error was first reached.
std::int64_t best_at(const tolvex_run_result &r) {
  // Exact equality, and the first match wins. With the trace (1, 9.0), (4, 2.5), (100, 2.5) and a
  // best error of 2.5 the answer is 4, not the closing point at 100. Without a match the run's end
  // is returned.
  for (std::int64_t k = 0; k < r.trace_length; ++k) {
    if (r.trace[k].best_error == r.best_error) return r.trace[k].evaluation;
  }
  return r.evaluations;
}


// Frees what read_records allocated with malloc, but not the array of records. A null algorithm or
// failure is fine, as free ignores null. Records from tolvex_run_to_record must not come here:
// they borrow the caller's name and plan lists.
void free_contents(tolvex_record *records, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    std::free(const_cast<char *>(records[i].version));
    std::free(const_cast<char *>(records[i].math));
    std::free(const_cast<char *>(records[i].algorithm));
    std::free(const_cast<char *>(records[i].failure));
    std::free(const_cast<int *>(records[i].plan.objectives));
    std::free(const_cast<int *>(records[i].plan.dimensions));
    std::free(records[i].result.trace);
  }
}

// JSON objects keep their keys in the order written: the files are meant to
// be read by people and diffed, and equal records must give equal bytes.
using Json = nlohmann::ordered_json;

// A parameter as a JSON number: an int field as an integer, a double as one.
Json parameter_value(const Parameter &p, const tolvex_run_settings &s) {
  // A parameter points at either an int member or a double member of the settings. Keeping the
  // type writes 50 as 50 and not as 50.0, which matters as the bytes of a record are compared and
  // diffed.
  return p.integer != nullptr ? Json(s.*p.integer) : Json(s.*p.real);
}

// One record as one line of JSON, newline included.
std::string record_line(const tolvex_record &r) {
  // Needs a record that well_formed accepts, since labels and the optimiser's entry are
  // dereferenced unchecked. The order of the assignments below is the order of the keys in the
  // file, so moving one changes the bytes of every record.
  const tolvex_run_settings &s = r.settings;
  const Entry &e = optimiser_of(s);
  Json j;
  j["objective"] = tolvex_objective_at(s.objective - 1)->label;
  j["dimension"] = s.dimension;
  j["repetition"] = s.repetition;
  j["optimiser"] = e.info.record_name;
  for (int k = 0; k < e.parameter_count; ++k) j[e.parameters[k].name] = parameter_value(e.parameters[k], s);
  // The default name is written out when the record has none, so a record read back carries an
  // explicit name. It still compares equal to the original, because comparisons go through
  // algorithm_of.
  j["algorithm"] = algorithm_of(r);
  j["budget"] = s.budget;
  // Left out when 0, and read_records takes a missing target as 0.
  if (s.target != 0) j["target"] = s.target;
  // Seeds as strings: JSON readers lose digits of integers above 2^53.
  j["master_seed"] = std::to_string(s.master_seed);
  j["tolvex_version"] = r.version;
  j["tolvex_math"] = r.math;
  // The whole plan travels with each record, so that a merge can tell from the records alone which
  // runs are missing.
  Json plan;
  plan["objectives"] = Json::array();
  for (int i = 0; i < r.plan.objective_count; ++i) plan["objectives"].push_back(tolvex_objective_at(r.plan.objectives[i] - 1)->label);
  plan["dimensions"] = std::vector<int>(r.plan.dimensions, r.plan.dimensions + r.plan.dimension_count);
  plan["repetitions"] = r.plan.repetitions;
  // The budget as planned, where 0 is kept as 0; the run's own budget has its separate key above.
  plan["budget"] = r.plan.budget;
  j["campaign"] = plan;
  j["evaluations"] = r.result.evaluations;
  j["best_error"] = r.result.best_error;
  j["trace"] = Json::array();
  for (std::int64_t k = 0; k < r.result.trace_length; ++k) {
    // Each point becomes an array of two, such as [730,0.25], which read_records takes apart by
    // position.
    j["trace"].push_back({r.result.trace[k].evaluation, r.result.trace[k].best_error});
  }
  // The mere presence of this key marks a failed run for the reader, so it must stay absent for a
  // completed one.
  if (r.failure != nullptr) j["failure"] = r.failure;
  // dump without an indent puts no line break in the text and escapes those inside strings, so a
  // failure message of several lines still makes one line of the file.
  return j.dump() + "\n";
}

// Two records of one run, compared whole: settings, campaign and result.
bool same_record(const tolvex_record &a, const tolvex_record &b) {
  const tolvex_run_settings &s = a.settings, &t = b.settings;
  // A non-zero answer covers an error status too, so records that cannot be compared count as
  // different. The best errors are compared as bytes: 0.0 and -0.0 differ, while two NaNs with the
  // same bits agree.
  if (tolvex_campaign_difference(&a, &b, nullptr, 0) != 0 || key(a) != key(b) || s.budget != t.budget ||
      a.result.evaluations != b.result.evaluations || a.result.trace_length != b.result.trace_length ||
      std::memcmp(&a.result.best_error, &b.result.best_error, sizeof(double)) != 0) {
    return false;
  }
  // Both runs must have failed or neither, and the messages must match; the null test comes first
  // because strcmp needs two strings.
  if ((a.failure == nullptr) != (b.failure == nullptr) ||
      (a.failure != nullptr && std::strcmp(a.failure, b.failure) != 0)) {
    return false;
  }
  // An empty trace may have a null pointer, so memcmp is skipped for it. Otherwise the points are
  // compared bit for bit, not within a tolerance.
  return a.result.trace_length == 0 ||
         std::memcmp(a.result.trace, b.result.trace, a.result.trace_length * sizeof(tolvex_trace_point)) == 0;
}

// Runs the body and turns an exception into a status, because the functions below are called
// through a C interface that exceptions must not cross. Unwinding still runs destructors, so a
// lock or a unique_ptr held by the body is released.
template <typename Body>
int guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return TOLVEX_ERROR_INTERNAL;
  } catch (const fs::filesystem_error &) {
    // Thrown by the directory calls in tolvex_write_ioh, and told apart from internal errors
    // because its cause lies in the file system.
    return TOLVEX_ERROR_IO;
  } catch (...) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

}  // namespace

extern "C" {

// Builds the whole text in memory and opens the file last, so a malformed list leaves an existing
// log untouched.
int tolvex_write_log(const tolvex_record *records, int64_t count, const char *path) {
  return guarded([&] {
    if (!well_formed(records, count)) return TOLVEX_ERROR_BAD_ARGUMENT;
    std::string text = TOLVEX_LOG_TITLE "\n";
    // An empty list has no record to take the campaign from, so its log consists of the title and
    // the column heads.
    if (count > 0) {
      text += TOLVEX_LOG_CAMPAIGN;
      bool first = true;
      // The first record can speak for the rest, even if its run failed, because well_formed has
      // established that they share one campaign.
      for (const auto &[field, value] : campaign_fields(records[0])) {
        text += (first ? "" : " ") + field + "=" + value;
        first = false;
      }
      text += "\n";
    }
    text += TOLVEX_LOG_COLUMNS "\n";
    for (std::int64_t i = 0; i < count; ++i) {
      const tolvex_record &r = records[i];
      if (r.failure != nullptr) continue;
      const std::string prefix = std::string(tolvex_objective_at(r.settings.objective - 1)->label) + ',' +
                                 std::to_string(r.settings.dimension) + ',' + std::to_string(r.settings.repetition) + ',' +
                                 optimiser_of(r.settings).info.record_name + ',' + std::to_string(r.settings.master_seed) + ',';
      std::int64_t k = 0;
      // There is a first point to read: well_formed accepts an empty trace for failed runs alone,
      // and those were skipped above.
      double best = r.result.trace[0].best_error;
      // Checkpoints and trace are walked together, and k moves forward without restarting. For the
      // trace (1, 9.0), (4, 2.5), (30, 1.0) the rows at 1 and 2 show 9.0, those at 5, 10 and 20
      // show 2.5, and the one at 30 shows 1.0.
      for (std::int64_t c : checkpoints(r.result.evaluations)) {
        while (k < r.result.trace_length && r.result.trace[k].evaluation <= c) best = r.result.trace[k++].best_error;
        text += prefix + std::to_string(c) + ',' + shortest(best) + '\n';
      }
    }
    return write_file(path, text);
  });
}

// Uses the same record_line as the sink, so records appended there in sorted order give the same
// bytes as this file. Failed runs are included, and an empty list gives an empty file.
int tolvex_write_records(const tolvex_record *records, int64_t count, const char *path) {
  return guarded([&] {
    if (!well_formed(records, count)) return TOLVEX_ERROR_BAD_ARGUMENT;
    std::string text;
    for (std::int64_t i = 0; i < count; ++i) text += record_line(records[i]);
    return write_file(path, text);
  });
}

// Writes an index file for each objective at the top of the folder and, one folder down, a data
// file for each of its dimensions. The arguments are checked before the disk is touched. A failed
// write returns at once and leaves the earlier files, so another attempt needs a fresh folder.
int tolvex_write_ioh(const tolvex_record *all_records, int64_t all_count, const char *directory) {
  return guarded([&] {
    if (directory == nullptr) return TOLVEX_ERROR_NULL_POINTER;
    if (!well_formed(all_records, all_count)) return TOLVEX_ERROR_BAD_ARGUMENT;
    const std::vector<tolvex_record> kept = completed(all_records, all_count);
    // Points into kept, which must therefore stay alive and unchanged until the last file is
    // written.
    const tolvex_record *records = kept.data();
    const auto count = static_cast<std::int64_t>(kept.size());
    const fs::path root(directory);
    // The reader takes every .json in the tree for an index and refuses a
    // tree with any .csv or .txt: the folder must hold this data alone.
    if (fs::exists(root) && (!fs::is_directory(root) || !fs::is_empty(root))) return TOLVEX_ERROR_IO;
    fs::create_directories(root);

    // Records are sorted, so each objective's runs, and within it each
    // dimension's runs, are contiguous and in repetition order.
    for (std::int64_t begin = 0; begin < count;) {
      // Stands for its whole group where a value is shared by the campaign: the objective, the
      // algorithm, the versions and the seed.
      const tolvex_record &first = records[begin];
      const tolvex_objective &o = *tolvex_objective_at(first.settings.objective - 1);
      std::int64_t end = begin;
      while (end < count && records[end].settings.objective == first.settings.objective) ++end;

      const std::string id = std::to_string(o.number);
      const std::string data_dir = "data_f" + id + "_" + o.label;
      fs::create_directories(root / data_dir);
      Json index;
      index["version"] = "0.3.23";
      index["suite"] = "tolvex";
      index["function_id"] = o.number;
      index["function_name"] = o.label;
      index["maximization"] = false;
      index["algorithm"] = {{"name", algorithm_of(first)}, {"info", optimiser_of(first.settings).ioh_info(first.settings)}};
      // The doubled braces make each attribute an object with one key. With a single pair,
      // nlohmann would build an array of two strings instead.
      index["experiment_attributes"] = Json::array({{{"tolvex_version", first.version}},
                                                     {{"tolvex_math", first.math}},
                                                     {{"master_seed", std::to_string(first.settings.master_seed)}}});
      // Names the extra key that each run below must then carry, which is rep.
      index["run_attributes"] = Json::array({"rep"});
      // These names must match the header line put in front of each run's rows, in the same order.
      index["attributes"] = Json::array({"evaluations", "raw_y"});
      index["scenarios"] = Json::array();
      // The same scan as the outer loop, one level down: d is the start of a dimension's runs and
      // e ends one past them.
      for (std::int64_t d = begin; d < end;) {
        const int n = records[d].settings.dimension;
        std::int64_t e = d;
        while (e < end && records[e].settings.dimension == n) ++e;
        const std::string data_name = "IOHprofiler_f" + id + "_DIM" + std::to_string(n) + ".dat";
        std::string data;
        Json runs = Json::array();
        for (std::int64_t k = d; k < e; ++k) {
          const tolvex_run_result &r = records[k].result;
          // A row at every strict improvement, and the last evaluation always.
          data += "evaluations raw_y\n";
          for (std::int64_t t = 0; t < r.trace_length; ++t) {
            data += std::to_string(r.trace[t].evaluation) + " " + shortest(r.trace[t].best_error) + "\n";
          }
          Json run;
          // Runs of one dimension share this instance number and are told apart by rep.
          run["instance"] = 1;
          run["evals"] = r.evaluations;
          // The evaluation at which the best error was first reached, which can lie well before
          // the run's last row.
          run["best"] = {{"evals", best_at(r)}, {"y", r.best_error}};
          run["rep"] = records[k].settings.repetition;
          runs.push_back(run);
        }
        Json scenario;
        scenario["dimension"] = n;
        // Relative to the index file and joined with a plain slash, so the folder can be moved as
        // a whole.
        scenario["path"] = data_dir + "/" + data_name;
        scenario["runs"] = runs;
        index["scenarios"].push_back(scenario);
        // Data files are written before the index that names them, so an index appears once its
        // data is complete.
        int status = write_file((root / data_dir / data_name).c_str(), data);
        if (status != TOLVEX_OK) return status;
        d = e;
      }
      // Indented by one space for reading, unlike the records, where a line break would end the
      // record.
      int status = write_file((root / ("IOHprofiler_f" + id + "_" + o.label + ".json")).c_str(), index.dump(1) + "\n");
      if (status != TOLVEX_OK) return status;
      begin = end;
    }
    return TOLVEX_OK;
  });
}

}  // extern "C"

namespace {

// The reader behind tolvex_read_records and tolvex_read_records_to_resume.
// To resume, a missing or empty file holds no runs yet, and a last line
// without its newline (cut off by a crash while it was written) is dropped
// and described in `note`; *complete_bytes is then the length of the whole
// lines before it.
int read_records(const char *path, bool to_resume, tolvex_record **records_out, int64_t *count_out,
                 int64_t *complete_bytes, char *note, size_t note_size, char *error, size_t error_size) {
  // The message buffer is optional. A message that is too long is cut by snprintf, which still
  // ends it with a null byte.
  auto complain = [&](const std::string &what) {
    if (error != nullptr && error_size > 0) std::snprintf(error, error_size, "%s", what.c_str());
  };
  // Cleared before the argument checks, so the caller may test the note whatever status comes
  // back.
  if (note != nullptr && note_size > 0) note[0] = '\0';
  // Once these pointers are known to be good, the results are set to an empty list, and a later
  // failure leaves them so.
  if (path == nullptr || records_out == nullptr || count_out == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  *records_out = nullptr;
  *count_out = 0;
  if (complete_bytes != nullptr) *complete_bytes = 0;
  // The vector holds plain structs whose strings and arrays came from malloc, and its destructor
  // does not free those. Once a record is in it, a return must either call release or hand the
  // contents to the caller.
  std::vector<tolvex_record> records;
  auto release = [&] { free_contents(records.data(), static_cast<std::int64_t>(records.size())); };
  try {
    std::string content;
    {
      // Binary mode, because complete_bytes must count the bytes as they are in the file.
      std::ifstream in(path, std::ios::binary);
      // errno is looked at directly after the failed open. Other reasons than a missing file, such
      // as a lack of permission, remain errors when resuming, so an unreadable file is not taken
      // for an empty one.
      if (!in && to_resume && errno == ENOENT) return TOLVEX_OK;  // nothing run yet
      // A directory can be opened as a stream on Linux, so it is asked for separately; errno says
      // nothing then, and EISDIR supplies the reason.
      if (!in || fs::is_directory(path)) {
        complain(std::string("cannot read ") + path + ": " + std::strerror(in ? EISDIR : errno));
        return TOLVEX_ERROR_IO;
      }
      std::ostringstream whole;
      whole << in.rdbuf();
      // An empty file passes this test: streaming nothing sets a fail flag on whole, not the bad
      // flag on in.
      if (in.bad()) {
        complain(std::string("cannot read ") + path + ": " + std::strerror(errno));
        return TOLVEX_ERROR_IO;
      }
      content = whole.str();
    }
    std::size_t end_of_whole_lines = content.size();
    std::size_t number = 1;
    // Applies to resuming alone. In a plain read, a last line without its newline is parsed like
    // the others.
    if (to_resume && !content.empty() && content.back() != '\n') {
      // For an 11-byte file whose last newline is at index 6, the whole lines end at 7 and the
      // torn line has 4 bytes. Without a newline anywhere the whole file is one torn line, and 0
      // bytes are kept.
      end_of_whole_lines = content.rfind('\n') == std::string::npos ? 0 : content.rfind('\n') + 1;
      // Counts the newlines before the cut: one whole line ahead makes the torn line number 2.
      const auto torn_line = 1 + std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(end_of_whole_lines), '\n');
      if (note != nullptr && note_size > 0) {
        std::snprintf(note, note_size, "%s, line %lld: an incomplete last line (cut off while it was written) was dropped",
                      path, static_cast<long long>(torn_line));
      }
    }
    // In the form that tolvex_record_sink_open takes as keep_bytes, so that new records start
    // right after the last whole line.
    if (complete_bytes != nullptr) *complete_bytes = static_cast<int64_t>(end_of_whole_lines);
    std::istringstream in(content.substr(0, end_of_whole_lines));
    std::string line;
    for (; std::getline(in, line); ++number) {
      // A blank line is passed over but still counted, so the numbers in messages match the file.
      if (line.empty()) continue;
      const std::string where = std::string(path) + ", line " + std::to_string(number) + ": ";
      // With exceptions switched off, a syntax error comes back as a discarded value, which the
      // next test catches together with valid JSON that is no object.
      nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || !j.is_object()) {
        complain(where + "not a JSON object");
        release();
        return TOLVEX_ERROR_BAD_ARGUMENT;
      }
      // In here, a missing key or a wrong type throws from at() or get(), and a bad value throws
      // invalid_argument. The handlers at the end turn both into one message that names the line.
      try {
        tolvex_record r{};
        const tolvex_objective *o = tolvex_find(j.at("objective").get<std::string>().c_str());
        if (o == nullptr) throw std::invalid_argument("unknown objective");
        r.settings.objective = o->number;
        r.settings.dimension = j.at("dimension").get<int>();
        r.settings.repetition = j.at("repetition").get<int>();
        const std::string optimiser = j.at("optimiser").get<std::string>();
        const Entry *e = tolvex::optimisers::entry_named(optimiser.c_str());
        // Holds the text to the exact record name that record_line writes, whatever other
        // spellings entry_named may accept.
        if (e == nullptr || optimiser != e->info.record_name) throw std::invalid_argument("unknown optimiser");
        r.settings.optimiser = e->info.id;
        for (int k = 0; k < e->parameter_count; ++k) {
          const Parameter &p = e->parameters[k];
          // Every parameter of the optimiser must be present, since at() throws for a missing one.
          // The two branches meet in the type double, which holds an int exactly.
          p.set(r.settings, p.integer != nullptr ? j.at(p.name).get<int>() : j.at(p.name).get<double>());
        }
        r.settings.budget = j.at("budget").get<std::int64_t>();
        r.settings.target = j.contains("target") ? j.at("target").get<double>() : 0.0;
        // The negated form refuses a NaN too, which a test for less than 0 would let through.
        if (!(r.settings.target >= 0)) throw std::invalid_argument("a negative target");
        // Mirrors the string written by record_line. stoull throws when there is no number or it
        // exceeds 64 bits, and the line is refused.
        r.settings.master_seed = std::stoull(j.at("master_seed").get<std::string>());
        const std::string version = j.at("tolvex_version").get<std::string>();
        // Records from before the field existed carry the default name.
        const bool named = j.contains("algorithm");
        const std::string algorithm = named ? j.at("algorithm").get<std::string>() : std::string();
        // A JSON string can hold a null byte, but the record keeps C strings, where it would
        // silently cut the name short.
        if (named && (algorithm.empty() || algorithm.size() > TOLVEX_MAX_ALGORITHM_NAME ||
                      algorithm.find('\0') != std::string::npos)) {
          throw std::invalid_argument("an algorithm name of 1 to 200 bytes");
        }
        // Records from before the field existed were computed with libm.
        const std::string math = j.contains("tolvex_math") ? j.at("tolvex_math").get<std::string>() : "platform";
        r.result.evaluations = j.at("evaluations").get<std::int64_t>();
        r.result.best_error = j.at("best_error").get<double>();
        const nlohmann::json &trace = j.at("trace");
        const bool failed = j.contains("failure");
        const std::string failure = failed ? j.at("failure").get<std::string>() : std::string();
        // The failure text is kept as a C string as well, so the same rule on null bytes holds for
        // it.
        if (failed && (failure.empty() || failure.find('\0') != std::string::npos)) {
          throw std::invalid_argument("an empty failure");
        }
        // Only a failed run may have made no evaluation.
        if (!trace.is_array() || (trace.empty() && !failed)) throw std::invalid_argument("empty trace");
        if (!j.contains("campaign")) throw std::invalid_argument("no campaign plan (a record of tolvex before 0.2)");
        const nlohmann::json &campaign = j.at("campaign");
        std::vector<int> plan_objectives, plan_dimensions;
        // Labels are turned back into numbers here; their order and duplicates are judged by
        // sound_plan once the record is built.
        for (const auto &label : campaign.at("objectives")) {
          const tolvex_objective *po = tolvex_find(label.get<std::string>().c_str());
          if (po == nullptr) throw std::invalid_argument("unknown objective in the campaign plan");
          plan_objectives.push_back(po->number);
        }
        for (const auto &n : campaign.at("dimensions")) plan_dimensions.push_back(n.get<int>());
        // Also keeps a size of 0 away from the malloc calls below, which may return null for it
        // and so look like a lack of memory.
        if (plan_objectives.empty() || plan_dimensions.empty()) throw std::invalid_argument("empty campaign plan");
        const int plan_repetitions = campaign.at("repetitions").get<int>();
        const std::int64_t plan_budget = campaign.at("budget").get<std::int64_t>();
        // Copied with malloc because tolvex_free_records releases with free. Until the record is
        // pushed into the vector nothing owns these copies, so the failure paths in between free
        // them by hand.
        char *algorithm_copy = named ? static_cast<char *>(std::malloc(algorithm.size() + 1)) : nullptr;
        if (named && algorithm_copy == nullptr) throw std::bad_alloc();
        if (named) std::memcpy(algorithm_copy, algorithm.c_str(), algorithm.size() + 1);
        r.algorithm = algorithm_copy;
        char *failure_copy = failed ? static_cast<char *>(std::malloc(failure.size() + 1)) : nullptr;
        if (failed && failure_copy == nullptr) {
          // The one allocation made so far for this record.
          std::free(algorithm_copy);
          throw std::bad_alloc();
        }
        if (failed) std::memcpy(failure_copy, failure.c_str(), failure.size() + 1);
        r.failure = failure_copy;
        char *version_copy = static_cast<char *>(std::malloc(version.size() + 1));
        char *math_copy = static_cast<char *>(std::malloc(math.size() + 1));
        // At least one point is allocated even for the empty trace of a failed run, because
        // malloc(0) may return null and would be taken for a failure.
        auto *points = static_cast<tolvex_trace_point *>(std::malloc(std::max<std::size_t>(1, trace.size()) * sizeof(tolvex_trace_point)));
        int *objectives_copy = static_cast<int *>(std::malloc(plan_objectives.size() * sizeof(int)));
        int *dimensions_copy = static_cast<int *>(std::malloc(plan_dimensions.size() * sizeof(int)));
        // Checked together after the last allocation. Those that succeeded are freed, and free
        // ignores the null ones.
        if (version_copy == nullptr || math_copy == nullptr || points == nullptr || objectives_copy == nullptr ||
            dimensions_copy == nullptr) {
          std::free(algorithm_copy);
          std::free(failure_copy);
          std::free(version_copy);
          std::free(math_copy);
          std::free(points);
          std::free(objectives_copy);
          std::free(dimensions_copy);
          throw std::bad_alloc();
        }
        // One byte more than the size, to take the terminating null byte along.
        std::memcpy(version_copy, version.c_str(), version.size() + 1);
        std::memcpy(math_copy, math.c_str(), math.size() + 1);
        std::copy(plan_objectives.begin(), plan_objectives.end(), objectives_copy);
        std::copy(plan_dimensions.begin(), plan_dimensions.end(), dimensions_copy);
        r.version = version_copy;
        r.math = math_copy;
        r.plan = {static_cast<int>(plan_objectives.size()), objectives_copy, static_cast<int>(plan_dimensions.size()),
                  dimensions_copy, plan_repetitions, plan_budget};
        r.result.trace = points;
        records.push_back(r);  // owned from here: released on any later failure
        // A point that is not a pair of numbers throws here. The record is already in the vector,
        // so release frees its half-filled array.
        for (std::size_t k = 0; k < trace.size(); ++k) {
          points[k].evaluation = trace[k].at(0).get<std::int64_t>();
          points[k].best_error = trace[k].at(1).get<double>();
        }
        // Set on the vector's element, since push_back took a copy and a change to r would not
        // reach it. The points need no such care, as both structs hold the same pointer.
        records.back().result.trace_length = static_cast<std::int64_t>(trace.size());
        // The same rule as in well_formed: the last point sits at the run's final evaluation, and
        // an empty trace goes with 0 evaluations.
        if (trace.empty() ? r.result.evaluations != 0 : points[trace.size() - 1].evaluation != r.result.evaluations) {
          throw std::invalid_argument("trace end");
        }
        // The order matters: in_plan may search the lists once sound_plan has found them sorted.
        if (!sound_plan(r.plan) || !in_plan(r)) throw std::invalid_argument("the run lies outside its campaign plan");
      } catch (const std::bad_alloc &) {
        // Passed on to the outer handler, so that a lack of memory is not reported as a bad line.
        throw;
      } catch (const std::exception &e) {
        complain(where + "not a tolvex run record (" + e.what() + ")");
        // Reading is all or nothing: records from earlier good lines are released as well.
        release();
        return TOLVEX_ERROR_BAD_ARGUMENT;
      }
    }
    if (records.empty()) {
      if (to_resume) return TOLVEX_OK;
      // A lost or truncated shard must not merge as "no runs".
      complain(std::string(path) + " holds no run records");
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    auto *out = static_cast<tolvex_record *>(std::malloc(std::max<std::size_t>(1, records.size()) * sizeof(tolvex_record)));
    if (out == nullptr) throw std::bad_alloc();
    // Copies the structs with their pointers, and with that the contents pass to the caller, who
    // releases them through tolvex_free_records. The records keep the order of the file, which
    // need not be sorted; tolvex_merge_records sorts them.
    std::copy(records.begin(), records.end(), out);
    *records_out = out;
    *count_out = static_cast<int64_t>(records.size());
    return TOLVEX_OK;
  } catch (...) {
    complain("out of memory");
    release();
    return TOLVEX_ERROR_INTERNAL;
  }
}

}  // namespace

extern "C" {

// The table is static, so the returned pointer stays valid. An index outside it gives null, which
// lets a caller step up from 0 until the formats run out.
const tolvex_output_format *tolvex_output_format_at(int index) {
  static const tolvex_output_format kFormats[] = {
      {"log", "the CSV log: best error at 1, 2, 5, 10, ... evaluations and at the end of each run", 1, "",
       tolvex_write_log},
      {"records", "the run records, JSON lines, for tolvex merge and --resume", 1, "", tolvex_write_records},
      {"ioh", "IOHprofiler version 2 data for IOHanalyzer, in a new folder", 0, " (the folder must be new or empty)",
       tolvex_write_ioh},
  };
  return index >= 0 && index < static_cast<int>(sizeof kFormats / sizeof kFormats[0]) ? &kFormats[index] : nullptr;
}

// The strict reading: a missing file or one without records is an error, and no line is dropped.
int tolvex_read_records(const char *path, tolvex_record **records_out, int64_t *count_out, char *error,
                        size_t error_size) {
  return read_records(path, false, records_out, count_out, nullptr, nullptr, 0, error, error_size);
}

// The lenient reading for a campaign that was interrupted: a missing or empty file gives TOLVEX_OK
// with no records.
int tolvex_read_records_to_resume(const char *path, tolvex_record **records_out, int64_t *count_out,
                                  int64_t *complete_bytes, char *note, size_t note_size, char *error,
                                  size_t error_size) {
  return read_records(path, true, records_out, count_out, complete_bytes, note, note_size, error, error_size);
}

// For arrays made by the two readers, with the count they returned. A merged list shares its
// strings and traces with the parts it came from, so freeing both here would free those twice.
void tolvex_free_records(tolvex_record *records, int64_t count) {
  if (records == nullptr) return;
  free_contents(records, count);
  std::free(records);
}

// Numbers the plan's runs from 0 and gives shard s those whose position leaves remainder s. With 2
// objectives, 2 dimensions and 3 repetitions there are 12 positions, and shard 1 of 4 gets 1, 5
// and 9. The shards are disjoint and together cover the plan.
int64_t tolvex_plan_runs(const tolvex_plan *plan, int shard, int shards, tolvex_run_key *keys, int64_t capacity) {
  if (plan == nullptr || (keys == nullptr && capacity > 0)) return TOLVEX_ERROR_NULL_POINTER;
  if (!sound_plan(*plan) || shards < 1 || shard < 0 || shard >= shards || capacity < 0) {
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  std::int64_t position = 0, count = 0;
  for (int a = 0; a < plan->objective_count; ++a) {
    for (int b = 0; b < plan->dimension_count; ++b) {
      for (int r = 0; r < plan->repetitions; ++r, ++position) {
        if (position % shards != shard) continue;
        // Keys beyond the capacity are counted but not stored. A first call with null keys and
        // capacity 0 thus tells how large the array must be.
        if (count < capacity) keys[count] = {plan->objectives[a], plan->dimensions[b], r};
        ++count;
      }
    }
  }
  return count;
}

// Runs once and fills the record from the result. The name and the plan's lists are borrowed, not
// copied, so they must live as long as the record.
int tolvex_run_to_record(const tolvex_run_settings *settings, const tolvex_plan *plan, const char *algorithm,
                         tolvex_record *record, const int *stop) {
  if (settings == nullptr || plan == nullptr || record == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  if (!sound_name(algorithm) || !sound_plan(*plan)) return TOLVEX_ERROR_BAD_ARGUMENT;
  tolvex_record r{};
  // The record keeps the resolved settings, in which defaults are filled in, because names and
  // campaign fields are derived from actual values.
  int status = tolvex_run_settings_resolve(settings, &r.settings);
  if (status != TOLVEX_OK) return status;
  status = tolvex_run(settings, &r.result, stop);
  // The work is done on a local record, so the caller's stays as it was after a failure.
  if (status != TOLVEX_OK) return status;
  r.version = tolvex_version();
  r.math = tolvex_math();
  r.algorithm = algorithm;
  r.plan = *plan;
  *record = r;
  return TOLVEX_OK;
}

// Null or malformed input gives 0 as well, so a 0 does not prove that two sound records differ.
int tolvex_same_record(const tolvex_record *a, const tolvex_record *b) {
  if (a == nullptr || b == nullptr || !well_formed(a, 1) || !well_formed(b, 1)) return 0;
  return same_record(*a, *b) ? 1 : 0;
}

// Joins the parts into one sorted list that covers the whole campaign, or refuses with a message.
// The merged structs point into the parts' memory, so the parts must outlive the result.
int tolvex_merge_records(const tolvex_record *const *parts, const int64_t *counts, const char *const *names,
                         int part_count, tolvex_record **merged, int64_t *merged_count, char *error,
                         size_t error_size) {
  if (parts == nullptr || counts == nullptr || names == nullptr || merged == nullptr || merged_count == nullptr) {
    return TOLVEX_ERROR_NULL_POINTER;
  }
  *merged = nullptr;
  *merged_count = 0;
  auto refuse = [&](const std::string &message) {
    if (error != nullptr && error_size > 0) std::snprintf(error, error_size, "%s", message.c_str());
    return TOLVEX_ERROR_BAD_ARGUMENT;
  };
  return guarded([&] {
    auto describe = [](const std::tuple<int, int, int> &k) {
      return std::string(tolvex_objective_at(std::get<0>(k) - 1)->label) + " n=" + std::to_string(std::get<1>(k)) +
             " repetition " + std::to_string(std::get<2>(k));
    };
    // Keyed by run, the map finds duplicates and sorts at the same time. It holds pointers to the
    // records together with the part's index, which the messages need for its name.
    std::map<std::tuple<int, int, int>, std::pair<const tolvex_record *, int>> runs;  // the record, its part
    const tolvex_record *first = nullptr;
    int first_part = 0;
    for (int i = 0; i < part_count; ++i) {
      if (counts[i] < 0 || (counts[i] > 0 && parts[i] == nullptr) || names[i] == nullptr) return TOLVEX_ERROR_BAD_ARGUMENT;
      for (std::int64_t k = 0; k < counts[i]; ++k) {
        const tolvex_record &r = parts[i][k];
        // Each record is checked by itself, as a part may list its runs in any order.
        if (!well_formed(&r, 1)) {
          return refuse(std::string(names[i]) + ", line " + std::to_string(k + 1) + ": not a whole run record");
        }
        char difference[512] = "";
        // The first record met sets the campaign against which the others are held.
        if (first == nullptr) {
          first = &r;
          first_part = i;
        } else if (tolvex_campaign_difference(first, &r, difference, sizeof difference) != 0) {
          return refuse(std::string(names[first_part]) + " and " + names[i] + ", line " + std::to_string(k + 1) +
                        ": records of different campaigns: " + difference);
        }
        // emplace leaves an existing entry alone and returns it. A run found in two parts is
        // accepted when both records agree in full, and the first is kept; if they differ, the
        // merge cannot choose and refuses.
        auto [it, inserted] = runs.emplace(key(r), std::make_pair(&r, i));
        if (!inserted && !same_record(*it->second.first, r)) {
          return refuse("run " + describe(key(r)) + " has different results in " + names[it->second.second] +
                        " and " + names[i]);
        }
      }
    }
    if (first == nullptr) return refuse("no run records to merge");
    // All records share this plan, and well_formed has placed each one inside it, so looking for
    // absent runs is the whole test of completeness.
    const tolvex_plan &p = first->plan;
    std::string missing;
    std::int64_t absent = 0;
    for (int a = 0; a < p.objective_count; ++a) {
      for (int b = 0; b < p.dimension_count; ++b) {
        for (int r = 0; r < p.repetitions; ++r) {
          const std::tuple<int, int, int> k{p.objectives[a], p.dimensions[b], r};
          // absent goes up for missing runs alone, since the right side is evaluated when the
          // count is 0. With 13 missing, ten are listed and the closing line says 13.
          if (runs.count(k) == 0 && ++absent <= 10) missing += "missing run " + describe(k) + "\n";
        }
      }
    }
    if (absent > 0) return refuse(missing + std::to_string(absent) + " run(s) of the campaign missing");
    auto *out = static_cast<tolvex_record *>(std::malloc(runs.size() * sizeof(tolvex_record)));
    if (out == nullptr) return TOLVEX_ERROR_INTERNAL;
    std::int64_t n = 0;
    // The map is walked in key order, which gives the strictly increasing list that the writers
    // demand.
    for (const auto &[k, record] : runs) out[n++] = *record.first;
    *merged = out;
    *merged_count = n;
    return TOLVEX_OK;
  });
}

// *length receives the full length without the terminating null byte, whether or not the text
// fits. A call with size 0 therefore asks for the length, and a second one with at least one byte
// more gets the text.
int tolvex_summary(const tolvex_record *all_records, int64_t all_count, char *text, size_t size, size_t *length) {
  if (length == nullptr || (size > 0 && text == nullptr)) return TOLVEX_ERROR_NULL_POINTER;
  return guarded([&] {
    if (!well_formed(all_records, all_count)) return TOLVEX_ERROR_BAD_ARGUMENT;
    std::string out;
    // Goes through a fixed buffer that cuts a row at 511 characters. Text whose length has no
    // bound, such as failure messages, is added to out directly instead.
    auto line = [&](const char *format, auto... values) {
      char buffer[512];
      std::snprintf(buffer, sizeof buffer, format, values...);
      out += buffer;
    };
    if (all_count > 0) {
      // Taken from the full list, so the heading appears even when every run failed.
      const tolvex_record &first = all_records[0];
      const tolvex_run_settings &s = first.settings;
      const Entry &e = optimiser_of(s);
      // The user's own optimiser is called by the name it was given.
      std::string optimiser = s.optimiser == TOLVEX_OPTIMISER_USER && first.algorithm != nullptr ? first.algorithm : e.method;
      for (int k = 0; k < e.parameter_count; ++k) {
        // Gives a list such as (a 50, b 0.5), whose bracket is closed after the loop when there
        // was a parameter at all.
        optimiser += std::string(k == 0 ? " (" : ", ") + e.parameters[k].name + " " + e.parameters[k].text(s);
      }
      if (e.parameter_count > 0) optimiser += ")";
      const std::string budget = first.plan.budget == 0 ? "10000 x n evaluations"
                                                        : std::to_string(first.plan.budget) + " evaluations";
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
      // Summed in long double, so that adding up large evaluation counts cannot overflow an
      // integer.
      long double evaluations = 0.0L;
      int solved = 0;
      for (std::int64_t i = begin; i < end; ++i) {
        const double e = records[i].result.best_error;
        errors.push_back(e);
        // A floating-point sum depends on its order, and the sorted list fixes that order, so the
        // same records print the same mean however they were merged.
        sum += e;  // in repetition order
        evaluations += static_cast<long double>(records[i].result.evaluations);
        solved += e < TOLVEX_SOLVED_BELOW;
      }
      const auto runs = static_cast<std::size_t>(end - begin);
      // Sorted after the sum was taken. From here the front is the smallest error, the back the
      // largest, and the median is read from the middle.
      std::sort(errors.begin(), errors.end());
      // Errors as large as the largest double (a NaN point's) must not make
      // the mean or the median infinite: where the double sum overflows, it
      // is taken in extended precision, whose range holds it.
      double median = runs % 2 == 1 ? errors[runs / 2] : (errors[runs / 2 - 1] + errors[runs / 2]) / 2;
      // Two middle errors of 1.7e308 add up to infinity, while their halves, 0.85e308 each, add up
      // to 1.7e308. The larger one must be finite, or the infinity is real and stays. The halves
      // are a fallback because halving the very smallest doubles loses a bit.
      if (runs % 2 == 0 && std::isinf(median) && std::isfinite(errors[runs / 2])) {
        median = errors[runs / 2 - 1] / 2 + errors[runs / 2] / 2;
      }
      double mean = sum / static_cast<double>(runs);
      // A finite largest error shows that the infinity came from adding up, not from a run.
      if (std::isinf(sum) && std::isfinite(errors.back())) {
        tolvex::Extended wide = 0.0;
        for (std::int64_t i = begin; i < end; ++i) wide += records[i].result.best_error;
        mean = static_cast<double>(wide / static_cast<double>(runs));
      }
      // Joined into one string, so that 3/5 is padded as a single column.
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
      // Without a target, which is stored as 0, no run counts as having reached it, even with an
      // error of 0.
      const bool reached = r.settings.target != 0 && r.result.best_error <= r.settings.target;
      if (r.result.evaluations >= r.settings.budget || reached) continue;
      // Counts every early run but names five. The increment has happened by the time the branch
      // runs, so early > 1 means that a name stands before this one and needs a comma.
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
    // Strictly less leaves room for the null byte: 100 characters need a size of 101. If the text
    // does not fit, the buffer is left untouched and the status is still TOLVEX_OK, so the caller
    // must compare *length with its size.
    if (out.size() < size) std::memcpy(text, out.c_str(), out.size() + 1);
    return TOLVEX_OK;
  });
}

int tolvex_algorithm_name(const tolvex_run_settings *settings, char *name, size_t size) {
  if (settings == nullptr || name == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return guarded([&] {
    const std::string text = default_algorithm_name(*settings);
    // The size includes the null byte. A name that does not fit is refused whole, because a
    // shortened one could pass for another algorithm's.
    if (text.size() >= size) return TOLVEX_ERROR_BAD_ARGUMENT;
    std::memcpy(name, text.c_str(), text.size() + 1);
    return TOLVEX_OK;
  });
}

// Returns 0 for the same campaign, 1 for a different one, or an error status, so a test against 0
// also catches records that cannot be compared. The first difference is the one described.
int tolvex_campaign_difference(const tolvex_record *a, const tolvex_record *b, char *message, size_t message_size) {
  if (a == nullptr || b == nullptr || a->version == nullptr || b->version == nullptr || a->math == nullptr ||
      b->math == nullptr || !sound_name(a->algorithm) || !sound_name(b->algorithm) || !sound_plan(a->plan) ||
      !sound_plan(b->plan)) {
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  try {
    const auto fa = campaign_fields(*a), fb = campaign_fields(*b);
    // The lists can differ in length, as parameters depend on the optimiser and the target is
    // optional. If only a has a target of 0.001, the walk meets target against algorithm at that
    // index and reports target: 0.001 / (none).
    for (std::size_t i = 0; i < std::max(fa.size(), fb.size()); ++i) {
      const std::string field = i < fa.size() ? fa[i].first : fb[i].first;
      const std::string va = i < fa.size() && fa[i].first == field ? fa[i].second : "(none)";
      const std::string vb = i < fb.size() && fb[i].first == field ? fb[i].second : "(none)";
      if (va != vb) {
        // same_record passes a null message because the answer alone matters to it.
        if (message != nullptr && message_size > 0) {
          std::snprintf(message, message_size, "%s: %s / %s", field.c_str(), va.c_str(), vb.c_str());
        }
        return 1;
      }
    }
    return 0;
  } catch (...) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

// ---- Records written run by run ----

struct tolvex_record_sink {
  // Both members of the file's identity: the descriptor does the work, and the path is kept for
  // error messages.
  int fd = -1;
  std::string path;
  // Guards the write, the sync and last_sync during append. Open and close do not take it, so a
  // close must wait until no thread is appending.
  std::mutex mutex;
  // On the steady clock, so a change of the system time cannot delay or hasten a sync.
  std::chrono::steady_clock::time_point last_sync;
};

namespace {

constexpr auto kSyncInterval = std::chrono::seconds(1);

void describe_failure(char *error, size_t error_size, const std::string &what, const std::string &path) {
  if (error != nullptr && error_size > 0) {
    // strerror reads errno as the failed call left it, so nothing that could alter errno may come
    // between the two.
    std::snprintf(error, error_size, "cannot %s %s: %s", what.c_str(), path.c_str(), std::strerror(errno));
  }
}

// All of `text`, retried after interruptions and short writes.
bool write_all(int fd, const std::string &text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take part of the text: after 40 of 100 bytes, the next one starts at byte 40 and
    // asks for the other 60.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int tolvex_record_sink_open(const char *path, int64_t keep_bytes, tolvex_record_sink **sink_out, char *error,
                            size_t error_size) {
  if (path == nullptr || sink_out == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  *sink_out = nullptr;
  // With 0 the file starts afresh; otherwise the value must end on a whole line, or the first new
  // record would be joined to a fragment.
  if (keep_bytes < 0) return TOLVEX_ERROR_BAD_ARGUMENT;
  return guarded([&] {
    // Held by a unique_ptr until release hands it over, so the error returns free the sink without
    // further code.
    auto sink = std::make_unique<tolvex_record_sink>();
    sink->path = path;
    sink->fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (sink->fd < 0) {
      describe_failure(error, error_size, "write", sink->path);
      return TOLVEX_ERROR_IO;
    }
    // What follows the kept whole lines (a torn line, or an earlier
    // campaign's records) goes; new lines are appended after them.
    if (::ftruncate(sink->fd, keep_bytes) != 0 || ::lseek(sink->fd, keep_bytes, SEEK_SET) != keep_bytes) {
      describe_failure(error, error_size, "truncate", sink->path);
      ::close(sink->fd);
      return TOLVEX_ERROR_IO;
    }
    sink->last_sync = std::chrono::steady_clock::now();
    *sink_out = sink.release();
    return TOLVEX_OK;
  });
}

int tolvex_record_sink_append(tolvex_record_sink *sink, const tolvex_record *record, char *error, size_t error_size) {
  if (sink == nullptr || record == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return guarded([&] {
    // Checked alone and not against earlier records: the order of appends is free, as threads
    // finish their runs in any order.
    if (!well_formed(record, 1)) return TOLVEX_ERROR_BAD_ARGUMENT;
    const std::string line = record_line(*record);
    // Held to the end of the body, so the sync and the update of last_sync belong to the same turn
    // as the write.
    std::lock_guard<std::mutex> lock(sink->mutex);
    if (!write_all(sink->fd, line)) {
      describe_failure(error, error_size, "write", sink->path);
      return TOLVEX_ERROR_IO;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - sink->last_sync >= kSyncInterval) {
      // Flushes the data together with the file size needed to read it back, but may leave out
      // other metadata such as times.
      if (::fdatasync(sink->fd) != 0) {
        describe_failure(error, error_size, "sync", sink->path);
        return TOLVEX_ERROR_IO;
      }
      sink->last_sync = now;
    }
    return TOLVEX_OK;
  });
}

// Null is accepted, so a caller can close without checking whether a sink was opened. The sink is
// deleted whatever the status, so it must not be used or closed again after an error.
int tolvex_record_sink_close(tolvex_record_sink *sink, char *error, size_t error_size) {
  if (sink == nullptr) return TOLVEX_OK;
  int status = TOLVEX_OK;
  // The final sync covers the lines that append left unsynced within the last interval.
  if (::fsync(sink->fd) != 0) {
    describe_failure(error, error_size, "sync", sink->path);
    status = TOLVEX_ERROR_IO;
  }
  if (::close(sink->fd) != 0 && status == TOLVEX_OK) {
    describe_failure(error, error_size, "close", sink->path);
    status = TOLVEX_ERROR_IO;
  }
  delete sink;
  return status;
}

}  // extern "C"
