// Merging the shards of one campaign.
#include <cstdlib>
#include <cstring>
#include <map>

#include "record_identity.h"
#include "statuses.h"

using namespace tolvex::records;

extern "C" {

// Joins the record arrays of several parts into one array holding a whole campaign, or refuses
// with a message naming the part and line at fault. Records are checked one by one against the
// first one seen and gathered in a map by objective, dimension and repetition. The first record's
// plan then tells which runs must exist, and the sorted map is copied out, so the order of the
// parts does not affect the order of the result. On success the caller owns the malloc'd array.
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
  put_message(error, error_size, "");
  return with_message(guarded([&] {
    std::map<std::tuple<int, int, int>, std::pair<const tolvex_record *, int>> runs;  // the record, its part
    const tolvex_record *first = nullptr;
    int first_part = 0;
    for (int i = 0; i < part_count; ++i) {
      // A part may be NULL when its count is 0, but its name must still be given.
      if (counts[i] < 0 || (counts[i] > 0 && parts[i] == nullptr) || names[i] == nullptr) return TOLVEX_ERROR_BAD_ARGUMENT;
      for (std::int64_t k = 0; k < counts[i]; ++k) {
        const tolvex_record &r = parts[i][k];
        if (!well_formed(&r, 1)) {
          return refuse(std::string(names[i]) + ", line " + std::to_string(k + 1) + ": not a whole run record");
        }
        std::string difference;
        if (first == nullptr) {
          first = &r;
          first_part = i;
        } else if (!(difference = campaign_difference(*first, r)).empty()) {
          return refuse(std::string(names[first_part]) + " and " + names[i] + ", line " + std::to_string(k + 1) +
                        ": records of different campaigns: " + difference);
        }
        // A run met twice is kept once if both records agree, so overlapping parts can be merged;
        // the map keeps the first pointer and its part for the message.
        auto [it, inserted] = runs.emplace(key(r), std::make_pair(&r, i));
        if (!inserted && !same_record(*it->second.first, r)) {
          return refuse("run " + describe(key(r)) + " has different results in " + names[it->second.second] +
                        " and " + names[i]);
        }
      }
    }
    if (first == nullptr) return refuse("no run records to merge");
    const tolvex_plan &p = first->plan;
    std::string missing;
    std::int64_t absent = 0;
    for (int a = 0; a < p.objective_count; ++a) {
      for (int b = 0; b < p.dimension_count; ++b) {
        for (int r = 0; r < p.repetitions; ++r) {
          const std::tuple<int, int, int> k{p.objectives[a], p.dimensions[b], r};
          // The count goes on after the listing stops: with 12 runs absent, 10 are named and the
          // total says 12.
          if (runs.count(k) == 0 && ++absent <= 10) missing += "missing run " + describe(k) + "\n";
        }
      }
    }
    if (absent > 0) return refuse(missing + std::to_string(absent) + " run(s) of the campaign missing");
    // The map holds at least one run here, so the size is never zero.
    auto *out = static_cast<tolvex_record *>(std::malloc(runs.size() * sizeof(tolvex_record)));
    if (out == nullptr) return TOLVEX_ERROR_INTERNAL;
    std::int64_t n = 0;
    for (const auto &[k, record] : runs) out[n++] = *record.first;
    const std::string split = campaign_split(out, n);
    if (!split.empty()) {
      // The array has not been handed to the caller yet, so it must be released before refusing.
      std::free(out);
      return refuse("records of different campaigns: " + split);
    }
    *merged = out;
    *merged_count = n;
    return TOLVEX_OK;
  }), error, error_size);
}

}  // extern "C"
