"""The golden points through every way in: writes them as raw doubles, has
a front end evaluate them, and compares its results with the golden values
bit for bit. The points and results are little-endian IEEE doubles, so no
front end's decimal parser or printer stands between the bits.

    python3 tools/same_bits.py write DIR             DIR/cases.txt and, per case, .points and .expected
    python3 tools/same_bits.py python DIR OUT        evaluates them with the importable tolvex package
    python3 tools/same_bits.py check DIR OUT WHO     compares OUT/*.result with the golden values

cases.txt has one line per objective and dimension: "NAME n m", NAME the
Double_ function of tests/golden/vectors.txt (any front end finds an
objective by it), m points of n coordinates. Points with a NaN coordinate
are left out (the bindings refuse NaN input), as are dimensions below an
objective's benchmark range.
"""
import math
import os
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent.parent


def write(folder):
    import tolvex

    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    cases = {}
    for line in (HERE / "tests" / "golden" / "vectors.txt").read_text().splitlines():
        words = line.split()
        if line.startswith("#") or not words[0].startswith("Double_") or int(words[1]) == 0:
            continue
        name, n, result, x = words[0], int(words[1]), float.fromhex(words[3]), [float(v) for v in words[4:]]
        if len(x) != n or any(math.isnan(v) for v in x) or n < tolvex.get(name).dimensions.start:
            continue
        cases.setdefault((name, n), []).append((x, result))
    with open(folder / "cases.txt", "w") as listing:
        for (name, n), points in sorted(cases.items()):
            listing.write(f"{name} {n} {len(points)}\n")
            stem = folder / f"{name}_{n}"
            stem.with_suffix(".points").write_bytes(b"".join(struct.pack(f"<{n}d", *x) for x, _ in points))
            stem.with_suffix(".expected").write_bytes(struct.pack(f"<{len(points)}d", *[r for _, r in points]))
    print(f"same_bits: {sum(len(p) for p in cases.values())} points in {len(cases)} cases in {folder}")


def cases(folder):
    for line in (pathlib.Path(folder) / "cases.txt").read_text().splitlines():
        name, n, m = line.split()
        yield name, int(n), int(m)


def evaluate_python(folder, out):
    import numpy as np
    import tolvex

    out = pathlib.Path(out)
    out.mkdir(parents=True, exist_ok=True)
    for name, n, m in cases(folder):
        points = np.frombuffer((pathlib.Path(folder) / f"{name}_{n}.points").read_bytes(), dtype="<f8").reshape(m, n)
        (out / f"{name}_{n}.result").write_bytes(np.asarray(tolvex.get(name)(points), dtype="<f8").tobytes())


def check(folder, out, who):
    folder, out = pathlib.Path(folder), pathlib.Path(out)
    compared, differ = 0, []
    for name, n, m in cases(folder):
        expected = (folder / f"{name}_{n}.expected").read_bytes()
        path = out / f"{name}_{n}.result"
        if not path.exists():
            sys.exit(f"same_bits: {who} wrote no {path}")
        got = path.read_bytes()
        for k in range(m):
            compared += 1
            if got[8 * k:8 * k + 8] != expected[8 * k:8 * k + 8]:
                a = struct.unpack("<d", got[8 * k:8 * k + 8])[0] if len(got) >= 8 * k + 8 else None
                differ.append(f"{name} n={n} point {k}: {a!r} against {struct.unpack('<d', expected[8*k:8*k+8])[0]!r}")
    if differ:
        sys.exit(f"same_bits: {who}: {len(differ)} of {compared} results differ:\n  " + "\n  ".join(differ[:20]))
    print(f"same_bits: {who}: all {compared} results equal the golden values bit for bit")


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "write" and len(sys.argv) == 3:
        write(sys.argv[2])
    elif command == "python" and len(sys.argv) == 4:
        evaluate_python(sys.argv[2], sys.argv[3])
    elif command == "check" and len(sys.argv) == 5:
        check(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)
