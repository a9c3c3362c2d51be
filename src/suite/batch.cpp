// Batch evaluation: m points of dimension n, split into chunks of whole
// points and evaluated on the pool. Within a chunk, the objectives that have
// a group form evaluate several points side by side (point_groups.h); the
// others make one ordinary call of the objective (or its twin) per point.
// Either way the results are those of single calls.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "point_groups.h"
#include "pool.h"
#include "tolvex/suite.h"

namespace {

// The cost of one evaluation, in units of about a nanosecond on the CPUs
// measured (bench/bench_objectives.cpp, n = 1000, lane kernels): a fixed
// cost per call and a cost per component, by objective. Only the ratios
// matter: they decide how many threads a batch is worth.
constexpr double kCallCost = 5.0;
constexpr double kComponentCost[TOLVEX_OBJECTIVE_COUNT] = {
    1.8, 0.8, 3.7, 2.1, 3.0, 2.0, 1.8, 1.8, 7.7, 4.9,  // F1-F10
    7.8, 3.5, 5.3, 3.7, 2.8, 4.9, 6.7, 6.3, 4.3,       // F11-F19
};
// A thread is worth waking only for at least this much work: waking one and
// handing it its chunks costs a few microseconds, and the last chunks leave
// threads idle.
constexpr double kWorkPerThread = 25000.0;

// The threads a batch of m points of dimension n is worth, at most wanted.
std::int64_t threads_worth(const tolvex_objective &objective, int n, std::int64_t m, int wanted) {
  const double work = static_cast<double>(m) * (kCallCost + kComponentCost[objective.number - 1] * n);
  const double worth = work / kWorkPerThread;
  if (worth < 1.0) return 1;
  return worth >= wanted ? wanted : static_cast<std::int64_t>(worth);
}
// Chunks handed out per thread: the last chunks to finish leave threads idle
// for at most about a sixteenth of the work.
constexpr std::int64_t kChunksPerThread = 16;

// One of the registry's own entries (tolvex_objective_at, tolvex_find).
bool in_registry(const tolvex_objective *objective) {
  for (int i = 0; const tolvex_objective *o = tolvex_objective_at(i); ++i) {
    if (o == objective) return true;
  }
  return false;
}

// Points [begin, end): in groups where the objective has them, else one
// call each.
template <typename Result, typename Call>
void evaluate_range(const tolvex_objective &objective, int n, std::int64_t begin, std::int64_t end,
                    const double *points, Result *out, Call call) {
  const tolvex::groups::Path path = tolvex::groups::path_in_use();
  const int size = tolvex::groups::group_size(path, objective.number, n);
  if (size == 0) {
    for (std::int64_t k = begin; k < end; ++k) out[k] = call(objective, n, points + k * static_cast<std::int64_t>(n));
    return;
  }
  for (std::int64_t k = begin; k < end; k += size) {
    const int count = end - k < size ? static_cast<int>(end - k) : size;
    tolvex::groups::evaluate(path, objective, n, count, points + k * static_cast<std::int64_t>(n), out + k);
  }
}

template <typename Result, typename Call>
int batch(const tolvex_objective *objective, int n, std::int64_t m, const double *points, Result *out, int threads,
          Call call) {
  try {
    if (objective == nullptr) return TOLVEX_ERROR_NULL_POINTER;
    if (!in_registry(objective)) return TOLVEX_ERROR_UNKNOWN_OBJECTIVE;
    if (m < 0 || threads < 0 || m > INT64_MAX / TOLVEX_MAX_DIMENSION) return TOLVEX_ERROR_BAD_COUNT;
    if (n < objective->min_dimension || n > objective->max_dimension) return TOLVEX_ERROR_BAD_DIMENSION;
    if (m == 0) return TOLVEX_OK;
    if (points == nullptr || out == nullptr) return TOLVEX_ERROR_NULL_POINTER;

    const int available = tolvex::hardware_threads();
    const int wanted = threads == 0 || threads > available ? available : threads;
    const std::int64_t used = threads_worth(*objective, n, m, wanted);
    // Whole points per chunk, never more chunks than points; one chunk on
    // one thread. Chunks of whole groups, so that no group but the last
    // runs short.
    std::int64_t chunks = used == 1 ? 1 : used * kChunksPerThread;
    if (chunks > m) chunks = m;
    std::int64_t per_chunk = (m + chunks - 1) / chunks;
    per_chunk = (per_chunk + tolvex::groups::kMaxGroup - 1) / tolvex::groups::kMaxGroup * tolvex::groups::kMaxGroup;
    chunks = (m + per_chunk - 1) / per_chunk;

    tolvex::parallel_for(static_cast<std::size_t>(chunks), static_cast<int>(used), [&](std::size_t c) {
      const std::int64_t begin = static_cast<std::int64_t>(c) * per_chunk;
      const std::int64_t end = begin + per_chunk < m ? begin + per_chunk : m;
      evaluate_range(*objective, n, begin, end, points, out, call);
    });
    return TOLVEX_OK;
  } catch (...) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

}  // namespace

extern "C" {

int tolvex_batch_double(const tolvex_objective *objective, int n, int64_t m, const double *points, double *out,
                        int threads) {
  return batch(objective, n, m, points, out, threads,
               [](const tolvex_objective &o, int dim, const double *x) { return o.twin(dim, x); });
}

int tolvex_batch_extended(const tolvex_objective *objective, int n, int64_t m, const double *points,
                          long double *out, int threads) {
  return batch(objective, n, m, points, out, threads,
               [](const tolvex_objective &o, int dim, const double *x) { return o.extended(dim, x); });
}

int tolvex_hardware_threads(void) { return tolvex::hardware_threads(); }

}  // extern "C"
