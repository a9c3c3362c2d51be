#include "pool.h"

#include "machine_limits.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tolvex {
namespace {

struct Job {
  const std::function<void(std::size_t)> *body;
  std::size_t chunks;
  int helpers_wanted;  // workers that may join, besides the caller
  std::atomic<std::size_t> next{0};
  // Written under the pool mutex; atomic so that the caller can watch them
  // without it while it waits for the last chunks.
  std::atomic<std::size_t> done{0};  // chunks finished
  std::atomic<int> active{0};        // workers still inside the job
  int helpers = 0;                   // workers that joined; guarded by the pool mutex
  bool finished() const { return done.load(std::memory_order_acquire) == chunks && active.load(std::memory_order_acquire) == 0; }
};

// How long an idle thread keeps watching for work before it sleeps. Batches
// often come back to back, and a sleeping thread is woken through a system
// call and the scheduler, which a thread that is still watching never waits
// for.
constexpr std::chrono::microseconds kSpin{200};

// Calls ready() until it returns true or kSpin has passed; returns its last
// answer.
template <typename Ready>
bool spin_until(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Takes the pool mutex. All threads come for it at once when a job is posted
// and again as they finish it, while each holds it for well under a
// microsecond; a blocked waiter would sleep in the kernel and be woken late,
// so a few polite retries come first.
void lock_soon(std::unique_lock<std::mutex> &lock) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (lock.try_lock()) return;
    std::this_thread::yield();
  }
  lock.lock();
}

class Pool {
 public:
  explicit Pool(int workers) : wake_(new std::condition_variable[workers > 0 ? workers : 1]), owner_(getpid()) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this, i] { work(i); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    for (int i = 0; i < workers(); ++i) wake_[i].notify_all();
    for (std::thread &t : threads_) t.join();
  }
  int workers() const { return static_cast<int>(threads_.size()); }
  // A child made by fork() (Python's multiprocessing, for one) has none of the
  // pool's threads and may have copied its mutex in any state.
  bool usable_here() const { return owner_ == getpid(); }

  void run(Job &job) {
    if (job.helpers_wanted > 0) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(&job);
        last_wanted_.store(job.helpers_wanted, std::memory_order_relaxed);
        posted_.fetch_add(1, std::memory_order_release);
      }
      // Only the workers the job may take are woken (a signal to a worker
      // that is not asleep costs no system call).
      for (int i = 0; i < job.helpers_wanted; ++i) wake_[i].notify_one();
    }
    std::size_t mine = drain(job);
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    lock_soon(lock);
    job.done.fetch_add(mine, std::memory_order_release);
    // Also wait for helpers that joined late and found nothing left: the job
    // lives on the caller's stack. Helpers touch it only under the mutex, so
    // once it is seen finished, taking the mutex makes removal safe.
    if (!job.finished()) {
      lock.unlock();
      spin_until([&] { return job.finished(); });
      lock_soon(lock);
      finished_.wait(lock, [&] { return job.finished(); });
    }
    remove(job);
  }

 private:
  // Runs chunks of the job until none is left; returns how many it ran.
  static std::size_t drain(Job &job) {
    std::size_t ran = 0;
    for (std::size_t c; (c = job.next.fetch_add(1)) < job.chunks; ++ran) (*job.body)(c);
    return ran;
  }

  void remove(Job &job) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (*it == &job) {
        queue_.erase(it);
        return;
      }
    }
  }

  // A job that worker `index` may join. A job wanting k helpers takes
  // workers 0 to k-1 only, so that a small job does not bring every idle
  // worker to the mutex at once (each would take it only to find the job
  // full). A job a busy worker cannot join loses nothing: its caller runs
  // every chunk no helper takes.
  Job *job_needing_help(int index) {
    for (Job *job : queue_) {
      if (index < job->helpers_wanted && job->helpers < job->helpers_wanted && job->next.load() < job->chunks) return job;
    }
    return nullptr;
  }

  void work(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Job *job = job_needing_help(index);
      if (job == nullptr && !stopping_) {
        // Watch for a job posted after this check, and wanting this worker,
        // before sleeping. (A finished job stays queued until its caller
        // removes it, so the queue's length would not tell.)
        std::uint64_t seen = posted_.load(std::memory_order_relaxed);
        lock.unlock();
        spin_until([&] {
          const std::uint64_t posted = posted_.load(std::memory_order_acquire);
          if (posted == seen) return false;
          seen = posted;
          return index < last_wanted_.load(std::memory_order_relaxed);
        });
        lock_soon(lock);
      }
      wake_[index].wait(lock, [&] { return stopping_ || (job = job_needing_help(index)) != nullptr; });
      if (stopping_) return;
      ++job->helpers;
      job->active.fetch_add(1, std::memory_order_relaxed);
      lock.unlock();
      std::size_t ran = drain(*job);
      lock_soon(lock);
      job->done.fetch_add(ran, std::memory_order_release);
      job->active.fetch_sub(1, std::memory_order_release);
      if (job->finished()) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::unique_ptr<std::condition_variable[]> wake_;  // one per worker
  std::condition_variable finished_;
  std::deque<Job *> queue_;
  std::atomic<std::uint64_t> posted_{0};  // jobs ever queued; changes are watched without the mutex
  std::atomic<int> last_wanted_{0};       // the helpers the job posted last wants
  std::vector<std::thread> threads_;
  bool stopping_ = false;
  const pid_t owner_;
};

Pool &pool() {
  // Started on first use and kept for the life of the process.
  static Pool instance(hardware_threads() - 1);
  return instance;
}

}  // namespace

int hardware_threads() {
  // Asked once: the answer is read from files under /proc and /sys, which
  // per batch call would be several system calls.
  static const int threads = usable_cpus();
  return threads;
}

void parallel_for(std::size_t chunks, int threads, const std::function<void(std::size_t)> &body) {
  if (chunks == 0) return;
  int helpers = threads - 1;
  if (static_cast<std::size_t>(helpers) > chunks - 1) helpers = static_cast<int>(chunks - 1);
  Pool *p = helpers > 0 ? &pool() : nullptr;
  if (p == nullptr || !p->usable_here()) {  // the caller does all the work
    for (std::size_t c = 0; c < chunks; ++c) body(c);
    return;
  }
  Job job;
  job.body = &body;
  job.chunks = chunks;
  job.helpers_wanted = helpers < p->workers() ? helpers : p->workers();
  p->run(job);
}

}  // namespace tolvex
