// Concurrency and the floating-point environment, over every exported function.
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>

#include "support.h"

using namespace tolvex_test;

namespace {

// One call of one exported function on fixed arguments.
struct Call {
  std::string what;
  std::function<long double()> run;
};

// Every one of the 42 functions, on ordinary, extreme and out-of-range input.
std::vector<Call> all_calls(const std::vector<std::vector<double>> &inputs) {
  std::vector<Call> calls;
  for (const std::vector<double> &x : inputs) {
    const int n = static_cast<int>(x.size());
    const double *p = x.data();
    for (const ObjectiveInfo &o : objectives()) {
      if (n < o.min_n) continue;
      calls.push_back({std::string(o.name) + " n=" + std::to_string(n), [&o, n, p] { return o.extended(n, p); }});
      calls.push_back({std::string("Double_") + o.name, [&o, n, p] { return o.twin(n, p); }});
    }
    for (const KernelInfo &k : kernels()) {
      if (n >= k.min_n) calls.push_back({k.name, [&k, n, p] { return k.function(n, p); }});
    }
    if (n >= 2) calls.push_back({"f_10", [p] { return f_10(p[0], p[1]); }});
  }
  for (const ObjectiveInfo &o : objectives()) {
    calls.push_back({std::string(o.name) + " n=1001", [&o] { return o.extended(1001, nullptr); }});
    calls.push_back({std::string(o.name) + " n=INT_MIN", [&o] { return o.twin(INT_MIN, nullptr); }});
  }
  return calls;
}

std::vector<std::vector<double>> sample_inputs() {
  std::vector<std::vector<double>> inputs;
  for (int n : {1, 2, 4, 10, 100, 1000}) inputs.push_back(random_point(n, -100, 100, static_cast<std::uint64_t>(n)));
  std::vector<double> extreme = random_point(16, -1, 1, 5);
  extreme[1] = 1e300;
  extreme[3] = -std::numeric_limits<double>::infinity();
  extreme[6] = std::numeric_limits<double>::quiet_NaN();
  extreme[9] = 4.9e-324;
  inputs.push_back(extreme);
  return inputs;
}

// The floating-point control state (never the sticky status flags): on
// x86-64 the x87 control word and MXCSR's control bits (DAZ, exception
// masks, rounding, flush-to-zero), on aarch64 FPCR.
std::uint64_t control_state() {
#if defined(__x86_64__)
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  unsigned csr;
  __asm__ volatile("stmxcsr %0" : "=m"(csr));
  return static_cast<std::uint64_t>(cw) << 32 | (csr & 0xFFC0u);
#elif defined(__aarch64__)
  std::uint64_t fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
#else
#error "no floating-point control state for this architecture"
#endif
}

}  // namespace

TEST(Reliability, ConcurrentEvaluationsMatchSerialBitForBit) {
  const std::vector<std::vector<double>> inputs = sample_inputs();
  const std::vector<Call> calls = all_calls(inputs);
  std::vector<long double> serial;
  for (const Call &c : calls) serial.push_back(c.run());

  constexpr int kThreads = 12;
  constexpr int kRounds = 3;
  std::vector<std::vector<long double>> results(kThreads, std::vector<long double>(calls.size() * kRounds));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();  // start together
      for (int r = 0; r < kRounds; ++r) {
        // Each thread walks the calls from its own offset, so different
        // functions really do run at the same time.
        for (std::size_t k = 0; k < calls.size(); ++k) {
          std::size_t j = (k + static_cast<std::size_t>(t) * 37) % calls.size();
          results[t][r * calls.size() + j] = calls[j].run();
        }
      }
    });
  }
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t k = 0; k < results[t].size(); ++k) {
      std::size_t j = k % calls.size();
      ASSERT_TRUE(same_bits(results[t][k], serial[j])) << calls[j].what << " thread " << t;
    }
  }
}

TEST(Reliability, FloatingPointEnvironmentIsLeftAsFound) {
  const std::vector<std::vector<double>> inputs = sample_inputs();
  for (const Call &c : all_calls(inputs)) {
    const std::uint64_t before = control_state();
    volatile long double sink = c.run();
    (void)sink;
    EXPECT_EQ(control_state(), before) << std::hex << c.what;
  }
}
