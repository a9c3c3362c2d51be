#!/bin/sh
# Installs the Debian 12 packages that tolvex's build, tests and benchmarks
# use (chromium for the report's browser test), and only those missing: with apt-get as root, or through sudo.
# .ci/run uses it too, so the list is kept in one place.
set -eu

packages="cmake g++ make pkg-config googletest libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
  binutils abigail-tools libllvmlibc-22-dev libmpfr-dev
  python3 python3-numpy python3-scipy python3-pytest python3-matplotlib python3-pip python3-venv python3-distributed python3-tqdm qemu-user
  python3-sphinx python3-myst-parser python3-sphinx-rtd-theme
  clang-14 libclang-rt-14-dev chromium"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -z "$missing" ]; then
  echo "install-prerequisites: every package is installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  run=""
elif command -v sudo >/dev/null 2>&1; then
  run="sudo"
else
  echo "install-prerequisites: these packages are missing and there is no sudo; as root, run:" >&2
  echo "  apt-get install$missing" >&2
  exit 1
fi
echo "install-prerequisites: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$run apt-get update -qq
# shellcheck disable=SC2086  # one word per package
$run env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
