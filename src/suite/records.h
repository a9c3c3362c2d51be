// Run records inside libtolvex_suite: what makes a list of records one
// campaign's, a record that owns its contents, the record line (writer and
// parser), and the helpers the writers share. Internal to libtolvex_suite.
#ifndef TOLVEX_SUITE_RECORDS_H
#define TOLVEX_SUITE_RECORDS_H

#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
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

// A record that owns everything it points to. view() points into it, so it
// must not be moved while a view is in use (hold it by unique_ptr).
struct OwnedRecord {
  tolvex_run_settings settings{};
  std::string version, math;
  std::optional<std::string> algorithm, failure;
  std::string user_parameters;  // settings.user_parameters points into it (NULL when empty)
  std::vector<int> objectives, dimensions;
  int repetitions = 0;
  std::int64_t budget = 0, budget_per_dimension = 0;
  std::int64_t evaluations = 0;
  double best_error = 0;
  std::vector<tolvex_trace_point> trace;

  static OwnedRecord of(const tolvex_record &r);
  tolvex_record view() const;
};

// A C record array in malloc'd memory, as tolvex_read_records hands it out
// (released by tolvex_free_records); throws std::bad_alloc, leaving nothing.
tolvex_record *to_c_array(const std::vector<const OwnedRecord *> &records);

// One record as one line of JSON, newline included.
std::string record_line(const tolvex_record &r);
// The record of one line: false with the reason in *why.
bool parse_record_line(const std::string &line, OwnedRecord *record, std::string *why);

// The records of a file. To resume, a missing or empty file holds no runs
// yet, and a last line without its newline (cut off by a crash while it was
// written) is dropped and described in *note; *complete_bytes is the length
// of the whole lines. TOLVEX_OK, or a status with *error naming the file and
// line.
int read_record_file(const char *path, bool to_resume, std::vector<OwnedRecord> *records,
                     std::int64_t *complete_bytes, std::string *note, std::string *error);

// The whole text to `path`, or to standard output for "-".
int write_file(const char *path, const std::string &text);

// Runs body, turning exceptions into statuses: no exception leaves the library.
template <typename Body>
int guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return TOLVEX_ERROR_INTERNAL;
  } catch (const std::filesystem::filesystem_error &) {
    return TOLVEX_ERROR_IO;
  } catch (...) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

// Writes `message` into a caller's buffer (when it is not NULL).
void put_message(char *buffer, std::size_t size, const std::string &message);
// A failed status never comes with an empty message (a guarded exception
// has none of its own): the status's text fills a buffer left empty.
int with_message(int status, char *buffer, std::size_t size);

}  // namespace tolvex::records

#endif  // TOLVEX_SUITE_RECORDS_H
