// Which file a path names, by device and inode, so that two names of one
// file (a symbolic or hard link, /dev/stdout beside "-") count as one
// output: writing both would lose one of them. Shared by the suite and the
// tool.
#ifndef TOLVEX_COMMON_FILE_IDENTITY_H
#define TOLVEX_COMMON_FILE_IDENTITY_H

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

namespace tolvex {

using FileIdentity = std::pair<dev_t, ino_t>;

// The file behind `path` ("-" is standard output), or nothing where no file
// exists yet (a new output cannot be another one's file).
inline std::optional<FileIdentity> file_identity(const std::string &path) {
  struct stat st {};
  const int status = path == "-" ? fstat(STDOUT_FILENO, &st) : stat(path.c_str(), &st);
  if (status != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace tolvex

#endif  // TOLVEX_COMMON_FILE_IDENTITY_H
