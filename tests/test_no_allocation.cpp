// No evaluation allocates: this executable replaces malloc, calloc, realloc,
// free and the global operator new/delete with counting versions, and counts
// while every exported function runs.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

#include <dlfcn.h>

#include "support.h"

using namespace tolvex_test;

// glibc's own allocator entry points. The replacements below forward to these, since calling
// malloc from inside malloc would recurse without end.
extern "C" void *__libc_malloc(std::size_t);
extern "C" void *__libc_calloc(std::size_t, std::size_t);
extern "C" void *__libc_realloc(void *, std::size_t);
extern "C" void __libc_free(void *);

namespace {
// Both atomics are constant-initialized, so an allocation made before main, during static
// construction, already finds counting false.
std::atomic<bool> counting{false};
std::atomic<long> heap_calls{0};
// Runs inside every allocator call, so it must not allocate itself. Frees count as well as
// allocations.
inline void count() {
  if (counting.load(std::memory_order_relaxed)) heap_calls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" void *malloc(std::size_t size) {
  count();
  return __libc_malloc(size);
}
extern "C" void *calloc(std::size_t n, std::size_t size) {
  count();
  return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, std::size_t size) {
  count();
  return __libc_realloc(p, size);
}
extern "C" void free(void *p) {
  count();
  __libc_free(p);
}
// Goes straight to __libc_malloc so that one new counts once, not twice. A zero size becomes 1
// because malloc(0) may return null, which would be thrown here as bad_alloc.
void *operator new(std::size_t size) {
  count();
  if (void *p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *p) noexcept {
  count();
  __libc_free(p);
}
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { operator delete(p); }

TEST(NoAllocation, CounterSeesCallsFromAnyObject) {
  // Positive control: a malloc resolved through the dynamic linker, as the
  // library's would be, is counted.
  using MallocFn = void *(*)(std::size_t);
  // The lookup stays outside the counted window, as dlsym may allocate.
  auto dynamic_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_DEFAULT, "malloc"));
  ASSERT_NE(dynamic_malloc, nullptr);
  heap_calls = 0;
  counting = true;
  void *p = dynamic_malloc(16);
  counting = false;
  // Freed after counting stops; otherwise the total would be 2.
  free(p);
  EXPECT_EQ(heap_calls.load(), 1);
}

TEST(NoAllocation, NoFunctionAllocates) {
  std::vector<std::vector<double>> inputs;
  for (int n : {1, 2, 4, 5, 10, 100, 1000}) inputs.push_back(random_point(n, -100, 100, static_cast<std::uint64_t>(n)));
  inputs.back()[7] = std::numeric_limits<double>::quiet_NaN();
  // Sized up front so that storing results never grows the vector while counting; 64 slots per
  // input leave room for the 43 used.
  std::vector<long double> sink(64 * inputs.size());
  const auto &all_objectives = objectives();  // built before counting starts
  const auto &all_kernels = kernels();
  heap_calls = 0;
  counting = true;
  std::size_t k = 0;
  for (const std::vector<double> &x : inputs) {
    int n = static_cast<int>(x.size());
    for (const ObjectiveInfo &o : all_objectives) {
      sink[k++] = o.extended(n, x.data());
      sink[k++] = o.twin(n, x.data());
    }
    for (const KernelInfo &kern : all_kernels) sink[k++] = kern.function(n, x.data());
    sink[k++] = f_10(x[0], x[n - 1]);
    sink[k++] = f_Hybrid_19new(INT_MAX, nullptr);
  }
  // Stop before the assertions, which may allocate for their messages.
  counting = false;
  EXPECT_EQ(heap_calls.load(), 0);
  // Shows that the loops really ran: per input, two results per objective, one per kernel and two
  // direct calls.
  EXPECT_EQ(k, 43 * inputs.size());
}
