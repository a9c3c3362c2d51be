"""A minimal PEP 517 backend: writes a wheel of tolvex/ with the standard
library alone, so installing needs no download. The version comes from
pyproject.toml.

Without settings the wheel is pure Python and finds the libraries as the
package always does (TOLVEX_LIBRARY_DIR, beside it, or the system's). With
the setting libraries=DIR (python3 -m build --wheel --no-isolation
-C libraries=build/wheel/lib python, from the source root: a relative DIR
is read against the folder the command was typed in) it carries the two libraries and the
single-call helper from DIR, and its platform tag names the newest glibc
symbol version they use (manylinux_2_NN), read from the files themselves
with objdump; libraries that need anything beyond the C library get the
plain linux tag instead, which promises nothing."""
import base64
import hashlib
import os
import re
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _project():
    text = open(os.path.join(HERE, "pyproject.toml"), encoding="utf-8").read()
    section = text.split("[project]", 1)[1].split("\n[", 1)[0]
    name = re.search(r'^name\s*=\s*"([^"]+)"', section, re.M).group(1)
    version = re.search(r'^version\s*=\s*"([^"]+)"', section, re.M).group(1)
    summary = re.search(r'^description\s*=\s*"([^"]+)"', section, re.M).group(1)
    return name, version, summary


LICENSE = os.path.join(os.path.dirname(HERE), "LICENSE")


def _metadata(carried=False):
    """The wheel's METADATA. A wheel with the libraries holds a helper on
    CPython's stable interface of 3.11, so it asks for 3.11; without them it
    is pure Python."""
    name, version, summary = _project()
    return (f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\nSummary: {summary}\n"
            "License: BSD-3-Clause\nClassifier: License :: OSI Approved :: BSD License\n"
            "Home-page: https://tolvex.invalid/\nProject-URL: Documentation, https://tolvex.invalid/docs/\n"
            + ("License-File: LICENSE\n" if os.path.exists(LICENSE) else "")
            + f"Requires-Python: {'>=3.11' if carried else '>=3.8'}\nRequires-Dist: numpy>=1.24\n"
            "Provides-Extra: plot\nRequires-Dist: matplotlib; extra == \"plot\"\n"
            "Provides-Extra: report\nRequires-Dist: matplotlib; extra == \"report\"\n"
            "Requires-Dist: scipy; extra == \"report\"\n"
            "Provides-Extra: campaign\nRequires-Dist: distributed; extra == \"campaign\"\n")


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    name, version, _ = _project()
    info = os.path.join(metadata_directory, f"{name}-{version}.dist-info")
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata(bool((config_settings or {}).get("libraries"))))
    return os.path.basename(info)


CARRIED = ("libtolvex.so.0", "libtolvex_suite.so.0", "_tolvex_fastcall.abi3.so", "tolvex")
EXECUTABLE = ("tolvex",)  # the command, run by the `tolvex` console script
# What a manylinux wheel may need from the system: the C library's own parts.
# (libgcc_s, GCC's unwinder, is one of them: every manylinux system has it.)
SYSTEM = {"libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "librt.so.1", "ld-linux-x86-64.so.2",
          "ld-linux-aarch64.so.1", "libgcc_s.so.1"}


def _platform_tag(files):
    """manylinux_2_NN_<arch>, NN the newest GLIBC_2.NN the files ask for, or
    linux_<arch> when they need a library other than the C library's."""
    arch = os.uname().machine
    newest, needed = 0, set()
    for path in files:
        dynamic = subprocess.run(["objdump", "-p", "-T", path], capture_output=True, text=True, check=True).stdout
        needed.update(re.findall(r"^\s*NEEDED\s+(\S+)", dynamic, re.M))
        newest = max([newest] + [int(v) for v in re.findall(r"GLIBC_2\.(\d+)", dynamic)])
    if needed - SYSTEM - set(CARRIED):
        return f"linux_{arch}"
    return f"manylinux_2_{newest}_{arch}"


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    name, version, _ = _project()
    libraries = (config_settings or {}).get("libraries")
    carried = []
    if libraries and not os.path.isabs(libraries):
        # Against the folder the command was typed in ($PWD): a frontend
        # runs this hook inside the project (python/), which the user did not
        # name. (Where $PWD is not that folder, against the project's.)
        typed = os.path.join(os.environ.get("PWD") or os.getcwd(), libraries)
        libraries = typed if os.path.isdir(typed) else os.path.abspath(libraries)
    if libraries:
        carried = [os.path.join(libraries, f) for f in CARRIED]
        missing = [f for f in carried if not os.path.exists(f)]
        if missing:
            sys.exit(f"wheel_backend: libraries={libraries} lacks {', '.join(missing)} (cmake --workflow --preset wheel)")
        # The helper is on CPython's stable interface from 3.11.
        tag = f"cp311-abi3-{_platform_tag(carried)}"
    else:
        tag = "py3-none-any"
    wheel_name = f"{name}-{version}-{tag}.whl"
    info = f"{name}-{version}.dist-info"
    records = []
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        def add(path, data, mode=0o644):
            entry = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
            entry.external_attr = (0o100000 | mode) << 16  # a regular file, its permissions
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
            records.append(_record_line(path, data))

        package = os.path.join(HERE, "tolvex")
        for root, folders, files in sorted(os.walk(package)):
            folders[:] = sorted(f for f in folders if not f.startswith("."))  # not the archive's .work
            for file in sorted(files):
                # The modules, and the reference archive's records and index.
                if file.endswith(".py") or (os.path.basename(root) == "archive" and
                                            (file.endswith(".jsonl") or file == "archive.json")):
                    full = os.path.join(root, file)
                    add(os.path.relpath(full, HERE).replace(os.sep, "/"), open(full, "rb").read())
        for path in carried:  # next to the modules, where the package looks first after TOLVEX_LIBRARY_DIR
            name = os.path.basename(path)
            add(f"tolvex/{name}", open(path, "rb").read(), 0o755 if name in EXECUTABLE else 0o644)
        add(f"{info}/entry_points.txt", b"[console_scripts]\ntolvex = tolvex.__main__:command\n")
        add(f"{info}/METADATA", _metadata(bool(carried)).encode())
        if os.path.exists(LICENSE):
            add(f"{info}/LICENSE", open(LICENSE, "rb").read())
        purelib = "false" if carried else "true"
        add(f"{info}/WHEEL", (f"Wheel-Version: 1.0\nGenerator: tolvex wheel_backend\nRoot-Is-Purelib: {purelib}\n"
                              f"Tag: {tag}\n").encode())
        records.append(f"{info}/RECORD,,")
        wheel.writestr(f"{info}/RECORD", "\n".join(records) + "\n")
    return wheel_name
