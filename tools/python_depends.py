"""The Debian packages the Python package imports, derived from its source,
each line a list such as "python3-numpy, python3-scipy":
  1. Depends: what importing the package and its campaigns needs (the
     modules imported when `tolvex`, `tolvex.campaign`, `tolvex.experiment`
     and `tolvex.__main__` are, following the package's own imports at
     module level);
  2. Recommends: what the other commands import (the report's figures and
     statistics), without which evaluation and campaigns still work;
  3. Suggests: modules imported only inside a try that survives their
     absence.
Each module is looked up with dpkg (`dpkg-query -S`), so the lists follow
the code.

    python3 tools/python_depends.py python/tolvex
"""
import ast
import pathlib
import subprocess
import sys


ENTRY_MODULES = ("__init__", "campaign", "experiment", "__main__")


def imported_at_load(package):
    """The package's own modules imported when its entry modules are (their
    module-level `from . import x` and `from .x import y`, followed)."""
    root = pathlib.Path(package)
    seen, todo = set(), list(ENTRY_MODULES)
    while todo:
        name = todo.pop()
        path = root / f"{name}.py"
        if name in seen or not path.exists():
            continue
        seen.add(name)
        for node in ast.parse(path.read_text(encoding="utf-8")).body:  # module level only
            if isinstance(node, ast.ImportFrom) and node.level == 1:
                todo += [node.module] if node.module else [a.name for a in node.names]
    return seen


def module_level_imports(path):
    """The third-party modules a file imports at module level."""
    out = set()
    for node in ast.parse(path.read_text(encoding="utf-8")).body:
        if isinstance(node, ast.Import):
            out.update(a.name.split(".")[0] for a in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            out.add(node.module.split(".")[0])
    return {m for m in out if m not in sys.stdlib_module_names}


def imported_modules(package):
    """{module: optional} over every .py file; optional when every import
    of it sits in a try whose handlers catch ImportError."""
    found = {}
    for path in sorted(pathlib.Path(package).rglob("*.py")):
        tree = ast.parse(path.read_text(encoding="utf-8"), str(path))
        guarded = set()
        for node in ast.walk(tree):
            if isinstance(node, ast.Try) and any(
                    isinstance(h.type, ast.Name) and h.type.id in ("ImportError", "ModuleNotFoundError")
                    for h in node.handlers):
                for inner in node.body:
                    guarded.update(id(n) for n in ast.walk(inner))
        for node in ast.walk(tree):
            if isinstance(node, ast.Import):
                names = [a.name for a in node.names]
            elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
                names = [node.module]
            else:
                continue
            for name in names:
                top = name.split(".")[0]
                if top in sys.stdlib_module_names or top == pathlib.Path(package).name:
                    continue
                found[top] = found.get(top, True) and id(node) in guarded
    return found


def debian_package(module):
    for path in (f"/usr/lib/python3/dist-packages/{module}", f"/usr/lib/python3/dist-packages/{module}.py"):
        query = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
        if query.returncode == 0:
            return query.stdout.split(":", 1)[0].split(",")[0].strip()
    sys.exit(f"python_depends: no Debian package holds the module {module!r} (install it from Debian)")


def main():
    package = sys.argv[1]
    modules = imported_modules(package)
    at_load = set()
    for name in imported_at_load(package):
        at_load |= module_level_imports(pathlib.Path(package) / f"{name}.py")
    needed = {m for m, optional in modules.items() if not optional}
    depends = sorted({debian_package(m) for m in needed & at_load})
    recommends = sorted({debian_package(m) for m in needed - at_load} - set(depends))
    suggests = sorted({debian_package(m) for m, optional in modules.items() if optional} - set(depends) - set(recommends))
    print(", ".join(depends))
    print(", ".join(recommends))
    print(", ".join(suggests))


if __name__ == "__main__":
    main()
