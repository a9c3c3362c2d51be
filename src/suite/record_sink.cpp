// A records file written run by run, so that a campaign survives a crash.
#include "record_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "statuses.h"

namespace tolvex::records {

// Keeps one file open and adds record lines to it, each under the mutex that guards the descriptor
// and the time of the last sync. Open cuts the file to the length the caller wants kept and sets
// the write position there. Append writes a line and now and then syncs. Close syncs, closes and
// frees the sink; it takes no lock, so it must come after the last append has returned.
struct RecordSink {
  int fd = -1;
  std::string path;
  std::mutex mutex;
  std::chrono::steady_clock::time_point last_sync;
};

namespace {

constexpr auto kSyncInterval = std::chrono::seconds(1);

// Reads errno, so it must run straight after the failing call, before a cleanup such as close can
// change it.
void describe_failure(char *error, size_t error_size, const std::string &what, const std::string &path) {
  if (error != nullptr && error_size > 0) {
    std::snprintf(error, error_size, "cannot %s %s: %s", what.c_str(), path.c_str(), std::strerror(errno));
  }
}

// All of `text`, retried after interruptions and short writes.
bool write_all(int fd, const std::string &text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int record_sink_open(const char *path, std::int64_t keep_bytes, RecordSink **sink_out, char *error,
                     std::size_t error_size) {
  if (path == nullptr || sink_out == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  *sink_out = nullptr;
  if (keep_bytes < 0) return TOLVEX_ERROR_BAD_ARGUMENT;
  return guarded([&] {
    auto sink = std::make_unique<RecordSink>();
    sink->path = path;
    // There is no O_TRUNC here: the first keep_bytes bytes must survive the open.
    sink->fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (sink->fd < 0) {
      describe_failure(error, error_size, "write", sink->path);
      return TOLVEX_ERROR_IO;
    }
    // What follows the kept whole lines (a torn line, or an earlier
    // campaign's records) goes; new lines are appended after them.
    if (::ftruncate(sink->fd, keep_bytes) != 0 || ::lseek(sink->fd, keep_bytes, SEEK_SET) != keep_bytes) {
      describe_failure(error, error_size, "truncate", sink->path);
      ::close(sink->fd);
      return TOLVEX_ERROR_IO;
    }
    sink->last_sync = std::chrono::steady_clock::now();
    *sink_out = sink.release();
    return TOLVEX_OK;
  });
}

int record_sink_append(RecordSink *sink, const std::string &line, char *error, std::size_t error_size) {
  if (sink == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return guarded([&] {
    std::lock_guard<std::mutex> lock(sink->mutex);
    if (!write_all(sink->fd, line)) {
      describe_failure(error, error_size, "write", sink->path);
      return TOLVEX_ERROR_IO;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - sink->last_sync >= kSyncInterval) {
      if (::fdatasync(sink->fd) != 0) {
        describe_failure(error, error_size, "sync", sink->path);
        return TOLVEX_ERROR_IO;
      }
      sink->last_sync = now;
    }
    return TOLVEX_OK;
  });
}

// The sink is freed whatever the outcome, so it must not be used or closed again after an error. A
// NULL sink counts as closed.
int record_sink_close(RecordSink *sink, char *error, std::size_t error_size) {
  if (sink == nullptr) return TOLVEX_OK;
  int status = TOLVEX_OK;
  if (::fsync(sink->fd) != 0) {
    describe_failure(error, error_size, "sync", sink->path);
    status = TOLVEX_ERROR_IO;
  }
  // Runs even after a failed sync, so the descriptor is released; the message then stays that of
  // the sync, the first failure.
  if (::close(sink->fd) != 0 && status == TOLVEX_OK) {
    describe_failure(error, error_size, "close", sink->path);
    status = TOLVEX_ERROR_IO;
  }
  delete sink;
  return status;
}

}  // namespace tolvex::records
