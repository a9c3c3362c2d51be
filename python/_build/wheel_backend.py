"""A minimal PEP 517 backend: writes a pure-Python wheel of tolvex/ with the
standard library alone, so installing needs no download. The version comes
from pyproject.toml."""
import base64
import hashlib
import os
import re
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _project():
    text = open(os.path.join(HERE, "pyproject.toml"), encoding="utf-8").read()
    section = text.split("[project]", 1)[1].split("\n[", 1)[0]
    name = re.search(r'^name\s*=\s*"([^"]+)"', section, re.M).group(1)
    version = re.search(r'^version\s*=\s*"([^"]+)"', section, re.M).group(1)
    summary = re.search(r'^description\s*=\s*"([^"]+)"', section, re.M).group(1)
    return name, version, summary


def _metadata():
    name, version, summary = _project()
    return (f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\nSummary: {summary}\n"
            "Requires-Python: >=3.8\nRequires-Dist: numpy>=1.24\n"
            "Provides-Extra: plot\nRequires-Dist: matplotlib; extra == \"plot\"\n"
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
        f.write(_metadata())
    return os.path.basename(info)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    name, version, _ = _project()
    wheel_name = f"{name}-{version}-py3-none-any.whl"
    info = f"{name}-{version}.dist-info"
    records = []
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        def add(path, data):
            wheel.writestr(path, data)
            records.append(_record_line(path, data))

        package = os.path.join(HERE, "tolvex")
        for root, folders, files in sorted(os.walk(package)):
            folders[:] = sorted(f for f in folders if not f.startswith("."))  # not the archive's .work
            for file in sorted(files):
                # The modules, and the reference archive's records and index.
                if file.endswith(".py") or (os.path.basename(root) == "reference" and
                                            (file.endswith(".jsonl") or file == "archive.json")):
                    full = os.path.join(root, file)
                    add(os.path.relpath(full, HERE).replace(os.sep, "/"), open(full, "rb").read())
        add(f"{info}/METADATA", _metadata().encode())
        add(f"{info}/WHEEL", b"Wheel-Version: 1.0\nGenerator: tolvex wheel_backend\nRoot-Is-Purelib: true\nTag: py3-none-any\n")
        records.append(f"{info}/RECORD,,")
        wheel.writestr(f"{info}/RECORD", "\n".join(records) + "\n")
    return wheel_name
