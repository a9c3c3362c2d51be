// tolvex eval: points from a file or stdin, one value per line.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"

namespace tolvex_cli {

namespace {

// Points are read and evaluated in blocks, so a file of any length streams.
constexpr std::size_t kBlockPoints = 1 << 14;


// Lines of a file descriptor, read in large blocks with read(2): as fast from
// a pipe as from a file, and every read error is seen with its errno.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd), buffer_(1 << 20) {}

  // The next line, without its '\n'; false at the end of the input or on a
  // read error (then error() is its errno).
  bool next(std::string_view *line) {
    for (;;) {
      const char *start = buffer_.data() + begin_;
      const void *newline = std::memchr(start, '\n', end_ - begin_);
      if (newline != nullptr) {
        const std::size_t length = static_cast<const char *>(newline) - start;
        *line = std::string_view(start, length);
        begin_ += length + 1;
        return true;
      }
      if (eof_) {
        if (begin_ == end_) return false;
        *line = std::string_view(start, end_ - begin_);  // a last line without '\n'
        begin_ = end_;
        return true;
      }
      if (!fill()) return false;
    }
  }

  int error() const { return error_; }

  // True when no more input is buffered and reading would wait for the
  // writer: a program that sends one point and waits for its value must get
  // the value now.
  bool would_block() const {
    if (begin_ != end_ || eof_) return false;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

 private:
  bool fill() {
    if (begin_ > 0) {  // keep the partial line at the front
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a very long line
    for (;;) {
      const ssize_t got = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      if (got > 0) {
        end_ += static_cast<std::size_t>(got);
        return true;
      }
      if (got == 0) {
        eof_ = true;
        return true;
      }
      if (errno != EINTR) {
        error_ = errno;
        return false;
      }
    }
  }

  int fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  int error_ = 0;
};

struct ParseError {
  std::size_t line, column;
  std::string what;
};

// Appends the numbers of one line; returns false (with *error set) when a
// token is not a number.
bool parse_line(std::string_view text, std::size_t line, std::vector<double> &out, std::size_t *count,
                ParseError *error) {
  const std::size_t before = out.size();
  std::size_t column = 0;
  std::string what;
  if (!parse_numbers(text, &out, &column, &what)) {
    *error = {line, column, what};
    return false;
  }
  *count = out.size() - before;
  return true;
}

std::string format(double v, bool hex) {
  if (!hex) return shortest(v);
  char text[48];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// From the 80 bits, the same text on every platform.
std::string format(long double v, bool hex) { return hex ? tolvex::hexadecimal(v) : tolvex::shortest(v); }

}  // namespace

int eval(const EvalOptions &options) {
  const tolvex_objective *objective = objective_or_complain(options.objective);
  if (objective == nullptr) return kExitInput;
  int fd = STDIN_FILENO;
  if (options.input != "-") {
    fd = open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      close(fd);
      fd = -1;
      errno = EISDIR;
    }
    if (fd < 0) {
      std::cerr << "tolvex eval: cannot read " << options.input << ": " << std::strerror(errno) << "\n";
      return kExitIo;
    }
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd != STDIN_FILENO) close(fd);
    }
  } closer{fd};
  LineReader in(fd);
  const std::string source = options.input == "-" ? "standard input" : options.input;

  int n = -1;
  std::vector<double> points;
  std::vector<double> values;
  std::vector<long double> extended_values;
  std::string out;
  std::size_t line = 0, pending = 0;

  // Evaluates the pending points and writes their values; false after a
  // message on stderr.
  auto flush = [&]() -> bool {
    if (pending == 0) return true;
    int status;
    out.clear();
    if (options.extended) {
      extended_values.resize(pending);
      status = tolvex_batch_extended(objective, n,
                                     static_cast<std::int64_t>(pending), points.data(), extended_values.data(),
                                     options.threads);
      for (long double v : extended_values) out += format(v, options.hex) + '\n';
    } else {
      values.resize(pending);
      status = tolvex_batch_double(objective, n,
                                   static_cast<std::int64_t>(pending), points.data(), values.data(), options.threads);
      for (double v : values) out += format(v, options.hex) + '\n';
    }
    if (status != TOLVEX_OK) {
      std::cerr << "tolvex eval: " << tolvex_status_message(status) << "\n";
      return false;
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      std::cerr << "tolvex eval: cannot write standard output: " << std::strerror(errno) << "\n";
      return false;
    }
    points.clear();
    pending = 0;
    return true;
  };

  std::string_view text;
  while (in.next(&text)) {
    ++line;
    // A UTF-8 byte-order mark, as some editors write, is not part of the data.
    if (line == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t count = 0;
    ParseError error;
    const std::size_t before = points.size();
    if (!parse_line(text, line, points, &count, &error)) {
      points.resize(before);
      if (!flush()) return kExitIo;
      std::cerr << "tolvex eval: " << source << ", line " << error.line << ", column " << error.column << ": "
                << error.what << "\n";
      return kExitInput;
    }
    if (count == 0) continue;  // blank lines are skipped
    if (n < 0) {
      n = static_cast<int>(count);
      if (n < objective->min_dimension || n > objective->max_dimension) {
        std::cerr << "tolvex eval: " << source << ", line " << line << ", column 1: " << objective->label << " takes "
                  << objective->min_dimension << " to " << objective->max_dimension << " components, not " << count
                  << "\n";
        return kExitInput;
      }
    } else if (count != static_cast<std::size_t>(n)) {
      points.resize(before);
      if (!flush()) return kExitIo;
      std::cerr << "tolvex eval: " << source << ", line " << line << ", column 1: " << count
                << " components where the first point has " << n << "\n";
      return kExitInput;
    }
    ++pending;
    if ((pending == kBlockPoints || in.would_block()) && !flush()) return kExitIo;
  }
  if (in.error() != 0) {
    flush();
    std::cerr << "tolvex eval: cannot read " << source << ": " << std::strerror(in.error()) << "\n";
    return kExitIo;
  }
  return flush() ? kExitOk : kExitIo;
}

}  // namespace tolvex_cli
