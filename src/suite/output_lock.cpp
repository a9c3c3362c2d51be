// Exclusive locks on a campaign's outputs (output_lock.h).
#include "output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "tolvex/suite.h"

namespace tolvex::records {

OutputLock::OutputLock(OutputLock &&other) noexcept { *this = std::move(other); }

OutputLock &OutputLock::operator=(OutputLock &&other) noexcept {
  if (this != &other) {
    release(false);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    folder_ = other.folder_;
    created_ = other.created_;
  }
  return *this;
}

int OutputLock::take(const std::string &option, const std::string &path, bool folder, std::string *error) {
  release(false);
  struct stat given {};
  if (::stat(path.c_str(), &given) == 0 && S_ISFIFO(given.st_mode)) {
    // A FIFO is held open for writing from now on: its reader then sees no
    // end of file before the campaign writes it, and a FIFO with no reader
    // is refused now rather than blocking the campaign when it ends.
    fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) return TOLVEX_OK;
    *error = option + (errno == ENXIO ? ": a FIFO that nothing reads: start its reader first"
                                      : ": cannot open: " + std::string(std::strerror(errno)));
    return TOLVEX_ERROR_IO;
  }
  // A lock is on what was opened; a finishing campaign renames its final
  // records over the path, so the path is opened again until the file
  // locked is still the file the path names.
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool created = false;
    if (folder) {
      created = ::mkdir(path.c_str(), 0777) == 0;
      if (!created && errno != EEXIST) break;
    }
    int flags = folder ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT && !folder) {
      fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) continue;  // made by another process meanwhile: look again
    }
    if (fd < 0) break;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      ::close(fd);
      break;
    }
    // Only what a campaign replaces is locked: not a FIFO or a device.
    if (!S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode)) {
      ::close(fd);
      return TOLVEX_OK;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int reason = errno;
      ::close(fd);
      if (reason == EWOULDBLOCK) {
        *error = option + " is being written by another campaign running now: let it end, or name another " +
                 (folder ? "folder" : "file");
        return TOLVEX_ERROR_IO;
      }
      errno = reason;
      break;
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      fd_ = fd;
      path_ = path;
      folder_ = folder;
      created_ = created;
      return TOLVEX_OK;
    }
    ::close(fd);  // replaced while it was being locked
  }
  *error = option + ": cannot open: " + std::strerror(errno);
  return TOLVEX_ERROR_IO;
}

void OutputLock::release(bool remove_created) {
  if (fd_ < 0) return;
  if (remove_created && created_) {
    // Still held, so nobody else has written it: removed only while empty.
    if (folder_) {
      ::rmdir(path_.c_str());
    } else {
      struct stat st {};
      if (::fstat(fd_, &st) == 0 && st.st_size == 0) ::unlink(path_.c_str());
    }
  }
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tolvex::records
