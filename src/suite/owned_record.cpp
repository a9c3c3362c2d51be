// A run record that owns its contents, and the C arrays of records the
// library hands out (tolvex_read_records, tolvex_campaign_records).
#include "owned_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tolvex::records {

// Moves run records between three forms: a tolvex_record that points at memory held elsewhere, an
// OwnedRecord that keeps the contents in its own strings and vectors, and a malloc'd array for C
// callers. A record is copied in here, and view() lends it out again as a tolvex_record without
// copying. to_c_array makes a deep copy that no longer depends on the OwnedRecords, and
// tolvex_free_records releases it. Everything in that array comes from malloc or calloc, because
// it is released with free.
OwnedRecord OwnedRecord::of(const tolvex_record &r) {
  OwnedRecord o;
  o.settings = r.settings;
  o.version = r.version != nullptr ? r.version : "";
  o.math = r.math != nullptr ? r.math : "";
  // Set only when given, so view() can return NULL for an absent value and still tell it from an
  // empty one.
  if (r.algorithm != nullptr) o.algorithm = r.algorithm;
  if (r.failure != nullptr) o.failure = r.failure;
  if (r.settings.user_parameters != nullptr) o.user_parameters = r.settings.user_parameters;
  o.settings.user_parameters = nullptr;  // repointed by view()
  o.objectives.assign(r.plan.objectives, r.plan.objectives + r.plan.objective_count);
  o.dimensions.assign(r.plan.dimensions, r.plan.dimensions + r.plan.dimension_count);
  o.repetitions = r.plan.repetitions;
  o.budget = r.plan.budget;
  o.budget_per_dimension = r.plan.budget_per_dimension;
  o.evaluations = r.result.evaluations;
  o.best_error = r.result.best_error;
  if (r.result.trace_length > 0) o.trace.assign(r.result.trace, r.result.trace + r.result.trace_length);
  return o;
}

// The pointers lead into this object: they hold only while it lives unchanged, and must not be
// freed.
tolvex_record OwnedRecord::view() const {
  tolvex_record r{};
  r.settings = settings;
  r.version = version.c_str();
  r.math = math.c_str();
  r.algorithm = algorithm ? algorithm->c_str() : nullptr;
  r.failure = failure ? failure->c_str() : nullptr;
  r.settings.user_parameters = user_parameters.empty() ? nullptr : user_parameters.c_str();
  r.plan = {static_cast<int>(objectives.size()), objectives.data(), static_cast<int>(dimensions.size()),
            dimensions.data(), repetitions, budget, budget_per_dimension};
  r.result = {evaluations, best_error, static_cast<std::int64_t>(trace.size()),
              const_cast<tolvex_trace_point *>(trace.data())};
  return r;
}

namespace {

// A malloc'd copy of n items (at least one byte, so that NULL means failure).
template <typename T>
T *copied(const T *items, std::size_t n) {
  void *memory = std::malloc(std::max<std::size_t>(1, n * sizeof(T)));
  if (memory == nullptr) throw std::bad_alloc();
  // An empty vector's data() may be NULL, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(memory, items, n * sizeof(T));
  return static_cast<T *>(memory);
}

const char *copied(const std::string &text) { return copied(text.c_str(), text.size() + 1); }

// Works on a half-filled record too, since free(NULL) does nothing.
void free_contents(tolvex_record &r) {
  std::free(const_cast<char *>(r.version));
  std::free(const_cast<char *>(r.math));
  std::free(const_cast<char *>(r.algorithm));
  std::free(const_cast<char *>(r.failure));
  std::free(const_cast<char *>(r.settings.user_parameters));
  std::free(const_cast<int *>(r.plan.objectives));
  std::free(const_cast<int *>(r.plan.dimensions));
  std::free(r.result.trace);
  r = tolvex_record{};
}

}  // namespace

tolvex_record *to_c_array(const std::vector<const OwnedRecord *> &records) {
  auto *out = static_cast<tolvex_record *>(std::calloc(std::max<std::size_t>(1, records.size()), sizeof(tolvex_record)));
  if (out == nullptr) throw std::bad_alloc();
  std::size_t i = 0;
  try {
    for (; i < records.size(); ++i) {
      const OwnedRecord &o = *records[i];
      tolvex_record &r = out[i];  // zeroed: what is not yet copied is NULL
      r.settings = o.settings;
      r.settings.user_parameters = nullptr;
      if (!o.user_parameters.empty()) r.settings.user_parameters = copied(o.user_parameters);
      r.version = copied(o.version);
      r.math = copied(o.math);
      if (o.algorithm) r.algorithm = copied(*o.algorithm);
      if (o.failure) r.failure = copied(*o.failure);
      // The objectives are stored in r before the dimensions are copied. If both copies were made
      // in this one initialiser and the second threw, the first would belong to no record and
      // leak.
      r.plan = {static_cast<int>(o.objectives.size()), copied(o.objectives.data(), o.objectives.size()),
                static_cast<int>(o.dimensions.size()), nullptr, o.repetitions, o.budget, o.budget_per_dimension};
      r.plan.dimensions = copied(o.dimensions.data(), o.dimensions.size());
      r.result = {o.evaluations, o.best_error, 0, nullptr};
      r.result.trace = copied(o.trace.data(), o.trace.size());
      // Set last, so the length never counts points that are not there.
      r.result.trace_length = static_cast<std::int64_t>(o.trace.size());
    }
  } catch (...) {
    // Includes record i, which may be partly filled: a failure at i = 1 of 3 frees 0 and 1, while
    // 2 is still all zero. The second condition keeps k inside the array.
    for (std::size_t k = 0; k <= i && k < records.size(); ++k) free_contents(out[k]);
    std::free(out);
    throw;
  }
  return out;
}

}  // namespace tolvex::records

using namespace tolvex::records;

extern "C" {

// Takes an array from to_c_array with its full count: the array does not store its length, and a
// smaller count would leak the contents of the rest.
void tolvex_free_records(tolvex_record *records, int64_t count) {
  if (records == nullptr) return;
  for (std::int64_t i = 0; i < count; ++i) free_contents(records[i]);
  std::free(records);
}

}  // extern "C"
