// An output held by one campaign at a time. Two processes writing one
// records file would interleave their lines, and the one that finished last
// would replace the other's file; two writing one log or IOH folder would
// keep only one of them. A campaign therefore takes an exclusive advisory
// lock (flock) on each of its files and folders before it reads or changes
// any of them, and keeps it until it ends; a second writer is refused while
// the first holds it. Standard output and devices are not locked: nothing
// is replaced there. A FIFO is held open for writing instead. Internal to
// libtolvex_suite.
#ifndef TOLVEX_SUITE_OUTPUT_LOCK_H
#define TOLVEX_SUITE_OUTPUT_LOCK_H

#include <string>

namespace tolvex::records {

class OutputLock {
 public:
  OutputLock() = default;
  OutputLock(const OutputLock &) = delete;
  OutputLock &operator=(const OutputLock &) = delete;
  OutputLock(OutputLock &&other) noexcept;
  OutputLock &operator=(OutputLock &&other) noexcept;
  ~OutputLock() { release(false); }

  // Locks the file (folder: `folder`) at `path`, creating it empty when it
  // does not exist yet. TOLVEX_OK; TOLVEX_ERROR_IO with *error (beginning
  // with `option`) when another process holds it or it cannot be opened.
  int take(const std::string &option, const std::string &path, bool folder, std::string *error);
  // Lets it go; with `remove_created`, what take created is removed again
  // when it is still empty (a campaign refused after its locks were taken
  // leaves nothing behind).
  void release(bool remove_created);

 private:
  int fd_ = -1;
  std::string path_;
  bool folder_ = false, created_ = false;
};

}  // namespace tolvex::records

#endif  // TOLVEX_SUITE_OUTPUT_LOCK_H
