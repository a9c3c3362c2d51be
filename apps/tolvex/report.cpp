// tolvex report and tolvex reference: the HTML report and the reference
// archive are the Python package's (numpy, matplotlib and SciPy), so these
// commands hand their arguments to `python3 -m tolvex report` (or
// `reference`), with the package and the libraries this tool was built
// with, and exit with its status.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

namespace tolvex_cli {

namespace {

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The directory of this executable.
std::string own_directory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string text(path, static_cast<std::size_t>(length));
  return text.substr(0, text.rfind('/'));
}

}  // namespace

int python_command(const std::string &typed, const std::string &command, const std::vector<std::string> &arguments) {
  // Its help and messages name the command as the user typed it.
  setenv("TOLVEX_COMMAND", typed.c_str(), 1);
  // Debian's numpy, matplotlib and SciPy belong to /usr/bin/python3;
  // TOLVEX_PYTHON chooses another interpreter.
  const char *chosen = std::getenv("TOLVEX_PYTHON");
  const std::string python = chosen != nullptr && chosen[0] != '\0' ? chosen
                             : exists("/usr/bin/python3")             ? "/usr/bin/python3"
                                                                      : "python3";
  // The package and libraries beside this tool: a build tree (lib/ next to
  // it, the package in the source tree) or an installation (../lib, and the
  // package installed under the prefix with the tool, or else wherever
  // Python finds it). An installed tool never reads the build's source tree.
  const std::string here = own_directory();
  const bool build_tree = exists(here + "/lib/libtolvex_suite.so");
  const std::string libraries = build_tree ? here + "/lib" : here + "/../lib";
  if (std::getenv("TOLVEX_LIBRARY_DIR") == nullptr) setenv("TOLVEX_LIBRARY_DIR", libraries.c_str(), 1);
  const std::string installed = TOLVEX_INSTALLED_PYTHON_DIR;
  const std::string package = build_tree              ? std::string(TOLVEX_SOURCE_PYTHON_DIR)
                              : installed.front() == '/' ? installed
                                                         : here + "/../" + installed;
  if (exists(package + "/tolvex/reporting.py")) {
    const char *path = std::getenv("PYTHONPATH");
    const std::string joined = path != nullptr && path[0] != '\0' ? package + ":" + path : package;
    setenv("PYTHONPATH", joined.c_str(), 1);
  }
  std::vector<std::string> words = {python, "-m", "tolvex", command};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::cout.flush();
  execvp(argv[0], argv.data());
  std::cerr << "tolvex " << command << ": cannot start " << python << ": " << std::strerror(errno)
            << " (set TOLVEX_PYTHON to a Python 3 with numpy, matplotlib and SciPy)\n";
  return kExitIo;
}

}  // namespace tolvex_cli
