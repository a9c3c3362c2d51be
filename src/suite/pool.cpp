#include "pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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
  std::size_t done = 0;  // chunks finished; guarded by the pool mutex
  int helpers = 0;       // workers that joined; guarded by the pool mutex
  int active = 0;        // workers still inside the job; guarded by the pool mutex
};

class Pool {
 public:
  explicit Pool(int workers) : owner_(getpid()) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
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
        queued_.fetch_add(1, std::memory_order_release);
      }
      if (job.helpers_wanted == 1) {
        wake_.notify_one();
      } else {
        wake_.notify_all();
      }
    }
    std::size_t mine = drain(job);
    std::unique_lock<std::mutex> lock(mutex_);
    job.done += mine;
    // Also wait for helpers that joined late and found nothing left: the job
    // lives on the caller's stack.
    finished_.wait(lock, [&] { return job.done == job.chunks && job.active == 0; });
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
        queued_.fetch_sub(1, std::memory_order_release);
        return;
      }
    }
  }

  Job *job_needing_help() {
    for (Job *job : queue_) {
      if (job->helpers < job->helpers_wanted && job->next.load() < job->chunks) return job;
    }
    return nullptr;
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Job *job = job_needing_help();
      if (job == nullptr && !stopping_) {
        // Batches often come back to back: look out for the next one for a
        // short while before sleeping, which spares the wake-up latency.
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until) {
          std::this_thread::yield();
        }
        lock.lock();
      }
      wake_.wait(lock, [&] { return stopping_ || (job = job_needing_help()) != nullptr; });
      if (stopping_) return;
      ++job->helpers;
      ++job->active;
      lock.unlock();
      std::size_t ran = drain(*job);
      lock.lock();
      job->done += ran;
      --job->active;
      if (job->done == job->chunks && job->active == 0) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Job *> queue_;
  std::atomic<int> queued_{0};  // jobs in queue_, readable without the mutex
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
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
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
