#!/bin/sh
# Installs the Debian 12 packages tolvex needs, and only those missing: with
# apt-get as root, or through sudo. Without options, what the main job needs
# (the libraries and the tool, built and run); with --tests, also what every
# test, benchmark and CI stage uses (chromium for the report's browser test,
# pdflatex for its LaTeX tables, pagmo for the example that benchmarks its
# algorithms, R and Octave for the bindings, lintian and Python's build tools
# for the packages, qemu and the cross compiler for the other CPUs).
# .ci/run uses it too, so the lists are kept in one place.
#
# The aarch64 cross build (the aarch64 preset) also needs Debian's arm64
# MPFR and GMP for its tests: the build downloads and unpacks them itself,
# for which apt's lists must hold the arm64 architecture. --tests adds it to
# the lists; it installs nothing arm64 (an arm64 C library beside the host's
# would break the programs run under qemu-aarch64).
#   tools/install-prerequisites.sh [--packages | --tests]
# (--packages: also what the Debian package and the wheel are built with;
# --tests includes it.)
set -eu

main_job="cmake g++ make libcli11-dev nlohmann-json3-dev libllvmlibc-22-dev"
# What the deb and wheel presets add: the Python package's imports (the
# package's Depends and Suggests are read from the Debian packages that hold
# them), dpkg-shlibdeps, and Python's build tools.
packages="python3 python3-numpy python3-scipy python3-matplotlib python3-distributed python3-tqdm python3-dev
  dpkg-dev python3-build python3-wheel binutils"
tests="pkg-config googletest libgtest-dev libbenchmark-dev binutils abigail-tools libmpfr-dev
  python3 python3-numpy python3-scipy python3-pytest python3-matplotlib python3-pip python3-venv python3-distributed python3-tqdm python3-statsmodels python3-mpmath python3-dev qemu-user
  python3-sphinx python3-myst-parser python3-sphinx-rtd-theme
  clang-14 libclang-rt-14-dev chromium g++-aarch64-linux-gnu texlive-latex-base texlive-latex-recommended poppler-utils libpagmo-dev libsleef-dev
  r-base-dev r-cran-testthat devscripts octave liboctave-dev dpkg-dev lintian python3-build python3-wheel python3-installer strace"

case "${1:-}" in
  "") wanted=$main_job ;;
  --packages) wanted="$main_job $packages" ;;
  --tests) wanted="$main_job $packages $tests" ;;
  *) echo "usage: tools/install-prerequisites.sh [--packages | --tests]" >&2; exit 2 ;;
esac

missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
need_arm64_lists=no
if [ "${1:-}" = --tests ]; then
  dpkg --print-foreign-architectures | grep -qx arm64 || need_arm64_lists=yes
fi
if [ -z "$missing" ] && [ "$need_arm64_lists" = no ]; then
  echo "install-prerequisites: every package is installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1; then
  run="sudo"
else
  echo "install-prerequisites: these packages are missing and there is no sudo; as root, run:" >&2
  [ "$need_arm64_lists" = no ] || echo "  dpkg --add-architecture arm64 && apt-get update" >&2
  [ -z "$missing" ] || echo "  apt-get install$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ "$need_arm64_lists" = yes ]; then
  echo "install-prerequisites: adding arm64 to apt's package lists (for the aarch64 build's MPFR)"
  $run dpkg --add-architecture arm64
fi
$run apt-get update -qq
if [ -z "$missing" ]; then
  exit 0
fi
echo "install-prerequisites: installing$missing"
# shellcheck disable=SC2086  # one word per package
$run env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
