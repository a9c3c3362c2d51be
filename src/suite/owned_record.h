// A run record that owns its contents, and the C arrays of records the
// library hands out. Internal to libtolvex_suite.
#ifndef TOLVEX_SUITE_OWNED_RECORD_H
#define TOLVEX_SUITE_OWNED_RECORD_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/suite.h"

namespace tolvex::records {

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

}  // namespace tolvex::records

#endif  // TOLVEX_SUITE_OWNED_RECORD_H
