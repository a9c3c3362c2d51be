// libFuzzer target: every exported function with an arbitrary dimension
// (the whole int range), arbitrary bit patterns in x, and arbitrary writes
// to the tables. Built with AddressSanitizer and UndefinedBehaviorSanitizer,
// so any read outside x or a table is reported.
//
// Input layout: [function: 1 byte] [n mode: 1 byte] [n: 4 bytes]
//               [table writes: 1 byte count, then (table, index: 2 bytes, bits: 8 bytes) each]
//               [x: the remaining bytes, 8 per component]
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catalog.h"

using namespace tolvex::catalog;

namespace {

struct Reader {
  const std::uint8_t *data;
  std::size_t size;
  template <typename T>
  T take() {
    T v{};
    std::size_t k = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, k);
    data += k;
    size -= k;
    return v;
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Reader in{data, size};
  const std::size_t function_count = objectives().size() + kernels().size() + 1;
  const std::size_t which = in.take<std::uint8_t>() % function_count;
  const std::uint8_t n_mode = in.take<std::uint8_t>();
  std::int32_t n = in.take<std::int32_t>();
  // Half the inputs keep n in (or near) the supported range, so the fuzzer
  // spends its time on evaluations, not only on the dimension guard.
  if (n_mode & 1) n = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) % 1003u) - 1;

  // Arbitrary writes to the tables, restored afterwards.
  std::vector<std::vector<double>> saved;
  for (const TableInfo &t : tables()) saved.emplace_back(t.data, t.data + t.length);
  const int writes = in.take<std::uint8_t>() % 16;
  for (int w = 0; w < writes; ++w) {
    const TableInfo &t = tables()[in.take<std::uint8_t>() % tables().size()];
    const int index = in.take<std::uint16_t>() % t.length;
    t.data[index] = in.take<double>();
  }

  // x holds exactly max(n, 0) doubles on the heap when n is small enough
  // (ASan catches a read past it), and nothing otherwise.
  std::vector<double> storage;
  const bool in_range = n >= 0 && n <= 1000;
  if (in_range) {
    storage.resize(static_cast<std::size_t>(n));
    for (double &v : storage) v = in.take<double>();
  }
  double *x = in_range && n > 0 ? storage.data() : nullptr;
  const std::vector<double> before = storage;

  if (which < objectives().size()) {
    const ObjectiveInfo &o = objectives()[which];
    long double ext = o.extended(n, x);
    double twin = o.twin(n, x);
    // The twin is the extended result rounded to double, whatever the input.
    check(same_bits(twin, static_cast<double>(ext)) || (std::isnan(twin) && std::isnan(ext)));
    if (n < o.min_n || n > 1000) check(std::isnan(ext));
  } else if (which < objectives().size() + kernels().size()) {
    const KernelInfo &k = kernels()[which - objectives().size()];
    long double v = k.function(n, x);
    if (n < k.min_n || n > 1000) check(std::isnan(v));
  } else {
    volatile long double v = f_10(storage.empty() ? 0.0 : storage[0], storage.size() < 2 ? 0.0 : storage[1]);
    (void)v;
  }
  // The input is read only.
  check(storage.size() == before.size() &&
        (storage.empty() || std::memcmp(storage.data(), before.data(), storage.size() * sizeof(double)) == 0));

  for (std::size_t k = 0; k < tables().size(); ++k) {
    std::memcpy(tables()[k].data, saved[k].data(), saved[k].size() * sizeof(double));
  }
  return 0;
}
