#!/bin/sh
# Builds the Debian package and the Python wheel, installs each on this
# machine as a user would (the package with apt, the wheel into a new
# virtual environment), runs the main job and a report from each, and passes
# the golden points through each, compared bit for bit. The package is
# removed again at the end. Needs root (or sudo) for apt; .ci/run runs it.
#   tools/check-packages.sh [WORK]    (WORK: a scratch folder, default build/check-packages)
set -eu
cd "$(dirname "$0")/.."
source_dir=$(pwd)
work=${1:-build/check-packages}
rm -rf "$work" && mkdir -p "$work" && work=$(cd "$work" && pwd)
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi

echo "check-packages: the Debian packages"
cmake --workflow --preset deb > "$work/deb-build.log" 2>&1 || { cat "$work/deb-build.log"; exit 1; }
debs=$(ls "$source_dir"/build/packages/*.deb)
names="libtolvex0 libtolvex-dev python3-tolvex tolvex tolvex-reference-archive"
test "$(echo "$debs" | wc -l)" -eq 5
# Reproducible: the same packages, byte for byte, from a copy of the tree in
# another folder.
mkdir "$work/elsewhere"
git ls-files -z | xargs -0 cp --parents -t "$work/elsewhere"
(cd "$work/elsewhere" && cmake --workflow --preset deb) > "$work/deb-again.log" 2>&1 || { cat "$work/deb-again.log"; exit 1; }
for deb in $debs; do
  if ! cmp "$deb" "$work/elsewhere/build/packages/$(basename "$deb")"; then
    echo "check-packages: $(basename "$deb") built in another folder differs" >&2
    exit 1
  fi
done
echo "check-packages: the packages are the same bytes when built in another folder"
# lintian: no error, and no warning but the documented few (docs/install.md).
lintian $debs > "$work/lintian.txt" 2>&1 || true
unexpected=$(grep -E '^(E|W):' "$work/lintian.txt" | grep -vE 'maintscript-calls-ldconfig|shared-library-lacks-prerequisites .*_tolvex_fastcall' || true)
if [ -n "$unexpected" ]; then
  cat "$work/lintian.txt"
  echo "check-packages: lintian reports errors or warnings beyond the documented ones" >&2
  exit 1
fi
echo "check-packages: lintian: no error, $(grep -c '^W:' "$work/lintian.txt" || true) documented warnings"
# The libraries and headers alone pull less than 50 MB: the installed size
# of their whole chain of Depends (what a fresh system would install).
/usr/bin/python3 - "$source_dir"/build/packages/libtolvex0_*.deb "$source_dir"/build/packages/libtolvex-dev_*.deb <<'SIZE'
import re, subprocess, sys
def field(args, name):
    out = subprocess.run(args, capture_output=True, text=True).stdout
    m = re.search(rf"^{name}: (.*)$", out, re.M)
    return m.group(1) if m else ""
def names(depends):
    return [alt.split("|")[0].split("(")[0].split(":")[0].strip() for alt in depends.split(",") if alt.strip()]
todo, seen, kib = [], set(), 0
for deb in sys.argv[1:]:
    kib += int(field(["dpkg-deb", "-f", deb], "Installed-Size") or 0)
    todo += names(field(["dpkg-deb", "-f", deb], "Depends") + "," + field(["dpkg-deb", "-f", deb], "Pre-Depends"))
while todo:
    name = todo.pop()
    if name in seen or name.startswith("libtolvex"):
        continue
    seen.add(name)
    shown = ["apt-cache", "show", "--no-all-versions", name]
    kib += int(field(shown, "Installed-Size") or 0)
    todo += names(field(shown, "Depends") + "," + field(shown, "Pre-Depends"))
print(f"check-packages: libtolvex0 and libtolvex-dev with all they depend on: {kib / 1024:.1f} MB ({len(seen)} packages)")
assert kib < 50 * 1024, kib
SIZE
# shellcheck disable=SC2086  # one word per package
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $debs > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
trap '$as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $names > /dev/null 2>&1 || true' EXIT
mkdir "$work/deb" && cd "$work/deb"
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH /usr/bin/tolvex run --records runs.jsonl --log run.csv > run.txt
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH -u PYTHONDONTWRITEBYTECODE /usr/bin/tolvex report runs.jsonl --out report > /dev/null
test -s report/index.html
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH /usr/bin/tolvex reference list > /dev/null
# Run as root with bytecode on, the package's commands write nothing into
# the package: a build there is refused, one elsewhere succeeds.
if env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH -u PYTHONDONTWRITEBYTECODE /usr/bin/tolvex reference build --dims 4 \
     --optimisers random --archive /usr/lib/python3/dist-packages/tolvex/archive > build-refused.txt 2>&1; then
  echo "check-packages: a build into the installed package was not refused" >&2
  exit 1
fi
grep -q "inside an installed Python package" build-refused.txt
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH -u PYTHONDONTWRITEBYTECODE HOME="$work/deb/home" /usr/bin/tolvex reference \
  build --dims 4 --optimisers random > build.txt
test -s "$work/deb/home/.local/share/tolvex/archive/random.n4.jsonl"
# A C program finds it as a user's project would: find_package and pkg-config.
cmake -S "$source_dir/tests/consumer" -B consumer > /dev/null && cmake --build consumer > /dev/null && ./consumer/consumer > /dev/null
cc "$source_dir/tests/consumer/consumer.c" $(pkg-config --cflags --libs tolvex) -o pkg-consumer && ./pkg-consumer > /dev/null
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH /usr/bin/python3 "$source_dir/tools/same_bits.py" write cases
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH /usr/bin/python3 "$source_dir/tools/same_bits.py" python cases results
/usr/bin/python3 "$source_dir/tools/same_bits.py" check cases results "the Debian package"
cd "$source_dir"
# shellcheck disable=SC2086  # one word per package
$as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $names > /dev/null
trap - EXIT
# Purged, nothing of it is left (bytecode written as root included), so an
# import finds no empty package.
if [ -e /usr/lib/python3/dist-packages/tolvex ]; then
  find /usr/lib/python3/dist-packages/tolvex >&2
  echo "check-packages: the purged package left files behind" >&2
  exit 1
fi
echo "check-packages: the packages ran the main job, a report and an archive build, and were removed whole"

echo "check-packages: the wheel"
cmake --workflow --preset wheel > "$work/wheel-build.log" 2>&1 || { cat "$work/wheel-build.log"; exit 1; }
# The README's own command, as its text stands (an inline span may wrap),
# typed in the source root; the wheel lands in python/dist.
readme_wheel=$(/usr/bin/python3 -c 'import re
prose = re.sub(r"^```.*?^```", "", open("README.md").read(), flags=re.M | re.S)  # the code blocks aside
spans = [" ".join(m.split()) for m in re.findall(r"`([^`]+)`", prose)]
print(next(s for s in spans if "-m build --wheel" in s))')
echo "check-packages: $readme_wheel"
rm -rf python/dist
sh -c "$readme_wheel" > "$work/wheel.log" 2>&1 || { cat "$work/wheel.log"; exit 1; }
mkdir -p "$work/dist" && mv python/dist/tolvex-*.whl "$work/dist/" && rm -rf python/dist
wheel=$(ls "$work"/dist/tolvex-*.whl)
# Its metadata matches its files: the licence, and the Python its helper needs.
/usr/bin/python3 - "$wheel" <<'CHECK'
import sys, zipfile
wheel = zipfile.ZipFile(sys.argv[1])
info = next(n for n in wheel.namelist() if n.endswith(".dist-info/METADATA"))
metadata = wheel.read(info).decode()
assert "License: BSD-3-Clause" in metadata and info.replace("METADATA", "LICENSE") in wheel.namelist(), metadata
assert ("Requires-Python: >=3.11" in metadata) == ("-cp311-abi3-" in sys.argv[1]), metadata
assert 'Requires-Dist: scipy; extra == "report"' in metadata and "Project-URL: " in metadata, metadata
assert "tolvex = tolvex.__main__:command" in wheel.read(info.replace("METADATA", "entry_points.txt")).decode()
# Every ELF file's symbol versions within its tag: no GLIBC_2.N above the
# tag's N (and the tag itself no higher than 2.34: Ubuntu 22.04, RHEL 9).
import re, subprocess, tempfile
tag = int(re.search(r"manylinux_2_(\d+)_", sys.argv[1]).group(1))
assert tag <= 34, sys.argv[1]
with tempfile.TemporaryDirectory() as folder:
    for name in wheel.namelist():
        data = wheel.read(name)
        if not data.startswith(b"\x7fELF"):
            continue
        path = f"{folder}/elf"
        open(path, "wb").write(data)
        versions = re.findall(r"GLIBC_2\.(\d+)", subprocess.run(["objdump", "-T", path], capture_output=True,
                                                                  text=True, check=True).stdout)
        assert all(int(v) <= tag for v in versions), (name, sorted(set(map(int, versions))), tag)
CHECK
echo "check-packages: built $(basename "$wheel")"
# A new environment that sees Debian's numpy, SciPy and matplotlib: nothing
# comes from a package index.
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --no-index --no-cache-dir -q "$wheel"
mkdir "$work/wheel" && cd "$work/wheel"
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/python" -m tolvex run --records runs.jsonl --log run.csv > run.txt
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/python" -m tolvex report runs.jsonl --out report > /dev/null
test -s report/index.html
# The venv's tolvex command, with every subcommand (the wheel carries the
# command), and python -m tolvex handing it the ones only it has.
printf '0 0\n1 2\n' | env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/tolvex" eval F1 > eval.txt
test "$(wc -l < eval.txt)" -eq 2
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/tolvex" list | grep -q '^F19 '
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/python" -m tolvex optimum F4 --dim 3 | head -n 1 | grep -q '^-330$'
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/tolvex" run --objectives F1 --dims 2 --reps 2 --budget 50 \
  --records venv-runs.jsonl > /dev/null
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/tolvex" merge venv-runs.jsonl -o merged.csv
test -s merged.csv
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/tolvex" report venv-runs.jsonl --out venv-report > /dev/null
test -s venv-report/index.html
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/python" "$source_dir/tools/same_bits.py" write cases
env -u TOLVEX_LIBRARY_DIR -u PYTHONPATH "$work/venv/bin/python" "$source_dir/tools/same_bits.py" python cases results
/usr/bin/python3 "$source_dir/tools/same_bits.py" check cases results "the wheel"
echo "check-packages: the wheel ran the main job and a report"
