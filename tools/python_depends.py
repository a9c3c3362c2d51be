"""The Debian packages the Python package imports, derived from its source:
prints the Depends (every module a command imports) on the first line and
the Suggests (modules imported only inside a try that survives their
absence) on the second, each as "python3-numpy, python3-scipy". Each module
is looked up with dpkg (`dpkg-query -S`), so the list follows the code.

    python3 tools/python_depends.py python/tolvex
"""
import ast
import pathlib
import subprocess
import sys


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
    modules = imported_modules(sys.argv[1])
    depends = sorted({debian_package(m) for m, optional in modules.items() if not optional})
    suggests = sorted({debian_package(m) for m, optional in modules.items() if optional} - set(depends))
    print(", ".join(depends))
    print(", ".join(suggests))


if __name__ == "__main__":
    main()
