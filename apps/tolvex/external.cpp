// tolvex run --external: the user's own optimiser, a program in any language,
// run once per run and served over a line protocol on its standard input
// and output (README, "Your own optimiser from any language"). Each run is a
// logged problem of libtolvex_suite, so its record is made like any other.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "utf8.h"

extern char **environ;

namespace tolvex_cli {

namespace {

using Clock = std::chrono::steady_clock;

bool stopped(const int *stop) { return stop != nullptr && __atomic_load_n(stop, __ATOMIC_RELAXED) != 0; }

// The child: the program under /bin/sh (the command is the user's own
// command line), with the run's settings in its environment.
class Child {
 public:
  Child(const std::string &command, const std::vector<std::string> &settings) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "TOLVEX_", 7) != 0) env.emplace_back(*e);  // ours replace any inherited
    }
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);  // dup2 clears close-on-exec
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The program starts with the default SIGPIPE and SIGINT/SIGTERM
    // handling, whatever this process ignores or catches.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Its own process group, so that ending it ends what its shell started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::string shell = "/bin/sh", dash_c = "-c", text = command;
    char *argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};
    const int spawned = posix_spawn(&pid_, "/bin/sh", &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    // Answers are written without blocking, so that a program that never
    // reads them meets the timeout and a stop, not a full pipe for ever.
    fcntl(to_child_, F_SETFL, fcntl(to_child_, F_GETFL) | O_NONBLOCK);
    if (spawned != 0) {
      pid_ = -1;
      close(err[0]);
      throw std::runtime_error(std::string("cannot start /bin/sh: ") + std::strerror(spawned));
    }
    errors_ = std::thread(forward_errors, err[0], &ending_);
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  ~Child() {
    close_input();
    if (from_child_ >= 0) close(from_child_);
    if (pid_ > 0) end(std::chrono::milliseconds(0));
    __atomic_store_n(&ending_, 1, __ATOMIC_RELAXED);
    if (errors_.joinable()) errors_.join();
  }

  // A whole line of the program's output, without its newline. Empty when
  // the program closed its output (*eof), was silent for `timeout`, or the
  // campaign is stopping.
  enum class Read { line, eof, timeout, stopped, too_long };
  // Far above a point of 1000 numbers in any notation.
  static constexpr std::size_t kLongestLine = std::size_t{1} << 20;
  Read read_line(std::string *line, std::chrono::milliseconds timeout, const int *stop) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      const std::size_t newline = buffer_.find('\n');
      if (newline != std::string::npos && newline > kLongestLine) return Read::too_long;
      if (newline != std::string::npos) {
        line->assign(buffer_, 0, newline);
        if (!line->empty() && line->back() == '\r') line->pop_back();
        buffer_.erase(0, newline + 1);
        return Read::line;
      }
      if (buffer_.size() > kLongestLine) return Read::too_long;
      if (eof_) {
        if (buffer_.empty()) return Read::eof;
        line->swap(buffer_);  // a last line without its newline
        buffer_.clear();
        return Read::line;
      }
      if (stopped(stop)) return Read::stopped;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Read::timeout;
      pollfd p{from_child_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("cannot wait for the program: ") + std::strerror(errno));
      if (ready <= 0) continue;
      char chunk[65536];
      const ssize_t got = ::read(from_child_, chunk, sizeof chunk);
      if (got < 0 && errno != EINTR && errno != EAGAIN) {
        throw std::runtime_error(std::string("cannot read the program's output: ") + std::strerror(errno));
      }
      if (got == 0) eof_ = true;
      if (got > 0) buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // All of `text` to the program, waiting at most `timeout` for it to read.
  enum class Write { delivered, closed, timeout, stopped };
  Write write_all(const std::string &text, std::chrono::milliseconds timeout, const int *stop) {
    const auto deadline = Clock::now() + timeout;
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::write(to_child_, text.data() + sent, text.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Write::closed;  // EPIPE: SIGPIPE is ignored
      if (stopped(stop)) return Write::stopped;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Write::timeout;
      pollfd p{to_child_, POLLOUT, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 100))) < 0 && errno != EINTR) {
        throw std::runtime_error(std::string("cannot wait for the program: ") + std::strerror(errno));
      }
    }
    return Write::delivered;
  }

  void close_input() {
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
  }

  // Waits up to `grace` for the program to exit, then ends it; returns its
  // wait status. Whatever it started in the background goes with it: the
  // whole process group is sent SIGTERM, and SIGKILL a second later if any
  // of it is left (a helper may ignore SIGTERM, or outlive its shell).
  int end(std::chrono::milliseconds grace) {
    int status = 0;
    bool reaped = false;
    const auto wait_for_leader = [&](Clock::time_point until) {
      while (!reaped) {
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_ || (got < 0 && errno != EINTR)) {
          reaped = true;
          break;
        }
        if (Clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    wait_for_leader(Clock::now() + grace);
    // The group's id stays reserved while any member of it lives, so the
    // signals reach this program's processes only.
    if (kill(-pid_, SIGTERM) == 0) {
      const auto hard = Clock::now() + std::chrono::seconds(1);
      for (;;) {
        wait_for_leader(Clock::now());
        if (reaped && kill(-pid_, 0) != 0) break;  // nothing of it is left
        if (Clock::now() >= hard) {
          kill(-pid_, SIGKILL);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (!reaped) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  // Whether `bytes` more can go to our stderr now without waiting, and
  // without taking the room tolvex's own messages need: a pipe or FIFO that
  // nobody reads keeps kReserved bytes free, so that a run's failure, said
  // later, is written whole rather than blocking the campaign for ever.
  static bool fits_in_stderr(std::size_t bytes) {
    constexpr int kReserved = 16384;
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) return false;
    struct stat st;
    if (fstat(STDERR_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return true;
    int unread = 0;
    const int capacity = fcntl(STDERR_FILENO, F_GETPIPE_SZ);
    if (capacity <= 0 || ioctl(STDERR_FILENO, FIONREAD, &unread) != 0) return true;
    return capacity - unread - static_cast<long long>(bytes) >= kReserved;
  }

  // The program's stderr, passed on to ours as far as ours takes it without
  // waiting: a program that floods it while nobody reads ours (a full pipe)
  // must not stop the campaign, so what cannot be passed on now is dropped,
  // and counted. Ends when the program's side closes, or once the program
  // has been ended.
  static void forward_errors(int from, const int *ending) {
    std::size_t dropped = 0;
    char chunk[PIPE_BUF];
    for (;;) {
      pollfd p{from, POLLIN, 0};
      const int ready = poll(&p, 1, 100);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) {
        if (__atomic_load_n(ending, __ATOMIC_RELAXED) != 0) break;
        continue;
      }
      const ssize_t got = ::read(from, chunk, sizeof chunk);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) break;
      // At most PIPE_BUF bytes, written only when they fit: a pipe then
      // takes them whole, at once.
      if (fits_in_stderr(static_cast<std::size_t>(got)) &&
          ::write(STDERR_FILENO, chunk, static_cast<std::size_t>(got)) == got) {
        continue;
      }
      dropped += static_cast<std::size_t>(got);
    }
    close(from);
    if (dropped > 0) {
      const std::string note = "tolvex run: --external: " + std::to_string(dropped) +
                               " bytes of the program's stderr were dropped: nothing was reading this stderr\n";
      pollfd out{STDERR_FILENO, POLLOUT, 0};
      if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, note.data(), note.size());
      }
    }
  }

  std::thread errors_;
  int ending_ = 0;
  pid_t pid_ = -1;
  int to_child_ = -1, from_child_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("was killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                                  strsignal(WTERMSIG(status)) + ")";
  return "ended";
}

// The n numbers of one point line, or a message saying what is wrong;
// `numbers` is the caller's buffer, reused from line to line.
std::string parse_point(const std::string &line, int n, double *x, std::vector<double> &numbers) {
  numbers.clear();
  std::size_t column = 0;
  std::string what;
  if (!parse_numbers(line, &numbers, &column, &what)) return what;
  if (numbers.size() != static_cast<std::size_t>(n)) {
    return "a point has " + std::to_string(n) + " numbers, this line " + std::to_string(numbers.size());
  }
  std::copy(numbers.begin(), numbers.end(), x);
  return "";
}

}  // namespace

int run_external(const std::string &command, double timeout_seconds, const tolvex_run_settings &settings,
                 const tolvex_plan &plan, const char *name, const int *stop, tolvex_run_result *result,
                 std::string *failure) {
  *result = tolvex_run_result{0, 0, 0, nullptr};
  failure->clear();
  tolvex_problem *problem = nullptr;
  char error[512] = "";
  int status = tolvex_problem_open(&settings, name, &plan, &problem, error, sizeof error);
  if (status != TOLVEX_OK) {
    *failure = error;
    return status;
  }
  struct Free {
    tolvex_problem *p;
    ~Free() { tolvex_problem_free(p); }
  } free_problem{problem};
  tolvex_problem_info info;
  tolvex_problem_describe(problem, &info);
  const int n = info.settings.dimension;
  const std::vector<std::string> environment = {
      std::string("TOLVEX_OBJECTIVE=") + tolvex_objective_at(settings.objective - 1)->label,
      "TOLVEX_DIMENSION=" + std::to_string(n),
      "TOLVEX_LOWER=" + shortest(info.lower),
      "TOLVEX_UPPER=" + shortest(info.upper),
      "TOLVEX_BUDGET=" + std::to_string(info.settings.budget),
      "TOLVEX_SEED=" + std::to_string(info.seed),
      "TOLVEX_REPETITION=" + std::to_string(settings.repetition),
      "TOLVEX_MASTER_SEED=" + std::to_string(settings.master_seed),
      "TOLVEX_TARGET=" + shortest(info.settings.target),
      std::string("TOLVEX_PARAMETERS=") + (settings.user_parameters != nullptr ? settings.user_parameters : ""),
  };
  const auto timeout = std::chrono::milliseconds(static_cast<long long>(timeout_seconds * 1000));
  bool interrupted = false;
  try {
    Child child(command, environment);
    std::string line;
    std::vector<double> points, errors, numbers;
    std::int64_t line_number = 0;
    auto fail = [&](const std::string &why) {
      *failure = "line " + std::to_string(line_number) + " of the program's output: " + why;
    };
    // The program kept the exchange waiting past the timeout (what it did not do).
    auto ended_silent = [&](const std::string &what) {
      *failure = "the program " + what + " for " + shortest(timeout_seconds) + " s (after line " +
                 std::to_string(line_number) + "), and was ended";
      child.end(std::chrono::milliseconds(0));
    };
    for (;;) {
      const Child::Read r = child.read_line(&line, timeout, stop);
      if (r == Child::Read::stopped) {
        interrupted = true;
        child.end(std::chrono::milliseconds(0));
        break;
      }
      if (r == Child::Read::too_long) {
        *failure = "line " + std::to_string(line_number + 1) + " of the program's output is longer than 1 MB";
        child.end(std::chrono::milliseconds(0));
        break;
      }
      if (r == Child::Read::timeout) {
        ended_silent("wrote no request");
        break;
      }
      if (r == Child::Read::eof) {
        // The program ended before its budget was spent: its choice when it
        // exits cleanly, a failure otherwise.
        child.close_input();
        const int exited = child.end(timeout);
        std::int64_t evaluations = 0;
        tolvex_problem_progress(problem, &evaluations, nullptr, nullptr);
        const bool shell_could_not_run = evaluations == 0 && WIFEXITED(exited) &&
                                         (WEXITSTATUS(exited) == 127 || WEXITSTATUS(exited) == 126);
        if (shell_could_not_run) {
          // The shell's own statuses for a command it cannot start.
          *failure = WEXITSTATUS(exited) == 127
                         ? "the command was not found (the shell's exit status 127)"
                         : "the command could not be executed (the shell's exit status 126: not executable, "
                           "or a directory)";
        } else if (!(WIFEXITED(exited) && WEXITSTATUS(exited) == 0)) {
          *failure = "the program " + exit_text(exited) + " after " + std::to_string(evaluations) + " evaluations";
        } else if (evaluations == 0) {
          *failure = "the program exited without asking for any point";
        }
        break;
      }
      ++line_number;
      if (line.find_first_not_of(" \t") == std::string::npos) continue;  // blank lines are allowed
      const bool batch = line.compare(0, 6, "batch ") == 0;
      std::int64_t m = 1;
      if (batch) {
        char *end = nullptr;
        m = std::strtoll(line.c_str() + 6, &end, 10);
        // At most 2^24 numbers a batch (128 MB), whatever n is.
        const std::int64_t most = (std::int64_t{1} << 24) / n;
        if (end == line.c_str() + 6 || *end != '\0' || m < 1 || m > most) {
          fail("'" + line + "': a batch is 'batch M' with M from 1 to " + std::to_string(most) + " at n = " +
               std::to_string(n));
          child.end(std::chrono::milliseconds(0));
          break;
        }
      }
      points.resize(static_cast<std::size_t>(m) * n);
      std::string wrong;
      for (std::int64_t i = 0; i < m && wrong.empty(); ++i) {
        if (batch) {
          const Child::Read p = child.read_line(&line, timeout, stop);
          if (p != Child::Read::line) {
            interrupted = p == Child::Read::stopped;
            wrong = p == Child::Read::eof        ? "the program ended inside a batch of " + std::to_string(m)
                    : p == Child::Read::too_long ? "a line inside the batch is longer than 1 MB"
                                                 : "the program stopped writing inside a batch of " + std::to_string(m);
            break;
          }
          ++line_number;
        }
        wrong = parse_point(line, n, &points[static_cast<std::size_t>(i) * n], numbers);
      }
      if (interrupted) {
        child.end(std::chrono::milliseconds(0));
        break;
      }
      if (!wrong.empty()) {
        fail(wrong);
        child.end(std::chrono::milliseconds(0));
        break;
      }
      errors.resize(static_cast<std::size_t>(m));
      status = tolvex_problem_evaluate(problem, n, m, points.data(), errors.data(), nullptr, 1);
      if (status != TOLVEX_OK) {
        fail(tolvex_status_message(status));
        child.end(std::chrono::milliseconds(0));
        break;
      }
      int done = 0;
      tolvex_problem_progress(problem, nullptr, nullptr, &done);
      std::string answer;
      for (double e : errors) answer += shortest(e) + "\n";
      answer += done ? "done\n" : "continue\n";
      const Child::Write written = child.write_all(answer, timeout, stop);
      if (written == Child::Write::stopped) {
        interrupted = true;
        child.end(std::chrono::milliseconds(0));
        break;
      }
      if (written == Child::Write::timeout) {
        ended_silent("read none of its answers");
        break;
      }
      const bool delivered = written == Child::Write::delivered;
      if (done) {
        // Told: its input closes, and it has the timeout to exit.
        child.close_input();
        child.end(timeout);
        break;
      }
      if (!delivered) {
        // It ended before reading its answers: a crash reads the same
        // whether it came before or after the answers were written.
        child.close_input();
        const int exited = child.end(timeout);
        std::int64_t evaluations = 0;
        tolvex_problem_progress(problem, &evaluations, nullptr, nullptr);
        *failure = "the program " + exit_text(exited) + " after " + std::to_string(evaluations) + " evaluations" +
                   (WIFEXITED(exited) && WEXITSTATUS(exited) == 0 ? ", without reading its answers" : "");
        break;
      }
    }
  } catch (const std::exception &e) {
    *failure = e.what();
  }
  // A message quotes the program's own bytes, which need not be text.
  *failure = tolvex::printable(*failure);
  if (interrupted) return TOLVEX_ERROR_INTERRUPTED;
  tolvex_record record;
  status = tolvex_problem_close(problem, &record);
  if (status != TOLVEX_OK) return status;
  *result = record.result;
  return TOLVEX_OK;
}

}  // namespace tolvex_cli
